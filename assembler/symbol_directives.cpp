// Symbol directives: equ, set and #define, lit texts, the xdef/xref family and local scopes.
#include <cctype>

#include "assembler/core.h"
#include "assembler/directives.h"

namespace {

// An alias's chain ends at the symbol that finally carries the value (bounded: a cycle is
// reported when it is defined, but a chain may still loop while values settle).
AsmSymbol *final_target(AsmSymbol *s) {
  // A null symbol comes back as null, and an alias without a target as itself. After 256 steps in
  // a loop the symbol reached by then is returned.
  for (int i = 0; i < 256 && s && (s->kind & symk_alias) && s->target; ++i) s = s->target;
  return s;
}

void repeat_multiple_definition(AsmState &as, AsmSymbol *s) {
  // Reported in pass 0; later passes repeat it into the listing only.
  if (as.pass != 0 && s->def_line == -1)
    report_error_now(as, "symbol %.*s multiply defined", int(s->name.size()), s->name.c_str());
}

// Keeps the first position only. Zero means not yet recorded, so a line number of 0 is stored as
// 1, and the -1 of a duplicate is left alone.
void record_definition(AsmState &as, AsmSymbol *s) {
  if (s->def_line != 0) return;
  std::string file;
  long line;
  message_position(as, &file, &line);
  s->def_line = int32_t(line ? line : 1);
  s->file = file;
  s->line_count = as.running_lines;
}

}  // namespace

// Serves three keywords: #define reads its name from the operand, the others take the label. After
// evaluation an absolute value is stored and done; a relocatable one goes on to the section and
// alias handling, which set refuses.
void directive_define(AsmState &as, const Keyword &kw, const char *label, int label_length) {
  const bool is_set = kw.type == 1;
  const bool is_define = kw.name == "#define";
  std::string name;
  if (is_define) {
    while (*as.lex.p == ' ' || *as.lex.p == '\t') ++as.lex.p;
    const char *start = scan_name(as, false);
    if (!start) {
      report_error_now(as, "missing label");
      return;
    }
    name.assign(start, size_t(as.lex.p - start));
  } else {
    name.assign(label, size_t(label_length));
  }
  AsmSymbol *sym = lookup_symbol(as, name);
  if (sym->kind & (symk_register | symk_numeric_local)) {
    report_error_now(as, "bad symbol name: %.*s", int(name.size()), name.c_str());
    return;
  }
  ExprValue v;
  // A bare "#define x" gives x the value 1.
  if (is_define && at_statement_end(as)) {
    v.value = 1;
  } else {
    as.lex.define_mode = is_define;
    eval_expression(as, &v);
    // Switched off before the next token is read, so the mode covers the first expression only.
    as.lex.define_mode = false;
  }
  bool bit_form = false;
  Token t = next_token(as);
  if (t == tok_colon) {
    ExprValue bit;
    eval_expression(as, &bit);
    // A bad bit number leaves v as it was, and the symbol is still defined with the plain value.
    if (bit.relocatable() || bit.value < 0 || bit.value > 7) {
      report_error(as, "invalid bit number");
    } else {
      bit_form = true;
      // A bit address counts in bits: 0x20:3 becomes 32 * 8 + 3 = 259. Unsigned arithmetic makes a
      // large address wrap instead of overflowing.
      v.value = int32_t(uint32_t(v.value) * 8 + uint32_t(bit.value));
    }
  } else {
    // Given back so that the end-of-statement check in process_statement sees it.
    push_back_token(as, t);
  }
  repeat_multiple_definition(as, sym);
  // Only a symbol that was itself made by set may be set again: "x set 1" then "x set 2" passes,
  // "x equ 1" then "x set 2" is reported.
  if (as.pass == 0 && sym->defined() && !(is_set && (sym->kind & symk_set))) {
    report_error_now(as, "symbol %.*s multiply defined", int(name.size()), name.c_str());
    sym->def_line = -1;
  }
  record_definition(as, sym);
  AsmSymbol *named = final_target(v.symbol);
  // The named symbol already counts in bits, so multiplying it by 8 once more would make no sense.
  if (bit_form && named && (named->kind & symk_bit)) report_error(as, "invalid bit definition");
  if (bit_form) sym->kind |= symk_bit;
  if (v.absolute()) {
    // Rebuilt rather than or-ed: only the public and referenced marks survive, so attributes of an
    // earlier relocatable value cannot linger.
    sym->flags = uint8_t((sym->flags & (objfile::sym_public | objfile::sym_referenced)) | objfile::sym_defined |
                         objfile::sym_abs);
    sym->value = v.value;
    sym->section = 0;
    sym->target = nullptr;
    sym->kind &= uint16_t(~symk_alias);
    if (as.pass == 0 && is_set) sym->kind |= symk_set;
    if (!is_set && as.opt.equates_public) sym->flags |= objfile::sym_public;
    as.list_mode = list_value;
    return;
  }
  if (is_set) {
    report_error(as, "relocatable expression not allowed");
    return;
  }
  // After "a equ b" with b unknown, a is an alias of b. "b equ a" then leads back to b, and
  // storing it would close a loop.
  if (named == sym) {
    report_error_now(as, "recursive definition of symbol %.*s", int(name.size()), name.c_str());
    return;
  }
  // Must precede the assignments below, which overwrite the previous pass's value and section.
  if (as.pass != 0 && (v.value != sym->value || v.section != sym->section) && label_moves_count(as))
    set_label_moved(as);
  uint8_t attr_flags;
  if (named) {
    // Attributes follow the symbol the expression names; an expression without one takes those of
    // the active section.
    attr_flags = named->flags & (objfile::sym_code | objfile::sym_long | objfile::sym_bit | objfile::sym_zpage);
  } else {
    AsmSection *s = active_section(as);
    attr_flags = s->attributes & (objfile::sec_code | objfile::sec_long | objfile::sec_bit | objfile::sec_zpage);
  }
  sym->flags = uint8_t((sym->flags & (objfile::sym_public | objfile::sym_referenced)) | objfile::sym_defined |
                       attr_flags);
  sym->value = v.value;
  sym->section = v.section;
  if (v.section == 0) {
    // A forward or external reference: the symbol stands for the named one until its section
    // is known.
    sym->kind |= symk_alias;
    // The end of the chain is stored, not the symbol as written. number_symbols later takes the
    // section from it.
    sym->target = named;
  } else {
    sym->kind &= uint16_t(~symk_alias);
    sym->target = nullptr;
  }
  as.list_mode = list_value;
}

void directive_lit(AsmState &as, const Keyword &, const char *label, int label_length) {
  std::string text;
  if (!parse_string_operand(as, &text)) {
    report_error(as, "bad literal definition");
    return;
  }
  AsmSymbol *sym = lookup_symbol(as, std::string_view(label, size_t(label_length)));
  // The text is fixed in pass 0. Later passes still parse the operand above, so that the end check
  // finds the statement used up.
  if (as.pass != 0) {
    repeat_multiple_definition(as, sym);
    return;
  }
  // An earlier use counts as a clash too, because it was read before the name had its text.
  if (sym->defined() || (sym->flags & objfile::sym_referenced)) {
    report_error_now(as, "symbol %.*s multiply defined", label_length, label);
    sym->def_line = -1;
    return;
  }
  sym->text = text;
  sym->kind |= symk_lit;
  sym->flags |= objfile::sym_defined;
  record_definition(as, sym);
}

// Handles a comma-separated list of names; kw.type selects the attributes an undefined name is
// assumed to have.
void directive_external(AsmState &as, const Keyword &kw, const char *, int) {
  for (;;) {
    while (*as.lex.p == ' ' || *as.lex.p == '\t') ++as.lex.p;
    const char *start = scan_name(as, false);
    if (!start) {
      report_error(as, "syntax error");
      return;
    }
    std::string_view name(start, size_t(as.lex.p - start));
    AsmSymbol *sym = lookup_symbol(as, name);
    if (sym->file.empty()) {
      // The first such directive is where a later "not defined" points.
      std::string file;
      long line;
      message_position(as, &file, &line);
      sym->file = file;
      if (sym->first_use_line == 0) sym->first_use_line = int32_t(line);
    }
    if (sym->kind & (symk_register | symk_numeric_local)) {
      report_error(as, "bad symbol name: %.*s", int(name.size()), name.data());
    } else {
      // One flag serves both directions: a defined symbol is exported, and an undefined one is
      // external, which number_symbols does not report as missing.
      sym->flags |= objfile::sym_public;
      // A symbol with a definition or a section keeps the attributes it got there; the keyword's
      // are only an assumption for the rest.
      if (sym->section == 0 && !sym->defined()) {
        bool code_default = (as.default_section_attributes & objfile::sec_code) != 0;
        bool long_default = (as.default_section_attributes & objfile::sec_long) != 0;
        switch (kw.type) {
          case 1: sym->flags |= objfile::sym_zpage; break;
          case 4: sym->flags |= objfile::sym_long | (code_default ? objfile::sym_code : 0); break;
          case 3:
            if (long_default) sym->flags |= objfile::sym_long;
            if (code_default) sym->flags |= objfile::sym_code;
            break;
          case 5: sym->flags |= objfile::sym_bit; sym->kind |= symk_bit; break;
          case 6: sym->flags |= objfile::sym_bit | objfile::sym_zpage; sym->kind |= symk_bit; break;
          default: break;
        }
      }
    }
    Token t = next_token(as);
    if (t != tok_comma) {
      push_back_token(as, t);
      return;
    }
  }
}

// Numeric local names are keyed by this counter, so the same name used afterwards is a new symbol.
void directive_local(AsmState &as, const Keyword &, const char *, int) { ++as.local_scope; }
