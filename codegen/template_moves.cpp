// Moves, stores and address arithmetic: assignments through the template lists judged by the
// destination's current place, the generic move between two places, postfix steps, the
// protection of an operand while its partner is evaluated, its reload, and addresses computed
// into a register.
#include <algorithm>

#include "expr.h"
#include "templates.h"

namespace {

// Nesting of gen_move: a move may need a move (a constant for a bit-field store, an address for
// a copy); a chain this deep means the registers ran out.
int move_depth = 10;

bool is_pair(int key) { return key >= key_pair0 && key <= key_pair_last; }

int width_of(int cls) {
  if (cls < 3 || cls == tc_char_bits) return 1;
  if (cls < 6) return 2;
  return 0;
}

void put(std::string_view s) { kg.fn_text += s; }

// The frame record counts the deepest stack the function's own pushes reach.
void note_push() { kg.max_push_depth = std::max(kg.max_push_depth, kg.push_depth); }

// A leaf whose tree fields describe a place, so that the place passes through evaluation unchanged.
expr_node *leaf_from_place(const expr_node *x) {
  expr_node *t = new_node();
  t->op = op_leaf;
  t->type = x->place_type;
  t->ptr_attr = x->place_flags;
  t->base = x->place_base;
  t->value = x->place_offset;
  t->name = x->place_name;
  t->storage = x->place_reg;
  t->index = x->place_index;
  t->shift = x->place_shift;
  t->indirect = x->place_indirect;
  t->attributes = x->place_attr;
  t->size = x->size;
  t->align = x->align;
  t->node_flags = x->node_flags & (nf_holds_reg | nf_holds_index);
  copy_place_fields(t, x);
  return t;
}

// A name in read form ("<", quotes, a kind mark) as the C source spells it.
std::string c_name(const std::string &read_form) {
  size_t i = 0;
  if (i < read_form.size() && read_form[i] == '<') ++i;
  while (i < read_form.size() && read_form[i] == '\'') ++i;
  if (i < read_form.size() && std::string_view("@^!&").find(read_form[i]) != std::string_view::npos) ++i;
  return read_form.substr(i);
}

int spr_kind(const expr_node *x) { return x && (tree_kind(x) & kind_spr_space); }

std::string reg_list(int key) {
  if (is_pair(key)) return reg_name(key - 48) + "," + reg_name(key - 47);
  return reg_name(key);
}

}  // namespace

void copy_place_fields(expr_node *to, const expr_node *from) {
  to->place_type = from->place_type;
  to->place_flags = from->place_flags;
  to->place_base = from->place_base;
  to->place_offset = from->place_offset;
  to->place_name = from->place_name;
  to->place_reg = from->place_reg;
  to->place_index = from->place_index;
  to->place_shift = from->place_shift;
  to->place_indirect = from->place_indirect;
  to->place_attr = from->place_attr;
}

reg_set gen_assign(expr_node *node, uint32_t wish, reg_set avail, uint32_t lvalue_wish) {
  expr_node *left = node->left;
  expr_node *right = node->right;
  write_param_slot(left);
  if (node->type == 0) {
    node->type = left->type;
    node->ptr_attr = left->ptr_attr;
  }
  // Objects of the special-register space are read and written with instructions this target
  // does not have.
  if (spr_kind(left) || spr_kind(right)) {
    const expr_node *x = spr_kind(left) ? left : right;
    gen_error("special register object not supported on Cortex-M0: ", c_name(x->name).c_str());
    copy_place_fields(node, left);
    node->place_type = left->type;
    return avail;
  }

  const gen_state saved = save_state();
  const int saved_width = ex.access_width;
  const int lt = int(left->type & 15);
  ex.access_width = width_of(lt);
  if (lt < 6 && !is_bitfield_class(lt) && right && right->op == op_cond && right->middle &&
      is_pure_constant(right->middle) && right->right && is_pure_constant(right->right)) {
    right->middle->type = left->type;
    right->right->type = left->type;
    right->type = left->type;
  }

  // A trial evaluation of the destination, only for its place: the entry search judges where it is.
  if (!reg_set_ok(gen_expr(left, lvalue_wish, avail, int(left->type)))) {
    ex.access_width = saved_width;
    return reg_set{};
  }
  restore_state(saved);
  const tmpl_entry *entry = find_template(node, true);

  const int saved_preferred = ex.preferred_reg;
  if (!ex.preferred_reg && right &&
      (plain_register_var(right) || (is_constant(right) && right->indirect == 0))) {
    reg_set search = avail;
    if (plain_register_var(right)) reg_set_add(search, plain_register_var(right));
    ex.preferred_reg = reg_lookup(&search, left, key_sp);
  }

  if (entry) {
    reg_set r = gen_binop(node, wish & (wish_effect | wish_leaf_held), avail, entry);
    if (reg_set_ok(r)) {
      node->node_flags = (node->node_flags & ~(nf_holds_reg | nf_holds_index)) |
                         (left->node_flags & (nf_holds_reg | nf_holds_index));
      ex.preferred_reg = saved_preferred;
      ex.access_width = saved_width;
      return r;
    }
  }
  ex.preferred_reg = saved_preferred;

  // The destination in place, then the operation coded with a substitute leaf for it: through an
  // entry that fits its place, or computed in a register and stored back.
  reg_set a = gen_expr(left, lvalue_wish, avail, int(left->type));
  if (!reg_set_ok(a)) {
    ex.access_width = saved_width;
    return reg_set{};
  }
  entry = find_template(node, true);
  uint32_t w = wish & wish_leaf_held;
  if (entry) w |= wish & wish_effect;
  expr_node *sub = leaf_from_place(left);
  node->left = sub;
  reg_set r = gen_binop(node, w, a, entry);
  if (!reg_set_ok(r)) {
    reg_set p = save_operand(left, lvalue_wish, a);
    if (reg_set_ok(p)) {
      sub = leaf_from_place(left);
      node->left = sub;
      r = gen_binop(node, w, p, entry);
    }
  }
  node->left = left;
  if (reg_set_ok(r)) {
    if (entry) {
      node->node_flags = (node->node_flags & ~(nf_holds_reg | nf_holds_index)) |
                         (left->node_flags & (nf_holds_reg | nf_holds_index));
    } else {
      if (wish & wish_effect) node->node_flags |= nf_releasable;
      r = gen_move(left, node, r);
      // The node now stands for the destination, so it takes over the registers that hold it.
      if (reg_set_ok(r)) node->node_flags |= left->node_flags & (nf_holds_reg | nf_holds_index);
    }
  }
  ex.access_width = saved_width;
  return r;
}

reg_set gen_move(expr_node *dest, expr_node *src, reg_set avail) {
  if (--move_depth == 0) {
    ++move_depth;
    reg_set args;
    reg_set_fill(args, true, key_r0, key_r3);
    if (reg_set_equal(reg_set_and(avail, args), args)) panic("MOVCNT");
    return reg_set{};
  }
  expr_node *t = new_node();
  t->op = op_assign;
  t->type = dest->place_type;
  t->ptr_attr = dest->place_flags;
  t->size = dest->size ? dest->size : src->size;
  t->align = dest->align ? dest->align : src->align;
  t->left = leaf_from_place(dest);
  t->right = leaf_from_place(src);
  const uint32_t dk = uint32_t(place_kind(dest));
  uint32_t wish = dk;
  // A source that holds only the index of its address (a[k] with k a register variable is
  // [r4,r0]) hands that on as well: once the value has moved, r0 is free for a call's argument.
  if (src->node_flags & (nf_holds_reg | nf_holds_index)) wish |= wish_leaf_held;
  if (src->node_flags & nf_releasable) wish |= wish_effect;
  const int old_reg = (src->node_flags & nf_holds_reg) ? src->place_reg : 0;
  const int old_index = (src->node_flags & nf_holds_index) ? src->place_index : 0;
  reg_set r = gen_assign(t, wish, avail, dk);
  if (reg_set_ok(r)) {
    copy_place_fields(src, t);
    // The registers that held the source (a value, or the base and index of its address) are
    // free once it has moved, unless its new place still uses them.
    for (int k : {old_reg, old_index}) {
      if (!k || (k & 0x40) || k > key_pair_last) continue;
      if (k == src->place_reg || k == src->place_index) continue;
      // A register variable that addressed the source (`l = (*p += g)`) stays the variable's.
      if (reg_set_has(kg.var_regs, k)) continue;
      reg_set_add(r, k);
    }
    src->node_flags = (t->node_flags & ~(nf_holds_reg | nf_holds_index)) |
                      (src->node_flags & (nf_holds_reg | nf_holds_index));
  }
  ++move_depth;
  return r;
}

static reg_set gen_incdec_at_width(expr_node *node, uint32_t wish, reg_set avail);

reg_set gen_incdec(expr_node *node, uint32_t wish, reg_set avail) {
  // The variable is reached with its own access width, not that of an assignment it is part of
  // (a float stepped inside the value stored to a short was placed for halfword offsets).
  const int saved_width = ex.access_width;
  ex.access_width = width_of(int(node->left->type & 15));
  reg_set r = gen_incdec_at_width(node, wish, avail);
  ex.access_width = saved_width;
  return r;
}

static reg_set gen_incdec_at_width(expr_node *node, uint32_t, reg_set avail) {
  expr_node *var = node->left;
  expr_node *step = node->right;
  write_param_slot(var);
  reg_set a = gen_expr(var, wish_assign, avail, int(var->type));
  if (!reg_set_ok(a)) return a;
  a = gen_expr(step, kind_constant, a, int(step->type));
  if (!reg_set_ok(a)) return a;

  // A float step calls the runtime addition, which takes its operands in r0 and r1 (r0-r3 for
  // a double): a variable held there moves out first.
  const int vt = int(var->type & 15);
  const int vr = var->place_reg;
  if ((vt == tc_float && (vr == key_r0 || vr == key_r1)) ||
      (vt == tc_double && vr >= key_r0 && vr < key_v1 && !var->place_indirect)) {
    const int first = vt == tc_float ? key_r2 : key_v1;
    int to = 0;
    for (int k = first; k <= key_v7 && !to; ++k)
      if (k != key_r9 && reg_set_has(a, k)) to = k;
    if (to) {
      put(" mov " + reg_name(to) + "," + reg_name(vr) + ";");
      kg.line_count += 1;
      reg_set_add(a, vr);
      reg_set_remove(a, to);
      reg_set_remove(kg.free_regs, to);
      var->place_reg = uint8_t(to);
      if (to > key_r3) var->node_flags &= ~nf_holds_reg;
    } else {
      put(" push {" + reg_name(vr) + "};");
      kg.line_count += 1;
      kg.push_depth += 4;
      note_push();
      reg_set_add(a, vr);
      var->place_reg = key_any;
    }
  }

  copy_place_fields(node, var);
  node->node_flags = 0;
  int base = vt == tc_long_bits ? tc_ulong : vt == tc_short_bits ? tc_ushort : vt == tc_char_bits ? tc_uchar : vt;
  reg_set b = force_reg(node, wish_reg, a, base);
  if (!reg_set_ok(b)) {
    reg_set p = save_operand(var, wish_assign, a);
    if (!reg_set_ok(p)) return p;
    copy_place_fields(node, var);
    node->node_flags = 0;
    b = force_reg(node, wish_reg, p, base);
    if (!reg_set_ok(b)) return b;
  }

  const gen_state saved = save_state();
  expr_node node_at_step, var_at_step;
  copy_place_fields(&node_at_step, node);
  node_at_step.node_flags = node->node_flags;
  copy_place_fields(&var_at_step, var);
  var_at_step.node_flags = var->node_flags;
  expr_node *t = new_node();
  t->op = node->op;
  t->type = var->type;
  t->ptr_attr = var->ptr_attr;
  t->left = leaf_from_place(var);
  t->right = step;
  // A volatile variable is read once: the new value is the old one in the node's register plus
  // the step, not a second read of the variable (a bit-field's store still reads its unit).
  // The sum is made in a copy of the old value, which the template may step in place.
  int sum_reg = 0;
  const bool volatile_step = volatile_access(var) && (vt <= tc_ulong || vt == tc_char_bits) && !node->place_indirect;
  if (volatile_step && node->place_reg >= key_r0 && node->place_reg <= key_v4)
    for (int k = key_r0; k <= key_v4 && !sum_reg; ++k)
      if (k != node->place_reg && k != (var->place_reg & 0x3F) && k != var->place_index && reg_set_has(b, k))
        sum_reg = k;
  const bool read_once = sum_reg != 0;
  reg_set for_step = b;
  if (read_once) {
    put(" mov " + reg_name(sum_reg) + "," + reg_name(node->place_reg) + ";");
    kg.line_count += 1;
    reg_lookup(&for_step, nullptr, sum_reg);  // it no longer holds what it may have held
    reg_set_remove(kg.free_regs, sum_reg);
    reg_set_remove(for_step, sum_reg);
    reg_set_remove(for_step, node->place_reg);
    expr_node copy;
    copy_place_fields(&copy, node);
    copy.place_reg = uint8_t(sum_reg);
    expr_node *old_value = leaf_from_place(&copy);
    old_value->node_flags = nf_holds_reg;
    expr_node *sum = new_node();
    sum->op = node->op == op_incr ? op_add : op_sub;
    sum->type = uint32_t(base);  // a bit-field's value is its base type, the store masks it
    sum->left = old_value;
    sum->right = step;
    t->op = op_assign;
    t->right = sum;
  }
  reg_set c = gen_assign(t, wish_effect, for_step, wish_assign);
  if (read_once && reg_set_ok(c)) {
    // the sum is stored: its register is free again, and the old value's is as it was
    reg_set_add(c, sum_reg);
    if (reg_set_has(b, node->place_reg)) reg_set_add(c, node->place_reg);
  }
  if (!reg_set_ok(c) && volatile_step) {
    // No register for the sum: the old value waits on the frame and the sum is made from there;
    // failing that too, the variable is stepped in place as any variable is.
    auto back_to_step = [&]() {
      restore_state(saved);
      copy_place_fields(node, &node_at_step);
      node->node_flags = node_at_step.node_flags;
      copy_place_fields(var, &var_at_step);
      var->node_flags = var_at_step.node_flags;
      t->op = node->op;
      t->left = leaf_from_place(var);
      t->right = step;
    };
    back_to_step();
    reg_set p = save_operand(node, kind_memory_short, b);
    if (reg_set_ok(p) && node->place_indirect) {
      expr_node *old_value = leaf_from_place(node);
      old_value->node_flags &= ~(nf_holds_reg | nf_holds_index);
      expr_node *sum = new_node();
      sum->op = node->op == op_incr ? op_add : op_sub;
      sum->type = uint32_t(base);
      sum->left = old_value;
      sum->right = step;
      t->op = op_assign;
      t->left = leaf_from_place(var);
      t->right = sum;
      c = gen_assign(t, wish_effect, p, wish_assign);
    }
    if (!reg_set_ok(c)) {
      back_to_step();
      c = gen_assign(t, wish_effect, b, wish_assign);
    }
  }
  if (!reg_set_ok(c)) {
    restore_state(saved);
    reg_set p = save_operand(node, kind_memory_short, b);
    if (!reg_set_ok(p)) {
      p = save_operand(var, wish_assign, b);
      if (reg_set_ok(p)) t->left = leaf_from_place(var);
    }
    if (reg_set_ok(p)) c = gen_assign(t, wish_effect, p, wish_assign);
    if (!reg_set_ok(c) && var->place_reg && var->place_indirect > 0 && (vt == tc_float || vt == tc_double)) {
      // A floating step is an int that the runtime converts before it adds: the conversion, the
      // addition's operands and the old value together want more than r0-r3, so with the old
      // value on the frame the variable's address waits on the stack as well.
      restore_state(saved);
      copy_place_fields(node, &node_at_step);
      node->node_flags = node_at_step.node_flags;
      copy_place_fields(var, &var_at_step);
      var->node_flags = var_at_step.node_flags;
      p = save_operand(node, kind_memory_short, b);
      if (reg_set_ok(p)) p = save_operand(var, wish_assign, p);
      if (reg_set_ok(p)) {
        t->left = leaf_from_place(var);
        c = gen_assign(t, wish_effect, p, wish_assign);
      }
    }
    if (!reg_set_ok(c)) {
      restore_state(saved);
      return reg_set{};
    }
  }
  node->node_flags &= ~nf_flags_valid;
  if (!(t->place_reg & 0x40) || t->place_reg == key_any) var->place_reg &= ~0x40;
  // The store's own registers (an address it computed for a halfword slot in the frame) are
  // free once it is done; the value lives on in the node's register.
  if (!(t->place_reg & 0x40)) release_held(t, c, true);
  return force_reg(var, wish_effect, c, 0);
}

// Whether a tree can be evaluated twice with the same result and no effect: no call, no
// assignment or step, no volatile access.
static bool repeatable(const expr_node *n) {
  for (; n; n = n->left) {
    const int op = n->op;
    if (op == op_call || op == op_asm || op == op_call_args || op == op_asm_args || is_assign_op(op) ||
        op == op_incr || op == op_decr || op == op_neg_self || op == op_compl_self || volatile_access(n))
      return false;
    if (!repeatable(n->middle) || !repeatable(n->right)) return false;
  }
  return true;
}

// An assignment to a volatile integer object whose value is used: the value is the one it
// stored, kept in its register; read back from the object it would be a second access (and
// the object may have changed meanwhile). x op= y reads x once for the new value. False, with
// nothing written, where the object's address cannot be evaluated twice or no register is left.
bool volatile_value_assignment(const expr_node *node) {
  const int op = node->op == op_assign ? op_assign : binary_of_compound(node->op);
  if (!op || !node->left) return false;
  const expr_node *left = node->left;
  const int lt = int(left->type & 15);
  return volatile_access(left) && ((lt >= tc_char && lt <= tc_ulong) || lt == tc_char_bits) &&
         repeatable(left->op == op_deref ? left->left : nullptr);
}

bool gen_volatile_assign_value(expr_node *node, uint32_t wish, reg_set &avail) {
  if ((wish & wish_effect) || !volatile_value_assignment(node)) return false;
  const int op = node->op == op_assign ? op_assign : binary_of_compound(node->op);
  expr_node *left = node->left;
  const int ft = int(left->type & 15);
  // A bit-field's value is computed in its base type and cut to the field's width once stored.
  const int lt = ft == tc_long_bits ? tc_ulong : ft == tc_short_bits ? tc_ushort : ft == tc_char_bits ? tc_uchar : ft;
  const int width = is_bitfield_class(ft) ? int((left->type >> 10) & 63) : 32;
  const gen_state saved = save_state();
  expr_node *value = node->right;
  if (op != op_assign) {
    value = new_node();
    value->op = uint16_t(op);
    value->type = uint32_t(lt);
    value->left = copy_tree(left);
    value->right = node->right;
  }
  reg_set a = gen_expr(value, wish_reg, avail, lt);
  if (reg_set_ok(a)) a = force_reg(value, wish_reg, a, lt);
  if (reg_set_ok(a) && width < 32 && (value->place_reg < key_r0 || value->place_reg > key_v4 || value->place_indirect))
    a = reg_set{};
  // A field's store shifts the value it inserts in its register: it gets a copy.
  int copy_reg = 0;
  if (reg_set_ok(a) && width < 32) {
    for (int k = key_r0; k <= key_v4 && !copy_reg; ++k)
      if (k != value->place_reg && reg_set_has(a, k)) copy_reg = k;
    if (!copy_reg) a = reg_set{};
  }
  if (reg_set_ok(a)) {
    expr_node *t = new_node();
    t->op = op_assign;
    t->type = left->type;
    t->ptr_attr = left->ptr_attr;
    t->left = left;
    if (copy_reg) {
      put(" mov " + reg_name(copy_reg) + "," + reg_name(value->place_reg) + ";");
      kg.line_count += 1;
      reg_lookup(&a, nullptr, copy_reg);
      reg_set_remove(kg.free_regs, copy_reg);
      reg_set_remove(a, copy_reg);
      expr_node copy;
      copy_place_fields(&copy, value);
      copy.place_reg = uint8_t(copy_reg);
      t->right = leaf_from_place(&copy);
      t->right->node_flags = nf_holds_reg;
    } else {
      t->right = leaf_from_place(value);
      t->right->node_flags &= ~(nf_holds_reg | nf_holds_index);
    }
    a = gen_assign(t, wish_effect, a, wish_assign);
    if (reg_set_ok(a) && copy_reg) reg_set_add(a, copy_reg);
  }
  if (!reg_set_ok(a)) {
    restore_state(saved);
    return false;
  }
  if (width < 32) {
    const std::string r = reg_name(value->place_reg), n = std::to_string(32 - width);
    put(" lsls " + r + "," + r + ",#" + n + "; lsrs " + r + "," + r + ",#" + n + ";");
    kg.line_count += 2;
  }
  copy_place_fields(node, value);
  node->node_flags = value->node_flags;
  avail = a;
  return true;
}

reg_set save_operand(expr_node *node, uint32_t mask, reg_set avail) {
  const bool in_memory = node->place_indirect > 0;
  const int reg = node->place_reg;
  // A constant or an address that holds no register outlasts the other operand's code as it is,
  // and the template takes it so: moved to a frame temporary it became a memory operand of a
  // compare with a constant ("cmp r4,[sp,OFST+8]").
  if (!reg && !in_memory && (uint32_t(place_kind(node)) & mask)) return avail;
  if (reg && reg != key_frame && !in_memory) {
    if (!(node->node_flags & (nf_holds_reg | nf_holds_index))) return reg_set{};
    if ((mask & kind_scratch) && !(mask & kind_memory_short)) {
      avail = force_reg(node, wish_scratch, avail, 0);
      if (!reg_set_ok(avail)) return avail;
      if (!(node->node_flags & (nf_holds_reg | nf_holds_index))) return avail;
    }
    if (!(mask & (kind_memory | kind_memory_short))) {
      const int k = node->place_reg;
      put(" push {" + reg_list(k) + "};");
      kg.line_count += 1;
      kg.push_depth += is_pair(k) ? 8 : 4;
      note_push();
      release_held(node, avail, true);
      node->place_reg = uint8_t(k | 0x40);
      return avail;
    }
  }
  if (!in_memory) {
    // A register value, a constant or an address goes to a temporary on the frame.
    const int cls = int(node->place_type & 15);
    int size = (cls < 3 || cls == tc_char_bits) ? 1 : kg.class_size[cls];
    if (size <= 0) size = cls == tc_double ? 8 : 4;
    expr_node *slot = new_node();
    slot->place_type = node->place_type;
    slot->place_reg = key_frame;
    slot->place_offset = alloc_frame_temp(size);
    slot->place_indirect = 1;
    slot->node_flags = nf_holds_reg;
    return gen_move(slot, node, avail);
  }
  if (in_memory && reg && reg != key_frame && node->place_indirect == 1) {
    release_held(node, avail, true);
    int base = reg;
    if (node->place_index) {
      const int idx = node->place_index;
      const bool idx_held = (node->node_flags & nf_holds_index) && !(node->node_flags & nf_holds_reg);
      if (node->place_shift) {
        if (!(node->node_flags & nf_holds_index)) return reg_set{};
        put(" lsls " + reg_name(idx) + "," + reg_name(idx) + ",#" + std::to_string(node->place_shift) + ";");
        kg.line_count += 1;
      }
      if (idx_held) {
        put(" adds " + reg_name(idx) + "," + reg_name(base) + "," + reg_name(idx) + ";");
        base = idx;
      } else {
        put(" add " + reg_name(base) + "," + reg_name(idx) + ";");
      }
      kg.line_count += 2;
      node->place_index = 0;
      node->place_shift = 0;
    }
    put(" push {" + reg_name(base) + "};");
    kg.line_count += 1;
    kg.push_depth += 4;
    note_push();
    node->place_reg = key_any;
    return avail;
  }
  return reg_set{};
}

reg_set reload_place(expr_node *node, reg_set avail, bool pop, expr_node *other) {
  node->place_reg &= ~0x40;
  int k = node->place_reg;
  if (k == key_sp) {
    reg_set pick = avail;
    if (other && other->op == op_compare && other->left && !other->left->place_indirect && other->left->place_reg)
      reg_set_remove(pick, other->left->place_reg);
    int r = 0;
    for (int key = kg.highest_arg + 1; key <= key_v4 && !r; ++key)
      if (key >= key_r0 && reg_set_has(pick, key)) r = key;
    for (int key = key_r0; key <= key_v4 && !r; ++key)
      if (reg_set_has(pick, key)) r = key;
    if (!r) return reg_set{};
    reg_set_remove(kg.free_regs, r);
    if (pop) {
      put(" pop {" + reg_name(r) + "};");
      kg.push_depth -= 4;
      kg.line_count += 2;
    } else {
      put(" ldr " + reg_name(r) + ",[sp];");
      kg.line_count += 1;
    }
    node->place_reg = uint8_t(r);
    node->place_indirect = node->place_indirect ? node->place_indirect : 1;
    node->node_flags |= 0xC000;
    reg_set_remove(avail, r);
    return avail;
  }
  if (!reg_set_has(avail, k)) return reg_set{};
  if (is_pair(k)) {
    put(" pop {" + reg_list(k) + "};");
    kg.push_depth -= 8;
    kg.line_count += 3;
  } else {
    put(" pop {" + reg_name(k) + "};");
    kg.push_depth -= 4;
    kg.line_count += 1;
  }
  reg_set_remove(avail, k);
  return avail;
}

namespace {

std::string frame_text(const expr_node *x) {
  const int64_t v = int64_t(x->place_offset) + kg.push_depth;
  std::string t = ((kg.param_area != 0 || kg.struct_return) && x->place_offset >= kg.reg_param_end) ? "OFSTA" : "OFST";
  if (v >= 0) t += '+';
  return t + std::to_string(v);
}

std::string name_text(const expr_node *x, int32_t offset) {
  std::string t;
  if (!x->place_name.empty()) {
    if (x->place_attr & 0x04) t += '.';
    t += x->place_name;
    if (offset > 0) t += '+';
    if (offset != 0) t += std::to_string(offset);
  } else {
    t = std::to_string(uint32_t(offset));
  }
  return t;
}

// Adds a constant to register d in place with immediates that encode (at most 255 each).
bool add_in_place(const std::string &d, int64_t off) {
  const char *op = off < 0 ? " subs " : " adds ";
  int64_t n = off < 0 ? -off : off;
  if (n > 4 * 255) return false;
  while (n > 0) {
    const int64_t part = n > 255 ? 255 : n;
    put(op + d + ",#" + std::to_string(part) + ";");
    kg.line_count += 1;
    n -= part;
  }
  return true;
}

}  // namespace

reg_set load_address(expr_node *dest, expr_node *node, uint32_t wish, reg_set avail) {
  if (node->node_flags & nf_releasable) release_held(node, avail, true);
  int d = dest->place_reg;
  if (d == key_push) {
    d = 0;
    if (node->place_reg && reg_set_has(avail, node->place_reg) && node->place_reg <= key_r3) d = node->place_reg;
    for (int k = kg.highest_arg + 1; k <= key_r3 && !d; ++k)
      if (k >= key_r0 && reg_set_has(avail, k)) d = k;
    if (!d) return reg_set{};
  }
  reg_set_remove(kg.free_regs, d);
  const std::string dn = reg_name(d);
  const int c = node->place_reg;
  int32_t kept = 0;
  int32_t off = node->place_offset;

  if (c) {
    const std::string cn = reg_name(c);
    if (c == key_frame) {
      node->place_attr |= 0x800;
      node->place_base = kg.push_depth;
      const int64_t v = int64_t(off) - kg.lowest_offset + kg.push_depth;
      if (v + frame_temp_margin > 255 || (kg.m0_mode & Gen::kM0LargeFrame))
        put(" ldr " + dn + ",=" + frame_text(node) + "; add " + dn + ",sp;");
      else
        put(" movs " + dn + ",#" + frame_text(node) + "; add " + dn + ",sp;");
      kg.line_count += 2;
    } else if (c == key_sp) {
      // sp is no operand of adds, subs or movs: the only forms are add rd,sp,#imm (a multiple of
      // four up to 1020), mov rd,sp and add rd,sp (rd plus sp). The stack arguments after a large
      // structure argument are reached this way.
      if (node->place_index) {
        const std::string in = reg_name(node->place_index);
        if (node->place_shift) {
          put(" lsls " + dn + "," + in + ",#" + std::to_string(node->place_shift) + ";");
          kg.line_count += 1;
        } else if (node->place_index != d) {
          put(" movs " + dn + "," + in + ";");
          kg.line_count += 1;
        }
        put(" add " + dn + ",sp;");
        kg.line_count += 1;
      } else if (!node->place_name.empty() || off < -255 || off > 1023) {
        const std::string value = node->place_name.empty() ? std::to_string(off) : name_text(node, off);
        put(" ldr " + dn + ",=" + value + "; add " + dn + ",sp;");
        kg.line_count += 2;
      } else if (off < 0) {
        put(" mov " + dn + ",sp; subs " + dn + ",#" + std::to_string(-off) + ";");
        kg.line_count += 2;
      } else {
        put(" add " + dn + ",sp,#" + std::to_string(off & ~3) + ";");
        kg.line_count += 1;
        if (off & 3) {
          put(" adds " + dn + ",#" + std::to_string(off & 3) + ";");
          kg.line_count += 1;
        }
      }
    } else if (node->place_index) {
      const std::string in = reg_name(node->place_index);
      if (node->place_shift) {
        // Thumb has no shifted register operand: scale the index into d first.
        if (d == c) {
          if (!(node->node_flags & nf_holds_index)) return reg_set{};
          put(" lsls " + in + "," + in + ",#" + std::to_string(node->place_shift) + "; add " + dn + "," + in + ";");
        } else {
          put(" lsls " + dn + "," + in + ",#" + std::to_string(node->place_shift) + "; adds " + dn + "," + cn + "," +
              dn + ";");
        }
        kg.line_count += 2;
      } else {
        put(d == c ? " add " + dn + "," + in + ";" : " adds " + dn + "," + cn + "," + in + ";");
        kg.line_count += 1;
      }
    } else if (!node->place_name.empty()) {
      // A register plus a name: the name's value as a literal, added to the base.
      if (d == c) return reg_set{};
      put(" ldr " + dn + ",=" + name_text(node, off) + "; adds " + dn + "," + cn + ";");
      kg.line_count += 2;
    } else if (d == c) {
      if (!add_in_place(dn, off)) return reg_set{};
    } else if (off >= 0 && off <= 7) {
      put(" adds " + dn + "," + cn + ",#" + std::to_string(off) + ";");
      kg.line_count += 1;
    } else if (off < -255 || off > 262) {
      put(" ldr " + dn + ",=" + std::to_string(off) + "; adds " + dn + "," + cn + ";");
      kg.line_count += 2;
    } else if (off >= 256) {
      put(" adds " + dn + "," + cn + ",#" + std::to_string(off - 255) + "; adds " + dn + ",#255;");
      kg.line_count += 2;
    } else if (off < 0 && off >= -7) {
      put(" subs " + dn + "," + cn + ",#" + std::to_string(-off) + ";");
      kg.line_count += 1;
    } else {
      put(" movs " + dn + "," + cn + ";" + (off < 0 ? " subs " : " adds ") + dn + ",#" +
          std::to_string(off < 0 ? -off : off) + ";");
      kg.line_count += 2;
    }
  } else {
    if (wish & wish_offset_ok) {
      const int limit = ex.access_width == 1 ? 31 : ex.access_width == 2 ? 62 : 124;
      const int unit = ex.access_width == 1 ? 1 : ex.access_width == 2 ? 2 : 4;
      if (off > 0 && off <= limit && off % unit == 0) {
        kept = off;
        off = 0;
      }
    }
    if (!node->place_name.empty() && ((node->place_attr & attr_func) || is_function_name(node->place_name)))
      off |= 1;  // a code address carries the Thumb bit
    if (!node->place_name.empty() && off < 0) {
      put(" ldr " + dn + ",=" + name_text(node, 0) + ";");
      kg.line_count += 1;
      if (!add_in_place(dn, off)) {
        put(" ldr " + dn + ",=" + name_text(node, off) + ";");
        kg.line_count += 1;
      }
    } else {
      put(" ldr " + dn + ",=" + name_text(node, off) + ";");
      kg.line_count += 1;
    }
  }

  if (dest->place_reg == key_push) {
    put(" push {" + dn + "};");
    kg.line_count += 1;
    kg.push_depth += 4;
    note_push();
  } else if (dest->place_reg != d) {
    put(" mov " + reg_name(dest->place_reg) + "," + dn + ";");
    kg.line_count += 1;
  }
  // The registers that held the old address form are free now, unless the result took one or the
  // parser gave it to a variable: (char)~(q[3] ^= 3) with q in r4 reads the byte through r4+3
  // in a scratch register, and handing r4 out left the statement with one more register
  // (PANIC! VOID).
  const int old_reg = (node->node_flags & nf_holds_reg) ? c : 0;
  const int old_index = (node->node_flags & nf_holds_index) ? node->place_index : 0;
  for (int k : {old_reg, old_index})
    if (k && k != d && k != key_frame && !(k & 0x40) && k <= key_pair_last && !reg_set_has(kg.var_regs, k))
      reg_set_add(avail, k);
  copy_place_fields(node, dest);
  node->place_offset = kept;
  node->node_flags = dest->node_flags;
  return avail;
}
