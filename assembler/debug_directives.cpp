// The .d directives, the record list with its check between passes, and the automatic records
// and closing .debug data of -x.
#include "assembler/debug_directives.h"

#include <cstring>

#include "assembler/asm.h"
#include "assembler/directives.h"
#include "assembler/macro.h"
#include "rtlib/rtlib.h"

namespace {

enum DebugListState { debug_compare = 0, debug_differs = 1, debug_rebuild = 2 };

uint16_t current_section_id(AsmState &as) { return as.current ? as.current->id : 0; }

// F of the automatic texts: the source name, its base name with -xp.
std::string debug_name(const AsmState &as, const std::string &name) {
  if (!as.opt.debug_no_path) return name;
  const char *sep = last_path_separator(name.c_str());
  return sep ? std::string(sep + 1) : name;
}

// The line of the main source that was read last (the end of pass has no current file).
long main_source_lines(const AsmState &as) {
  for (const FileRecord &r : as.file_records)
    if (r.name == as.source_name) return long(r.line);
  return as.file_records.empty() ? 0 : long(as.file_records.front().line);
}

void stretch_record(AsmState &as, bool start, long line) {
  std::string text = debug_name(as, as.source_name);
  if (start) text += '~';
  text += ':' + std::to_string(line) + '-' + std::to_string(line);
  add_debug_record(as, text, start ? objfile::debug_start : objfile::debug_endfn, true);
}

bool symbol_described(const AsmSymbol *s, uint16_t debug_id) {
  if (!(s->flags & (objfile::sym_defined | objfile::sym_public | objfile::sym_referenced)))
    return false;
  if (s->kind & (symk_option | symk_set | symk_register | symk_numeric_local | symk_lit))
    return false;
  return !(s->section != 0 && s->section == debug_id);
}

void put_word(AsmState &as, const DebugWord &w) {
  ExprValue v;
  v.value = w.value;
  if (w.relocatable) {
    v.section = w.section;
    v.flags = expr_relocatable;
  }
  emit_value32(as, v);
}

}  // namespace

// ----- Record list ---------------------------------------------------------------------------

// In pass 0, or after a pass that saw a difference, the records are built afresh; otherwise
// the records of the previous pass are what this pass is checked against.
void begin_debug_record_pass(AsmState &as) {
  DebugListPrivate &p = debug_list_private(as);
  if (p.pass == as.pass) return;
  p.pass = as.pass;
  if (as.pass == 0 || as.debug_state == debug_differs)
    p.stored.clear();
  else
    p.stored = as.debug_records;
  as.debug_state = as.debug_state == debug_differs ? debug_rebuild : debug_compare;
  if (as.pass == 0) as.debug_state = debug_compare;
  as.debug_records.clear();
  as.debug_cursor = 0;
}

void add_debug_record(AsmState &as, const std::string &text_in, uint8_t kind, bool keep_text) {
  begin_debug_record_pass(as);
  DebugListPrivate &p = debug_list_private(as);
  std::string text = text_in;
  if (text.size() > kMaxDebugText) {
    // The length byte cannot say more; a cut record would point the debugger elsewhere.
    report_error(as, "string constant too long");
    text.resize(kMaxDebugText);
  }
  const size_t index = as.debug_records.size();
  AsmDebugRecord r;
  if (as.pass == 0 || as.debug_state == debug_rebuild) {
    r.text = text;
    r.kind = kind;
  } else {
    // Compare: the stored record stays; a different length or kind (or a record the previous
    // pass did not make) needs another pass that rebuilds the list.
    if (index < p.stored.size()) {
      r.text = p.stored[index].text;
      r.kind = p.stored[index].kind;
    }
    if (index >= p.stored.size() || (!keep_text && (r.text.size() != text.size() || r.kind != kind))) {
      as.debug_state = debug_differs;
      as.label_moved = true;
      as.listing_state |= listing_stopped;
    }
  }
  r.value = current_address(as);
  r.section = current_section_id(as);
  as.debug_records.push_back(std::move(r));
  as.debug_cursor = as.debug_records.size();
}

void drop_automatic_records(AsmState &as) {
  std::vector<AsmDebugRecord> kept;
  for (AsmDebugRecord &r : as.debug_records)
    if (r.kind == objfile::debug_call) kept.push_back(std::move(r));
  as.debug_records = std::move(kept);
  as.debug_cursor = as.debug_records.size();
}

// ----- The directives ---------------------------------------------------------------------------

void directive_debug(AsmState &as, const Keyword &kw, const char *, int) {
  const uint8_t kind = kw.type;
  if (next_token(as) != tok_string) {
    report_error(as, "missing string");
    return;
  }
  std::string text = as.lex.last_string;
  if (as.opt.debug_lines && as.pass == 0 && kind != objfile::debug_call && !as.current_macro) {
    // The source carries its own debug information (a generated file): the automatic records
    // would describe it a second time.
    as.opt.debug_lines = 0;
    as.opt.debug_full = 0;
    drop_automatic_records(as);
    if (AsmSection *debug = [&] {
          for (auto &s : as.sections)
            if (s->name == ".debug") return s.get();
          return static_cast<AsmSection *>(nullptr);
        }()) {
      debug->data.clear();
      debug->relocations.clear();
      debug->location = 0;
      debug->reloc_position = 0;
    }
  }
  add_debug_record(as, text, kind);
  if (kind != objfile::debug_opt) return;
  if (!require_token(as, tok_comma)) return;
  ExprValue v;
  eval_expression(as, &v);
  AsmSection *was = as.current;
  AsmSection *debug = nullptr;
  for (auto &s : as.sections)
    if (s->name == ".debug" && !(s->state & secst_closed)) debug = s.get();
  if (!debug) return;
  as.current = debug;
  emit_value32(as, v);
  as.current = was;
}

// ----- Automatic records of -x --------------------------------------------------------------------

void debug_begin_pass(AsmState &as) {
  begin_debug_record_pass(as);
  if (as.opt.debug_lines)
    call_file_macro(as, debug_name(as, as.source_name), long(as.lines_previous_pass));
}

void debug_line_record(AsmState &as) {
  if (!as.opt.debug_lines) return;
  std::string text = debug_name(as, current_file_name(as));
  text += ':' + std::to_string(current_line(as));
  add_debug_record(as, text, objfile::debug_line);
}

// The section changes of the file macro itself come before any line of the source was read:
// they bound no code of the source.
void debug_stretch_end(AsmState &as) {
  if (!as.opt.debug_lines || current_line(as) == 0) return;
  stretch_record(as, false, current_line(as));
}

void debug_stretch_start(AsmState &as) {
  if (!as.opt.debug_lines || current_line(as) == 0) return;
  stretch_record(as, true, current_line(as));
}

void debug_end_pass(AsmState &as) {
  if (!as.opt.debug_lines) return;
  leave_offset_block(as);
  stretch_record(as, false, main_source_lines(as));

  AsmSection *was = as.current;
  AsmSection *debug = nullptr;
  for (auto &s : as.sections)
    if (s->name == ".debug" && !(s->state & secst_closed)) debug = s.get();
  if (!debug) return;
  as.current = debug;

  std::vector<DescribedSymbol> described;
  if (as.opt.debug_full) {
    for (AsmSymbol *s : symbols_in_order(as)) {
      if (!symbol_described(s, debug->id)) continue;
      DescribedSymbol d;
      d.name = s->name;
      d.value = s->value;
      d.section = s->section;
      d.size = s->size;
      d.is_public = s->is_public();
      described.push_back(std::move(d));
    }
  }
  if (described.empty()) {
    put_word(as, DebugWord{});
  } else {
    for (const DebugLayoutPiece &p : layout_symbol_descriptions(described, debug->id,
                                                                current_address(as))) {
      if (p.is_word)
        put_word(as, p.word);
      else
        for (char c : p.bytes) emit_byte(as, uint8_t(c));
    }
  }
  as.current = was;
}
