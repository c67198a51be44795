// Layouts of listed lines, error lines, page headings and the cross reference.
#include <gtest/gtest.h>

#include "assembler/listing.h"

namespace {

// The rows vary only what decides the address and byte columns. Number 12, address 0x10 and the
// text are the same for all, so a mismatch points at those columns.
struct LineCase {
  const char *what;
  bool show_address;
  std::vector<uint8_t> bytes;
  // Picks the byte order: true prints each halfword high byte first, so 05 20 in memory reads
  // 2005; false keeps memory order.
  bool instruction;
  const char *expected;
};

TEST(ListingLine, AddressBytesAndText) {
  const LineCase cases[] = {
      // dc.l 0x0102: data bytes in memory order
      {"data", true, {0x02, 0x01, 0x00, 0x00}, false, "  12  0010 02010000  x\n"},
      // bl: two halfwords, each with its high byte first
      {"32-bit instruction", true, {0x00, 0xf0, 0x01, 0xf8}, true, "  12  0010 f000f801  x\n"},
      {"16-bit instruction", true, {0x05, 0x20}, true, "  12  0010 2005      x\n"},
      {"more than four bytes", true, {1, 2, 3, 4, 5, 6}, false, "  12  0010 01020304  x\n"},
      {"no bytes", false, {}, false, "  12                 x\n"},
  };
  // Six data bytes still print as 01020304: the column holds four bytes and the rest are dropped.
  // With no address or bytes the columns stay blank at full width, so the source text keeps its
  // place.
  for (const LineCase &c : cases) {
    ListedLine l;
    l.number = 12;
    l.show_address = c.show_address;
    l.address = 0x10;
    l.bytes = c.bytes.data();
    l.byte_count = c.bytes.size();
    l.instruction = c.instruction;
    l.text = "x\n";
    EXPECT_EQ(format_listed_line(l), c.expected) << c.what;
  }
  // Column widths are minimums: a five-digit number or address is printed whole and pushes the
  // rest right. A lone byte is padded to the eight digits of the byte column.
  ListedLine wide;
  wide.number = 12345;
  wide.address = 0x12345;
  wide.text = "y\n";
  uint8_t b = 0xab;
  wide.bytes = &b;
  wide.byte_count = 1;
  EXPECT_EQ(format_listed_line(wide), "12345  12345 ab        y\n");
}

TEST(ListingLine, ErrorAndExpandedLines) {
  EXPECT_EQ(format_error_line("syntax error"), "******** ERROR:  syntax error  ********\n");
  // The marker takes the place of the address and bytes, and the tab in the text passes through
  // unchanged.
  EXPECT_EQ(format_expanded_line(7, "\tmovs r9,#1\n"), "   7  --- (expanded) --- \tmovs r9,#1\n");
}

TEST(ListingHeadings, TitleAndForcedHeadings) {
  const std::string date = " 5 Mar 2026 10:07";
  EXPECT_EQ(format_title_heading(date, "Boot code", "boot.s", 3),
            date + " " + "Boot code" + std::string(44 - 9, ' ') + " boot.s page 3\n");
  // The title is cut to the width left beside the source name.
  std::string long_title(60, 't');
  EXPECT_EQ(format_title_heading(date, long_title, "boot.s", 1),
            date + " " + std::string(44, 't') + " boot.s page 1\n");
  // The date fills 17 of the 64 columns before the name, so 47 spaces follow it.
  EXPECT_EQ(format_plain_heading(date, "boot.s", 2),
            date + std::string(64 - 17, ' ') + " boot.s page 2\n");
  // A long name still leaves 11 columns, which cut the date.
  std::string name(65, 'n');
  EXPECT_EQ(format_plain_heading(date, name, 1), date.substr(0, 11) + " " + name + " page 1\n");
}

// Starts from a symbol that is defined and referenced, with no uses listed; tests then change only
// the flags they need.
XrefSymbol defined_symbol(const char *name, uint32_t value, long def) {
  XrefSymbol s;
  s.name = name;
  s.value = value;
  s.defined = true;
  s.referenced = true;
  s.definition = def;
  return s;
}

// Symbols go in as start, ext, msg, st and must come out sorted by name, with st before start
// because a prefix sorts first.
TEST(CrossReference, LayoutAndOrder) {
  std::vector<XrefSymbol> syms;
  XrefSymbol start = defined_symbol("start", 0x10, 3);
  start.is_public = true;
  start.uses = {5, 9};
  syms.push_back(start);
  // With no definition, the number list opens with *** in place of a line number.
  XrefSymbol ext;
  ext.name = "ext";
  ext.is_public = true;
  ext.referenced = true;
  ext.uses = {4};
  syms.push_back(ext);
  // A symbol with is_lit set shows its quoted text where others show the hex value.
  XrefSymbol text = defined_symbol("msg", 0, 2);
  text.is_lit = true;
  text.lit_text = "hi";
  text.referenced = false;
  syms.push_back(text);
  // Multiply Defined replaces Defined, and the remaining states follow it, separated by commas.
  XrefSymbol unused = defined_symbol("st", 0xfffffffe, 1);
  unused.referenced = false;
  unused.absolute = true;
  unused.multiply = true;
  syms.push_back(unused);

  const std::string expected =
      "\nSymbol table:\n\n"
      "ext     00000000    Not Defined Public\n"
      "          ***     4\n"
      "msg     \"hi\"        Defined, Not Referenced\n"
      "            2\n"
      "st      fffffffe    Multiply Defined, Not Referenced, Absolute\n"
      "            1\n"
      "start   00000010    Defined, Public\n"
      "            3     5     9\n";
  EXPECT_EQ(format_cross_reference(syms), expected);
}

TEST(CrossReference, TenNumbersALine) {
  XrefSymbol s = defined_symbol("loop", 4, 1);
  for (uint32_t i = 0; i < 25; ++i) s.uses.push_back(10 + i);
  std::string out = format_cross_reference({s});
  // definition + 25 uses = 26 numbers: lines of 10, 10 and 6, the later ones indented by the
  // name column so the numbers stand under each other
  const std::string numbers = out.substr(out.find('\n', out.find("loop")) + 1);
  // The definition counts towards the ten, so the first line holds 1 and the uses 10 to 18.
  EXPECT_EQ(numbers,
            "           1    10    11    12    13    14    15    16    17    18\n"
            "          19    20    21    22    23    24    25    26    27    28\n"
            "          29    30    31    32    33    34\n");
}

TEST(Verilog, Assignment) {
  // The value is padded to four hex digits, so 0x1a becomes 001a.
  EXPECT_EQ(format_verilog_assignment("reset_vec", 0x1a), "reset_vec = 16'h001a;\n");
}

}  // namespace
