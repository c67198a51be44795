// Literal pools of `ldr rX,=expr`: each literal gets a word in the pool that the next
// unconditional control transfer (b, bx lr, pop {...,pc}) of its section places.
//
// Pass 0 collects the entries in source order; later passes take them in the same order and
// use the address at which each was placed in the previous pass, so the load's offset settles
// together with the labels.
#include "assembler/cortexm_target.h"
#include "assembler/cpu.h"
#include "assembler/listing.h"

CortexmState &cortexm_state(AsmState &) {
  // One run assembles one source at a time on one thread; the core's state has no slot for the
  // target, so the target keeps its own.
  static CortexmState state;
  return state;
}

void reset_literal_pool(AsmState &as) {
  CortexmState &cs = cortexm_state(as);
  if (as.pass == 0) {
    cs.literals.clear();
    cs.branch_forms.clear();
  }
  cs.next_branch = 0;
  for (LiteralEntry &e : cs.literals) e.placed = false;
  cs.next_literal = 0;
  cs.pending.clear();
}

void add_literal(AsmState &as, ExprValue *expr) {
  CortexmState &cs = cortexm_state(as);
  const AsmSection *s = as.current;
  if (cs.next_literal >= cs.literals.size()) {
    // First time this literal is met (pass 0, or a later pass reached more literals).
    LiteralEntry e;
    e.address = current_address(as);
    cs.literals.push_back(e);
  }
  cs.pending[s->id].push_back(cs.next_literal);
  LiteralEntry &e = cs.literals[cs.next_literal++];
  e.expr = *expr;
  e.section = s->id;
  ExprValue address;
  // The entry lies ahead: like a label ahead, it has moved as far as its section so far.
  address.value = int32_t(e.address) + (as.pass != 0 && e.section_seen ? s->shift : 0);
  address.section = s->id;
  if (s->attributes & objfile::sec_abs) {
    address.flags = expr_absolute;
    address.section = 0;
  } else {
    address.flags = (s->attributes & objfile::sec_long) ? expr_long : expr_relocatable;
  }
  *expr = address;
}

void dump_literal_pool(AsmState &as) {
  CortexmState &cs = cortexm_state(as);
  auto found = cs.pending.find(as.current->id);
  if (found == cs.pending.end() || found->second.empty()) return;
  std::vector<size_t> waiting;
  waiting.swap(found->second);
  // The load reads a word-aligned address, so an absolute section based at an address that is
  // not a multiple of 4 aligns the address, not the offset.
  const uint32_t start = current_address(as);
  while (current_address(as) % 4 != 0) emit_byte(as, 0);
  record_layout_fill(as, layout_align, start, 4);
  const bool listed = list_pool_begin(as);
  for (size_t i : waiting) {
    LiteralEntry &e = cs.literals[i];
    // A pool entry is a label of its own: when it moved, the loads that reached for it used an
    // address that is no longer true.
    if (as.pass != 0 && e.address != current_address(as) && label_moves_count(as)) set_label_moved(as);
    // Its move is also the best guess for what lies ahead: the padding in front of the pool may
    // have taken back what grew before it.
    if (as.pass != 0 && e.section_seen) as.current->shift = int32_t(current_address(as) - e.address);
    e.address = current_address(as);
    e.placed = true;
    e.section_seen = true;
    if (listed) as.list_bytes.clear();  // the line listed so far is out; collect this word's bytes
    record_layout_literal(as, uint32_t(i), e.address, 4);
    emit_value32(as, e.expr);
    if (listed) list_pool_word(as, e.address, as.list_bytes.data(), as.list_bytes.size());
  }
}

void cpu_layout_settled(AsmState &as, const LayoutRecord &layout) {
  CortexmState &cs = cortexm_state(as);
  for (const LayoutEvent &e : layout.events) {
    if (e.kind == layout_branch && e.arg < cs.branch_forms.size())
      cs.branch_forms[e.arg] = e.size == layout.rules[e.rule].grown_size ? kBranchLong : kBranchShort;
    else if (e.kind == layout_literal && e.arg < cs.literals.size())
      cs.literals[e.arg].address = e.position;
  }
}
