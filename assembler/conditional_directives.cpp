// The if, else and endif directives: they run even while lines are skipped, so that nested
// conditionals inside a skipped part stay balanced.
#include <string>

#include "assembler/asm.h"
#include "assembler/conditional.h"
#include "assembler/directives.h"

namespace {

// Directive types of the if family, in the order of the directive table.
enum IfType : uint8_t {
  if_nonzero,  // if ifne #if
  if_zero,     // ifeq
  if_negative,
  if_not_positive,
  if_positive,
  if_not_negative,
  if_same_text,       // ifc
  if_different_text,  // ifnc
  if_defined,         // ifdef #ifdef
  if_undefined,       // ifndef #ifndef
};

struct ValueTest {
  IfType type;
  bool (*holds)(int32_t);
};

constexpr ValueTest kValueTests[] = {
    {if_nonzero, [](int32_t v) { return v != 0; }},
    {if_zero, [](int32_t v) { return v == 0; }},
    {if_negative, [](int32_t v) { return v < 0; }},
    {if_not_positive, [](int32_t v) { return v <= 0; }},
    {if_positive, [](int32_t v) { return v > 0; }},
    {if_not_negative, [](int32_t v) { return v >= 0; }},
};

bool value_condition(AsmState &as, IfType type) {
  ExprValue v;
  eval_expression(as, &v);
  if (v.relocatable()) report_error(as, "relocatable expression not allowed");
  for (const ValueTest &t : kValueTests)
    if (t.type == type) return t.holds(v.value);
  return false;
}

// ifc "a","b": a missing string makes ifc true and ifnc false.
bool text_condition(AsmState &as, IfType type) {
  const bool same_wanted = type == if_same_text;
  if (next_token(as) != tok_string) {
    report_error(as, "missing string");
    return same_wanted;
  }
  std::string first = as.lex.last_string;
  if (!require_token(as, tok_comma)) return same_wanted;
  if (next_token(as) != tok_string) {
    report_error(as, "missing string");
    return same_wanted;
  }
  return (first == as.lex.last_string) == same_wanted;
}

// ifdef name: defined on an earlier line of this pass's running count, so a symbol defined
// further down counts as undefined in every pass and all passes take the same branch.
bool defined_condition(AsmState &as, IfType type) {
  const bool defined_wanted = type == if_defined;
  // The name is read as written: going through the lexer would expand a lit text in its place.
  while (*as.lex.p == ' ' || *as.lex.p == '\t') ++as.lex.p;
  const char *name = scan_name(as, false);
  if (!name) {
    report_error(as, "missing string");
    return defined_wanted;
  }
  AsmSymbol *sym = lookup_symbol(as, std::string_view(name, size_t(as.lex.p - name)));
  record_use(as, sym);
  bool defined = sym->defined() && sym->line_count < as.running_lines;
  if (!sym->defined()) sym->kind |= symk_tested;
  return defined == defined_wanted;
}

}  // namespace

void directive_if(AsmState &as, const Keyword &kw, const char *, int) {
  if (!as.conditionals.is_active()) {
    as.conditionals.push_if(false);  // operands are not read while skipping
    return;
  }
  const IfType type = IfType(kw.type);
  bool condition;
  if (type == if_same_text || type == if_different_text)
    condition = text_condition(as, type);
  else if (type == if_defined || type == if_undefined)
    condition = defined_condition(as, type);
  else
    condition = value_condition(as, type);
  as.conditionals.push_if(condition);
}

void directive_else(AsmState &as, const Keyword &, const char *, int) {
  if (!as.conditionals.take_else()) report_error(as, "bad else");
}

void directive_endif(AsmState &as, const Keyword &, const char *, int) {
  if (!as.conditionals.take_endif()) report_error(as, "bad endif");
}
