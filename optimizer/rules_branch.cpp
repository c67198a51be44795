// Branch rules: threading, returns copied into jumps, unreachable lines, redundant conditional
// branches and branches to the next line. Every rule proves what it needs from the flow itself:
// a line inside an IT block or with the keep flag is never changed, and a rule that cannot
// prove its condition leaves the list as it was.
#include <string>

#include "optimizer/rules.h"

namespace kyopt {

namespace {

// Conditions of the conditional branch rows, with the canonical spelling (hs is cs, lo is cc) so
// that two rows testing the same flags compare equal, and the opposite of each.
struct Condition {
  std::string_view mnemonic;
  std::string_view canonical;
  std::string_view opposite;  // branch mnemonic
};
constexpr Condition kConditions[] = {
    {"bcc", "cc", "bcs"}, {"bcs", "cs", "bcc"}, {"beq", "eq", "bne"}, {"bge", "ge", "blt"},
    {"bgt", "gt", "ble"}, {"bhi", "hi", "bls"}, {"bhs", "cs", "blo"}, {"ble", "le", "bgt"},
    {"blo", "cc", "bhs"}, {"bls", "ls", "bhi"}, {"blt", "lt", "bge"}, {"bmi", "mi", "bpl"},
    {"bne", "ne", "beq"}, {"bpl", "pl", "bmi"}, {"bvc", "vc", "bvs"}, {"bvs", "vs", "bvc"},
};
constexpr std::string_view kOppositeCanonical[][2] = {
    {"cc", "cs"}, {"eq", "ne"}, {"ge", "lt"}, {"gt", "le"}, {"hi", "ls"}, {"mi", "pl"},
    {"vc", "vs"}};

std::string_view mnemonic(const Line *l) { return insn_row(l->row()).isa->mnemonic; }

const Condition *condition_of(const Line *l) {
  std::string_view m = mnemonic(l);
  for (const Condition &c : kConditions)
    if (c.mnemonic == m) return &c;
  return nullptr;
}

bool opposite_conditions(const Condition *a, const Condition *b) {
  for (const auto &p : kOppositeCanonical)
    if ((a->canonical == p[0] && b->canonical == p[1]) ||
        (a->canonical == p[1] && b->canonical == p[0]))
      return true;
  return false;
}

bool in_it(const Line *l) { return l->extra & kExtraInIt; }
// A line a rule may change or delete.
bool changeable(const Line *l) { return !is_kept(l) && !in_it(l) && !has_side_effect(l); }

bool branches_to_label(const Line *l) { return (l->defs & kEffBranchLabel) && l->link; }
bool is_conditional(const Line *l) { return branches_to_label(l) && (l->uses & kEffPc); }
bool is_unconditional(const Line *l) {
  return branches_to_label(l) && !(l->uses & (kEffPc | kEffLr)) && !(l->defs & kEffLr) &&
         !in_it(l);
}

// Registers and flags whose only setters remove_dead_setters may delete: everything else a line
// writes (sp, lr, pc, r9, r12) keeps it.
constexpr uint32_t kSetterMask = 0x0DFF | kEffFlags;

// The text lines a branch may be deleted across: anything that places bytes in the code would be
// executed by the fall-through path instead of skipped.
bool emits_bytes(const Line *t) {
  std::string_view s = t->text;
  for (std::string_view p : {"\tdc.", "\tds", "\tdo.", "\talign", "\teven"})
    if (s.substr(0, p.size()) == p) return true;
  return false;
}


}  // namespace

Line *replace_branch_target(Opt &o, Line *branch, std::string_view mnemonic_text, Line *label) {
  std::string s(mnemonic_text);
  s += ' ';
  s += label->label_name();
  // The new branch takes its reference before the old one lets go: a label whose last reference
  // goes is deleted.
  Line *n = parse_line(o, s);
  n->address = branch->address;
  carry_declared_uses(branch, n);
  n->flags |= branch->flags & kKeep;
  insert_line_after(o, branch, n);
  add_label_reference(o, n);
  int comments = o.opt.keep_comments;
  o.opt.keep_comments = 0;
  delete_line(o, branch);
  o.opt.keep_comments = comments;
  return n;
}

int remove_dead_setters(Opt &o, Line *line) {
  int deleted = 0;
  while (line) {
    const uint32_t stop = kEffCall | kEffMemory | kEffNoFallThrough | kEffBranchLabel | kEffSp;
    if ((line->defs & stop) || !changeable(line)) break;
    if (line->uses & kEffUse) break;  // a use line marks a value live; it writes nothing
    uint32_t writes = line->defs & (kEffRegs | kEffFlags);
    if (writes & ~kSetterMask) break;
    if (!line->next || !registers_dead_after_clean(o, line->next, writes)) break;
    Line *before = previous_instruction(o, line, false);
    delete_line(o, line);
    o.destructions++;
    deleted++;
    line = before;
  }
  return deleted;
}

// B2: a branch to the line that follows it.
int rule_b2(Opt &o, Line *label) {
  Line *b = label->prev;
  while (b && !b->is_insn()) {
    if (b->is_text() && emits_bytes(b)) return 0;
    b = b->prev;
  }
  if (!b || !branches_to_label(b) || b->link != label || !changeable(b)) return 0;
  if (b->defs & kEffLr) return 0;  // a call returns here: not a jump
  if (b->uses & (0x0DFF | kEffFlags | kEffPc)) {
    Line *before = previous_instruction(o, b, false);
    delete_line(o, b);
    o.destructions++;
    remove_dead_setters(o, before);
  } else {
    delete_line(o, b);
    o.destructions++;
  }
  return 1;
}

// B0: threading, a jump to a return, and a conditional branch followed by another branch.
int rule_b0(Opt &o, Line *&cur, const InsnRow &) {
  Line *p = cur;
  if (!branches_to_label(p) || !changeable(p)) return 0;
  const bool conditional = is_conditional(p);
  const Condition *pc = conditional ? condition_of(p) : nullptr;
  if (conditional && !pc) return 0;
  if (!conditional && !is_unconditional(p)) return 0;

  // 1. what stands at the target
  Line *t = next_instruction(o, p->link, kNextNoFollow);
  if (t && t != p && !in_it(t)) {
    if (branches_to_label(t) && !(t->uses & 0xFF) && !(t->defs & kEffLr) &&
        (is_unconditional(t) || (conditional && t->row() == p->row())) && t->link != p->link) {
      // The flags are those P saw: a conditional target with P's condition is taken too.
      bool reach = true;
      if (o.m0_mode) {
        int32_t d = t->link->address - (p->address + 2);
        reach = d >= -256 && d < 256;
      }
      if (reach) {
        cur = replace_branch_target(o, p, mnemonic(p), t->link);
        o.modifications++;
        return 1;
      }
    } else if (!conditional && (t->defs & kEffNoFallThrough) && !branches_to_label(t) &&
               !t->text.empty() && t->text[0] != 'c' && !is_kept(t) &&
               t->row() != op().tbb && t->row() != op().tbh &&
               !(t->next && t->next->is_text() && t->next->text.substr(0, 4) == "\tdo.")) {
      if (!(o.c.phase_bits & kPhaseCompare)) {
        o.c.pending_phase_bits |= kPhaseCompare;
        o.c.phase_asked = true;
      } else {
        Line *first = t;
        while (first->prev && first->prev->is_text() &&
               first->prev->text.substr(0, 7) == "\t.dquit")
          first = first->prev;
        Line *n = replace_line(o, p, line_statement(t));
        carry_declared_uses(t, n);
        Line *at = n;
        for (Line *d = first; d != t; d = d->next) at = insert_line_after(o, at, parse_line(o, d->text));
        cur = n;
        o.modifications++;
        return 1;
      }
    }
  }

  if (!conditional) return 0;
  // 2. the branch after a conditional branch (no label between: the same flags decide both)
  Line *q = next_instruction(o, p, kNextNoFollow | kNextStopAtLabel);
  if (!q || !branches_to_label(q) || !changeable(q) || (q->uses & kEffLr) || (q->defs & kEffLr))
    return 0;
  if (is_unconditional(q)) {
    if (q->link == p->link) {
      Line *before = previous_instruction(o, p, false);
      cur = delete_line(o, p);
      o.destructions++;
      remove_dead_setters(o, before);
      cur = q;
      return 1;
    }
    Line *after = next_instruction(o, q, kNextNoFollow | kNextLabels);
    if (after == p->link) {
      Line *n = replace_branch_target(o, q, pc->opposite, q->link);
      delete_line(o, p);
      o.destructions++;
      cur = n;
      return 1;
    }
    return 0;
  }
  const Condition *qc = condition_of(q);
  if (!qc) return 0;
  if (qc->canonical == pc->canonical) {
    delete_line(o, q);
    o.destructions++;
    return 1;
  }
  if (opposite_conditions(pc, qc)) {
    if (q->link == p->link) {
      Line *n = replace_branch_target(o, q, "b", q->link);
      delete_line(o, p);
      cur = n;
    } else {
      replace_branch_target(o, q, "b", q->link);
    }
    o.destructions++;
    return 1;
  }
  // A condition that includes equality, not taken, leaves Z clear. For ble and bls that follows
  // from the condition itself; for bge and bhs only when a compare set the flags (an add can
  // leave Z set with N != V or with C clear).
  std::string_view pm = mnemonic(p), qm = mnemonic(q);
  bool z_clear = pm == "ble" || pm == "bls";
  if (pm == "bge" || pm == "bhs") {
    Line *s = p;
    for (int k = 0; k < 8 && s; k++) {
      s = previous_instruction(o, s, false);
      if (!s || (s->defs & (kEffFlags | kEffCall))) break;
    }
    z_clear = s && s->row() == op().cmp && !in_it(s);
  }
  if (!z_clear) return 0;
  if (qm == "beq") {
    delete_line(o, q);
    o.destructions++;
    return 1;
  }
  if (qm == "bne") {
    replace_branch_target(o, q, "b", q->link);
    o.destructions++;
    return 1;
  }
  return 0;
}

// B1: the lines after an unconditional jump, up to the next label, are never reached; and a jump
// over nothing but a label to an identical jump is that jump.
int rule_b1(Opt &o, Line *&cur, const InsnRow &) {
  Line *b = cur;
  if (!changeable(b) || in_it(b)) return 0;
  if (b->next && b->next->is_text() && b->next->kept()) return 0;
  Line *l = b->next;
  while (l && l->is_text()) {
    if (emits_bytes(l) || l->kept()) return 0;  // data or a table follows the jump
    l = l->next;
  }
  if (!l) return 0;
  if (l->is_insn()) {
    if (!changeable(l)) return 0;
    delete_line(o, l);
    o.destructions++;
    return 1;
  }
  // l is a label: the jump can go only when falling into the label does exactly what it does.
  Line *n = l->next;
  while (n && n->is_text() && !emits_bytes(n)) n = n->next;
  if (!n || !n->is_insn() || in_it(n) || (n->uses & (kEffFlags | kEffPc))) return 0;
  if (n->row() != b->row() || n->text != b->text || n->link != b->link) return 0;
  if (!(n->defs & (kEffPc | kEffNoFallThrough))) return 0;
  cur = delete_line(o, b);
  o.destructions++;
  return 1;
}

}  // namespace kyopt
