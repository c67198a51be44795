// Text layouts of the listing: listed lines, error lines, page headings, cross reference.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "assembler/listing.h"

namespace {

// Turns values that the caller has already worked out into finished listing text, keeping no state
// between calls. Paging, line counting and the place the text ends up stay with the caller. Most
// layouts pass through one printf-style helper that returns a string of exactly the needed length,
// so long names and source lines are not cut by a fixed buffer.
std::string printf_text(const char *format, ...) __attribute__((format(printf, 1, 2)));

std::string printf_text(const char *format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The arguments are read twice, first to measure and then to write, and the first vsnprintf
  // leaves args used up.
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (n > 0) {
    // The extra byte takes vsnprintf's terminating NUL, and the second resize drops it again.
    out.resize(size_t(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(size_t(n));
  }
  va_end(again);
  return out;
}

constexpr size_t kShownBytes = 4;

}  // namespace

std::string format_listed_line(const ListedLine &line) {
  std::string out = printf_text("%4ld  ", line.number);
  if (line.show_address)
    out += printf_text("%0*lx ", line.address_width, static_cast<unsigned long>(line.address));
  else
    out.append(size_t(line.address_width) + 1, ' ');
  const size_t shown = std::min(line.byte_count, kShownBytes);
  for (size_t i = 0; i < kShownBytes; ++i) {
    // Absent bytes become blanks, so the source text starts in the same column whether a line has
    // no bytes or four.
    if (i >= shown) {
      out += "  ";
      continue;
    }
    // Bytes 34 12 print as 1234; with three bytes the last has no partner and stays in its own
    // place.
    size_t at = i;
    // An instruction is read as halfwords: the high byte of each pair comes first.
    if (line.instruction && (i ^ 1) < shown) at = i ^ 1;
    out += printf_text("%02x", line.bytes[at]);
  }
  out += "  ";
  out += line.text;
  return out;
}

std::string format_expanded_line(long number, const std::string &text) {
  return printf_text("%4ld  --- (expanded) --- %s", number, text.c_str());
}

std::string format_error_line(const std::string &message) {
  return "******** ERROR:  " + message + "  ********\n";
}

std::string format_title_heading(const std::string &date, const std::string &title,
                                 const std::string &source, int page) {
  // The width is also the precision, so a 12-character source name pads or cuts the title to 38.
  int width = 50 - int(source.size());
  return printf_text("%s %-*.*s %s page %d\n", date.c_str(), width, width, title.c_str(),
                     source.c_str(), page);
}

std::string format_plain_heading(const std::string &date, const std::string &source, int page) {
  int width = std::max(70 - int(source.size()), 11);
  return printf_text("%-*.*s %s page %d\n", width, width, date.c_str(), source.c_str(), page);
}

std::string format_cross_reference(std::vector<XrefSymbol> symbols, size_t longest_name) {
  // Symbols of equal name keep the order they came in.
  std::stable_sort(symbols.begin(), symbols.end(),
                   [](const XrefSymbol &a, const XrefSymbol &b) { return a.name < b.name; });
  size_t longest = longest_name;
  for (const XrefSymbol &s : symbols) longest = std::max(longest, s.name.size());
  const int width = int(longest) + 2;

  std::string out = "\nSymbol table:\n\n";
  for (const XrefSymbol &s : symbols) {
    out += printf_text("%-*.*s ", width, int(s.name.size()), s.name.c_str());
    if (s.is_lit) {
      std::string quoted = "\"" + s.lit_text + "\"";
      out += quoted;
      // Eleven columns match the value branch, which pads eight hex digits to ten and adds a
      // blank.
      if (quoted.size() < 11) out.append(11 - quoted.size(), ' ');
    } else {
      out += printf_text("%-10.08x ", s.value);
    }
    if (s.multiply) out += " Multiply";
    if (!s.defined) out += " Not Defined";
    const char *words[5];
    int n = 0;
    if (s.defined) words[n++] = "Defined";
    if (!s.referenced) words[n++] = "Not Referenced";
    if (s.is_public) words[n++] = "Public";
    if (s.zero_page) words[n++] = "Zero Page";
    if (s.absolute) words[n++] = "Absolute";
    for (int i = 0; i < n; ++i) {
      if (i) out += ',';
      out += ' ';
      out += words[i];
    }
    // Numbers are right-aligned in six columns after the name column; with width 10 the first ends
    // at column 16, on continuation lines too.
    if (s.definition > 0)
      out += printf_text("\n%*ld", width + 6, s.definition);
    else
      out += printf_text("\n%*s", width + 6, "***");
    int on_line = 1;  // the definition counts as the first number
    for (uint32_t use : s.uses) {
      // The first line therefore holds the definition and nine uses, later lines ten uses.
      if (on_line == 10) {
        out += printf_text("\n%*s", width, "");
        on_line = 0;
      }
      out += printf_text("%6ld", long(use));
      ++on_line;
    }
    out += '\n';
  }
  return out;
}

std::string format_verilog_assignment(const std::string &name, uint32_t value) {
  return printf_text("%.*s = 16'h%04x;\n", int(name.size()), name.c_str(), value);
}
