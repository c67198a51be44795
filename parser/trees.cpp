// Expression trees: leaf predicates and constructors, tree equality, condition negation,
// promotions, array decay, and the typing of the unary operators and casts.
#include <cmath>
#include <cstring>

#include "front.h"
#include "parser/statements.h"

// Classifies, builds, compares and simplifies expression tree nodes. Constructors make constant
// leaves, and build_unary and build_cast check an operator's operand, give the node a type and
// fold what they can. Both edit nodes in place and may return the operand or another node instead
// of the one passed in, so callers must continue with the result. Floating constants live in a
// shared pool whose use counts have to follow each replacement. The flags NF_VALUE_ONLY and
// NF_CONVERTED carry decisions from one step to later ones: the first bars a result from being
// used as an lvalue, the second marks a node that was retyped without a cast node.
bool is_int_constant(const tree_node *e) {
  return e && e->op == OP_LEAF && !(e->leaf_flags & (LF_OBJECT | LF_SYMBOL)) && e->type &&
         e->type->code <= 0x41 && !(e->leaf_flags & LF_POOLED);
}

// Also accepts a plain number that build_cast has retyped to a pointer, which is_int_constant
// rejects.
bool is_int_or_pointer_constant(const tree_node *e) {
  return e && e->op == OP_LEAF && !(e->leaf_flags & (LF_OBJECT | LF_SYMBOL | LF_POOLED)) &&
         e->type && (e->type->code <= 0x41 || e->type->code == T_POINTER);
}

// A floating constant is a pooled leaf with a floating type; the type test keeps out other pooled
// data.
bool is_float_constant(const tree_node *e) {
  return e && e->op == OP_LEAF && !(e->leaf_flags & LF_OBJECT) && (e->leaf_flags & LF_POOLED) &&
         e->type && is_floating_code(e->type->code);
}

// A leaf of function type counts whatever its flags. Otherwise the leaf must have pointer type and
// lack LF_OBJECT, because with that flag it stands for the contents of a pointer variable, not a
// fixed address.
bool is_address_constant(const tree_node *e) {
  if (!e || e->op != OP_LEAF || !e->type) return false;
  if (e->type->code == T_FUNCTION) return true;
  return !(e->leaf_flags & LF_OBJECT) && e->type->code == T_POINTER;
}

bool is_constant(const tree_node *e) { return is_int_constant(e) || is_float_constant(e); }

// With a null e a new leaf is allocated; otherwise e is overwritten and its operand links are cut,
// so read anything needed from them first. node_flags are left as they were.
tree_node *make_int_constant(Front &f, tree_node *e, int32_t v) {
  if (!e) e = new_tree_node(f, OP_LEAF);
  e->op = OP_LEAF;
  e->leaf_flags = 0;
  e->left = e->right = e->middle = nullptr;
  e->sym = nullptr;
  e->pool = nullptr;
  e->pos = nullptr;
  e->type = &f.t_int;
  e->value = v;
  return e;
}

// The value is stored as given, not cut to the width of t; build_cast applies truncate_value
// itself for narrow targets.
tree_node *make_leaf_constant(Front &f, int32_t v, type_node *t) {
  tree_node *e = make_int_constant(f, nullptr, v);
  e->type = t;
  return e;
}

// Does not count a use of the pool entry. A caller that puts the leaf into a tree increments
// use_count, as build_negate and build_cast do.
tree_node *make_float_constant(Front &f, double v, type_node *t) {
  tree_node *e = new_tree_node(f, OP_LEAF);
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &v, 8);
  e->pool = pool_constant(f, bytes);
  e->leaf_flags = LF_POOLED;
  e->type = t;
  return e;
}

// Returns the stored double without rounding to float, or 0 if the entry is absent or shorter than
// 8 bytes. Use constant_real_value for the value the program sees.
double float_value(const tree_node *e) {
  double v = 0;
  if (e->pool && e->pool->bytes.size() >= 8) std::memcpy(&v, e->pool->bytes.data(), 8);
  return v;
}

double constant_real_value(const tree_node *e) {
  if (is_float_constant(e)) {
    // A pool entry keeps 8 bytes even for a float constant (a cast of an integer or a literal
    // with the f suffix); the value the program sees is the one rounded to float.
    double v = float_value(e);
    return e->type && e->type->code == T_FLOAT ? double(float(v)) : v;
  }
  // The same 32 bits are read according to the type: a stored -1 gives 255 for code 0x13, 65535
  // for 0x23, 4294967295 for 0x33 and -1 in the default case.
  uint32_t u = uint32_t(e->value);
  switch (e->type ? e->type->code : T_INT) {
    case 0x11: case 0x13: return double(u & 0xFF);
    case 0x21: case 0x23: return double(u & 0xFFFF);
    case 0x31: case 0x33: case 0x41: case 0x43: return double(u);
    default: return double(int32_t(u));
  }
}

// Call this when a folded constant is replaced. The count stops at zero and the pool entry itself
// stays.
void drop_pool_use(tree_node *e) {
  if (e && e->pool && e->pool->use_count > 0) --e->pool->use_count;
}

// Needs a non-null e. The mark makes a later build_address report the result as an invalid lvalue,
// even when no conversion was needed and e itself came back.
tree_node *narrowed(Front &f, tree_node *e, type_node *t) {
  e = convert_to_type(f, e, t);
  e->node_flags |= NF_VALUE_ONLY;
  return e;
}

// Rewrites the tree in place by De Morgan's rule: a < b && c == d becomes a >= b || c != d. Under
// a comma only the right side gives the value, so the left is untouched.
tree_node *negate_condition(Front &f, tree_node *e) {
  if (!e) return e;
  if (e->op == OP_COMMA) {
    e->right = negate_condition(f, e->right);
  } else if (e->op == OP_ANDAND || e->op == OP_OROR) {
    e->left = negate_condition(f, e->left);
    e->right = negate_condition(f, e->right);
    e->op = e->op == OP_ANDAND ? OP_OROR : OP_ANDAND;
  } else if (is_int_constant(e)) {
    e->value = e->value == 0 ? 1 : 0;
  } else {
    // Whatever is left must be a relation that negated_relation can invert; build_not runs
    // test_conversion first to get one.
    e->op = negated_relation(e->op);
  }
  return e;
}

// Both flags are needed: a leaf without LF_OBJECT is only the address of the symbol, and taking an
// address does not read it.
static bool volatile_object(const tree_node *a) {
  return (a->leaf_flags & (LF_OBJECT | LF_SYMBOL)) == (LF_OBJECT | LF_SYMBOL) && a->sym &&
         (a->sym->space & SP_VOLATILE);
}

// Asks whether one evaluation could stand in for the other. Calls, assignments and increments are
// therefore unequal even to themselves. With strict set, volatile reads are too; recursive calls
// pass true, so a false strict relaxes only the top node.
bool trees_equal(Front &f, const tree_node *a, const tree_node *b, bool strict) {
  if (!a || !b) return a == b;
  if (a->op != b->op) return false;
  if (a->type != b->type && a->type && b->type) {
    // Two pointer types pass here whatever they point to, and a missing type on either side is not
    // a mismatch.
    if (!(a->type->code == T_POINTER && b->type->code == T_POINTER) &&
        !types_equal(f, a->type, b->type))
      return false;
  }
  // Two bit-fields can agree in type and still occupy different bits, so position and width are
  // compared separately.
  if (a->type && is_bitfield_code(a->type->code) && b->type &&
      (a->type->bit_offset != b->type->bit_offset || a->type->bit_width != b->type->bit_width))
    return false;
  switch (a->op) {
    case OP_LEAF:
      if ((a->leaf_flags & ~LF_INIT_STORE) != (b->leaf_flags & ~LF_INIT_STORE)) return false;
      if (a->sym != b->sym || a->pool != b->pool || a->value != b->value) return false;
      if (strict && volatile_object(a)) return false;
      return true;
    case OP_CALL:
    case OP_ASSIGN:
    case OP_POSTINC:
    case OP_POSTDEC:
      return false;
    case OP_CAST:
      return trees_equal(f, a->left, b->left, true);
    case OP_COND:
      if (!trees_equal(f, a->middle, b->middle, true)) return false;
      return trees_equal(f, a->left, b->left, true) && trees_equal(f, a->right, b->right, true);
    default:
      break;
  }
  if (is_compound_assignment(a->op)) return false;
  if (a->op == OP_DEREF && strict && a->left && a->left->type &&
      a->left->type->code == T_POINTER && (a->left->type->space & SP_VOLATILE))
    return false;
  if (is_unary_code(a->op) || !has_right_operand(a->op)) {
    if (a->op == OP_COMMA || a->op == OP_ARG)
      return trees_equal(f, a->left, b->left, true) && trees_equal(f, a->right, b->right, true);
    return trees_equal(f, a->left, b->left, true);
  }
  if (trees_equal(f, a->left, b->left, true) && trees_equal(f, a->right, b->right, true))
    return true;
  // For these operators a swapped pair also matches, so a + b equals b + a; a - b and b - a stay
  // different.
  switch (a->op) {
    case OP_XOR: case OP_OR: case OP_EQ: case OP_NE: case OP_ADD: case OP_MUL: case OP_AND:
      return trees_equal(f, a->left, b->right, true) && trees_equal(f, a->right, b->left, true);
  }
  return false;
}

// Comparing a tree with itself fails exactly when something in it has a side effect or reads a
// volatile object.
bool is_pure(Front &f, const tree_node *e) { return trees_equal(f, e, e, true); }

// Loops down the left operands and recurses only into middle and right. Unlike is_pure, it does
// not object to calls or assignments as such.
bool reads_volatile(const tree_node *e) {
  for (; e; e = e->left) {
    if (e->op == OP_LEAF) return volatile_object(e);
    if (e->op == OP_DEREF && e->left && e->left->type && e->left->type->code == T_POINTER &&
        (e->left->type->space & SP_VOLATILE))
      return true;
    if (reads_volatile(e->middle) || reads_volatile(e->right)) return true;
  }
  return false;
}

tree_node *convert_to_type(Front &f, tree_node *e, type_node *t) {
  if (!e || !t) return e;
  // Equal types still get a cast when just one of them is a bit-field.
  if (e->type == t || (e->type && types_equal(f, e->type, t) &&
                       !(is_bitfield_code(e->type->code) != is_bitfield_code(t->code))))
    return e;
  tree_node *c = new_tree_node(f, OP_CAST);
  c->type = t;
  c->left = e;
  return build_cast(f, c);
}

// An enum is first replaced by its underlying type. Small integers, unsigned ones included, become
// int. For arguments, float also becomes double unless opt.f is set, and pointers that are not far
// are passed as unsigned int.
type_node *promote_type(Front &f, type_node *t, bool for_argument) {
  if (!t) return t;
  if (t->code == T_ENUM && t->subtype) t = t->subtype;
  switch (t->code) {
    case T_CHAR: case T_UCHAR: case T_CHARBF: case T_SHORT: case T_USHORT: case T_SHORTBF:
      return &f.t_int;
    case T_INTBF: return &f.t_uint;
    case T_LONGBF: return &f.t_ulong;
  }
  if (for_argument) {
    if (t->code == T_FLOAT && !f.opt.f) return &f.t_double;
    if (t->code == T_POINTER && pointer_class(t->space) != SP_FAR) return &f.t_uint;
  }
  return t;
}

type_node *value_type(Front &f, type_node *t) {
  return t && is_bitfield_code(t->code) ? promote_type(f, t, false) : t;
}

type_node *common_type(Front &f, type_node *l, type_node *r) {
  (void)f;
  if (!l) return r;
  if (!r) return l;
  return lower_rank(l->code, r->code) ? l : r;
}

// Cuts to the low bits and extends by the sign of the type: 200 becomes -56 as T_CHAR, 300 becomes
// 44 as T_UCHAR, 70000 becomes 4464 as T_USHORT. With opt.cc the value is kept whole.
int32_t truncate_value(Front &f, int32_t v, const type_node *t) {
  if (f.opt.cc || !t) return v;
  switch (t->code) {
    case T_CHAR: return int32_t(int8_t(uint8_t(uint32_t(v))));
    case T_UCHAR: return int32_t(uint32_t(v) & 0xFF);
    case T_SHORT: return int32_t(int16_t(uint16_t(uint32_t(v))));
    case T_USHORT: return int32_t(uint32_t(v) & 0xFFFF);
  }
  return v;
}

// Detects an operator that build_cast retyped in place to something smaller than t, such as an int
// addition marked as char when t is int.
bool narrowed_below(Front &f, const tree_node *e, const type_node *t) {
  return e && t && e->type && e->op != OP_LEAF && (e->node_flags & NF_CONVERTED) &&
         size_of_type(f, e->type) < size_of_type(f, t);
}

// Looks through enums so that the value is cut to the width of the underlying type. The leaf's own
// type is not changed; that is left to the caller.
tree_node *truncate_constant(Front &f, tree_node *e, const type_node *t) {
  const type_node *b = t;
  while (b && b->code == T_ENUM && b->subtype) b = b->subtype;
  e->value = truncate_value(f, e->value, b);
  return e;
}

// Changes e itself: an array becomes a pointer to its element, a function a pointer to itself.
// Other types come back unchanged, so the call is harmless on them.
type_node *decay_to_pointer(Front &f, tree_node *e) {
  type_node *t = e->type;
  if (!t || (t->code != T_ARRAY && t->code != T_FUNCTION)) return t;
  type_node *pointed = t->code == T_ARRAY ? t->subtype : t;
  unsigned space = 0;
  bool from_pointer = false;
  // Asked of the array itself: an indirection below is replaced by its pointer operand, whose
  // own flag (an index folded to `p + 0` marks it) says nothing about the array being an lvalue.
  bool value_only = e->node_flags & NF_VALUE_ONLY;
  if (e->op == OP_LEAF && (e->leaf_flags & LF_SYMBOL) && e->sym) {
    space = e->sym->space;
    // handing out the array's address lets later stores through it change the array
    if (!f.internal_address) e->sym->flags |= SF_ADDRESS_TAKEN;
    if (t->code == T_FUNCTION && (e->sym->space & SP_INLINE)) note_inline_address(f, e->sym);
  } else if (e->op == OP_LEAF && (e->leaf_flags & LF_POOLED)) {
    space = f.opt.sa ? 0u : unsigned(SP_CONST);
  } else if (e->op == OP_DEREF && e->left && e->left->type) {
    space = e->left->type->space;
    // An array reached through a pointer starts at the address the pointer holds, so the
    // indirection is replaced by a copy of its operand.
    tree_node *p = e->left;
    *e = *p;
    from_pointer = true;
  }
  if (f.opt.sa && value_only) report(f, "invalid lvalue");
  space = apply_default_space(f, space, SC_NONE, pointed->code, true, false);
  type_node *pt = pointer_to(f, pointed, space);
  e->type = pt;
  // Clearing LF_OBJECT turns a named array into its address. A leaf copied from a pointer operand
  // must keep the flag, or the pointer's value would become the address of the pointer variable.
  if (e->op == OP_LEAF && !from_pointer) e->leaf_flags &= ~LF_OBJECT;
  return pt;
}

static bool is_call(const tree_node *e) { return e && e->op == OP_CALL; }

static tree_node *build_negate(Front &f, tree_node *n) {
  tree_node *o = n->left;
  if (!o->type || o->type->code >= 0x5D) {
    report(f, "invalid operand type");
    n->type = o->type;
    return n;
  }
  // The promoted type is set before folding, so the negation of a char constant is an int.
  n->type = promote_type(f, o->type, false);
  if (is_int_constant(o)) {
    o->value = int32_t(0u - uint32_t(o->value));  // wraps like the target
    o->type = n->type;
    return o;
  }
  if (is_float_constant(o)) {
    double v = -float_value(o);
    // The old value has been read by now, so its use can be released before the new constant is
    // pooled and counted.
    drop_pool_use(o);
    tree_node *c = make_float_constant(f, v, n->type);
    c->pool->use_count++;
    return c;
  }
  if (is_plain_operator(o, OP_NEG)) {
    tree_node *x = o->left;
    // After two negations cancel, x would look like a plain object again; the mark keeps -(-x)
    // from being accepted as an lvalue.
    x->node_flags |= NF_VALUE_ONLY;
    return x;
  }
  // -(a - b) is b - a only for integers: in floating point a == b gives -0.0 against +0.0
  if (is_plain_operator(o, OP_SUB) && !is_floating_code(n->type->code)) {
    // The subtraction node is reused with its operands exchanged: -(3 - 5) becomes 5 - 3, which is
    // 2.
    std::swap(o->left, o->right);
    return o;
  }
  return n;
}

static tree_node *build_indirection(Front &f, tree_node *n) {
  tree_node *o = n->left;
  // *&x collapses to x, taking the type the address points to, which a cast may have changed. The
  // address of a call's result is kept, because build_address leaves that node in place for struct
  // and union results.
  if (o->op == OP_ADDR && !is_call(o->left)) {
    tree_node *x = o->left;
    if (o->type && o->type->code == T_POINTER) x->type = o->type->subtype;
    x->node_flags &= ~NF_VALUE_ONLY;
    return x;
  }
  if (o->type && (o->type->code == T_ARRAY || o->type->code == T_FUNCTION)) decay_to_pointer(f, o);
  if (!o->type || o->type->code != T_POINTER || !o->type->subtype ||
      o->type->subtype->code == T_VOID) {
    report(f, "invalid indirection operand");
    n->type = o->type ? o->type : &f.t_int;
    n->node_flags &= ~NF_VALUE_ONLY;
    return n;
  }
  n->type = o->type->subtype;
  if (n->type->code == T_ENUM && n->type->subtype) n->type = n->type->subtype;
  // An address leaf in a space that passes this test needs no indirection node: setting LF_OBJECT
  // turns @x+4 into the object x+4. NF_VALUE_ONLY is cleared because the result is an lvalue
  // again.
  if (o->op == OP_LEAF && !(o->leaf_flags & LF_OBJECT) &&
      ((o->type->space & SP_FUNCTION) || !(o->type->space & 0xC0FF))) {
    o->type = n->type;
    o->leaf_flags |= LF_OBJECT;
    o->node_flags &= ~(NF_CONVERTED | NF_VALUE_ONLY);
    return o;
  }
  n->node_flags &= ~NF_VALUE_ONLY;
  return n;
}

static tree_node *build_address(Front &f, tree_node *n) {
  tree_node *o = n->left;
  if (o->node_flags & NF_VALUE_ONLY) report(f, "invalid lvalue");
  if (o->type && is_bitfield_code(o->type->code)) {
    report(f, "invalid address type");
    n->type = pointer_to(f, &f.t_int, 0);
    return n;
  }
  // &*p is p. The pointer type is rebuilt from the type of the indirection and keeps the space of
  // p, so a retyped indirection is not lost.
  if (o->op == OP_DEREF && o->left) {
    tree_node *p = o->left;
    unsigned space = p->type && p->type->code == T_POINTER ? p->type->space : 0;
    p->type = pointer_to(f, o->type, space);
    if (f.internal_address) p->node_flags &= ~NF_VALUE_ONLY;
    return p;
  }
  // A function's address is the function itself, as its name alone already means.
  if (o->op == OP_LEAF && o->type && o->type->code == T_FUNCTION) {
    decay_to_pointer(f, o);
    return o;
  }
  if (o->op == OP_LEAF) {
    // A leaf without LF_OBJECT is already a value, and a register variable has no address. The
    // node still gets a pointer type after the report, so typing can go on.
    bool bad = !(o->leaf_flags & LF_OBJECT);
    if (!bad && o->sym && (o->sym->storage == SC_REGISTER)) bad = true;
    if (bad) {
      report(f, "invalid address operand");
      n->type = pointer_to(f, o->type ? o->type : &f.t_int, 0);
      return n;
    }
    unsigned space = (o->leaf_flags & LF_SYMBOL) && o->sym ? o->sym->space : 0;
    int code = o->type ? o->type->code : T_INT;
    space = apply_default_space(f, space, SC_NONE, code, true, false);
    // Addresses formed for internal use set only SF_ADDRESS_INTERNAL, so they do not count as the
    // program taking the address.
    if (o->sym) o->sym->flags |= f.internal_address ? SF_ADDRESS_INTERNAL
                                                    : (SF_ADDRESS_TAKEN | SF_ADDRESS_INTERNAL);
    o->type = pointer_to(f, o->type, space);
    // Dropping the flag is the whole operation: the object x+4 becomes the address @x+4 and no
    // OP_ADDR node remains.
    o->leaf_flags &= ~LF_OBJECT;
    return o;
  }
  if (o->op == OP_CALL && o->type && (o->type->code == T_STRUCT || o->type->code == T_UNION)) {
    n->type = pointer_to(f, o->type, 0);
    return n;
  }
  report(f, "invalid address expression");
  n->type = pointer_to(f, o->type ? o->type : &f.t_int, 0);
  return n;
}

static tree_node *build_not(Front &f, tree_node *n) {
  tree_node *o = n->left;
  if (o->op == OP_NOT && !(o->node_flags & NF_CONVERTED)) {
    tree_node *x = o->left;
    x->node_flags |= NF_VALUE_ONLY;
    return x;
  }
  // Reuses n as the result leaf: !0 gives 1 and !7 gives 0.
  if (is_int_constant(o)) return make_int_constant(f, n, o->value == 0 ? 1 : 0);
  tree_node *t = test_conversion(f, o);
  if (!t) {
    n->type = &f.t_int;
    report(f, "invalid operand type");
    return n;
  }
  // The OP_NOT node is dropped and the condition itself inverted, so !(a == b) comes back as a !=
  // b.
  return negate_condition(f, t);
}

static tree_node *build_complement(Front &f, tree_node *n) {
  tree_node *o = n->left;
  if (!o->type || base_type(o->type)->code >= 0x4C) {
    report(f, "invalid operand type");
    n->type = o->type ? o->type : &f.t_int;
    return n;
  }
  n->type = promote_type(f, o->type, false);
  // Folded after promotion, over the full 32 bits: ~5 is -6 even for a char operand.
  if (is_int_constant(o)) {
    o->value = ~o->value;
    o->type = n->type;
    return o;
  }
  if (is_plain_operator(o, OP_COMPL)) {
    tree_node *x = o->left;
    x->node_flags |= NF_VALUE_ONLY;
    return x;
  }
  return n;
}

tree_node *build_unary(Front &f, tree_node *n) {
  if (!n->left) return n;
  // The operand of & has to stay the object. If it were replaced by a constant, build_address
  // would find no LF_OBJECT and report it.
  if (n->op != OP_ADDR) n->left = replace_known_value(f, n->left);
  switch (n->op) {
    case OP_NEG: return build_negate(f, n);
    case OP_DEREF: return build_indirection(f, n);
    case OP_ADDR: return build_address(f, n);
    case OP_NOT: return build_not(f, n);
    case OP_COMPL: return build_complement(f, n);
  }
  return n;
}

// Orders pointer classes so that build_cast can tell widening from narrowing: tiny 0, near 1,
// anything else 2.
static unsigned class_rank(unsigned space) {
  unsigned c = pointer_class(space);
  return c == SP_TINY ? 0 : c == SP_NEAR ? 1 : 2;
}

// Floating value to a 32-bit integer the way the target converts: truncation toward zero.
// Values the target cannot represent (infinities, NaN, out of range) are reported; the result
// is then the wrapped low 32 bits of the truncated value, or 0 when there is none.
static int32_t float_to_int(Front &f, double v, bool *out_of_range) {
  *out_of_range = false;
  if (std::isnan(v) || std::isinf(v)) {
    *out_of_range = true;
    return 0;
  }
  double t = std::trunc(v);
  // The range covers signed and unsigned 32-bit values together. 3000000000.0 is accepted and
  // returned as the same bits, -1294967296.
  if (t >= 4294967296.0 || t < -2147483648.0) {
    *out_of_range = true;
    // Reduces modulo 2^32: 4294967301.0 gives 5, and -2147483649.0 gives 2147483647 once the
    // negative remainder is lifted.
    double m = std::fmod(t, 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return int32_t(uint32_t(m));
  }
  (void)f;
  // Goes through 64 bits because converting a double straight to an integer type that cannot hold
  // it is undefined in C++.
  if (t >= 0) return int32_t(uint32_t(uint64_t(t)));
  return int32_t(int64_t(t));
}

// Expects n->type to hold the target. Returns n when a cast node must remain or an error was
// reported, and the operand when retyping it is enough. Some folded constants are copied over n so
// that it keeps its address.
tree_node *build_cast(Front &f, tree_node *n) {
  if (!n->left) return n;
  n->left = replace_known_value(f, n->left);
  tree_node *o = n->left;
  type_node *T = n->type;
  int tc = T->code;
  if (is_floating_code(tc)) {
    if (!o->type || o->type->code >= 0x5D) {
      report(f, "invalid cast operand");
      return n;
    }
    if (is_float_constant(o)) {
      // a float widened to double keeps the float's rounding, not the literal's digits
      double v = constant_real_value(o);
      // 0.1f widened to double needs a new pool entry for 0.10000000149..., whereas 0.5f is exact,
      // so the old entry stays and only the type changes.
      if (tc != T_FLOAT && v != float_value(o)) {
        drop_pool_use(o);
        tree_node *c = make_float_constant(f, v, T);
        c->pool->use_count++;
        return c;
      }
      o->type = T;
      return o;
    }
    if (is_int_constant(o)) {
      double v = constant_real_value(o);
      // The mark of a division or modulus by zero has to survive the conversion, and both kinds
      // become LF_ZERO_DIVIDE.
      bool zero_mark = (o->leaf_flags & (LF_ZERO_DIVIDE | LF_ZERO_MODULUS)) != 0;
      tree_node *c = make_float_constant(f, v, T);
      c->pool->use_count++;
      c->leaf_flags |= zero_mark ? LF_ZERO_DIVIDE : 0;
      // The position must be set on c before the whole node is copied over n.
      c->pos = o->pos;
      *n = *c;
      return n;
    }
    return n;
  }
  if (tc == T_STRUCT || tc == T_UNION || tc == T_ARRAY || tc == T_FUNCTION) {
    report(f, "invalid cast type");
    return n;
  }
  if (tc == T_VOID) {
    if (o->type && o->type->code == T_VOID) {
      o->node_flags |= NF_CONVERTED;
      return o;
    }
    return n;
  }
  if (o->type && (o->type->code == T_ARRAY || o->type->code == T_FUNCTION)) decay_to_pointer(f, o);
  // Read after the decay above, which replaces the operand's type; an earlier copy would still say
  // array or function.
  type_node *O = o->type;
  if (!O) return n;
  if (tc == T_POINTER) {
    if (base_type(O)->code < 0x4C) {
      if (is_int_constant(o)) {
        o->type = T;
        o->node_flags |= NF_CONVERTED;
        return o;
      }
      return n;
    }
    if (O->code == T_POINTER) {
      unsigned tr = class_rank(T->space), orank = class_rank(O->space);
      bool leaf_address = o->op == OP_LEAF && !(o->leaf_flags & LF_OBJECT);
      // Retyping is enough when the ranks match or when a fixed tiny address becomes near. Other
      // widening keeps the cast node, and narrowing is accepted only with opt.np.
      if (tr == orank || (orank == 0 && tr == 1 && leaf_address)) {
        o->type = T;
        o->node_flags |= NF_CONVERTED;
        return o;
      }
      if (tr > orank) return n;
      if (!f.opt.np) {
        report(f, "invalid narrow pointer cast");
        return n;
      }
      if (o->op == OP_LEAF && !(o->leaf_flags & (LF_OBJECT | LF_SYMBOL))) {
        o->type = T;
        o->node_flags |= NF_CONVERTED;
        return o;
      }
      return n;
    }
    report(f, "invalid pointer cast operand");
    return n;
  }
  // integer targets
  if (tc == T_ENUM && T->subtype) {
    // T, n->type and tc must change together, since the steps below use all three.
    T = T->subtype;
    n->type = T;
    tc = T->code;
  }
  if (O->code == T_POINTER && !f.opt.np && size_of_type(f, O) > size_of_type(f, T)) {
    report(f, "invalid narrow pointer cast");
    return n;
  }
  if (O->code != T_POINTER && base_type(O)->code >= 0x5D) {
    report(f, "invalid cast operand");
    return n;
  }
  if (is_float_constant(o)) {
    double v = float_value(o);
    bool out_of_range;
    int32_t iv = float_to_int(f, v, &out_of_range);
    drop_pool_use(o);
    // values with no 32-bit image (infinities, NaN, beyond the range) are never converted
    // blindly: the result is defined and the user is told
    if (out_of_range && f.opt.warning_level) report(f, "W1float value too large for integer cast");
    tree_node *c = make_leaf_constant(f, iv, T);
    // Truncates toward zero first, then to the target width: 300.7 cast to unsigned char gives
    // 300, then 44, unless opt.cc keeps the value whole.
    c->value = truncate_value(f, iv, T);
    *n = *c;
    return n;
  }
  if (is_int_constant(o)) {
    // Cuts the value before the type changes: 200 cast to char is stored as -56.
    truncate_constant(f, o, T);
    o->type = T;
    return o;
  }
  if (tc == T_UCHAR && o->op == OP_AND && is_int_constant(o->right)) {
    // Only the low 8 bits survive the cast, so in x & 0x1FF the mask shrinks to 0xFF.
    o->right->value &= 0xFF;
    if (o->right->value == 0) return make_leaf_constant(f, 0, &f.t_uchar);
    return n;
  }
  int oc = base_type(O)->code;
  // An operator can be computed directly in the narrower type when its low bits do not depend on
  // higher operand bits. Shift right, division and modulus do depend on them: 0x100 >> 4 is 0x10,
  // but 0 if only the low byte is kept. Retyping an OP_DEREF would change the width of the load.
  bool case_a = (types_equal(f, O, T) ||
                 ((is_unary_code(o->op) || has_right_operand(o->op)) && o->op != OP_DEREF &&
                  o->op != OP_SHR && o->op != OP_DIV && o->op != OP_MOD && o->op != OP_LEAF)) &&
                (tc <= oc || is_bitfield_code(oc)) && !is_floating_code(oc);
  // relations, && and || have a right operand but give an int 0/1; narrowing keeps that value
  bool case_b = O->code == T_POINTER && o->op == OP_LEAF && !(o->leaf_flags & 0x07);
  if (case_a || case_b) {
    o->type = T;
    o->node_flags |= NF_CONVERTED;
    return o;
  }
  // Conversions that reach this point need real work when the program runs, so the OP_CAST node
  // stays in the tree.
  return n;
}
