// Flow through a function chunk: the backward and forward walks with their visit marks, the
// 16-slot work list of label predecessors, liveness, the address estimate and new labels.
#include <cstdio>
#include <vector>

#include "optimizer/kyopt.h"

namespace kyopt {

namespace {
// Room kept between a branch's estimated distance and its reach: kyasm may lengthen conditional
// branches and place its own pools, so the estimate can be short by a little.
constexpr int32_t kFarMargin = 256;
constexpr int32_t kNearMargin = 32;

bool falls_into_next(const Line *x) {
  return !((x->defs & (kEffBranchLabel | kEffNoFallThrough)) && !(x->uses & (kEffLr | kEffPc)));
}
bool is_unconditional_branch(const Line *l) {
  return (l->defs & kEffBranchLabel) && !(l->uses & (kEffLr | kEffPc));
}
}  // namespace

uint32_t certain_defs(const Line *line) {
  if (line->extra & kExtraInIt) return 0;
  return line->defs & ~insn_row(line->row()).isa->flags_kept;
}

bool branch_reaches(int32_t from, int32_t to, bool conditional) {
  // The offset counts from the instruction's address + 4.
  int32_t d = to - (from + 4);
  int32_t lo = conditional ? -256 : -2048, hi = conditional ? 254 : 2046;
  int32_t margin = conditional ? kNearMargin : kFarMargin;
  return d >= lo + margin && d <= hi - margin;
}

// ---------------------------------------------------------------------------------------------
// Work list and marks

int push_label_predecessors(Opt &o, Line *l) {
  WorkList &w = o.c.work;
  if (!l->is_label()) {
    for (int i = 0; i < 16; i++)
      if ((w.used & (1u << i)) && w.slot[i] == l) {
        w.used &= static_cast<uint16_t>(~(1u << i));
        w.slot[i] = nullptr;
        return 1;
      }
    return 0;
  }
  if (l->flags & kMarkWalk) return 1;
  mark_label(o.c, l, kMarkWalk);
  if (!l->refs) return 1;
  auto &refs = l->refs->refs;
  for (size_t k = refs.size(); k-- > 0;) {
    int free_slot = -1;
    for (int i = 0; i < 16 && free_slot < 0; i++)
      if (!(w.used & (1u << i))) free_slot = i;
    if (free_slot < 0) return 0;
    w.used |= static_cast<uint16_t>(1u << free_slot);
    w.slot[free_slot] = refs[k];
  }
  return 1;
}

Line *pop_pending_label(Opt &o, bool reset) {
  WorkList &w = o.c.work;
  if (reset) {
    w = WorkList{};
    clear_label_marks(o, 1);
    return nullptr;
  }
  for (int i = 0; i < 16; i++)
    if (w.used & (1u << i)) {
      w.used &= static_cast<uint16_t>(~(1u << i));
      Line *l = w.slot[i];
      w.slot[i] = nullptr;
      return l;
    }
  return nullptr;
}

void clear_label_marks(Opt &o, unsigned marks) {
  Chunk &c = o.c;
  for (int k = 0; k < 2; k++) {
    if (!(marks & (1u << k))) continue;
    for (Line *l : c.marked[k]) {
      if (!l) continue;
      l->flags &= static_cast<uint16_t>(~(1u << k));
      if (k) l->live_mask = 0;
      l->mark_slot[k] = -1;
    }
    c.marked[k].clear();
  }
}

void clear_pass_marks(Opt &o) {
  if (!o.c.marked[0].empty()) clear_label_marks(o, 1);
  if (!o.c.marked[1].empty()) clear_label_marks(o, 2);
  o.c.single_ref_walk = false;
}

// ---------------------------------------------------------------------------------------------
// Walks

Line *previous_instruction(Opt &o, Line *line, bool collect) {
  Chunk &c = o.c;
  Line *p = line->prev;
  for (;;) {
    if (!p) return nullptr;
    if (p->is_text()) {
      p = p->prev;
      continue;
    }
    if (p->is_insn()) {
      if (collect && (p->defs & kEffBranchLabel)) push_label_predecessors(o, p);
      return p;
    }
    Line *label = p;
    if (!label->refs || label->refs->refs.empty()) return nullptr;
    Line *x = label->prev;
    while (x && x->is_text()) x = x->prev;
    if (!x || x->is_label()) return nullptr;
    Line *answer;
    if (!falls_into_next(x)) {
      if (label->refs->refs.size() == 1) {
        if (c.single_ref_walk) {
          if (label->flags & kMarkWalk) return nullptr;
          mark_label(c, label, kMarkWalk);
        }
        answer = label->refs->refs[0];
      } else if (collect && push_label_predecessors(o, label)) {
        answer = pop_pending_label(o, false);
      } else {
        return nullptr;
      }
    } else if (collect && push_label_predecessors(o, label)) {
      answer = x;
    } else {
      return nullptr;
    }
    if (!answer) return nullptr;
    if (answer->is_insn()) return answer;
    p = answer->prev;  // a jump-table entry: go on backward from it
  }
}

Line *next_instruction(Opt &o, Line *line, unsigned mode) {
  Line *l = line;
  for (;;) {
    if (!(mode & kNextNoFollow) && l->is_insn()) {
      if (l->defs & kEffNoFallThrough) return nullptr;
      if (l->row() == op().tbb || l->row() == op().tbh) return nullptr;
      if (is_unconditional_branch(l) && l->link) {
        Line *label = l->link;
        if (label->flags & kMarkWalk) return nullptr;
        mark_label(o.c, label, kMarkWalk);
        if (mode & kNextLabels) return label;
        l = label;
      }
    }
    l = l->next;
    if (!l) return nullptr;
    if (l->is_label()) {
      if (mode & kNextLabels) return l;
      if (mode & kNextStopAtLabel) return nullptr;
      continue;
    }
    if (l->is_insn()) return l;
  }
}

// ---------------------------------------------------------------------------------------------
// Liveness. Paths are explored from a work list; each label keeps the union of the masks it was
// entered with, so a label is walked again only for registers not yet checked from it. That
// bounds the work by the number of labels times the mask width, with no recursion.

namespace {
struct LiveItem {
  Line *from;     // first line to examine
  uint32_t mask;
};

// Enters a label with a mask: true when the label was already checked for all of it.
bool label_covers(Opt &o, Line *label, uint32_t mask) {
  if (!label->refs) return false;  // not in the chain: never marked
  if ((label->flags & kMarkLive) && !(mask & ~label->live_mask)) return true;
  mark_label(o.c, label, kMarkLive);
  label->live_mask |= mask;
  return false;
}

// The jump-table entries after a table branch: each entry's label joins the work; false when an
// entry cannot be followed.
bool push_table_entries(Opt &o, Line *branch, uint32_t mask, std::vector<LiveItem> *work) {
  bool any = false;
  for (Line *t = branch->next; t && t->is_text(); t = t->next) {
    std::string_view s = t->text;
    if (s.substr(0, 4) != "\tdo.") {
      // the table's own (kept) label, comments and alignment may stand among the entries
      if (s.empty() || s[0] != '\t' || s.substr(0, 6) == "\talign" || s.substr(0, 5) == "\teven")
        continue;
      break;
    }
    if (!t->link) return false;
    any = true;
    if (!label_covers(o, t->link, mask)) work->push_back({t->link->next, mask});
  }
  return any;
}
}  // namespace

int registers_dead_after(Opt &o, Line *line, uint32_t mask) {
  std::vector<LiveItem> work;
  work.push_back({line, mask});
  while (!work.empty()) {
    LiveItem item = work.back();
    work.pop_back();
    uint32_t m = item.mask;
    Line *l = item.from;
    bool path_done = false;
    while (m && !path_done) {
      if (!l) return 0;  // end of the list with something still unwritten
      if (l->is_label()) {
        if (label_covers(o, l, m)) break;
        l = l->next;
        continue;
      }
      if (!l->is_insn()) {
        l = l->next;
        continue;
      }
      if (l->uses & m) return 0;
      if ((l->defs & kEffBranchLabel) && !l->link) {
        o.error = "#error kyopt: label missing on ";
        o.error += insn_row(l->row()).isa->mnemonic;
        o.error += " ";
        o.error += l->text;
        return 0;
      }
      bool table = l->row() == op().tbb || l->row() == op().tbh;
      uint32_t kill = certain_defs(l);
      if (l->defs & kEffCall) kill &= kEffArgRegs | kEffFlags;
      m &= ~kill;
      if (!m) break;
      if (table) {
        if (!push_table_entries(o, l, m, &work)) return 0;
        break;
      }
      if (l->defs & kEffNoFallThrough) {
        // A switch dispatch routine continues at the entries of the table that follows it.
        if (l->next && l->next->is_text() && push_table_entries(o, l, m, &work)) break;
        return 0;
      }
      if (l->defs & kEffBranchLabel) {
        Line *label = l->link;
        if (is_unconditional_branch(l)) {
          if (label_covers(o, label, m)) break;
          l = label->next;
          continue;
        }
        if (!label_covers(o, label, m)) work.push_back({label->next, m});
      }
      l = l->next;
    }
  }
  return 1;
}

void compute_liveness(Opt &o) {
  const uint32_t all = 0xFFFFFFFFu;
  std::vector<Line *> insns;
  for (Line *l = o.c.head; l; l = l->next)
    if (l->is_insn()) insns.push_back(l);
  // live on entry to a line: what the next instruction of its path reads first
  auto live_in = [](const Line *l) {
    uint32_t kill = certain_defs(l);
    if (l->defs & kEffCall) kill &= kEffArgRegs | kEffFlags;
    return l->uses | (l->live_out & ~kill);
  };
  // Successors: the next instruction (through labels and text), the branch target, table entries.
  auto next_insn = [](Line *l) {
    for (Line *n = l; n; n = n->next)
      if (n->is_insn()) return n;
    return static_cast<Line *>(nullptr);
  };
  auto live_at = [&](Line *from) -> uint32_t {
    Line *n = next_insn(from);
    return n ? live_in(n) : all;  // the end of the list: nothing is known dead
  };
  auto table_entries = [&](Line *l, uint32_t *live) {
    bool any = false;
    for (Line *t = l->next; t && t->is_text(); t = t->next) {
      std::string_view s = t->text;
      if (s.substr(0, 4) != "\tdo.") {
        if (s.empty() || s[0] != '\t' || s.substr(0, 6) == "\talign" || s.substr(0, 5) == "\teven")
          continue;
        break;
      }
      if (!t->link) return false;
      any = true;
      *live |= live_at(t->link);
    }
    return any;
  };
  for (Line *l : insns) l->live_out = 0;
  bool changed = true;
  while (changed) {
    changed = false;
    for (size_t k = insns.size(); k-- > 0;) {
      Line *l = insns[k];
      uint32_t live = 0;
      bool table = l->row() == op().tbb || l->row() == op().tbh;
      if ((l->defs & kEffBranchLabel) && !l->link) {
        live = all;
      } else if (table) {
        if (!table_entries(l, &live)) live = all;
      } else if (l->defs & kEffNoFallThrough) {
        // a return: what it does not write stays live for the caller; a dispatch routine goes
        // on at its table
        if (!(l->next && l->next->is_text() && table_entries(l, &live))) live = all;
      } else {
        if (l->defs & kEffBranchLabel) live |= live_at(l->link);
        if (!(l->defs & kEffBranchLabel) || (l->uses & (kEffLr | kEffPc)))
          live |= live_at(l->next);
      }
      if (live != l->live_out) {
        l->live_out = live;
        changed = true;
      }
    }
  }
}

int registers_dead_after_clean(Opt &o, Line *line, uint32_t mask) {
  int r = registers_dead_after(o, line, mask);
  clear_label_marks(o, 2);
  return r;
}

// ---------------------------------------------------------------------------------------------
// Address estimate

namespace {
bool low_only(const Line *l) { return !((l->uses | l->defs) & 0xFF00); }

// Value of the immediate operand at index k ("#n"), or -1 when it is no plain number.
long immediate_value(std::string_view text, int k) {
  std::string_view s = operand(text, k);
  size_t i = s.find('#');
  if (i == std::string_view::npos) return -1;
  long v = 0;
  if (!read_number(s.substr(i + 1), &v)) return -1;
  return v;
}

int thumb2_size(const Line *l, int size_class, bool in_it) {
  bool imm = l->uses & kEffImmediate;
  int n = l->operand_count;
  bool low = low_only(l);
  bool label_known = l->link && l->link->address != 0;
  int32_t d = label_known ? (l->address + 2) - l->link->address : 0;
  switch (size_class) {
    case 7: case 9:
      return !imm && n <= 2 && low && ((size_class == 9) == !in_it) ? 2 : 4;
    case 11: case 13:
      return low && ((size_class == 13) == !in_it) && (imm || n <= 2) ? 2 : 4;
    case 15:
      return label_known && d >= -256 && d <= 254 ? 2 : 4;
    case 17:
      return label_known && d >= -2048 && d <= 2046 ? 2 : 4;
    case 19: {
      if (!imm) return 2;
      long v = immediate_value(l->text, 1);
      return low && v >= 0 && v < 256 ? 2 : 4;
    }
    case 27: {
      if (!imm) return 2;
      long v = immediate_value(l->text, 1);
      return low && in_it && v >= 0 && v < 256 ? 2 : 4;
    }
    case 29: {
      if (!imm) return in_it ? 4 : 2;
      long v = immediate_value(l->text, 1);
      return low && !in_it && v >= 0 && v < 256 ? 2 : 4;
    }
    case 31:
      return n <= 2 && low ? 2 : 4;
    case 33: case 35: {
      std::string_view last = operand(l->text, n - 1);
      return imm && low && ((size_class == 35) == !in_it) && last == "#0" ? 2 : 4;
    }
    default:
      return 4;
  }
}
}  // namespace

bool estimate_addresses(Opt &o) {
  Chunk &c = o.c;
  c.branch_count = 0;
  int32_t address = 4;
  int it = 0;
  bool moved = false;
  for (Line *l = c.head; l; l = l->next) {
    moved |= l->address != address;
    l->address = address;
    if (l->is_text()) {
      std::string_view t = l->text;
      if (t.size() > 4 && (t.substr(0, 4) == "\tdc." || t.substr(0, 4) == "\tdo."))
        address += t[4] == 'b' ? 1 : t[4] == 'w' ? 2 : 4;
      else if (t == "\teven" || t.substr(0, 8) == "\talign\t2")
        address += address & 1;
      else if (t.substr(0, 8) == "\talign\t4")
        address = (address + 3) & ~3;
      continue;
    }
    if (!l->is_insn()) continue;
    if ((l->defs & kEffNoFallThrough) || is_unconditional_branch(l)) c.branch_count++;
    const ThumbInsn &row = *insn_row(l->row()).isa;
    int size;
    if (!(row.size_class & 1)) {
      size = row.size_class;
      if (o.m0_mode && l->row() == op().bl && (l->defs & kEffBranchLabel) && l->link &&
          l->link->address != 0 && branch_reaches(address, l->link->address, false)) {
        // A far branch whose target is near enough becomes a plain branch.
        l->flags = static_cast<uint16_t>((l->flags & ~kRowMask) | op().b);
        l->text_changed();
        l->defs &= ~kEffLr;
        size = 2;
        moved = true;
        c.far_branches_made_near++;
      }
    } else if (o.m0_mode) {
      size = 2;
      if ((l->uses & kEffPc) && (l->defs & kEffBranchLabel) && l->link &&
          l->link->address != 0 && !branch_reaches(address, l->link->address, true))
        size = 4;
    } else {
      size = thumb2_size(l, row.size_class, it != 0);
    }
    address += size;
    if (row.kind >= kKindIt1 && row.kind <= kKindIt4) it = row.kind & 7;
    else if (it) it--;
  }
  c.function_size = address - 4;
  return moved;
}

Line *new_label_before(Opt &o, Line *line, int reference_count) {
  char name[32];
  o.lc_counter++;
  std::snprintf(name, sizeof name, "LC%03d:", o.lc_counter);
  Line *label = parse_line(o, name);
  label->refs = std::make_unique<LabelRefs>();
  label->refs->refs.reserve(static_cast<size_t>(reference_count > 0 ? reference_count : 0));
  insert_line_after(o, line ? line->prev : o.c.tail, label);
  Line *before = label->prev;
  while (before && !(before->is_label() && before->refs)) before = before->prev;
  insert_label_in_chain(o, label, before);
  return label;
}

}  // namespace kyopt
