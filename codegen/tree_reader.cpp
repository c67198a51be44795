// The tree reader: expression trees of the intermediate file become expr_node trees, with a few
// local rewrites on the way (dropped casts, folded constants, a fixed operand order, constants
// gathered at the top of sums, compound assignments to register variables) and the leaves'
// storage turned into register keys and frame places.
//
// Every value read is checked before it is used: an unknown operator, a type class the format does
// not have, a storage code past the register codes or a bit-field that does not fit a word ends
// the run as bad input instead of steering the generator into undefined shifts or table reads.
#include "codegen/expr.h"
#include "codegen/templates.h"
#include "formats/intermediate_file.h"

namespace {

constexpr int max_depth = 2000;  // nesting of one tree; deeper input is refused, not recursed
int depth = 0;

[[noreturn]] void bad_input() { panic("BAD INPUT"); }

bool known_op(int op) { return op >= 0 && op <= 255 && ifile::find_tree_op(uint8_t(op)) != nullptr; }

struct type_read {
  uint32_t word = 0;
  uint32_t attr = 0, ptr_attr = 0, size = 0;
  unsigned space = 0;  // the raw space word (call flags live there)
  unsigned align = 1;
};

type_read convert_type(const ifile::TypeOperand &in) {
  type_read t;
  if (in.has_space) {
    t.space = in.space;
    t.attr = space_attributes(in.space);
  }
  int cls = in.cls & 15;
  if (cls == 0 || cls == 12 || cls == 15) bad_input();
  t.word = uint32_t(cls);
  if (cls == tc_pointer) t.ptr_attr = space_attributes(in.pointee_space);
  if (is_bitfield_class(cls)) {
    int bit = in.bit_offset, width = in.bit_width;
    if (width == 0 || width > 32 || bit + width > 32) bad_input();
    t.word |= uint32_t(bit) << 4 | uint32_t(width) << 10;
  }
  if (cls == tc_struct) {
    t.size = in.size;
    t.align = in.alignment();
  }
  return t;
}

bool is_leaf_or_deref(const expr_node *n) { return n->op == op_leaf || n->op == op_deref; }
int ucls(const expr_node *n) { return unsigned_class(n->type & 15); }

// A constant folded into a narrower class keeps only what that class can hold.
int32_t narrow_value(int32_t v, int cls) {
  switch (cls) {
    case tc_char: return int32_t(int8_t(uint8_t(uint32_t(v))));
    case tc_uchar: return int32_t(uint32_t(v) & 0xFF);
    case tc_short: return int32_t(int16_t(uint16_t(uint32_t(v))));
    case tc_ushort: return int32_t(uint32_t(v) & 0xFFFF);
    default: return v;
  }
}

// Adds b's value into a (wrapping); false when both carry a name (nothing to fold then).
bool fold_add_into(expr_node *a, const expr_node *b) {
  if (!a->name.empty() && !b->name.empty()) return false;
  if (a->name.empty() && !b->name.empty()) {
    a->name = b->name;
    a->ptr_attr |= b->ptr_attr;
  }
  a->value = int32_t(uint32_t(a->value) + uint32_t(b->value));
  return true;
}

expr_node *rewrite_cast(expr_node *n, const type_read &t) {
  expr_node *l = n->left;
  int cc = n->type & 15, lc = l->type & 15;
  int cr = same_repr_class(cc == tc_pointer ? tc_ulong : cc);
  int lr = same_repr_class(lc == tc_pointer ? tc_ulong : lc);
  bool keeps = cr == lr && l->ptr_attr == default_attributes(t.ptr_attr) && l->op != op_shr && l->op != op_div &&
               l->op != op_mod && !(plain_register_var(l) && lc < tc_long);
  if (is_pure_constant(l) && (cc <= 8 || cc == tc_pointer)) {
    l->value = narrow_value(l->value, cc);
    keeps = true;
  }
  if (!keeps) return n;
  l->type = n->type;
  return l;
}

expr_node *rewrite_fold(expr_node *n) {
  expr_node *l = n->left, *r = n->right;
  if (!is_pure_constant(l) || !is_pure_constant(r)) return n;
  uint32_t a = uint32_t(l->value), b = uint32_t(r->value);
  l->value = int32_t(n->op == op_shl ? a << (b & 31) : a * b);
  l->type = n->type;
  return l;
}

void rewrite_or(expr_node *n) {
  expr_node *l = n->left, *r = n->right;
  if (!is_leaf_or_deref(l) || is_pure_constant(r)) return;
  if (r->op != op_leaf || ucls(r) < ucls(l)) std::swap(n->left, n->right);
}

void rewrite_and(expr_node *n) {
  expr_node *l = n->left, *r = n->right;
  bool memory = l->op == op_deref || (l->op == op_leaf && l->indirect);
  if (is_pure_constant(r) && memory) {
    // Compared as unsigned: a negative mask keeps the sign-extended bits it selects.
    uint32_t m = uint32_t(r->value);
    int lc = l->type & 15;
    if (lc == tc_short && m < 0x10000) l->type = (l->type & ~15u) | tc_ushort;
    if (lc == tc_char && m <= 255) l->type = (l->type & ~15u) | tc_uchar;
    return;
  }
  rewrite_or(n);
}

bool same_add(const expr_node *a, const expr_node *n) { return a->op == op_add && ucls(a) == ucls(n); }

expr_node *rewrite_add(expr_node *n) {
  expr_node *l = n->left, *r = n->right;
  // 1. constant + constant
  if (is_constant(r) && is_pure_constant(l)) {
    fold_add_into(r, l);
    r->type = n->type;
    return r;
  }
  // 2. a leaf on the left while an operator (other than *) is on the right, or the constant first
  if ((is_leaf_or_deref(l) && r->op != op_leaf && r->op != op_mul) || (is_constant(l) && !is_constant(r))) {
    std::swap(n->left, n->right);
    l = n->left;
    r = n->right;
  } else if (same_add(r, n) && (l->type & 15) != tc_uchar) {
    // 3. L + (A + B) -> (L + B) + A
    expr_node *a = r->left, *b = r->right;
    r->left = l;
    r->right = b;
    n->left = r;
    n->right = a;
    l = n->left;
    r = n->right;
  }
  // 4. (X + c1) + c2 -> X + (c1 + c2)
  if (is_constant(r) && same_add(l, n) && is_constant(l->right) && (l->right->name.empty() || r->name.empty())) {
    fold_add_into(r, l->right);
    n->left = l->left;
    l = n->left;
  }
  if (is_constant(r)) {
    // 5. constants further down the left chain move up into the root's constant.
    expr_node *cur = n;
    while (same_add(cur->left, n)) {
      expr_node *inner = cur->left;
      if (is_constant(inner->right) && fold_add_into(r, inner->right)) {
        cur->left = inner->left;
        continue;
      }
      cur = inner;
    }
    // 6. the bottom addition puts its operator operand (or the wider leaf) on the left.
    expr_node *bl = cur->left, *br = cur->right;
    if (cur != n && is_leaf_or_deref(bl) &&
        ((br->op != op_leaf && br->op != op_mul) || (br->op == op_leaf && !is_constant(br) && ucls(br) < ucls(bl))))
      std::swap(cur->left, cur->right);
  }
  return n;
}

bool is_same_leaf(const expr_node *a, int key) { return plain_register_var(a) == key; }

expr_node *rewrite_assign(expr_node *n) {
  int key = plain_register_var(n->left);
  if (!key || !uses_register(n->right, key)) return n;
  expr_node *cur = n;  // the assignment the rules work on
  while (true) {
    expr_node *x = cur->left, *r = cur->right;
    int cop = compound_op(r->op);
    if (!cop || uses_register(r->right, key)) break;
    bool sign_sensitive = r->op == op_div || r->op == op_shr;
    if (sign_sensitive && plain_class(x->type & 15) != plain_class(r->type & 15)) break;
    if (is_same_leaf(r->left, key)) {
      cur->op = uint16_t(cop);
      cur->right = r->right;
      return n;
    }
    expr_node *e = r->left;
    if (plain_class(e->type & 15) != plain_class(x->type & 15)) break;
    // x = E op y  ->  (x = E), (x op= y)
    expr_node *first = new_node();
    first->op = op_assign;
    first->type = cur->type;
    first->left = x;
    first->right = e;
    expr_node *second = new_node();
    second->op = uint16_t(cop);
    second->type = cur->type;
    second->left = copy_node(x);
    second->right = r->right;
    cur->op = op_comma;
    cur->left = first;
    cur->right = second;
    cur = first;
  }
  expr_node *r = cur->right;
  if ((r->op == op_neg || r->op == op_compl) && is_same_leaf(r->left, key)) {
    cur->op = uint16_t(self_op(r->op));
    cur->right = empty_node();
  }
  return n;
}

// After comma chains: the call that a structure assignment's right side ends in.
expr_node *last_of_comma(expr_node *n) {
  while (n->op == op_comma) n = n->right;
  return n;
}

// Returns true for the result place of a function that returns a structure.
bool read_leaf(expr_node *n, type_read &t, const ifile::TreeNode &in) {
  n->name = name_form(in.symbol);
  ex.last_name_chars = in.symbol.name;
  n->value = in.offset;
  int storage = in.storage;
  n->indirect = in.indirect;
  if (storage > 11) bad_input();
  int cls = n->type & 15;
  uint32_t attr = t.attr;
  n->storage = 0;
  bool pointer_leaf = cls == tc_pointer;
  if (pointer_leaf && !n->indirect && storage == 0 && !n->name.empty() && (t.ptr_attr & attr_func) &&
      ex.last_name_chars != "_asm")
    emit(" .dcall \":%p\";", {n->name});
  switch (storage) {
    case 3:  // parameter
      n->storage = key_frame;
      if (!kg.params.empty() && n->value < kg.reg_param_end) {
        // A float parameter arrives as a double and is read and rewritten as a float in its
        // slot: the register that brought the double never holds that float, so such a
        // read or store goes to the frame.
        bool other_class = false;
        for (const Param &p : kg.params)
          if (p.key && p.offset == (n->value & ~int32_t(3)) && n->indirect == 1 && p.type_class != cls &&
              (p.type_class == tc_double || cls == tc_double))
            other_class = true;
        if (!other_class) (n->indirect ? attr : t.ptr_attr) |= 0x1000;
      } else {
        kg.frame_flags |= frame_stack_params;
        if (kg.struct_return) n->value = int32_t(uint32_t(n->value) + 4);
      }
      break;
    case 4:  // automatic
      n->storage = key_frame;
      kg.frame_flags |= frame_used;
      break;
    case 1:
    case 2:
      if (storage == 1 && kg.struct_return) {
        kg.frame_flags |= frame_stack_params;
        return true;
      }
      n->storage = cls == tc_double ? key_pair0 : key_r0;
      if (storage == 1) kg.return_class = cls;
      // A pointer held in a register keeps what it points to volatile: every access through
      // it is marked for the optimizer as one through a pointer in memory is.
      if (cls == tc_pointer) {
        n->ptr_attr = t.ptr_attr & attr_vol;
        n->type = tc_ulong;
      }
      break;
    case 0:
      break;
    default: {  // register variable, codes 1-7
      static constexpr uint8_t keys[8] = {0, 5, 6, 7, 8, 9, 11, 12};
      int code = storage - 4;
      if (code > 4) {
        // r8, r10 and r11 cannot be named by the Thumb instructions the generator writes.
        gen_error("register variable not available on Cortex-M0: code ", long_to_text(code, 10));
      }
      n->storage = keys[code];
      if (cls == tc_pointer) {
        n->ptr_attr = t.ptr_attr & attr_vol;
        n->type = tc_ulong;
      }
      if (cls == tc_double) n->storage = uint8_t(n->storage + 47);  // the pair that ends at it (the parser marks codes n-1 and n)
      break;
    }
  }
  if (storage == 0 && !n->name.empty()) {
    uint32_t &obj = n->indirect ? attr : t.ptr_attr;
    if (is_alias_name(n->name)) {
      obj &= ~uint32_t(attr_dir);
    } else if ((obj & attr_cons) && (obj & attr_dir)) {
      obj &= ~uint32_t(attr_far);
    } else if ((obj & attr_dir) && !(obj & attr_cons)) {
      n->storage = key_r9;
    }
  }
  if (cls == tc_struct)
    n->attributes = attr;
  else if (n->indirect)
    n->attributes = default_attributes(attr);
  else
    // A function named in a call is a leaf that is not indirect: it keeps the builtin bit, by
    // which the call is coded inline or its name marked as called.
    n->attributes = attr & (0x1000 | attr_builtin);
  return false;
}

const ifile::ExpressionTree *tree_in = nullptr;

expr_node *read_node(int index);

expr_node *read_node_checked(int index) {
  if (index < 0 || size_t(index) >= tree_in->nodes.size()) bad_input();
  if (++depth > max_depth) bad_input();
  expr_node *n = read_node(index);
  --depth;
  return n;
}

expr_node *read_node(int index) {
  const ifile::TreeNode &in = tree_in->at(index);
  int op = in.op;
  if (!known_op(op)) bad_input();
  type_read t = convert_type(in.type);
  if (op == op_addr) return read_node_checked(in.left);  // the operand in its address form stands for it
  // A pointer object is 4 bytes only when it points into the far space class: a unit parsed
  // without -m 0x3030 keeps pointers in memory in 2 bytes, which the code written here would
  // load and store as 4 (over the neighbour). Pointers that only pass through registers and
  // argument slots are words either way.
  if ((in.type.cls & 15) == tc_pointer && (in.type.pointee_space & 0x3000) != 0x3000 &&
      (op == op_deref || (op == op_leaf && in.indirect == 1 && in.storage != 3)) &&
      !kg.short_pointer_seen) {
    kg.short_pointer_seen = true;
    gen_error("2-byte pointers not available for M0 target: parse with -m 0x3030", nullptr);
  }
  expr_node *n = new_node();
  n->op = uint16_t(op);
  n->type = t.word;
  n->size = t.size;
  n->align = t.align;
  if (op == op_leaf) {
    if (read_leaf(n, t, in)) {
      // The object the hidden result pointer (the slot past the register parameters) points to.
      expr_node *ptr = new_node();
      ptr->type = tc_ulong;
      ptr->storage = key_frame;
      ptr->indirect = 1;
      ptr->value = kg.reg_param_end;
      n->name.clear();
      n->value = 0;
      n->indirect = 0;
      n->op = op_deref;
      n->left = ptr;
      n->right = empty_node();
    }
  } else {
    n->left = read_node_checked(in.left);
    if (op == op_cond) n->middle = read_node_checked(in.middle);
    if (op == op_asm || op == op_asm_args) {
      n->name = in.text;
      size_t nul = n->name.find('\0');
      if (nul != std::string::npos) n->name.resize(nul);
    }
    n->right = has_binary_right(op) ? read_node_checked(in.right) : empty_node();
  }

  expr_node *res = n;
  switch (op) {
    case op_cast: res = rewrite_cast(n, t); break;
    case op_shl:
    case op_mul: res = rewrite_fold(n); break;
    case op_and: rewrite_and(n); break;
    case op_or:
    case op_xor: rewrite_or(n); break;
    case op_add:
      if ((n->type & 15) == tc_pointer) {
        n->type = tc_ulong;
        n->ptr_attr = t.ptr_attr;
      }
      res = rewrite_add(n);
      break;
    case op_assign: res = rewrite_assign(n); break;
    default: break;
  }

  // Common rules.
  if ((res->type & 15) == tc_pointer) {
    res->ptr_attr = t.ptr_attr;
    res->type = tc_ulong;
  }
  if ((res->type & 15) == tc_struct) {
    res->size = t.size;
    switch (res->op) {
      case op_leaf:
      case op_deref: {
        uint32_t size = res->size, align = res->align;
        res = address_of(res);
        res->size = size;
        res->align = align;
        break;
      }
      case op_call:
      case op_call_args: {
        expr_node *place = new_node();
        place->storage = key_frame_temp;
        place->value = alloc_frame_temp(int(t.size));
        place->type = tc_ulong;
        place->size = t.size;
        place->align = 4;
        res->middle = place;  // the result place
        res->type = tc_ulong;
        break;
      }
      case op_assign: {
        res->type = res->left->type;
        res->size = t.size;
        expr_node *call = last_of_comma(res->right);
        // Only a call that returns into a temporary writes into the destination instead: in
        // x = (g = f()) the call already writes into g, and x is copied from g.
        if ((call->op == op_call || call->op == op_call_args) && call->middle &&
            call->middle->storage == key_frame_temp) {
          call->middle = res->left;
          // The call writes straight into the destination; the comma chain (if any) stays.
          if (call == res->right) return call;
          expr_node *c = res->right;
          while (c->right != call) c = c->right;
          c->type = call->type;
          return res->right;
        }
        res->op = op_struct_copy;
        res->align = t.align;
        break;
      }
      case op_cond:
        res->ptr_attr = common_or(res->middle->ptr_attr, res->right->ptr_attr);
        res->type = tc_ulong;
        break;
      case op_comma:
        res->type = res->right->type;
        break;
      default:
        panic("STROP");
    }
    res->size = t.size;
  }
  if (op == op_call_args && (t.space & 0x4000)) res->ptr_attr |= call_beyond_prototype;
  if ((op == op_call || op == op_call_args) && (t.space & 0x8000)) res->ptr_attr |= call_tail;
  return res;
}

}  // namespace

uint32_t read_type(const ifile::TypeOperand &in, uint32_t *attributes, uint32_t *ptr_attr, uint32_t *size) {
  type_read t = convert_type(in);
  if (attributes) *attributes = t.attr;
  if (ptr_attr) *ptr_attr = t.ptr_attr;
  if (size) *size = t.size;
  return t.word;
}

expr_node *read_tree(const ifile::ExpressionTree &tree) {
  depth = 0;
  tree_in = &tree;
  expr_node *root = read_node_checked(tree.root);
  tree_in = nullptr;
  return root;
}
