// Known values: which variables hold a known constant after an assignment, the replacement of
// reads of initialized const objects and of string characters at constant indexes.
#include "front.h"

void clear_known_values(Front &f) { f.known = nullptr; }

// The symbol an lvalue lies in, or null when the lvalue is not tracked.
static symbol_node *tracked_symbol(Front &f, const tree_node *x, const tree_node **address) {
  if (!x || !x->type || is_bitfield_code(x->type->code)) return nullptr;
  if (x->node_flags & NF_UNION_MEMBER) return nullptr;
  if (x->op == OP_LEAF) {
    if ((x->leaf_flags & (LF_OBJECT | LF_SYMBOL)) != (LF_OBJECT | LF_SYMBOL) || !x->sym)
      return nullptr;
    if (x->sym->space & (SP_CONST | SP_VOLATILE)) return nullptr;
    if (x->sym->flags & SF_ADDRESS_TAKEN) return nullptr;
    if (address) *address = nullptr;
    return x->sym;
  }
  if (x->op == OP_DEREF && x->left) {
    const tree_node *a = x->left;
    const tree_node *base = a;
    if (a->op == OP_ADD && a->left) base = a->left;
    if (base->op != OP_LEAF || (base->leaf_flags & LF_OBJECT)) return nullptr;
    if ((a->node_flags & NF_CONVERTED) || (a->node_flags & NF_UNION_MEMBER)) return nullptr;
    if (a->type && a->type->code == T_POINTER && (a->type->space & (SP_CONST | SP_VOLATILE)))
      return nullptr;
    (void)f;
    if (address) *address = a;
    static symbol_node no_symbol;  // a constant address: tracked, owned by no variable
    return base->sym ? base->sym : &no_symbol;
  }
  return nullptr;
}

static tree_node *push_cell(Front &f, tree_node *lvalue, tree_node *value) {
  tree_node *c = new_tree_node(f, OP_LEAF);
  c->left = lvalue;
  c->right = value;
  c->middle = f.known;
  f.known = c;
  return c;
}

static tree_node *newest_cell(Front &f, const tree_node *x) {
  for (tree_node *c = f.known; c; c = c->middle) {
    if (trees_equal(f, c->left, x, true)) return c;
  }
  return nullptr;
}

static bool is_value_constant(const tree_node *v) {
  return is_int_constant(v) || is_float_constant(v) || (is_address_constant(v) && v->op == OP_LEAF);
}

// Every variable an address is computed from (through sums, differences and casts; a pointer
// read from memory cannot point into a variable whose address was never taken) forgets what it
// holds: a store through a[i + 3][i] may change a[3][0].
static void forget_address_bases(Front &f, tree_node *a) {
  if (!a) return;
  if (a->op == OP_LEAF) {
    if ((a->leaf_flags & LF_SYMBOL) && !(a->leaf_flags & LF_OBJECT) && a->sym) forget_aliases(f, a);
    return;
  }
  if (a->op == OP_ADD || a->op == OP_SUB || a->op == OP_CAST) {
    forget_address_bases(f, a->left);
    if (a->op != OP_CAST) forget_address_bases(f, a->right);
  }
}

void record_known_value(Front &f, tree_node *assignment, tree_node *v) {
  tree_node *target = assignment->left;
  const tree_node *address = nullptr;
  if (!tracked_symbol(f, target, &address)) {
    if (target && target->op == OP_DEREF) forget_address_bases(f, target->left);
    return;
  }
  if (address && address->op == OP_ADD) {
    forget_aliases(f, address->left);
    return;
  }
  while (v && v->op == OP_ASSIGN && v->type && target->type && types_equal(f, v->type, target->type))
    v = v->right;
  int op = assignment->op;
  tree_node *value = nullptr;
  if (op == OP_ASSIGN && f.conditional_depth == 0 && is_value_constant(v)) {
    value = v;
  } else {
    tree_node *cell = newest_cell(f, target);
    if (!cell || !cell->right) return;
    tree_node *old = cell->right;
    if (f.conditional_depth == 0 && is_compound_assignment(op) && is_int_constant(old) &&
        is_int_constant(v)) {
      uint32_t a = uint32_t(old->value), b = uint32_t(v->value), r = 0;
      bool uns = (old->type->code & 1) || (v->type->code & 1);
      switch (op) {
        case OP_ADD_ASSIGN: r = a + b; break;
        case OP_SUB_ASSIGN: r = a - b; break;
        case OP_MUL_ASSIGN: r = a * b; break;
        case OP_AND_ASSIGN: r = a & b; break;
        case OP_XOR_ASSIGN: r = a ^ b; break;
        case OP_OR_ASSIGN: r = a | b; break;
        case OP_DIV_ASSIGN:
        case OP_MOD_ASSIGN:
          if (b == 0) r = 0;
          else if (uns) r = op == OP_DIV_ASSIGN ? a / b : a % b;
          else if (b == 0xFFFFFFFFu) r = op == OP_DIV_ASSIGN ? 0u - a : 0u;
          else r = uint32_t(op == OP_DIV_ASSIGN ? int32_t(a) / int32_t(b) : int32_t(a) % int32_t(b));
          break;
        case OP_SHL_ASSIGN: r = a << (b & 31); break;
        case OP_SHR_ASSIGN:
          r = (old->type->code & 1) ? a >> (b & 31) : uint32_t(int32_t(a) >> (b & 31));
          break;
      }
      value = make_leaf_constant(f, int32_t(r), old->type);
    }
  }
  if (value) {
    bool floating = (target->type && is_floating_code(target->type->code)) ||
                    (value->type && is_floating_code(value->type->code));
    if (floating) {
      tree_node *copy = new_tree_node(f, OP_LEAF);
      *copy = *value;
      copy->link = nullptr;
      value = convert_to_type(f, copy, target->type);
    } else if (is_int_constant(value)) {
      if (f.opt.warning_level) check_assignment_range(f, op, target->type, value);
      value = make_leaf_constant(f, value->value, target->type);
      truncate_constant(f, value, target->type);
    }
    if (!is_value_constant(value)) value = nullptr;
  }
  push_cell(f, target, value);
}

void forget_aliases(Front &f, tree_node *x) {
  const tree_node *address = nullptr;
  symbol_node *s = tracked_symbol(f, x, &address);
  if (!s && x && x->op == OP_LEAF && x->sym) s = x->sym;  // the address leaf of a store p + n
  if (!s) return;
  std::vector<tree_node *> hits;
  for (tree_node *c = f.known; c; c = c->middle) {
    if (!c->right) continue;
    const tree_node *lv = c->left;
    const tree_node *leaf = lv->op == OP_DEREF ? lv->left : lv;
    if (leaf && leaf->op == OP_ADD) leaf = leaf->left;
    if (leaf && leaf->op == OP_LEAF && leaf->sym == s) hits.push_back(c->left);
  }
  for (tree_node *lv : hits) push_cell(f, lv, nullptr);
}

tree_node *find_known_value(Front &f, tree_node *x) {
  if (error_count(f) > 0 || f.opt.cp || !x || !x->type) return nullptr;
  if (x->type->code == T_POINTER && x->type->subtype && x->type->subtype->code != T_FUNCTION)
    return nullptr;
  if (!tracked_symbol(f, x, nullptr)) return nullptr;
  tree_node *c = newest_cell(f, x);
  if (!c || !c->right) return nullptr;
  if (x->type->code == T_POINTER) {
    bool a = pointer_class(x->type->space) == SP_FAR;
    bool b = c->right->type && c->right->type->code == T_POINTER &&
             pointer_class(c->right->type->space) == SP_FAR;
    if (a != b) return nullptr;
  }
  return c->right;
}

// Walks a const object's value list to a byte offset. Returns the element there, a constant 0
// past the list, or null when the offset does not land on a whole value.
static tree_node *value_at(Front &f, tree_node *list, int32_t offset, const type_node *want) {
  for (tree_node *e = list; e; e = e->middle) {
    if (offset < 0) return nullptr;
    if (e->op == OP_PAD) {
      if (offset < int32_t(e->extent)) return make_leaf_constant(f, 0, &f.t_int);  // zero bytes
      offset -= int32_t(e->extent);
      continue;
    }
    if (e->op == OP_GROUP) {
      if (e->type && e->type->code == T_UNION) return nullptr;
      if (offset < int32_t(e->extent)) return value_at(f, e->left, offset, want);
      offset -= int32_t(e->extent);
      continue;
    }
    if (e->op == TK_STRING) {
      if (offset < int32_t(e->extent)) {
        const std::string &b = e->pool ? e->pool->bytes : std::string();
        int32_t ch = offset < int32_t(b.size()) ? int32_t(int8_t(b[size_t(offset)])) : 0;
        return make_leaf_constant(f, ch, &f.t_char);
      }
      offset -= int32_t(e->extent);
      continue;
    }
    uint32_t size = size_of_type(f, e->type);
    if (e->type && is_bitfield_code(e->type->code)) {
      // bit-fields sharing one unit: match on place, the unit counts once
      tree_node *g = e;
      bool last;
      do {
        if (offset == 0 && want && is_bitfield_code(want->code) &&
            g->type->bit_offset == want->bit_offset && g->type->bit_width == want->bit_width)
          return g;
        last = !g->middle || !g->middle->type || !is_bitfield_code(g->middle->type->code) ||
               g->middle->def_set != g->def_set;  // def_set: storage unit number
        if (!last) g = g->middle;
      } while (!last);
      e = g;
      offset -= int32_t(size);
      continue;
    }
    if (offset == 0) return e;
    offset -= int32_t(size);
  }
  if (offset < 0) return nullptr;
  return make_leaf_constant(f, 0, &f.t_int);
}

tree_node *replace_known_value(Front &f, tree_node *e) {
  if (!e || f.opt.nc || !e->type) return e;
  int code = e->type->code;
  if (code == T_ARRAY || code == T_STRUCT || code == T_UNION) return e;
  tree_node *replacement = nullptr;
  bool assigned = false;  // the value a variable was given, not a const object's initializer
  if (e->op == OP_DEREF && e->left && e->left->op == OP_LEAF &&
      !(e->left->leaf_flags & LF_OBJECT) && !(e->left->node_flags & NF_CONVERTED) &&
      !(e->node_flags & NF_OVERLAID)) {
    tree_node *a = e->left;
    if (a->sym && (a->sym->space & (SP_CONST | SP_VOLATILE)) == SP_CONST && a->sym->init_list) {
      replacement = value_at(f, a->sym->init_list, a->value, e->type);
      if (!replacement) return e;
    } else if ((a->leaf_flags & LF_POOLED) && a->pool && a->type && a->type->code == T_POINTER &&
               !is_floating_code(a->type->subtype ? a->type->subtype->code : 0)) {
      int32_t len = int32_t(a->pool->bytes.size());
      if (a->value < 0 || a->value > len) return e;
      int32_t ch = a->value == len ? 0 : int32_t(int8_t(a->pool->bytes[size_t(a->value)]));
      drop_pool_use(a);
      // the byte as a char, then converted as the read converts it (-u: 255, not -1)
      tree_node *c = make_leaf_constant(f, ch, &f.t_char);
      c->node_flags |= NF_OBJECT_VALUE;
      return convert_to_type(f, c, e->type);
    } else {
      replacement = find_known_value(f, e);
      assigned = true;
    }
  } else if (e->op == OP_LEAF && (e->leaf_flags & (LF_OBJECT | LF_SYMBOL)) == (LF_OBJECT | LF_SYMBOL) &&
             e->sym && !(e->sym->space & SP_VOLATILE)) {
    symbol_node *s = e->sym;
    if ((s->space & SP_CONST) && s->init_list && s->init_list->op != OP_GROUP &&
        s->init_list->op != OP_PAD && s->init_list->op != TK_STRING && e->value == 0 &&
        size_of_type(f, e->type) == size_of_type(f, s->type)) {
      replacement = s->init_list;
    } else {
      replacement = find_known_value(f, e);
      assigned = true;
    }
  }
  if (!replacement) return e;
  tree_node *copy = new_tree_node(f, OP_LEAF);
  *copy = *replacement;
  copy->link = nullptr;
  copy->middle = nullptr;
  if (copy->type && is_bitfield_code(copy->type->code)) copy->type = &f.t_int;
  if (copy->pool) copy->pool->use_count++;
  // Still the object's value: a comparison treats it as C does, not as a constant written out;
  // an assigned value is not a constant expression either (a const object's initializer, read
  // as an operand, still counts as one).
  copy->node_flags |= NF_OBJECT_VALUE;
  if (assigned) copy->node_flags |= NF_NOT_CONSTANT;
  return convert_to_type(f, copy, e->type);
}
