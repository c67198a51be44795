// Location kinds of generated places and of tree operands (what the template selector
// matches), and the cache of parameters that may stay in their argument registers.
#include "codegen/expr.h"
#include "codegen/kygen.h"
#include "codegen/templates.h"

namespace {

// Memory offsets the Cortex-M0 load and store forms reach directly.
bool short_offset(int32_t o, bool frame) {
  if (o < 0) return false;
  // sp-relative loads and stores exist for words only. The frame's temporaries are taken while
  // the body is made and move every slot up by their size: a margin keeps them in reach.
  if (frame) return ex.access_width == 0 && o % 4 == 0 && o + frame_temp_margin < 1024;
  switch (ex.access_width) {
    case 1: return o < 32;
    case 2: return o % 2 == 0 && o < 64;
    default: return o % 4 == 0 && o < 128;
  }
}

bool is_variable_key(int k) {
  return (k >= key_v1 && k <= key_v5) || (k >= key_v6 && k <= key_r12) || (k >= 52 && k <= 56) || k == 59;
}

// The kind of a plain register: scratch registers are the generator's own, variable registers
// and parameters still in their argument registers belong to variables.
int register_kind(int key, bool held) {
  if (held) return kind_regvar;
  if ((key >= key_r0 && key <= key_r3) || (key >= key_pair0 && key <= key_pair0 + 2)) {
    int low = key >= key_pair0 ? key - 48 : key;
    if (low > kg.highest_arg) return kind_scratch;
    return reg_set_has(kg.free_regs, key) ? kind_regvar : kind_scratch;
  }
  if (is_variable_key(key)) return reg_set_has(kg.var_regs, key) ? kind_regvar : kind_scratch;
  return kind_address;
}

Param *param_at(int32_t offset) {
  int32_t o = offset & ~int32_t(3);
  for (Param &p : kg.params)
    if (p.offset == o && p.key) return &p;
  return nullptr;
}

int32_t node_offset(const expr_node *leaf) { return leaf->op == op_leaf ? leaf->value : leaf->place_offset; }

}  // namespace

int place_kind(const expr_node *x) {
  bool frame = x->place_reg == key_frame;
  int32_t o = x->place_offset;
  if (frame) o = o + kg.push_depth - (kg.lowest_offset & ~int32_t(3));
  if (x->place_reg == key_push) return kind_stack;
  if (x->place_indirect >= 2) return kind_memory;
  bool named = !x->place_name.empty();
  if (x->place_indirect == 0) {
    if (!x->place_reg) return named ? kind_address : kind_constant;
    if (x->place_offset >= 4096 && !named) return kind_address;
    if (x->place_offset || named || x->place_index || frame || (x->place_attr & 0x800))
      return short_offset(o, frame) ? kind_address_offset : kind_address;
    return register_kind(x->place_reg, (x->node_flags & 0x10) != 0);
  }
  if (x->place_attr & attr_builtin) return kind_builtin_space;
  if ((x->place_attr & attr_interrupt) && !(x->place_attr & attr_func)) return kind_spr_space;
  if ((!x->place_reg || x->place_offset >= 4096) && !(x->place_attr & attr_func)) return kind_memory;
  if (o < 0) return kind_memory;
  return short_offset(o, frame) ? kind_memory_short : kind_memory;
}

int tree_kind(const expr_node *t) {
  while (t && t->op == op_cse_def && t->right) t = t->right;
  if (!t) return 0;
  if (t->op == op_leaf) {
    if (t->storage == key_push) return kind_stack;
    if (t->indirect >= 2) return kind_memory;
    bool named = !t->name.empty();
    if (t->indirect == 0) {
      if (!t->storage) return named ? kind_address : kind_constant;
      if (t->value || named || t->index || t->storage == key_frame) return kind_address_offset;
      return register_kind(t->storage, false);
    }
    if (t->attributes & attr_builtin) return kind_builtin_space;
    if ((t->attributes & attr_interrupt) && !(t->attributes & attr_func)) return kind_spr_space;
    if (t->storage == key_frame && (t->attributes & 0x1000) && t->value >= 0 && t->value < kg.reg_param_end)
      return kind_scratch;
    if (!t->storage && !(t->attributes & attr_func)) return kind_memory;
    return kind_memory_short;
  }
  if (t->op == op_deref) return kind_memory_short;
  if (t->op == op_cse_use) return kind_regvar;
  if (is_assign_op(t->op)) {
    if (!t->left) return 0;
    if (is_bitfield_class(int(t->left->type & 15)) && !is_bitfield_class(int(t->type & 15))) return 0;
    // An assignment that a cast retyped leaves its value converted in a register, not in the
    // object: a template that took it for memory read through that register ("ldr r0,r1").
    if (narrowed_assignment(t)) return 0;
    // Nor does one to a volatile object: its value is the register it stored.
    if (volatile_value_assignment(t)) return 0;
    return tree_kind(t->left);
  }
  return 0;
}

int param_register(expr_node *leaf, reg_set *set) {
  int32_t offset = node_offset(leaf);
  Param *p = param_at(offset);
  if (!p) return 0;
  Param &q = *p;
  if (!set) {
    q.kept = false;
    reg_set_remove(kg.kept_params, q.key);
    reg_set_remove(kg.free_regs, q.key);
    return 1;
  }
  if (!q.written && (offset & 3) == 0 && reg_set_has(kg.free_regs, q.key) && reg_set_has(*set, q.key)) {
    leaf->place_reg = uint8_t(q.key);
    reg_set_remove(*set, q.key);
    q.served = true;
    return 1;
  }
  q.kept = false;
  reg_set_remove(kg.kept_params, q.key);
  return 0;
}

void forget_param_register(const expr_node *leaf, bool all) {
  const Param *p = param_at(node_offset(leaf));
  if (!p) return;
  if (all || leaf->place_reg == p->key) reg_set_remove(kg.free_regs, p->key);
}

// An assignment, compound assignment or step whose destination is a parameter's slot writes the
// slot itself, never only the argument register that still mirrors it: a later read after a label
// or after that register was taken comes from the slot (p = 0 before a loop became movs r0,#0,
// and the loop read the value p had on entry). The flag outlives a discarded attempt, whose
// restored register set would otherwise let the register serve reads again.
void write_param_slot(expr_node *dest) {
  if (dest->op != op_leaf || !(dest->attributes & 0x1000) || dest->indirect != 1) return;
  Param *p = param_at(node_offset(dest));
  if (!p) return;
  p->written = true;
  param_register(dest, nullptr);
  dest->attributes &= ~0x1000u;
}
