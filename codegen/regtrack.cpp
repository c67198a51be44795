// Register content tracking and common subexpressions.
//
// The content table remembers which word of the r9-relative space each of r0-r9 holds, so that
// a later load of that word prefers the same register (kyopt then drops the second load). It
// only steers register choice: every load is still written, so a stale row costs a register
// choice, never a wrong value.
//
// Value numbering finds values computed more than once in one expression statement and lets
// the later occurrences read the register of the first.
#include <algorithm>
#include <unordered_map>

#include "codegen/expr.h"
#include "codegen/templates.h"

// ---------------------------------------------------------------------------------------------
// Content table

void reg_lookup_reset() {
  for (auto &r : ex.rows) r = reg_row();
  ex.use_counter = 1;
}

namespace {

bool trackable(const expr_node *n) { return n->place_reg == key_r9 && n->place_index == 0; }

void forget_key(int key) {
  if (key >= key_pair0 && key <= key_pair_last) {
    forget_key(key - 48);
    forget_key(key - 47);
    return;
  }
  if (key >= 1 && key <= 10) ex.rows[key - 1] = reg_row();
}

int record(int key, const expr_node *n) {
  reg_row &r = ex.rows[key - 1];
  r.base = n->place_reg;
  r.offset = n->place_offset;
  r.name = n->place_name;
  r.stamp = ex.use_counter++;
  return key;
}

}  // namespace

int reg_lookup(const reg_set *avail, expr_node *node, int key) {
  if (kg.opt.nr) return 0;
  if (!avail) {
    reg_lookup_reset();
    return 0;
  }
  if (!node) {
    if (key != 0 && key != key_sp) forget_key(key);
    return 0;
  }
  if (!trackable(node)) {
    if (node->op == op_deref && node->place_index == 0 && node->place_reg != 0 && node->place_reg <= 12 &&
        (node->place_type & 15) != tc_double && node->left &&
        (node->left->op == op_incr || node->left->op == op_decr) && reg_set_has(*avail, node->place_reg))
      return node->place_reg;
    if (key != 0 && key != key_sp) forget_key(key);  // the register now holds something else
    return 0;
  }
  if (key != 0 && key != key_sp) {
    if (key >= key_pair0 && key <= key_pair_last) {
      forget_key(key);
      return 0;
    }
    if (key < 1 || key > 10) return 0;
    return record(key, node);
  }
  int n = kg.highest_arg;
  if (n > 9) return 0;
  int end = 10;
  if (kg.calls_byte == 0 && kg.highest_var != 0 && n < 8) end = 10 - std::min(12 - kg.highest_var, (10 - n) / 2);
  for (int i = n; i < end; ++i) {
    reg_row &r = ex.rows[i];
    if (r.base == 0 || r.base != node->place_reg || r.offset != node->place_offset || r.name != node->place_name)
      continue;
    if (reg_set_has(*avail, i + 1)) {
      r.stamp = ex.use_counter++;
      return i + 1;
    }
    if (key == key_sp) return 0;
    r = reg_row();  // its register is about to be overwritten
  }
  if (key == key_sp) return 0;
  int best = -1;
  for (int i = n; i < end; ++i) {
    if (!reg_set_has(*avail, i + 1)) continue;
    if (ex.rows[i].stamp == 0) {
      best = i;
      break;
    }
    if (best < 0 || ex.rows[i].stamp < ex.rows[best].stamp) best = i;
  }
  if (best < 0) return 0;
  return record(best + 1, node);
}

int choose_register(expr_node *dest, uint32_t wish, reg_set avail, int t, expr_node *node) {
  int key = 0;
  if ((t & 15) != tc_double) {
    int pref = ex.preferred_reg;
    if (pref && pref < 16 && reg_set_has(avail, pref)) {
      key = pref;
      if (node) reg_lookup(&avail, node, key);
    } else if (node && (key = reg_lookup(&avail, node, 0)) != 0) {
    } else {
      for (int k = kg.highest_arg + 1; k <= 4 && !key; ++k)
        if (reg_set_has(avail, k)) key = k;
      for (int k = 1; k <= 4 && !key; ++k)
        if (reg_set_has(avail, k)) key = k;
      if (key && node) reg_lookup(&avail, node, key);
    }
    (void)wish;
  } else {
    int pref = ex.preferred_reg;
    if (pref >= key_pair0 && pref <= key_pair_last && reg_set_has(avail, pref)) {
      key = pref;
    } else {
      int start = kg.highest_arg == 0 ? 1 : kg.highest_arg;
      if (start == 2 || start == 4) ++start;
      for (int pass = 0; pass < 2 && !key; ++pass) {
        for (int c = start; c + 1 <= 4;) {
          if (!reg_set_has(avail, c)) {
            ++c;
            continue;
          }
          if (!reg_set_has(avail, c + 1)) {
            c += 2;
            continue;
          }
          key = c + 48;
          break;
        }
        if (start == 1) break;
        start = 1;
      }
    }
    if (key) forget_key(key);
    t = tc_double;
  }
  if (!key) return 0;
  reg_set_remove(kg.free_regs, key);
  dest->place_type = uint32_t(t ? t : int(dest->place_type));
  dest->place_flags = node ? node->place_flags : dest->place_flags;
  dest->place_reg = uint8_t(key);
  dest->place_index = 0;
  dest->place_shift = 0;
  dest->place_indirect = 0;
  dest->place_offset = 0;
  dest->place_base = 0;
  dest->place_name.clear();
  dest->place_attr = 0;
  return key;
}

// ---------------------------------------------------------------------------------------------
// Value numbering

namespace {

struct vn_key {
  int op;
  int cls;
  int a, b, c;  // middle, right, left value numbers (leaves: unused)
  bool operator==(const vn_key &o) const {
    return op == o.op && cls == o.cls && a == o.a && b == o.b && c == o.c;
  }
};
struct vn_hash {
  size_t operator()(const vn_key &k) const {
    uint64_t h = uint64_t(k.op) * 0x9E3779B97F4A7C15ull;
    h ^= uint64_t(uint32_t(k.cls)) + 0x7F4A7C15ull + (h << 6) + (h >> 2);
    h ^= uint64_t(uint32_t(k.a)) + 0x85EBCA6Bull + (h << 6) + (h >> 2);
    h ^= uint64_t(uint32_t(k.b)) + 0xC2B2AE35ull + (h << 6) + (h >> 2);
    h ^= uint64_t(uint32_t(k.c)) + 0x27D4EB2Full + (h << 6) + (h >> 2);
    return size_t(h);
  }
};

// Leaves are matched by their place; the text of the name goes into the key.
struct leaf_key {
  int storage, index, indirect, cls;
  uint32_t attr;
  int32_t value, base;
  std::string name;
  bool operator==(const leaf_key &o) const {
    return storage == o.storage && index == o.index && indirect == o.indirect && cls == o.cls && attr == o.attr &&
           value == o.value && base == o.base && name == o.name;
  }
};
struct leaf_hash {
  size_t operator()(const leaf_key &k) const {
    size_t h = std::hash<std::string>()(k.name);
    h ^= (size_t(k.storage) << 1) ^ (size_t(k.index) << 9) ^ (size_t(k.indirect) << 17) ^ (size_t(k.cls) << 25);
    h ^= size_t(uint32_t(k.value)) * 0x9E3779B1u ^ size_t(uint32_t(k.base)) * 0x85EBCA6Bu ^ k.attr;
    return h;
  }
};

std::unordered_map<vn_key, int, vn_hash> op_index;
std::unordered_map<leaf_key, int, leaf_hash> leaf_index;

value_record &rec_of(int number) { return ex.records[size_t(number - 1)]; }

int new_record(expr_node *n) {
  value_record r;
  r.number = int(ex.records.size()) + 1;
  r.uses = 1;
  r.rep = n;
  ex.records.push_back(r);
  return r.number;
}

int use_record(int number) {
  rec_of(number).uses++;
  return number;
}

bool is_call_op(int op) { return op == op_call || op == op_asm || op == op_call_args || op == op_asm_args; }


// flags: 1 top of the statement, 2 an assignment's destination; `cond` is set inside parts that
// run only on some paths (right of && and ||, the values of ?:): nothing there is shared, so a
// shared value is never hoisted to where it would run unconditionally (a load through a pointer
// that the condition tests, a division by a divisor it checks). Returns 0 to give up.
int number(expr_node *n, int flags, bool cond) {
  if (n->op == op_leaf) {
    // A double anywhere in the statement gives up, as a double operator does: its runtime calls
    // take r0-r3, and a shared value kept clear of them found no register left
    // ((d < 2.5) | (c + 65536)) + 65536 shared 65536 and ended with PANIC! VOID).
    if ((n->type & 15) == tc_double) return 0;
    n->cost = (is_pure_constant(n) && (n->value < -32768 || n->value > 32767)) ? 1 : 0;
    bool fresh = is_bitfield_class(n->type & 15) || (flags & 2) || volatile_access(n) || cond;
    if (fresh) return n->vn = new_record(n);
    leaf_key k{n->storage, n->index, n->indirect, unsigned_class(n->type & 15), n->attributes & ~uint32_t(attr_vol),
               n->value, n->base, n->name};
    auto it = leaf_index.find(k);
    if (it != leaf_index.end()) return n->vn = use_record(it->second);
    n->vn = new_record(n);
    leaf_index.emplace(std::move(k), n->vn);
    return n->vn;
  }
  int op = n->op;
  if ((n->type & 15) == tc_double || op == op_struct_copy || is_call_op(op)) return 0;
  if (!(flags & 1) && (is_assign_op(op) || op == op_incr || op == op_decr || op == op_neg_self || op == op_compl_self))
    return 0;
  int mv = 0, rv = 0, lv = 0;
  bool sub_cond = cond || op == op_andand || op == op_oror;
  if (n->middle && !(mv = number(n->middle, 0, true))) return 0;
  if (n->right && !(rv = number(n->right, 0, op == op_cond ? true : sub_cond))) return 0;
  int lflags = ((flags & 1) && (is_assign_op(op) || op == op_incr || op == op_decr || op == op_neg_self ||
                                op == op_compl_self))
                   ? 2
                   : 0;
  if (!(lv = number(n->left, lflags, cond))) return 0;
  if (op == op_deref)
    n->cost = n->left->cost ? n->left->cost + 1 : 0;
  else
    n->cost = 2 + n->left->cost + (n->right ? n->right->cost : 0) + (n->middle ? n->middle->cost : 0);
  bool fresh = (op == op_deref && ((flags & 2) || is_bitfield_class(n->type & 15) || volatile_access(n))) ||
               cond || is_assign_op(op) || op == op_incr ||
               op == op_decr || op == op_neg_self || op == op_compl_self;
  if (fresh) return n->vn = new_record(n);
  int a = rv, b = lv;
  if (is_commutative_op(op) && a > b) std::swap(a, b);
  vn_key k{op, unsigned_class(n->type & 15), mv, a, b};
  auto it = op_index.find(k);
  if (it != op_index.end()) return n->vn = use_record(it->second);
  n->vn = new_record(n);
  op_index.emplace(k, n->vn);
  return n->vn;
}

void forget_values(expr_node *n) {
  while (n) {
    if (n->vn > 0 && size_t(n->vn) <= ex.records.size()) {
      value_record &r = rec_of(n->vn);
      r.uses = 1;
      r.cost = 0;
    }
    if (n->op == op_leaf) return;
    if (n->middle) forget_values(n->middle);
    if (n->right) forget_values(n->right);
    n = n->left;
  }
}

bool is_use(const expr_node *n) { return n->op == op_cse_use; }

int replace(expr_node **slot, const value_record &rec, expr_node *def) {
  expr_node *n = *slot;
  if (n->vn == rec.number) {
    expr_node *use = new_node();
    use->op = op_cse_use;
    use->left = def->left;
    use->right = empty_node();
    use->type = n->type;
    use->size = n->size;
    use->ptr_attr = n->ptr_attr & attr_vol;  // a shared address of a volatile object stays one
    *slot = use;
    return 1;
  }
  if (n->op == op_leaf || n->op == op_cse_use) return 0;
  int total = rec.uses;
  int count = 0;
  if (n->op == op_cond) {
    count = replace(&n->left, rec, def);
    if (count == total) {
      if (n->left == def) {
        expr_node *body = def->right;
        def->right = n;
        def->type = n->type;
        n->left = body;
        *slot = def;
      }
      return count;
    }
    int c = replace(&n->middle, rec, def);
    if (c == total) return c;
    count += c;
    c = replace(&n->right, rec, def);
    if (c == total) return c;
    count += c;
  } else {
    if (n->right) {
      int c = replace(&n->right, rec, def);
      if (c == total) return c;
      count += c;
    }
    int c = replace(&n->left, rec, def);
    if (c == total) return c;
    count += c;
    if (is_commutative_op(n->op) && n->right && is_use(n->left) && !is_use(n->right) && !is_pure_constant(n->right))
      std::swap(n->left, n->right);
  }
  if (count == total) {
    def->right = n;
    def->type = n->type;
    def->size = n->size;
    *slot = def;
  }
  return count;
}

bool never_kept(int op) {
  switch (op) {
    case 90: case 130: case 143: case 144: case 148: case 149: case 150: case 155: case 157:
      return true;
    default:
      return false;
  }
}

void cse_one(expr_node **slot, const expr_node *root, expr_node **as_written) {
  ex.records.clear();
  op_index.clear();
  leaf_index.clear();
  if (!number(*slot, 1, false)) return;
  for (auto &r : ex.records) r.cost = r.uses < 2 ? 0 : r.rep->cost * r.uses;
  int k = kg.highest_arg == 0 ? 2 : (4 - kg.highest_arg) / 2;
  while (k > 0) {
    value_record *best = nullptr;
    for (auto &r : ex.records)
      if (r.cost > 0 && (!best || r.cost >= best->cost)) best = &r;
    if (!best) break;
    if (never_kept(best->rep->op)) {
      best->cost = 0;
      continue;
    }
    expr_node *def = new_node();
    def->op = op_cse_def;
    def->left = best->rep;
    def->type = best->rep->type;
    def->ptr_attr = best->rep->ptr_attr & attr_vol;
    value_record rec = *best;
    best->cost = 0;
    if (as_written && !*as_written) *as_written = copy_tree(root);
    replace(slot, rec, def);
    forget_values(rec.rep);
    --k;
  }
}

}  // namespace

void cse_statement(expr_node *&tree, expr_node **as_written) {
  expr_node **slot = &tree;
  while ((*slot)->op == op_comma) {
    cse_one(&(*slot)->left, tree, as_written);
    slot = &(*slot)->right;
  }
  cse_one(slot, tree, as_written);
  ex.records.clear();
}
