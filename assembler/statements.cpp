// process_statement: one source line through label definition, keyword dispatch, the
// end-of-statement check, listing and error output.
#include <cctype>
#include <cstring>

#include "assembler/core.h"
#include "assembler/cpu.h"
#include "assembler/directives.h"

namespace {

// Turns one line of text into a definition, a recorded macro line, a skipped line or an executed
// statement. process_statement splits off label and keyword, resolves the keyword through
// lookup_with_suffix, then passes the line to the macro recorder, the skipping path or the
// keyword's own code. Results travel in AsmState: the lexer position, the label as a pointer into
// the line text, and the listing bits and mode that finish_line acts on at the end. An address
// label is defined before its keyword runs, so it gets the address in front of whatever the
// keyword emits.
bool opens_local_scope(std::string_view name) {
  if (is_numeric_local_name(name)) return false;
  return !(name.size() >= 2 && name[0] == '.' && std::isdigit(static_cast<unsigned char>(name[1])));
}

void skip_blanks(AsmState &as) {
  while (*as.lex.p == ' ' || *as.lex.p == '\t') ++as.lex.p;
}

// Finds a keyword by the suffix rules: "dc.b" is a keyword of its own, "ldr.w" is ldr with the
// suffix 'w', "xxx.ab" keeps 'a'.
Keyword *lookup_with_suffix(AsmState &as, std::string_view name) {
  // Cleared on each lookup, or a suffix of the previous statement would stick to a keyword without
  // one.
  as.suffix[0] = as.suffix[1] = 0;
  size_t n = name.size();
  if (n > 2 && name[n - 2] == '.') {
    Keyword *k = find_keyword(as, name.substr(0, n - 2));
    // A directive is looked up again under its whole name and leaves the suffix zero: for "dc.b"
    // the base "dc" only decides which rule applies.
    if (k && (k->flags & kw_directive)) return find_keyword(as, name);
    if (!k) return find_keyword(as, name);
    as.suffix[0] = name[n - 1];
    return k;
  }
  if (n > 3 && name[n - 3] == '.') {
    // For "xxx.ab" n is 6, so name[3] is the dot and name[4], the 'a', becomes the suffix.
    Keyword *k = find_keyword(as, name.substr(0, n - 3));
    if (!k) return find_keyword(as, name);
    as.suffix[0] = name[n - 2];
    return k;
  }
  return find_keyword(as, name);
}

// The line is listed only if listing_state equals listing_open exactly, so one extra bit is enough
// to hide it. Suppression is dropped afterwards and thus lasts for a single statement.
void finish_line(AsmState &as) {
  if (as.statement_in_debug && !as.dlist) as.listing_state |= listing_suppress;
  if (as.listing_state == listing_open) list_line(as, as.list_mode);
  flush_error(as);
  as.listing_state &= ~listing_suppress;
  as.doubled_backslash = false;
}

}  // namespace

// Gives the symbol the current address and section in every pass. A duplicate is reported but
// still takes the new address, so assembly goes on.
void define_label(AsmState &as, AsmSymbol *sym, bool numeric_local) {
  if (sym->kind & symk_register) {
    report_error(as, "bad symbol name: %.*s", int(sym->name.size()), sym->name.c_str());
    return;
  }
  // Only pass 0 can detect a duplicate this way, since in later passes a label is already defined
  // by the pass before.
  if (as.pass == 0 && sym->defined()) {
    report_error_now(as, "symbol %.*s multiply defined", int(sym->name.size()), sym->name.c_str());
    sym->def_line = -1;
  } else if (sym->def_line == -1) {
    // Repeated into a later pass's listing only.
    report_error_now(as, "symbol %.*s multiply defined", int(sym->name.size()), sym->name.c_str());
  }
  if (sym->def_line == 0) {
    std::string file;
    long line;
    message_position(as, &file, &line);
    sym->def_line = int32_t(line ? line : 1);
    sym->file = file;
    sym->line_count = as.running_lines;
  }
  AsmSection *sec = active_section(as);
  // The section's attribute bits are or-ed in unchanged, so these sec_ bits must have the same
  // values as the matching sym_ flags.
  sym->flags |= uint8_t(objfile::sym_defined | (sec->attributes & (objfile::sec_code | objfile::sec_long |
                                                                    objfile::sec_bit | objfile::sec_zpage)));
  if (!numeric_local && opens_local_scope(sym->name)) ++as.local_scope;
  if (as.label_public_mark) sym->flags |= objfile::sym_public;
  uint16_t section = 0;
  if (sec->attributes & objfile::sec_abs) {
    sym->flags |= objfile::sym_abs;
  } else {
    section = sec->id;
    if (is_debug_section(sec)) sym->kind |= symk_debug;
  }
  int32_t value = int32_t(sec->location + sec->base);
  // Compared here because sym->value and sym->section still hold the previous pass's result until
  // they are overwritten below.
  if (as.pass != 0 && (value != sym->value || section != sym->section) && label_moves_count(as))
    set_label_moved(as);
  // The distance the label moved since the previous pass: 0x104 now and 0x100 before gives 4. A
  // label last seen in another section or an older pass says nothing about this and is left out.
  if (as.pass != 0 && sym->label_pass == as.pass - 1 && sym->label_home == sec->id)
    sec->shift = int32_t(uint32_t(value) - uint32_t(sym->value));
  sym->label_pass = as.pass;
  sym->label_home = sec->id;
  record_layout_label(as, sym, uint32_t(value));
  sym->value = value;
  sym->section = section;
  as.last_label = sym;
  as.list_mode = list_address;
}

// A null line continues with the text already in the lexer, at as.lex.p, and keeps the listing
// state set up for it.
void process_statement(AsmState &as, const char *line) {
  if (line) {
    reset_lexer(as, line);
    as.line_text = line;
    as.list_mode = list_plain;
    as.list_bytes.clear();
    as.list_instruction = false;
    as.list_address = current_address(as);
  }
  const char *start_of_line = as.lex.p;
  if (line && as.line_has_nul && !as.line_from_macro) {
    // The line is cut at the NUL; say so rather than assemble part of it silently.
    report_error(as, "bad character in line");
    as.line_has_nul = false;
  }
  // Noted before the keyword runs, so a statement that changes the section is listed by the one it
  // stands in.
  as.statement_in_debug = is_debug_section(as.current);
  as.label = nullptr;
  as.label_length = 0;
  bool active = as.conditionals.is_active();

  if (as.opt.verilog_file && start_of_line[0] == '&') {
    if (active) write_verilog(as, start_of_line + 1);
    return;
  }
  if (as.opt.old_syntax && start_of_line[0] == '*') {
    finish_line(as);
    return;
  }
  skip_blanks(as);
  bool macro_mode = as.recording_body || !active;
  std::string keyword;
  const char *kw_start = as.lex.p;
  if (*as.lex.p == '#' || *as.lex.p == '-') {
    ++as.lex.p;
    const char *name = scan_name(as, macro_mode);
    (void)name;
    // The leading sign stays part of the keyword: directive_define compares the keyword's name
    // with "#define".
    keyword.assign(kw_start, size_t(as.lex.p - kw_start));
  } else {
    const char *name = scan_name(as, macro_mode);
    if (!name) {
      if (active && !as.recording_body) {
        if (next_token(as) != tok_end) report_error(as, "bad comment delimiter");
      } else if (!active && !as.clist) {
        flush_error(as);
        return;
      }
      finish_line(as);
      return;
    }
    size_t len = size_t(as.lex.p - name);
    // For a continued line start_of_line may lie in mid-text, so a label without a colon also
    // needs a fresh line below.
    bool column1 = name == start_of_line;
    if (*as.lex.p == ':' || (as.opt.old_syntax && column1 && line)) {
      as.label = name;
      as.label_length = int(len);
      if (*as.lex.p == ':') {
        ++as.lex.p;
        if (as.opt.label_public) as.label_public_mark = true;
      }
      skip_blanks(as);
      kw_start = as.lex.p;
      if (scan_name(as, macro_mode)) keyword.assign(kw_start, size_t(as.lex.p - kw_start));
    } else {
      keyword.assign(name, len);
    }
  }

  Keyword *kw = keyword.empty() ? nullptr : lookup_with_suffix(as, keyword);
  // Recording comes before the skipping test and the label definition, so the line is handed over
  // from its start and defines nothing now.
  if (as.recording_body) {
    record_macro_line(as, kw, start_of_line);
    as.label_public_mark = false;
    return;
  }
  if (!active) {
    // Flagged keywords must run even here, otherwise nothing could end the skipping.
    if (kw && (kw->flags & kw_while_skipping)) kw->handler(as, *kw, as.label, as.label_length);
    if (!as.clist || (kw && (kw->flags & kw_debug) && !as.dlist)) as.listing_state |= listing_suppress;
    finish_line(as);
    as.label_public_mark = false;
    return;
  }
  if (!keyword.empty() && !kw) {
    report_error_now(as, "unknown instruction %.*s", int(keyword.size()), keyword.c_str());
    finish_line(as);
    as.label_public_mark = false;
    return;
  }
  // Such a keyword handles the label itself. Defined as an address first, the name of an equ would
  // be reported as multiply defined in pass 0.
  bool takes_label = kw && ((kw->flags & kw_needs_label) || (kw->handler == directive_section));
  if (as.label && !takes_label) {
    std::string_view name(as.label, size_t(as.label_length));
    define_label(as, lookup_symbol(as, name), is_numeric_local_name(name));
  }
  bool check_end = true;
  if (kw) {
    if (kw->flags & kw_not_listed) as.listing_state |= listing_suppress;
    if ((kw->flags & kw_while_skipping) && !as.clist) as.listing_state |= listing_suppress;
    if ((kw->flags & kw_debug) && !as.dlist) as.listing_state |= listing_suppress;
    if ((kw->flags & kw_needs_label) && !as.label) {
      report_error_now(as, "missing label");
      check_end = false;
    } else if (kw->flags & kw_macro) {
      call_macro(as, *kw);
      check_end = false;
    } else if (kw->flags & kw_instruction) {
      leave_offset_block(as);
      // Made before encoding, while the location is still that of the instruction's first byte.
      if (as.opt.debug_lines) debug_line_record(as);
      as.list_instruction = true;
      encode_instruction(as, kw->row);
    } else if (kw->handler) {
      kw->handler(as, *kw, as.label, as.label_length);
    }
  }
  if (check_end && next_token(as) != tok_end) report_error(as, "bad comment delimiter");
  as.label_public_mark = false;
  finish_line(as);
}
