// Move and reload rules: dead moves and loads, values already present in a register, copies
// propagated forward or folded into the line that computed them, repeated constants, swaps
// through r0 and small constants loaded by a move.
//
// Every rewrite here keeps what the flow proves and nothing more: a remembered memory value dies
// at any store that may touch it (or a call), a line that adds, removes or moves a flag write
// does so only where those flags are dead, no kept line, IT-block line or line with side effects
// is changed, and in M0 mode a new line must be a form kyasm accepts.
#include <cstdio>
#include <string>

#include "optimizer/rules.h"

namespace kyopt {

// ---------------------------------------------------------------------------------------------
// Helpers shared with the arithmetic rules

namespace rule_util {

std::string_view trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

std::string_view mnemonic(const Line *l) { return insn_row(l->row()).isa->mnemonic; }

std::string_view operand_text(const Line *l, int k) { return trim(operand(l->text, k)); }

uint32_t operand_register(const Line *l, int k) {
  const bool cached = k >= 0 && k < 3;
  if (cached && (l->operand_regs_known & (1u << k))) return l->operand_regs[k];
  const RegisterName *r = find_register(operand_text(l, k));
  const uint32_t mask = r && !r->floating ? r->mask : 0;
  if (cached) {
    l->operand_regs[k] = mask;
    l->operand_regs_known |= static_cast<uint8_t>(1u << k);
  }
  return mask;
}

bool in_it(const Line *l) { return l->extra & kExtraInIt; }

bool changeable(const Line *l) {
  return l && l->is_insn() && !is_kept(l) && !in_it(l) && !has_side_effect(l);
}

bool is_call(const Line *l) { return l->defs & kEffCall; }

bool is_conditional_branch(const Line *l) {
  return (l->defs & kEffBranchLabel) && l->link && (l->uses & kEffPc);
}

bool is_unconditional_branch(const Line *l) {
  return (l->defs & kEffBranchLabel) && !(l->uses & (kEffLr | kEffPc)) && !in_it(l);
}

bool ends_flow(const Line *l) {
  return (l->defs & kEffNoFallThrough) || l->row() == op().tbb || l->row() == op().tbh;
}

bool plain_access(const Line *l) {
  return !(insn_row(l->row()).isa->props & kPropRegList) && !is_call(l) && !has_side_effect(l) &&
         !(l->defs & kEffWriteBack) && !(l->extra & kExtraOpaque);
}

bool is_load(const Line *l) {
  return (l->uses & kEffMemory) && !(l->defs & kEffMemory) && plain_access(l) &&
         !(l->defs & (kEffBranchLabel | kEffNoFallThrough));
}

bool is_store(const Line *l) { return (l->defs & kEffMemory) && plain_access(l); }

bool is_signed_row(const Line *l) { return insn_row(l->row()).isa->form & kFormSigned; }

bool single_register(uint32_t m) { return m && !(m & (m - 1)); }

bool register_move(const Line *l) {
  int r = l->row();
  if (r != op().mov && r != op().movs) return false;
  if (l->operand_count != 2 || (l->uses & (kEffImmediate | kEffShifted))) return false;
  return single_register(operand_register(l, 0)) && single_register(operand_register(l, 1));
}

bool dead_after(Opt &o, Line *l, uint32_t mask) {
  if (!mask) return true;
  if (!l->next) return false;  // the end of the chunk: nothing is known
  return registers_dead_after_clean(o, l->next, mask) != 0;
}

bool dead_at_label(Opt &o, Line *label, uint32_t mask) {
  if (!mask) return true;
  if (!label) return false;
  return registers_dead_after_clean(o, label, mask) != 0;
}

bool flags_free(Opt &o, Line *l) { return !(l->defs & kEffFlags) || flags_dead(o, l); }

bool phase_open(Opt &o, unsigned bit) {
  if (o.c.phase_bits & bit) return true;
  o.c.pending_phase_bits |= bit;
  o.c.phase_asked = true;
  return false;
}

bool kept_register(const Opt &o, uint32_t mask) {
  return o.opt.keep_debug_registers && (o.c.keep_set & mask);
}

bool single_predecessor(const Line *label) {
  if (!label || !label->is_label() || !label->refs || label->refs->refs.size() != 1) return false;
  const Line *x = label->prev;
  while (x && x->is_text()) x = x->prev;
  if (!x || !x->is_insn()) return false;
  return (x->defs & (kEffBranchLabel | kEffNoFallThrough)) && !(x->uses & (kEffLr | kEffPc)) &&
         !in_it(x);
}

Line *prev_adjacent(Line *l) {
  for (Line *p = l->prev; p; p = p->prev) {
    if (p->is_label()) return nullptr;
    if (p->is_insn()) return p;
  }
  return nullptr;
}

Line *step_back(Opt &o, Line *l) {
  o.c.single_ref_walk = true;
  return previous_instruction(o, l, false);
}

Line *step_forward(Opt &o, Line *l, const Line *origin) {
  if (is_unconditional_branch(l) && l->link && !single_predecessor(l->link)) return nullptr;
  // A loop whose only entry is its own back branch is dead code, and the one path through it
  // comes back to where the walk began: that line must not be met again as a later one.
  Line *n = next_instruction(o, l, kNextStopAtLabel);
  return n == origin ? nullptr : n;
}

namespace {

// An access whose offset is written from the frame (OFST-2, OFSTA+4) has a number once the frame
// is set, which kyasm checks against the form's reach like any other: a rule that narrows such a
// load (ldrh to ldrb) must find the number still in reach. The line is tried with the number.
bool frame_offset_fits(Opt &o, const Line *n) {
  const std::string_view m = memory_operand(n);
  const size_t comma = m.find(',');
  if (comma == std::string_view::npos || m.find("OFST") == std::string_view::npos) return true;
  const long v = stack_offset(o, m);
  if (v < 0) return false;
  const size_t at = static_cast<size_t>(m.data() - n->text.data());
  std::string text = n->text.substr(0, at) + std::string(m.substr(0, comma + 1)) + "#" +
                     std::to_string(v) + std::string(m.substr(m.find(']'))) +
                     n->text.substr(at + m.size());
  std::unique_ptr<Line> t(parse_line(o, join(mnemonic(n), join(" ", text))));
  return t->is_insn() && is_m0_form(t.get());
}

}  // namespace

Line *make_line(Opt &o, std::string_view statement) {
  Line *n = parse_line(o, statement);
  if (!n->is_insn() || (n->extra & kExtraOpaque) ||
      (o.m0_mode && (!is_m0_form(n) || !frame_offset_fits(o, n)))) {
    delete n;
    return nullptr;
  }
  return n;
}

Line *put_in_place(Opt &o, Line *old, Line *n) {
  n->address = old->address;
  carry_declared_uses(old, n);
  n->flags |= old->flags & kKeep;
  insert_line_after(o, old, n);
  if (n->defs & kEffBranchLabel) add_label_reference(o, n);
  int comments = o.opt.keep_comments;
  o.opt.keep_comments = 0;  // a rewritten line leaves no comment
  delete_line(o, old);
  o.opt.keep_comments = comments;
  return n;
}

Line *rewrite(Opt &o, Line *old, std::string_view statement) {
  Line *n = make_line(o, statement);
  return n ? put_in_place(o, old, n) : nullptr;
}

Line *insert_before(Opt &o, Line *at, Line *n) {
  n->address = at->address;
  return insert_line_after(o, at->prev, n);
}

Line *remove(Opt &o, Line *l) {
  o.destructions++;
  return delete_line(o, l);
}

Line *modify(Opt &o, Line *old, std::string_view statement) {
  Line *n = rewrite(o, old, statement);
  if (n) o.modifications++;
  return n;
}

bool fold_lines(Opt &o, Line *&into, std::string_view statement, Line *&gone) {
  Line *n = rewrite(o, into, statement);
  if (!n) return false;
  into = n;
  gone = remove(o, gone);
  return true;
}

std::string join(std::string_view a, std::string_view b) {
  std::string s(a);
  s += b;
  return s;
}

std::string replace_register(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  size_t i = 0;
  auto word_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  while (i < text.size()) {
    bool starts = i == 0 || !word_char(text[i - 1]);
    if (starts && text.substr(i, from.size()) == from &&
        (i + from.size() == text.size() || !word_char(text[i + from.size()]))) {
      out += to;
      i += from.size();
      continue;
    }
    out += text[i++];
  }
  return out;
}

std::string extension(const Line *load, std::string_view dest, std::string_view source,
                      bool both) {
  std::string s = load->width == 1 ? (is_signed_row(load) ? "sxtb " : "uxtb ")
                                   : (is_signed_row(load) ? "sxth " : "uxth ");
  s += dest;
  if (both || source != dest) {
    s += ',';
    s += source;
  }
  return s;
}

}  // namespace rule_util

using namespace rule_util;

namespace {

// A copy of the value of `from` into the destination of `load` with `load`'s width and
// signedness: a plain move when `from` already holds that exact value (a load of the same row),
// else an extension of its low bits.
std::string value_copy(const Line *load, std::string_view dest, std::string_view from,
                       const Line *producer) {
  if (load->width == 0 || (producer && producer->row() == load->row()))
    return join("mov ", join(dest, join(",", from)));
  return extension(load, dest, from, false);
}

Line *copy_line(Opt &o, const Line *load, std::string_view dest, std::string_view from,
                const Line *producer) {
  Line *n = make_line(o, value_copy(load, dest, from, producer));
  if (!n && dest == from && load->width != 0)
    n = make_line(o, extension(load, dest, from, true));  // the two-operand spelling
  return n;
}

// Memory operand text of a load or store (the second operand).
std::string_view memory_text(const Line *l) { return operand_text(l, 1); }

bool literal_load(const Line *l) {
  std::string_view m = memory_text(l);
  return !m.empty() && m[0] == '=';
}

}  // namespace

// M0: a write nobody reads before the next write of the same registers.
int rule_m0(Opt &o, Line *&cur, const InsnRow &) {
  Line *l = cur;
  if (!changeable(l)) return 0;
  if (l->defs & (kEffMemory | kEffCall | kEffBranchLabel | kEffNoFallThrough)) return 0;
  if (!is_load(l) && !(l->row() == op().mov || l->row() == op().movs) &&
      !(l->defs & kEffWriteBack))
    return 0;
  uint32_t b = l->defs & kEffRegs;
  if (!b || (b & (kEffSp | kEffPc))) return 0;
  if (!flags_free(o, l)) return 0;
  if (l->defs & kEffWriteBack) {
    // the base update stays wanted while anything reads the base later
    if (!dead_after(o, l, b & l->uses)) return 0;
    b &= ~l->uses;
    if (!b) return 0;
  }
  uint32_t left = b;
  for (Line *n = next_instruction(o, l, 0); n; n = next_instruction(o, n, 0)) {
    if (n->uses & (left | kEffSp)) return 0;
    if (is_conditional_branch(n)) {
      if (!dead_at_label(o, n->link, left)) return 0;
    } else if (is_unconditional_branch(n) && n->link) {
      if (!single_predecessor(n->link)) return 0;
    }
    uint32_t kill = certain_defs(n);
    if (is_call(n)) kill &= kEffArgRegs | kEffFlags;
    left &= ~kill;
    if (!left) {
      cur = remove(o, l);
      return 1;
    }
    if (ends_flow(n)) return 0;
  }
  return 0;
}

// M1: the destination already holds the value on every path to the line: each path back from
// it meets the same line (or, for a load, a store of the destination to the same place) before
// anything changes the source. On the way, an earlier write of the destination of the same row
// that nothing reads before the line rewrites it is dead and goes instead.
int rule_m1(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (!changeable(c)) return 0;
  const bool load = is_load(c);
  if (!load && !(c->row() == op().mov || c->row() == op().movs)) return 0;
  uint32_t b = c->defs & kEffRegs;
  if (!single_register(b) || (b & (kEffSp | kEffPc)) || (c->uses & b)) return 0;
  if (c->defs & (kEffWriteBack | kEffMemory | kEffCall)) return 0;
  if (!phase_open(o, kPhaseCopy)) return 0;
  const std::string_view source = operand_text(c, 1);
  const uint32_t reads = c->uses & kEffRegs;
  const bool literal = load && literal_load(c);
  // marks over every line walked so far (on all paths: a superset of each path's lines)
  bool source_changed = false, dest_used = false, branch_passed = false, from_store = false;
  PathWalk walk(o, c);
  Line *p = walk.back(c);
  for (;;) {
    if (!p) {
      if (!walk.joined()) return 0;  // a path without the value
      p = walk.next_path();
      if (!p) break;
      continue;
    }
    if (p == c) {
      // round a loop back to the line itself: the value it loaded last round is still there
      // when nothing on the loop changed the source (the entry paths prove the first round)
      if (source_changed || in_it(c)) return 0;
      p = walk.next_path();
      if (!p) break;
      continue;
    }
    if (is_call(p) || has_side_effect(p) || (p->extra & kExtraOpaque)) return 0;
    if (p->defs & kEffPc) branch_passed = true;
    if (in_it(p)) {
      if (p->defs & (b | reads | kEffMemory)) return 0;
      if (p->uses & b) dest_used = true;
      p = walk.back(p);
      continue;
    }
    bool accepted = false;
    if (p->defs & b) {
      if (p->row() != c->row() || (p->uses & b)) return 0;
      const bool fixed = !flags_free(o, p) || dest_used || branch_passed || !changeable(p) ||
                         (p->defs & (kEffSp | kEffMemory | kEffCall)) ||
                         (p->defs & kEffRegs & ~b);
      if (!fixed) {
        // nothing reads the earlier value before this line replaces it
        remove(o, p);
        return 1;
      }
      if (p->text != c->text) return 0;
      accepted = true;
    } else if (load && is_store(p) && p->width == c->width && memory_text(p) == source &&
               operand_register(p, 0) == b) {
      accepted = from_store = true;
    } else {
      if (p->defs & reads) source_changed = true;
      if (load && !literal && !memory_value_survives(o, c, p)) source_changed = true;
      if (p->uses & b) dest_used = true;
    }
    if (accepted) {
      if (source_changed) return 0;
      p = walk.next_path();
      if (!p) break;
      continue;
    }
    p = walk.back(p);
  }
  if (source_changed || !flags_free(o, c)) return 0;
  if (from_store && c->width != 0) {
    // a path got the value from a narrow store: the load's extension is still needed (a path
    // with the same load has the value extended already)
    std::string_view dest = operand_text(c, 0);
    Line *n = copy_line(o, c, dest, dest, nullptr);
    if (!n) return 0;
    cur = put_in_place(o, c, n);
    o.modifications++;
    return 1;
  }
  cur = remove(o, c);
  return 1;
}

namespace {

// M2's rename: the store s (of the register its producer p, the line just before it, loaded or
// moved) and p move to a free low register, so that the value is still there at a later load
// of the same place although the stored register was rewritten in between. `touched`: the
// registers read or written between s and the load.
bool rename_stored_value(Opt &o, Line *s, uint32_t touched) {
  Line *p = prev_adjacent(s);
  const uint32_t rd = operand_register(s, 0);
  if (!p || !changeable(p) || !changeable(s) || !single_register(rd)) return false;
  if ((p->defs & kEffRegs) != rd || operand_register(p, 0) != rd) return false;
  if (p->defs & (kEffMemory | kEffCall | kEffWriteBack | kEffBranchLabel | kEffNoFallThrough))
    return false;
  if (!is_load(p) && !((p->row() == op().mov || p->row() == op().movs) && p->operand_count == 2))
    return false;
  const uint32_t free = kEffArgRegs & ~touched & ~rd & ~(p->uses | s->uses);
  if (!free || !dead_after(o, s, rd)) return false;
  const uint32_t rf = first_dead_low_register(o, s->next, free);
  if (!rf) return false;
  const std::string_view fn = register_name(rf);
  Line *np = make_line(o, join(mnemonic(p), join(" ", join(fn, join(",", next_operand(p->text))))));
  Line *ns = np ? make_line(o, join(mnemonic(s), join(" ", join(fn, join(",", next_operand(s->text))))))
                : nullptr;
  if (!ns) {
    delete np;
    return false;
  }
  put_in_place(o, p, np);
  put_in_place(o, s, ns);
  o.modifications += 2;
  return true;
}

// M2's forward part: no earlier line holds the value; a later write of the destination before
// any read makes the line dead, or a later identical line (nothing it reads changed, the
// destination kept) is redundant.
int m2_forward(Opt &o, Line *&cur) {
  Line *c = cur;
  const uint32_t b = c->defs & kEffRegs;
  const uint32_t reads = c->uses & kEffRegs;
  const bool literal = is_load(c) && literal_load(c);
  bool read = false, exits = false;
  for (Line *n = step_forward(o, c, c); n; n = step_forward(o, n, c)) {
    if (in_it(n) || is_call(n) || has_side_effect(n) || (n->extra & kExtraOpaque)) return 0;
    if (is_conditional_branch(n)) {
      // the value leaves on this branch: the line stays needed there
      if (!dead_at_label(o, n->link, b)) exits = true;
      continue;
    }
    if (n->row() == c->row() && n->text == c->text && changeable(n)) {
      if (!flags_free(o, n)) return 0;
      remove(o, n);
      return 1;
    }
    if (n->uses & b) read = true;
    if (certain_defs(n) & b) {
      if (read || exits || n->width != c->width || (n->defs & kEffSp) || !flags_free(o, c))
        return 0;
      cur = remove(o, c);
      return 1;
    }
    if (n->defs & (reads | kEffSp)) return 0;
    if (is_load(c) && !literal && !memory_value_survives(o, c, n)) return 0;
    if (ends_flow(n)) return 0;
  }
  return 0;
}

}  // namespace

// How many lines M2 looks back for the same constant (see rule_m2).
constexpr int kLiteralReach = 512;

// M2: the value is in another register already (an earlier load of the same place, or the
// register an earlier store wrote there), or an earlier identical line still holds it. The walk
// goes back across joins; a value found with another path still open is not used.
int rule_m2(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (!changeable(c)) return 0;
  const bool load = is_load(c);
  if (!load && !(c->row() == op().mov || c->row() == op().movs)) return 0;
  uint32_t b = c->defs & kEffRegs;
  if (!single_register(b) || (b & (kEffSp | kEffPc))) return 0;
  if (c->defs & (kEffWriteBack | kEffMemory | kEffCall)) return 0;
  if (!load && (c->uses & b)) return 0;
  if (!phase_open(o, kPhaseCopy)) return 0;
  const std::string_view source = operand_text(c, 1);
  const std::string_view dest = operand_text(c, 0);
  const uint32_t reads = c->uses & kEffRegs;
  const bool literal = load && literal_load(c);
  uint32_t written = 0, used = 0;
  bool marked = false;       // a branch leaves the walked region: the destination may be needed
  // branches the walk came in through by their label: their fall-through leaves the region too,
  // which matters only when a copy is placed early, so their liveness is asked only then
  std::vector<Line *> entered;
  auto leaves_live = [&] {
    if (marked) return true;
    for (Line *e : entered)
      if (!dead_after(o, e, b)) return marked = true;
    entered.clear();
    return false;
  };
  bool memory_read = false;  // a line between may read the place
  bool branched = false;     // a conditional branch lies between: another path leaves there
  {
    PathWalk walk(o, c);
    // A constant (ldr rX,=value or its pool entry) reads no register and no memory a store
    // writes, so nothing but a call or the same constant ends its walk: without a bound every
    // constant of a long straight function would walk back to its start, each sweep. Further
    // back, the constant is left as it is.
    int reach = load && constant_load(c) ? kLiteralReach : -1;
    for (Line *p = walk.back(c); p; p = walk.back(p)) {
      if (p == c || is_call(p) || has_side_effect(p) || in_it(p) || (p->extra & kExtraOpaque) ||
          reach-- == 0)
        return 0;
      if (p->defs & reads) return 0;
      if (is_conditional_branch(p)) {
        branched = true;
        if (!PathWalk::passed(p->link)) marked = true;
        else entered.push_back(p);
      }
      const bool alone = !walk.others_queued();
      // an identical earlier line (for a load also a store of the destination to the place)
      if (p->text == c->text &&
          (p->row() == c->row() || (load && is_store(p) && p->width == c->width))) {
        if (!alone) return 0;
        if (written & b) {
          if (!load || !is_store(p) || !phase_open(o, kPhaseCopy)) return 0;
          return rename_stored_value(o, p, written | used) ? 1 : 0;
        }
        if (!flags_free(o, c)) return 0;
        if (is_store(p) && c->width != 0) {
          Line *n = copy_line(o, c, dest, dest, nullptr);
          if (!n) return 0;
          cur = put_in_place(o, c, n);
          o.modifications++;
          return 1;
        }
        cur = remove(o, c);
        return 1;
      }
      if (load && p->width == c->width && memory_text(p) == source) {
        const uint32_t holder = operand_register(p, 0);
        const bool usable = single_register(holder) && !(holder & (kEffSp | kEffPc));
        if (is_load(p) && usable && holder != b) {
          if (!alone) return 0;
          Line *n = copy_line(o, c, dest, operand_text(p, 0), p);
          if (!n) return 0;
          if (!((written | used) & b) && !leaves_live()) {
            // the copy right after the first load: the register is free from there on
            insert_line_after(o, p, n);
            cur = remove(o, c);
          } else if (!(written & holder)) {
            cur = put_in_place(o, c, n);
          } else {
            delete n;
            return 0;
          }
          o.modifications++;
          return 1;
        }
        if (is_store(p) && usable && changeable(p)) {
          if (!alone) return 0;
          Line *n = copy_line(o, c, dest, operand_text(p, 0), nullptr);
          if (!n) return 0;
          if (!(written & holder)) {
            cur = put_in_place(o, c, n);
            o.modifications++;
            return 1;
          }
          // the stored register is gone by now: the copy goes right after the store, and the
          // store moves down to the load's place, storing the copy; past a conditional branch
          // the store would be lost on the branch's other path
          if (((written | used) & b) || (c->uses & b) || memory_read || branched || leaves_live()) {
            delete n;
            return 0;
          }
          Line *store = make_line(o, join(mnemonic(p), join(" ", join(dest, join(",", source)))));
          if (!store) {
            delete n;
            return 0;
          }
          put_in_place(o, p, n);
          insert_line_after(o, c, store);
          store->address = c->address;
          cur = delete_line(o, c);
          o.modifications++;
          return 1;
        }
      }
      // an access of another width to the place, or any store that may reach it, ends the
      // remembered value
      if (load && !literal && !memory_value_survives(o, c, p)) return 0;
      if (load && !literal && (p->uses & kEffMemory) && may_alias(o, c, p)) memory_read = true;
      written |= p->defs & kEffRegs;
      used |= p->uses & kEffRegs;
    }
  }
  if (c->uses & b) return 0;
  if (!flags_free(o, c)) return 0;
  return m2_forward(o, cur);
}

// M3: a later load of the place the current line stored or loaded takes the register instead.
int rule_m3(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (!changeable(c) || !(is_load(c) || is_store(c))) return 0;
  const bool load = is_load(c);
  if (!phase_open(o, kPhaseCopy)) return 0;
  if (load && (c->uses & c->defs & kEffRegs)) {
    if (!dead_after(o, c, c->defs & (kEffRegs | kEffFlags))) return 0;
    cur = remove(o, c);
    return 1;
  }
  const uint32_t value = operand_register(c, 0);
  if (!single_register(value) || (value & (kEffSp | kEffPc))) return 0;
  const uint32_t guard = value | (c->uses & kEffRegs) | (c->defs & kEffRegs);
  const std::string_view place = memory_text(c);
  const bool literal = load && literal_load(c);
  int conditional = 0;
  for (Line *n = step_forward(o, c, c); n; n = step_forward(o, n, c)) {
    if (in_it(n) || is_call(n) || has_side_effect(n) || (n->extra & kExtraOpaque)) return 0;
    if (is_conditional_branch(n)) {
      if (++conditional > 1) return 0;
      continue;
    }
    if (is_load(n) && n->width == c->width && memory_text(n) == place) {
      // a reload into the register that holds the value is M1's to delete
      if (!changeable(n) || (n->defs & value)) return 0;
      Line *m = copy_line(o, n, operand_text(n, 0), operand_text(c, 0), load ? c : nullptr);
      if (!m) return 0;
      put_in_place(o, n, m);
      o.modifications++;
      return 1;
    }
    if (!literal && !memory_value_survives(o, c, n)) return 0;
    if (n->defs & guard) return 0;
    if (ends_flow(n)) return 0;
  }
  return 0;
}

namespace {

// A walk back that gives up after this many lines keeps the rules linear on long straight runs.
constexpr int kMoveWalkLimit = 64;

// M4 step 2 (M0 mode): mov lr,rS; add sp,...; bx lr returns through rS directly.
int return_through_source(Opt &o, Line *&cur, Line *m, uint32_t s, std::string_view sn) {
  Line *a = next_instruction(o, m, kNextNoFollow | kNextStopAtLabel);
  if (!changeable(a) || a->row() != op().add || !(a->defs & kEffSp) ||
      ((a->defs & kEffRegs) & ~kEffSp) || (a->uses & kEffLr))
    return 0;
  Line *x = next_instruction(o, a, kNextNoFollow | kNextStopAtLabel);
  if (!changeable(x) || x->row() != op().bx || !(x->uses & kEffLr) ||
      !(x->defs & kEffNoFallThrough) || operand_text(x, 0) != "lr")
    return 0;
  Line *n = make_line(o, join("bx ", sn));
  if (!n) return 0;
  n->uses = (x->uses & ~kEffLr) | s;
  n->defs = x->defs;
  put_in_place(o, x, n);
  cur = remove(o, m);
  return 1;
}

// M4 step 5 (M0 mode): mov rD,sp where an earlier mov rX,sp still holds sp, or where one move
// from sp can serve both registers.
int share_stack_copy(Opt &o, Line *&cur, Line *m) {
  const uint32_t d = operand_register(m, 0);
  const std::string_view dn = operand_text(m, 0);
  uint32_t read = 0, written = 0;
  bool conditional = false;
  Line *x = nullptr;
  int steps = 0;
  for (Line *w = step_back(o, m); w && w != m && steps < kMoveWalkLimit;
       w = step_back(o, w), steps++) {
    if (in_it(w) || (w->extra & kExtraOpaque) || (w->defs & kEffSp)) return 0;
    if (register_move(w) && operand_register(w, 1) == kEffSp) {
      x = w;
      break;
    }
    if (is_conditional_branch(w)) conditional = true;
    read |= w->uses & kEffRegs;
    written |= w->defs & kEffRegs;
  }
  if (!x || !changeable(x)) return 0;
  const uint32_t rx = operand_register(x, 0);
  const std::string_view xn = operand_text(x, 0);
  if (rx & (kEffSp | kEffPc | kEffLr)) return 0;
  if (!(written & rx)) {
    // the earlier register still holds sp
    if (rx == d) {
      cur = remove(o, m);
      return 1;
    }
    Line *n = modify(o, m, join("mov ", join(dn, join(",", xn))));
    if (!n) return 0;
    cur = n;
    return 1;
  }
  // one move from sp earlier serves both: every path from there reaches the current line
  if (conditional) return 0;
  std::string_view via = dn;
  uint32_t h = d;
  if ((read | written) & d) {
    h = 0;
    for (uint32_t r = 1; r <= 8 && !h; r <<= 1)
      if (!((read | written | d | rx) & r) && dead_after(o, m, r)) h = r;
    if (!h) return 0;
    via = register_name(h);
  }
  Line *first = make_line(o, join("mov ", join(via, ",sp")));
  Line *second = first ? make_line(o, join("mov ", join(xn, join(",", via)))) : nullptr;
  Line *last = nullptr;
  if (second && h != d) last = make_line(o, join("mov ", join(dn, join(",", via))));
  if (!second || (h != d && !last)) {
    delete first;
    delete second;
    return 0;
  }
  insert_before(o, x, first);
  put_in_place(o, x, second);
  if (last) {
    // one line more here, one move from sp fewer: the copies are low registers other rules fold
    cur = put_in_place(o, m, last);
    o.modifications++;
    return 1;
  }
  cur = remove(o, m);
  return 1;
}

// M4 step 4: the move's destination is wanted after it. Walking back from the move over lines
// that touch neither register: the source's writer W that is a copy of the destination makes
// the move redundant; a load or three-operand line W whose result only the move and stores of
// it read is re-made to write the destination, the stores store the destination, and the move
// goes. (Moving the move up to the stores alone would be undone by step 3.3 the next round.)
int fold_into_source_writer(Opt &o, Line *&cur, Line *m, uint32_t d, uint32_t s,
                            std::string_view dn, std::string_view sn) {
  bool conditional = false;
  std::vector<Line *> stores;
  int steps = 0;
  for (Line *w = step_back(o, m); w && w != m && steps < kMoveWalkLimit;
       w = step_back(o, w), steps++) {
    if (in_it(w) || (w->extra & kExtraOpaque)) return 0;
    if (is_conditional_branch(w)) {
      conditional = true;
      continue;
    }
    if (!((w->uses | w->defs) & (d | s))) continue;
    // 4.1 a store of the source, the destination dead there
    if (is_store(w) && operand_register(w, 0) == s && !((w->uses | w->defs) & d) &&
        !(w->defs & s) && changeable(w)) {
      if (conditional) return 0;
      stores.push_back(w);
      continue;
    }
    if (!(w->defs & s)) return 0;
    if (register_move(w) && operand_register(w, 0) == s && operand_register(w, 1) == d) {
      cur = remove(o, m);
      return 1;
    }
    if (conditional || !changeable(w) || !dead_after(o, m, s)) return 0;
    if ((w->defs & kEffRegs) != s || (w->uses & s) || operand_register(w, 0) != s) return 0;
    if (w->defs & (kEffCall | kEffBranchLabel | kEffNoFallThrough | kEffMemory)) return 0;
    const bool three = !is_load(w) && !(w->uses & kEffMemory) && w->operand_count == 3;
    if (!is_load(w) && !three) return 0;
    if (!stores.empty() && !phase_open(o, kPhaseLate)) return 0;
    std::string text(dn);
    std::string_view rest = next_operand(w->text);
    if (rest.size() == w->text.size()) return 0;
    text += ',';
    text += rest;
    std::vector<Line *> made;
    made.push_back(make_line(o, join(mnemonic(w), join(" ", text))));
    for (Line *st : stores)
      if (made.back())
        made.push_back(make_line(o, join(mnemonic(st), join(" ", replace_register(st->text, sn, dn)))));
    if (!made.back()) {
      for (Line *n : made) delete n;
      return 0;
    }
    put_in_place(o, w, made[0]);
    for (size_t i = 0; i < stores.size(); i++) {
      put_in_place(o, stores[i], made[i + 1]);
      o.modifications++;
    }
    cur = remove(o, m);
    return 1;
  }
  return 0;
}

}  // namespace

// M4: register move propagation.
int rule_m4(Opt &o, Line *&cur, const InsnRow &) {
  Line *m = cur;
  if (!changeable(m) || !register_move(m)) return 0;
  const uint32_t d = operand_register(m, 0), s = operand_register(m, 1);
  const std::string_view dn = operand_text(m, 0), sn = operand_text(m, 1);
  // 1. a move onto itself
  if (d == s) {
    if (flags_free(o, m)) {
      cur = remove(o, m);
      return 1;
    }
    // cmp #0 sets N and Z as the move did, but also C and V
    if (!flags_dead(o, m, kEffC | kEffV)) return 0;
    Line *n = modify(o, m, join("cmp ", join(dn, ",#0")));
    if (!n) return 0;
    cur = n;
    return 1;
  }
  if ((d & (kEffSp | kEffPc)) || (s & kEffPc)) return 0;
  // 2. the return address copied back just before the frame goes: return through the copy
  if (o.m0_mode && d == kEffLr && !(s & (kEffSp | kEffLr)) && return_through_source(o, cur, m, s, sn))
    return 1;
  const bool flags_ok = flags_free(o, m);
  bool needed = false;
  // 3. forward to the first line that touches either register
  if (flags_ok) {
    bool call = false;
    for (Line *n = step_forward(o, m, m); n; n = step_forward(o, n, m)) {
      if (in_it(n) || (n->extra & kExtraOpaque)) break;
      if (is_conditional_branch(n)) {
        if (!dead_at_label(o, n->link, d)) needed = true;
        continue;
      }
      if (!((n->uses | n->defs) & (d | s))) {
        if (is_call(n)) call = true;
        if (ends_flow(n)) break;
        continue;
      }
      if (!changeable(n)) break;
      // 3.1 the copy back
      if (register_move(n) && n->row() == m->row() && operand_register(n, 0) == s &&
          operand_register(n, 1) == d) {
        if (!flags_free(o, n)) break;
        remove(o, n);
        return 1;
      }
      const bool memory = is_load(n) || is_store(n);
      // 3.2 the destination as an address. Only where the address reads it: a load into the
      // destination from another address is 3.5's case, and rewriting its address changed
      // nothing, fired again and again, and ran the function into the firing bound before its
      // literal pools were placed.
      std::string_view t = n->text;
      const size_t open = t.find('['), close = t.find(']');
      const bool bracketed = open != std::string_view::npos && close != std::string_view::npos && open < close;
      // (the rewritten address is made only for a line that passes the cheaper tests)
      std::string address;
      if (memory && !(is_store(n) && operand_register(n, 0) == d) &&
          ((n->uses & d) || operand_register(n, 0) == d) && bracketed &&
          (address = replace_register(t.substr(open, close - open), dn, sn)) != t.substr(open, close - open)) {
        if (!phase_open(o, kPhaseLate)) return 0;
        std::string text(t.substr(0, open));
        text += address;
        text += t.substr(close);
        Line *nn = make_line(o, join(mnemonic(n), join(" ", text)));
        if (!nn) break;
        if (nn->uses & d) {
          delete nn;
          break;
        }
        put_in_place(o, n, nn);
        o.modifications++;
        return 1;
      }
      // 3.3 the destination as the first operand of a line that does not write it
      if (operand_register(n, 0) == d && (is_store(n) || !(n->defs & d))) {
        if (is_store(n) && !phase_open(o, kPhaseLate)) return 0;
        Line *nn = make_line(o, join(mnemonic(n), join(" ", replace_register(n->text, dn, sn))));
        if (!nn) break;
        if (nn->uses & d) {
          delete nn;
          break;
        }
        Line *placed = put_in_place(o, n, nn);
        o.modifications++;
        if (!needed && !kept_register(o, d) && dead_after(o, placed, d)) cur = remove(o, m);
        return 1;
      }
      // 3.4 a move from the destination (in M0 mode a second copy of sp stays a copy of the
      // first while the first is needed: step 5 makes it so, and this step would undo it)
      if (register_move(n) && operand_register(n, 1) == d && operand_register(n, 0) != d) {
        if (o.m0_mode && (s & kEffSp) && !dead_after(o, n, d)) break;
        if (!phase_open(o, kPhaseLate)) return 0;
        Line *nn = make_line(o, join(mnemonic(n), join(" ", join(operand_text(n, 0), join(",", sn)))));
        if (!nn) break;
        put_in_place(o, n, nn);
        o.modifications++;
        return 1;
      }
      // 3.5 the destination rewritten before any read
      if (!(n->uses & d) && (certain_defs(n) & d) && !call && !needed && !kept_register(o, d)) {
        cur = remove(o, m);
        return 1;
      }
      break;
    }
  }
  // 4. the destination is wanted: fold the move into the line that computed the source
  if (needed || !dead_after(o, m, d)) {
    if (kept_register(o, s) || !flags_ok) return 0;
    if (fold_into_source_writer(o, cur, m, d, s, dn, sn)) return 1;
    // 5. a copy of sp that an earlier copy already holds
    if (o.m0_mode && s == kEffSp && !(d & kEffLr)) return share_stack_copy(o, cur, m);
    return 0;
  }
  if (!flags_ok || kept_register(o, d)) return 0;
  cur = remove(o, m);
  return 1;
}

// M5: a copy substituted into the first line that reads it.
int rule_m5(Opt &o, Line *&cur, const InsnRow &) {
  Line *m = cur;
  if (!changeable(m) || !register_move(m)) return 0;
  const uint32_t d = operand_register(m, 0), s = operand_register(m, 1);
  if (d == s || (d & (kEffSp | kEffPc)) || (s & kEffPc)) return 0;
  if (!flags_free(o, m)) return 0;
  if (!phase_open(o, kPhaseCopy)) return 0;
  const std::string_view dn = operand_text(m, 0), sn = operand_text(m, 1);
  bool needed = false;
  for (Line *n = step_forward(o, m, m); n; n = step_forward(o, n, m)) {
    if (in_it(n) || is_call(n) || ends_flow(n) || (n->extra & kExtraOpaque)) return 0;
    if (is_conditional_branch(n)) {
      if (!dead_at_label(o, n->link, d)) needed = true;
      continue;
    }
    // the copy's value must stay the source's all the way (a later write of the source would
    // make the substituted line read the new value)
    if (n->uses & s) return 0;
    if (n->uses & d) {
      if (!changeable(n) || ((n->uses | n->defs) & kEffMemory)) return 0;
      const bool writes_s = n->defs & s;
      const bool writes_d = n->defs & d;
      if (writes_s && writes_d) return 0;
      if (!writes_s && !dead_after(o, n, s)) {
        if (s & kEffSp) return 0;
        needed = true;
      }
      if (writes_d && needed) return 0;
      if (n->row() == op().cmp && operand_text(n, 1) == "#0" && !phase_open(o, kPhaseCompareZero)) return 0;
      Line *nn = make_line(o, join(mnemonic(n), join(" ", replace_register(n->text, dn, sn))));
      if (!nn) return 0;
      if (nn->uses & d) {
        delete nn;
        return 0;
      }
      bool move_it = !needed && !writes_s;
      // a flag-setting copy moved behind the line would overwrite the line's flags
      if (move_it && (m->defs & kEffFlags) && !flags_dead(o, n)) {
        if (writes_d) {
          delete nn;
          return 0;
        }
        move_it = false;
      }
      Line *placed = put_in_place(o, n, nn);
      o.modifications++;
      if (move_it) move_line_after(o, m, placed);
      return 1;
    }
    if (n->defs & s) return 0;
    if (certain_defs(n) & d) {
      if (needed || kept_register(o, d)) return 0;
      cur = remove(o, m);
      return 1;
    }
  }
  return 0;
}

// E7: a swap of two registers through r0 where one of them was just computed.
int rule_e7(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (!changeable(c) || !register_move(c) || operand_register(c, 1) != 0x1) return 0;
  Line *b = prev_adjacent(c);
  Line *a = b ? prev_adjacent(b) : nullptr;
  if (!changeable(a) || !changeable(b) || !register_move(a) || !register_move(b)) return 0;
  const uint32_t rc = operand_register(a, 1), rd = operand_register(c, 0);
  if (operand_register(a, 0) != 0x1 || operand_register(b, 0) != rc ||
      operand_register(b, 1) != rd || rc == rd || ((rc | rd) & (0x1 | kEffSp | kEffPc)))
    return 0;
  if (!flags_free(o, a) || !flags_free(o, b) || !flags_free(o, c)) return 0;
  if (!dead_after(o, c, c->uses & kEffRegs)) return 0;
  Line *w = step_back(o, a);
  for (; w && w != c; w = step_back(o, w)) {
    if (is_call(w) || (w->defs & kEffBranchLabel) || in_it(w)) return 0;
    if (w->uses & (rc | rd)) return 0;
    if (w->defs & (rc | rd)) break;
  }
  if (!changeable(w) || (w->uses & (rc | rd)) || (w->defs & kEffMemory)) return 0;
  const uint32_t wd = w->defs & kEffRegs;
  if ((wd != rc && wd != rd) || operand_register(w, 0) != wd) return 0;
  const std::string_view rcn = operand_text(a, 1), rdn = operand_text(c, 0);
  std::string_view rest = next_operand(w->text);
  if (rest.size() == w->text.size()) return 0;
  std::string before = wd == rc ? join("mov ", b->text) : join("mov ", join(rdn, join(",", rcn)));
  std::string remade = join(mnemonic(w), join(" ", join(wd == rc ? rdn : rcn, join(",", rest))));
  Line *m = make_line(o, before);
  Line *nw = m ? make_line(o, remade) : nullptr;
  if (!nw) {
    delete m;
    return 0;
  }
  insert_before(o, w, m);
  put_in_place(o, w, nw);
  // the three moves go; the inserted move takes the place of one of them
  delete_line(o, a);
  delete_line(o, b);
  cur = delete_line(o, c);
  o.destructions += 2;
  return 1;
}

namespace {

// C5's pair: the line after mov rA,#k that finishes the constant in rA alone (lsls rA,#8 and
// the like): it reads and writes rA, nothing else, and no flag.
bool finishes_constant(const Line *n, uint32_t ra) {
  return changeable(n) && n->row() != op().mov && n->row() != op().movs &&
         (n->uses & kEffRegs) == ra && (n->defs & kEffRegs) == ra &&
         !(n->uses & (kEffFlags | kEffMemory)) &&
         !(n->defs & (kEffMemory | kEffCall | kEffBranchLabel | kEffNoFallThrough));
}

// `l` re-made with register `from` named `to`.
Line *renamed(Opt &o, const Line *l, std::string_view from, std::string_view to) {
  return make_line(o, join(mnemonic(l), join(" ", replace_register(l->text, from, to))));
}

}  // namespace

// C5: the same constant loaded into a low register again (a constant of one line, or of a move
// and the line that finishes it).
int rule_c5(Opt &o, Line *&cur, const InsnRow &) {
  Line *m = cur;
  if (!changeable(m) || m->operand_count != 2 || !(m->uses & kEffImmediate)) return 0;
  const uint32_t ra = operand_register(m, 0);
  if (!single_register(ra) || !(ra & kEffArgRegs) || (m->uses & kEffRegs)) return 0;
  const std::string_view k = operand_text(m, 1);
  if (k.empty() || k[0] != '#') return 0;
  const std::string_view an = operand_text(m, 0);
  // 1. the constant may take two lines
  Line *pair = next_instruction(o, m, kNextNoFollow | kNextStopAtLabel);
  if (!pair || is_call(pair) || ends_flow(pair)) return 0;
  if (!finishes_constant(pair, ra)) pair = nullptr;
  Line *last = pair ? pair : m;  // the line after which rA holds the constant
  // 2. forward to the same constant, collecting what the lines on the way touch
  uint32_t read = 0, written = 0;
  Line *m2 = nullptr;
  for (Line *n = step_forward(o, last, m); n; n = step_forward(o, n, m)) {
    if (in_it(n) || is_call(n) || ends_flow(n) || is_conditional_branch(n) ||
        (n->extra & kExtraOpaque))
      return 0;
    if (n->row() == m->row() && n->operand_count == 2 && operand_text(n, 1) == k) {
      m2 = n;
      break;
    }
    read |= n->uses & kEffRegs;
    written |= n->defs & kEffRegs;
  }
  if (!m2 || !changeable(m2) || (m2->uses & kEffRegs)) return 0;
  const uint32_t re = operand_register(m2, 0);
  if (!single_register(re) || !(re & kEffArgRegs)) return 0;
  if (((read | written | ra) & kEffArgRegs) == kEffArgRegs) return 0;
  const std::string_view en = operand_text(m2, 0);
  Line *pair2 = nullptr;
  if (pair) {
    pair2 = next_instruction(o, m2, kNextNoFollow | kNextStopAtLabel);
    if (!pair2 || pair2->row() != pair->row() || !finishes_constant(pair2, re) ||
        pair2->text != replace_register(pair->text, an, en))
      return 0;
  }
  if (!phase_open(o, kPhaseLate)) return 0;
  // the lines that go set flags nobody reads (the moves that stand for them set none)
  if (!flags_free(o, m2) || (pair2 && !flags_free(o, pair2))) return 0;
  const bool a_written = written & ra;
  const long gone = pair2 ? 2 : 1;
  if (re == ra && !a_written) {
    // rA still holds the constant: the second one goes
    if (pair2) remove(o, pair2);
    remove(o, m2);
    return 1;
  }
  if (re == ra || (a_written && ((read | written) & re))) {
    // a free register keeps the constant across the lines that rewrite rA
    uint32_t f = 0;
    for (uint32_t r = 1; r <= 8 && !f; r <<= 1)
      if (!((read | written | ra | re) & r) && dead_after(o, last, r)) f = r;
    if (!f) return 0;
    const std::string_view fn = register_name(f);
    Line *made[4] = {renamed(o, m, an, fn), pair ? renamed(o, pair, an, fn) : nullptr,
                     make_line(o, join("mov ", join(an, join(",", fn)))),
                     make_line(o, join("mov ", join(en, join(",", fn))))};
    if (!made[0] || (pair && !made[1]) || !made[2] || !made[3]) {
      for (Line *n : made) delete n;
      return 0;
    }
    Line *placed = put_in_place(o, m, made[0]);
    if (pair) placed = put_in_place(o, pair, made[1]);
    insert_line_after(o, placed, made[2])->address = placed->address;
    if (pair2) delete_line(o, pair2);
    put_in_place(o, m2, made[3]);
    cur = placed;
  } else {
    Line *copy = make_line(o, join("mov ", join(en, join(",", an))));
    if (!copy) return 0;
    if (pair2) delete_line(o, pair2);
    if (a_written) {
      // rE is untouched on the way: it takes the constant right where rA gets it
      insert_line_after(o, last, copy)->address = last->address;
      delete_line(o, m2);
    } else {
      put_in_place(o, m2, copy);
    }
  }
  // the lines that went, less the move that stands for them
  o.destructions += gone - 1;
  return 1;
}

// T2: a small constant loaded from the pool is a move.
int rule_t2(Opt &o, Line *&cur, const InsnRow &) {
  Line *c = cur;
  if (!changeable(c) || c->row() != op().ldr || !literal_load(c)) return 0;
  std::string_view v = memory_text(c).substr(1);
  long value = 0;
  size_t used = 0;
  if (v.substr(0, 5) == "OFSTA" && v.size() > 5 && (v[5] == '+' || v[5] == '-')) {
    if (!read_number(v.substr(5), &value, &used) || used != v.size() - 5) return 0;
    value += o.c.ofsta;
  } else if (v.substr(0, 4) == "OFST" && v.size() > 4 && (v[4] == '+' || v[4] == '-')) {
    if (!read_number(v.substr(4), &value, &used) || used != v.size() - 4) return 0;
    value += o.c.ofst;
  } else if (!read_number(v, &value, &used) || used != v.size()) {
    return 0;
  }
  if (value < 0 || value > 255) return 0;
  // the move sets N and Z where the load set nothing
  if (!flags_dead(o, c)) return 0;
  Line *n = modify(o, c, join("movs ", join(operand_text(c, 0), join(",#", v))));
  if (!n) return 0;
  cur = n;
  return 1;
}

}  // namespace kyopt
