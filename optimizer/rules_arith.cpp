// Arithmetic and logic rules: dead results, copies folded into the line that computes them,
// constant additions combined, and/orr/eor constants, swaps by three eor, multiply-accumulate,
// bic/orn forms, shifted operands and bit-field lines.
//
// A combined or rewritten line keeps the flags the program reads: where the new line would set
// C or V differently (an add of a sum instead of two adds, cmp for a vanished add) those flags
// must be dead, and a flag-setting line is deleted only where its flags are dead.
#include <cstdio>
#include <string>

#include "optimizer/rules.h"

namespace kyopt {

using namespace rule_util;

namespace {

// The immediate operand ("#..." as the second operand of a two-operand line, else the third).
std::string_view immediate_text(const Line *l) {
  std::string_view t = operand_text(l, l->operand_count <= 2 ? 1 : 2);
  return !t.empty() && t[0] == '#' ? t : std::string_view{};
}

bool immediate_value(const Line *l, long *value) {
  std::string_view t = immediate_text(l);
  size_t used = 0;
  return !t.empty() && read_number(t.substr(1), value, &used) && used + 1 == t.size();
}

bool writes_flags(const Line *l) { return l->defs & kEffFlags; }

std::string number_text(long v) {
  char b[32];
  std::snprintf(b, sizeof b, "#%ld", v);
  return b;
}

// The single register a data-processing line writes (its first operand), or 0.
uint32_t destination(const Line *l) {
  uint32_t d = operand_register(l, 0);
  if (!single_register(d) || (l->defs & kEffRegs) != d) return 0;
  return d;
}

bool data_line(const Line *l) {
  return changeable(l) && !(l->defs & (kEffMemory | kEffCall | kEffBranchLabel |
                                         kEffNoFallThrough | kEffWriteBack)) &&
         !(l->uses & kEffMemory);
}

bool same_statement(const Line *a, const Line *b) {
  return a->row() == b->row() && a->text == b->text;
}

// The next instruction when nothing (no label) stands between.
Line *next_adjacent(Opt &o, Line *l) {
  return next_instruction(o, l, kNextNoFollow | kNextStopAtLabel);
}

}  // namespace

// T0: dead results, a copy folded into the operation and the operation into a following copy.
int rule_t0(Opt &o, Line *&cur, const InsnRow &row) {
  Line *c = cur;
  if (!data_line(c)) return 0;
  const uint32_t writes = c->defs & (kEffRegs | kEffFlags);
  // 1. nothing reads what the line writes
  if (writes && !(writes & (kEffSp | kEffPc)) && dead_after(o, c, writes)) {
    if (!phase_open(o, kPhaseCopy)) return 0;
    cur = remove(o, c);
    return 1;
  }
  const uint32_t d = destination(c);
  if (!d || (d & (kEffSp | kEffPc))) return 0;
  const std::string_view dn = operand_text(c, 0);
  std::vector<std::string_view> ops = split_operands(c->text);
  const bool shifted = c->uses & kEffShifted;
  // 2. rD = rD op X after mov rD,rS: op rD,rS,X
  if (ops.size() == 2 && (c->uses & d) && !shifted) {
    bool ok = true;
    if (o.m0_mode) {
      std::string_view m = mnemonic(c);
      long v = 0;
      bool imm = immediate_value(c, &v);
      if (m == "adds" || m == "subs") ok = !(c->uses & kEffImmediate) || (imm && v >= 0 && v <= 7);
      else if (m == "lsls" || m == "lsrs" || m == "asrs") ok = imm;
      else ok = false;
    }
    if (ok) {
      uint32_t written = 0;
      for (Line *p = step_back(o, c); p && p != c; p = step_back(o, p)) {
        if (in_it(p) || (p->extra & kExtraOpaque)) break;
        if (p->uses & d) break;
        if (is_conditional_branch(p)) {
          if (!dead_at_label(o, p->link, d)) break;
          continue;
        }
        if (p->defs & d) {
          if (!changeable(p) || !register_move(p) || operand_register(p, 0) != d) break;
          const uint32_t s = operand_register(p, 1);
          if ((written & s) || kept_register(o, d) || (o.m0_mode && (s & kEffSp))) break;
          if ((s & kEffPc) || !flags_free(o, p)) break;
          if (!fold_lines(o, c, join(mnemonic(c), join(" ", join(dn, join(",", join(operand_text(p, 1), join(",", ops[1])))))), p))
            break;
          cur = c;
          return 1;
        }
        written |= p->defs & kEffRegs;
      }
    }
  }
  // 3. the short form of op rD,rD,X and of a commutative op rD,X,rD
  if (ops.size() == 3 && (!shifted || (row.isa->form & (kFormByte | kFormHalf)))) {
    const bool short_form = row.isa->form & kFormShortTwo;
    std::string_view rest;
    if (ops[1] == dn && short_form) rest = ops[2];
    else if (ops[2] == dn && short_form && (row.isa->form & kFormCommutative)) rest = ops[1];
    if (!rest.empty()) {
      if (Line *n = modify(o, c, join(mnemonic(c), join(" ", join(dn, join(",", rest)))))) {
        cur = n;
        return 1;
      }
    }
  }
  // 4. the same computation just before, its inputs untouched
  if (ops.size() == 3 && !(c->uses & d) && !(row.isa->defs & kEffFlags)) {
    uint32_t written = 0;
    for (Line *p = step_back(o, c); p && p != c; p = step_back(o, p)) {
      if (in_it(p) || is_call(p) || (p->extra & kExtraOpaque)) break;
      if (p->defs & writes) {
        if (same_statement(p, c) && !(written & c->uses & kEffRegs)) {
          cur = remove(o, c);
          return 1;
        }
        break;
      }
      written |= p->defs & kEffRegs;
    }
  }
  // 5. the result goes only to a copy: compute it there
  if (!kept_register(o, d)) {
    uint32_t touched = 0;
    for (Line *n = next_adjacent(o, c); n; n = next_adjacent(o, n)) {
      if (is_call(n) || (n->defs & (kEffBranchLabel | kEffNoFallThrough)) || ends_flow(n) ||
          in_it(n) || (n->extra & kExtraOpaque))
        break;
      if (n->uses & d) {
        if (!changeable(n) || !register_move(n) || operand_register(n, 1) != d) break;
        const uint32_t x = operand_register(n, 0);
        if (x == d || (x & (kEffSp | kEffPc)) || (touched & x) ||
            !flags_free(o, n) || !dead_after(o, n, d))
          break;
        std::string text = join(mnemonic(c), " ");
        text += operand_text(n, 0);
        if (ops.size() == 2) {
          text += ',';
          text += dn;
        }
        text += ',';
        text += next_operand(c->text);
        if (!fold_lines(o, c, text, n)) break;
        cur = c;
        return 1;
      }
      if (n->defs & d) break;
      touched |= (n->uses | n->defs) & kEffRegs;
    }
  }
  return 0;
}

namespace {

// The immediate of an addw as a symbol and a constant: "#sym", "#sym+k", "#sym-k" or "#k".
struct AddwImmediate {
  std::string_view symbol;
  long constant = 0;
};

bool read_addw_immediate(std::string_view t, AddwImmediate *x) {
  if (t.size() < 2 || t[0] != '#') return false;
  t.remove_prefix(1);
  size_t i = 0;
  auto word = [](char ch, bool first) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' || ch == '.' ||
           (!first && ch >= '0' && ch <= '9');
  };
  while (i < t.size() && word(t[i], i == 0)) i++;
  x->symbol = t.substr(0, i);
  x->constant = 0;
  if (i == t.size()) return !x->symbol.empty();
  if (!x->symbol.empty() && t[i] != '+' && t[i] != '-') return false;
  size_t used = 0;
  return read_number(t.substr(i), &x->constant, &used) && i + used == t.size();
}

// A1 step 2 for an earlier addw rD,[rN,]#expr: the later constant goes into the expression. The
// value of the frame symbols is known (the result must still fit the 12-bit field, and a sum of
// 0 is a plain copy); for any other symbol the assembler resolves the new sum as it did the old.
int adjust_addw(Opt &o, Line *&cur, Line *c, Line *p, long delta) {
  // addw sets no flags: the flags the current line set must be unread
  if (!flags_free(o, c)) return 0;
  std::vector<std::string_view> ops = split_operands(p->text);
  AddwImmediate x;
  if (ops.size() < 2 || !read_addw_immediate(ops.back(), &x)) return 0;
  if (!phase_open(o, kPhaseLate)) return 0;
  const long k = x.constant + delta;
  bool known = x.symbol.empty();
  long value = k;
  if (x.symbol == "OFST" || x.symbol == "OFSTA") {
    known = true;
    value += x.symbol == "OFST" ? o.c.ofst : o.c.ofsta;
  }
  if (known && (value < 0 || value > 4095)) return 0;
  const std::string_view source = ops.size() == 3 ? ops[1] : ops[0];
  if (known && value == 0) {
    // the sum is nothing: a copy of the source (or nothing at all)
    if (source == ops[0]) {
      remove(o, c);
      cur = remove(o, p);
      return 1;
    }
    if (!fold_lines(o, p, join("mov ", join(ops[0], join(",", source))), c)) return 0;
    cur = c;
    return 1;
  }
  std::string text(ops[0]);
  if (ops.size() == 3) {
    text += ',';
    text += source;
  }
  text += ",#";
  text += x.symbol;
  if (x.symbol.empty()) {
    text += std::to_string(k);
  } else if (k != 0) {
    char b[32];
    std::snprintf(b, sizeof b, "%s%ld", k > 0 ? "+" : "", k);
    text += b;
  }
  if (!fold_lines(o, p, join("addw ", text), c)) return 0;
  cur = c;
  return 1;
}

}  // namespace

// A1: additions and subtractions of constants.
int rule_a1(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (!data_line(c)) return 0;
  const uint32_t d = destination(c);
  if (!d || (d & kEffPc)) return 0;
  std::string_view imm = immediate_text(c);
  if (imm.empty()) return 0;
  const std::string_view dn = operand_text(c, 0);
  long n = 0;
  size_t used = 0;
  bool zero = read_number(imm.substr(1), &n, &used) && used + 1 == imm.size() && n == 0;
  if (!zero && imm.substr(1, 5) == "OFST-" && read_number(imm.substr(5), &n, &used) &&
      used + 5 == imm.size())
    zero = n == -static_cast<long>(o.c.ofst);
  // 1. an addition of nothing
  if (zero) {
    if (!flags_free(o, c)) return 0;  // adds #0 sets the flags the program may read
    if (c->operand_count <= 2) {
      cur = remove(o, c);
      return 1;
    }
    Line *m = modify(o, c, join("mov ", join(dn, join(",", operand_text(c, 1)))));
    if (!m) return 0;
    cur = m;
    return 1;
  }
  // 2. op rD,#n after an earlier op rD,#m
  if (c->operand_count != 2 || !read_number(imm.substr(1), &n, &used) || used + 1 != imm.size())
    return 0;
  const std::string_view cm = mnemonic(c);
  const bool c_add = cm == "add" || cm == "adds" || cm == "addw";
  if (!c_add && cm != "sub" && cm != "subs" && cm != "subw") return 0;
  const bool c_flags = writes_flags(c);
  for (Line *p = step_back(o, c); p && p != c; p = step_back(o, p)) {
    if (is_conditional_branch(p) || is_call(p) || in_it(p) || (p->extra & kExtraOpaque)) return 0;
    if (!(p->defs & d)) {
      if (!(p->uses & d)) continue;
      if (o.m0_mode || !changeable(p) || !(is_load(p) || is_store(p)) || (d & kEffSp)) return 0;
      // a load or store through [rD]: the update becomes its post-index
      if (operand_text(p, 1) != join("[", join(dn, "]")) || operand_register(p, 0) == d) return 0;
      if (!flags_free(o, c)) return 0;
      if (!phase_open(o, kPhaseLate)) return 0;
      long delta = c_add ? n : -n;
      if (!fold_lines(o, p, join(mnemonic(p), join(" ", join(p->text, join(",", number_text(delta))))), c))
        return 0;
      cur = c;
      return 1;
    }
    if (!changeable(p) || destination(p) != d) return 0;
    if (mnemonic(p) == "addw") return adjust_addw(o, cur, c, p, c_add ? n : -n);
    if (p->operand_count != 2) return 0;
    const std::string_view pm = mnemonic(p);
    const bool p_add = pm == "add" || pm == "adds";
    if (!p_add && pm != "sub" && pm != "subs") return 0;
    if (writes_flags(p) != c_flags) return 0;
    long m = 0;
    if (!immediate_value(p, &m)) return 0;
    if (!phase_open(o, kPhaseLate)) return 0;
    // p's flags were read by nobody before the combined line sets them
    if (!flags_free(o, p)) return 0;
    long total = (p_add ? m : -m) + (c_add ? n : -n);
    long limit = o.m0_mode ? ((d & kEffSp) ? 508 : 255) : 4095;
    if (total > limit || -total > limit) return 0;
    const bool flags_read = c_flags && !flags_dead(o, c);
    if (total == 0) {
      if (flags_read) {
        // cmp #0 gives N and Z of the unchanged value; C and V would differ
        if (!flags_dead(o, c, kEffC | kEffV)) return 0;
        Line *q = rewrite(o, c, join("cmp ", join(dn, ",#0")));
        if (!q) return 0;
        cur = q;
      } else {
        cur = remove(o, c);
      }
      remove(o, p);
      return 1;
    }
    // the sum sets N and Z as the two lines did; its carry and overflow may differ
    if (flags_read && !flags_dead(o, c, kEffC | kEffV)) return 0;
    std::string name = total > 0 ? "add" : "sub";
    if (c_flags) name += 's';
    if (!fold_lines(o, c, join(name, join(" ", join(dn, join(",", number_text(total < 0 ? -total : total))))), p))
      return 0;
    cur = c;
    return 1;
  }
  return 0;
}

namespace {

// "#0" as the immediate of an orr or eor: nothing changes.
int nothing_to_combine(Opt &o, Line *&c) {
  if (!flags_free(o, c)) return -1;
  if (c->operand_count <= 2) {
    c = remove(o, c);
    return 1;
  }
  Line *m = modify(o, c, join("mov ", join(operand_text(c, 0), join(",", operand_text(c, 1)))));
  if (!m) return -1;
  c = m;
  return 1;
}

// The next line of the same row with two operands and an immediate, writing the same register.
Line *next_with_immediate(Opt &o, Line *c, long *m) {
  Line *n = next_adjacent(o, c);
  if (!n || n->row() != c->row() || !changeable(n) || n->operand_count != 2) return nullptr;
  if ((n->defs & kEffRegs) != (c->defs & kEffRegs) || !immediate_value(n, m)) return nullptr;
  return n;
}

// Replaces c and the next line n by one line with the combined immediate. Flag-setting rows
// take their carry from the immediate's encoding, so C must be dead after n.
int combine_next(Opt &o, Line *&c, Line *n, uint32_t value) {
  if (!is_thumb2_immediate(value)) return 0;
  if (writes_flags(n) && !flags_dead(o, n, kEffC)) return 0;
  std::vector<std::string_view> ops = split_operands(c->text);
  std::string text = join(mnemonic(c), " ");
  for (size_t k = 0; k + 1 < ops.size(); k++) text += join(ops[k], ",");
  text += number_text(static_cast<long>(value));
  Line *q = make_line(o, text);
  if (!q) return 0;
  put_in_place(o, n, q);
  c = remove(o, c);
  c = q;
  return 1;
}

// An identical next line: and and orr are idempotent.
int identical_next(Opt &o, Line *&c) {
  Line *n = next_adjacent(o, c);
  if (!n || !changeable(n) || !same_statement(n, c)) return 0;
  remove(o, n);
  return 1;
}

}  // namespace

// A0: and with constants.
int rule_a0(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (!data_line(c) || !destination(c)) return 0;
  std::string_view imm = immediate_text(c);
  if (imm.empty()) return identical_next(o, cur);
  const std::string_view dn = operand_text(c, 0);
  if (imm == "#0") {
    // and #0 sets N and Z to what the move leaves; a plain mov sets none
    if (!flags_free(o, c)) return 0;
    Line *m = modify(o, c, join("mov ", join(dn, ",#0")));
    if (!m) return 0;
    cur = m;
    return 1;
  }
  if (imm == "#255") {
    if (!phase_open(o, kPhaseCopy)) return 0;
    if (!flags_free(o, c)) return 0;
    std::string text = join("uxtb ", dn);
    if (c->operand_count == 3) text += join(",", operand_text(c, 1));
    Line *m = modify(o, c, text);
    if (!m) return 0;
    cur = m;
    return 1;
  }
  long value = 0, m = 0;
  if (!immediate_value(c, &value)) return 0;
  Line *n = next_with_immediate(o, c, &m);
  if (!n) return 0;
  return combine_next(o, cur, n, static_cast<uint32_t>(value & m));
}

// O0: orr with constants.
int rule_o0(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (!data_line(c) || !destination(c)) return 0;
  std::string_view imm = immediate_text(c);
  if (imm.empty()) return identical_next(o, cur);
  if (imm == "#0") return nothing_to_combine(o, cur) > 0;
  long value = 0, m = 0;
  if (!immediate_value(c, &value)) return 0;
  if (Line *n = next_with_immediate(o, c, &m))
    if (combine_next(o, cur, n, static_cast<uint32_t>(value | m))) return 1;
  // a constant moved into the register just before
  if (c->operand_count != 2) return 0;
  Line *p = prev_adjacent(c);
  if (!p || !changeable(p) || p->operand_count != 2 || destination(p) != destination(c)) return 0;
  std::string_view pm = mnemonic(p);
  if ((pm != "mov" && pm != "movs" && pm != "movw") || !immediate_value(p, &m)) return 0;
  // the result's flags: the move's row must set what the orr set, and nothing else may differ
  if (!flags_free(o, c) || !flags_free(o, p)) return 0;
  unsigned long v = static_cast<unsigned long>(value | m) & 0xFFFFFFFFul;
  std::string name(pm);
  if (v >= 256) {
    if (v > 65535 || o.m0_mode) return 0;
    name = "movw";
  }
  if (!fold_lines(o, c, join(name, join(" ", join(operand_text(c, 0), join(",", number_text(static_cast<long>(v)))))), p))
    return 0;
  cur = c;
  return 1;
}

// X0: eor with constants.
int rule_x0(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (!data_line(c) || !destination(c)) return 0;
  std::string_view imm = immediate_text(c);
  if (imm.empty()) {
    // eor is not idempotent: only a three-operand line whose inputs it does not write
    if (c->operand_count != 3 || (c->uses & c->defs & kEffRegs)) return 0;
    return identical_next(o, cur);
  }
  if (imm == "#0") return nothing_to_combine(o, cur) > 0;
  long value = 0, m = 0;
  if (!immediate_value(c, &value)) return 0;
  Line *n = next_with_immediate(o, c, &m);
  if (!n) return 0;
  return combine_next(o, cur, n, static_cast<uint32_t>(value ^ m));
}

// X2: a swap by three eor after the line that computed one of the two registers.
int rule_x2(Opt &o, Line *&cur, const InsnRow &) {
  Line *x1 = cur;
  if (!data_line(x1) || x1->operand_count != 2 || (x1->uses & kEffImmediate)) return 0;
  const uint32_t a = operand_register(x1, 0), b = operand_register(x1, 1);
  if (!single_register(a) || !single_register(b) || a == b) return 0;
  Line *x2 = next_adjacent(o, x1);
  Line *x3 = x2 ? next_adjacent(o, x2) : nullptr;
  if (!x3 || !data_line(x2) || !data_line(x3) || x2->row() != x1->row() ||
      x3->row() != x1->row() || x2->operand_count != 2 || x3->operand_count != 2)
    return 0;
  if (operand_register(x2, 0) != b || operand_register(x2, 1) != a || x3->text != x1->text)
    return 0;
  if (!flags_free(o, x3)) return 0;
  Line *p = prev_adjacent(x1);
  if (!p || !data_line(p) || (p->uses & (a | b)) || (p->defs & kEffSp)) return 0;
  const uint32_t w = destination(p);
  if (w != a && w != b) return 0;
  // the swap leaves p's value in the other register and the other value in p's
  std::string_view rest = next_operand(p->text);
  if (rest.size() == p->text.size()) return 0;
  std::string_view other = w == a ? operand_text(x1, 1) : operand_text(x1, 0);
  Line *np = make_line(o, join(mnemonic(p), join(" ", join(other, join(",", rest)))));
  Line *mv = np ? make_line(o, join("mov ", w == a ? x3->text : x2->text)) : nullptr;
  if (!mv) {
    delete np;
    return 0;
  }
  insert_before(o, p, mv);
  put_in_place(o, p, np);
  delete_line(o, x1);
  delete_line(o, x2);
  cur = delete_line(o, x3);
  o.destructions += 3;
  return 1;
}

// N0: mvn followed by the and or orr that reads it: bic or orn.
int rule_n0(Opt &o, Line *&cur, const InsnRow &) {
  Line *m = cur;
  if (!data_line(m) || m->operand_count != 2 || (m->uses & (kEffImmediate | kEffShifted)))
    return 0;
  const uint32_t t = destination(m), s = operand_register(m, 1);
  if (!t || !single_register(s) || ((t | s) & (kEffSp | kEffPc))) return 0;
  if (!flags_free(o, m)) return 0;
  const std::string_view sn = operand_text(m, 1);
  for (Line *n = next_adjacent(o, m); n; n = next_adjacent(o, n)) {
    if ((n->defs & (kEffBranchLabel | kEffNoFallThrough)) || is_call(n) || in_it(n) ||
        (n->extra & kExtraOpaque))
      return 0;
    if (n->uses & t) {
      if (!data_line(n) || (n->uses & (kEffImmediate | kEffShifted))) return 0;
      std::string_view nm = mnemonic(n);
      const bool is_and = nm == "and" || nm == "ands";
      if (!is_and && nm != "orr" && nm != "orrs") return 0;
      const std::string flag = writes_flags(n) ? "s " : " ";
      const std::string base = is_and ? "bic" : "orn";
      const std::string_view tn = operand_text(m, 0);
      std::vector<std::string_view> ops = split_operands(n->text);
      std::string text;
      if (ops.size() == 2) {
        if (ops[0] == ops[1]) return 0;
        if (ops[0] == tn) {
          // the inverted register is the destination: and rT,rX is rX & ~rS into rT
          text = base + flag + std::string(tn) + "," + std::string(ops[1]) + "," + std::string(sn);
        } else if (ops[1] == tn) {
          if (!dead_after(o, n, t)) return 0;
          text = base + flag + std::string(ops[0]) + "," + std::string(sn);
        } else {
          return 0;
        }
      } else if (ops.size() == 3) {
        if ((ops[1] == tn) == (ops[2] == tn)) return 0;
        std::string_view other = ops[1] == tn ? ops[2] : ops[1];
        if (ops[0] != tn && !dead_after(o, n, t)) return 0;
        text = base + flag + std::string(ops[0]) + "," + std::string(other) + "," + std::string(sn);
      } else {
        return 0;
      }
      if (!fold_lines(o, n, text, m)) return 0;
      cur = m;
      o.modifications++;
      return 1;
    }
    if (n->defs & (t | s)) return 0;
  }
  return 0;
}

}  // namespace kyopt

namespace kyopt {

using namespace rule_util;

namespace {

bool is_add_or_sub(std::string_view m, bool *add) {
  *add = m == "add" || m == "adds";
  return *add || m == "sub" || m == "subs";
}

// The shift a line applies to its last operand: none, or ",lsl #n"-style text.
bool has_shift(const Line *l) { return l->uses & kEffShifted; }

long immediate_at(const Line *l, int k) {
  std::string_view t = operand_text(l, k);
  long v = -1;
  size_t used = 0;
  if (t.empty() || t[0] != '#' || !read_number(t.substr(1), &v, &used) || used + 1 != t.size())
    return -1;
  return v;
}

}  // namespace

// X1: a product added to or subtracted from a register at once: multiply-accumulate.
int rule_x1(Opt &o, Line *&cur, const InsnRow &) {
  Line *m = cur;
  if (!data_line(m) || m->operand_count != 3 || has_shift(m)) return 0;
  const uint32_t p = destination(m);
  if (!p || (p & (kEffSp | kEffPc))) return 0;
  Line *a = next_adjacent(o, m);
  if (!a || !data_line(a) || (a->uses & (kEffImmediate | kEffShifted)) || !(a->uses & p)) return 0;
  bool add = false;
  if (!is_add_or_sub(mnemonic(a), &add)) return 0;
  if (!flags_free(o, m) || !flags_free(o, a)) return 0;
  const std::string_view pn = operand_text(m, 0);
  const std::string sources = std::string(operand_text(m, 1)) + "," + std::string(operand_text(m, 2));
  std::vector<std::string_view> ops = split_operands(a->text);
  std::string text;
  if (ops.size() == 2) {
    // add rA,rP: rA + product
    if (ops[1] != pn || ops[0] == pn || !dead_after(o, a, p)) return 0;
    text = std::string(add ? "mla " : "mls ") + std::string(ops[0]) + "," + sources + "," +
           std::string(ops[0]);
  } else if (ops.size() == 3) {
    if (ops[0] != pn && !dead_after(o, a, p)) return 0;
    if (ops[2] == pn && ops[1] != pn) {
      text = std::string(add ? "mla " : "mls ") + std::string(ops[0]) + "," + sources + "," +
             std::string(ops[1]);
    } else if (ops[1] == pn && ops[2] != pn && add) {
      text = "mla " + std::string(ops[0]) + "," + sources + "," + std::string(ops[2]);
    } else {
      return 0;
    }
  } else {
    return 0;
  }
  // the accumulator is read where the multiply stood: the multiply wrote none of its inputs
  if (!fold_lines(o, m, text, a)) return 0;
  cur = m;
  return 1;
}

// X3: ubfx into a register that is only copied on, or from a register just copied in.
int rule_x3(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (!data_line(c) || c->operand_count != 4) return 0;
  const uint32_t d = destination(c);
  if (!d || (d & (kEffSp | kEffPc)) || kept_register(o, d)) return 0;
  const std::string_view dn = operand_text(c, 0);
  // forward: the first reader is mov rX,rD and rD dies there
  uint32_t touched = 0;
  for (Line *n = next_adjacent(o, c); n; n = next_adjacent(o, n)) {
    if (is_call(n) || (n->defs & (kEffBranchLabel | kEffNoFallThrough)) || ends_flow(n) ||
        in_it(n) || (n->extra & kExtraOpaque))
      break;
    if (n->uses & d) {
      if (!changeable(n) || !register_move(n) || operand_register(n, 1) != d) break;
      const uint32_t x = operand_register(n, 0);
      if (x == d || (x & (kEffSp | kEffPc)) || (touched & x) || !flags_free(o, n) ||
          !dead_after(o, n, d))
        break;
      if (!fold_lines(o, c, join("ubfx ", join(operand_text(n, 0), join(",", next_operand(c->text)))), n))
        break;
      cur = c;
      return 1;
    }
    if (n->defs & d) break;
    touched |= (n->uses | n->defs) & kEffRegs;
  }
  // backward: ubfx rD,rD,... after mov rD,rS reads rS instead (only when it reads rD itself)
  if (operand_register(c, 1) != d) return 0;
  uint32_t written = 0;
  for (Line *p = step_back(o, c); p && p != c; p = step_back(o, p)) {
    if (in_it(p) || is_call(p) || (p->extra & kExtraOpaque)) return 0;
    if (p->defs & d) {
      if (!register_move(p) || operand_register(p, 0) != d) return 0;
      const uint32_t s = operand_register(p, 1);
      if ((written & s) || (s & (kEffSp | kEffPc))) return 0;
      std::vector<std::string_view> ops = split_operands(c->text);
      Line *n = modify(o, c, "ubfx " + std::string(dn) + "," + std::string(operand_text(p, 1)) +
                                 "," + std::string(ops[2]) + "," + std::string(ops[3]));
      if (!n) return 0;
      cur = n;
      return 1;
    }
    if (p->uses & d) return 0;
    written |= p->defs & kEffRegs;
  }
  return 0;
}

// A3: an and of two zero-extended values needs only the narrower extension.
int rule_a3(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (!data_line(c) || (c->uses & (kEffImmediate | kEffShifted))) return 0;
  uint32_t reads = c->uses & kEffRegs;
  if (!reads) return 0;
  struct Source { Line *line = nullptr; int width = 0; bool extension = false; };
  Source found[2];
  int count = 0;
  uint32_t left = reads;
  bool branch = false;
  for (Line *p = step_back(o, c); p && p != c && left; p = step_back(o, p)) {
    if (in_it(p) || is_call(p) || (p->extra & kExtraOpaque)) return 0;
    if (is_conditional_branch(p)) branch = true;
    uint32_t w = p->defs & left;
    if (!w) continue;
    if (count == 2 || !single_register(w)) return 0;
    std::string_view pm = mnemonic(p);
    Source s;
    s.line = p;
    if (pm == "uxtb" || pm == "uxth") {
      s.width = pm == "uxtb" ? 8 : 16;
      s.extension = true;
    } else if (pm == "ldrb" || pm == "ldrh") {
      s.width = pm == "ldrb" ? 8 : 16;
    } else {
      return 0;
    }
    found[count++] = s;
    left &= ~w;
  }
  if (count != 2 || left || branch) return 0;
  Source &wide = found[0].width >= found[1].width ? found[0] : found[1];
  if (!wide.extension) return 0;
  Line *w = wide.line;
  if (!changeable(w)) return 0;
  const uint32_t r = w->defs & kEffRegs;
  // nothing but the and reads the wide result, and the and overwrites it or it dies there
  for (Line *l = next_instruction(o, w, kNextNoFollow); l && l != c; l = next_instruction(o, l, kNextNoFollow))
    if (l->uses & r) return 0;
  if (!(c->defs & r) && !dead_after(o, c, r)) return 0;
  if (w->operand_count >= 2 && operand_register(w, 1) != r) {
    if (!modify(o, w, join("mov ", join(operand_text(w, 0), join(",", operand_text(w, 1))))))
      return 0;
    return 1;
  }
  remove(o, w);
  return 1;
}

// A4: two and with constants moved into one register: one and with both masks.
int rule_a4(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (!data_line(c) || c->operand_count != 2 || (c->uses & (kEffImmediate | kEffShifted)))
    return 0;
  const uint32_t d = destination(c), s = operand_register(c, 1);
  if (!d || !single_register(s) || d == s || !dead_after(o, c, s)) return 0;
  Line *near = step_back(o, c);
  if (!near || near == c || !changeable(near) || destination(near) != s || near->operand_count != 2)
    return 0;
  std::string_view nm = mnemonic(near);
  long m1 = 0, m2 = 0;
  if ((nm != "mov" && nm != "movs") || !immediate_value(near, &m1)) return 0;
  Line *earlier = step_back(o, near);
  if (!earlier || earlier == c || !changeable(earlier) || !same_statement(earlier, c)) return 0;
  Line *far = step_back(o, earlier);
  if (!far || far == c || !changeable(far) || far->row() != near->row() ||
      destination(far) != s || far->operand_count != 2 || !immediate_value(far, &m2))
    return 0;
  const long v = m1 & m2;
  if (v < -32768 || v > 32767) return 0;
  if (!flags_free(o, near) || !flags_free(o, far) || !flags_free(o, earlier)) return 0;
  if (!fold_lines(o, near, join(nm, join(" ", join(operand_text(near, 0), join(",", number_text(v))))), earlier))
    return 0;
  remove(o, far);
  return 1;
}

// S4: a shift feeding a data-processing line becomes its shifted operand.
int rule_s4(Opt &o, Line *&cur, const InsnRow &row) {
  Line *c = cur;
  if (!changeable(c) || (c->uses & (kEffImmediate | kEffShifted | kEffMemory)) ||
      (c->defs & (kEffMemory | kEffCall | kEffBranchLabel)))
    return 0;
  std::vector<std::string_view> ops = split_operands(c->text);
  if (ops.empty()) return 0;
  const bool extension = row.isa->form & (kFormByte | kFormHalf);
  const bool commutative = row.isa->form & kFormCommutative;
  const ThumbInsn &isa = *row.isa;
  // the operands the line reads: a two-operand short form reads its first one too
  uint32_t candidates = commutative ? (c->uses & kEffRegs) : operand_register(c, static_cast<int>(ops.size()) - 1);
  if (!candidates) return 0;
  Line *s = nullptr;
  uint32_t written = 0;
  for (Line *p = step_back(o, c); p && p != c; p = step_back(o, p)) {
    if (is_conditional_branch(p) || in_it(p) || is_call(p) || (p->extra & kExtraOpaque)) return 0;
    if (p->defs & candidates) {
      s = p;
      break;
    }
    candidates &= ~((p->uses | p->defs) & kEffRegs);
    if (!candidates) return 0;
    written |= p->defs & kEffRegs;
  }
  if (!s || !changeable(s) || s->operand_count != 3) return 0;
  std::string_view sm = mnemonic(s);
  if (sm != "lsl" && sm != "lsr" && sm != "asr") return 0;
  const uint32_t shifted = destination(s), source = operand_register(s, 1);
  long amount = immediate_at(s, 2);
  if (!shifted || !(shifted & candidates) || !single_register(source) || amount < 0) return 0;
  if (written & source) return 0;
  // the shift goes: its result must be used by nobody else
  if (!(c->defs & shifted) && !dead_after(o, c, shifted)) return 0;
  if (extension) {
    if (sm != "lsr" || (amount != 8 && amount != 16 && amount != 24) ||
        (amount == 24 && (isa.form & kFormHalf)))
      return 0;
    sm = "ror";
  }
  // a flag-setting logical line takes C from the shifter: it must be dead
  std::string_view cm = mnemonic(c);
  bool arithmetic = false;
  for (std::string_view a : {"add", "adds", "adc", "adcs", "sub", "subs", "sbc", "sbcs", "rsb",
                             "rsbs", "cmp", "cmn"})
    arithmetic = arithmetic || cm == a;
  if ((c->defs & kEffFlags) && !arithmetic && !flags_dead(o, c, kEffC)) return 0;
  if (!phase_open(o, kPhaseLate)) return 0;
  const std::string_view shifted_name = operand_text(s, 0);
  // the other operands in their order, the shifted register last
  std::vector<std::string> rest;
  const bool short_two = isa.kind == kKindShortForm && (isa.form & kFormShortTwo) && ops.size() == 2;
  const bool short_one = isa.kind == kKindShortForm && (isa.form & kFormShortOne) && ops.size() == 1;
  if (short_one) return 0;
  std::vector<std::string_view> all(ops.begin(), ops.end());
  if (short_two) all.insert(all.begin() + 1, ops[0]);
  bool first_is_dest = isa.kind == kKindShortForm || isa.kind == kKindDestFirst;
  size_t from = first_is_dest ? 1 : 0;
  int at = -1;
  for (size_t k = from; k < all.size(); k++)
    if (all[k] == shifted_name && (commutative || k + 1 == all.size())) at = static_cast<int>(k);
  if (at < 0) return 0;
  std::string text = join(cm, " ");
  for (size_t k = 0; k < all.size(); k++) {
    if (static_cast<int>(k) == at) continue;
    if (k >= from && all[k] == shifted_name) return 0;  // read twice: both would change
    text += all[k];
    text += ',';
  }
  text += operand_text(s, 1);
  text += ',';
  text += sm;
  text += ' ';
  text += operand_text(s, 2);
  if (!fold_lines(o, c, text, s)) return 0;
  cur = c;
  return 1;
}

// B3: bfc of the upper bits is an extension; bfc next to another clear or an extension.
int rule_b3(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (!data_line(c) || c->operand_count != 3) return 0;
  const uint32_t d = destination(c);
  const long lsb = immediate_at(c, 1), width = immediate_at(c, 2);
  if (!d || lsb < 0 || width < 1) return 0;
  const std::string_view dn = operand_text(c, 0);
  if ((lsb == 8 && width == 24) || (lsb == 16 && width == 16)) {
    if (!phase_open(o, kPhaseCompareZero)) return 0;
    Line *n = modify(o, c, join(lsb == 8 ? "uxtb " : "uxth ", dn));
    if (!n) return 0;
    cur = n;
    return 1;
  }
  Line *w = step_back(o, c);
  for (; w && w != c; w = step_back(o, w)) {
    if (is_call(w) || (w->defs & kEffBranchLabel) || in_it(w) || (w->extra & kExtraOpaque)) return 0;
    if (w->defs & d) break;
    if (w->uses & d) return 0;
  }
  if (!w || w == c || !changeable(w) || destination(w) != d) return 0;
  std::string_view wm = mnemonic(w);
  if (wm == "bfc") {
    const long wl = immediate_at(w, 1), ww = immediate_at(w, 2);
    if (wl < 0 || ww < 1) return 0;
    long lo;
    if (lsb + width == wl) lo = lsb;
    else if (wl + ww == lsb) lo = wl;
    else return 0;
    char b[64];
    std::snprintf(b, sizeof b, "bfc %.*s,#%ld,#%ld", static_cast<int>(dn.size()), dn.data(), lo,
                  width + ww);
    if (!fold_lines(o, c, b, w)) return 0;
    cur = c;
    return 1;
  }
  const bool ext = wm == "uxtb" || wm == "uxth";
  const bool load = wm == "ldrb" || wm == "ldrh";
  if (!ext && !load) return 0;
  if (ext && !(w->uses & d) && w->operand_count != 1) return 0;  // must read what it writes
  const long bits = wm == "uxtb" || wm == "ldrb" ? 8 : 16;
  if (ext && lsb >= bits) {
    cur = remove(o, c);
    return 1;
  }
  if (lsb + width > bits) return 0;
  if (lsb != 0 || width != bits) {
    if (load) return 0;
    move_line_after(o, w, c);
    return 1;
  }
  if (!fold_lines(o, c, join("mov ", join(dn, ",#0")), w)) return 0;
  cur = c;
  return 1;
}

// I2: a bfi whose field the next bfi of the same register overwrites entirely.
int rule_i2(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (!data_line(c) || c->operand_count != 4) return 0;
  const uint32_t d = operand_register(c, 0);
  if (!single_register(d)) return 0;
  for (Line *p = step_back(o, c); p && p != c; p = step_back(o, p)) {
    if (in_it(p) || is_call(p) || (p->extra & kExtraOpaque)) return 0;
    if (p->row() == c->row() && operand_register(p, 0) == d) {
      if (!changeable(p) || operand_text(p, 2) != operand_text(c, 2) ||
          operand_text(p, 3) != operand_text(c, 3))
        return 0;
      remove(o, p);
      return 1;
    }
    if ((p->uses | p->defs) & d) return 0;
  }
  return 0;
}

}  // namespace kyopt
