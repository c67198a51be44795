// Memory values: a rule that remembers what a load or store left in a register (to delete a
// reload, to reuse the register, to move the access) must know when that memory may have
// changed since. A line keeps the value only when it cannot write the location and does not
// change the registers that form its address; calls and lines with side effects end every value.
#include "optimizer/rules.h"

namespace kyopt {

std::string_view memory_operand(const Line *access) {
  if (!access->is_insn() || !((access->uses | access->defs) & kEffMemory)) return {};
  if (insn_row(access->row()).isa->props & kPropRegList) return {};
  std::string_view t = access->text;
  size_t open = t.find('[');
  if (open == std::string_view::npos) return {};
  size_t close = t.find(']', open);
  if (close == std::string_view::npos) return {};
  size_t end = close + 1;
  if (end < t.size() && t[end] == '!') end++;
  return t.substr(open, end - open);
}

uint32_t address_registers(const Line *access) {
  std::string_view m = memory_operand(access);
  if (m.empty()) return 0;
  uint32_t mask = 0;
  std::string_view inner = m.substr(1, m.find(']') - 1);
  for (std::string_view part : split_operands(inner)) mask |= register_mask(part);
  return mask;
}

bool constant_load(const Line *l) {
  if (!l->is_insn() || l->row() != op().ldr || l->operand_count != 2) return false;
  std::string_view m = operand(l->text, 1);
  while (!m.empty() && (m.front() == ' ' || m.front() == '\t')) m.remove_prefix(1);
  if (!m.empty() && m[0] == '=') return true;
  // a pool entry F2 made: LD<pool>+<offset>
  if (m.size() < 3 || m.substr(0, 2) != "LD" || m[2] < '0' || m[2] > '9') return false;
  return m.find('[') == std::string_view::npos;
}

bool memory_value_survives(Opt &o, const Line *access, const Line *l) {
  if (!l->is_insn()) return true;
  if ((l->defs & kEffCall) || has_side_effect(l) || (l->extra & kExtraOpaque)) return false;
  if (l->defs & address_registers(access)) return false;
  if (!(l->defs & kEffMemory)) return true;
  return !may_alias(o, access, l);
}

PathWalk::PathWalk(Opt &o, Line *) : o_(o) {
  pop_pending_label(o, true);  // an empty work list and no label marks
  o.c.single_ref_walk = true;
}

PathWalk::~PathWalk() {
  pop_pending_label(o_, true);  // later forward walks read the same marks
  o_.c.single_ref_walk = false;
}

Line *PathWalk::back(Line *p) {
  joined_ = false;
  // a label passed before: everything behind it is walked from there
  for (Line *x = p->prev; x && !x->is_insn(); x = x->prev)
    if (x->is_label() && (x->flags & kMarkWalk)) {
      joined_ = true;
      return nullptr;
    }
  return previous_instruction(o_, p, true);
}

bool PathWalk::others_queued() const { return o_.c.work.used != 0; }

Line *PathWalk::next_path() {
  Line *r = pop_pending_label(o_, false);
  if (!r || r->is_insn()) return r;
  // a jump-table entry: the path goes on from the dispatch before the table
  for (Line *x = r->prev; x; x = x->prev) {
    if (x->is_insn()) return x;
    if (x->is_label()) return nullptr;
  }
  return nullptr;
}

}  // namespace kyopt
