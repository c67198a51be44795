// Operand parsing for Cortex-M instructions, over the core's lexer.
#include <cctype>
#include <string_view>

#include "assembler/cortexm_target.h"

namespace {

constexpr const char *kSyntaxError = "syntax error";
constexpr const char *kBadRegister = "bad register";
constexpr const char *kValueTooLarge = "value too large";
constexpr const char *kBadRelocatable = "bad relocatable expression";

// Register numbers start at 1 for r0, so number 0 lies outside this range and a register's bit in
// a list is its number minus one.
bool is_core(int reg) { return reg >= kRegR0 && reg <= kRegPc; }
bool is_special(int reg) { return reg >= kRegFirstSpecial && reg <= kRegLastSpecial; }
bool is_float(int reg) { return reg >= kRegFirstFloat && reg <= kRegLastFloat; }

void skip_blanks(AsmState &as) {
  while (*as.lex.p == ' ' || *as.lex.p == '\t') as.lex.p++;
}

// Peeks for an operand word (shift, condition, interrupt flags) without entering the name into
// the symbol table; on success the lexer has moved past it.
const OperandWord *take_operand_word(AsmState &as) {
  // A pushed-back token was read from text before lex.p, so scanning raw characters now would take
  // words out of order. Callers then fall through to next_token, which returns the waiting token.
  if (as.lex.pushed_count != 0) return nullptr;
  skip_blanks(as);
  const char *start = as.lex.p;
  // Nearly every operand is a register or a label: a word of more than three letters, or
  // letters followed by a digit, '_' or '.', is none of the one-to-three-letter words, and
  // needs no look at the table.
  size_t letters = 0;
  while (letters < 4 && std::isalpha(static_cast<unsigned char>(start[letters]))) letters++;
  if (letters == 0 || letters > 3) return nullptr;
  const unsigned char after = static_cast<unsigned char>(start[letters]);
  if (std::isalnum(after) || after == '_' || after == '.') return nullptr;
  const char *name = scan_name(as, false);
  if (!name) return nullptr;
  const OperandWord *w = find_operand_word(std::string_view(name, size_t(as.lex.p - name)));
  // Rewinding lets the caller lex the same letters again as an ordinary symbol, for instance a
  // label named abc.
  if (!w) as.lex.p = start;
  return w;
}

// Optional '!' after a register or a memory operand.
bool take_bang(AsmState &as) {
  Token t = next_token(as);
  if (t == tok_not) return true;
  push_back_token(as, t);
  return false;
}

// The '#' before the amount is optional, and rrx returns early because it takes none. A bad amount
// is reported but still gives true, so the operand counts as parsed.
bool parse_shift(AsmState &as, const OperandWord &w, ParsedOperand *op) {
  op->cls = kOpShift;
  op->word = w.value;
  if (w.name == "rrx") return true;
  Token t = next_token(as);
  if (t != tok_hash) push_back_token(as, t);
  ExprValue amount;
  eval_expression(as, &amount);
  // The unsigned comparison below also catches negative amounts: -1 becomes 0xFFFFFFFF, which is
  // above 32.
  if (amount.relocatable()) report_error(as, kBadRelocatable);
  else if (uint32_t(amount.value) > 32) report_error(as, kValueTooLarge);
  op->expr.value = amount.value;
  return true;
}

// Runs after the opening brace has been consumed and reads registers or ranges up to the closing
// one. For {r0-r2,lr} the numbers 1 to 3 set bits 0 to 2 and lr, number 15, sets bit 14, giving
// 0x4007. An empty list is a syntax error, because a register must come first.
bool parse_register_list(AsmState &as, ParsedOperand *op) {
  uint32_t core = 0, floats = 0;
  for (;;) {
    if (next_token(as) != tok_register) {
      report_error(as, kSyntaxError);
      return false;
    }
    int first = as.lex.last_register, last = first;
    Token t = next_token(as);
    if (t == tok_minus) {
      if (next_token(as) != tok_register) {
        report_error(as, kSyntaxError);
        return false;
      }
      last = as.lex.last_register;
      t = next_token(as);
      if (t == tok_minus) {
        report_error(as, kSyntaxError);
        return false;
      }
    }
    // sp is never in a list; a range must go up and stay within one register file.
    const bool both_core = is_core(first) && is_core(last);
    const bool both_float = is_float(first) && is_float(last);
    // A single register passes as a range with equal ends. The sp test looks at the whole span, so
    // r0-lr is refused although neither end is sp.
    if ((!both_core && !both_float) || last < first ||
        (both_core && first <= kRegSp && last >= kRegSp)) {
      report_error(as, kBadRegister);
      return false;
    }
    for (int r = first; r <= last; r++) {
      if (both_core) core |= 1u << (r - 1);
      else floats |= 1u << (r - kRegFirstFloat);
    }
    // The range check sees one item at a time; this one catches a mix spread over several items,
    // such as a core register followed by a float one.
    if (core && floats) {
      report_error(as, kBadRegister);
      return false;
    }
    if (t == tok_rbrace) break;
    if (t != tok_comma) {
      report_error(as, kSyntaxError);
      return false;
    }
  }
  op->cls = floats ? kOpFloatList : uint8_t(kOpRegisterList);
  // Repeated registers merge in the mask. A float list leaves this at 0, so only its class tells
  // that registers were named.
  op->list = uint16_t(core);
  return true;
}

// [Rn], [Rn,#imm], [Rn,Rm], [Rn,Rm,lsl #n], [Rn],#imm and the forms with '!'.
bool parse_memory(AsmState &as, ParsedOperand *op, ExprValue *expr) {
  if (next_token(as) != tok_register || !is_core(as.lex.last_register)) {
    report_error(as, kSyntaxError);
    return false;
  }
  op->reg = uint8_t(as.lex.last_register);
  Token t = next_token(as);
  if (t == tok_rbracket) {
    op->cls = kOpMemBase;
    // A comma after the bracket may start a post-index offset or merely separate the next operand,
    // and only the token behind it decides. If it is no '#', both go back, the later token first,
    // so that the comma is read again before it.
    Token comma = next_token(as);
    if (comma == tok_comma) {
      Token hash = next_token(as);
      if (hash == tok_hash) {  // post-indexed
        eval_expression(as, expr);
        op->cls = kOpMemOther;
        return true;
      }
      push_back_token(as, hash);
    }
    push_back_token(as, comma);
    if (take_bang(as)) op->cls = kOpMemOther;
    return true;
  }
  if (t != tok_comma) {
    report_error(as, kSyntaxError);
    return false;
  }
  t = next_token(as);
  if (t == tok_register) {
    if (!is_core(as.lex.last_register)) {
      report_error(as, kSyntaxError);
      return false;
    }
    op->index_reg = uint8_t(as.lex.last_register);
    // The low class needs both registers in r0 to r7, numbers 1 to 8, since its opcode fields hold
    // three bits each.
    op->cls = (op->reg <= 8 && op->index_reg <= 8) ? kOpMemLowIndex : kOpMemHighIndex;
    t = next_token(as);
    if (t == tok_comma) {
      const OperandWord *w = take_operand_word(as);
      if (!w || w->kind != WordKind::Shift || w->name != "lsl") {
        report_error(as, kSyntaxError);
        return false;
      }
      Token h = next_token(as);
      if (h != tok_hash) push_back_token(as, h);
      ExprValue amount;
      eval_expression(as, &amount);
      if (amount.relocatable()) report_error(as, kBadRelocatable);
      else if (uint32_t(amount.value) > 3) report_error(as, kValueTooLarge);
      // Any written shift, even lsl #0, moves the operand out of the low-index class; the amount
      // is range-checked but not stored.
      op->cls = kOpMemHighIndex;
      t = next_token(as);
    }
  } else {
    if (t != tok_hash) push_back_token(as, t);
    eval_expression(as, expr);
    // Relocatable is tested first so the operand stays kOpMemOffset, which encode_operands looks
    // for when choosing its error message. A negative offset must leave that class, because the
    // low-register offset check has only an upper bound: -4 would pass as a multiple of 4 below
    // 128. [r1,#0] becomes the same as [r1].
    op->cls = expr->relocatable() ? kOpMemOffset
              : expr->value < 0   ? kOpMemOther
              : expr->value == 0  ? kOpMemBase
                                  : kOpMemOffset;
    t = next_token(as);
  }
  if (t != tok_rbracket) {
    report_error(as, kSyntaxError);
    return false;
  }
  if (take_bang(as)) op->cls = kOpMemOther;
  return true;
}

}  // namespace

// Local means the distance to the instruction is already known, which the encoder demands of short
// branches and pc literals. It depends on the section open at the time of the call and stays false
// when there is none.
OperandValue operand_value(AsmState &as, const ExprValue &expr) {
  OperandValue v;
  v.value = expr.value;
  v.relocatable = expr.relocatable();
  const AsmSection *s = as.current;
  if (s) {
    if (s->attributes & objfile::sec_abs) v.local = expr.absolute();
    else v.local = expr.relocatable() && expr.section == s->id && expr.section != 0;
  }
  return v;
}

// False means an error has already been reported. Both outputs are reset first, so nothing from an
// earlier operand survives. Operand words are tried before symbols and therefore win over a label
// of the same spelling.
bool parse_operand(AsmState &as, ParsedOperand *op, ExprValue *expr) {
  *op = ParsedOperand{};
  *expr = ExprValue{};
  if (const OperandWord *w = take_operand_word(as)) {
    switch (w->kind) {
      case WordKind::Shift: return parse_shift(as, *w, op);
      case WordKind::Condition: op->cls = kOpCondition; op->word = w->value; return true;
      case WordKind::IrqFlags: op->cls = kOpIrqFlags; op->word = w->value; return true;
    }
  }
  Token t = next_token(as);
  switch (t) {
    case tok_lbrace: return parse_register_list(as, op);
    case tok_eq:  // a literal: the operand becomes the address of its pool entry
      eval_expression(as, expr);
      add_literal(as, expr);
      op->cls = kOpAddress;
      // This must follow add_literal, since locality has to be judged on the pool entry's address
      // and not on the literal's own value.
      op->expr = operand_value(as, *expr);
      return true;
    case tok_register: {
      const int reg = as.lex.last_register;
      if (is_core(reg)) {
        op->cls = reg <= 8 ? kOpLowRegister : kOpRegister;
        op->reg = uint8_t(reg);
        // The '!' is only recorded here; whether the instruction permits or requires it is decided
        // in writeback_error.
        op->writeback = take_bang(as);
      } else if (is_special(reg)) {
        const SpecialRegister sr = special_register(reg);
        op->cls = kOpSpecialRegister;
        op->sysm = sr.sysm;
        op->psr_mask = sr.mask;
      } else if (is_float(reg)) {
        op->cls = kOpFloatRegister;
        op->reg = uint8_t(reg);
      } else {
        report_error(as, kBadRegister);
        return false;
      }
      return true;
    }
    case tok_hash: {
      // "#." marks one half of a 32-bit constant.
      if (as.lex.pushed_count == 0 && as.lex.p[0] == '.' &&
          !(std::isalnum(static_cast<unsigned char>(as.lex.p[1])) || as.lex.p[1] == '_' ||
            as.lex.p[1] == '.' || as.lex.p[1] == '$')) {
        // A dot followed by a name character, as in #.L1, does not get here and is read as a
        // symbol. Here the dot is skipped so that the expression starts behind it.
        op->half_constant = true;
        as.lex.p++;
      }
      eval_expression(as, expr);
      op->cls = kOpImmediate;
      op->expr = operand_value(as, *expr);
      return true;
    }
    case tok_lbracket:
      if (!parse_memory(as, op, expr)) return false;
      // For a plain [Rn] the expression is still in its reset state.
      op->expr = operand_value(as, *expr);
      return true;
    default:
      // The token belongs to the expression, so it goes back before evaluation. A bare number also
      // becomes an address here; encode_operands turns it into an immediate for mnemonics with
      // kEncBareImmediate.
      push_back_token(as, t);
      eval_expression(as, expr);
      op->cls = kOpAddress;
      op->expr = operand_value(as, *expr);
      return true;
  }
}
