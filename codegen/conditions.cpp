// Conditions: conditional jumps, && || ! as branches, comparisons as a compare and a branch,
// values of conditions and ?:, the result places of calls, and the builtins coded inline.
//
// Branches of a conditional jump record become code nodes of the function's blocks (the layout
// sizes them); branches inside a conditional value are written into the statement's text in
// their far form, since nothing sizes them there.
#include <algorithm>
#include <bit>

#include "codegen/expr.h"
#include "codegen/templates.h"

namespace {

reg_set fail() { return reg_set{}; }

bool list_mode = false;  // branches and labels as code nodes and blocks, else as text

struct cond_row {
  int op, jump, inverted, swapped, unsigned_jump, unsigned_zero;
};
constexpr cond_row cond_rows[] = {
    {op_lt, jump_lt, jump_ge, jump_gt, jump_lo, jump_never},
    {op_le, jump_le, jump_gt, jump_ge, jump_ls, jump_eq},
    {op_gt, jump_gt, jump_le, jump_lt, jump_hi, jump_ne},
    {op_ge, jump_ge, jump_lt, jump_le, jump_hs, jump_always},
    {op_eq, jump_eq, jump_ne, jump_eq, jump_eq, jump_eq},
    {op_ne, jump_ne, jump_eq, jump_ne, jump_ne, jump_ne},
};

const cond_row *row_by_op(int op) {
  for (const auto &r : cond_rows)
    if (r.op == op) return &r;
  return nullptr;
}
const cond_row *row_by_jump(int jump) {
  for (const auto &r : cond_rows)
    if (r.jump == jump) return &r;
  return nullptr;
}

bool is_relational(int op) { return row_by_op(op) != nullptr; }

struct far_row {
  int jump;
  const char *text;  // inverted short branch, then control code 4 (bl over which it skips)
};
constexpr far_row far_rows[] = {
    {jump_lt, "bge\x04"}, {jump_le, "bgt\x04"}, {jump_gt, "ble\x04"}, {jump_ge, "blt\x04"},
    {jump_eq, "bne\x04"}, {jump_ne, "beq\x04"}, {jump_lo, "bhs\x04"}, {jump_ls, "bhi\x04"},
    {jump_hi, "bls\x04"}, {jump_hs, "blo\x04"}, {jump_always, "bl"},
};

struct builtin_row {
  const char *name;
  unsigned flag;
  int args;
};
constexpr builtin_row builtin_table[] = {{"<@fabs", 1, 1}, {"<@strlen", 2, 1}};

// The row of a name in read form or bare. The kind mark is not compared: fabs returning a
// double reads as "<^fabs", and it is the same builtin.
const builtin_row *find_builtin(std::string_view n) {
  size_t p = 0;
  if (p < n.size() && n[p] == '<') ++p;
  if (p < n.size() && (n[p] == '@' || n[p] == '^' || n[p] == '&' || n[p] == '!')) ++p;
  for (const auto &b : builtin_table)
    if (n.substr(p) == std::string_view(b.name + 2)) return &b;
  return nullptr;
}

void define_here(uint32_t label) {
  if (list_mode) {
    define_label(label, 0, 0, false);
  } else {
    text_append(local_label(label) + ":;");
  }
}

bool failed_in_value() { return (ex.cond_value_context & 2) != 0; }

expr_node *zero_leaf() {
  expr_node *z = new_node();
  z->type = tc_long;
  return z;
}

int normalize(int t) {
  static constexpr uint8_t map[16] = {0, 1, 2, 3, 5, 5, 6, 8, 8, 9, 10, 8, 0, 2, 14, 0};
  return map[t & 15];
}

bool decide(int jump, const expr_node *l, const expr_node *r, int cls) {
  bool is_unsigned = cls == 2 || cls == 5 || cls == 8 || cls == 4 || cls == 7 || cls == 13;
  int64_t a = is_unsigned ? int64_t(uint32_t(l->value)) : int64_t(l->value);
  int64_t b = is_unsigned ? int64_t(uint32_t(r->value)) : int64_t(r->value);
  switch (jump) {
    case jump_lt: case jump_lo: return a < b;
    case jump_le: case jump_ls: return a <= b;
    case jump_gt: case jump_hi: return a > b;
    case jump_ge: case jump_hs: return a >= b;
    case jump_eq: return a == b;
    case jump_ne: return a != b;
    case jump_always: return true;
    default: return false;
  }
}

uint32_t bif(expr_node *tree, uint32_t f, uint32_t t, reg_set &avail);
uint32_t bit(expr_node *tree, uint32_t t, uint32_t f, reg_set &avail);

void comma_effects(expr_node *&tree, reg_set &avail) {
  while (tree->op == op_comma && !failed_in_value()) {
    reg_set a = gen_expr(tree->left, wish_effect, avail, int(tree->left->type));
    if (!reg_set_ok(a)) {
      // In a condition computed for its value the failure goes back to the caller, which may
      // retry with more registers (an argument of a call pushes the ones already loaded).
      if (ex.cond_value_context & 1) {
        ex.cond_value_context |= 2;
        return;
      }
      panic("X ? 0");
    }
    avail = a;
    tree = tree->right;
  }
}

void cond_on(expr_node *tree, int jump, uint32_t label, expr_node *left, expr_node *right, reg_set &avail) {
  reg_set a = gen_cond(list_mode, jump, label, left, right, avail, nullptr);
  if (reg_set_ok(a)) avail = a;
  (void)tree;
}

// A shared value defined for a condition: it is computed once into a register that the parts of
// the condition then read, and the register is free again after the branches.
template <typename F>
void with_cse_value(expr_node *def, reg_set &avail, F branches) {
  expr_node *value = def->left;
  int saved_pref = ex.preferred_reg;
  ex.preferred_reg = 0;
  int saved_highest = kg.highest_arg;
  if (has_type(value, tc_double))
    kg.highest_arg = std::max(kg.highest_arg, 4);
  else if (has_type(value, tc_float) || has_division(value))
    kg.highest_arg = std::max(kg.highest_arg, 2);
  else
    kg.highest_arg = std::max(kg.highest_arg, 1);
  reg_set a = gen_expr(value, wish_scratch, avail, int(value->type));
  kg.highest_arg = saved_highest;
  ex.preferred_reg = saved_pref;
  if (!reg_set_ok(a)) {
    if (ex.cond_value_context & 1) {
      ex.cond_value_context |= 2;
      return;
    }
    panic("X ? 0");
  }
  value->node_flags = nf_held_cse;
  reg_set_add(ex.cse_regs, value->place_reg);
  branches(def->right, a);
  reg_set_remove(ex.cse_regs, value->place_reg);
  value->node_flags = nf_holds_reg;
  release_held(value, a, true);
  avail = a;
}

uint32_t bif(expr_node *tree, uint32_t f, uint32_t t, reg_set &avail) {
  if (!f) f = new_gen_label();
  comma_effects(tree, avail);
  if (failed_in_value()) return f;
  switch (tree->op) {
    case op_cse_def:
      with_cse_value(tree, avail, [&](expr_node *body, reg_set &a) { bif(body, f, t, a); });
      break;
    case op_not:
      bit(tree->left, f, t, avail);
      break;
    case op_andand:
      bif(tree->left, f, 0, avail);
      if (!failed_in_value()) bif(tree->right, f, t, avail);
      break;
    case op_oror: {
      uint32_t l = t ? t : new_gen_label();
      bit(tree->left, l, 0, avail);
      if (!failed_in_value()) bif(tree->right, f, l, avail);
      if (!t) define_here(l);
      break;
    }
    default:
      if (const cond_row *r = row_by_op(tree->op))
        cond_on(tree, r->inverted, f, tree->left, tree->right, avail);
      else
        cond_on(tree, jump_eq, f, tree, zero_leaf(), avail);
  }
  return f;
}

uint32_t bit(expr_node *tree, uint32_t t, uint32_t f, reg_set &avail) {
  if (!t) t = new_gen_label();
  comma_effects(tree, avail);
  if (failed_in_value()) return t;
  switch (tree->op) {
    case op_cse_def:
      with_cse_value(tree, avail, [&](expr_node *body, reg_set &a) { bit(body, t, f, a); });
      break;
    case op_not:
      bif(tree->left, t, f, avail);
      break;
    case op_oror:
      bit(tree->left, t, 0, avail);
      if (!failed_in_value()) bit(tree->right, t, f, avail);
      break;
    case op_andand: {
      uint32_t l = f ? f : new_gen_label();
      bif(tree->left, l, 0, avail);
      if (!failed_in_value()) bit(tree->right, t, l, avail);
      if (!f) define_here(l);
      break;
    }
    default:
      if (const cond_row *r = row_by_op(tree->op))
        cond_on(tree, r->jump, t, tree->left, tree->right, avail);
      else
        cond_on(tree, jump_ne, t, tree, zero_leaf(), avail);
  }
  return t;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Compare and branch

int compare_type(const expr_node *left, const expr_node *right) {
  int lt = left->type & 15, rt = right->type & 15;
  if (rt == 2 || rt == 5) return lt;
  if (lt == 13) return rt == 1 ? 13 : rt;
  if (lt == 2 || lt == 5) return rt;
  return std::max(lt, rt);
}

int build_compare(expr_node *cmp, expr_node *left, expr_node *right, int jump) {
  cmp->op = op_compare;
  cmp->left = left;
  cmp->right = right;
  if (is_pure_constant(left) && is_pure_constant(right)) {
    int cls = compare_type(left, right);
    cmp->type = uint32_t(cls);
    return decide(jump, left, right, cls) ? jump_always : jump_never;
  }
  if (is_pure_constant(left) || (left->op == op_leaf && right->op != op_leaf)) {
    std::swap(cmp->left, cmp->right);
    if (const cond_row *r = row_by_jump(jump)) jump = r->swapped;
  }
  int cls = compare_type(cmp->left, cmp->right);
  bool is_unsigned = cls == 2 || cls == 5 || cls == 8 || cls == 4 || cls == 7 || cls == 13;
  // A bit-field of char or short storage holds an unsigned value of at most 16 bits: like an
  // unsigned char or short it compares as an int with a signed char, short or int, whose value
  // is loaded sign-extended (b.f >= c with char c = -3 branched unsigned and was 0, as was
  // i >= b.u with int i = -114).
  auto is_signed = [](const expr_node *n) {
    const int t = int(n->type & 15);
    return t == tc_char || t == tc_short || t == tc_long;
  };
  if ((cls == tc_short_bits || cls == tc_char_bits) && (is_signed(cmp->left) || is_signed(cmp->right)))
    is_unsigned = false;
  if (is_unsigned) {
    if (const cond_row *r = row_by_jump(jump)) {
      bool zero = is_pure_constant(cmp->right) && cmp->right->value == 0;
      jump = zero ? r->unsigned_zero : r->unsigned_jump;
    }
  }
  cmp->type = uint32_t(cls);
  return jump;
}

reg_set gen_cond(bool to_list, int jump, uint32_t label, expr_node *left, expr_node *right, reg_set avail,
                 int *flags_out) {
  bool saved_mode = list_mode;
  list_mode = to_list;
  expr_node *cmp = new_node();
  jump = build_compare(cmp, left, right, jump);
  if (flags_out) *flags_out = cmp->left != left ? 1 : 0;
  auto done = [&](reg_set r) {
    list_mode = saved_mode;
    return r;
  };
  if (jump == jump_never || jump == jump_always) {
    reg_set a = eval_for_effect(to_list, cmp->left, avail);
    a = eval_for_effect(to_list, cmp->right, a);
    if (to_list) {
      new_code_node(node_nothing, nullptr, 0);
      // An unconditional jump ends the block: what follows up to the next label is never run.
      if (jump == jump_always) add_jump(label);
    } else if (jump == jump_always) {
      text_append(" b " + local_label(label) + ";");
      kg.line_count += 2;
    }
    if (flags_out) *flags_out |= 4;
    return done(a);
  }
  expr_node *l = cmp->left, *r = cmp->right;
  bool flags_valid = false;
  // A condition or ?: as the left is a value in a register; it has no flags of its own to test.
  // Nor has an add, subtract, multiply, left shift or negation of a char or short type: its
  // instruction sets the flags of the 32-bit result, whose upper bits the narrow value drops
  // ((signed char)(x << 16) is 0 whatever x). The same holds for a logical operation or a right
  // shift of a char or short type whose operands are wider ((signed char)(x | y) of two ints is
  // done by a 32-bit orrs): only operands already extended to the narrow type keep the bits
  // above it equal to its sign or 0.
  const int lc = int(l->type & 15);
  auto is_narrow = [](int t) { return t == tc_char || t == tc_uchar || t == tc_short || t == tc_ushort; };
  auto wider_operand = [&](const expr_node *n) {
    if (!n) return false;
    if (is_pure_constant(n)) {
      const int32_t v = n->value;
      const int32_t cut = lc == tc_char     ? int32_t(int8_t(v))
                          : lc == tc_uchar  ? int32_t(uint8_t(v))
                          : lc == tc_short  ? int32_t(int16_t(v))
                          : lc == tc_ushort ? int32_t(uint16_t(v))
                                            : v;
      return cut != v;
    }
    const int t = int(n->type & 15);
    return !is_narrow(t) && t != tc_char_bits;
  };
  const bool narrow_logic = (l->op == op_and || l->op == op_or || l->op == op_xor || l->op == op_shr) &&
                            (wider_operand(l->left) || wider_operand(l->right));
  const bool narrow_arith = is_narrow(lc) && (l->op == op_add || l->op == op_sub || l->op == op_mul ||
                                              l->op == op_shl || l->op == op_neg || narrow_logic);
  bool value_node = is_condition_op(l->op) || l->op == op_cond || narrowed_assignment(l) || narrow_arith;
  if (is_pure_constant(r) && r->value == 0 && l->op != op_cast && !value_node) {
    if ((jump == jump_eq || jump == jump_ne) && l->op == op_and && is_pure_constant(l->right) &&
        std::has_single_bit(uint32_t(l->right->value))) {
      // A single bit goes into the carry flag with one shift: no and/cmp pair. The shift is a
      // copy: when the value this condition is part of fails and is tried again, the tree must
      // still hold the and (a shift left in its place was then tested with beq).
      int p = std::countr_zero(uint32_t(l->right->value));
      // Above its own width a signed char or short has copies of its sign bit, which a load
      // without the sign would not show: sc & 0x80000000u tests bit 7.
      const int ot = int(l->left->type & 15);
      if (ot == tc_char && p > 7) p = 7;
      if (ot == tc_short && p > 15) p = 15;
      l = copy_node(l);
      l->right = copy_node(l->right);
      cmp->left = l;
      if (p <= 16) {
        l->op = op_shr;
        l->right->value = p + 1;
      } else {
        l->op = op_shl;
        l->right->value = 32 - p;
      }
      l->right->type = tc_long;
      if ((l->type & 15) != tc_ulong) l->type = tc_ulong;
      jump = jump == jump_eq ? jump_lo : jump_hs;
    }
    bool carry_form = jump == jump_lo || jump == jump_hs;
    gen_state st = save_state();
    uint32_t saved_type = l->type;
    l->type = 0;
    reg_set a = gen_expr(l, 131130, avail, 0);
    l->type = saved_type;
    // The value, where it stays, has the operand's own type (a ?: arm may read it).
    if ((l->place_type & 15) == 0) l->place_type = saved_type;
    if (!reg_set_ok(a)) {
      if (ex.cond_value_context & 1) {
        ex.cond_value_context |= 2;
        return done(fail());
      }
      panic("X ? 0");
    }
    // The flags of a logical operation, a multiply or a shift leave V stale (and C after a
    // multiply), so they stand for a compare with 0 only for eq and ne; a shift that put the
    // tested bit into C stands for the carry branch.
    bool usable = (l->node_flags & nf_flags_valid) && (jump == jump_eq || jump == jump_ne || carry_form);
    if (usable || carry_form) {
      flags_valid = true;
      cmp->node_flags |= nf_flags_valid;
      if (l->place_reg == key_push || ((l->place_reg & 0x40) && l->place_reg != key_any)) {
        text_append(" add sp,#4;");
        kg.line_count++;
        kg.push_depth -= 4;
      }
      release_held(l, a, true);
      avail = a;
    } else {
      restore_state(st);
    }
  }
  if (!flags_valid) {
    reg_set a = gen_expr(cmp, wish_effect, avail, 0);
    if (!reg_set_ok(a)) {
      if (ex.cond_value_context & 1) {
        ex.cond_value_context |= 2;
        return done(fail());
      }
      panic("X ? Y");
    }
    avail = a;
  }
  if (!(cmp->node_flags & nf_flags_valid)) panic("NO CC");
  if (to_list) {
    new_code_node(node_text, nullptr, int(kg.line_count));
    kg.line_count = 0;
    Block *b = find_block(label);
    new_code_node(jump, b, 1);
    ++b->references;
  } else if (label) {
    const char *m = "b";
    for (const auto &f : far_rows)
      if (f.jump == jump) m = f.text;
    text_append(std::string(" ") + m + " " + local_label(label) + ";");
    kg.line_count += 2;
    kg.far_jump_used = true;  // the far form branches with bl
  }
  return done(avail);
}

uint32_t branch_if_false(expr_node *tree, uint32_t false_label, uint32_t true_label, reg_set &avail) {
  uint32_t f = bif(tree, false_label, true_label, avail);
  if (true_label && !failed_in_value()) define_here(true_label);
  return f;
}

uint32_t branch_if_true(expr_node *tree, uint32_t true_label, uint32_t false_label, reg_set &avail) {
  uint32_t t = bit(tree, true_label, false_label, avail);
  if (false_label && !failed_in_value()) define_here(false_label);
  return t;
}

void gen_jump_statement(int jump_code, uint32_t label, expr_node *left, expr_node *right) {
  kg.line_count = 0;
  expr_statement_begin();
  reg_set avail = statement_registers();
  bool saved = list_mode;
  list_mode = true;
  int saved_ctx = ex.cond_value_context;
  ex.cond_value_context = 0;
  if (is_pure_constant(right) && right->value == 0 && (jump_code == jump_eq || jump_code == jump_ne) &&
      (left->op == op_not || left->op == op_andand || left->op == op_oror || is_relational(left->op))) {
    // A condition tested against 0 branches on its parts.
    if (jump_code == jump_ne)
      bit(left, label, 0, avail);
    else
      bif(left, label, 0, avail);
  } else {
    gen_cond(true, jump_code, label, left, right, avail, nullptr);
  }
  ex.cond_value_context = saved_ctx;
  list_mode = saved;
  free_statement_nodes();
}

// ---------------------------------------------------------------------------------------------
// Values of conditions

void choose_result_register(expr_node *node, reg_set &avail) {
  int key;
  if (node->size == 0) {
    int t = normalize(int(node->type));
    if (t == 0) t = tc_long;  // a value wanted only for its flags is still a value in a register
    key = t == tc_double ? key_pair0 : key_r0;
    int pref = ex.preferred_reg;
    if (pref && reg_set_has(avail, pref)) {
      if (t == tc_double)
        key = pref < key_pair0 ? key_pair0 : pref;
      else
        key = pref > 11 ? key_r0 : pref;
    }
    node->type = uint32_t(t);
  } else {
    key = key_r0;
  }
  node->place_type = node->type;
  node->place_flags = node->ptr_attr;
  node->place_base = 0;
  node->place_offset = 0;
  node->place_name.clear();
  node->place_reg = uint8_t(key);
  node->place_index = 0;
  node->place_shift = 0;
  node->place_indirect = 0;
  node->place_attr = 0;
  node->node_flags = nf_holds_reg;
  reg_set_remove(kg.free_regs, key);
}

reg_set gen_cond_value(expr_node *node, expr_node *cond, expr_node *tval, expr_node *fval, reg_set avail) {
  int vt = ((node->type & 15) >= 1 && (node->type & 15) <= 7) ? int(node->type & 15) : tc_long;
  if (!tval) {
    tval = new_node();
    tval->type = uint32_t(vt);
    tval->value = 1;
  }
  if (!fval) {
    fval = new_node();
    fval->type = uint32_t(vt);
  }
  choose_result_register(node, avail);
  int result = node->place_reg;
  bool calls = has_call(cond) || has_call(tval) || has_call(fval);
  reg_set need;
  if (calls) {
    reg_set_fill(need, true, key_r0, key_r3);
  } else {
    reg_set_add(need, result);
    bool dbl = has_type(cond, tc_double) || has_type(tval, tc_double) || has_type(fval, tc_double);
    bool flt = has_type(cond, tc_float) || has_type(tval, tc_float) || has_type(fval, tc_float) ||
               has_division(cond) || has_division(tval) || has_division(fval);
    if (dbl)
      reg_set_fill(need, false, key_r0, key_r3);
    else if (flt)
      reg_set_add(need, key_pair0);
  }
  if ((need.bits & avail.bits) != need.bits) return fail();
  reg_set a = avail;
  reg_set_remove(a, result);
  bool saved_mode = list_mode;
  list_mode = false;
  int saved_ctx = ex.cond_value_context;
  ex.cond_value_context = calls ? 0 : 1;
  // The condition may use the result register until the values are moved in.
  reg_set ca = avail;
  uint32_t f = bif(cond, 0, 0, ca);
  bool failed = failed_in_value();
  ex.cond_value_context = saved_ctx;
  if (failed) {
    list_mode = saved_mode;
    return fail();
  }
  if (is_relational(cond->op)) {
    for (expr_node **v : {&tval, &fval}) {
      for (expr_node *opnd : {cond->left, cond->right}) {
        if (opnd->op != op_leaf && opnd->place_indirect == 0 && opnd->place_reg && (opnd->place_type & 15) >= 1 &&
            (opnd->place_type & 15) <= 8 && same_tree(*v, opnd)) {
          expr_node *leaf = new_node();
          leaf->type = opnd->place_type;
          leaf->ptr_attr = opnd->place_flags;
          leaf->base = opnd->place_base;
          leaf->value = opnd->place_offset;
          leaf->name = opnd->place_name;
          leaf->storage = opnd->place_reg;
          leaf->index = opnd->place_index;
          leaf->shift = opnd->place_shift;
          leaf->indirect = opnd->place_indirect;
          leaf->attributes = opnd->place_attr;
          *v = leaf;
          break;
        }
      }
    }
  }
  // An arm that finds too few registers fails the whole value, as the condition does: the
  // caller drops its lines and tries again with more registers.
  // A float or double value keeps its type: asked for as a long it would be truncated on the
  // way (c ? x : 0.25 went through the conversion to an integer and back).
  const int nt = int(node->type & 15);
  const int arm_type = node->size == 0 && (nt == tc_float || nt == tc_double) ? nt : vt;
  auto one_value = [&](expr_node *v) {
    // The result register is the arm's destination, so the arm may use it (a runtime call in
    // an arm needs r0 and r1).
    reg_set r = gen_expr(v, 131250, avail, arm_type);
    if (!reg_set_ok(r)) return false;
    expr_node *dest = copy_node(node);
    dest->op = op_leaf;
    r = gen_move(dest, v, r);
    return reg_set_ok(r);
  };
  if (!one_value(tval)) {
    list_mode = saved_mode;
    return fail();
  }
  uint32_t e = new_gen_label();
  text_append(" b " + local_label(e) + ";");
  kg.line_count += 2;
  text_append(local_label(f) + ":;");
  if (!one_value(fval)) {
    list_mode = saved_mode;
    return fail();
  }
  text_append(local_label(e) + ":;");
  list_mode = saved_mode;
  reg_set_remove(avail, result);
  return avail;
}

int call_result_place(expr_node *node, uint32_t wish) {
  int extra = 0;
  if (node->middle) {
    uint32_t attrs = node->middle->attributes;
    node->place_type = tc_ulong;
    node->place_flags = node->middle->ptr_attr;
    node->place_reg = key_r0;
    node->place_attr = attrs;
    if (wish & wish_effect) {
      extra = 4;
    } else {
      text_append(" pop {r0};");
      kg.line_count++;
      kg.push_depth -= 4;
    }
  } else {
    int t = node->type & 15;
    node->place_type = uint32_t(t);
    node->place_flags = node->ptr_attr;
    node->place_reg = t == tc_double ? key_pair0 : key_r0;
    node->place_attr = 0;
  }
  node->place_base = 0;
  node->place_offset = 0;
  node->place_name.clear();
  node->place_index = 0;
  node->place_shift = 0;
  node->place_indirect = 0;
  node->node_flags = nf_holds_reg;
  return extra;
}

// ---------------------------------------------------------------------------------------------
// Effects of a value that is not needed

namespace {

bool has_effect(const expr_node *n) {
  while (n) {
    int op = n->op;
    if (op == op_leaf) return volatile_access(n);
    if (op == op_call || op == op_asm || op == op_call_args || op == op_asm_args || is_assign_op(op) ||
        op == op_incr || op == op_decr || op == op_neg_self || op == op_compl_self)
      return true;
    if (volatile_access(n)) return true;
    if (n->middle && has_effect(n->middle)) return true;
    if (n->right && has_effect(n->right)) return true;
    n = n->left;
  }
  return false;
}

reg_set effects(expr_node *n, reg_set avail) {
  if (!n || !reg_set_ok(avail) || !has_effect(n)) return avail;
  int op = n->op;
  bool whole = op == op_leaf || op == op_call || op == op_asm || op == op_call_args || op == op_asm_args ||
               is_assign_op(op) || op == op_neg_self || op == op_compl_self || op == op_deref ||
               op == op_andand || op == op_oror || op == op_cond;
  if (op == op_deref && !volatile_access(n))
    whole = false;
  if (op == op_incr || op == op_decr) {
    n->op = op == op_incr ? op_add_assign : op_sub_assign;
    whole = true;
  }
  if (whole) {
    // Operators that decide whether their parts run (&&, ||, ?:) are evaluated as a whole.
    reg_set r = gen_expr(n, wish_effect, avail, int(n->type));
    if (!reg_set_equal(r, avail)) panic("CVOID");
    return r;
  }
  avail = effects(n->left, avail);
  avail = effects(n->middle, avail);
  if (has_binary_right(op) || op == op_cond) avail = effects(n->right, avail);
  return avail;
}

}  // namespace

reg_set eval_for_effect(bool to_list, expr_node *tree, reg_set avail) {
  // The register preferred for the value of the decided comparison is no place for a part that
  // runs only for its effects: an address loaded there (g's in l = ((g = a) < 0U), with l a
  // register variable) stayed taken by a value that nothing reads.
  const int saved_pref = ex.preferred_reg;
  ex.preferred_reg = 0;
  reg_set r = effects(tree, avail);
  ex.preferred_reg = saved_pref;
  if (!reg_set_equal(r, avail)) panic("CVOID");
  if (to_list && kg.line_count > 0) {
    new_code_node(node_text, nullptr, int(kg.line_count));
    kg.line_count = 0;
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// Builtins

bool gen_builtin(expr_node *node, uint32_t wish, reg_set &avail) {
  expr_node *callee = node->left;
  int count = 0;
  if (node->op != op_call) {
    count = 1;
    for (expr_node *a = node->right; a && a->op == op_arg; a = a->right) ++count;
  }
  if (callee->op != op_leaf || callee->name.empty()) {
    gen_error("bad builtin");
    call_result_place(node, wish);
    reg_set_remove(avail, node->place_reg);
    return true;
  }
  const builtin_row *row = find_builtin(callee->name);
  if (!row || row->args != count) {
    if (row) ex.builtins_called |= row->flag;
    return false;
  }
  expr_node *arg = node->right;
  if (row->flag == 1 && arg && (arg->type & 15) == tc_float) {
    // fabs of a float: the sign is bit 31 of its register.
    reg_set a = gen_expr(arg, wish_scratch, avail, tc_float);
    if (reg_set_ok(a) && node_in_register(arg)) {
      std::string r = reg_name(arg->place_reg);
      text_append(" lsls " + r + "," + r + ",#1; lsrs " + r + "," + r + ",#1;");
      kg.line_count += 2;
      node->place_type = tc_float;
      node->place_flags = node->ptr_attr;
      node->place_reg = arg->place_reg;
      node->place_index = 0;
      node->place_indirect = 0;
      node->place_offset = 0;
      node->place_name.clear();
      node->place_attr = 0;
      node->node_flags = nf_holds_reg;
      avail = a;
      return true;
    }
  }
  ex.builtins_called |= row->flag;
  return false;
}

bool builtin_not_called(const char *name) {
  const builtin_row *row = find_builtin(name ? name : "");
  return row && !(ex.builtins_called & row->flag);
}

const char *jump_mnemonic(int jump) {
  for (const auto &f : far_rows)
    if (f.jump == jump) return f.text;
  return "";
}
