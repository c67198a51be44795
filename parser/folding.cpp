// Operator typing and constant folding: assignments, binary operators, relations, `&&`/`||`,
// the conditional operator and pointer arithmetic. Folding runs on the host but always gives
// the target's 32-bit results: every integer operation is done in unsigned 32-bit arithmetic
// (wrapping), division by -1 and shifts are defined, and re-associations that would change a
// result on the target are not made.
#include <cmath>

#include "front.h"

namespace {

bool type_unsigned(const type_node *t) {
  t = base_type(const_cast<type_node *>(t));
  return t && (t->code == T_POINTER || (t->code <= 0x4B && (t->code & 1)));
}

// Strict comparisons follow the usual conversions: unsigned char and unsigned short (also as
// an enumeration's integer type) become int first, so they do not make a comparison unsigned.
static bool promoted_unsigned(const type_node *t) {
  const type_node *b = base_type(const_cast<type_node *>(t));
  return type_unsigned(t) && !(b && b->code < T_INT);
}

bool is_integer_type(const type_node *t) {
  t = base_type(const_cast<type_node *>(t));
  return t && t->code <= 0x4B;
}

bool is_arith(const type_node *t) {
  t = base_type(const_cast<type_node *>(t));
  return t && t->code < 0x5D;
}

bool is_floating(const tree_node *e) {
  return e && e->type && is_floating_code(base_type(e->type)->code);
}

bool is_struct(const type_node *t) { return t && (t->code == T_STRUCT || t->code == T_UNION); }

void mark_divisor(Front &f, tree_node *d, int op) {
  d->leaf_flags |= (op == OP_MOD || op == OP_MOD_ASSIGN) ? LF_ZERO_MODULUS : LF_ZERO_DIVIDE;
  d->pos = current_position(f);
}

bool is_power_of_two(int32_t v, int *k) {
  uint32_t u = uint32_t(v);
  if (u < 2 || (u & (u - 1))) return false;
  int n = 0;
  while (!(u & 1)) {
    u >>= 1;
    ++n;
  }
  *k = n;
  return true;
}

// One integer operation as the target does it. Returns false for a zero divisor.
bool fold_int(int op, uint32_t a, uint32_t b, bool is_unsigned, bool shift_unsigned,
              uint32_t *out) {
  switch (op) {
    case OP_ADD: *out = a + b; return true;
    case OP_SUB: *out = a - b; return true;
    case OP_MUL: *out = a * b; return true;
    case OP_AND: *out = a & b; return true;
    case OP_OR: *out = a | b; return true;
    case OP_XOR: *out = a ^ b; return true;
    case OP_SHL: *out = a << (b & 31); return true;
    case OP_SHR:
      if (shift_unsigned) *out = a >> (b & 31);
      else *out = uint32_t(int32_t(a) >> (b & 31));
      return true;
    case OP_DIV:
    case OP_MOD:
      if (b == 0) return false;
      if (is_unsigned) {
        *out = op == OP_DIV ? a / b : a % b;
      } else if (b == 0xFFFFFFFFu) {
        // INT_MIN / -1 wraps to INT_MIN on the target; the remainder is 0
        *out = op == OP_DIV ? 0u - a : 0u;
      } else {
        int32_t x = int32_t(a), y = int32_t(b);
        *out = uint32_t(op == OP_DIV ? x / y : x % y);
      }
      return true;
  }
  *out = 0;
  return true;
}

tree_node *with_side_effects(Front &f, tree_node *kept, tree_node *result) {
  // A value decided without its operand still runs the operand's side effects.
  if (!kept || is_pure(f, kept)) return result;
  tree_node *c = new_tree_node(f, OP_COMMA);
  c->left = kept;
  c->right = result;
  c->type = result->type;
  c->node_flags |= NF_NOT_CONSTANT;
  return c;
}

tree_node *constant_of(Front &f, tree_node *reuse, int32_t v, type_node *t) {
  tree_node *c = make_int_constant(f, reuse, v);
  c->type = t;
  c->value = truncate_value(f, v, t);
  return c;
}

// Postfix ++ and -- are checked and simplified as += and -= of their amount.
int checked_code(int op) {
  return op == OP_POSTINC ? OP_ADD_ASSIGN : op == OP_POSTDEC ? OP_SUB_ASSIGN : op;
}

bool type_covers(uint32_t k, uint32_t mask) { return (k & mask) == mask; }

uint32_t mask_of_bits(uint32_t b) { return b >= 32 ? 0xFFFFFFFFu : ((1u << b) - 1); }

}  // namespace

tree_node *make_binary(Front &f, int op, tree_node *l, tree_node *r) {
  tree_node *n = new_tree_node(f, op);
  n->left = l;
  n->right = r;
  return build_binary(f, n);
}

static tree_node *make_unary(Front &f, int op, tree_node *l) {
  tree_node *n = new_tree_node(f, op);
  n->left = l;
  return build_unary(f, n);
}

// ---------------------------------------------------------------------------------------------
// Assignments

static tree_node *scale_pointer_amount(Front &f, tree_node *r, uint32_t size) {
  if (size <= 1) return r;
  if (is_int_constant(r)) {
    r->value = int32_t(uint32_t(r->value) * size);
    return r;
  }
  return make_binary(f, OP_MUL, r, make_leaf_constant(f, int32_t(size), &f.t_int));
}

// Each assignment to a variable takes the next stamp: the function-level folding and the flow
// analysis compare stamps to tell whether a variable was stored again in between.
static void stamp_target(Front &f, tree_node *L) {
  if (L->op == OP_LEAF && (L->leaf_flags & LF_SYMBOL) && L->sym) {
    L->sym->previous_assign_stamp = L->sym->assign_stamp;
    L->sym->assign_stamp = ++f.assign_stamp;
    L->sym->flags |= SF_ASSIGNED;
  }
}

// The value may be a variable whose constant is known; the stored value becomes known in turn,
// except inside a ?:, where only one arm runs and nothing stays known.
static void track_known_value(Front &f, tree_node *n) {
  tree_node *L = n->left;
  tree_node *R = replace_known_value(f, n->right);
  n->right = R;
  n->type = L->type;
  if (f.opt.cp) return;
  if (f.question_depth > 0) clear_known_values(f);
  else if (is_struct(L->type)) forget_aliases(f, L);
  else record_known_value(f, n, R);
}

// x = x op y becomes x op= y (also through a cast to x's own type); a pointer minus a pointer
// stays, since its value is a count, not an address. Returns whether the node was rewritten.
static bool fold_into_compound(Front &f, tree_node *n) {
  tree_node *L = n->left, *v = n->right;
  if (v->op == OP_CAST && v->left && v->type && L->type && types_equal(f, v->type, L->type))
    v = v->left;
  // i = (unsigned char)(i + 1) for an int i is no i += 1
  if (narrowed_below(f, v, L->type)) return false;
  int op = v->op;
  tree_node *other = nullptr;
  if ((op == OP_DIV || op == OP_MOD || op == OP_SHL || op == OP_SHR || op == OP_SUB) &&
      trees_equal(f, v->left, L, false)) {
    other = v->right;
  } else if (op == OP_XOR || op == OP_OR || op == OP_ADD || op == OP_MUL || op == OP_AND) {
    if (trees_equal(f, v->left, L, false)) other = v->right;
    else if (trees_equal(f, v->right, L, false)) other = v->left;
  }
  if (!other || (L->type && L->type->code == T_POINTER && (op == OP_ADD || op == OP_SUB) &&
                 other->type && other->type->code == T_POINTER))
    return false;
  n->op = compound_of(op);
  n->right = other;
  return true;
}

// A shift count is an int: a long count is narrowed, a floating one refused.
static void convert_shift_count(Front &f, tree_node *n) {
  tree_node *R = n->right;
  int rc = R->type ? base_type(R->type)->code : T_INT;
  if (rc >= 0x50) report(f, "invalid shift count type");
  else if (rc >= 0x40) n->right = convert_to_type(f, R, &f.t_int);
}

// A store into a bit-field masks the value itself, so v & K with K covering the field's bits
// stores v (through casts that keep those bits).
static void drop_field_mask(Front &f, tree_node *n) {
  tree_node *L = n->left, *R = n->right;
  if (!L->type || !is_bitfield_code(L->type->code) || R->op == OP_LEAF) return;
  uint32_t mask = mask_of_bits(uint32_t(L->type->bit_width));
  tree_node *v = R;
  while (v->op == OP_CAST && v->left) {
    uint32_t sz = size_of_type(f, v->type);
    if (sz < 4 && !type_covers(mask_of_bits(8 * sz), mask)) break;
    v = v->left;
  }
  if (v->op == OP_AND && is_int_constant(v->right) && type_covers(uint32_t(v->right->value), mask))
    n->right = v->left;
}

// The target must be a modifiable lvalue: an object, not converted, not value only, not const.
static void check_assignment_target(Front &f, const tree_node *L) {
  int lc = L->type ? L->type->code : T_INT;
  if (lc == T_ARRAY || lc == T_FUNCTION || lc == T_VOID) {
    report(f, "invalid assignment type");
  } else if (L->node_flags & NF_VALUE_ONLY) {
    report(f, "invalid lvalue");
  } else if (L->op == OP_LEAF) {
    if (!(L->leaf_flags & LF_INIT_STORE)) {
      if (!(L->leaf_flags & LF_OBJECT) || (L->node_flags & NF_CONVERTED)) {
        report(f, "invalid lvalue");
      } else if (L->sym && (L->leaf_flags & LF_SYMBOL) && (L->sym->space & SP_CONST)) {
        report(f, "const assignment");
      }
    }
  } else if (L->op == OP_DEREF) {
    if (L->left && L->left->type && L->left->type->code == T_POINTER &&
        (L->left->type->space & SP_CONST))
      report(f, "const assignment");
  } else {
    report(f, "invalid lvalue");
  }
}

// Structures are only copied whole, from a complete structure of the same type.
static void check_struct_assignment(Front &f, const tree_node *n) {
  const tree_node *L = n->left, *R = n->right;
  if (!L->type->members) report(f, "incomplete type for assignment");
  else if (!R->type || !types_equal(f, L->type, R->type))
    report(f, "incompatible types in struct/union assignment");
  else if (n->op != OP_ASSIGN) report(f, "invalid struct/union operation");
}

// A pointer target: a compatible pointer or the null constant is stored; += and -= step by the
// pointed size (unless the amount came from an addition the pointer arithmetic already scaled),
// and a step of 0 leaves the target as it is.
static tree_node *build_pointer_assignment(Front &f, tree_node *n, bool rewritten) {
  tree_node *L = n->left, *R = n->right;
  int c = n->op;
  int checked = checked_code(c);
  if (checked == OP_ASSIGN) {
    if (!(is_int_constant(R) && R->value == 0) && !assignable(f, L->type, R->type))
      report(f, "incompatible pointer types");
  } else if (checked == OP_ADD_ASSIGN || checked == OP_SUB_ASSIGN) {
    if (!R->type || base_type(R->type)->code >= 0x4C) {
      report(f, "incompatible pointer operand");
    } else if (is_int_constant(R) && R->value == 0 && c != OP_POSTINC && c != OP_POSTDEC) {
      L->node_flags |= NF_VALUE_ONLY;
      return L;
    } else if (!rewritten) {
      n->right = scale_pointer_amount(f, R, size_of_type(f, L->type->subtype));
    }
  } else {
    report(f, "incompatible pointer operation");
  }
  return n;
}

// An arithmetic target takes no pointer, structure or void value; floating point has only the
// four arithmetic compound forms, and a floating zero divisor is marked for its later report.
static void check_arithmetic_assignment(Front &f, tree_node *n) {
  tree_node *L = n->left, *R = n->right;
  if (R->type) {
    int rc = R->type->code;
    if (rc == T_POINTER) report(f, "incompatible pointer assignment");
    else if (is_struct(R->type)) report(f, "incompatible struct/union assignment");
    else if (rc == T_VOID) report(f, "illegal void usage");
  }
  bool floating = (L->type && is_floating_code(base_type(L->type)->code)) ||
                  (R->type && is_floating_code(base_type(R->type)->code));
  if (!floating || n->op == OP_ASSIGN) return;
  int checked = checked_code(n->op);
  if (checked != OP_ADD_ASSIGN && checked != OP_SUB_ASSIGN && checked != OP_MUL_ASSIGN &&
      checked != OP_DIV_ASSIGN)
    report(f, "invalid floating point operation");
  else if (checked == OP_DIV_ASSIGN && is_float_constant(R) && float_value(R) == 0.0)
    mark_divisor(f, R, OP_DIV_ASSIGN);
}

// Integer compound assignments whose value is the target itself or a constant 0, 1, -1 or a
// power of two: the store disappears, becomes a plain store of a constant, or takes a cheaper
// operator. Returns the replacement, or null when the node stays (it may have been retyped to
// a shift or a mask in place).
static tree_node *simplify_integer_assignment(Front &f, tree_node *n) {
  tree_node *L = n->left, *R = n->right;
  int c = n->op;
  if (!L->type || !is_integer_type(L->type) || c == OP_POSTINC || c == OP_POSTDEC) return nullptr;
  if (!is_int_constant(R)) {
    if (!trees_equal(f, R, L, true)) return nullptr;
    switch (c) {
      case OP_ADD_ASSIGN:
        n->op = OP_SHL_ASSIGN;
        n->right = make_leaf_constant(f, 1, &f.t_int);
        return n;
      case OP_SUB_ASSIGN: case OP_MOD_ASSIGN: case OP_XOR_ASSIGN:
        n->op = OP_ASSIGN;
        n->right = make_leaf_constant(f, 0, L->type);
        return n;
      case OP_DIV_ASSIGN:
        n->op = OP_ASSIGN;
        n->right = make_leaf_constant(f, 1, L->type);
        return n;
      case OP_AND_ASSIGN: case OP_OR_ASSIGN: case OP_ASSIGN:
        return narrowed(f, L, n->type);
    }
    return nullptr;
  }
  int32_t k = R->value;
  bool node_unsigned = type_unsigned(n->type);
  // A volatile target is read and written as written: x += 0 stores, x *= 0 reads.
  // (a division by 0 is still reported below)
  if ((k == 1 || k == -1 || (k == 0 && c != OP_DIV_ASSIGN && c != OP_MOD_ASSIGN)) && reads_volatile(L))
    return nullptr;
  if (k == 0) {
    switch (c) {
      case OP_ADD_ASSIGN: case OP_SUB_ASSIGN: case OP_SHL_ASSIGN: case OP_SHR_ASSIGN:
      case OP_XOR_ASSIGN: case OP_OR_ASSIGN:
        L->node_flags |= NF_VALUE_ONLY;
        return L;
      case OP_MUL_ASSIGN: case OP_AND_ASSIGN:
        n->op = OP_ASSIGN;
        return n;
      case OP_DIV_ASSIGN: case OP_MOD_ASSIGN:
        mark_divisor(f, R, c);
        return n;
    }
  } else if (k == 1) {
    switch (c) {
      case OP_MUL_ASSIGN: case OP_DIV_ASSIGN:
        L->node_flags |= NF_VALUE_ONLY;
        return L;
      case OP_MOD_ASSIGN:
        n->op = OP_ASSIGN;
        R->value = 0;
        return n;
    }
  } else if (k == -1) {
    switch (c) {
      case OP_MUL_ASSIGN:
        n->op = OP_ASSIGN;
        n->right = make_unary(f, OP_NEG, L);
        return n;
      case OP_DIV_ASSIGN:
        // dividing an unsigned target by -1 divides by the largest value, not a negation
        if (node_unsigned || type_unsigned(R->type)) break;
        n->op = OP_ASSIGN;
        n->right = make_unary(f, OP_NEG, L);
        return n;
      case OP_AND_ASSIGN:
        L->node_flags |= NF_VALUE_ONLY;
        return L;
      case OP_OR_ASSIGN:
        n->op = OP_ASSIGN;
        return n;
    }
  } else {
    int p;
    if (is_power_of_two(k, &p)) {
      if (c == OP_MUL_ASSIGN) {
        n->op = OP_SHL_ASSIGN;
        R->value = p;
      } else if (c == OP_DIV_ASSIGN && node_unsigned) {
        n->op = OP_SHR_ASSIGN;
        R->value = p;
      } else if (c == OP_MOD_ASSIGN && node_unsigned) {
        n->op = OP_AND_ASSIGN;
        R->value = k - 1;
      }
    }
  }
  return nullptr;
}

// Only a plain store converts a floating constant to the integer target first: a compound
// assignment computes in floating point and converts its result (i += 0.5 leaves -1 as 0,
// i /= 2.5 makes 10 into 4).
static void convert_stored_constant(Front &f, tree_node *n) {
  tree_node *L = n->left;
  if (n->op != OP_ASSIGN || !L->type || is_floating_code(base_type(L->type)->code) ||
      !is_float_constant(n->right))
    return;
  tree_node *cast = new_tree_node(f, OP_CAST);
  cast->type = L->type;
  cast->left = n->right;
  n->right = build_cast(f, cast);
}

tree_node *build_assignment(Front &f, tree_node *n) {
  if (!n->left || !n->right) return n;
  stamp_target(f, n->left);
  track_known_value(f, n);
  if (f.opt.warning_level) check_assignment_range(f, checked_code(n->op), n->left->type, n->right);
  bool rewritten = n->op == OP_ASSIGN && fold_into_compound(f, n);
  if (n->op == OP_SHL_ASSIGN || n->op == OP_SHR_ASSIGN) convert_shift_count(f, n);
  if (n->op == OP_ASSIGN) drop_field_mask(f, n);

  tree_node *L = n->left;
  n->type = L->type;
  if ((n->op == OP_POSTINC || n->op == OP_POSTDEC) && L->type && is_bitfield_code(L->type->code))
    n->type = unsigned_of_size(f, int(size_of_type(f, L->type)));
  check_assignment_target(f, L);
  if (is_struct(L->type)) {
    check_struct_assignment(f, n);
    return n;
  }
  tree_node *R = n->right;
  if (R->type && (R->type->code == T_ARRAY || R->type->code == T_FUNCTION)) decay_to_pointer(f, R);
  if (L->type && L->type->code == T_POINTER) return build_pointer_assignment(f, n, rewritten);
  check_arithmetic_assignment(f, n);
  if (tree_node *r = simplify_integer_assignment(f, n)) return r;
  convert_stored_constant(f, n);
  return n;
}

// ---------------------------------------------------------------------------------------------
// Relations

static const int relation_and[6][6] = {
    {OP_LT, 0, 0, OP_LT, 0, OP_LT},
    {0, OP_GE, OP_GT, OP_EQ, OP_EQ, OP_GT},
    {0, OP_GT, OP_GT, 0, 0, OP_GT},
    {OP_LT, OP_EQ, 0, OP_LE, OP_EQ, OP_LT},
    {0, OP_EQ, 0, OP_EQ, OP_EQ, 0},
    {OP_LT, OP_GT, OP_GT, OP_LT, 0, OP_NE},
};
static const int relation_or[6][6] = {
    {OP_LT, 1, OP_NE, OP_LE, OP_LE, OP_NE},
    {1, OP_GE, OP_GE, 1, OP_GE, 1},
    {OP_NE, OP_GE, OP_GT, 1, OP_GE, OP_NE},
    {OP_LE, 1, 1, OP_LE, OP_LE, 1},
    {OP_LE, OP_GE, OP_GE, OP_LE, OP_EQ, 1},
    {OP_NE, 1, OP_NE, 1, 1, OP_NE},
};

static bool relation_value(int op, int cmp) {
  switch (op) {
    case OP_LT: return cmp < 0;
    case OP_GE: return cmp >= 0;
    case OP_GT: return cmp > 0;
    case OP_LE: return cmp <= 0;
    case OP_EQ: return cmp == 0;
    default: return cmp != 0;
  }
}

static int swapped_relation(int op) {
  switch (op) {
    case OP_LT: return OP_GT;
    case OP_GE: return OP_LE;
    case OP_GT: return OP_LT;
    case OP_LE: return OP_GE;
  }
  return op;
}

static tree_node *build_relation(Front &f, tree_node *n) {
  tree_node *L = n->left, *R = n->right;
  bool lp = L->type && L->type->code == T_POINTER, rp = R->type && R->type->code == T_POINTER;
  bool null_compare = (lp && is_int_constant(R) && R->value == 0) ||
                      (rp && is_int_constant(L) && L->value == 0);
  if (!null_compare && (lp || rp) && !assignable(f, L->type, R->type) &&
      !assignable(f, R->type, L->type))
    report(f, "incompatible compare types");
  else if (!null_compare && !lp && !rp && !(is_arith(L->type) && is_arith(R->type)))
    report(f, "incompatible compare types");
  n->type = &f.t_int;

  if (is_constant(L) && !is_constant(R)) {
    std::swap(n->left, n->right);
    L = n->left;
    R = n->right;
    n->op = swapped_relation(n->op);
  }
  int op = n->op;
  if (L->type && is_floating_code(L->type->code) && is_float_constant(R) && float_value(R) == 0.0 &&
      !is_constant(L)) {
    drop_pool_use(R);
    R = n->right = make_leaf_constant(f, 0, &f.t_int);
  }
  if (is_constant(L) && is_constant(R) && (is_float_constant(L) || is_float_constant(R))) {
    // compared in the operands' common type: an integer beside a float is rounded to float
    bool single = is_float_constant(L) && is_float_constant(R)
                      ? L->type->code == T_FLOAT && R->type->code == T_FLOAT
                      : (is_float_constant(L) ? L : R)->type->code == T_FLOAT;
    double a = constant_real_value(L), b = constant_real_value(R);
    if (single) {
      a = double(float(a));
      b = double(float(b));
    }
    drop_pool_use(L);
    drop_pool_use(R);
    int cmp = a < b ? -1 : a > b ? 1 : 0;
    bool unordered = std::isnan(a) || std::isnan(b);
    int v = unordered ? (op == OP_NE) : relation_value(op, cmp);
    return make_int_constant(f, n, v);
  }
  if (!is_int_or_pointer_constant(R)) {
    // x == x and x != x are not decided for floating x, which may be a NaN
    if (!is_floating(L) && trees_equal(f, L, R, true))
      return make_int_constant(f, n, (op == OP_LE || op == OP_GE || op == OP_EQ) ? 1 : 0);
  } else if (is_int_or_pointer_constant(L)) {
    uint32_t a = uint32_t(L->value), b = uint32_t(R->value);
    bool lu = type_unsigned(L->type), ru = type_unsigned(R->type);
    // Two constants written out compare by value, a negative one being the smaller; what an
    // object holds (a variable's known value, a const object's initializer, a string's
    // character) compares as the object would, after the usual conversions.
    bool by_value =
        !f.opt.sa && !((L->node_flags | R->node_flags) & (NF_NOT_CONSTANT | NF_OBJECT_VALUE));
    int cmp;
    if (by_value) {
      bool lneg = !lu && int32_t(a) < 0, rneg = !ru && int32_t(b) < 0;
      if (lneg == rneg) {
        cmp = lneg ? (int32_t(a) < int32_t(b) ? -1 : int32_t(a) > int32_t(b))
                   : (a < b ? -1 : a > b);
      } else {
        cmp = lneg ? -1 : 1;
      }
    } else if (promoted_unsigned(L->type) || promoted_unsigned(R->type)) {
      cmp = a < b ? -1 : a > b;
    } else {
      cmp = int32_t(a) < int32_t(b) ? -1 : int32_t(a) > int32_t(b);
    }
    return make_int_constant(f, n, relation_value(op, cmp));
  } else if (L->type && is_bitfield_code(L->type->code) && L->type->bit_width == 1 &&
             is_int_constant(R) && R->value == 1) {
    static const int flip[6] = {OP_EQ, OP_NE, OP_LT, OP_GE, OP_NE, OP_EQ};
    n->op = flip[op - OP_LT];
    R->value = 0;
  } else if ((is_relation(L->op) || L->op == OP_ANDAND || L->op == OP_OROR) &&
             is_int_constant(R) && (R->value == 0 || R->value == 1)) {
    if (R->value == 0) {
      switch (op) {
        case OP_LT: return with_side_effects(f, L, make_int_constant(f, nullptr, 0));
        case OP_GE: return with_side_effects(f, L, make_int_constant(f, nullptr, 1));
        case OP_GT: case OP_NE: return L;
        default: return make_unary(f, OP_NOT, L);
      }
    }
    switch (op) {
      case OP_LT: case OP_NE: return make_unary(f, OP_NOT, L);
      case OP_GE: case OP_EQ: return L;
      case OP_GT: return with_side_effects(f, L, make_int_constant(f, nullptr, 0));
      default: return with_side_effects(f, L, make_int_constant(f, nullptr, 1));
    }
  } else if (L->type && base_type(L->type)->code <= 0x4B && is_int_constant(R)) {
    // The relation may be decided by the range of the left operand's type.
    type_node *lt = base_type(L->type);
    type_node *rt = base_type(R->type);
    bool ru = rt->code & 1, lu = lt->code & 1;
    uint32_t b = type_width_bits(f, lt);
    // C compares in unsigned int when either side is an unsigned int after promotion (an int
    // or long bit-field promotes to unsigned int here, whatever its width): a negative left
    // then stands at the top of the range, and a negative constant is huge
    type_node *lp = promote_type(f, lt, false);
    const bool unsigned_compare = (type_width_bits(f, lp) >= 32 && type_unsigned(lp)) ||
                                  (type_width_bits(f, rt) >= 32 && ru);
    if (op == OP_GE && R->value == 1) {
      op = n->op = OP_GT;
      R->value = 0;
    } else if (op == OP_LT && R->value == 1 && lu) {
      op = n->op = OP_EQ;
      R->value = 0;
    } else if (op == OP_LE && R->value == -1 && !ru && !unsigned_compare) {
      op = n->op = OP_LT;
      R->value = 0;
    }
    bool applies = true;
    int64_t lo = 0, hi = 0, k;
    int32_t kv = R->value;
    if (unsigned_compare && !lu) {
      applies = false;  // the left's values are not one interval there
    } else if (b < 32) {
      kv = truncate_value(f, kv, rt);
      if (lu) {
        lo = 0;
        hi = (int64_t(1) << b) - 1;
      } else {
        lo = -(int64_t(1) << (b - 1));
        hi = (int64_t(1) << (b - 1)) - 1;
      }
    } else if (lu != ru) {
      if (lu) {
        lo = 0;
        hi = 0xFFFFFFFFll;
      } else {
        lo = INT32_MIN;
        hi = INT32_MAX;
      }
    } else {
      applies = false;
    }
    if (applies) {
      k = (ru || unsigned_compare) ? int64_t(uint32_t(kv)) : int64_t(kv);
      int decided = -1;
      switch (op) {
        case OP_LT: decided = k <= lo ? 0 : k > hi ? 1 : -1; break;
        case OP_GE: decided = k <= lo ? 1 : k > hi ? 0 : -1; break;
        case OP_GT: decided = k < lo ? 1 : k >= hi ? 0 : -1; break;
        case OP_LE: decided = k < lo ? 0 : k >= hi ? 1 : -1; break;
        case OP_EQ: decided = (k < lo || k > hi) ? 0 : -1; break;
        case OP_NE: decided = (k < lo || k > hi) ? 1 : -1; break;
      }
      if (decided >= 0) {
        report(f, "W2compare out of range");
        return with_side_effects(f, L, make_int_constant(f, nullptr, decided));
      }
    }
  }
  op = n->op;
  L = n->left;
  R = n->right;
  if ((op == OP_EQ || op == OP_NE) && is_int_constant(R) && L->op == OP_COND &&
      is_int_constant(L->middle) && is_int_constant(L->right)) {
    int32_t k = R->value, t = L->middle->value, fv = L->right->value;
    tree_node *cond = L->left;
    // two equal branches leave nothing to the condition: (c ? 0 : 0) != 0 is 0, not !c
    if (t == fv) return with_side_effects(f, cond, make_int_constant(f, n, (k == t) == (op == OP_EQ)));
    if (k == t) return op == OP_EQ ? cond : negate_condition(f, cond);
    if (k != fv) return with_side_effects(f, cond, make_int_constant(f, n, op == OP_EQ ? 0 : 1));
    return op == OP_EQ ? negate_condition(f, cond) : cond;
  }
  if (!is_int_constant(R) && L->type && R->type) {
    type_node *a = base_type(L->type), *b = base_type(R->type);
    int ca = a->code & 0xF0, cb = b->code & 0xF0;
    if (ca == cb && (ca == 0x10 || ca == 0x20) && ((a->code ^ b->code) & 1)) {
      n->left = convert_to_type(f, L, promote_type(f, a, false));
      n->right = convert_to_type(f, R, promote_type(f, b, false));
    }
  }
  return n;
}

// ---------------------------------------------------------------------------------------------
// Conditional operator, && and ||

static tree_node *build_conditional(Front &f, tree_node *n) {
  tree_node *cond = test_conversion(f, n->left);
  if (!cond) {
    report(f, "invalid ? test expression");
    cond = n->left;
  }
  n->left = cond;
  tree_node *T = replace_known_value(f, n->middle);
  if (T->type && (T->type->code == T_ARRAY || T->type->code == T_FUNCTION)) decay_to_pointer(f, T);
  n->middle = T;
  // both arms are values: arrays of any length (string literals too) become pointers
  tree_node *F = n->right;
  if (F->type && (F->type->code == T_ARRAY || F->type->code == T_FUNCTION)) decay_to_pointer(f, F);
  type_node *tt = promote_type(f, T->type, false), *ft = promote_type(f, F->type, false);
  bool tp = tt && tt->code == T_POINTER, fp = ft && ft->code == T_POINTER;
  bool ok = assignable(f, tt, ft) || assignable(f, ft, tt) ||
            (tp && is_int_constant(F) && F->value == 0) || (fp && is_int_constant(T) && T->value == 0);
  if (!ok && tt && ft && tt->code == T_VOID && ft->code == T_VOID) ok = true;
  if (!ok) report(f, "incompatible operand types");
  type_node *result;
  if (tp && !fp) result = tt;
  else if (fp && !tp) result = ft;
  else result = (tt && ft && lower_rank(ft->code, tt->code)) ? ft : (tt && ft && lower_rank(tt->code, ft->code)) ? tt : ft;
  if (tp && fp && ((tt->space ^ ft->space) & 0xC000))
    result = pointer_to(f, tt->subtype, tt->space | (ft->space & 0xC000));
  if (is_int_constant(cond)) {
    tree_node *chosen = cond->value ? T : F;
    if (chosen->type && !is_bitfield_code(chosen->type->code)) chosen = convert_to_type(f, chosen, result);
    chosen->node_flags |= NF_VALUE_ONLY;
    return chosen;
  }
  n->type = result;
  return n;
}

static bool is_logical(const tree_node *e) {
  return is_relation(e->op) || e->op == OP_ANDAND || e->op == OP_OROR;
}

static tree_node *as_test_result(Front &f, tree_node *e) {
  if (is_logical(e)) return e;
  return make_binary(f, OP_NE, e, make_int_constant(f, nullptr, 0));
}

static tree_node *build_logical(Front &f, tree_node *n) {
  tree_node *l = test_conversion(f, n->left), *r = test_conversion(f, n->right);
  n->type = &f.t_int;
  if (!l || !r) {
    report(f, "invalid conditional operand");
    return n;
  }
  n->left = l;
  n->right = r;
  bool is_and = n->op == OP_ANDAND;
  if (is_int_constant(l) && is_int_constant(r))
    return make_int_constant(f, n, is_and ? (l->value && r->value) : (l->value || r->value));
  if (is_int_constant(l)) {
    if (is_and && l->value == 0) return make_int_constant(f, n, 0);
    if (!is_and && l->value != 0) return make_int_constant(f, n, 1);
    return as_test_result(f, r);
  }
  if (is_int_constant(r)) {
    if ((is_and && r->value == 0) || (!is_and && r->value != 0)) {
      if (is_pure(f, l)) return make_int_constant(f, n, is_and ? 0 : 1);
      return n;
    }
    return as_test_result(f, l);
  }
  if (trees_equal(f, l, r, true)) return l;
  if (is_relation(l->op) && is_relation(r->op) && trees_equal(f, l->left, r->left, true) &&
      trees_equal(f, l->right, r->right, true)) {
    int v = (is_and ? relation_and : relation_or)[l->op - OP_LT][r->op - OP_LT];
    // The tables assume that one of < == > holds. With a NaN every relation but != is false,
    // so for floating operands a combination stands only where it gives that value too
    // (a < b || a > b is not a != b).
    if (is_floating(l->left) || is_floating(l->right)) {
      auto nan_value = [](int rel) { return rel == 1 || rel == OP_NE; };
      bool expected = is_and ? nan_value(l->op) && nan_value(r->op) : nan_value(l->op) || nan_value(r->op);
      if (nan_value(v) != expected) return n;
    }
    if (v == 0 || v == 1) return make_int_constant(f, n, v);
    l->op = v;
    return l;
  }
  return n;
}

// ---------------------------------------------------------------------------------------------
// Pointer arithmetic

static tree_node *leftmost_leaf(tree_node *e) {
  while (e && e->op == OP_ADD) e = e->left;
  return e;
}

static tree_node *build_pointer_arith(Front &f, tree_node *n) {
  tree_node *L = n->left, *R = n->right;
  bool lp = L->type && L->type->code == T_POINTER;
  if (lp) {
    if (L->type->subtype && L->type->subtype->code == T_VOID) report(f, "invalid void pointer");
    if (n->op != OP_ADD && n->op != OP_SUB) report(f, "invalid pointer operation");
    if (n->op == OP_SUB && R->type && R->type->code == T_POINTER) {
      if (!types_equal(f, L->type, R->type)) report(f, "invalid pointer types");
      bool far = pointer_class(L->type->space) == SP_FAR || pointer_class(R->type->space) == SP_FAR;
      n->type = far ? &f.t_long : &f.t_int;
      uint32_t size = L->type->subtype ? size_of_type(f, L->type->subtype) : 1;
      bool same_symbol = L->op == OP_LEAF && R->op == OP_LEAF && !(L->leaf_flags & LF_OBJECT) &&
                         !(R->leaf_flags & LF_OBJECT) && L->sym == R->sym && L->pool == R->pool;
      tree_node *result = n;
      if (same_symbol) {
        type_node *t = n->type;
        result = make_int_constant(f, n, int32_t(uint32_t(L->value) - uint32_t(R->value)));
        result->type = t;
      }
      if (size > 1) return make_binary(f, OP_DIV, result, make_leaf_constant(f, int32_t(size), &f.t_int));
      return result;
    }
    if (!R->type || base_type(R->type)->code > 0x4B) report(f, "invalid pointer operand");
    n->type = L->type;
  } else {
    if (n->op != OP_ADD) report(f, "invalid pointer operation");
    if (R->type->subtype && R->type->subtype->code == T_VOID) report(f, "invalid void pointer");
    if (!L->type || base_type(L->type)->code > 0x4B) report(f, "invalid pointer operand");
    std::swap(n->left, n->right);
    L = n->left;
    R = n->right;
    n->type = L->type;
  }
  uint32_t s = L->type->subtype ? size_of_type(f, L->type->subtype) : 1;
  if (is_int_constant(R)) {
    if (R->value == 0) {
      L->node_flags |= NF_VALUE_ONLY;
      return L;
    }
    R->value = int32_t(uint32_t(R->value) * s);
    tree_node *leaf = leftmost_leaf(L);
    if (leaf && leaf->op == OP_LEAF && !(leaf->leaf_flags & LF_OBJECT)) {
      int32_t add = n->op == OP_SUB ? int32_t(0u - uint32_t(R->value)) : R->value;
      leaf->value = int32_t(uint32_t(leaf->value) + uint32_t(add));
      L->type = n->type;
      return L;
    }
    R->type = &f.t_int;
  } else if (s > 1) {
    R = n->right = make_binary(f, OP_MUL, R, make_leaf_constant(f, int32_t(s), &f.t_int));
  }
  tree_node *leaf = leftmost_leaf(n->left);
  if (leaf && leaf->op == OP_LEAF && !(leaf->leaf_flags & LF_OBJECT) &&
      !(leaf->sym && leaf->sym->storage == SC_PARAMETER)) {
    R = n->right;
    bool sub = n->op == OP_SUB;
    if ((R->op == OP_ADD || R->op == OP_SUB) && !(R->node_flags & NF_CONVERTED) &&
        is_int_constant(R->right)) {
      int32_t k = R->right->value;
      if (sub != (R->op == OP_SUB)) k = int32_t(0u - uint32_t(k));
      leaf->value = int32_t(uint32_t(leaf->value) + uint32_t(k));
      n->right = R->left;
    } else if ((R->op == OP_MUL || R->op == OP_SHL) && is_int_constant(R->right) && R->left &&
               (R->left->op == OP_ADD || R->left->op == OP_SUB) &&
               !(R->left->node_flags & NF_CONVERTED) && is_int_constant(R->left->right) &&
               R->left->type && rank_of(base_type(R->left->type)->code) >= T_LONG) {
      int32_t k = R->left->right->value;
      if (R->left->op == OP_SUB) k = int32_t(0u - uint32_t(k));
      uint32_t m = uint32_t(R->right->value);
      uint32_t add = R->op == OP_MUL ? uint32_t(k) * m : uint32_t(k) << (m & 31);
      if (sub) add = 0u - add;
      leaf->value = int32_t(uint32_t(leaf->value) + add);
      R->left = R->left->left;
    } else if (R->op == OP_CAST && R->left && R->left->type &&
               ((base_type(R->left->type)->code & 0xF0) == 0x10 ||
                (base_type(R->left->type)->code & 0xF0) == 0x20)) {
      n->right = R->left;
    }
  }
  return n;
}

// ---------------------------------------------------------------------------------------------
// Binary operators

static tree_node *fold_two_constants(Front &f, tree_node *n) {
  tree_node *L = n->left, *R = n->right;
  type_node *t = n->type;
  uint32_t a = uint32_t(truncate_value(f, L->value, t));
  uint32_t b = (n->op == OP_SHL || n->op == OP_SHR) ? uint32_t(R->value) & 0xFF
                                                    : uint32_t(truncate_value(f, R->value, t));
  uint32_t out;
  if (!fold_int(n->op, a, b, type_unsigned(t), type_unsigned(L->type), &out)) {
    mark_divisor(f, R, n->op);
    return n;
  }
  int not_constant = (L->node_flags | R->node_flags) & (NF_NOT_CONSTANT | NF_OBJECT_VALUE);
  tree_node *c = constant_of(f, n, int32_t(out), t);
  c->node_flags |= not_constant;
  return c;
}

static tree_node *reassociate(Front &f, tree_node *n) {
  tree_node *inner = n->left;
  if (!inner || !is_int_constant(n->right) || !has_right_operand(inner->op) ||
      !is_int_constant(inner->right) || (inner->node_flags & NF_CONVERTED))
    return nullptr;
  tree_node *x = inner->left;
  int32_t k1 = n->right->value, k2 = inner->right->value;
  int op = n->op, iop = inner->op;
  bool same = inner->type && n->type && types_equal(f, inner->type, n->type);
  bool uns = type_unsigned(n->type);
  type_node *ct = n->right->type;
  if (inner->right->type && lower_rank(inner->right->type->code, ct->code) == false &&
      rank_of(inner->right->type->code) > rank_of(ct->code))
    ct = inner->right->type;
  auto finish = [&](int new_op, int64_t k) -> tree_node * {
    tree_node *r;
    if (new_op == 0) r = x;
    else r = make_binary(f, new_op, x, make_leaf_constant(f, int32_t(uint32_t(k)), ct));
    return narrowed(f, r, n->type);
  };
  if (op == OP_DIV && iop == OP_MUL && k1 != 0 && !uns && !type_unsigned(inner->type) &&
      k1 != -1 && k2 % k1 == 0) {
    // (x * K2) / K1 == x * (K2 / K1) only while x * K2 does not wrap, which a signed product
    // may assume; an unsigned product wraps and the division then sees the wrapped value.
    int32_t q = k2 / k1;
    return q == 1 ? finish(0, 0) : finish(OP_MUL, q);
  }
  if (same) {
    int64_t prod = int64_t(k2) * int64_t(k1);
    if (op == OP_MUL && iop == OP_MUL) return finish(OP_MUL, prod);
    if (op == OP_DIV && iop == OP_DIV && k1 > 0 && k2 > 0) {
      // one division by the product only while the product fits; otherwise the quotient
      // of the two divisions stays as written
      uint64_t up = uint64_t(uint32_t(k1)) * uint64_t(uint32_t(k2));
      if (uns ? up <= 0xFFFFFFFFull : prod <= INT32_MAX) return finish(OP_DIV, prod);
      return nullptr;
    }
    if (op == OP_DIV && iop == OP_DIV && uns) {
      uint64_t up = uint64_t(uint32_t(k1)) * uint64_t(uint32_t(k2));
      if (up <= 0xFFFFFFFFull) return finish(OP_DIV, int64_t(up));
      return nullptr;
    }
    if (op == OP_MUL && (iop == OP_ADD || iop == OP_SUB) && k1 > 0) {
      tree_node *m = make_binary(f, OP_MUL, x, make_leaf_constant(f, k1, ct));
      tree_node *r = make_binary(f, iop, m, make_leaf_constant(f, int32_t(uint32_t(k2) * uint32_t(k1)), ct));
      return narrowed(f, r, n->type);
    }
  }
  if ((op == OP_SHL && iop == OP_SHL) || (op == OP_SHR && iop == OP_SHR)) {
    // two arithmetic shifts of 32 or more in all leave the sign in every bit, as >> 31 does
    // (a count of 32 or more would be taken modulo 32)
    if (k1 >= 0 && k2 >= 0 && k1 < 32 && k2 < 32 && op == OP_SHR && int64_t(k1) + k2 >= 32 &&
        x->type && !type_unsigned(promote_type(f, x->type, false)))
      return finish(op, 31);
    if (k1 >= 0 && k2 >= 0 && k1 < 32 && k2 < 32) return finish(op, int64_t(k1) + k2);
    return nullptr;
  }
  if (same && op == OP_SHL && (iop == OP_ADD || iop == OP_SUB) && k1 >= 0 && k1 < 32) {
    tree_node *m = make_binary(f, OP_SHL, x, make_leaf_constant(f, k1, ct));
    tree_node *r = make_binary(f, iop, m, make_leaf_constant(f, int32_t(uint32_t(k2) << k1), ct));
    return narrowed(f, r, n->type);
  }
  if (same && (op == OP_ADD || op == OP_SUB) && (iop == OP_ADD || iop == OP_SUB)) {
    uint32_t k = (iop == OP_ADD ? uint32_t(k2) : 0u - uint32_t(k2)) +
                 (op == OP_ADD ? uint32_t(k1) : 0u - uint32_t(k1));
    if (k == 0) return finish(0, 0);
    if (int32_t(k) < 0 && k != 0x80000000u) return finish(OP_SUB, int64_t(0u - k));
    return finish(OP_ADD, k);
  }
  if (op == OP_AND && iop == OP_SHR && x->type && is_integer_type(x->type) && k2 >= 0 && k2 < 32) {
    type_node *xt = base_type(x->type);
    uint32_t b = type_width_bits(f, xt);
    if (uint32_t(k2) >= b) return nullptr;
    uint32_t m = mask_of_bits(b - uint32_t(k2));
    uint32_t kk = uint32_t(k1);
    if (m >= kk) {
      if (!(xt->code & 1) && !is_bitfield_code(xt->code)) {
        type_node *u = unsigned_of_size(f, int(size_of_type(f, xt)));
        if (xt->code == T_INT) u = &f.t_uint;
        inner->left = convert_to_type(f, x, u);
        inner->type = promote_type(f, u, false);
      }
      if (m == kk) return narrowed(f, inner, n->type);
      return nullptr;
    }
    if ((kk & m) == 0 && (xt->code & 1))
      return with_side_effects(f, x, make_leaf_constant(f, 0, n->type));
  }
  return nullptr;
}

static tree_node *constant_right(Front &f, tree_node *n) {
  tree_node *E = n->left, *R = n->right;
  int op = n->op;
  int32_t k = R->value;
  type_node *nt = n->type;
  if ((op == OP_ADD || op == OP_SUB) && E->op == OP_CAST && E->type && is_integer_type(E->type) &&
      E->left && E->left->op == OP_LEAF && E->left->type && E->left->type->code == T_POINTER &&
      !(E->left->leaf_flags & LF_OBJECT) &&
      size_of_type(f, R->type) <= size_of_type(f, E->left->type)) {
    uint32_t add = op == OP_ADD ? uint32_t(k) : 0u - uint32_t(k);
    E->left->value = int32_t(uint32_t(E->left->value) + add);
    return convert_to_type(f, E, nt);
  }
  if (E->op == OP_COND && is_int_constant(E->middle) && is_int_constant(E->right)) {
    uint32_t a, b;
    uint32_t kk = (op == OP_SHL || op == OP_SHR) ? uint32_t(k) & 0xFF : uint32_t(truncate_value(f, k, nt));
    bool uns = type_unsigned(nt);
    if (!fold_int(op, uint32_t(truncate_value(f, E->middle->value, nt)), kk, uns,
                  type_unsigned(E->type), &a) ||
        !fold_int(op, uint32_t(truncate_value(f, E->right->value, nt)), kk, uns,
                  type_unsigned(E->type), &b)) {
      mark_divisor(f, R, op);
      return n;
    }
    E->middle = constant_of(f, E->middle, int32_t(a), nt);
    E->right = constant_of(f, E->right, int32_t(b), nt);
    E->type = nt;
    return E;
  }
  if (k == 0) {
    switch (op) {
      case OP_DIV: case OP_MOD: mark_divisor(f, R, op); return n;
      case OP_SHL: case OP_SHR: case OP_XOR: case OP_OR: case OP_ADD: case OP_SUB:
        return narrowed(f, E, nt);
      case OP_MUL: case OP_AND: return with_side_effects(f, E, constant_of(f, nullptr, 0, nt));
    }
  }
  if (op == OP_ADD || op == OP_SUB) {
    if (E->op == OP_SUB && is_int_constant(E->left) && E->type && types_equal(f, E->type, nt)) {
      uint32_t c = uint32_t(E->left->value) + (op == OP_ADD ? uint32_t(k) : 0u - uint32_t(k));
      if (c == 0) return make_unary(f, OP_NEG, E->right);
      E->left->value = int32_t(c);
      return E;
    }
  }
  if (k == 1) {
    if (op == OP_DIV || op == OP_MUL) return narrowed(f, E, nt);
    if (op == OP_MOD) return with_side_effects(f, E, constant_of(f, nullptr, 0, nt));
  }
  bool nu = type_unsigned(nt);
  if (k == -1 && !(R->type && type_unsigned(R->type) && op == OP_DIV)) {
    if (op == OP_MUL || (op == OP_DIV && !nu)) {
      tree_node *neg = make_unary(f, OP_NEG, E);
      return convert_to_type(f, neg, nt);
    }
    if (op == OP_XOR) return convert_to_type(f, make_unary(f, OP_COMPL, E), nt);
    if (op == OP_OR) return with_side_effects(f, E, constant_of(f, nullptr, -1, nt));
    if (op == OP_AND) return narrowed(f, E, nt);
  }
  if (!E->type || !is_integer_type(E->type)) return nullptr;
  type_node *et = base_type(E->type);
  uint32_t b = type_width_bits(f, et);
  uint32_t M = mask_of_bits(b);
  bool eu = type_unsigned(et);
  int p;
  if (is_power_of_two(k, &p) && !(R->type && !type_unsigned(R->type) && k < 0)) {
    if (op == OP_DIV && (eu || nu)) {
      n->op = OP_SHR;
      R->value = p;
      R->type = &f.t_int;
      if (nu && !eu) n->left = convert_to_type(f, E, nt);
      return n;
    }
    if (op == OP_MOD && (eu || nu)) {
      n->op = OP_AND;
      R->value = int32_t(uint32_t(k) - 1u);  // k may be 0x80000000 of an unsigned divisor
      if (nu && !eu) n->left = convert_to_type(f, E, nt);
      return n;
    }
    if (op == OP_MUL) {
      n->op = OP_SHL;
      R->value = p;
      R->type = &f.t_int;
      return n;
    }
  }
  if (op == OP_SHR && eu && uint32_t(k) >= b) return with_side_effects(f, E, constant_of(f, nullptr, 0, nt));
  if (op == OP_SHL && uint32_t(k) >= type_width_bits(f, promote_type(f, et, false)))
    return with_side_effects(f, E, constant_of(f, nullptr, 0, nt));
  bool size_ok = size_of_type(f, et) == size_of_type(f, nt) || eu;
  if (op == OP_AND && type_covers(uint32_t(k), M) && size_ok && !is_bitfield_code(et->code))
    return narrowed(f, E, nt);
  if (op == OP_AND && is_bitfield_code(et->code)) {
    if (type_covers(uint32_t(k), M)) return narrowed(f, E, nt);
    uint32_t m1 = uint32_t(k) + 1;
    // Only a read of the field may become a narrower read: an assignment or other operator
    // typed as the field would store or compute through the narrowed width, and the mask
    // would be lost.
    bool field_read = E->op == OP_LEAF || E->op == OP_DEREF;
    if (field_read && uint32_t(k) < M && (m1 & (m1 - 1)) == 0) {
      int m = 0;
      while ((1u << m) != m1) ++m;
      type_node *bt = new_type(f, et->code, et->subtype);
      *bt = *et;
      bt->link = nullptr;
      bt->bit_width = m;
      E->type = bt;
      E->node_flags |= NF_VALUE_ONLY;
      return narrowed(f, E, nt);
    }
  }
  if (op == OP_XOR && k == -1 && b == 32 && size_of_type(f, et) == size_of_type(f, nt))
    return convert_to_type(f, make_unary(f, OP_COMPL, E), nt);
  if (op == OP_OR && type_covers(uint32_t(k), M) && size_ok && !is_bitfield_code(et->code)) {
    // every bit the operand can have is already in K: the result is K itself
    return with_side_effects(f, E, constant_of(f, nullptr, k, nt));
  }
  return nullptr;
}

// Whether an integer cast gives its operand's value again once both are promoted to 32 bits.
static bool cast_keeps_value(Front &f, const tree_node *cast) {
  const tree_node *o = cast->left;
  if (!o || !o->type || !cast->type || !is_integer_type(o->type) || !is_integer_type(cast->type))
    return false;
  const type_node *s = base_type(const_cast<type_node *>(o->type)), *t = base_type(const_cast<type_node *>(cast->type));
  uint32_t ss = size_of_type(f, s), ts = size_of_type(f, t);
  if (ts >= 4) return true;
  bool su = s->code & 1, tu = t->code & 1;
  return (su == tu && ts >= ss) || (su && !tu && ts > ss);
}

static tree_node *rewrite_before_typing(Front &f, tree_node *n) {
  tree_node *l = n->left, *r = n->right;
  int op = n->op;
  // (UC)(~a) & (UC)(~b) is no ~(a | b): an operand narrowed in place keeps its operator code
  if ((l->node_flags | r->node_flags) & NF_CONVERTED) return nullptr;
  if ((op == OP_AND || op == OP_OR) && l->op == OP_COMPL && r->op == OP_COMPL)
    return make_unary(f, OP_COMPL, make_binary(f, op == OP_AND ? OP_OR : OP_AND, l->left, r->left));
  bool floating = is_floating(l) || is_floating(r);
  // (-a) + (-b) and (-a) - (-b) differ from -(a + b) and -(a - b) in the sign of a floating
  // zero result (-1.0 + 1.0 is +0.0, -(1.0 + -1.0) is -0.0)
  if ((op == OP_ADD || op == OP_SUB) && l->op == OP_NEG && r->op == OP_NEG && !floating)
    return make_unary(f, OP_NEG, make_binary(f, op, l->left, r->left));
  // The signs cancel in a product or quotient, but not through an unsigned negation: -u is
  // 2^32 - u, which an unsigned division or a conversion to floating point sees as such
  if ((op == OP_MUL || op == OP_DIV) && l->op == OP_NEG && r->op == OP_NEG &&
      !((op == OP_DIV || floating) && (type_unsigned(l->type) || type_unsigned(r->type))))
    return make_binary(f, op, l->left, r->left);
  if (op == OP_SUB && is_int_constant(l) && l->value == 1 && r->type &&
      is_bitfield_code(r->type->code) && r->type->bit_width == 1)
    return make_binary(f, OP_XOR, r, make_int_constant(f, nullptr, 1));
  // common factors: a*b +- a*c, (a&b) | (a&c), (a&b) ^ (a&c), (a|b) & (a|c); the factor may
  // stand on either side of either product, and the products must differ as a whole
  int inner = 0;
  if ((op == OP_ADD || op == OP_SUB) && l->op == OP_MUL && r->op == OP_MUL) inner = OP_MUL;
  if ((op == OP_OR || op == OP_XOR) && l->op == OP_AND && r->op == OP_AND) inner = OP_AND;
  if (op == OP_AND && l->op == OP_OR && r->op == OP_OR) inner = OP_OR;
  // (integers only: for floating values the rounding would change)
  if (inner && !trees_equal(f, l, r, true) && l->type && r->type && is_integer_type(l->type) &&
      is_integer_type(r->type)) {
    tree_node *ls[2] = {l->left, l->right}, *rs[2] = {r->left, r->right};
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) {
        if (!trees_equal(f, ls[a], rs[b], true)) continue;
        if (!ls[a]->type || !rs[b]->type || !types_equal(f, l->type, r->type)) continue;
        tree_node *rest = make_binary(f, op, ls[1 - a], rs[1 - b]);
        return make_binary(f, inner, ls[a], rest);
      }
    }
  }
  if ((op == OP_AND || op == OP_OR || op == OP_XOR) && l->op == r->op &&
      (l->op == OP_SHL || l->op == OP_SHR) && is_int_constant(l->right) &&
      is_int_constant(r->right) && l->right->value == r->right->value &&
      l->left->type && r->left->type && types_equal(f, l->left->type, r->left->type))
    return make_binary(f, l->op, make_binary(f, op, l->left, r->left), l->right);
  return nullptr;
}

// a = (b = 0) is written as (b = 0), (a = 0): each store takes the constant itself, so the
// generated code need not keep b's value for a, and a's known value is 0 at once.
static tree_node *store_zero_directly(Front &f, tree_node *r) {
  if (r->op != OP_ASSIGN) return r;
  tree_node *e = r->right;
  while (e && e->op == OP_COMMA) e = e->right;
  if (!e || e->op != OP_ASSIGN || !is_int_constant(e->right) || e->right->value != 0 || !r->left ||
      r->left->op != OP_LEAF)
    return r;
  tree_node *a = new_tree_node(f, OP_ASSIGN);
  a->left = r->left;
  a->right = make_leaf_constant(f, 0, r->left->type);
  a->type = r->left->type;
  if (!f.opt.cp) {
    if (f.question_depth > 0) clear_known_values(f);
    else record_known_value(f, a, a->right);
  }
  tree_node *e_all = r->right;
  r->op = OP_COMMA;
  r->left = e_all;
  r->right = a;
  r->type = value_type(f, a->type);
  return r;
}

// Operands are read through their known values and must be values an operator can take: void
// is refused everywhere (a ?: refuses only a void condition, its arms may be void), a structure
// by every operator but ?:, && and ||; arrays and functions become pointers. Returns false when
// the node was refused (it is typed and stays as it is).
static bool prepare_operands(Front &f, tree_node *n) {
  int op = n->op;
  n->left = replace_known_value(f, n->left);
  if (op != OP_COND) n->right = replace_known_value(f, n->right);
  tree_node *L = n->left, *R = n->right;
  if ((L->type && L->type->code == T_VOID) || (op != OP_COND && R->type && R->type->code == T_VOID)) {
    report(f, "illegal void operation");
    n->type = &f.t_int;
    return false;
  }
  if (op != OP_COND && op != OP_ANDAND && op != OP_OROR && (is_struct(L->type) || is_struct(R->type))) {
    // a structure on either side has no arithmetic meaning
    report(f, "incompatible struct/union operation");
    n->type = L->type;
    return false;
  }
  if (op != OP_COND) {
    if (L->type && (L->type->code == T_ARRAY || L->type->code == T_FUNCTION)) decay_to_pointer(f, L);
    if (R->type && (R->type->code == T_ARRAY || R->type->code == T_FUNCTION)) decay_to_pointer(f, R);
  }
  return true;
}

// x & ~x is 0 and x | ~x is all ones, whatever x holds.
static tree_node *fold_with_complement(Front &f, tree_node *n) {
  tree_node *L = n->left, *R = n->right;
  int op = n->op;
  if ((op != OP_AND && op != OP_OR) ||
      !((R->op == OP_COMPL && trees_equal(f, R->left, L, true)) ||
        (L->op == OP_COMPL && trees_equal(f, L->left, R, true))))
    return nullptr;
  tree_node *side = R->op == OP_COMPL ? L : R;
  return constant_of(f, nullptr, op == OP_AND ? 0 : -1, promote_type(f, side->type, false));
}

// The node's type: a shift takes its promoted left operand's type and an int count; every
// other operator the usual arithmetic conversion of both operands.
static void type_arithmetic(Front &f, tree_node *n) {
  tree_node *L = n->left, *R = n->right;
  if (n->op == OP_SHL || n->op == OP_SHR) {
    n->type = promote_type(f, L->type, false);
    int rc = R->type ? base_type(R->type)->code : T_INT;
    if (rc > 0x4F) report(f, "invalid shift count type");
    else if (is_int_constant(R)) {
      if (f.opt.warning_level && (R->value < 0 || uint32_t(R->value) >= type_width_bits(f, n->type)))
        report(f, "W2shift count out of range");
    } else if (rc >= 0x40) {
      n->right = convert_to_type(f, R, &f.t_int);
    }
  } else {
    n->type = common_type(f, promote_type(f, L->type, false), promote_type(f, R->type, false));
  }
  if (!n->type) n->type = &f.t_int;
}

// Floating operands: only + - * / exist; two constants fold as the target computes them, and a
// zero divisor is marked for its later report. Returns the result, or null to go on.
static tree_node *build_floating(Front &f, tree_node *n) {
  tree_node *L = n->left, *R = n->right;
  int op = n->op;
  if (op != OP_ADD && op != OP_SUB && op != OP_MUL && op != OP_DIV) {
    report(f, "invalid floating point operation");
    return n;
  }
  if (is_constant(L) && is_constant(R)) {
    // each operand is first converted to the operation's type: in a float operation an
    // integer is rounded to float before it takes part (1.0f + 16777217 is 16777216.0f)
    bool single = base_type(n->type)->code == T_FLOAT;
    double a = constant_real_value(L), b = constant_real_value(R), v = 0;
    if (single) {
      a = double(float(a));
      b = double(float(b));
    }
    if (op == OP_DIV && b == 0.0) {
      mark_divisor(f, R, op);
      return n;
    }
    switch (op) {
      case OP_ADD: v = a + b; break;
      case OP_SUB: v = a - b; break;
      case OP_MUL: v = a * b; break;
      default: v = a / b; break;
    }
    drop_pool_use(L);
    drop_pool_use(R);
    if (single) v = double(float(v));
    tree_node *c = make_float_constant(f, v, n->type);
    c->pool->use_count++;
    return c;
  }
  if (op == OP_DIV && is_float_constant(R) && float_value(R) == 0.0) mark_divisor(f, R, op);
  return nullptr;
}

// Commutative operators take a constant, or the single leaf, on the right, where the rules
// below and the code generator's immediate forms look for it.
static void order_operands(tree_node *n) {
  tree_node *L = n->left, *R = n->right;
  int op = n->op;
  if ((op == OP_ADD || op == OP_MUL || op == OP_AND || op == OP_XOR || op == OP_OR) &&
      ((is_constant(L) && !is_int_constant(R)) || (L->op == OP_LEAF && R->op != OP_LEAF)))
    std::swap(n->left, n->right);
}

// Integer identities with a non-constant right operand: 0 / y, 0 % y, 0 - y, and operators
// whose two operands are the same expression. None of them holds in floating point: 0 - y is
// -y but for y = +0.0, 0 / y and y / y are NaN for a zero y, y - y is NaN for an infinite y.
static tree_node *fold_variable_right(Front &f, tree_node *n, int op) {
  tree_node *L = n->left, *R = n->right;
  if (is_int_constant(L) && L->value == 0 && (op == OP_DIV || op == OP_MOD))
    return with_side_effects(f, R, constant_of(f, nullptr, 0, n->type));
  if (is_int_constant(L) && L->value == 0 && op == OP_SUB)
    return convert_to_type(f, make_unary(f, OP_NEG, R), n->type);
  // a cast is looked through only where it keeps every value: (char)x - x is not 0
  tree_node *ls = L->op == OP_CAST && cast_keeps_value(f, L) ? L->left : L;
  // strict: vg - vg reads a volatile object twice, and the two reads may differ
  if (!trees_equal(f, ls, R, true)) return nullptr;
  switch (op) {
    case OP_DIV: return constant_of(f, nullptr, 1, n->type);
    case OP_SUB: case OP_MOD: case OP_XOR: return constant_of(f, nullptr, 0, n->type);
    case OP_OR: case OP_AND: return convert_to_type(f, L, n->type);
    case OP_ADD:
      n->op = OP_SHL;
      n->right = make_leaf_constant(f, 1, &f.t_int);
      return n;
  }
  return nullptr;
}

// Constants gathered across a subtraction from a constant, C - (y ± K) and C - (K - y), and an
// inner constant moved out of a sum, (x + K) + y: the constant ends where it folds further or
// fits an immediate.
static tree_node *regroup_constants(Front &f, tree_node *n, int op) {
  tree_node *L = n->left, *R = n->right;
  if (op == OP_SUB && is_int_constant(L) && R->type && is_integer_type(R->type) &&
      !(R->node_flags & NF_CONVERTED)) {
    uint32_t c = uint32_t(L->value);
    if ((R->op == OP_ADD || R->op == OP_SUB) && is_int_constant(R->right)) {
      uint32_t k = uint32_t(R->right->value);
      if (R->op == OP_ADD) {  // C - (y + K) = (C-K) - y
        uint32_t v = c - k;
        if (v == 0) return convert_to_type(f, make_unary(f, OP_NEG, R->left), n->type);
        return make_binary(f, OP_SUB, constant_of(f, nullptr, int32_t(v), L->type), R->left);
      }
      uint32_t v = c + k;  // C - (y - K) = (C+K) - y
      if (v == 0) return convert_to_type(f, make_unary(f, OP_NEG, R->left), n->type);
      return make_binary(f, OP_SUB, constant_of(f, nullptr, int32_t(v), L->type), R->left);
    }
    if (R->op == OP_SUB && is_int_constant(R->left)) {  // C - (K - y) = y + (C-K)
      uint32_t v = c - uint32_t(R->left->value);
      if (v == 0) return convert_to_type(f, R->right, n->type);
      return make_binary(f, OP_ADD, R->right, constant_of(f, nullptr, int32_t(v), L->type));
    }
  }
  if (op == OP_ADD && is_plain_operator(L, OP_ADD) && is_int_constant(L->right) && !is_constant(R) &&
      L->type && R->type && types_equal(f, L->type, R->type)) {
    tree_node *k = L->right;
    return make_binary(f, OP_ADD, make_binary(f, OP_ADD, L->left, R), k);
  }
  return nullptr;
}

// An integer constant beside a floating operand becomes a floating constant of that type, as
// the usual conversions would convert it at run time.
static void convert_constant_operand(Front &f, tree_node *n) {
  tree_node *L = n->left, *R = n->right;
  if (!L->type || !is_floating_code(base_type(L->type)->code) || !is_int_constant(R)) return;
  tree_node *cast = new_tree_node(f, OP_CAST);
  cast->type = L->type;
  cast->left = R;
  n->right = build_cast(f, cast);
}

tree_node *build_binary(Front &f, tree_node *n) {
  if (!n->left || !n->right) return n;
  int op = n->op;
  if (op == OP_ASSIGN || is_compound_assignment(op) || op == OP_POSTINC || op == OP_POSTDEC)
    return store_zero_directly(f, build_assignment(f, n));
  if (op == OP_COND && !n->middle) return n;
  if (!prepare_operands(f, n)) return n;
  if (is_relation(op)) return build_relation(f, n);
  if (op == OP_COND) return build_conditional(f, n);
  if (tree_node *r = fold_with_complement(f, n)) return r;
  if (op == OP_ANDAND || op == OP_OROR) return build_logical(f, n);
  if ((n->left->type && n->left->type->code == T_POINTER) ||
      (n->right->type && n->right->type->code == T_POINTER))
    return build_pointer_arith(f, n);
  if (tree_node *r = rewrite_before_typing(f, n)) return r;

  type_arithmetic(f, n);
  bool floating = is_floating_code(base_type(n->type)->code) || is_floating(n->left) ||
                  is_floating(n->right);
  if (floating) {
    if (tree_node *r = build_floating(f, n)) return r;
  }
  order_operands(n);
  if (!floating) {
    if (is_int_constant(n->left) && is_int_constant(n->right)) return fold_two_constants(f, n);
    tree_node *r = nullptr;
    if (is_int_constant(n->right)) r = constant_right(f, n);
    else if (!is_constant(n->right)) r = fold_variable_right(f, n, op);
    if (!r && is_int_constant(n->right)) r = reassociate(f, n);
    if (!r) r = regroup_constants(f, n, op);
    if (r) return r;
  }
  convert_constant_operand(f, n);
  return n;
}
