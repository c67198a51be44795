// Expression code generation: a recursive generator over the operator codes. Each node is
// evaluated into a place that satisfies a wish (a set of acceptable location kinds); operators
// are coded through the template lists, and values are brought into registers where a wish asks.
// Running out of registers is not an error: the failure marker travels up to gen_binop, which
// restores the saved state and tries another operand order or protects an operand.
#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "codegen/expr.h"
#include "codegen/templates.h"

// Frame parameter cache (frames): the register a register-passed parameter still lives in.
int param_register(expr_node *leaf, reg_set *set);
void forget_param_register(const expr_node *leaf, bool all);

namespace {

constexpr uint32_t kind_bits = 0x7FB | 0x4000 | 0x20000;

int width_of(int type) {
  type &= 15;
  if (type < 3 || type == 13) return 1;
  if (type < 6) return 2;
  return 0;
}

int widened(int t) {
  t &= 15;
  if ((t >= 1 && t <= 6) || t == 13) return 6;
  if (t == 7 || t == 8 || t == 11) return 8;
  return t;
}

void copy_tree_to_place(expr_node *n) {
  n->place_type = n->type;
  n->place_flags = n->ptr_attr;
  n->place_base = n->base;
  n->place_offset = n->value;
  n->place_name = n->name;
  n->place_reg = n->storage;
  n->place_index = n->index;
  n->place_shift = n->shift;
  n->place_indirect = n->indirect;
  n->place_attr = n->attributes;
}


reg_set fail() { return reg_set{}; }

void line(const std::string &text) {
  text_append(text);
  kg.line_count++;
}

// Failed evaluations are remembered per node, so that the retries of gen_binop at every level do
// not evaluate a subtree again with fewer registers than it already failed with; the retries stay
// polynomial in the depth of the tree.
struct failure_memo {
  const expr_node *node;
  uint64_t avail;
  uint32_t wish;
  int type, preferred, highest_arg;
};
std::unordered_map<const expr_node *, std::vector<failure_memo>> failures;

bool known_failure(const expr_node *n, reg_set avail, uint32_t wish, int type) {
  auto it = failures.find(n);
  if (it == failures.end()) return false;
  for (const auto &f : it->second)
    if (f.wish == wish && f.type == type && f.preferred == ex.preferred_reg && f.highest_arg == kg.highest_arg &&
        (avail.bits & ~f.avail) == 0)
      return true;
  return false;
}

const tmpl_entry builtin_pair_entry{0x48, 0x48, 0, 0, ""};
const tmpl_entry rotate_entry{0x48, 0x48, 0, 0, " rors L,R"};

}  // namespace

bool node_in_register(const expr_node *n) {
  return n->place_indirect == 0 && n->place_reg != 0 && n->place_name.empty() && n->place_index == 0 &&
         n->place_offset == 0;
}

reg_set statement_registers() {
  reg_set s{reg_set_live};
  reg_set_fill(s, false, key_r0, key_r3);
  for (int k = key_v1; k <= key_v4; ++k)
    if (!reg_set_has(kg.var_regs, k)) reg_set_add(s, k);
  return s;
}

// ---------------------------------------------------------------------------------------------
// force_reg

reg_set force_reg(expr_node *node, uint32_t wish, reg_set avail, int type) {
  for (int guard = 0;; ++guard) {
    if (!reg_set_ok(avail)) return avail;
    if (guard > 16) panic("FORCE");
    if (wish & wish_effect) {
      if ((node->place_reg & 0x40) && node->place_reg != key_any) {
        line(" add sp,#4;");
        kg.push_depth -= 4;
        node->place_reg = 0;
      }
      release_held(node, avail, true);
      node->node_flags &= ~(nf_holds_reg | nf_holds_index);
      return avail;
    }
    int k = place_kind(node);
    bool same = type == 0 || unsigned_class(type & 15) == unsigned_class(node->place_type & 15);
    if (same && (uint32_t(k) & wish)) break;
    if ((wish & kind_bits) == 0) return fail();
    if (same && k == kind_memory) {
      if (node->place_indirect == 0) panic("FORCE");
      uint32_t ptype = node->place_type, pattr = node->place_attr, pflags = node->place_flags;
      node->place_indirect--;
      node->place_type = tc_ulong;
      avail = force_reg(node, wish_reg_or_offset, avail, tc_ulong);
      node->place_indirect++;
      node->place_type = ptype;
      node->place_attr = pattr;
      node->place_flags = pflags;
      node->node_flags &= ~nf_flags_valid;
      continue;
    }
    if (k == kind_builtin_space) {
      node->place_attr &= ~uint32_t(attr_builtin);
      continue;
    }
    bool plain_const = node->place_indirect == 0 && node->place_reg == 0 && node->place_name.empty();
    if (!same && plain_const && (type & 15) < 9 && (node->place_type & 15) < 9) {
      node->place_type = uint32_t(type & 15);
      continue;
    }
    if (!same && (k == kind_regvar || k == kind_scratch) && (node->place_type & 15) < 6 &&
        ((type & 15) == 6 || (type & 15) == 8)) {
      node->place_type = uint32_t(type & 15);
      continue;
    }
    if (!same && (k == kind_address || k == kind_address_offset)) {
      avail = force_reg(node, wish_reg, avail, int(node->place_type));
      continue;
    }
    // A new register for the value.
    int t = type ? (type & 15) : int(node->place_type & 15);
    expr_node *dest = new_node();
    // A double loaded from memory may take the address registers it holds: the pair's load
    // template reads the word that overlaps its base last. Without them two doubles and an
    // address never fit r0-r3 together, and every retry of a runtime call fails alike.
    // A conversion to double is a runtime call that reads its argument before the result is
    // written, so the result may take the argument's register too: an int in r0 becomes a
    // double in r0:r1, where the call leaves it (in r1:r2 two converted operands met).
    reg_set choose_from = avail;
    const bool converted = node->place_indirect == 0 && (node->place_type & 15) != tc_double;
    if (t == tc_double && (node->place_indirect || converted) && !(wish & wish_not_held))
      release_held(node, choose_from, true);
    int key = choose_register(dest, wish & 0xFF, choose_from, t, node);
    if (!key) {
      if (!(wish & wish_push_ok)) return fail();
      dest->place_reg = key_push;
      dest->place_type = uint32_t(widened(t));
      dest->place_indirect = 0;
    }
    bool address = (k == kind_address || k == kind_address_offset) && !plain_const;
    int32_t kept_low = 0;
    if ((wish & wish_offset_ok) && plain_const && (uint32_t(node->place_offset) & 0xFFF) < 64 &&
        (uint32_t(node->place_offset) & ~0xFFFu) != 0) {
      kept_low = int32_t(uint32_t(node->place_offset) & 0xFFF);
      node->place_offset -= kept_low;
    }
    if (address)
      avail = load_address(dest, node, wish, avail);
    else
      avail = gen_move(dest, node, avail);
    if (!reg_set_ok(avail)) return avail;
    node->place_offset += kept_low;
    if (!(wish & wish_not_held) && node->place_reg != key_push) node->node_flags |= nf_holds_reg;
    break;
  }
  node->node_flags |= wish & wish_releasable;
  release_held(node, avail, false);
  return avail;
}

// ---------------------------------------------------------------------------------------------
// gen_binop and apply_template

reg_set apply_template(expr_node *node, const tmpl_entry *e, reg_set avail) {
  expr_node *l = node->left, *r = node->right;
  // The operation is done in the left's register; the result takes the node's signedness when
  // only that differs (an int operand evaluated as unsigned long for the search stays int).
  auto take_left_place = [&] {
    copy_place_fields(node, l);
    if (node->op == op_add) node->place_flags |= r->place_flags & 0x4142;
    int w = widened(int(node->type));
    if (unsigned_class(node->place_type & 15) == unsigned_class(w)) node->place_type = uint32_t(w);
    // A text that ends by extending the result to the node's width ("EEb L" for a char,
    // "EEh L" for a short) extends it as the node's own type: a signed char & gets sxtb even
    // when its left was fetched as unsigned char for the search, and a later conversion to
    // unsigned short must see a signed char.
    const int nt = int(node->type & 15);
    if (e->text && ((std::strstr(e->text, "EEb") && (nt == tc_char || nt == tc_uchar)) ||
                    (std::strstr(e->text, "EEh") && (nt == tc_short || nt == tc_ushort))))
      node->place_type = uint32_t(nt);
  };
  take_left_place();
  node->node_flags = l->node_flags & nf_holds_reg;
  if ((e->flags & tmpl_flags_only) || (l->node_flags & nf_releasable)) {
    node->place_reg &= ~0x40;
    l->node_flags |= nf_releasable;
    node->node_flags = 0;
  } else if ((node->place_reg & 0x40) && node->place_reg != key_any) {
    node->place_reg &= ~0x40;
    l->node_flags |= nf_moved;
  }
  reg_set for_left = avail;
  bool took_right = false;
  if (l->place_reg == key_any && r->place_reg && reg_set_has(for_left, r->place_reg)) {
    reg_set_remove(for_left, r->place_reg);
    took_right = true;
    r->node_flags |= 0xC000;
  }
  if (l->place_reg & 0x40) {
    // The destination of an assignment is taken from the stack for the last time here: the
    // result lives on in the register it is reloaded into, so its slot goes with it.
    bool stacked_destination = (l->place_reg & ~0x40) == key_sp && (node->op == op_assign || is_assign_op(node->op));
    bool pop = (l->node_flags & (nf_releasable | nf_moved)) != 0 || stacked_destination;
    for_left = reload_place(l, for_left, pop, nullptr);
    if (!reg_set_ok(for_left)) return fail();
    if (took_right) reg_set_add(for_left, r->place_reg);
    avail = for_left;
    uint32_t flags = node->node_flags;
    take_left_place();
    node->node_flags = flags;
  }
  if (r->place_reg & 0x40) {
    avail = reload_place(r, avail, (r->node_flags & nf_holds_reg) != 0, node);
    if (!reg_set_ok(avail)) return fail();
  }
  if (l->node_flags & nf_releasable) release_held(l, avail, true);
  if (r->node_flags & nf_releasable) release_held(r, avail, true);
  if (node->op == op_assign && same_place(l, r)) {
    // A char or short register variable holds its value extended as its own type: an unsigned
    // char value made in the register of a signed char variable still needs its sxtb (the same
    // place already has the same unsigned class, so the test is on the types themselves).
    bool plain_reg = l->place_indirect == 0 && l->place_reg && l->op == op_leaf && (l->place_type & 15) <= 5;
    if (!(plain_reg && plain_class(l->place_type & 15) != plain_class(r->place_type & 15))) return avail;
  }
  if (e->flags & tmpl_sets_flags) node->node_flags |= nf_flags_valid;
  if ((e->flags & tmpl_has_extra) && e->extra < 0x40) {
    std::string text;
    const bool l_released = l->node_flags & nf_releasable, r_released = r->node_flags & nf_releasable;
    if (!run_special_handler(node, avail, *e, text)) return fail();
    if (!expand_template(node, text.c_str(), avail)) return fail();
    // A structure copy brings its operands into registers of their own: the source's is free
    // again, and so is the destination's unless the copy's value is used.
    if (node->op == op_struct_copy) {
      if (r_released) release_held(r, avail, true);
      if (l_released) release_held(l, avail, true);
    }
    return avail;
  }
  if (!expand_template(node, e->text, avail)) return fail();
  return avail;
}

reg_set gen_binop(expr_node *node, uint32_t wish, reg_set avail, const tmpl_entry *entry) {
  if (!reg_set_ok(avail)) return avail;
  gen_state st = save_state();
  if (node->op == op_and_assign && gen_mask_extract(node, wish, avail)) return avail;
  const tmpl_entry *e = entry ? entry : find_template(node, false);
  if (!e) panic("MISSING ENTRY");
  const char *text = e->text ? e->text : "";
  bool runtime = text[0] == '&' || text[0] == 'O';
  uint32_t lk = class_kind_mask(e->left);
  uint32_t lw;
  if (!entry) {
    lw = lk;
    // An unused runtime call leaves its left operand in place only where the routine's result is
    // stored back there (v /= 2.0f): an unused v / 2.0f of a float register variable v wrote the
    // quotient into v's register.
    const bool stored_back = (wish & wish_effect) && runtime && is_assign_op(node->op);
    if (!stored_back && node->op != op_compare && node->op != op_struct_copy &&
        !(e->flags & tmpl_flags_only))
      lw &= 0xA0;
    uint32_t common = lw & wish & kind_bits;
    if (common) lw = common;
    if (node->op == op_assign) lw |= wish_not_held;
  } else {
    uint32_t common = wish & lk & kind_bits;
    lw = common ? common : lk;
  }
  uint32_t rk = class_kind_mask(e->right);
  uint32_t rw = rk | (wish & wish_leaf_held) | wish_releasable;
  if (wish & wish_effect) lw |= wish_releasable;
  int saved_width = ex.access_width;
  if (lw & kind_memory_short)
    ex.access_width = width_of(e->left & 15);
  else if (rw & kind_memory_short)
    ex.access_width = width_of(e->right & 15);
  int lt = e->left & 15;
  bool right_const_class = (e->right < 0x10) || (e->right >= 0x20 && e->right < 0x30) || e->right == 0xFF;
  int rt = right_const_class ? int(node->right->type) : (e->right & 15);
  int saved_highest = kg.highest_arg;
  if (runtime) kg.highest_arg = 0;
  bool right_first = node->op == op_assign || is_assign_op(node->op);
  expr_node *l = node->left, *r = node->right;
  reg_set result = fail();
  // Each failed attempt evaluates its operands again, so retries nested at every level of a deep
  // tree would take time exponential in its depth (an operand order that fails only after a deep
  // operand was generated doubles the work at every such level). Past a budget of work for the
  // statement the remaining operators try the protected orders first: the complex operand is
  // generated with every register and the other one is saved, so evaluations stop failing and
  // the work stays proportional to the tree. The other orders remain as fallbacks.
  if (!ex.conservative && ++ex.binop_work > ex.binop_budget) ex.conservative = true;
  static constexpr int normal_order[4] = {0, 1, 2, 3};
  static constexpr int protect_left_first[4] = {2, 3, 0, 1};
  static constexpr int protect_right_first[4] = {3, 2, 0, 1};
  const int *order = normal_order;
  if (ex.conservative && (l->op != op_leaf || r->op != op_leaf))
    order = l->op == op_leaf ? protect_right_first : protect_left_first;
  for (int step = 0; step < 4; ++step) {
    int attempt = order[step];
    if (step > 0) restore_state(st);
    reg_set a = avail;
    bool ok = true;
    bool rf = attempt == 0 ? right_first : attempt == 1 ? !right_first : attempt == 3;
    if (attempt < 2) {
      if (!rf) {
        a = gen_expr(l, lw, a, lt);
        if (reg_set_ok(a)) a = gen_expr(r, rw, a, rt);
        ok = reg_set_ok(a);
      } else {
        a = gen_expr(r, rw, a, rt);
        ok = reg_set_ok(a);
        if (ok && runtime && node_in_register(r)) {
          if (r->place_reg == key_r0 && reg_set_has(a, key_r1)) {
            line(" mov r1,r0;");
            reg_set_add(a, key_r0);
            reg_set_remove(a, key_r1);
            reg_set_remove(kg.free_regs, key_r1);
            r->place_reg = key_r1;
          } else if (r->place_reg == key_pair0 && reg_set_has(a, key_pair0 + 2)) {
            text_append(" mov r2,r0; mov r3,r1;");
            kg.line_count += 2;
            reg_set_add(a, key_pair0);
            reg_set_remove(a, key_pair0 + 2);
            reg_set_remove(kg.free_regs, key_pair0 + 2);
            r->place_reg = key_pair0 + 2;
          }
        }
        if (ok) {
          a = gen_expr(l, lw, a, lt);
          ok = reg_set_ok(a);
        }
      }
    } else {
      expr_node *first = attempt == 2 ? l : r, *second = attempt == 2 ? r : l;
      uint32_t fw = attempt == 2 ? lw : rw, sw = attempt == 2 ? rw : lw;
      int ft = attempt == 2 ? lt : rt, stt = attempt == 2 ? rt : lt;
      a = gen_expr(first, fw, a, ft);
      // Inside a larger tree the registers the caller holds may be what is missing: the failure
      // goes up so that the caller can try its own other order before anything is given up.
      if (!reg_set_ok(a)) continue;
      a = save_operand(first, attempt == 2 ? lk : rk, a);
      if (reg_set_ok(a)) a = gen_expr(second, sw, a, stt);
      ok = reg_set_ok(a);
      // A pair overlaps a pair or register of another key: what counts is a shared register.
      if (ok && first->place_reg && (reg_key_bits(second->place_reg & ~0x40) & reg_key_bits(first->place_reg & ~0x40))) {
        expr_node *tmp = new_node();
        reg_set other = a;
        reg_set_remove(other, second->place_reg & ~0x40);
        int key = choose_register(tmp, wish_scratch, other, int(first->place_type), nullptr);
        if (!key)
          ok = false;
        else
          first->place_reg = uint8_t(key | 0x40);
      }
    }
    if (!ok) continue;
    a = apply_template(node, e, a);
    if (reg_set_ok(a)) {
      result = a;
      break;
    }
  }
  // The last attempt failed as well: its lines go with it (a pushed operand would otherwise stay
  // on the stack, and the caller's own retry writes after them).
  if (!reg_set_ok(result)) restore_state(st);
  kg.highest_arg = saved_highest;
  ex.access_width = saved_width;
  if (reg_set_ok(result) && (wish & wish_leaf_held)) r->node_flags |= nf_holds_reg;
  return result;
}

// ---------------------------------------------------------------------------------------------
// Special forms

bool gen_mask_extract(expr_node *node, uint32_t wish, reg_set &avail) {
  (void)wish;
  if (node->op != op_and && node->op != op_and_assign) return false;
  expr_node *r = node->right;
  if (!is_pure_constant(r)) return false;
  uint32_t m = uint32_t(r->value);
  // A mask of no bits or of all bits is no field; leave it to the templates (no shift by 32).
  if (m == 0 || m == 0xFFFFFFFFu || ((m + 1) & m) != 0) return false;
  int k = std::popcount(m);
  // A signed char or short result must stay sign-extended in its register: a mask as wide as
  // the type (x & 0xFF as signed char) is no extraction; the templates narrow it with sxtb/sxth.
  const int nt = int(node->type & 15);
  if ((nt == tc_char && k >= 8) || ((nt == tc_short || nt == tc_short_bits) && k >= 16)) return false;
  // An unsigned char or short result keeps no more bits than its type has: (unsigned short)(x &
  // 0x7FFFFFFF) arrives as an & of that type and is 16 bits wide, not 31.
  if (nt == tc_uchar) k = std::min(k, 8);
  if (nt == tc_ushort) k = std::min(k, 16);
  expr_node *opnd = node->left;
  int s = 0;
  if (node->op == op_and_assign) {
    // Only a register variable is changed in place; memory would need a store.
    if (!plain_register_var(opnd)) return false;
  } else if (opnd->op == op_shr && is_pure_constant(opnd->right)) {
    int count = int(uint32_t(opnd->right->value) & 31);
    bool is_signed = unsigned_class(opnd->type & 15) != int(opnd->type & 15) || (opnd->type & 15) == 6;
    // Past bit 31 an arithmetic shift brings in copies of the sign, which the mask would keep.
    if (k + count > 32 && is_signed) return false;
    s = count;
    opnd = opnd->left;
  }
  gen_state st = save_state();
  uint32_t w = node->op == op_and_assign ? wish_any_reg : wish_scratch;
  reg_set a = gen_expr(opnd, w, avail, tc_ulong);
  if (!reg_set_ok(a)) {
    restore_state(st);
    return false;
  }
  std::string reg = reg_name(opnd->place_reg);
  if (s == 0 && (k == 8 || k == 16)) {
    line((k == 8 ? " uxtb " : " uxth ") + reg + "," + reg + ";");
  } else if (k + s >= 32) {
    if (s) line(" lsrs " + reg + "," + reg + ",#" + std::to_string(s) + ";");
  } else {
    int left_shift = 32 - k - s;
    if (left_shift) line(" lsls " + reg + "," + reg + ",#" + std::to_string(left_shift) + ";");
    line(" lsrs " + reg + "," + reg + ",#" + std::to_string(32 - k) + ";");
  }
  copy_place_fields(node, opnd);
  node->place_type = node->type & 15;
  node->node_flags = opnd->node_flags & (nf_holds_reg | nf_releasable);
  avail = a;
  return true;
}

namespace {
expr_node *strip_int_casts(expr_node *n) {
  while (n->op == op_cast && ((n->type & 15) == 6 || (n->type & 15) == 8)) n = n->left;
  return n;
}
}  // namespace

bool gen_rotate(expr_node *node, uint32_t wish, reg_set &avail) {
  int t = node->type & 15;
  if (node->op != op_or || (t != 6 && t != 8)) return false;
  expr_node *shl = node->left, *shr = node->right;
  if (shl->op != op_shl) std::swap(shl, shr);
  if (shl->op != op_shl || shr->op != op_shr) return false;
  if (!is_pure_constant(shl->right) || !is_pure_constant(shr->right)) return false;
  if ((shr->type & 15) != tc_ulong) return false;
  uint32_t a = uint32_t(shl->right->value), b = uint32_t(shr->right->value);
  if (a + b != 32 || a == 0 || b == 0) return false;
  if (!same_tree(strip_int_casts(shl->left), strip_int_casts(shr->left))) return false;
  expr_node *rot = new_node();
  rot->op = op_shr;
  rot->type = node->type;
  rot->left = shr->left;
  rot->right = shr->right;
  reg_set r = gen_binop(rot, wish, avail, &rotate_entry);
  if (!reg_set_ok(r)) return false;
  copy_place_fields(node, rot);
  node->node_flags = rot->node_flags;
  avail = r;
  return true;
}

expr_node *bme_bitfield_address(expr_node *leaf, uint32_t type_word) {
  expr_node *c = copy_node(leaf);
  int width = int((type_word >> 10) & 63), bit = int((type_word >> 4) & 63);
  if (c->op == op_leaf && !c->indirect && c->storage == 0 && width >= 1 && width <= 16) {
    c->value = int32_t(uint32_t(c->value) + 0x10000000u + (uint32_t(bit) << 23) + (uint32_t(width - 1) << 19));
    c->ptr_attr |= attr_vol;
  } else {
    c->ptr_attr &= ~uint32_t(attr_bme);
  }
  return c;
}

bool gen_bme_logic_assign(expr_node *node, uint32_t wish, reg_set &avail) {
  expr_node *l = node->left;
  if (is_bitfield_class(node->type & 15)) return false;
  if (l->op != op_leaf || !(l->attributes & attr_bme) || l->storage != 0 || l->indirect != 1) return false;
  uint32_t add = node->op == op_and_assign ? 0x04000000u : node->op == op_or_assign ? 0x08000000u : 0x0C000000u;
  expr_node *c = copy_node(node);
  c->op = op_assign;
  expr_node *leaf = copy_node(l);
  leaf->attributes |= attr_vol;
  leaf->value = int32_t(uint32_t(leaf->value) + add);
  c->left = leaf;
  reg_set r = gen_assign(c, wish, avail, wish_assign);
  if (!reg_set_ok(r)) return false;
  copy_place_fields(node, c);
  node->node_flags = c->node_flags;
  avail = r;
  return true;
}

// ---------------------------------------------------------------------------------------------
// gen_expr

namespace {

reg_set gen_leaf(expr_node *node, uint32_t wish, reg_set avail, int type, uint32_t &wish_out) {
  if ((wish & wish_effect) && volatile_access(node)) {
    copy_tree_to_place(node);
    node->node_flags = 0;
    int t = type;
    if (is_bitfield_class(t & 15)) t = widened(t);
    reg_set a = force_reg(node, wish_reg, avail, t);
    if (reg_set_ok(a)) node->node_flags |= nf_holds_reg;
    return a;
  }
  // A held leaf made from a place that is moved on owns the index register of that place's
  // address as the place did: once the value is loaded it is free again, for a conversion's call
  // to take as its argument register (a long element indexed by a loaded value, to double).
  const uint32_t held_index = node->index ? node->node_flags & nf_holds_index : 0;
  node->node_flags = 0;
  if (wish & wish_leaf_held) {
    node->node_flags = nf_holds_reg | held_index;
    wish_out &= ~uint32_t(wish_leaf_held);
  }
  copy_tree_to_place(node);
  if (node->attributes & 0x1000) {
    reg_set probe = avail;
    if (!is_bitfield_class(node->type & 15) && node->indirect == 1 && param_register(node, &probe)) {
      node->place_name.clear();
      node->place_offset = 0;
      node->place_indirect = 0;
      node->place_attr = 0;
      node->node_flags |= nf_holds_reg;
    } else {
      forget_param_register(node, false);
      node->attributes &= ~0x1000u;
      node->place_attr &= ~0x1000u;
    }
  }
  if (node->place_reg == key_frame_temp) {
    node->place_reg = key_frame;
    node->node_flags |= nf_holds_reg;
  }
  return avail;
}

reg_set gen_cast(expr_node *node, uint32_t wish, reg_set avail) {
  expr_node *l = node->left;
  int t = node->type & 15;
  uint32_t w = t < 3 ? wish_scratch : (wish & 0x1A0) ? wish : (wish | 0xA0);
  if (plain_register_var(l) && unsigned_class(l->type & 15) == unsigned_class(t) && int(l->type & 15) != t)
    w &= ~uint32_t(kind_regvar);
  reg_set a = gen_expr(l, w, avail, int(node->type));
  if (!reg_set_ok(a)) return a;
  int k = place_kind(l);
  bool scratch = k == kind_scratch || (k == kind_regvar && node_in_register(l) && l->place_reg >= key_r0 &&
                                       l->place_reg <= kg.highest_arg);
  int pt = l->place_type & 15;
  if (scratch && node_in_register(l) && pt != t && unsigned_class(pt) == unsigned_class(t) && t < 6) {
    std::string reg = reg_name(l->place_reg);
    line(std::string(" ") + extend_mnemonic(t) + " " + reg + "," + reg + ";");
  }
  copy_place_fields(node, l);
  node->node_flags = l->node_flags;
  node->place_type = uint32_t(t);
  node->place_flags = node->ptr_attr;
  return a;
}

reg_set gen_deref(expr_node *node, uint32_t wish, reg_set avail) {
  ex.access_width = width_of(int(node->type));
  int saved_pref = ex.preferred_reg;
  ex.preferred_reg = 0;
  expr_node *addr = node->left;
  if (is_bitfield_class(node->type & 15) && addr->op == op_leaf && (addr->ptr_attr & attr_bme))
    addr = node->left = bme_bitfield_address(addr, node->type);
  reg_set a = gen_expr(addr, wish_reg_offset_const, avail, 0);
  if (reg_set_ok(a) && (node->type & 15) == tc_double && addr->place_index) a = force_reg(addr, wish_scratch, a, tc_ulong);
  if (!reg_set_ok(a)) {
    ex.preferred_reg = saved_pref;
    return a;
  }
  copy_place_fields(node, addr);
  node->node_flags = addr->node_flags & (nf_holds_reg | nf_holds_index);
  node->place_indirect++;
  node->place_type = node->type;
  node->place_flags = node->ptr_attr;
  node->place_attr = (addr->place_attr & 0x800) | addr->place_flags;
  // The mark follows the access, whatever register came to hold the address.
  if (volatile_access(node)) node->place_attr |= attr_vol;
  if (wish & wish_effect) {
    // A bit-field is read as its widened type, as a leaf's is (a register typed as the field
    // found no row and left its address register held: (void)p->f ended with PANIC! VOID).
    const int t = int(node->type & 15);
    a = force_reg(node, wish_reg, a, is_bitfield_class(t) ? widened(t) : int(node->type));
    if (reg_set_ok(a)) node->node_flags |= nf_holds_reg;
  }
  if (reg_set_ok(a) && (node->place_attr & 0x1000)) {
    if (!is_bitfield_class(node->type & 15) && node->place_indirect == 1) forget_param_register(node, true);
    node->place_attr &= ~0x1000u;
  }
  ex.preferred_reg = saved_pref;
  return a;
}

reg_set gen_add_address(expr_node *node, uint32_t wish, reg_set avail) {
  expr_node *l = node->left, *r = node->right;
  if (is_pure_constant(r)) {
    reg_set a = gen_expr(l, wish_reg_or_offset, avail, 0);
    if (!reg_set_ok(a)) return a;
    if (l->place_index && r->value != 0) {
      a = force_reg(l, wish_scratch, a, tc_ulong);
      if (!reg_set_ok(a)) return a;
    }
    copy_place_fields(node, l);
    node->node_flags = l->node_flags;
    node->place_offset = int32_t(uint32_t(node->place_offset) + uint32_t(r->value));
    // A frame slot keeps its offset however large: it is written relative to the frame's own
    // symbols, and whether it is in reach is judged where it is used.
    bool frame_slot = node->place_reg == key_frame && !node->place_index;
    if (!frame_slot && (node->place_offset < -256 || node->place_offset > 255)) {
      if (node->place_index) {
        a = force_reg(node, wish_scratch, a, tc_ulong);
        if (!reg_set_ok(a)) return a;
      }
      expr_node *c = new_node();
      c->type = tc_ulong;
      c->value = node->place_offset;
      copy_tree_to_place(c);
      a = force_reg(c, wish_scratch, a, tc_ulong);
      if (!reg_set_ok(a)) return a;
      node->place_index = c->place_reg;
      node->place_shift = 0;
      node->node_flags |= nf_holds_index;
      node->place_offset = 0;
    }
    return a;
  }
  if (r->op == op_leaf && is_constant(r) && (r->ptr_attr & 0x102) == 0x002) {
    reg_set a = gen_expr(l, wish_any_reg, avail, 0);
    if (!reg_set_ok(a)) return a;
    copy_place_fields(node, l);
    node->node_flags = l->node_flags;
    node->place_name = r->name;
    node->place_offset = int32_t(uint32_t(node->place_offset) + uint32_t(r->value));
    node->place_flags |= r->ptr_attr & 0x182;
    return a;
  }
  reg_set a = gen_binop(node, wish, avail, &builtin_pair_entry);
  if (!reg_set_ok(a)) return a;
  node->place_index = r->place_reg;
  node->place_shift = 0;
  if (r->node_flags & nf_holds_reg) {
    node->node_flags |= nf_holds_index;
    reg_set_remove(a, r->place_reg);
  }
  node->place_flags |= r->ptr_attr & 0x180;
  return a;
}

reg_set gen_cse_def(expr_node *node, uint32_t wish, reg_set avail, int type) {
  int saved_pref = ex.preferred_reg;
  ex.preferred_reg = 0;
  int saved_highest = kg.highest_arg;
  expr_node *value = node->left;
  // The value is held in a scratch register while the rest of the tree is generated: the
  // registers that tree's runtime calls take (r0:r1 for a division or a float) are kept free of
  // it. The value itself is not what matters: (q + 1 == p) + (q + 1) / p put q + 1 in r1, and the
  // division then found no r1 for its right operand. (A statement with a double shares nothing.)
  const expr_node *rest = node->right;
  if (has_type(rest, tc_float) || has_division(rest))
    kg.highest_arg = std::max(kg.highest_arg, 2);
  else
    kg.highest_arg = std::max(kg.highest_arg, 1);
  reg_set a = gen_expr(value, wish_scratch, avail, int(value->type));
  kg.highest_arg = saved_highest;
  ex.preferred_reg = saved_pref;
  if (!reg_set_ok(a)) return a;
  value->node_flags = nf_held_cse;
  reg_set_add(ex.cse_regs, value->place_reg);
  a = gen_expr(node->right, wish, a, type);
  reg_set_remove(ex.cse_regs, value->place_reg);
  value->node_flags = nf_holds_reg;
  if (!reg_set_ok(a)) return a;
  release_held(value, a, true);
  copy_place_fields(node, node->right);
  node->node_flags = node->right->node_flags;
  return a;
}

reg_set gen_operator(expr_node *node, uint32_t &wish, reg_set avail, int type) {
  if (gen_volatile_assign_value(node, wish, avail)) return avail;
  switch (node->op) {
    case op_leaf:
      return gen_leaf(node, wish, avail, type, wish);
    case op_compl: case op_neg: case op_div: case op_shl: case op_mod: case op_shr: case op_xor:
    case op_struct_copy: case op_compare: case op_sub: case op_mul:
      return gen_binop(node, wish, avail, nullptr);
    case op_not: case op_andand: case op_gt: case op_ge: case op_eq: case op_lt: case op_le: case op_ne:
    case op_oror:
      return gen_cond_value(node, node, nullptr, nullptr, avail);
    case op_cast:
      return gen_cast(node, wish, avail);
    case op_call: case op_asm: case op_call_args: case op_asm_args:
      return gen_call(node, avail, wish);
    case op_deref:
      return gen_deref(node, wish, avail);
    case op_neg_self: case op_compl_self: case op_div_assign: case op_shl_assign: case op_shr_assign:
    case op_sub_assign: case op_mod_assign: case op_add_assign: case op_mul_assign:
      return gen_assign(node, wish, avail, wish_assign);
    case op_and_assign: case op_or_assign: case op_xor_assign:
      if (gen_bme_logic_assign(node, wish, avail)) return avail;
      if (node->op == op_and_assign && gen_mask_extract(node, wish, avail)) return avail;
      return gen_assign(node, wish, avail, wish_assign);
    case op_cse_use:
      copy_place_fields(node, node->left);
      node->node_flags = node->left->node_flags;
      return avail;
    case op_assign: {
      int key = plain_register_var(node->left);
      if (key && !uses_register(node->right, key)) {
        bool was = reg_set_has(avail, key);
        reg_set_add(avail, key);
        int saved = ex.preferred_reg;
        ex.preferred_reg = key;
        reg_set a = gen_assign(node, wish, avail, wish_assign);
        ex.preferred_reg = saved;
        if (reg_set_ok(a) && !was) reg_set_remove(a, key);
        reg_set_remove(kg.free_regs, key);
        return a;
      }
      return gen_assign(node, wish, avail, wish_assign);
    }
    case op_or:
      if (gen_rotate(node, wish, avail)) return avail;
      return gen_binop(node, wish, avail, nullptr);
    case op_cond:
      return gen_cond_value(node, node->left, node->middle, node->right, avail);
    case op_decr: case op_incr:
      return gen_incdec(node, wish, avail);
    case op_comma: {
      reg_set a = gen_expr(node->left, wish_effect, avail, int(node->left->type));
      if (!reg_set_ok(a)) return a;
      // The value comes as the comma's own type; the conversion to the requested type follows
      // once, as for any operator. Converted below already, it was converted again from the
      // comma's type: (unsigned)(f(), -3.0f) went float, unsigned, float, unsigned (0xFFFFFFFF).
      a = gen_expr(node->right, wish, a, int(node->type));
      if (!reg_set_ok(a)) return a;
      uint32_t t = node->place_type;
      copy_place_fields(node, node->right);
      if (wish != 256) node->place_type = node->right->place_type;
      (void)t;
      // A comma retyped by a cast of the same width ((unsigned)(f(), k - 7)) holds a value of
      // its own signedness; a conversion after it reads that from the place type.
      const int ct = int(node->type & 15), pt = int(node->place_type & 15);
      if (ct >= tc_char && ct <= tc_ulong && ct != tc_short_bits && ct != tc_long_bits && pt != ct &&
          unsigned_class(ct) == unsigned_class(pt))
        node->place_type = uint32_t(ct);
      node->node_flags = node->right->node_flags;
      return a;
    }
    case op_cse_def:
      return gen_cse_def(node, wish, avail, type);
    case op_and:
      if (gen_mask_extract(node, wish, avail)) return avail;
      return gen_binop(node, wish, avail, nullptr);
    case op_add:
      if (!(wish & wish_offset_ok)) return gen_binop(node, wish, avail, nullptr);
      return gen_add_address(node, wish, avail);
    default:
      panic("FIXOP");
  }
}

}  // namespace

bool narrowed_assignment(const expr_node *node) {
  const int op = node->op;
  if (op != op_assign && !is_assign_op(op) && op != op_neg_self && op != op_compl_self) return false;
  const int nt = node->type & 15, lt = node->left->type & 15;
  const bool plain_integer = nt == 1 || nt == 2 || nt == 3 || nt == 5 || nt == 6 || nt == 8;
  return plain_integer && nt != lt && ((lt >= 1 && lt <= 8) || lt == 13);
}

reg_set gen_expr(expr_node *node, uint32_t wish, reg_set avail, int type) {
  if (!reg_set_ok(avail)) return avail;
  if (known_failure(node, avail, wish, type)) return fail();
  int saved_width = ex.access_width;
  uint32_t w = wish;
  reg_set a;
  if (narrowed_assignment(node)) {
    // (short)(us *= x) or (unsigned char)(s.f = x) arrives as an assignment of the cast's type:
    // the object is assigned as itself, and its new value is read into a register and converted
    // (the value read back from the object has the object's type, not the node's).
    const uint32_t saved_type = node->type;
    node->type = node->left->type;
    a = gen_operator(node, w, avail, type);
    node->type = saved_type;
    if (reg_set_ok(a) && !(w & wish_effect)) {
      a = force_reg(node, wish_scratch | (w & wish_releasable), a, widened(int(node->left->type & 15)));
      const int nt = int(saved_type & 15);
      if (reg_set_ok(a) && nt < 6) {
        const std::string reg = reg_name(node->place_reg);
        line(std::string(" ") + extend_mnemonic(nt) + " " + reg + "," + reg + ";");
        node->place_type = uint32_t(nt);
      }
    }
  } else {
    a = gen_operator(node, w, avail, type);
  }
  if (reg_set_ok(a)) {
    int nt = node->type & 15;
    // A step or assignment of a long retyped unsigned long (or the other way) by a dropped cast
    // of the same width ((unsigned long)(x -= 1)) gives the object's word as the cast's type:
    // its place still has the object's type, which a conversion to double would read.
    const int pt = int(node->place_type & 15);
    const bool step = is_assign_op(node->op) || node->op == op_neg_self || node->op == op_compl_self ||
                      node->op == op_incr || node->op == op_decr;
    if (step && (nt == tc_long || nt == tc_ulong) && (pt == tc_long || pt == tc_ulong))
      node->place_type = (node->place_type & ~15u) | uint32_t(nt);
    if (!is_bitfield_class(nt) && !is_assign_op(node->op) && node->op != op_cse_def &&
        unsigned_class(nt) != unsigned_class(node->place_type & 15) && unsigned_class(nt) != unsigned_class(type & 15) &&
        !(w & wish_effect))
      a = force_reg(node, w, a, nt);
    a = force_reg(node, w, a, type);
  }
  ex.access_width = saved_width;
  if (!reg_set_ok(a)) failures[node].push_back({node, avail.bits, wish, type, ex.preferred_reg, kg.highest_arg});
  return a;
}

// ---------------------------------------------------------------------------------------------
// Statements

void expr_statement_begin() {
  failures.clear();
  ex.binop_work = 0;
  ex.binop_budget = 4000 + 16 * uint64_t(ex.pool_used);  // the statement's nodes are read by now
  ex.conservative = false;
}

CodeNode *gen_expression_statement(expr_node *tree) {
  kg.line_count = 0;
  expr_statement_begin();
  reg_set avail = statement_registers();
  // A shared value holds a scratch register for the whole statement; where the rest of the
  // statement then finds too few (a[k][j][2] + a[k][j][j] sharing k*60 and j*20 beside the
  // result's register), the statement is made again as written, without shared values.
  expr_node *as_written = nullptr;
  const gen_state before = save_state();
  if (!kg.opt.nc) cse_statement(tree, &as_written);
  reg_set r = gen_expr(tree, wish_effect, avail, int(tree->type));
  if (!reg_set_ok(r) && as_written) {
    restore_state(before);
    expr_statement_begin();
    r = gen_expr(as_written, wish_effect, avail, int(as_written->type));
  }
  if (!reg_set_equal(r, avail)) panic("VOID");
  free_statement_nodes();
  failures.clear();
  return new_code_node(node_text, nullptr, int(kg.line_count));
}

CodeNode *gen_asm_statement(const char *text) {
  kg.line_count = 0;
  emit_inline_asm(text);
  kg.record_line++;
  return new_code_node(node_text, nullptr, int(kg.line_count));
}
