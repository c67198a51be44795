// Listing, paging, cross reference and the verilog side file of kyasm.
//
// The text layouts are built by plain functions (listing_format.cpp) over the values they
// show, so they can be checked without running the assembler; listing.cpp keeps the per-pass
// state and writes the files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ----- One listed line ---------------------------------------------------------------------------

struct ListedLine {
  long number = 0;            // line number (running count with -c)
  bool show_address = true;   // false: blanks in place of the address
  uint32_t address = 0;
  int address_width = 4;
  const uint8_t *bytes = nullptr;
  size_t byte_count = 0;      // only the first 4 are shown
  bool instruction = false;   // bytes are little-endian halfwords, shown high byte first
  std::string text;           // the source line, with its newline
};
std::string format_listed_line(const ListedLine &line);

// "%4ld  --- (expanded) --- %s"
std::string format_expanded_line(long number, const std::string &text);
// "******** ERROR:  " message "  ********\n"
std::string format_error_line(const std::string &message);

// ----- Literal pools -------------------------------------------------------------------------------

// A pool placed after an instruction lists the instruction's line at once and then each pool word
// on a line of its own (address and bytes, no text), so the constants are not hidden behind the
// four bytes of the instruction's line. list_pool_begin returns whether the pool lines are listed.
struct AsmState;
bool list_pool_begin(AsmState &as);
void list_pool_word(AsmState &as, uint32_t address, const uint8_t *bytes, size_t count);

// ----- Page headings -------------------------------------------------------------------------------

// Title with the date: "%s %-*.*s %s page %d\n", width 50 minus the source name's length.
std::string format_title_heading(const std::string &date, const std::string &title,
                                 const std::string &source, int page);
// -ft without a title: "%-*.*s %s page %d\n", width 70 minus the name's length, at least 11.
std::string format_plain_heading(const std::string &date, const std::string &source, int page);

// ----- Cross reference -------------------------------------------------------------------------------

struct XrefSymbol {
  std::string name;
  bool is_lit = false;
  std::string lit_text;
  uint32_t value = 0;
  bool multiply = false;
  bool defined = false;
  bool referenced = false;
  bool is_public = false;
  bool zero_page = false;
  bool absolute = false;
  long definition = 0;  // running line count of the definition, 0 = none
  std::vector<uint32_t> uses;
};
// "\nSymbol table:\n\n" and one entry per symbol, sorted by name. The name column is the
// longest name plus 2, over the rows and `longest_name` (the whole table's longest name).
std::string format_cross_reference(std::vector<XrefSymbol> symbols, size_t longest_name = 0);

// ----- Verilog side file ---------------------------------------------------------------------------

// "%.*s = 16'h%04x;\n"
std::string format_verilog_assignment(const std::string &name, uint32_t value);
