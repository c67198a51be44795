// Expression evaluation: 32-bit values that are absolute or relative to a section or an
// external symbol, with the byte/page/physical selections that choose relocation codes.
#include <cctype>
#include <climits>

#include "assembler/core.h"

namespace {

// Evaluates expressions while their tokens are read, by precedence climbing and without building a
// tree. eval_expression takes one operand from primary, then climb folds in the binary operators
// that follow, using these ranks (a higher one binds tighter, 0 means no binary operator) and
// apply_binary for each pair. A value carries its number together with the section, symbol and
// flags that relocation needs, and apply_binary decides which mixtures of relocatable and absolute
// operands are allowed. Errors are reported and evaluation goes on with some value, so callers get
// a result either way. The token that ends an expression is pushed back for the caller.
int precedence(Token t) {
  switch (t) {
    case tok_star: case tok_slash: case tok_percent: return 14;
    case tok_plus: case tok_minus: return 13;
    case tok_shl: case tok_shr: return 12;
    case tok_lt: case tok_le: case tok_gt: case tok_ge: return 11;
    case tok_eq: case tok_ne: return 10;
    case tok_amp: return 9;
    case tok_caret: return 8;
    case tok_bar: return 7;
    case tok_andand: return 6;
    case tok_oror: return 5;
    default: return 0;
  }
}

void set_absolute(ExprValue *v, int32_t value) {
  *v = ExprValue{};
  v->value = value;
}

bool has_selection(const ExprValue &v) { return (v.flags & (expr_high | expr_page)) != 0; }

bool refers_to_undefined(const ExprValue &v) { return v.symbol && !v.symbol->defined(); }

void primary(AsmState &as, ExprValue *out);

// Source lines are short, but a -d text is not: a bound on nesting keeps a long run of '(' or
// unary operators from exhausting the stack.
constexpr int max_expression_depth = 1000;

// A number after '@', '$' or '%': blanks allowed, then the digits of that radix.
void prefixed_number(AsmState &as, int radix, ExprValue *out) {
  // The digits are read from the line pointer and not as tokens, because a run such as FF would
  // otherwise be looked up as a symbol.
  const char *p = as.lex.p;
  while (*p == ' ' || *p == '\t') ++p;
  uint32_t v = 0;
  const char *start = p;
  for (;;) {
    int c = static_cast<unsigned char>(*p);
    // 99 is above every radix used here, so any other character ends the run. A digit too large
    // for the radix ends it too: @18 gives 1 and leaves the 8 on the line.
    int d = std::isdigit(c) ? c - '0' : std::isalpha(c) ? std::tolower(c) - 'a' + 10 : 99;
    if (d >= radix) break;
    // Unsigned arithmetic wraps, so only the low 32 bits of a long number are kept.
    v = v * uint32_t(radix) + uint32_t(d);
    ++p;
  }
  if (p == start) report_error(as, "bad constant");
  as.lex.p = p;
  set_absolute(out, int32_t(v));
}

// The opening parenthesis is already consumed, either as its own token or as part of a function
// token such as tok_high.
void parenthesised(AsmState &as, ExprValue *out) {
  eval_expression(as, out);
  require_token(as, tok_rparen);
}

void symbol_primary(AsmState &as, AsmSymbol *sym, ExprValue *out) {
  sym->flags |= objfile::sym_referenced;
  // Zero means that no use has been recorded yet, so only the first one sets the line.
  if (sym->first_use_line == 0) {
    std::string file;
    long line;
    message_position(as, &file, &line);
    sym->first_use_line = int32_t(line);
    if (sym->file.empty()) sym->file = file;
  }
  // Pass 0 is exempt because a symbol defined further down is not known yet.
  if (as.opt.undefined_in_listing && as.pass != 0 && !sym->defined() && !sym->is_public())
    report_error(as, "symbol %.*s not defined", int(sym->name.size()), sym->name.c_str());
  // An alias stands for the symbol at the end of its chain (bounded, since values may still
  // be settling while a cycle is being reported).
  AsmSymbol *named = sym;
  for (int i = 0; i < 256 && (named->kind & symk_alias) && named->target; ++i) named = named->target;
  *out = ExprValue{};
  // Value, section and flags come from the symbol as written; only the symbol identity comes from
  // the end of the alias chain.
  out->value = sym->value;
  // A label ahead of this line still holds the previous pass's address; everything before it
  // that grew in this pass moves it too. Judging branches and literals by the corrected address
  // lets a pass take in one go what would otherwise settle a few thousand lines per pass.
  if (sym->label_pass >= 0 && sym->label_pass != as.pass && as.pass != 0)
    if (const AsmSection *home = section_by_id(as, sym->label_home)) out->value += home->shift;
  out->section = sym->section;
  out->symbol = named;
  // The first match decides, so absolute wins over zero page and zero page over long.
  if (sym->flags & objfile::sym_abs) out->flags = expr_absolute;
  else if (sym->flags & objfile::sym_zpage) out->flags = expr_byte;
  else if (sym->flags & objfile::sym_long) out->flags = expr_long;
  else out->flags = expr_relocatable;
  if (out->flags == expr_absolute) out->symbol = nullptr;
}

void primary_token(AsmState &as, Token t, ExprValue *out);

void primary(AsmState &as, ExprValue *out) {
  Token t = next_token(as);
  if (as.lex.depth >= max_expression_depth) {
    report_error(as, "syntax error");
    set_absolute(out, 0);
    return;
  }
  // primary_token returns from many places, so the depth is counted around the call, where each
  // increment meets its decrement.
  ++as.lex.depth;
  primary_token(as, t, out);
  --as.lex.depth;
}

void primary_token(AsmState &as, Token t, ExprValue *out) {
  switch (t) {
    case tok_minus: case tok_plus: case tok_tilde: case tok_not: {
      // The operand is a primary, not a whole expression, so a prefix binds tighter than any
      // binary operator: ~1+1 is (~1)+1, which is -1.
      primary(as, out);
      if (out->relocatable()) report_error(as, "bad relocatable expression");
      uint32_t v = uint32_t(out->value);
      // Negating as unsigned keeps the most negative value defined; it stays itself.
      if (t == tok_minus) v = 0u - v;
      else if (t == tok_tilde) v = ~v;
      else if (t == tok_not) v = v == 0;
      out->value = int32_t(v);
      return;
    }
    case tok_string: {
      const std::string &s = as.lex.last_string;
      if (s.size() > 4) report_error(as, "bad character constant");
      uint32_t v = 0;
      // The first character ends up highest: 'AB' is 4142h. An empty string gives 0, and of an
      // overlong one the first four characters count.
      for (size_t i = 0; i < s.size() && i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[i]);
      set_absolute(out, int32_t(v));
      return;
    }
    case tok_number: set_absolute(out, as.lex.last_number); return;
    case tok_at: prefixed_number(as, 8, out); return;
    case tok_dollar: prefixed_number(as, 16, out); return;
    case tok_percent: prefixed_number(as, 2, out); return;
    case tok_lparen: parenthesised(as, out); return;
    case tok_strlen: {
      Token s = next_token(as);
      if (s != tok_string) {
        // The token goes back so that the closing parenthesis can still be matched: in strlen() it
        // is the ')' itself.
        push_back_token(as, s);
        report_error(as, "syntax error");
        set_absolute(out, 0);
      } else {
        set_absolute(out, int32_t(as.lex.last_string.size()));
      }
      require_token(as, tok_rparen);
      return;
    }
    case tok_high: case tok_low: case tok_page: case tok_phigh: case tok_plow: {
      parenthesised(as, out);
      if (out->absolute()) {
        // An absolute value is cut down at once: high(1234h) is 12h and low(1234h) is 34h. The
        // page and physical selections are refused for it.
        if (t == tok_high) out->value = (out->value >> 8) & 0xFF;
        else if (t == tok_low) out->value &= 0xFF;
        else report_error(as, "bad relocatable expression");
        return;
      }
      if (has_selection(*out)) report_error(as, "bad relocatable expression");
      if (t == tok_low) {
        // The low byte replaces the kind, while the other selections add bits beside it. The value
        // itself stays whole, because relocation still has to add to it.
        out->flags = uint8_t((out->flags & ~expr_kind_mask) | expr_byte);
        return;
      }
      if (t == tok_high) out->flags |= expr_high;
      else if (t == tok_page) out->flags |= expr_page;
      else if (t == tok_phigh) out->flags |= expr_physical | expr_high;
      else out->flags |= expr_physical;
      return;
    }
    case tok_lt:  // '<' prefix: low byte
      // Only the next primary is cut: <12FFh+1 is FFh+1, which is 100h.
      primary(as, out);
      if (out->absolute()) {
        out->value &= 0xFF;
      } else {
        if (has_selection(*out)) report_error(as, "bad relocatable expression");
        out->flags = uint8_t((out->flags & ~expr_kind_mask) | expr_byte);
      }
      return;
    case tok_gt:  // '>' prefix: no effect
      primary(as, out);
      return;
    case tok_symbol: symbol_primary(as, as.lex.last_symbol, out); return;
    case tok_star: {
      AsmSection *s = active_section(as);
      if (!s) {  // a -d text is read before any section exists: there is no location yet
        report_error(as, "syntax error");
        set_absolute(out, 0);
        return;
      }
      *out = ExprValue{};
      // A relocatable location has a section but no symbol, which lets apply_binary subtract a
      // label of the same section from it.
      out->value = int32_t(s->location + s->base);
      if (s->attributes & objfile::sec_abs) {
        out->flags = expr_absolute;
      } else {
        out->section = s->id;
        out->flags = (s->attributes & objfile::sec_long) ? expr_long : expr_relocatable;
      }
      return;
    }
    default:
      // The unexpected token is left for the caller, which may need it, for example when it is the
      // end of the statement.
      push_back_token(as, t);
      report_error(as, "syntax error");
      set_absolute(out, 0);
      return;
  }
}

// Combines the operands into l. Addition and subtraction can keep a relocation; the other
// operators need two absolute values.
void apply_binary(AsmState &as, Token op, ExprValue *l, const ExprValue &r) {
  uint32_t a = uint32_t(l->value), b = uint32_t(r.value);
  if (op == tok_plus) {
    if (l->relocatable() && r.relocatable()) report_error(as, "bad relocatable expression");
    if (has_selection(*l) || has_selection(r)) report_error(as, "bad relocatable expression");
    // 5+label takes over the section, symbol and flags of the right side, so it equals label+5.
    if (r.relocatable() && l->absolute()) {
      int32_t v = int32_t(a + b);
      *l = r;
      l->value = v;
    } else {
      l->value = int32_t(a + b);
    }
    return;
  }
  if (op == tok_minus) {
    if (l->relocatable() && r.absolute()) {
      if (has_selection(*l)) report_error(as, "bad relocatable expression");
      l->value = int32_t(a - b);
    } else if (l->relocatable() && r.relocatable()) {
      // Two addresses have a fixed distance only when both are defined in the same known section:
      // 120h-100h is then an absolute 20h.
      if (l->section != r.section || l->section == 0 || refers_to_undefined(*l) || refers_to_undefined(r))
        report_error(as, "bad relocatable expression");
      set_absolute(l, int32_t(a - b));
    } else {
      if (r.relocatable()) report_error(as, "bad relocatable expression");
      l->value = int32_t(a - b);
    }
    return;
  }
  if (l->relocatable() || r.relocatable()) report_error(as, "bad relocatable expression");
  // Division and the ordering comparisons are signed, while remainder and right shift are
  // unsigned: -7/2 is -3, but -7%2 is 1.
  int32_t sa = int32_t(a), sb = int32_t(b);
  uint32_t v = 0;
  switch (op) {
    case tok_star: v = a * b; break;
    case tok_slash:
      if (b == 0) {
        report_error(as, "zero divide");
        v = a;
      } else if (sa == INT32_MIN && sb == -1) {
        v = a;  // the 32-bit quotient wraps to itself
      } else {
        v = uint32_t(sa / sb);
      }
      break;
    case tok_percent:
      if (b == 0) {
        report_error(as, "zero divide");
        v = a;
      } else {
        v = a % b;
      }
      break;
    // Only the low five bits of the count are used, since C++ leaves a shift by 32 or more
    // undefined: 1<<33 gives 2.
    case tok_shl: v = a << (b & 31); break;
    case tok_shr: v = a >> (b & 31); break;
    case tok_lt: v = sa < sb; break;
    case tok_le: v = sa <= sb; break;
    case tok_gt: v = sa > sb; break;
    case tok_ge: v = sa >= sb; break;
    case tok_eq: v = a == b; break;
    case tok_ne: v = a != b; break;
    case tok_amp: v = a & b; break;
    case tok_caret: v = a ^ b; break;
    case tok_bar: v = a | b; break;
    // Both sides are already evaluated, so nothing is short-circuited: 1||1/0 still reports the
    // zero divide.
    case tok_andand: v = a && b; break;
    case tok_oror: v = a || b; break;
    default: break;
  }
  set_absolute(l, int32_t(v));
}

// Folds into lhs each operator that ranks above min_prec. In 2+3*4 the '*' (14) outranks the '+'
// (13), so rhs becomes 12 before the addition gives 14. In 10-4-3 the second '-' does not outrank
// the first, so 10-4 is done first and the result is 3.
void climb(AsmState &as, ExprValue *lhs, int min_prec) {
  for (;;) {
    Token op = next_token(as);
    int p = precedence(op);
    if (p <= min_prec) {
      push_back_token(as, op);
      return;
    }
    ExprValue rhs;
    primary(as, &rhs);
    for (;;) {
      Token next = next_token(as);
      int np = precedence(next);
      // This is only a look ahead: the operator goes back for whichever level takes it.
      push_back_token(as, next);
      if (np <= p) break;
      climb(as, &rhs, p);
    }
    apply_binary(as, op, lhs, rhs);
  }
}

}  // namespace

// A minimum of 0 admits every binary operator, so reading stops at the first other token, such as
// a comma or ')'.
void eval_expression(AsmState &as, ExprValue *out) {
  primary(as, out);
  climb(as, out, 0);
}

bool fits_byte(const ExprValue &v) {
  // The range covers signed and unsigned bytes and reaches down to -256, so values from FFFFFF00h
  // up are accepted as well.
  if (v.absolute()) return v.value >= -256 && v.value <= 255;
  // A relocatable value fits when its kind is byte or when a high or page selection picks one byte
  // of it.
  return (v.flags & expr_kind_mask) == expr_byte || (v.flags & (expr_high | expr_page)) != 0;
}
