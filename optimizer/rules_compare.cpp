// Compare and extension rules: compares whose flags are already set or never read, compares with
// zero folded into the producer's flags (or into cbz/cbnz), single-bit tests, and zero and sign
// extensions whose value is already narrow or whose upper bits nobody reads. Then the two branch
// rules that only Thumb-2 code meets: IT blocks for short conditional runs and byte jump tables.
//
// Every rule proves what it changes from the flow: a rewrite that moves a flag write needs the
// flags dead where it acts, a line whose value changes (a narrowed load, a re-made mask) must have
// no other reader, and kept, IT-block and side-effect lines are never touched.
#include <algorithm>
#include <string>
#include <vector>

#include "optimizer/rules.h"

namespace kyopt {

namespace {

// A backward or forward walk gives up after this many lines (the flow is proved or not long
// before; the bound keeps every rule linear).
constexpr int kWalkLimit = 4096;

std::string_view trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}
std::string_view mnemonic(const Line *l) { return insn_row(l->row()).isa->mnemonic; }
std::string_view operand_at(const Line *l, int k) { return trim(operand(l->text, k)); }
int operand_total(const Line *l) { return static_cast<int>(split_operands(l->text).size()); }

// The register an operand names, 0 when it is anything else.
uint32_t register_of(std::string_view text) {
  const RegisterName *r = find_register(trim(text));
  return r && !r->floating ? r->mask & kEffRegs : 0;
}
// "#n" with a plain number.
bool immediate_of(std::string_view text, long *value) {
  text = trim(text);
  if (text.empty() || text[0] != '#') return false;
  text.remove_prefix(1);
  size_t used = 0;
  return read_number(text, value, &used) && used == text.size();
}

bool in_it(const Line *l) { return l->extra & kExtraInIt; }
bool changeable(const Line *l) {
  return l && l->is_insn() && !is_kept(l) && !in_it(l) && !has_side_effect(l);
}
bool is_branch(const Line *l) { return l->defs & kEffBranchLabel; }
bool is_conditional_branch(const Line *l) { return is_branch(l) && (l->uses & kEffPc); }
bool is_call(const Line *l) { return l->defs & kEffCall; }

bool phase_open(Opt &o, unsigned bit) {
  if (o.c.phase_bits & bit) return true;
  o.c.pending_phase_bits |= bit;
  o.c.phase_asked = true;
  return false;
}

using rule_util::dead_after;
using rule_util::dead_at_label;

// The instruction directly before or after a line, with only text lines between (no label).
Line *instruction_before(Line *l) {
  for (Line *p = l->prev; p; p = p->prev) {
    if (p->is_insn()) return p;
    if (p->is_label()) return nullptr;
  }
  return nullptr;
}
Line *instruction_after(Line *l) {
  for (Line *p = l->next; p; p = p->next) {
    if (p->is_insn()) return p;
    if (p->is_label()) return nullptr;
  }
  return nullptr;
}

// Whether kyasm takes the statement in M0 mode (any statement in Thumb-2 mode).
bool acceptable(Opt &o, const std::string &statement) {
  if (!o.m0_mode) return true;
  Line *t = parse_line(o, statement);
  bool ok = t->is_insn() && is_m0_form(t);
  delete t;
  return ok;
}

// The registers inside the brackets of a memory operand.
uint32_t address_regs(const Line *l) {
  std::string_view t = l->text;
  size_t open = t.find('['), close = t.find(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return 0;
  uint32_t m = 0;
  for (std::string_view part : split_operands(t.substr(open + 1, close - open - 1)))
    m |= register_of(part);
  return m;
}

// Starts a backward walk with collect: an empty work list, one visit per single-reference label.
void start_collect_walk(Opt &o) {
  pop_pending_label(o, true);
  o.c.single_ref_walk = true;
}

Line *remove(Opt &o, Line *l) {
  o.destructions++;
  return delete_line(o, l);
}

// Zero and sign extensions.
struct Extension {
  int bytes = 0;       // 1 or 2
  bool sign = false;
  uint32_t dst = 0, src = 0;
  int operands = 0;    // 1: "rD", 2: "rD,rS"
};
bool extension_of(const Line *l, Extension *e) {
  std::string_view m = mnemonic(l);
  if (m != "uxtb" && m != "uxth" && m != "sxtb" && m != "sxth") return false;
  if (l->uses & kEffShifted) return false;  // a rotation: another value
  e->bytes = m[3] == 'b' ? 1 : 2;
  e->sign = m[0] == 's';
  e->operands = operand_total(l);
  if (e->operands < 1 || e->operands > 2) return false;
  e->dst = register_of(operand_at(l, 0));
  e->src = e->operands == 2 ? register_of(operand_at(l, 1)) : e->dst;
  return e->dst && e->src && !(l->extra & kExtraOpaque);
}

// Loads of one memory operand (no register list), with their width and signedness.
struct Load {
  int bytes = 0;  // 4, 2 or 1
  bool sign = false;
  uint32_t dst = 0;
};
bool load_of(const Line *l, Load *d) {
  int r = l->row();
  const Opcodes &k = op();
  if (r != k.ldr && r != k.ldrb && r != k.ldrh && r != k.ldrsb && r != k.ldrsh) return false;
  d->bytes = l->width == 1 ? 1 : l->width == 2 ? 2 : 4;
  d->sign = r == k.ldrsb || r == k.ldrsh;
  d->dst = register_of(operand_at(l, 0));
  return d->dst != 0;
}

std::string load_mnemonic(int bytes, bool sign) {
  if (bytes == 1) return sign ? "ldrsb" : "ldrb";
  return sign ? "ldrsh" : "ldrh";
}

// The operand text of a line from its second operand on ("[r1,#4]" of "ldrh r0,[r1,#4]").
std::string_view operands_after_first(const Line *l) {
  std::string_view t = l->text;
  std::string_view rest = next_operand(t);
  return rest.data() == t.data() ? std::string_view() : rest;
}

// A redundant extension: one operand goes, two become a move.
int drop_extension(Opt &o, Line *&cur, const Extension &e) {
  if (e.operands == 1) {
    cur = remove(o, cur);
    return 1;
  }
  Line *n = rule_util::modify(o, cur, "mov " + std::string(operand_at(cur, 0)) + "," +
                                          std::string(operand_at(cur, 1)));
  if (!n) return 0;
  cur = n;
  return 1;
}

}  // namespace

// C0: a compare whose flags every path already holds, or whose flags nobody reads.
int rule_c0(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (!changeable(c) || (c->extra & kExtraOpaque)) return 0;
  const uint32_t reads = c->uses & kEffRegs;
  // 1. the same compare on every path before it, with its operands and the flags untouched since
  start_collect_walk(o);
  Line *l = previous_instruction(o, c, true);
  for (int steps = 0; l && l != c && steps < kWalkLimit; steps++) {
    if (l->row() == c->row() && l->text == c->text && !in_it(l)) {
      Line *next = pop_pending_label(o, false);
      if (!next) {
        cur = remove(o, c);
        return 1;
      }
      l = next;
      continue;
    }
    if ((l->defs & (kEffFlags | kEffCall | reads)) || (l->extra & kExtraOpaque) ||
        has_side_effect(l))
      break;
    l = previous_instruction(o, l, true);
  }
  pop_pending_label(o, true);
  // 2. flags nobody reads (after any flag write: `cmp r0,r1; muls r2,r3; bcs L` reads C)
  if (dead_after(o, c, kEffFlags)) {
    cur = remove(o, c);
    return 1;
  }
  return 0;
}

// C1: a compare with zero after the line that produced the register, when that line sets (or
// can set) N and Z itself. The compare's C and V (cmp #0 sets C, clears V) must be dead.
int rule_c1(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (!changeable(c) || operand_total(c) != 2 || operand_at(c, 1) != "#0") return 0;
  const uint32_t rx = register_of(operand_at(c, 0));
  if (!rx) return 0;
  if (!phase_open(o, kPhaseCompare)) return 0;
  const uint32_t nz = kEffN | kEffZ;
  if (!dead_after(o, c, kEffC | kEffV)) return 0;
  int steps = 0;
  for (Line *l = previous_instruction(o, c, false); l && steps < kWalkLimit;
       l = previous_instruction(o, l, false), steps++) {
    if (is_conditional_branch(l) || is_call(l) || in_it(l) || has_side_effect(l) ||
        (l->extra & kExtraOpaque) || l == c)
      return 0;
    if (!(l->defs & rx)) {
      // a line between reading flags would see the new flag write
      if (l->uses & kEffFlags) return 0;
      if (l->row() == op().mov && operand_total(l) == 2 && register_of(operand_at(l, 1)) == rx &&
          changeable(l)) {
        std::string s = "movs " + l->text;
        if (!acceptable(o, s)) return 0;
        Line *n = replace_line(o, l, s);
        if ((certain_defs(n) & nz) != nz) return 0;  // cannot happen: movs sets N and Z
        cur = remove(o, c);
        return 1;
      }
      if (l->defs & kEffFlags) return 0;
      continue;
    }
    // W, the writer of rX
    if ((certain_defs(l) & nz) == nz) {
      cur = remove(o, c);
      return 1;
    }
    if ((l->defs & kEffFlags) || !changeable(l)) return 0;
    const ThumbInsn &row = *insn_row(l->row()).isa;
    if (!(row.form & kFormHasS)) return 0;
    const ThumbInsn &srow = *insn_row(l->row() + 1).isa;
    if ((flags_certainly_written(srow) & nz) != nz) return 0;
    std::string s = std::string(srow.mnemonic) + " " + l->text;
    std::string mv;
    if (l->row() == op().mul) {
      // muls only on r0-r7; mul rD,rA,rB is first split into mov rD,rB and muls rD,rA
      if ((l->uses | l->defs) & kEffRegs & ~kEffLowRegs) return 0;
      if (operand_total(l) == 3) {
        std::string d(operand_at(l, 0)), a(operand_at(l, 1)), b(operand_at(l, 2));
        if (d == a) {
          s = "muls " + d + "," + b;
        } else {
          s = "muls " + d + "," + a;
          if (d != b) mv = "mov " + d + "," + b;
        }
      }
    }
    if (!mv.empty()) {
      if (!acceptable(o, mv) || !acceptable(o, s)) return 0;
      Line *m = parse_line(o, mv);
      m->address = l->address;
      insert_line_after(o, l->prev, m);
    }
    if (!acceptable(o, s)) return 0;
    replace_line(o, l, s);
    cur = remove(o, c);
    return 1;
  }
  return 0;
}

// C3: a single-bit test. and rX,#2^k; cmp rX,#2^k; beq/bne L becomes ands rX,#2^k and the
// opposite branch. The immediate must be a power of two: with #0 both compare and ands always
// set Z, and the opposite branch would be wrong.
int rule_c3(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (!changeable(c) || operand_total(c) != 2) return 0;
  long v = 0;
  if (!immediate_of(operand_at(c, 1), &v) || v <= 0 || (v & (v - 1)) || v > 0x80000000L) return 0;
  const uint32_t rx = register_of(operand_at(c, 0));
  Line *a = instruction_before(c);
  if (!rx || !a || a->row() != op().and_ || !changeable(a)) return 0;
  // and rX,#m or and rX,rX,#m
  if (a->text != c->text && a->text != std::string(operand_at(c, 0)) + "," + c->text) return 0;
  // the first line after that reads flags or branches; one line touching neither may be passed
  Line *b = instruction_after(c);
  if (b && !(b->uses & kEffFlags) && !is_branch(b) && !(b->defs & (kEffFlags | kEffCall)) &&
      !(b->defs & kEffNoFallThrough) && !in_it(b))
    b = instruction_after(b);
  if (!b || !changeable(b) || !b->link) return 0;
  std::string_view m = mnemonic(b);
  if (m != "beq" && m != "bne") return 0;
  if (!dead_after(o, b, kEffFlags) || !dead_at_label(o, b->link, kEffFlags)) return 0;
  std::string s = "ands " + a->text;
  if (!acceptable(o, s)) return 0;
  replace_line(o, a, s);
  std::string branch = (m == "beq" ? "bne " : "beq ") + std::string(b->link->label_name());
  replace_line(o, b, branch);
  cur = remove(o, c);
  return 1;
}

// C4: cmp rX,#0 and beq/bne to a label just ahead become cbz/cbnz (Thumb-2 only).
int rule_c4(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (o.m0_mode || c->row() != op().cmp || !changeable(c) || operand_total(c) != 2 ||
      operand_at(c, 1) != "#0")
    return 0;
  const uint32_t rx = register_of(operand_at(c, 0));
  if (!rx || (rx & ~kEffLowRegs)) return 0;
  Line *b = instruction_after(c);
  if (!b || !changeable(b) || !b->link || !(b->flags & kForwardRef)) return 0;
  std::string_view m = mnemonic(b);
  if (m != "beq" && m != "bne") return 0;
  if (!c->address || !b->address || !b->link->address) return 0;
  int32_t span = b->link->address - b->address;
  if (span <= 0 || span > 62) return 0;
  if (!phase_open(o, kPhaseCompareZero)) return 0;
  if (!dead_after(o, b, kEffFlags) || !dead_at_label(o, b->link, kEffFlags)) return 0;
  std::string s = (m == "beq" ? "cbz " : "cbnz ") + std::string(operand_at(c, 0)) + "," +
                  std::string(b->link->label_name());
  Line *n = parse_line(o, s);
  n->address = b->address;
  insert_line_after(o, b, n);
  add_label_reference(o, n);
  n->flags |= kForwardRef;
  delete_line(o, b);
  cur = remove(o, c);
  return 1;
}

namespace {

// E0 and E1: the extension's value is already narrow on every path.
int extension_redundant(Opt &o, Line *&cur, bool sign) {
  Line *x = cur;
  Extension e;
  if (!changeable(x) || !extension_of(x, &e)) return 0;
  // 1. uxtb rD,rD is uxtb rD
  if (e.operands == 2 && e.dst == e.src) {
    Line *n = rule_util::modify(o, x, std::string(mnemonic(x)) + " " + std::string(operand_at(x, 0)));
    if (!n) return 0;
    cur = n;
    return 1;
  }
  const long byte_limit = sign ? 128 : 256, half_limit = sign ? 32768 : 65536;
  const long limit = e.bytes == 1 ? byte_limit : half_limit;
  // 2. walk back over every path
  start_collect_walk(o);
  bool mark = false;           // an orr of a small immediate was passed
  bool src_read = false;       // a line between read the source
  bool dst_read = false;       // a line between read the destination
  bool straight = true;        // no label or branch between (the value flows only here)
  bool several = false;        // a path has already been proved
  uint32_t written = 0;
  Line *pos = x;
  Line *l = previous_instruction(o, x, true);
  Line *w = nullptr;
  for (int steps = 0; steps < kWalkLimit; steps++) {
    if (!l || l == x || (l->extra & kExtraOpaque)) return 0;
    if (straight && instruction_before(pos) != l) straight = false;
    Extension f;
    Load ld;
    bool path_done = false;
    if (l->row() == x->row() && l->text == x->text && !in_it(l) && !(written & (e.dst | e.src))) {
      path_done = true;  // the same extension, its value and its source unchanged since
    } else if (e.operands == 1 && load_of(l, &ld) && ld.dst == e.src && ld.sign == sign &&
               ld.bytes == e.bytes && !in_it(l) && (several || o.c.work.used)) {
      path_done = true;  // a load of the extension's kind and width, where paths meet
    } else if (extension_of(l, &f) && l->text == x->text && l->row() != x->row() &&
               f.bytes >= e.bytes && straight && !several && !o.c.work.used && !dst_read &&
               !(e.operands == 1 && src_read) && changeable(l)) {
      // 2.2 an earlier, wider extension of the same register that only this one reads
      remove(o, l);
      return 1;
    } else if (l->defs & e.src) {
      long k = 0;
      if ((l->row() == op().orr || mnemonic(l) == "orrs") && operand_total(l) == 2 &&
          register_of(operand_at(l, 0)) == e.src && immediate_of(operand_at(l, 1), &k) && k >= 0 &&
          k < limit && !in_it(l)) {
        mark = true;
        src_read = true;
        written |= l->defs;
      } else {
        w = l;
        break;
      }
    } else {
      if (l->uses & e.src) src_read = true;
      if (l->uses & e.dst) dst_read = true;
      if (is_branch(l) || is_call(l)) straight = false;
      written |= l->defs;
    }
    if (path_done) {
      Line *next = pop_pending_label(o, false);
      if (!next) {
        pop_pending_label(o, true);
        cur = remove(o, x);
        return 1;
      }
      several = true;
      straight = false;
      mark = false;
      written = 0;
      l = next;
      pos = next;
      if (next->defs & e.src) return 0;
      continue;
    }
    pos = l;
    l = previous_instruction(o, l, true);
  }
  // 3. the producer decides, when it is the only one
  if (!w || several || o.c.work.used || in_it(w) || (w->extra & kExtraOpaque)) return 0;
  pop_pending_label(o, true);
  // W's value may change only when it flows nowhere else
  const bool own_w = straight && !src_read && !mark && changeable(w) &&
                     (e.src == e.dst || dead_after(o, x, e.src)) &&
                     !(w->defs & kEffRegs & ~e.src & ~kEffPc) && w->operand_count >= 1;
  Load ld;
  Extension f;
  long k = 0;
  if (load_of(w, &ld)) {
    if (ld.bytes == 4) return 0;
    if (ld.bytes > e.bytes) {
      if (!own_w) return 0;
      // a two-register extension also moves the value: the narrowed load writes its
      // destination, which nothing between may read or write
      std::string_view target = operand_at(w, 0);
      if (e.dst != e.src) {
        if (dst_read || (written & e.dst)) return 0;
        target = operand_at(x, 0);
      }
      // the narrowed load keeps the extension's kind: ldrsb for sxtb, ldrb for uxtb
      std::string s = load_mnemonic(e.bytes, sign) + " " + std::string(target) + "," +
                      std::string(operands_after_first(w));
      if (!rule_util::fold_lines(o, w, s, x)) return 0;
      o.modifications++;
      cur = x;
      return 1;
    }
    if (ld.bytes < e.bytes) {
      // a byte load under a halfword extension: zero bytes fit either kind, signed ones fit sxth
      if (!ld.sign || sign) return drop_extension(o, cur, e);
      return 0;
    }
    if (ld.sign == sign) return drop_extension(o, cur, e);
    if (!own_w || e.operands != 1) return 0;
    if (!rule_util::fold_lines(o, w, load_mnemonic(e.bytes, sign) + " " + w->text, x)) return 0;
    o.modifications++;
    cur = x;
    return 1;
  }
  if (extension_of(w, &f)) {
    if (f.sign == sign && f.bytes <= e.bytes) return drop_extension(o, cur, e);
    return 0;
  }
  std::string_view wm = mnemonic(w);
  if (wm == "mov" || wm == "movs") {
    if (operand_total(w) != 2 || register_of(operand_at(w, 0)) != e.src) return 0;
    if (immediate_of(operand_at(w, 1), &k)) {
      if (sign ? (k >= -limit && k < limit) : (k >= 0 && k < limit)) return drop_extension(o, cur, e);
      return 0;
    }
    uint32_t from = register_of(operand_at(w, 1));
    if (e.operands == 2 && from && !(written & from) && (from & kEffLowRegs) && !mark &&
        wm == "mov") {
      Line *n = rule_util::modify(o, x, std::string(mnemonic(x)) + " " +
                                            std::string(operand_at(x, 0)) + "," +
                                            std::string(operand_at(w, 1)));
      if (!n) return 0;
      cur = n;
      return 1;
    }
    return 0;
  }
  if (wm == "and" || wm == "ands") {
    int n = operand_total(w);
    if (n < 2 || !immediate_of(operand_at(w, n - 1), &k)) return 0;
    uint32_t m = static_cast<uint32_t>(k);
    if (m < static_cast<uint32_t>(limit)) return drop_extension(o, cur, e);
    if (sign || !own_w || e.operands != 1 || wm != "and") return 0;
    std::string s = "and " + std::string(operand_at(w, 0));
    if (n == 3) s += "," + std::string(operand_at(w, 1));
    s += ",#" + std::to_string(m & static_cast<uint32_t>(limit - 1));
    if (!rule_util::fold_lines(o, w, s, x)) return 0;
    o.modifications++;
    cur = x;
    return 1;
  }
  bool right = wm == "lsr" || wm == "lsrs";
  bool arith = wm == "asr" || wm == "asrs";
  if (right || (sign && arith)) {
    int n = operand_total(w);
    if (n < 2 || !immediate_of(operand_at(w, n - 1), &k)) return 0;
    // lsr leaves zeros above: a signed byte needs the top bit clear too (25 and 17)
    long least = (e.bytes == 1 ? 24 : 16) + (sign && right ? 1 : 0);
    if (k >= least && k <= 32) return drop_extension(o, cur, e);
    return 0;
  }
  if ((!sign && wm == "ubfx") || (sign && wm == "sbfx")) {
    long width = 0;
    if (operand_total(w) != 4 || !immediate_of(operand_at(w, 3), &width)) return 0;
    if (width >= 1 && width <= 8 * e.bytes) return drop_extension(o, cur, e);
  }
  return 0;
}

}  // namespace

int rule_e0(Opt &o, Line *&cur, const InsnRow &) { return extension_redundant(o, cur, false); }
int rule_e1(Opt &o, Line *&cur, const InsnRow &) { return extension_redundant(o, cur, true); }

// E2: ext rD,rS right after mov rS,rD is ext rD.
int rule_e2(Opt &o, Line *&cur, const InsnRow &) {
  Line *x = cur;
  Extension e;
  if (!changeable(x) || !extension_of(x, &e) || e.operands != 2 || e.dst == e.src) return 0;
  Line *m = instruction_before(x);
  if (!m || m->row() != op().mov || operand_total(m) != 2 || in_it(m)) return 0;
  if (register_of(operand_at(m, 0)) != e.src || register_of(operand_at(m, 1)) != e.dst) return 0;
  Line *n = rule_util::modify(o, x, std::string(mnemonic(x)) + " " + std::string(operand_at(x, 0)));
  if (!n) return 0;
  cur = n;
  if (changeable(m) && dead_after(o, n, e.src)) remove(o, m);
  return 1;
}

// E4: a zero extension folded into the and that follows, or made needless by the identical
// extension after a small addition.
int rule_e4(Opt &o, Line *&cur, const InsnRow &) {
  Line *x = cur;
  Extension e;
  if (!changeable(x) || !extension_of(x, &e)) return 0;
  Line *n = instruction_after(x);
  if (!n || !changeable(n) || operand_total(n) != 2 || register_of(operand_at(n, 0)) != e.dst)
    return 0;
  if (!(n->defs & e.dst)) return 0;
  if (!phase_open(o, kPhaseCopy)) return 0;
  long k = 0;
  const uint32_t mask = e.bytes == 1 ? 0xFF : 0xFFFF;
  std::string_view nm = mnemonic(n);
  if (nm == "and" && immediate_of(operand_at(n, 1), &k)) {
    if (!rule_util::fold_lines(o, x, "and " + x->text + ",#" + std::to_string(static_cast<uint32_t>(k) & mask), n))
      return 0;
    o.modifications++;
    cur = x;
    return 1;
  }
  if (e.operands != 1 || !immediate_of(operand_at(n, 1), &k)) return 0;
  if (nm != "add" && nm != "adds" && nm != "sub" && nm != "subs" && nm != "orr" && nm != "orrs")
    return 0;
  // the flags of the addition change with its input
  if ((n->defs & kEffFlags) && !dead_after(o, n, kEffFlags)) return 0;
  Line *y = instruction_after(n);
  Line *store = nullptr;
  if (y && (y->defs & kEffMemory) && !(y->uses & kEffCall)) {
    // one store of rD of the same width (an address through rD would change)
    if (y->width != (e.bytes == 1 ? 1 : 2) || register_of(operand_at(y, 0)) != e.dst ||
        (address_regs(y) & e.dst) || in_it(y) || operand_total(y) != 2)
      return 0;
    store = y;
    y = instruction_after(y);
  }
  (void)store;
  if (!y || y->row() != x->row() || y->text != x->text || in_it(y)) return 0;
  cur = remove(o, x);
  return 1;
}

// E5: the extension's upper bits are never read.
int rule_e5(Opt &o, Line *&cur, const InsnRow &) {
  Line *x = cur;
  Extension e;
  if (!changeable(x) || !extension_of(x, &e)) return 0;
  Line *n = x;
  for (int steps = 0; steps < kWalkLimit; steps++) {
    n = instruction_after(n);
    if (!n || (n->extra & kExtraOpaque) || in_it(n)) return 0;
    if (n->uses & e.dst) break;
    if (n->defs & e.dst) {
      if (!dead_after(o, x, e.dst)) return 0;
      cur = remove(o, x);
      return 1;
    }
    if (is_branch(n) || is_call(n) || (n->defs & kEffNoFallThrough) || has_side_effect(n))
      return 0;
  }
  if (!n || !(n->uses & e.dst)) return 0;
  std::string_view nm = mnemonic(n);
  long k = 0;
  bool needless = false;
  if ((nm == "lsl" || nm == "lsls") && operand_total(n) == 2 &&
      register_of(operand_at(n, 0)) == e.dst && immediate_of(operand_at(n, 1), &k) &&
      k >= 32 - 8 * e.bytes && k < 32) {
    // lsls #24 puts bit 8 into C: the carry must be dead unless it came from the bits kept
    needless = nm == "lsl" || k > 32 - 8 * e.bytes || dead_after(o, n, kEffC);
  } else if (nm == "asrs" && operand_total(n) == 2 && register_of(operand_at(n, 0)) == e.dst &&
             immediate_of(operand_at(n, 1), &k) && k >= 1 && k < 8 * e.bytes) {
    // the result and N and Z see the upper bits; only the carry (bit k-1, a kept bit) may be
    // read after the shift
    needless = dead_after(o, n, e.dst | kEffN | kEffZ);
  } else if (nm == "ubfx" && operand_total(n) == 4 && register_of(operand_at(n, 1)) == e.dst) {
    long lsb = 0, width = 0;
    if (immediate_of(operand_at(n, 2), &lsb) && immediate_of(operand_at(n, 3), &width) &&
        lsb >= 0 && width >= 1 && lsb + width <= 8 * e.bytes - (e.sign ? 1 : 0))
      needless = (n->defs & e.dst) || dead_after(o, n, e.dst);
  } else if ((n->defs & kEffMemory) && !is_call(n) && n->width != 0 && n->width != 3 &&
             (n->width == 1 ? 1 : 2) <= e.bytes && register_of(operand_at(n, 0)) == e.dst &&
             !(address_regs(n) & e.dst) && operand_total(n) == 2) {
    needless = dead_after(o, n, e.dst);
  }
  if (!needless || !changeable(n)) return 0;
  return drop_extension(o, cur, e);
}

// E6: an extension of a source made needless by the extension of the result that follows.
int rule_e6(Opt &o, Line *&cur, const InsnRow &) {
  Line *a = cur;
  if (!a->is_insn() || in_it(a) || (a->uses & kEffShifted) || (a->extra & kExtraOpaque)) return 0;
  // only the low bits of the sources reach the low bits of the result
  std::string_view am = mnemonic(a);
  int na = operand_total(a);
  if (na < 1) return 0;
  if ((am == "lsl" || am == "lsls") && (na < 2 || operand_at(a, na - 1).substr(0, 1) != "#"))
    return 0;
  const uint32_t ad = register_of(operand_at(a, 0));
  if (!ad) return 0;
  Line *x = instruction_after(a);
  Extension e;
  if (!x || !extension_of(x, &e) || e.src != ad || in_it(x)) return 0;
  // the whole result of the line must go into the extension only
  if (e.dst != ad && !dead_after(o, x, ad)) return 0;
  // a flag-setting line's flags change with its sources: they must be dead
  if ((a->defs & kEffFlags) && !dead_after(o, a, kEffFlags)) return 0;
  uint32_t sources = a->uses & kEffRegs & ~kEffSp & ~kEffPc;
  if (am == "lsl" || am == "lsls") sources = register_of(operand_at(a, na == 2 ? 0 : 1));
  int steps = 0;
  for (Line *p = previous_instruction(o, a, false); p && sources && steps < kWalkLimit;
       p = previous_instruction(o, p, false), steps++) {
    if (is_conditional_branch(p) || is_call(p) || p == a || (p->extra & kExtraOpaque)) return 0;
    Extension f;
    if (p->defs & sources) {
      if (extension_of(p, &f) && (f.dst & sources) && f.bytes >= e.bytes && changeable(p) &&
          ((a->defs & f.dst) || dead_after(o, a, f.dst)))
        return drop_extension(o, p, f) ? (cur = a, 1) : 0;
      sources &= ~(p->defs | p->uses);
      continue;
    }
    sources &= ~p->uses;  // read in between: its value must stay
  }
  return 0;
}

// D1: the extension of a loop counter that counts down from a small constant to zero.
int rule_d1(Opt &o, Line *&cur, const InsnRow &) {
  Line *x = cur;
  Extension e;
  if (!changeable(x) || !extension_of(x, &e) || e.operands != 1) return 0;
  Line *s = instruction_before(x);
  if (!s || in_it(s)) return 0;
  std::string_view sm = mnemonic(s);
  if (sm != "sub" && sm != "subs") return 0;
  std::string rd(operand_at(x, 0));
  if (s->text != rd + ",#1" && s->text != rd + "," + rd + ",#1") return 0;
  Line *c = instruction_after(x);
  if (!c || c->row() != op().cmp || c->text != rd + ",#0") return 0;
  Line *b = instruction_after(c);
  if (!b || mnemonic(b) != "bne" || !b->link) return 0;
  const long top = e.bytes == 1 ? (e.sign ? 127 : 255) : (e.sign ? 32767 : 65535);
  start_collect_walk(o);
  Line *l = previous_instruction(o, s, true);
  bool any = false;
  for (int steps = 0; steps < kWalkLimit; steps++) {
    if (!l || l == s || l == x || (l->extra & kExtraOpaque)) return 0;
    bool path_done = false;
    if (l == b) {
      path_done = true;  // around the loop: the counter is the one this line extends
    } else if (l->defs & e.dst) {
      long k = 0;
      std::string_view lm = mnemonic(l);
      if ((lm != "mov" && lm != "movs") || in_it(l) || operand_total(l) != 2 ||
          register_of(operand_at(l, 0)) != e.dst || !immediate_of(operand_at(l, 1), &k) || k < 1 ||
          k > top)
        return 0;
      any = true;
      path_done = true;
    }
    if (path_done) {
      l = pop_pending_label(o, false);
      if (!l) break;
      continue;
    }
    l = previous_instruction(o, l, true);
  }
  if (!any || l) return 0;
  cur = remove(o, x);
  return 1;
}

namespace {

// Condition names of the conditional branch rows and their opposites (IT takes the name without
// the leading 'b').
struct BranchCondition {
  std::string_view branch, opposite;
};
constexpr BranchCondition kBranchConditions[] = {
    {"bcc", "cs"}, {"bcs", "cc"}, {"beq", "ne"}, {"bge", "lt"}, {"bgt", "le"}, {"bhi", "ls"},
    {"bhs", "lo"}, {"ble", "gt"}, {"blo", "hs"}, {"bls", "hi"}, {"blt", "ge"}, {"bmi", "pl"},
    {"bne", "eq"}, {"bpl", "mi"}, {"bvc", "vs"}, {"bvs", "vc"},
};
std::string_view opposite_condition(const Line *l) {
  std::string_view m = mnemonic(l);
  for (const BranchCondition &c : kBranchConditions)
    if (c.branch == m) return c.opposite;
  return {};
}

// A line that may go into an IT block: the instruction library places its instruction anywhere
// in a block (no IT line, branch or outside-only form), and it falls through, branches nowhere,
// writes no flag, calls nothing and is not protected.
bool fits_it_block(const Line *l) {
  if (thumb::it_place(*insn_row(l->row()).isa) != thumb::ItPlace::Anywhere) return false;
  if (l->defs & (kEffFlags | kEffBranchLabel | kEffNoFallThrough | kEffCall | kEffPc)) return false;
  // ldr rX,=value is the assembler's to expand (a pool load or a move): no condition for it
  if (operand_at(l, 1).substr(0, 1) == "=") return false;
  return changeable(l) && !(l->extra & kExtraOpaque);
}

// The instructions from `from` (exclusive) up to the label `to`, in the list, when only fitting
// instructions and plain text lines stand between; false on anything else.
bool run_up_to(Line *from, Line *to, std::vector<Line *> *run, size_t most) {
  for (Line *l = from->next; l; l = l->next) {
    if (l == to) return true;
    if (l->is_label()) return false;
    if (l->is_text()) {
      std::string_view t = l->text;
      if (!t.empty() && t[0] == '\t') return false;  // a directive (data, alignment) between
      continue;
    }
    if (!fits_it_block(l) || run->size() == most) return false;
    run->push_back(l);
  }
  return false;
}

// A line after which the next line is not reached by falling through.
bool ends_flow_here(const Line *l) {
  return ((l->defs & (kEffBranchLabel | kEffNoFallThrough)) && !(l->uses & (kEffLr | kEffPc))) ||
         l->row() == op().tbb || l->row() == op().tbh;
}

// The else part of an if-then-else: the fitting instructions from P's label on that reach the
// join label `join` directly or through an unconditional branch to it (left behind, unreached,
// once the part moves into the IT block).
bool else_run(Line *label, Line *join, std::vector<Line *> *run, size_t most) {
  for (Line *l = label->next; l; l = l->next) {
    if (l == join) return true;
    if (l->is_label()) return false;
    if (l->is_text()) {
      std::string_view t = l->text;
      if (!t.empty() && t[0] == '\t') return false;
      continue;
    }
    if (l->row() == op().b && l->link == join && !in_it(l)) return true;
    if (!fits_it_block(l) || run->size() == most) return false;
    run->push_back(l);
  }
  return false;
}

}  // namespace

// I0: a conditional branch over one to four lines (or over a then part and an else part) becomes
// an IT block (Thumb-2 only).
int rule_i0(Opt &o, Line *&cur, const InsnRow &) {
  Line *p = cur;
  if (o.m0_mode || !changeable(p) || !is_conditional_branch(p) || !p->link) return 0;
  std::string_view cond = opposite_condition(p);
  if (cond.empty() || !(p->flags & kForwardRef)) return 0;
  if (!phase_open(o, kPhaseLast)) return 0;
  Line *label = p->link;
  std::vector<Line *> then_part, else_part;
  Line *jump = nullptr;
  if (!run_up_to(p, label, &then_part, 4)) {
    // if-then-else: then part, b J, P's label, else part, J
    then_part.clear();
    Line *l = p->next;
    for (; l && !l->is_label(); l = l->next) {
      if (l->is_text()) {
        if (!l->text.empty() && l->text[0] == '\t') return 0;
        continue;
      }
      if (fits_it_block(l) && then_part.size() < 3) {
        then_part.push_back(l);
        continue;
      }
      break;
    }
    if (!l || then_part.empty() || !l->is_insn() || !changeable(l)) return 0;
    jump = l;
    if (!is_branch(jump) || (jump->uses & (kEffLr | kEffPc)) || !jump->link || jump->row() != op().b)
      return 0;
    // the else part is reached only from P: P's label has no other reference and nothing falls
    // into it (it stands right after B, or after another line that does not fall through)
    if (!label->refs || label->refs->refs.size() != 1) return 0;
    Line *before = label->prev;
    while (before && before->is_text()) before = before->prev;
    if (!before || !before->is_insn() || in_it(before) || !ends_flow_here(before)) return 0;
    if (!else_run(label, jump->link, &else_part, 4 - then_part.size()) || else_part.empty())
      return 0;
  }
  if (then_part.empty()) return 0;
  std::string it = "i";
  it.append(then_part.size(), 't');
  it.append(else_part.size(), 'e');
  it += " ";
  it += cond;
  Line *n = parse_line(o, it);
  if (!n->is_insn()) {
    delete n;
    return 0;
  }
  n->address = p->address;
  insert_line_after(o, p, n);
  for (Line *t : then_part) {
    t->flags |= kKeep;
    t->extra |= kExtraInIt;
  }
  Line *at = jump ? jump->prev : nullptr;
  for (Line *e : else_part) {
    move_line_after(o, e, at);
    e->flags |= kKeep;
    e->extra |= kExtraInIt;
    at = e;
  }
  cur = delete_line(o, p);
  o.modifications++;
  return 1;
}

// T1: a halfword jump table whose cases lie close behind it becomes a byte table.
int rule_t1(Opt &o, Line *&cur, const InsnRow &) {
  Line *t = cur;
  if (!changeable(t)) return 0;
  Line *table = t->next;
  if (!table || !table->is_text() || !table->kept()) return 0;
  std::vector<Line *> entries;
  Line *l = table->next;
  for (; l && l->is_text() && l->text.substr(0, 6) == "\tdo.w\t"; l = l->next) {
    if (!l->link) return 0;
    entries.push_back(l);
  }
  if (entries.empty()) return 0;
  // an instruction right after the table is never reached
  if (l && l->is_insn() && changeable(l)) {
    cur = t;
    remove(o, l);
    return 1;
  }
  int32_t highest = 0;
  for (Line *e : entries) {
    if (!e->link->address) return 0;
    highest = std::max(highest, e->link->address);
  }
  const int32_t count = static_cast<int32_t>(entries.size());
  if (!table->address || highest + (count & 1) - table->address - count > 510) return 0;
  std::string text = t->text;
  size_t shift = text.find(",lsl");
  if (shift == std::string::npos) return 0;
  size_t close = text.find(']', shift);
  if (close == std::string::npos) return 0;
  text.erase(shift, close - shift);
  for (Line *e : entries) {
    e->text = "\tdo.b\t" + e->text.substr(6);
    e->text_changed();
  }
  if (count & 1) insert_line_after(o, entries.back(), parse_line(o, "\tdo.b\t0"));
  // The line changes in place: the rule reports no change, so the driver goes on with this line.
  Line *n = parse_line(o, "tbb " + text);
  t->flags = static_cast<uint16_t>((t->flags & ~kRowMask) | n->row());
  t->text = n->text;
  t->text_changed();
  t->uses = n->uses;
  t->defs = n->defs;
  t->width = n->width;
  t->operand_count = n->operand_count;
  delete n;
  o.c.changed_unreported = true;
  return 0;
}

}  // namespace kyopt
