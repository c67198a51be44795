// The listing file of a pass, its paging and headings, the listing directives, the cross
// reference at the end of a source and the verilog side file.
//
// Both files are collected in memory and written whole when the source ends, so a run that
// stops half-way never leaves a cut listing behind; with -b every pass starts them afresh and
// the last pass's text is the one written.
#include "assembler/listing.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "assembler/asm.h"
#include "assembler/directives.h"
#include "rtlib/rtlib.h"

struct ListingHeading {
  uint32_t at;  // running line count where it was given
  std::string text;
};

struct ListingPrivate {
  bool listing_open = false;
  bool verilog_open = false;
  std::string reserved_listing, reserved_verilog;  // names already reserved as outputs
  std::string listing;
  std::string verilog;
  bool paging = false;
  int line_in_page = 0;
  int page_number = 0;
  std::vector<ListingHeading> titles, subtitles;
  int title_walk = -1, subtitle_walk = -1;  // index of the current one, -1 none yet
};

namespace {

ListingPrivate &priv(AsmState &as) {
  if (!as.listing_state_data) as.listing_state_data = std::make_shared<ListingPrivate>();
  return *as.listing_state_data;
}

bool listing_writes(const AsmState &as) { return as.listing_state == listing_open; }

// The listing directives are not listed themselves (their line is suppressed), but what they
// write goes into the listing while it is open and not stopped.
bool listing_running(const AsmState &as) {
  return (as.listing_state & (listing_open | listing_stopped)) == listing_open;
}

// Reserves the file once per source, so that a name that cannot be written is reported at the
// start; the text is staged whole when the source ends and put in place with the run's other
// outputs, so a failed run leaves none (its errors go to standard error or the error file).
// Every pass starts the same file afresh.
OutputStatus reserve(std::string *reserved, const std::string &path) {
  if (*reserved == path) return OutputStatus::ok;
  OutputStatus status = reserve_output(path.c_str());
  if (status == OutputStatus::ok) *reserved = path;
  return status;
}

void report_cannot_create(AsmState &as, const std::string &name, OutputStatus status) {
  print_file_prefix(as, as.source_name.c_str());
  std::fprintf(as.error_stream, "%s\n", output_failure_text(status, name.c_str()).c_str());
  std::fflush(as.error_stream);
  ++as.error_count;
}

void advance_walk(const std::vector<ListingHeading> &list, int *walk, uint32_t limit) {
  while (*walk + 1 < int(list.size()) && list[size_t(*walk + 1)].at <= limit) ++*walk;
}

// Counts one listing line and starts a new page when this one does not fit.
void page_heading(AsmState &as) {
  ListingPrivate &p = priv(as);
  if (!p.paging || as.page_length < 10) return;
  if (++p.line_in_page <= as.page_length) return;
  if (!as.opt.formfeed)
    p.listing += "\n\n";
  else if (p.page_number > 0)
    p.listing += '\f';
  ++p.page_number;
  const uint32_t limit = as.running_lines + uint32_t(as.page_length) - 6;
  advance_walk(p.titles, &p.title_walk, limit);
  advance_walk(p.subtitles, &p.subtitle_walk, limit);
  bool heading = false;
  if (p.title_walk >= 0) {
    p.listing += format_title_heading(as.date_text, p.titles[size_t(p.title_walk)].text,
                                      as.source_name, p.page_number);
    heading = true;
  } else if (as.opt.force_title) {
    p.listing += format_plain_heading(as.date_text, as.source_name, p.page_number);
    heading = true;
  }
  if (!heading) {
    p.line_in_page = 3;
    return;
  }
  p.line_in_page = 6;
  if (p.subtitle_walk >= 0) {
    p.listing += p.subtitles[size_t(p.subtitle_walk)].text;
    p.listing += '\n';
    p.line_in_page = 7;
  }
  p.listing += "\n\n";
}

long listed_line_number(const AsmState &as) {
  return as.opt.cross_reference ? long(as.running_lines) : current_line(as);
}

std::string line_text_with_newline(const AsmState &as) {
  std::string text = as.line_text ? as.line_text : "";
  if (text.empty() || text.back() != '\n') text += '\n';
  return text;
}

// Optional count operand of spc and the like: absent gives `absent`.
int32_t optional_count(AsmState &as, int32_t absent) {
  if (at_statement_end(as)) return absent;
  ExprValue v;
  eval_expression(as, &v);
  if (v.relocatable()) report_error(as, "relocatable expression not allowed");
  return v.value;
}

// The symbol an equ, set or #define line defined: the label, or the name after "#define".
AsmSymbol *defined_by_line(AsmState &as) {
  if (as.label && as.label_length > 0)
    return find_symbol(as, std::string_view(as.label, size_t(as.label_length)));
  const char *p = as.line_text ? as.line_text : "";
  while (*p == ' ' || *p == '\t') ++p;
  while (*p && *p != ' ' && *p != '\t') ++p;  // the keyword
  while (*p == ' ' || *p == '\t') ++p;
  const char *name = p;
  while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '.' || *p == '$') ++p;
  return p > name ? find_symbol(as, std::string_view(name, size_t(p - name))) : nullptr;
}

std::vector<XrefSymbol> cross_reference_symbols(AsmState &as, size_t *longest) {
  std::vector<XrefSymbol> out;
  *longest = 0;
  for (AsmSymbol *s : symbols_in_order(as)) {
    // The column takes every name of the table, also those whose rows are left out.
    *longest = std::max(*longest, s->name.size());
    if (s->kind & (symk_register | symk_numeric_local | symk_debug)) continue;
    XrefSymbol x;
    x.name = s->name;
    x.is_lit = s->kind & symk_lit;
    x.lit_text = s->text;
    x.value = uint32_t(s->value);
    x.multiply = s->def_line < 0;
    x.defined = s->defined();
    x.referenced = s->flags & objfile::sym_referenced;
    x.is_public = s->is_public();
    x.zero_page = s->flags & objfile::sym_zpage;
    x.absolute = s->flags & objfile::sym_abs;
    x.definition = s->defined() ? long(s->line_count) : 0;
    x.uses = s->uses;
    out.push_back(std::move(x));
  }
  return out;
}

}  // namespace

// ----- Pass and source hooks -------------------------------------------------------------------

// Each source is a run of its own: its object, listing and verilog file are checked before it is
// read, so that two of them naming one file (or an input) are refused before any work, and a
// failed source leaves none of them. False (with the message, counted as an error) when one is
// refused.
bool reserve_source_outputs(AsmState &as) {
  ListingPrivate &p = priv(as);
  p.reserved_listing.clear();
  p.reserved_verilog.clear();
  OutputStatus status = reserve_output(as.object_name.c_str());
  const char *failed = as.object_name.c_str();
  if (status == OutputStatus::ok && as.opt.listing) {
    status = reserve(&p.reserved_listing, as.listing_name);
    failed = as.listing_name.c_str();
  }
  if (status == OutputStatus::ok && as.opt.listing && as.opt.verilog_file) {
    status = reserve(&p.reserved_verilog, as.opt.verilog_file);
    failed = as.opt.verilog_file;
  }
  if (status == OutputStatus::ok) return true;
  report_cannot_create(as, failed, status);
  return false;
}

void open_listing(AsmState &as) {
  ListingPrivate &p = priv(as);
  p.listing_open = false;
  p.verilog_open = false;
  p.listing.clear();
  p.verilog.clear();
  if (as.pass == 0) {
    p.titles.clear();
    p.subtitles.clear();
    p.paging = as.opt.force_title != 0;
  }
  p.title_walk = p.subtitle_walk = -1;
  as.listing_state = (as.pass != 0 && as.opt.listing) ? listing_open : 0;
  if (!as.listing_state) return;
  if (OutputStatus status = reserve(&p.reserved_listing, as.listing_name); status != OutputStatus::ok) {
    report_cannot_create(as, as.listing_name, status);
    as.listing_state = 0;
    return;
  }
  p.listing_open = true;
  p.page_number = 0;
  p.line_in_page = as.page_length;
  if (as.opt.verilog_file) {
    if (OutputStatus status = reserve(&p.reserved_verilog, as.opt.verilog_file); status == OutputStatus::ok) {
      p.verilog_open = true;
    } else {
      report_cannot_create(as, as.opt.verilog_file, status);
      as.opt.verilog_file = nullptr;
    }
  }
}

void close_listing(AsmState &as) {
  ListingPrivate &p = priv(as);
  if (p.listing_open) {
    if (as.opt.cross_reference) {
      size_t longest = 0;
      std::vector<XrefSymbol> rows = cross_reference_symbols(as, &longest);
      p.listing += format_cross_reference(std::move(rows), longest);
    }
    if (p.paging && as.page_length >= 10) {
      if (as.opt.formfeed) {
        p.listing += '\f';
      } else {
        while (p.line_in_page < as.page_length) {
          p.listing += '\n';
          ++p.line_in_page;
        }
      }
    }
    if (OutputStatus status = stage_output(as.listing_name.c_str(), p.listing); status != OutputStatus::ok)
      report_cannot_create(as, as.listing_name, status);
  }
  if (p.verilog_open && as.opt.verilog_file) {
    if (OutputStatus status = stage_output(as.opt.verilog_file, p.verilog); status != OutputStatus::ok)
      report_cannot_create(as, as.opt.verilog_file, status);
  }
  p.listing_open = p.verilog_open = false;
  p.listing.clear();
  p.verilog.clear();
  as.listing_state = 0;
}

void list_line(AsmState &as, ListMode mode) {
  if (!listing_writes(as)) return;
  ListingPrivate &p = priv(as);
  page_heading(as);
  ListedLine line;
  line.number = listed_line_number(as);
  line.show_address = !(mode == list_value || (mode == list_plain && as.list_bytes.empty()));
  line.address = as.list_address;
  uint8_t value_bytes[4];
  line.bytes = as.list_bytes.data();
  line.byte_count = as.list_bytes.size();
  if (mode == list_value && as.list_bytes.empty()) {
    // An equate shows its value, high byte first, where other lines show their bytes.
    if (AsmSymbol *sym = defined_by_line(as)) {
      const uint32_t v = uint32_t(sym->value);
      for (int i = 0; i < 4; ++i) value_bytes[i] = uint8_t(v >> (24 - 8 * i));
      line.bytes = value_bytes;
      line.byte_count = 4;
    }
  }
  // Instruction halfwords are shown most significant byte first: a hilo section stores them
  // so already, a lohi one with the bytes of each pair swapped.
  line.instruction = as.list_instruction && mode != list_value &&
                     !(as.current && (as.current->attributes & objfile::sec_hilo));
  line.text = line_text_with_newline(as);
  p.listing += format_listed_line(line);
  flush_error(as);  // an error of this line goes right under it
}

bool list_pool_begin(AsmState &as) {
  if (as.listing_state != listing_open) return false;
  list_line(as, as.list_mode);
  as.listing_state |= listing_suppress;  // the statement's line is out already
  return true;
}

void list_pool_word(AsmState &as, uint32_t address, const uint8_t *bytes, size_t count) {
  ListingPrivate &p = priv(as);
  page_heading(as);
  ListedLine line;
  line.number = listed_line_number(as);
  line.address = address;
  line.bytes = bytes;
  line.byte_count = count;
  line.text.assign(1, '\n');  // (a literal here trips a false -Wrestrict in GCC 12)
  p.listing += format_listed_line(line);
}

void list_expanded_error(AsmState &as, const std::string &message) {
  if (!(as.listing_state & listing_open) || (as.listing_state & listing_stopped)) return;
  ListingPrivate &p = priv(as);
  page_heading(as);
  p.listing += format_expanded_line(listed_line_number(as), line_text_with_newline(as));
  page_heading(as);
  p.listing += format_error_line(message);
}

void list_error(AsmState &as, const std::string &message) {
  if (!(as.listing_state & listing_open) || (as.listing_state & listing_stopped)) return;
  ListingPrivate &p = priv(as);
  page_heading(as);
  p.listing += format_error_line(message);
}

void write_verilog(AsmState &as, const char *text) {
  ListingPrivate &p = priv(as);
  if (!p.verilog_open || !text) return;
  p.verilog += text;
  if (p.verilog.empty() || p.verilog.back() != '\n') p.verilog += '\n';
}

// ----- Listing directives ---------------------------------------------------------------------

// title/ttl (type 1) and subttl (type 0).
void directive_title(AsmState &as, const Keyword &kw, const char *, int) {
  ListingPrivate &p = priv(as);
  if (next_token(as) != tok_string) {
    report_error(as, "missing string");
    return;
  }
  const bool title = kw.type != 0;
  if (title) p.paging = true;
  if (as.pass == 0) (title ? p.titles : p.subtitles).push_back({as.running_lines, as.lex.last_string});
}

void directive_plen(AsmState &as, const Keyword &, const char *, int) {
  ExprValue v;
  eval_expression(as, &v);
  if (v.relocatable()) report_error(as, "relocatable expression not allowed");
  as.page_length = v.value;
}

void directive_page(AsmState &as, const Keyword &, const char *, int) {
  ListingPrivate &p = priv(as);
  if (!listing_running(as) || !p.paging || as.page_length < 10) return;
  if (p.line_in_page >= as.page_length) return;
  if (as.opt.formfeed) {
    p.line_in_page = as.page_length;
    page_heading(as);
  } else {
    while (p.line_in_page < as.page_length) {
      p.listing += '\n';
      ++p.line_in_page;
    }
  }
}

void directive_spc(AsmState &as, const Keyword &, const char *, int) {
  int32_t n = optional_count(as, 1);
  if (!listing_running(as)) return;
  ListingPrivate &p = priv(as);
  for (int32_t i = 0; i < n; ++i) {
    page_heading(as);
    p.listing += '\n';
  }
}

// list (type 0) clears the stop bit; nol and nolist (type 1) set it.
void directive_list(AsmState &as, const Keyword &kw, const char *, int) {
  if (kw.type == 0)
    as.listing_state &= uint8_t(~listing_stopped);
  else
    as.listing_state |= listing_stopped;
}

// clist (0), dlist (1), mlist (2) with "on" or "off" (the letters "of" are enough).
void directive_list_switch(AsmState &as, const Keyword &kw, const char *, int) {
  while (as.lex.p && (*as.lex.p == ' ' || *as.lex.p == '\t')) ++as.lex.p;
  const char *word = as.lex.p;
  char a = word ? char(std::tolower(static_cast<unsigned char>(word[0]))) : 0;
  char b = (a && word[1]) ? char(std::tolower(static_cast<unsigned char>(word[1]))) : 0;
  bool on;
  if (a == 'o' && b == 'n')
    on = true;
  else if (a == 'o' && b == 'f')
    on = false;
  else {
    report_error(as, "syntax error");
    return;
  }
  while (std::isalpha(static_cast<unsigned char>(*as.lex.p))) ++as.lex.p;
  bool *target[] = {&as.clist, &as.dlist, &as.mlist};
  if (kw.type < 3) *target[kw.type] = on;
}

// ----- funa -------------------------------------------------------------------------------------

namespace {

bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$';
}

void skip_blanks(const char *&p) {
  while (*p == ' ' || *p == '\t') ++p;
}

// One funa value: @octal, $hex, %binary, decimal, a symbol or '*'. False for anything else.
bool funa_value(AsmState &as, const char *&p, uint32_t *value) {
  skip_blanks(p);
  int radix = 10;
  if (*p == '@') radix = 8;
  if (*p == '$') radix = 16;
  if (*p == '%') radix = 2;
  if (radix != 10) {
    ++p;
    skip_blanks(p);
  }
  if (std::isdigit(static_cast<unsigned char>(*p)) || radix != 10) {
    uint32_t v = 0;
    const char *start = p;
    for (;; ++p) {
      int c = std::tolower(static_cast<unsigned char>(*p)), d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else break;
      if (d >= radix) break;
      v = v * uint32_t(radix) + uint32_t(d);
    }
    if (p == start) return false;
    *value = v;
    return true;
  }
  if (*p == '*') {
    ++p;
    *value = current_address(as);
    return true;
  }
  if (is_name_start(*p)) {
    const char *start = p;
    while (is_name_char(*p)) ++p;
    AsmSymbol *sym = lookup_symbol(as, std::string_view(start, size_t(p - start)));
    sym->flags |= objfile::sym_referenced;
    record_use(as, sym);
    *value = uint32_t(sym->value);
    return true;
  }
  return false;
}

}  // namespace

void directive_funa(AsmState &as, const Keyword &, const char *, int) {
  const char *p = as.lex.p ? as.lex.p : "";
  skip_blanks(p);
  const char *name = p;
  if (!is_name_start(*p)) {
    report_error(as, "syntax error");
    return;
  }
  while (is_name_char(*p)) ++p;
  std::string name_text(name, size_t(p - name));
  uint32_t value = current_address(as);
  skip_blanks(p);
  if (*p == ',') {
    ++p;
    if (!funa_value(as, p, &value)) {
      report_error(as, "syntax error");
      return;
    }
    skip_blanks(p);
  }
  if (*p == '+' || *p == '-') {
    const char sign = *p++;
    uint32_t delta;
    if (!funa_value(as, p, &delta)) {
      report_error(as, "syntax error");
      return;
    }
    value = sign == '+' ? value + delta : value - delta;
  }
  as.lex.p = p;
  as.lex.pushed_count = 0;
  write_verilog(as, format_verilog_assignment(name_text, value).c_str());
}
