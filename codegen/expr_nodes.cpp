// Expression nodes: their storage, the generation state saved around attempts, and the small
// tree predicates every generation routine relies on.
#include <algorithm>

#include "codegen/expr.h"

ExprState ex;

void expr_reset() {
  // Keep the allocated nodes for reuse; everything else starts afresh.
  auto pool = std::move(ex.pool);
  ex = ExprState();
  ex.pool = std::move(pool);
  ex.pool_used = 0;
  reg_lookup_reset();
}

// ---------------------------------------------------------------------------------------------
// Node storage: one pool per statement. Nodes are handed out in order and taken back as a whole,
// so a failed attempt can also give back what it made.

void clear_node(expr_node *n) {
  expr_node *link = n->link;
  std::string keep_name = std::move(n->name), keep_place = std::move(n->place_name);
  *n = expr_node();
  n->link = link;
  keep_name.clear();
  keep_place.clear();
  n->name = std::move(keep_name);  // keeps the allocation
  n->place_name = std::move(keep_place);
}

expr_node *new_node() {
  if (ex.pool_used == ex.pool.size()) ex.pool.push_back(std::make_unique<expr_node>());
  expr_node *n = ex.pool[ex.pool_used++].get();
  clear_node(n);
  return n;
}

expr_node *empty_node() {
  expr_node *n = new_node();
  n->type = tc_long;
  return n;
}

expr_node *copy_node(const expr_node *src) {
  expr_node *n = new_node();
  expr_node *link = n->link;
  *n = *src;
  n->link = link;
  return n;
}

expr_node *copy_tree(const expr_node *src) {
  if (!src) return nullptr;
  expr_node *n = copy_node(src);
  n->left = copy_tree(src->left);
  n->middle = copy_tree(src->middle);
  n->right = copy_tree(src->right);
  return n;
}

void free_statement_nodes() { ex.pool_used = 0; }

// ---------------------------------------------------------------------------------------------
// Generation state

gen_state save_state() {
  gen_state s;
  s.label_counter = kg.label_counter;
  s.text_size = kg.fn_text.size();
  s.free_regs = kg.free_regs;
  s.line_count = kg.line_count;
  s.lowest_offset = kg.lowest_offset;
  s.frame_offset = kg.frame_offset;
  s.push_depth = kg.push_depth;
  s.frame_flags = kg.frame_flags;
  s.pool_used = ex.pool_used;
  return s;
}

void restore_state(const gen_state &s) {
  // Labels drawn by the failed attempt are never handed out again.
  kg.label_counter = std::max(kg.label_counter, s.label_counter);
  if (kg.fn_text.size() > s.text_size) kg.fn_text.resize(s.text_size);
  kg.free_regs = s.free_regs;
  kg.line_count = s.line_count;
  kg.lowest_offset = s.lowest_offset;
  kg.frame_offset = s.frame_offset;
  kg.push_depth = s.push_depth;
  kg.frame_flags = s.frame_flags;
  // Nodes made by the attempt may still be referenced from the tree (rewritten operands), so the
  // pool is not shrunk here.
}

// ---------------------------------------------------------------------------------------------
// Class tables (index = type class)

namespace {
constexpr uint8_t unsigned_tab[16] = {0, 2, 2, 5, 4, 5, 8, 7, 8, 9, 10, 8, 0, 13, 14, 0};
constexpr uint8_t same_repr_tab[16] = {0, 1, 2, 3, 4, 5, 8, 7, 8, 9, 10, 8, 0, 13, 14, 0};
constexpr uint8_t plain_tab[16] = {0, 1, 2, 3, 5, 5, 6, 8, 8, 9, 10, 8, 0, 2, 14, 0};
}  // namespace

int unsigned_class(int c) { return unsigned_tab[c & 15]; }
int same_repr_class(int c) { return same_repr_tab[c & 15]; }
int plain_class(int c) { return plain_tab[c & 15]; }

// ---------------------------------------------------------------------------------------------
// Predicates

bool is_pure_constant(const expr_node *n) {
  return n && n->op == op_leaf && (n->type & 15) <= 8 && n->name.empty() && n->storage == 0 && n->indirect == 0;
}

bool is_constant(const expr_node *n) {
  return n && n->op == op_leaf && (n->type & 15) <= 8 && n->storage == 0 && n->indirect == 0;
}

static bool is_register_key(int k) { return (k >= 1 && k <= 13 && k != key_r9) || (k >= 49 && k <= 59); }

int plain_register_var(const expr_node *n) {
  if (n && n->op == op_leaf && is_register_key(n->storage) && n->name.empty() && n->value == 0 && n->indirect == 0)
    return n->storage;
  return 0;
}

bool is_alias_name(const std::string &name) {
  if (name.empty()) return true;
  size_t lt = name.find('<');
  return lt != std::string::npos && lt + 1 < name.size() && name[lt + 1] == '\'';
}

bool is_assign_op(int op) { return (op >= 134 && op <= 142) || op == 145 || op == 146; }

bool is_condition_op(int op) {
  switch (op) {
    case 90: case 130: case 143: case 144: case 148: case 149: case 150: case 155: case 157:
      return true;
    default:
      return false;
  }
}

bool is_commutative_op(int op) { return op == 156 || op == 163 || op == 193 || op == 222 || op == 226; }

namespace {
struct op_pair {
  int from, to;
};
constexpr op_pair compound_tab[] = {{133, 135}, {151, 137}, {153, 140}, {156, 141}, {160, 138},
                                    {163, 146}, {193, 134}, {216, 139}, {222, 142}, {226, 145}};
constexpr op_pair self_tab[] = {{67, 115}, {108, 114}};
}  // namespace

int compound_op(int op) {
  for (const auto &p : compound_tab)
    if (p.from == op) return p.to;
  return 0;
}

int binary_of_compound(int op) {
  for (const auto &p : compound_tab)
    if (p.to == op) return p.from;
  return 0;
}

int self_op(int op) {
  for (const auto &p : self_tab)
    if (p.from == op) return p.to;
  return 0;
}

bool has_binary_right(int op) { return (op & 0x80) != 0; }

// The tree walks below are iterative over the left spine and recursive over the other operands,
// so the deep left-leaning chains that long sums produce do not deepen the host stack.
template <typename F>
static bool any_node(const expr_node *t, F f) {
  while (t) {
    if (f(t)) return true;
    if (t->op == op_leaf) return false;
    if (t->middle && any_node(t->middle, f)) return true;
    if (t->right && any_node(t->right, f)) return true;
    t = t->left;
  }
  return false;
}

bool uses_register(const expr_node *tree, int key) {
  if (key == 0) return false;
  uint64_t bits = reg_key_bits(key);
  return any_node(tree, [&](const expr_node *n) {
    return n->op == op_leaf && n->storage != 0 && (reg_key_bits(n->storage) & bits) != 0;
  });
}

bool has_call(const expr_node *tree) {
  return any_node(tree, [](const expr_node *n) {
    return n->op == op_call || n->op == op_asm || n->op == op_call_args || n->op == op_asm_args;
  });
}

bool has_division(const expr_node *tree) {
  return any_node(tree, [](const expr_node *n) {
    return n->op == op_div || n->op == op_div_assign || n->op == op_mod_assign || n->op == op_mod;
  });
}

bool has_type(const expr_node *tree, uint32_t type_word) {
  return any_node(tree, [&](const expr_node *n) { return n->type == type_word; });
}

void release_held(const expr_node *n, reg_set &s, bool add) {
  auto one = [&](int key) {
    if (key == 0 || (key & 0x40)) return;
    // A register the parser gave to a variable is never handed out, whatever a place claims.
    if (add && reg_set_has(kg.var_regs, key)) return;
    if (add)
      reg_set_add(s, key);
    else
      reg_set_remove(s, key);
  };
  if (n->node_flags & nf_holds_reg) one(n->place_reg);
  if (n->node_flags & nf_holds_index) one(n->place_index);
}

bool same_leaf_place(const expr_node *a, const expr_node *b) {
  return a->op == op_leaf && b->op == op_leaf && a->storage == b->storage && a->index == b->index &&
         a->indirect == b->indirect && (a->attributes & ~uint32_t(attr_vol)) == (b->attributes & ~uint32_t(attr_vol)) &&
         unsigned_class(a->type & 15) == unsigned_class(b->type & 15) && a->name == b->name && a->value == b->value &&
         a->base == b->base && a->shift == b->shift;
}

static bool is_call_op(int op) { return op == op_call || op == op_asm || op == op_call_args || op == op_asm_args; }

bool volatile_access(const expr_node *n) {
  if (n->op == op_leaf) return n->indirect && (n->attributes & attr_vol);
  if (n->op == op_deref) return (n->attributes & attr_vol) || (n->left && (n->left->ptr_attr & attr_vol));
  return false;
}

bool same_tree(const expr_node *a, const expr_node *b) {
  while (true) {
    if (!a || !b) return a == b;
    if (a->op != b->op || a->type != b->type) return false;
    // A volatile object is read anew each time it is named.
    if (volatile_access(a) || volatile_access(b)) return false;
    if (a->op == op_leaf) return same_leaf_place(a, b);
    // Two calls are two calls, and a step or an assignment happens each time it is written.
    if (is_call_op(a->op) || a->op == op_incr || a->op == op_decr || is_assign_op(a->op) || a->op == op_neg_self ||
        a->op == op_compl_self)
      return false;
    if (a->op == op_deref && (a->ptr_attr & attr_vol)) return false;
    if (a->op == op_cond && !same_tree(a->middle, b->middle)) return false;
    if (a->right || b->right) {
      if (!same_tree(a->right, b->right)) return false;
    }
    a = a->left;
    b = b->left;
  }
}

// ---------------------------------------------------------------------------------------------
// Narrowing of character loads: where only the low byte of a value matters, a signed char load
// becomes an unsigned one (ldrb needs no index register and no extension).

void narrow_loads(expr_node *t, int cls) {
  while (t) {
    int op = t->op;
    if (is_assign_op(op)) {
      narrow_loads(t->left, 0);
      // What is stored is as wide as the object, whatever the node's type: (unsigned char)(f = c)
      // stores all of a 12-bit field f.
      int c = t->left ? t->left->type & 15 : t->type & 15;
      // Only a store keeps just the low byte: a register (a char result in r0, a char register
      // variable) holds the whole extended value, (signed char)i returned as 0xF5 for -11.
      const expr_node *d = t->left;
      const bool stored = d && (d->op == op_deref || (d->op == op_leaf && d->indirect));
      // A quotient, a remainder or a shift needs all of its right operand, whatever is kept of
      // the result: c /= sc divided by 253 for -3.
      const bool low_bytes = op == op_assign || op == op_add_assign || op == op_sub_assign ||
                             op == op_mul_assign || op == op_and_assign || op == op_or_assign ||
                             op == op_xor_assign;
      cls = stored && low_bytes && (c == 1 || c == 2) ? 1 : 0;
      t = t->right;
      continue;
    }
    if (op == op_leaf) {
      bool cached = t->storage == key_frame && (t->attributes & 0x1000);
      if (t->indirect && !cached && cls != 0 && t->type == uint32_t(cls)) t->type = tc_uchar;
      return;
    }
    if (op == op_cast || op == op_deref) {
      if (cls != 0 && t->type == uint32_t(cls)) t->type = tc_uchar;
      if (op == op_cast) {
        int c = t->type & 15;
        cls = (c == 1 || c == 2) ? 1 : 0;
      } else {
        cls = 0;
      }
      t = t->left;
      continue;
    }
    // Only integer arithmetic takes the low byte of its result from the low bytes of its
    // operands: (signed char)(f + (signed char)i) of a float f needs all of i's sign.
    const int tc = int(t->type & 15);
    if (tc == tc_float || tc == tc_double) cls = 0;
    switch (op) {
      case op_shl:
        narrow_loads(t->right, 0);
        t = t->left;
        continue;
      case op_cond:
        narrow_loads(t->middle, cls);
        narrow_loads(t->right, cls);
        cls = 0;
        t = t->left;
        continue;
      case op_add: case op_sub: case op_mul: case op_and: case op_or: case op_xor:
        narrow_loads(t->right, cls);
        t = t->left;
        continue;
      case op_comma:
        narrow_loads(t->left, 0);
        t = t->right;
        continue;
      default:
        if (t->middle) narrow_loads(t->middle, 0);
        if (t->right) narrow_loads(t->right, 0);
        cls = 0;
        t = t->left;
        continue;
    }
  }
}
