// Load, store and stack rules: repeated load pairs, movw/movt constants, loads retargeted to r0,
// dead stores, word pairs, address increments folded into the access, push/pop pairs and
// merges, stack allocation by push and addresses of locals in M0 mode.
//
// Every rule proves what it changes from the flow: a remembered memory value survives only the
// lines memory_value_survives lets through, a rule that adds, removes or moves a flag write does
// so only where the flags are dead, and no kept, IT-block or side-effect line is touched (I1's
// kept load aside). In M0 mode a line is rewritten only into a form kyasm accepts there.
#include <algorithm>
#include <string>

#include "optimizer/rules.h"

namespace kyopt {

namespace {

std::string_view mnemonic(const Line *l) { return insn_row(l->row()).isa->mnemonic; }
bool in_it(const Line *l) { return l->extra & kExtraInIt; }
bool changeable(const Line *l) { return l->is_insn() && !is_kept(l) && !has_side_effect(l); }
bool reg_list(const Line *l) { return insn_row(l->row()).isa->props & kPropRegList; }
bool is_call(const Line *l) { return l->defs & kEffCall; }
bool is_load(const Line *l) {
  return l->is_insn() && (l->uses & kEffMemory) && !(l->defs & kEffMemory) && !reg_list(l) &&
         !is_call(l);
}
bool is_store(const Line *l) {
  return l->is_insn() && (l->defs & kEffMemory) && !reg_list(l) && !is_call(l);
}
bool branches(const Line *l) { return l->defs & (kEffBranchLabel | kEffNoFallThrough | kEffPc); }

// A rule that needs a phase asks for it and waits.
bool phase_open(Opt &o, unsigned bit) {
  if (o.c.phase_bits & bit) return true;
  o.c.pending_phase_bits |= bit;
  o.c.phase_asked = true;
  return false;
}

// The instruction directly before `l` in the list: only text lines between, no label.
Line *straight_prev(Line *l) {
  for (Line *p = l->prev; p; p = p->prev) {
    if (p->is_label()) return nullptr;
    if (p->is_insn()) return p;
  }
  return nullptr;
}
Line *straight_next(Line *l) {
  for (Line *n = l->next; n; n = n->next) {
    if (n->is_label()) return nullptr;
    if (n->is_insn()) return n;
  }
  return nullptr;
}

// Register of the first operand (0 when it names none).
uint32_t first_register(const Line *l) { return register_mask(operand(l->text, 0)); }

// Everything of the operand text after the first operand (with its comma), "" when none.
std::string_view after_first_operand(const Line *l) {
  std::string_view t = l->text;
  std::string_view first = operand(t, 0);
  size_t at = t.find(first);
  size_t end = at == std::string_view::npos ? t.size() : at + first.size();
  return t.substr(end);
}

// The plain number of an immediate operand "#n" (or "n"); false when it is none.
bool immediate(std::string_view text, long *v) {
  if (!text.empty() && text[0] == '#') text.remove_prefix(1);
  size_t used = 0;
  return read_number(text, v, &used) && used == text.size();
}

// The inside of a register list "{...}".
std::string_view list_inside(const Line *l) {
  std::string_view t = l->text;
  size_t open = t.find('{'), close = t.find('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
  return t.substr(open + 1, close - open - 1);
}

// The registers a register list names ("{r0,r4-r6,lr}").
uint32_t list_mask(const Line *l) {
  uint32_t mask = 0;
  for (std::string_view item : split_operands(list_inside(l))) {
    size_t dash = item.find('-');
    if (dash == std::string_view::npos) {
      mask |= register_mask(item);
      continue;
    }
    uint32_t lo = register_mask(item.substr(0, dash)), hi = register_mask(item.substr(dash + 1));
    if (!lo || !hi || hi < lo) return 0;
    for (uint32_t r = lo; r && r <= hi; r <<= 1) mask |= r;
  }
  return mask;
}

// Parses a new line and inserts it after `after`, giving it the keep flag of `like`.
Line *insert_new(Opt &o, Line *after, const std::string &statement, const Line *like) {
  Line *n = parse_line(o, statement);
  if (like) n->flags |= like->flags & kKeep;
  insert_line_after(o, after, n);
  if (n->is_insn() && (n->defs & kEffBranchLabel)) add_label_reference(o, n);
  return n;
}

// In M0 mode a rewrite must give a line kyasm encodes there.
bool acceptable(Opt &o, const std::string &statement) {
  if (!o.m0_mode) return true;
  Line *probe = parse_line(o, statement);
  bool ok = probe->is_insn() && is_m0_form(probe);
  delete probe;
  return ok;
}

using rule_util::dead_after;

}  // namespace

// L0: a load through the register it loads, right after the line that set that register, both
// repeating an identical pair whose values still hold: the second pair goes.
int rule_l0(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (!is_load(c) || !changeable(c) || (c->defs & kEffWriteBack)) return 0;
  uint32_t d = c->defs & kEffRegs;
  if (!d || !(c->uses & d)) return 0;
  Line *p = straight_prev(c);
  if (!p || !changeable(p) || !(p->defs & d) || (p->uses & d) || (p->defs & kEffMemory)) return 0;
  if ((p->defs | c->defs) & (kEffFlags | kEffCall | kEffSp | kEffPc)) return 0;
  o.c.single_ref_walk = true;
  const uint32_t reads = (c->uses | p->uses) & kEffRegs;
  std::string_view pmem = memory_operand(p);
  std::vector<Line *> passed;
  for (Line *w = previous_instruction(o, p, false); w; w = previous_instruction(o, w, false)) {
    if (!pmem.empty() && is_store(w) && memory_operand(w) == pmem) return 0;
    if (w->defs & reads) {
      if (w->row() != c->row() || w->text != c->text || in_it(w)) return 0;
      Line *wp = straight_prev(w);
      if (!wp || wp->row() != p->row() || wp->text != p->text || in_it(wp)) return 0;
      // the memory both earlier loads read must be the same now
      for (Line *x : passed) {
        if (!memory_value_survives(o, w, x)) return 0;
        if ((wp->uses & kEffMemory) && !memory_value_survives(o, wp, x)) return 0;
      }
      delete_line(o, p);
      cur = delete_line(o, c);
      o.destructions += 2;
      return 1;
    }
    if (is_call(w) || has_side_effect(w) || (w->extra & kExtraOpaque)) return 0;
    passed.push_back(w);
    if (passed.size() > 4096) return 0;
  }
  return 0;
}

// L5: a movw/movt pair building a value a register already holds, or one close to it.
int rule_l5(Opt &o, Line *&cur, const InsnRow &) {
  Line *w = cur;
  if (!changeable(w) || in_it(w)) return 0;
  uint32_t r = w->defs & kEffRegs;
  if (!r) return 0;
  if (dead_after(o, w, r)) {
    cur = delete_line(o, w);
    o.destructions++;
    return 1;
  }
  Line *t = straight_next(w);
  if (!t || t->row() != op().movt || !changeable(t) || in_it(t) || first_register(t) != r)
    return 0;
  std::string_view wv = operand(w->text, 1), tv = operand(t->text, 1);
  long lo = 0, hi = 0;
  const bool numbers = immediate(wv, &lo) && immediate(tv, &hi);
  long value = numbers ? (hi << 16) + lo : 0;
  // back to the line that last wrote the register, undoing immediate adds on the way
  long shift = 0;
  o.c.single_ref_walk = true;
  Line *x = previous_instruction(o, w, false);
  for (; x; x = previous_instruction(o, x, false)) {
    if (is_call(x) || has_side_effect(x) || (x->extra & kExtraOpaque)) return 0;
    if (!(x->defs & r)) continue;
    if (x->row() == op().movt) break;
    if (!numbers || in_it(x)) return 0;
    std::string_view mx = mnemonic(x);
    long n = 0;
    if ((mx == "add" || mx == "adds" || mx == "sub" || mx == "subs" || mx == "addw" ||
         mx == "subw") &&
        x->operand_count == 2 && first_register(x) == r && immediate(operand(x->text, 1), &n)) {
      shift += (mx[0] == 'a') ? n : -n;
      continue;
    }
    if ((x->defs & kEffWriteBack) && (is_load(x) || is_store(x)) && !(is_load(x) && (x->defs & r & ~address_registers(x)))) {
      std::string_view m = memory_operand(x);
      std::string_view rest = x->text;
      long n2 = 0;
      // post-index "[rX],#n" or pre-index "[rX,#n]!"
      size_t close = rest.find(']');
      if (close != std::string_view::npos && close + 1 < rest.size() && rest[close + 1] == ',') {
        if (!immediate(rest.substr(close + 2), &n2)) return 0;
      } else if (m.size() > 2 && m.back() == '!') {
        std::string_view inner = m.substr(1, m.size() - 3);
        if (!immediate(operand(inner, 1), &n2)) return 0;
      } else {
        return 0;
      }
      shift += n2;
      continue;
    }
    return 0;
  }
  if (!x || !changeable(x) || in_it(x) || first_register(x) != r) return 0;
  Line *xw = straight_prev(x);
  if (!xw || xw->row() != op().movw || first_register(xw) != r || in_it(xw)) return 0;
  std::string_view xwv = operand(xw->text, 1), xtv = operand(x->text, 1);
  long d = 0;
  if (numbers) {
    long lo2 = 0, hi2 = 0;
    if (!immediate(xwv, &lo2) || !immediate(xtv, &hi2)) return 0;
    long held = (hi2 << 16) + lo2 + shift;
    d = static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(value - held)));
  } else if (xwv != wv || xtv != tv) {
    return 0;
  }
  if (d != 0) {
    if (d < -4096 || d > 4095) return 0;
    std::string s = std::string(d > 0 ? "add " : "sub ") + register_name(r) + ",#" +
                    std::to_string(d > 0 ? d : -d);
    if (!acceptable(o, s)) return 0;
    insert_new(o, t, s, w);
    o.destructions++;
    o.modifications++;
  } else {
    o.destructions += 2;
  }
  delete_line(o, w);
  cur = delete_line(o, t);
  return 1;
}

// I1: a load through its own destination loads r0 instead when the value is only passed on by
// one line that can name r0 in its place.
int rule_i1(Opt &o, Line *&cur, const InsnRow &) {
  Line *ld = cur;
  if (!is_load(ld) || has_side_effect(ld) || (ld->extra & (kExtraOpaque | kExtraInIt))) return 0;
  uint32_t d = ld->defs & kEffRegs;
  if (!d || d == 1 || !(ld->uses & d) || (ld->defs & kEffWriteBack) || (d & ~0xFFu)) return 0;
  if (!phase_open(o, kPhaseLate)) return 0;
  const uint32_t r0 = 1;
  Line *n = ld;
  for (;;) {
    n = next_instruction(o, n, kNextNoFollow | kNextStopAtLabel);
    if (!n) return 0;
    if (n->uses & d) break;
    if ((n->uses & r0) || (n->defs & (d | r0)) || has_side_effect(n) || (n->extra & kExtraOpaque))
      return 0;
    if (n->defs & (kEffNoFallThrough | kEffCall)) return 0;
    if (n->defs & kEffBranchLabel) {
      if (!(n->uses & kEffPc) || !n->link) return 0;  // only a conditional branch is passed
      if (!registers_dead_after_clean(o, n->link, d | r0)) return 0;
    }
  }
  if (!changeable(n) || in_it(n) || first_register(n) != d || (n->uses & r0)) return 0;
  if (n->defs & (kEffBranchLabel | kEffNoFallThrough | kEffCall)) return 0;
  if (!dead_after(o, n, d | r0)) return 0;
  std::string ns = std::string(mnemonic(n)) + " r0" + std::string(after_first_operand(n));
  std::string ls = std::string(mnemonic(ld)) + " r0," + std::string(memory_operand(ld));
  Line *probe = parse_line(o, ns);
  bool reads_d = probe->uses & d;
  delete probe;
  if (reads_d || !acceptable(o, ns) || !acceptable(o, ls)) return 0;
  replace_line(o, n, ns);
  cur = replace_line(o, ld, ls);
  o.modifications += 2;
  return 1;
}

namespace {

// S2's forward walk from c to the later identical line: the lines in between in the order the
// walk meets them (the later line last), or empty when none is found. The walk follows the
// fall-through past conditional branches (a path that leaves does not reach the later line),
// follows an unconditional branch to a label that has no other predecessor, and passes a label
// only when every branch to it was met on the way: so every path from c to the later line runs
// through lines of the walk only, and nothing else enters between. The labels passed go to
// `passed`: a branch to one of them stays on the way to the later line.
std::vector<Line *> s2_walk(Opt &o, Line *c, std::vector<const Line *> *passed) {
  std::vector<Line *> seq;
  std::vector<const Line *> branches;  // conditional branches met
  auto closed = [&](const Line *label) {
    if (!label->refs) return true;
    for (const Line *r : label->refs->refs) {
      bool met = false;
      for (const Line *b : branches) met = met || b == r;
      if (!met) return false;
    }
    return true;
  };
  Line *l = c->next;
  while (l && seq.size() < 256) {
    if (l->is_text()) {
      l = l->next;
      continue;
    }
    if (l->is_label()) {
      if (!closed(l)) break;
      passed->push_back(l);
      l = l->next;
      continue;
    }
    if (is_call(l) || (l->defs & (kEffSp | kEffNoFallThrough)) || has_side_effect(l) ||
        (l->extra & kExtraOpaque) || l->row() == op().tbb || l->row() == op().tbh)
      break;
    if (l == c) break;  // round a loop back to the line itself
    seq.push_back(l);
    if (l->row() == c->row() && l->text == c->text) return seq;
    if (l->defs & kEffBranchLabel) {
      if (!l->link || (l->uses & kEffLr) || (l->defs & kEffLr)) break;
      if (l->uses & kEffPc) {
        branches.push_back(l);
        l = l->next;
        continue;
      }
      // an unconditional jump: on to its label when nothing else leads there
      if (!rule_util::single_predecessor(l->link) || (l->link->flags & kMarkWalk)) break;
      mark_label(o.c, l->link, kMarkWalk);
      passed->push_back(l->link);
      l = l->link->next;
      continue;
    }
    if (l->defs & kEffPc) break;
    l = l->next;
  }
  return {};
}

// The line before l in a chain: the instruction just before it, or where l follows a label
// that only a jump reaches (nothing falls into it, the one reference is an unconditional
// branch), the instruction before that jump: every path to l runs through it.
Line *chain_prev(Line *l) {
  for (int jumps = 0; jumps < 8; jumps++) {
    Line *p = l->prev;
    while (p && p->is_text()) p = p->prev;
    if (!p) return nullptr;
    if (p->is_insn()) return p;
    if (!p->is_label() || !rule_util::single_predecessor(p)) return nullptr;
    Line *r = p->refs->refs[0];
    if (!r->is_insn() || r->link != p || !rule_util::is_unconditional_branch(r) || in_it(r))
      return nullptr;
    l = r;
  }
  return nullptr;
}

// The lines before l on every path into it, one per path: chain_prev's line, or where l follows
// a join (a label reached by falling into it and by branches, or by several branches), the line
// before each branch and the line that falls into the label. False when a path cannot be
// followed or there are more than 8.
bool chain_prevs(Line *l, std::vector<Line *> *out) {
  if (Line *p = chain_prev(l)) {
    out->push_back(p);
    return true;
  }
  Line *label = l->prev;
  while (label && label->is_text()) label = label->prev;
  if (!label || !label->is_label() || !label->refs || label->refs->refs.empty()) return false;
  Line *x = label->prev;
  while (x && x->is_text()) x = x->prev;
  if (!x || !x->is_insn()) return false;
  if (!(x->defs & (kEffBranchLabel | kEffNoFallThrough)) || (x->uses & kEffPc)) out->push_back(x);
  else if (!rule_util::is_unconditional_branch(x) || in_it(x)) return false;
  for (Line *r : label->refs->refs) {
    if (!r->is_insn() || r->link != label || in_it(r) ||
        !(rule_util::is_unconditional_branch(r) || rule_util::is_conditional_branch(r)))
      return false;
    Line *p = chain_prev(r);
    if (!p || out->size() >= 8) return false;
    out->push_back(p);
  }
  return true;
}

}  // namespace

// S2: a later line identical to the current one, fed by a chain of lines identical to the
// chain that feeds the current one, from inputs nobody changed in between: the later chain
// computes what the registers already hold, and goes. The walk to the later line passes
// branches and joins as s2_walk allows; the chains are compared line by line backward, across
// labels that only a jump reaches and across joins whose paths all end in the chain's line.
// A line of the later chain before a join also runs on the paths that reach the join another
// way: nothing after the later chain's first line may read what the chain writes (it would see
// the first chain's value instead) or branch off the way to the later line.
int rule_s2(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (!changeable(c) || in_it(c) || (c->defs & (kEffSp | kEffPc | kEffCall | kEffMemory)))
    return 0;
  const uint32_t dest = c->defs & kEffRegs;
  if (!dest || (c->defs & kEffWriteBack) || (c->uses & (kEffFlags | kEffUse))) return 0;
  if (is_load(c)) {
    if (!(c->uses & dest)) return 0;
  } else if (c->width != 0 || (!(c->uses & dest) && c->operand_count != 2)) {
    return 0;
  }
  // the later identical line and what lies between
  std::vector<const Line *> passed;
  const std::vector<Line *> seq = s2_walk(o, c, &passed);
  if (seq.empty()) return 0;
  Line *h = seq.back();
  if (!changeable(h)) return 0;
  auto position = [&](const Line *x) {
    for (size_t i = 0; i < seq.size(); i++)
      if (seq[i] == x) return i;
    return seq.size();
  };
  auto was_passed = [&](const Line *label) {
    for (const Line *x : passed)
      if (x == label) return true;
    return false;
  };
  // grow the two chains backward, step by step, until the inputs of the chain are untouched
  // from the start of the first chain to the start of the second. A step of either chain may
  // cross a join: it holds then the identical lines that end each path into it.
  std::vector<std::vector<Line *>> first{{c}};
  std::vector<std::vector<Line *>> second{{h}};
  std::vector<const Line *> chained{c, h};  // every line of both chains
  auto in_second = [&](const Line *x) {
    for (const auto &step : second)
      for (const Line *y : step)
        if (y == x) return true;
    return false;
  };
  for (int k = 0; k < 8; k++) {
    uint32_t inputs = 0, written = 0, flags = 0;
    for (size_t i = first.size(); i-- > 0;) {  // oldest first; a step's lines are identical
      const Line *f = first[i][0];
      inputs |= f->uses & kEffRegs & ~written;
      written |= f->defs & kEffRegs;
      flags |= f->defs & kEffFlags;
    }
    bool ok = !(inputs & (kEffSp | kEffPc));
    // the second chain's earliest line in the walk; the walk's edges all go forward, so what
    // stands before it never runs after a line of the second chain
    size_t start = seq.size();
    for (const auto &step : second)
      for (const Line *y : step) start = std::min(start, position(y));
    if (start == seq.size()) return 0;
    // the lines between the chains: the first chain up to c (a step's first line stands for
    // the step), then the walk's lines that are not the second chain's
    std::vector<Line *> between;
    for (size_t i = first.size(); i-- > 0;) between.push_back(first[i][0]);
    uint32_t between_writes = 0, changed = 0;
    for (Line *l : between) between_writes |= l->defs & kEffRegs;
    for (size_t i = 0; i + 1 < seq.size(); i++) {
      Line *l = seq[i];
      if (in_second(l)) continue;
      if (i > start) {
        // on a path through a line of the second chain: it must not see what that line wrote,
        // nor leave the way to h (where the first chain's value would arrive instead)
        if (l->uses & (written | flags)) return 0;
        if ((l->defs & (kEffBranchLabel | kEffNoFallThrough)) && !was_passed(l->link)) return 0;
      }
      between.push_back(l);
      between_writes |= l->defs & kEffRegs;
      changed |= l->defs & kEffRegs;
    }
    if (ok && !(inputs & between_writes)) {
      // what the first chain leaves must still stand at the end of the second, or be dead
      uint32_t must_be_dead = (written & changed) | flags;
      // a load of the first chain and its twin read the same address (the chains compute it
      // alike from the same inputs): only memory written between the two may differ
      bool memory_ok = true;
      for (size_t i = 0; i < first.size(); i++) {
        if (!(first[i][0]->uses & kEffMemory)) continue;
        for (Line *ld : first[i]) {
          bool after = false;
          for (Line *x : between) {
            if (after && ((x->defs & kEffCall) || has_side_effect(x) ||
                          (x->extra & kExtraOpaque) ||
                          ((x->defs & kEffMemory) && may_alias(o, ld, x))))
              memory_ok = false;
            after = after || x == first[i][0];
          }
        }
      }
      if (memory_ok && (!must_be_dead || dead_after(o, h, must_be_dead))) {
        for (const auto &step : second)
          for (Line *l : step) {
            Line *next = delete_line(o, l);
            if (l == h) cur = next;
            o.destructions++;
          }
        return 1;
      }
    }
    // the step before in the second chain: the line before each line of this step on every
    // path into it, all identical
    std::vector<Line *> phs;
    for (Line *m : second.back()) {
      std::vector<Line *> before;
      if (!chain_prevs(m, &before)) return 0;
      for (Line *x : before) {
        bool known = false;
        for (const Line *y : phs) known = known || y == x;
        if (known) continue;
        if (phs.size() >= 8 || x == c || position(x) == seq.size() || !changeable(x) ||
            (!phs.empty() && (x->row() != phs[0]->row() || x->text != phs[0]->text)))
          return 0;
        for (const Line *y : chained)
          if (y == x) return 0;
        phs.push_back(x);
      }
    }
    if (phs.empty()) return 0;
    const Line *ph = phs[0];
    // the step before in the first chain: the lines before each line of this step (paths that
    // met at a join before may part again; where they share the line, it counts once)
    std::vector<Line *> pcs;
    for (Line *m : first.back()) {
      std::vector<Line *> before;
      if (!chain_prevs(m, &before)) return 0;
      for (Line *pc : before) {
        bool known = false;
        for (const Line *x : pcs) known = known || x == pc;
        if (known) continue;
        if (pcs.size() >= 8 || pc->row() != ph->row() || pc->text != ph->text || in_it(pc) ||
            (pc->defs & (kEffMemory | kEffCall | kEffSp | kEffPc)) ||
            (pc->defs & kEffWriteBack) || (pc->uses & (kEffUse | kEffFlags)) ||
            position(pc) != seq.size())
          return 0;
        for (const Line *x : chained)
          if (x == pc) return 0;  // round a loop into the chains themselves
        pcs.push_back(pc);
      }
    }
    chained.insert(chained.end(), pcs.begin(), pcs.end());
    chained.insert(chained.end(), phs.begin(), phs.end());
    first.push_back(std::move(pcs));
    second.push_back(std::move(phs));
  }
  return 0;
}

// S3: a store whose memory is written again, or released with the frame, before anything reads
// it.
int rule_s3(Opt &o, Line *&cur, const InsnRow &) {
  Line *s = cur;
  if (!is_store(s) || !changeable(s) || in_it(s) || (s->defs & (kEffRegs | kEffWriteBack)))
    return 0;
  std::string_view mem = memory_operand(s);
  if (mem.empty() || mem.back() == '!') return 0;
  const uint32_t base = address_registers(s);
  const bool through_sp = base == kEffSp;
  if (through_sp && !phase_open(o, kPhaseLate)) return 0;
  long offset = through_sp ? stack_offset(o, mem) : -1;
  for (Line *l = next_instruction(o, s, 0); l; l = next_instruction(o, l, 0)) {
    if (is_call(l) || has_side_effect(l) || (l->extra & (kExtraOpaque | kExtraInIt))) return 0;
    if (l->uses & kEffUse) continue;
    if ((l->defs & kEffBranchLabel) && !(l->defs & kEffNoFallThrough)) {
      if (l->uses & (kEffPc | kEffLr) || !l->link) return 0;  // two paths to prove
      continue;  // a jump: the walk follows it
    }
    bool access = (l->uses | l->defs) & kEffMemory;
    // 1. the end of the region
    if ((l->defs & base) || (l->defs & kEffPc) || (l->defs & kEffNoFallThrough) ||
        ((l->defs & kEffSp) && !access)) {
      if (!through_sp || offset < 0) return 0;
      // the frame is released: the slot must lie inside what this line gives back, and the
      // function returns right after it
      Line *ret = l;
      if (!(l->defs & kEffNoFallThrough)) {
        long n = 0;
        if (mnemonic(l) != "add" || l->operand_count != 2 || first_register(l) != kEffSp ||
            !immediate(operand(l->text, 1), &n))
          return 0;
        int size = s->width == 1 ? 1 : s->width == 2 ? 2 : s->width == 3 ? 8 : 4;
        if (offset + size > n) return 0;
        ret = straight_next(l);
        if (!ret || !(ret->defs & kEffNoFallThrough) || (ret->defs & kEffBranchLabel)) return 0;
        if ((ret->uses & kEffMemory) && !reg_list(ret)) return 0;
      } else {
        return 0;  // a return with the slot still in the frame: the caller's area, keep it
      }
      Line *before = previous_instruction(o, s, false);
      cur = delete_line(o, s);
      o.destructions++;
      if (before) remove_dead_setters(o, before);
      return 1;
    }
    // 2. a read of the slot, or one that may be
    if (access && (l->uses & kEffMemory) && may_alias(o, s, l)) return 0;
    if (o.m0_mode && (l->uses & kEffSp) && !access) return 0;  // the slot's address escapes
    // 3. written again first
    if (is_store(l) && memory_operand(l) == mem && l->width == s->width &&
        !(l->defs & kEffWriteBack)) {
      cur = delete_line(o, s);
      o.destructions++;
      return 1;
    }
    if (access && (l->defs & kEffMemory) && reg_list(l)) return 0;
  }
  return 0;
}

// D0: two word accesses to neighbouring words through one base become one doubleword access.
int rule_d0(Opt &o, Line *&cur, const InsnRow &) {
  if (o.m0_mode) return 0;
  Line *a = cur;
  if (!(is_load(a) || is_store(a)) || !changeable(a) || in_it(a) || a->width != 0) return 0;
  std::string_view am = mnemonic(a);
  if (am != "ldr" && am != "str") return 0;
  if (!phase_open(o, kPhaseLate)) return 0;
  uint32_t d = first_register(a);
  if (!d || (is_load(a) && (a->uses & d)) || (a->defs & kEffWriteBack)) return 0;
  std::string_view mem = memory_operand(a);
  if (mem.empty()) return 0;
  long off = stack_offset(o, mem);
  if (off < 0 || off > 1023 || off % 4) return 0;
  Line *b = straight_next(a);
  if (!b || b->row() != a->row() || !changeable(b) || in_it(b) || (b->defs & kEffWriteBack))
    return 0;
  std::string_view bmem = memory_operand(b);
  if (bmem.empty()) return 0;
  std::string_view abase = operand(mem.substr(1), 0), bbase = operand(bmem.substr(1), 0);
  if (bmem.empty() || abase != bbase) return 0;
  long boff = stack_offset(o, bmem);
  if (boff != off + 4 && boff != off - 4) return 0;
  uint32_t e = first_register(b);
  if (!e || e == d || (e & (kEffSp | kEffPc)) || (d & (kEffSp | kEffPc))) return 0;
  if (is_load(a) && (address_registers(b) & d)) return 0;  // the first load changes b's base
  if (is_load(b) && (b->uses & e)) return 0;
  Line *low = boff > off ? a : b, *high = boff > off ? b : a;
  std::string s = std::string(am) + "d " + register_name(first_register(low)) + "," +
                  register_name(first_register(high)) + "," + std::string(memory_operand(low));
  insert_new(o, b, s, a);
  delete_line(o, a);
  cur = delete_line(o, b);
  o.destructions++;
  return 1;
}

namespace {

// P0 and P1 read "add rD,#n" (sub: n negated); false when the line is not of that form.
bool increment(const Line *l, uint32_t *rd, long *n) {
  std::string_view m = mnemonic(l);
  if (m != "add" && m != "adds" && m != "addw" && m != "sub" && m != "subs" && m != "subw")
    return false;
  if (l->operand_count != 2 || (l->uses & kEffPc) || in_it(l)) return false;
  *rd = first_register(l);
  if (!*rd || *rd == kEffPc) return false;
  if (!immediate(operand(l->text, 1), n)) return false;
  if (m[0] == 's') *n = -*n;
  return true;
}

// The line's memory operand rewritten with another base and offset text ("" for none).
std::string rebase(const Line *l, std::string_view base, std::string_view offset) {
  std::string_view t = l->text;
  std::string_view mem = memory_operand(l);
  size_t at = t.find(mem);
  std::string m = "[";
  m.append(base);
  if (!offset.empty()) m.append(",").append(offset);
  m += "]";
  return std::string(mnemonic(l)) + " " + std::string(t.substr(0, at)) + m +
         std::string(t.substr(at + mem.size()));
}

}  // namespace

// P0: an access through a copy of a register the line before incremented: the access goes
// through the register itself, and the increment follows it.
int rule_p0(Opt &o, Line *&cur, const InsnRow &) {
  Line *a = cur;
  uint32_t rd = 0;
  long n = 0;
  if (!changeable(a) || !increment(a, &rd, &n) || rd == kEffSp) return 0;
  if (n < -256 || (o.m0_mode && (n < -255 || n > 255))) return 0;
  Line *mv = straight_prev(a);
  if (!mv || mv->row() != op().mov || !changeable(mv) || in_it(mv) || mv->operand_count != 2)
    return 0;
  if (register_mask(operand(mv->text, 1)) != rd) return 0;
  uint32_t rx = first_register(mv);
  if (!rx || rx == rd || (rx & (kEffSp | kEffPc))) return 0;
  Line *acc = a;
  for (;;) {
    acc = next_instruction(o, acc, kNextNoFollow | kNextStopAtLabel);
    if (!acc) return 0;
    if (is_call(acc) || branches(acc) || has_side_effect(acc) || (acc->extra & kExtraOpaque))
      return 0;
    if (acc->uses & rx) break;
    if ((acc->uses | acc->defs) & rd) return 0;
    if (acc->defs & rx) return 0;
  }
  if (!(is_load(acc) || is_store(acc)) || !changeable(acc) || in_it(acc)) return 0;
  if ((acc->defs & kEffWriteBack) || memory_operand(acc) != "[" + std::string(register_name(rx)) + "]")
    return 0;
  if (is_store(acc) && (first_register(acc) & rx)) return 0;
  if ((acc->uses | acc->defs) & rd) return 0;  // the access must not see the new value
  if (((acc->uses & ~rx) | acc->defs) & rx & kEffRegs) return 0;
  const bool sets_flags = a->defs & kEffFlags & ~insn_row(a->row()).isa->flags_kept;
  // the increment's flags are no longer set where it stood
  if ((a->defs & kEffFlags) && !flags_dead(o, a)) return 0;
  std::string rdn = register_name(rd);
  std::string access_text, inc_text;
  if (o.m0_mode) {
    access_text = rebase(acc, rdn, "");
    inc_text = (n < 0 ? "subs " : "adds ") + rdn + ",#" + std::to_string(n < 0 ? -n : n);
    if (!acceptable(o, access_text) || !acceptable(o, inc_text)) return 0;
    if (!flags_dead(o, acc)) return 0;  // the flags the moved increment writes
  } else {
    std::string s = std::string(mnemonic(acc)) + " ";
    std::string_view t = acc->text;
    std::string_view mem = memory_operand(acc);
    size_t at = t.find(mem);
    s += std::string(t.substr(0, at)) + "[" + rdn + "]," + (n < 0 ? "#-" : "#") +
         std::to_string(n < 0 ? -n : n) + std::string(t.substr(at + mem.size()));
    access_text = s;
    if (sets_flags && !flags_dead(o, a)) return 0;
  }
  bool mov_dead = dead_after(o, acc, rx);
  Line *na = insert_new(o, acc, access_text, acc);
  if (o.m0_mode) {
    insert_new(o, na, inc_text, a);
    o.destructions--;
  }
  delete_line(o, acc);
  cur = delete_line(o, a);
  if (mov_dead) {
    delete_line(o, mv);
    o.destructions += 2;
  } else {
    o.destructions += 1;
  }
  return 1;
}

// P1: an immediate add of a base register folded into the access that reads it next.
int rule_p1(Opt &o, Line *&cur, const InsnRow &) {
  if (o.m0_mode) return 0;
  Line *a = cur;
  uint32_t rd = 0;
  long n = 0;
  if (!changeable(a) || !increment(a, &rd, &n)) return 0;
  if (rd == kEffSp && n < 0) return 0;
  if ((a->defs & kEffFlags & ~insn_row(a->row()).isa->flags_kept) && !flags_dead(o, a))
    return 0;
  Line *passed_store = nullptr;
  Line *acc = a;
  for (;;) {
    acc = next_instruction(o, acc, kNextNoFollow | kNextStopAtLabel);
    if (!acc) return 0;
    if (is_call(acc) || branches(acc) || has_side_effect(acc) || (acc->extra & kExtraOpaque) ||
        (acc->defs & rd))
      return 0;
    if (acc->uses & rd) {
      // a store of rD itself may be passed once: it moves behind the access
      if (!passed_store && is_store(acc) && first_register(acc) == rd &&
          !(address_registers(acc) & rd) && changeable(acc) && !in_it(acc) && rd != kEffSp) {
        passed_store = acc;
        continue;
      }
      break;
    }
  }
  if (!(is_load(acc) || is_store(acc)) || !changeable(acc) || in_it(acc) || acc->operand_count < 2)
    return 0;
  if (acc->defs & (rd | kEffWriteBack)) return 0;
  std::string_view mem = memory_operand(acc);
  if (mem.empty() || mem.back() == '!' || register_mask(operand(mem.substr(1), 0)) != rd) return 0;
  if (acc->text.find(mem) + mem.size() != acc->text.size()) return 0;  // post-index form
  if (address_registers(acc) != rd) return 0;  // a register index has no offset to fold into
  if ((acc->uses & rd & ~address_registers(acc)) || (is_store(acc) && first_register(acc) == rd))
    return 0;
  if (passed_store && may_alias(o, passed_store, acc)) return 0;
  std::string rdn = register_name(rd);
  std::string inner = std::string(mem.substr(1, mem.size() - 2));
  std::string_view off_text = operand(inner, 1);
  long m = 0;
  bool has_offset = !off_text.empty();
  if (has_offset && !immediate(off_text, &m)) return 0;
  auto offset_text = [](long v) {
    return v == 0 ? std::string() : std::string("#").append(std::to_string(v));
  };
  Line *later = nullptr;
  if (!has_offset) {
    // a later increment of rD before any other reader: fold as with an offset of 0
    for (Line *l = acc; (l = next_instruction(o, l, kNextNoFollow | kNextStopAtLabel));) {
      if (branches(l) || is_call(l)) break;
      uint32_t r2 = 0;
      long n2 = 0;
      if (increment(l, &r2, &n2) && r2 == rd) later = l;
      if ((l->uses | l->defs) & rd) break;
    }
  }
  if (has_offset || later) {
    long sum = m + n;
    if (sum < -256) return 0;
    Line *na = insert_new(o, acc, rebase(acc, rdn, offset_text(sum)), acc);
    if (passed_store) move_line_after(o, passed_store, na);
    delete_line(o, acc);
    move_line_after(o, a, passed_store ? passed_store : na);
    cur = a;
    return 1;
  }
  if (n < -256) return 0;
  bool live = !dead_after(o, acc, rd);
  if (live && n >= 256) return 0;
  std::string s = rebase(acc, rdn, offset_text(n));
  if (live) {
    if (n == 0) return 0;
    s += "!";
  }
  Line *na = insert_new(o, acc, s, acc);
  if (passed_store) move_line_after(o, passed_store, na);
  delete_line(o, acc);
  cur = delete_line(o, a);
  o.destructions++;
  return 1;
}

// P3: a push whose registers come back unchanged with the matching pop, with nothing between
// that needs the saved values or the stack: both go (a returning pop becomes bx lr).
int rule_p3(Opt &o, Line *&cur, const InsnRow &) {
  Line *pop = cur;
  if (!changeable(pop) || in_it(pop)) return 0;
  uint32_t set = list_mask(pop);
  if (!set) return 0;
  const bool returns = set & kEffPc;
  set |= kEffSp;
  if (returns) set = (set & ~kEffPc) | kEffLr;
  // Without lr saved, a jump pushed out of reach by pools can no longer become a bl: the save
  // goes only in a function far smaller than a jump's reach.
  if ((set & kEffLr) && o.m0_mode && o.c.function_size > 1024) return 0;
  pop_pending_label(o, true);
  o.c.single_ref_walk = true;
  std::vector<Line *> branches_met;
  std::vector<Line *> labels_passed;
  Line *w = pop;
  Line *push = nullptr;
  for (int steps = 0; steps < 4096; steps++) {
    Line *p = previous_instruction(o, w, true);
    if (!p) return 0;
    // only a path that falls through the lines between is followed
    Line *x = w->prev;
    for (; x && x != p && !x->is_insn(); x = x->prev)
      if (x->is_label()) labels_passed.push_back(x);
    if (x != p) return 0;
    w = p;
    if (p->row() == op().push && (list_mask(p) | kEffSp) == set) {
      push = p;
      break;
    }
    if ((p->defs & set) || (p->uses & kEffSp) || is_call(p) || has_side_effect(p) ||
        (p->extra & kExtraOpaque))
      return 0;
    if (p->defs & kEffBranchLabel) {
      branches_met.push_back(p);
      if (branches_met.size() > 5) return 0;
    }
    if (p->defs & kEffNoFallThrough) return 0;
  }
  if (!push || !changeable(push) || in_it(push)) return 0;
  if (pop_pending_label(o, false)) return 0;  // another path reaches the pop
  for (Line *b : branches_met) {
    bool inside = false;
    for (Line *l : labels_passed) inside = inside || l == b->link;
    if (!inside) return 0;
  }
  // every label in the region is entered only from inside it
  for (Line *l : labels_passed)
    if (l->refs)
      for (Line *r : l->refs->refs) {
        bool ok = false;
        for (Line *b : branches_met) ok = ok || b == r;
        if (!ok) return 0;
      }
  delete_line(o, push);
  if (returns) {
    Line *n = insert_new(o, pop, "bx lr", pop);
    // The result registers the return was declared to pass stay declared on the new one: a copy
    // of this return made later (a jump to it) takes them from there, or the result is dead.
    carry_declared_uses(pop, n);
    n->uses |= (pop->uses | list_mask(pop)) & kEffArgRegs;
    n->defs |= list_mask(pop) & kEffArgRegs;
    cur = n;
    delete_line(o, pop);
    o.destructions++;
  } else {
    cur = delete_line(o, pop);
    o.destructions += 2;
  }
  return 1;
}

// P4: a word load from the top of the stack right after the push that stored that register.
int rule_p4(Opt &o, Line *&cur, const InsnRow &) {
  Line *ld = cur;
  if (!is_load(ld) || !changeable(ld) || in_it(ld) || ld->width != 0 || mnemonic(ld) != "ldr")
    return 0;
  std::string_view mem = memory_operand(ld);
  if (mem != "[sp]" && mem != "[sp,#0]" && mem != "[sp,0]") return 0;
  uint32_t d = ld->defs & kEffRegs;
  Line *p = straight_prev(ld);
  if (!p || p->row() != op().push || in_it(p) || (p->uses & kEffRegs) != (d | kEffSp)) return 0;
  cur = delete_line(o, ld);
  o.destructions++;
  return 1;
}

// P5: two pushes in a row become one when the earlier one saves only higher registers.
int rule_p5(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (!changeable(c) || in_it(c)) return 0;
  Line *p = straight_prev(c);
  if (!p || p->row() != op().push || !changeable(p) || in_it(p)) return 0;
  uint32_t a = p->uses & kEffRegs & ~kEffSp, b = c->uses & kEffRegs & ~kEffSp;
  if (!a || !b || (a & b)) return 0;
  uint32_t lowest_earlier = a & (0u - a);
  if (b >= lowest_earlier) return 0;  // every register of b lies below every one of a
  std::string s = "push {" + std::string(list_inside(c)) + "," + std::string(list_inside(p)) + "}";
  if (!acceptable(o, s)) return 0;
  Line *n = insert_new(o, c, s, c);
  n->flags |= p->flags & kKeep;
  delete_line(o, p);
  delete_line(o, c);
  cur = n;
  o.destructions++;
  return 1;
}

// A6: sub sp,#n followed by stores that fill the new area from its top, register by register:
// a push of those registers does both.
int rule_a6(Opt &o, Line *&cur, const InsnRow &) {
  Line *s = cur;
  if (mnemonic(s) != "sub" || !changeable(s) || in_it(s) || s->operand_count != 2) return 0;
  if (first_register(s) != kEffSp) return 0;
  long n = 0;
  if (!immediate(operand(s->text, 1), &n) || n <= 0 || n % 4) return 0;
  if (!phase_open(o, kPhaseLate)) return 0;
  Line *l = straight_next(s);
  long pushed_bytes = 0;
  if (l && l->row() == op().push && changeable(l) && !in_it(l)) {
    uint32_t regs = l->uses & kEffRegs & ~kEffSp;
    for (; regs; regs &= regs - 1) pushed_bytes += 4;
    l = straight_next(l);
  }
  long remaining = n + pushed_bytes;
  std::vector<Line *> stores;
  uint32_t regs = 0, last = 0;
  for (; l; l = straight_next(l)) {
    if (mnemonic(l) != "str" || !changeable(l) || in_it(l) || (l->defs & kEffWriteBack)) break;
    std::string_view mem = memory_operand(l);
    if (address_registers(l) != kEffSp) break;
    uint32_t r = first_register(l);
    if (!r || (r & (kEffSp | kEffPc)) || (last && r >= last)) break;
    long off = stack_offset(o, mem);
    if (off < 0 || off + 4 != remaining || remaining - 4 < pushed_bytes) break;
    stores.push_back(l);
    regs |= r;
    last = r;
    remaining -= 4;
  }
  if (stores.empty() || (stores.size() == 1 && remaining != pushed_bytes)) return 0;
  std::string list;
  for (uint32_t r = regs; r; r &= r - 1) {
    if (!list.empty()) list += ",";
    list += register_name(r & (0u - r));
  }
  std::string ps = "push {" + list + "}";
  if (!acceptable(o, ps)) return 0;
  Line *at = insert_new(o, s, ps, s);
  long rest = remaining - pushed_bytes;
  if (rest > 0) {
    std::string ss = "sub sp,#" + std::to_string(rest);
    if (!acceptable(o, ss)) {
      delete_line(o, at);
      return 0;
    }
    at = insert_new(o, at, ss, s);
  }
  for (Line *x : stores) delete_line(o, x);
  cur = delete_line(o, s);
  o.destructions += static_cast<long>(stores.size()) - 1;
  cur = at;
  return 1;
}

// S5 (M0 mode): the address of a local made by movs rD,#OFST+k; add rD,sp goes into the
// accesses that use it, or into one add rD,sp,#k.
int rule_s5(Opt &o, Line *&cur, const InsnRow &) {
  if (!o.m0_mode) return 0;
  Line *a = cur;
  if (mnemonic(a) != "add" || !changeable(a) || in_it(a) || a->operand_count != 2) return 0;
  uint32_t rd = first_register(a);
  if (!rd || (rd & ~0xFFu) || register_mask(operand(a->text, 1)) != kEffSp) return 0;
  Line *mv = straight_prev(a);
  if (!mv || mnemonic(mv) != "movs" || !changeable(mv) || in_it(mv) || first_register(mv) != rd)
    return 0;
  std::string_view imm = operand(mv->text, 1);
  if (imm.empty() || imm[0] != '#') return 0;
  std::string expr(imm.substr(1));
  long base = 0;
  std::string_view e = expr;
  if (e.substr(0, 5) == "OFSTA") base = o.c.ofsta, e.remove_prefix(5);
  else if (e.substr(0, 4) == "OFST") base = o.c.ofst, e.remove_prefix(4);
  else return 0;
  long k = 0;
  size_t used = 0;
  if (e.empty() || (e[0] != '+' && e[0] != '-') || !read_number(e, &k, &used) || used != e.size())
    return 0;
  long v = base + k;
  // movs wrote N and Z, which no line may read now
  if (!flags_dead(o, a)) return 0;
  std::string rdn = register_name(rd);
  const std::string through = "[" + rdn + "]";
  // the accesses through [rD]
  auto next_reader = [&](Line *from) -> Line * {
    for (Line *l = from; (l = next_instruction(o, l, kNextNoFollow | kNextStopAtLabel));) {
      if ((l->uses | l->defs) & rd) return (l->uses & rd) ? l : nullptr;
      if ((l->defs & kEffSp) || branches(l) || is_call(l)) return nullptr;
    }
    return nullptr;
  };
  auto usable = [&](Line *l) {
    return l && (is_load(l) || is_store(l)) && changeable(l) && !in_it(l) &&
           memory_operand(l) == through && !(is_store(l) && (first_register(l) & rd));
  };
  auto done_with = [&](Line *l) { return is_load(l) && (l->defs & rd) ? true : dead_after(o, l, rd); };
  Line *x1 = next_reader(a);
  std::vector<Line *> accesses;
  if (usable(x1)) {
    if (done_with(x1)) {
      accesses.push_back(x1);
    } else {
      Line *x2 = next_reader(x1);
      if (usable(x2) && x2->width == x1->width && done_with(x2)) accesses = {x1, x2};
    }
  }
  if (!accesses.empty()) {
    int width = accesses[0]->width;
    bool word = width == 0, half = width == 2, byte = width == 1;
    if (word && v >= 0 && v % 4 == 0) {
      std::vector<std::string> texts;
      for (Line *x : accesses) texts.push_back(rebase(x, "sp", expr));
      bool ok = true;
      for (auto &t : texts) ok = ok && acceptable(o, t);
      if (ok) {
        for (size_t i = 0; i < accesses.size(); i++) replace_line(o, accesses[i], texts[i]);
        delete_line(o, mv);
        cur = delete_line(o, a);
        o.destructions += 2;
        return 1;
      }
    } else if ((half && v >= 0 && v % 2 == 0 && v < 64) || (byte && v >= 0 && v < 32)) {
      std::vector<std::string> texts;
      for (Line *x : accesses) texts.push_back(rebase(x, rdn, expr));
      bool ok = true;
      for (auto &t : texts) ok = ok && acceptable(o, t);
      if (ok) {
        for (size_t i = 0; i < accesses.size(); i++) replace_line(o, accesses[i], texts[i]);
        delete_line(o, mv);
        cur = replace_line(o, a, "mov " + rdn + ",sp");
        o.destructions++;
        return 1;
      }
    }
  }
  if (v < 0) {
    if (-v > 255) return 0;
    Line *n = insert_new(o, a, "mov " + rdn + ",sp", a);
    insert_new(o, n, "subs " + rdn + ",#" + std::to_string(-v), a);
  } else if (v % 4 == 0 && v < 128) {
    insert_new(o, a, "add " + rdn + ",sp,#" + expr, a);
  } else {
    return 0;
  }
  delete_line(o, mv);
  cur = delete_line(o, a);
  o.destructions++;
  return 1;
}

}  // namespace kyopt
