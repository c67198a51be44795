// Label-level rules: cross-jumping (F0), loads moved into the paths that lead to a label (L2,
// L3), an instruction common to both successors of a conditional branch (L1), a store sunk out
// of a loop (S1) and a loop-invariant instruction hoisted out of a rotated loop (I3).
//
// Each rule receives a label of the chain and proves its rewrite on every path into the label:
// a remembered memory value survives only the lines memory_value_survives lets through, a moved
// flag write needs those flags dead, and kept, IT-block and side-effect lines never move.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "optimizer/rules.h"

namespace kyopt {

namespace {

bool in_it(const Line *l) { return l->extra & kExtraInIt; }
bool changeable(const Line *l) {
  return l && l->is_insn() && !is_kept(l) && !has_side_effect(l) && !in_it(l);
}
bool branch_with_label(const Line *l) { return (l->defs & kEffBranchLabel) && l->link; }
bool conditional(const Line *l) { return branch_with_label(l) && (l->uses & kEffPc); }
bool unconditional(const Line *l) {
  return branch_with_label(l) && !(l->uses & (kEffPc | kEffLr)) && !(l->defs & kEffLr) && !in_it(l);
}
// No branch at all: neither a branch to a label nor a line control does not pass.
bool no_branch(const Line *l) { return !(l->defs & (kEffBranchLabel | kEffNoFallThrough)); }
// Control can pass from the line to the next one.
bool falls_through(const Line *l) {
  return !(l->defs & (kEffBranchLabel | kEffNoFallThrough)) || (l->uses & kEffPc);
}
bool is_load(const Line *l) {
  return l->is_insn() && (l->uses & kEffMemory) && !(l->defs & kEffMemory) &&
         !(insn_row(l->row()).isa->props & kPropRegList) && !(l->defs & kEffCall);
}
bool is_store(const Line *l) {
  return l->is_insn() && (l->defs & kEffMemory) &&
         !(insn_row(l->row()).isa->props & kPropRegList) && !(l->defs & kEffCall);
}
bool stops_walk(const Line *l) {
  return (l->defs & (kEffMemory | kEffCall | kEffPc | kEffNoFallThrough)) || has_side_effect(l) ||
         (l->extra & kExtraOpaque);
}

bool phase_open(Opt &o, unsigned bit) {
  if (o.c.phase_bits & bit) return true;
  o.c.pending_phase_bits |= bit;
  o.c.phase_asked = true;
  return false;
}

// The nearest instruction before the label (labels and text lines passed over).
Line *instruction_before(Line *label) {
  for (Line *p = label->prev; p; p = p->prev)
    if (p->is_insn()) return p;
  return nullptr;
}

size_t reference_count(const Line *label) {
  label->note_read();  // asked of labels no rule asks is_label of (a branch's target)
  return label->refs ? label->refs->refs.size() : 0;
}

// A copy of an instruction: parsed anew, so its masks are fresh.
Line *copy_of(Opt &o, const Line *l) {
  Line *n = parse_line(o, line_statement(l));
  n->flags |= l->flags & kKeep;
  carry_declared_uses(l, n);
  return n;
}

Line *insert_copy_after(Opt &o, Line *after, const Line *l) {
  Line *n = insert_line_after(o, after, copy_of(o, l));
  if (n->is_insn() && (n->defs & kEffBranchLabel)) add_label_reference(o, n);
  return n;
}

bool same_insn(const Line *a, const Line *b) {
  return a->row() == b->row() && a->text == b->text && (a->flags & kKeep) == (b->flags & kKeep);
}

std::string mnemonic_of(const Line *l) { return std::string(insn_row(l->row()).isa->mnemonic); }

// The register a load writes; what it reads.
uint32_t regs_written(const Line *l) { return l->defs & kEffRegs; }

}  // namespace

// F0: the same instruction ends every path into the label: one copy after the label does.
int rule_f0(Opt &o, Line *label) {
  if (!phase_open(o, kPhaseBlock) || !label->refs || label->refs->refs.empty()) return 0;
  Line *a = instruction_before(label);
  if (a && !falls_through(a)) a = nullptr;
  // a line falling into the label that cannot be shared (a branch, a kept line) still counts as
  // a path that does not end with the candidate
  const bool a_fixed = a && !(no_branch(a) && changeable(a) && !(a->uses & kEffUse));
  Line *b = nullptr;
  int a_match = 0, a_miss = 0, b_match = 0, b_miss = a ? 1 : 0;
  const auto &refs = label->refs->refs;
  std::vector<std::pair<Line *, Line *>> jumps;  // (R, P)
  for (size_t k = refs.size(); k-- > 0;) {
    Line *r = refs[k];
    if (!r->is_insn() || !unconditional(r) || !changeable(r)) {
      a_miss++, b_miss++;
      continue;
    }
    Line *p = r->prev;
    while (p && p->is_text()) p = p->prev;
    if (!p || !p->is_insn()) return 0;  // a label between, or no instruction
    jumps.push_back({r, p});
    const bool candidate = no_branch(p) && changeable(p) && !(p->uses & kEffUse);
    if (!b) {
      if (candidate) b = p;
      else b_miss++;
    } else if (same_insn(p, b)) {
      b_match++;
    } else {
      b_miss++;
    }
    if (a_fixed) {
      a_miss++;
    } else if (!a) {
      if (candidate) a = p;
      else a_miss++;
    } else if (p == a) {
      // the candidate itself
    } else if (same_insn(p, a)) {
      a_match++;
    } else {
      a_miss++;
    }
  }
  Line *c;
  int m, k;
  if (a_match) {
    c = a, m = a_match, k = a_miss;
  } else if (b_match) {
    c = b, m = b_match, k = b_miss;
  } else {
    return 0;
  }
  if (!c) return 0;
  if (k == 0) {
    insert_copy_after(o, label, c);
    for (auto &[r, p] : jumps)
      if (p != c) {
        delete_line(o, p);
        o.destructions++;
      }
    delete_line(o, c);
    return 1;
  }
  Line *nl = new_label_before(o, c, m);
  for (auto &[r, p] : jumps) {
    if (p == c || !same_insn(p, c)) continue;
    replace_branch_target(o, r, "b", nl);
    delete_line(o, p);
    o.destructions++;
  }
  return 1;
}

// L1: the same instruction first on both successors of a conditional branch moves before it.
int rule_l1(Opt &o, Line *label) {
  if (reference_count(label) != 1) return 0;
  Line *x = instruction_before(label);
  if (!x || falls_through(x)) return 0;
  Line *b = label->refs->refs[0];
  if (!b->is_insn() || !conditional(b) || !changeable(b)) return 0;
  if (!phase_open(o, kPhaseHoist)) return 0;
  Line *n1 = next_instruction(o, label, kNextNoFollow | kNextStopAtLabel);
  Line *n2 = next_instruction(o, b, kNextNoFollow | kNextStopAtLabel);
  if (!n1 || !n2 || n1 == n2 || !changeable(n1) || !changeable(n2)) return 0;
  if (n1->defs & (b->uses | kEffCall | kEffMemory | kEffBranchLabel | kEffNoFallThrough | kEffPc))
    return 0;
  int kind = insn_row(n1->row()).isa->kind;
  if (is_it_kind(kind) || (n1->uses & kEffUse)) return 0;
  if (n1->row() != n2->row() || n1->text != n2->text) return 0;
  Line *before_b = b->prev;
  move_line_after(o, n1, before_b);
  delete_line(o, n2);
  return 1;
}

namespace {

// L3's and L2's forward walk from the label: the first load that can move, with the registers
// it may write among `candidates`. Null when none.
Line *movable_load(Opt &o, Line *label, uint32_t candidates, Line *after = nullptr) {
  uint32_t a = candidates, touched = 0;
  for (Line *n = next_instruction(o, label, kNextNoFollow | kNextStopAtLabel); n;
       n = next_instruction(o, n, kNextNoFollow | kNextStopAtLabel)) {
    if (stops_walk(n)) return nullptr;
    uint32_t w = regs_written(n);
    bool ok = is_load(n) && (w & a) && !(w & ~a) && !(n->uses & w) &&
              !(n->uses & touched & kEffRegs) && changeable(n) && !(n->defs & kEffWriteBack) &&
              !(n->defs & kEffFlags);
    if (ok && after) {
      ok = false;  // a later candidate than the one already rejected
      if (n == after) after = nullptr;
    } else if (ok) {
      return n;
    }
    a &= ~((n->uses | n->defs) & kEffRegs);
    touched |= (n->uses | n->defs) & kEffRegs;
  }
  return nullptr;
}

// Whether the value `n` loads is already in its register at the end of the path that ends at
// line `from` (the walk goes backward from it, `from` included, without collect).
bool value_present_before(Opt &o, Line *n, Line *from) {
  const uint32_t w = regs_written(n);
  const std::string_view mem = memory_operand(n);
  std::vector<Line *> passed;
  for (Line *p = from; p; p = previous_instruction(o, p, false)) {
    if (p->text == n->text && p->width == n->width && !in_it(p) &&
        (p->row() == n->row() || (is_store(p) && p->width == 0 && n->width == 0 &&
                                  insn_row(n->row()).isa->mnemonic == "ldr"))) {
      for (Line *x : passed)
        if (!memory_value_survives(o, n, x)) return false;
      return true;
    }
    if (is_store(p) && memory_operand(p) == mem) return false;
    if (p->defs & (w | n->uses) & kEffRegs) return false;
    if ((p->defs & kEffCall) || has_side_effect(p) || (p->extra & kExtraOpaque)) return false;
    passed.push_back(p);
    if (passed.size() > 4096) return false;
  }
  return false;
}

// Whether the value `n` loads is in its register on every path into line `from` (the walk
// goes backward from it, `from` excluded, across joins): each path meets the same load (or a
// word store of the register to the same place) before anything changes the register, what
// the load reads, or memory the load may read.
bool value_on_every_path(Opt &o, Line *n, Line *from) {
  const uint32_t w = regs_written(n);
  const std::string_view mem = memory_operand(n);
  const bool literal = mem.empty();
  PathWalk walk(o, from);
  Line *p = walk.back(from);
  for (;;) {
    if (!p) {
      if (!walk.joined()) return false;
      p = walk.next_path();
      if (!p) return true;
      continue;
    }
    if (p->text == n->text && p->width == n->width && !in_it(p)) {
      if (!(p->row() == n->row() || (is_store(p) && p->width == 0 && n->width == 0 &&
                                     insn_row(n->row()).isa->mnemonic == "ldr")))
        return false;
      p = walk.next_path();
      if (!p) return true;
      continue;
    }
    if (is_store(p) && memory_operand(p) == mem) return false;
    if (p->defs & (w | n->uses) & kEffRegs) return false;
    if ((p->defs & kEffCall) || has_side_effect(p) || (p->extra & kExtraOpaque)) return false;
    if (!literal && !memory_value_survives(o, n, p)) return false;
    p = walk.back(p);
  }
}

}  // namespace

// L3: a load after a label reached by one jump, whose value the path falling into the label
// already holds: it moves before the jump.
int rule_l3(Opt &o, Line *label) {
  if (reference_count(label) != 1 || label->kept()) return 0;
  Line *q = label->refs->refs[0];
  if (!q->is_insn() || !unconditional(q) || !changeable(q)) return 0;
  Line *x = instruction_before(label);
  if (!x || !falls_through(x) || x->link == label) return 0;
  if (!phase_open(o, kPhaseBlock)) return 0;
  o.c.single_ref_walk = true;
  for (Line *n = movable_load(o, label, kEffArgRegs); n;
       n = movable_load(o, label, kEffArgRegs, n)) {
    clear_pass_marks(o);
    o.c.single_ref_walk = true;
    if (!value_present_before(o, n, x)) continue;
    insert_line_after(o, q->prev, copy_of(o, n));
    delete_line(o, n);
    return 1;
  }
  return 0;
}

// L2: a load at the head of a block whose value every jump into the block already holds moves
// into the path that falls into it (or before the one jump that does not hold it).
int rule_l2(Opt &o, Line *label) {
  if (label->kept() || !label->refs || label->refs->refs.empty()) return 0;
  Line *x = instruction_before(label);
  if (!x || !falls_through(x) || x->link == label) return 0;
  if (!phase_open(o, kPhaseBlock)) return 0;
  const uint32_t candidates = 0x0DFF;
  for (Line *n = movable_load(o, label, candidates); n;
       n = movable_load(o, label, candidates, n)) {
    const uint32_t w = regs_written(n);
    Line *u = nullptr;
    bool rejected = false;
    for (Line *r : label->refs->refs) {
      if (!r->is_insn() || !branch_with_label(r) || (r->defs & (w | n->uses) & kEffRegs) ||
          (r->defs & kEffLr)) {
        rejected = true;
        break;
      }
      if (value_on_every_path(o, n, r)) continue;
      if (u || !unconditional(r) || !changeable(r)) {
        rejected = true;
        break;
      }
      u = r;
    }
    if (rejected) continue;
    if (!u) {
      insert_line_after(o, label->prev, copy_of(o, n));
      delete_line(o, n);
      return 1;
    }
    if (!value_on_every_path(o, n, label)) continue;
    insert_line_after(o, u->prev, copy_of(o, n));
    delete_line(o, n);
    return 1;
  }
  return 0;
}

// S1: a store in a loop whose slot nothing in the loop reads moves behind the back branch, so
// it runs once. The loop runs from the label to its only reference, the branch back to it; the
// body may hold if-then and if-else blocks (branches forward to labels inside the body), inner
// loops (branches back to labels inside the body), exits (branches to the label right after the
// back branch) and entries from outside into its middle (a rotated loop entered at its test).
// The store sinks when on every path to every exit the last store of the slot was this store or
// an identical one and its register was not written since; an entry counts as such a path when
// the line before it that last set a low register or touches memory stored the register there
// or loaded it from there. Then each way out leaves in memory what the moved store writes
// there: a store inside a conditional block moves only when the other paths store the same
// register to the same place as well, and a loop that may run no round moves it only when the
// slot already holds the register. The address register may be set again in the loop (a
// global's address is reloaded before each use): the reload loads one constant, so the store
// moves when that reload stands before it and before every exit on every path since the head.
// The exits are redirected to a new label before the moved store, so every way out stores once.
namespace {

// Whether q stands after the label in the list. The walk goes both ways at once, so it costs
// twice the distance between the two lines on whichever side q stands (walking forward alone
// would cross the rest of the function for every label a jump reaches from before it).
bool stands_after(const Line *label, const Line *q) {
  const Line *f = label->next, *b = label->prev;
  while (f || b) {
    if (f == q) return true;
    if (b == q) return false;
    if (f) f = f->next;
    if (b) b = b->prev;
  }
  return false;
}

struct InnerLabel {
  size_t place = 0;             // its index in LoopBody::lines
  std::vector<Line *> entries;  // branches from outside the body that enter the loop here
  bool head = false;            // a branch further on in the body returns here: an inner loop
};

struct LoopBody {
  std::vector<Line *> lines;  // instructions and inner labels, label .. q exclusive
  // per line of `lines`: a label's own index in `inner`, a branch's target's index in `inner`
  // (-1 for an exit and for every other line)
  std::vector<int> inner_of;
  std::vector<InnerLabel> inner;
  std::vector<Line *> exits;   // branches to the label after q
  const Line *exit = nullptr;  // that label
};

// The lines of the loop from the label to q (which stands after it), or false when the body is
// not one S1 can prove: a call, a line with a side effect or in an IT block, a second branch
// back to the label, a jump out of the body to anywhere but the exit label e, or an entry from
// outside that is no branch. One walk over the body; only its labels go into a map.
bool loop_body(const Line *label, const Line *q, const Line *e, LoopBody *body) {
  std::unordered_map<const Line *, int> index;  // inner label -> its index in body->inner
  std::vector<size_t> jumps;                     // places of the branches to inner labels
  for (Line *l = label->next; l != q; l = l->next) {
    if (!l) return false;
    if (l->is_text()) {
      // data or a jump table inside the loop
      if (l->text.substr(0, 4) == "\tdo." || l->text.substr(0, 4) == "\tdc.") return false;
      continue;
    }
    if (l->is_label()) {
      index.emplace(l, static_cast<int>(body->inner.size()));
      body->inner.push_back({body->lines.size(), {}, false});
      body->lines.push_back(l);
      continue;
    }
    if (!l->is_insn()) return false;
    if (has_side_effect(l) || (l->extra & (kExtraOpaque | kExtraInIt)) || (l->uses & kEffUse) ||
        (l->defs & kEffCall))
      return false;
    if (l->defs & kEffBranchLabel) {
      if (!(conditional(l) || unconditional(l)) || (l->uses & kEffLr)) return false;
      if (e && l->link == e) {
        body->exit = e;
        // an exit: redirected to the moved store later
        if (!changeable(l) || l->operand_count != 1) return false;
        body->exits.push_back(l);
      } else if (l->link == label) {
        return false;  // a second way round the loop
      } else {
        jumps.push_back(body->lines.size());
      }
    } else if (l->defs & (kEffNoFallThrough | kEffPc)) {
      return false;
    }
    body->lines.push_back(l);
  }
  body->inner_of.assign(body->lines.size(), -1);
  for (const InnerLabel &in : body->inner)
    body->inner_of[in.place] = static_cast<int>(&in - body->inner.data());
  // every jump lands on a label inside the body; one back to a label before it closes an
  // inner loop
  std::vector<const Line *> inside;  // the branches to inner labels, sorted for lookup
  for (size_t j : jumps) {
    const Line *b = body->lines[j];
    auto it = index.find(b->link);
    if (it == index.end()) return false;
    body->inner_of[j] = it->second;
    InnerLabel &in = body->inner[static_cast<size_t>(it->second)];
    if (in.place < j) in.head = true;
    inside.push_back(b);
  }
  std::sort(inside.begin(), inside.end());
  // the references of an inner label that are not branches of the body enter from outside
  for (InnerLabel &in : body->inner) {
    const Line *l = body->lines[in.place];
    if (!l->refs) continue;
    for (Line *r : l->refs->refs) {
      if (std::binary_search(inside.begin(), inside.end(), r)) continue;
      if (!r->is_insn() || !(conditional(r) || unconditional(r))) return false;
      in.entries.push_back(r);
    }
  }
  return true;
}

// Whether the slot already holds d's register where the jump r enters the loop: the last line
// before r that sets a low register or touches memory stores the register there (d itself) or
// loads it from there, and nothing after it moves the address.
bool entry_holds(Opt &o, Line *r, const Line *d, uint32_t f, uint32_t addr) {
  Line *p = r;
  for (int steps = 0; steps < 64; steps++) {
    p = previous_instruction(o, p, false);
    if (!p || (p->defs & kEffCall) || has_side_effect(p) ||
        (p->extra & (kExtraOpaque | kExtraInIt)))
      return false;
    if (p->defs & addr) return false;
    if (!((p->defs & kEffArgRegs) || ((p->uses | p->defs) & kEffMemory))) continue;
    if (p->row() == d->row() && p->text == d->text) return true;
    return is_load(p) && (p->defs & kEffRegs) == f && !(p->uses & f) && p->width == d->width &&
           !(p->defs & kEffWriteBack) && memory_operand(p) == memory_operand(d);
  }
  return false;
}

// Whether the store d can sink out of the loop: its address stays (or is reloaded with the same
// constant), nothing else in the loop may touch its slot, and every exit leaves the slot holding
// what d's register holds there.
bool store_sinks(Opt &o, const LoopBody &body, const Line *d, const Line *q) {
  const uint32_t f = register_mask(operand(d->text, 0));
  const uint32_t addr = address_registers(d);
  auto same_store = [&](const Line *l) { return l->row() == d->row() && l->text == d->text; };
  // the reload of a moving address register: every one in the loop loads the same constant
  const Line *reload = nullptr;
  bool moves = false;  // the loop writes the address register
  for (const Line *l : body.lines) {
    if (!l->is_insn() || same_store(l)) continue;
    if (l->defs & addr) {
      moves = true;
      if (!(addr & kEffRegs & ~kEffSp & ~kEffPc) || (addr & (f | kEffSp)) ||
          (addr & (addr - 1)))
        return false;  // only a single plain base register can be reloaded
      if (constant_load(l) && (l->defs & kEffRegs) == addr) {
        if (reload && !same_insn(reload, l)) return false;
        reload = l;
      }
    }
    if (!((l->uses | l->defs) & kEffMemory) || constant_load(l)) continue;  // a pool never aliases
    if ((l->defs & kEffMemory) && (insn_row(l->row()).isa->props & kPropRegList)) return false;
    if (may_alias(o, d, l)) return false;
  }
  if (moves && !reload) return false;
  // Forward over the body. `good`: on every path from the head, the slot was last stored from
  // f (with the address the reload gives) and f has not changed since; `at`: the address
  // register holds that address (always, when the loop does not write it). An inner loop's head
  // starts from what its branch back brings, assumed first and checked at the branch; a wrong
  // assumption is lowered and the body walked again (each round lowers one, so a few suffice).
  struct State {
    bool good, at;
  };
  auto meet = [](State &a, State b) {
    a.good = a.good && b.good;
    a.at = a.at && b.at;
  };
  const size_t n_inner = body.inner.size();
  std::vector<State> assumed(n_inner, State{true, true});  // what an inner head's back branch brings
  std::vector<State> at_label(n_inner);                     // met on the jumps forward to a label
  std::vector<char> jumped(n_inner);
  for (int round = 0; round < 4; round++) {
    std::fill(jumped.begin(), jumped.end(), 0);
    State s{false, !moves};
    bool reached = true, revised = false;
    for (size_t i = 0; i < body.lines.size(); i++) {
      const Line *l = body.lines[i];
      if (l->is_label()) {
        const size_t k = static_cast<size_t>(body.inner_of[i]);
        State in{true, true};
        if (reached) in = s;
        if (jumped[k]) meet(in, at_label[k]);
        for (Line *r : body.inner[k].entries)
          meet(in, {!moves && in.good && entry_holds(o, r, d, f, addr), !moves});
        if (body.inner[k].head) meet(in, assumed[k]);
        s = in;
        reached = true;
        continue;
      }
      if (!reached) continue;  // no path comes here
      if (l == d) {
        if (!s.at) return false;  // it would store elsewhere
        s.good = true;
      } else if (same_store(l)) {
        if (s.at) s.good = true;
      } else {
        if (l->defs & f) s.good = false;
        if (l->defs & addr) s.at = reload && same_insn(l, reload);
      }
      if (l->defs & kEffBranchLabel) {
        if (l->link == body.exit) {
          if (!s.good || !s.at) return false;
        } else {
          const size_t k = static_cast<size_t>(body.inner_of[i]);
          if (body.inner[k].place < i) {  // back to an inner head
            State &a = assumed[k];
            if ((a.good && !s.good) || (a.at && !s.at)) {
              meet(a, s);
              revised = true;
            }
          } else if (!jumped[k]) {
            at_label[k] = s;
            jumped[k] = 1;
          } else {
            meet(at_label[k], s);
          }
        }
        if (unconditional(l)) reached = false;
      }
    }
    if (revised) continue;
    // leaving through the back branch's fall-through
    return !conditional(q) || (reached && s.good && s.at);
  }
  return false;
}

}  // namespace

int rule_s1(Opt &o, Line *label) {
  if (reference_count(label) != 1) return 0;
  Line *q = label->refs->refs[0];
  if (!q->is_insn() || !changeable(q) || !(conditional(q) || unconditional(q))) return 0;
  if (!stands_after(label, q)) return 0;  // a jump forward, no loop
  Line *e = q->next;
  while (e && e->is_text()) e = e->next;
  if (e && !e->is_label()) e = nullptr;
  LoopBody body;
  if (!loop_body(label, q, e, &body)) return 0;
  if (unconditional(q) && body.exits.empty()) return 0;  // no way out of the loop
  // the candidates: the last plain store of each low register, the latest first
  std::vector<Line *> candidates;
  uint32_t seen = 0;
  for (size_t k = body.lines.size(); k-- > 0;) {
    Line *d = body.lines[k];
    if (!d->is_insn() || !is_store(d) || !changeable(d) ||
        (d->defs & (kEffWriteBack | kEffRegs)) || memory_operand(d).empty())
      continue;
    const uint32_t f = register_mask(operand(d->text, 0));
    if (!(f & kEffArgRegs) || (seen & f)) continue;
    seen |= f;
    candidates.push_back(d);
  }
  if (candidates.empty() || !phase_open(o, kPhaseBlock)) return 0;
  for (Line *d : candidates) {
    if (!store_sinks(o, body, d, q)) continue;
    move_line_after(o, d, q);
    if (!body.exits.empty()) {
      Line *nl = new_label_before(o, d, static_cast<int>(body.exits.size()));
      for (Line *x : body.exits) replace_branch_target(o, x, mnemonic_of(x), nl);
    }
    return 1;
  }
  return 0;
}

namespace {

// Whether every path backward from the label t (not through t's own references) reaches line n
// without a line that writes one of `bad` or calls.
bool every_path_back_reaches(Opt &o, Line *t, Line *n, uint32_t bad) {
  clear_pass_marks(o);
  o.c.single_ref_walk = true;
  pop_pending_label(o, true);
  mark_label(o.c, t, kMarkWalk);  // the jump into the loop is not one of its paths
  Line *p = previous_instruction(o, t, true);
  for (int steps = 0; steps < 100000; steps++) {
    if (!p) return false;
    if (p == n) {
      p = pop_pending_label(o, false);
      if (!p) return true;
      if (!p->is_insn()) return false;
      if (p == n) continue;
    }
    if ((p->defs & bad) || (p->defs & kEffCall) || has_side_effect(p)) return false;
    p = previous_instruction(o, p, true);
  }
  return false;
}

}  // namespace

// I3: an instruction at the head of a rotated loop that computes the same value on every
// iteration moves before the jump into the loop.
int rule_i3(Opt &o, Line *label) {
  if (reference_count(label) != 1) return 0;
  Line *x = instruction_before(label);
  if (!x || !unconditional(x) || !changeable(x)) return 0;
  Line *t = x->link;
  if (reference_count(t) != 1 || t == label) return 0;
  if (!phase_open(o, kPhaseBlock)) return 0;
  uint32_t a = 0x0DFF;
  Line *back = nullptr;
  for (Line *l = next_instruction(o, t, kNextNoFollow | kNextStopAtLabel); l;
       l = next_instruction(o, l, kNextNoFollow | kNextStopAtLabel)) {
    if (branch_with_label(l)) {
      back = l;
      break;
    }
    a &= ~((l->uses | l->defs) & kEffRegs);
  }
  if (!back || !conditional(back) || back->link != label || label->refs->refs[0] != back) return 0;
  uint32_t touched = 0;
  for (Line *n = next_instruction(o, label, kNextNoFollow | kNextStopAtLabel); n;
       n = next_instruction(o, n, kNextNoFollow | kNextStopAtLabel)) {
    if (stops_walk(n) || (n->defs & 0x2)) return 0;
    uint32_t w = regs_written(n);
    bool candidate = !(n->uses & kEffMemory) && !(n->uses & w) && (w & a) && !(w & ~a) &&
                     !(n->uses & touched & kEffRegs) && changeable(n) && !(n->uses & kEffUse) &&
                     !(n->defs & (kEffWriteBack | kEffCall));
    // a flag write moves only when nobody reads those flags, in the loop or at the jump
    if (candidate && (n->defs & kEffFlags))
      candidate = n->next &&
                  registers_dead_after_clean(o, n->next, kEffFlags) &&
                  registers_dead_after_clean(o, x, kEffFlags);
    if (candidate && every_path_back_reaches(o, t, n, (w | n->uses) & kEffRegs) &&
        registers_dead_after_clean(o, x, w)) {
      insert_line_after(o, x->prev, copy_of(o, n));
      delete_line(o, n);
      return 1;
    }
    a &= ~((n->uses | n->defs) & kEffRegs);
    touched |= (n->uses | n->defs) & kEffRegs;
  }
  return 0;
}

}  // namespace kyopt
