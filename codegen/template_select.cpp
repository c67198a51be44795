// Template selection: the first entry of an operator's list whose classes fit the operands, in
// up to three passes that relax what is asked of the operands' current form.
#include <array>

#include "expr.h"
#include "templates.h"

namespace {

// Type classes 0-15 to their size ranks (char bit-fields rank between char and unsigned char).
constexpr std::array<int, 16> type_rank = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 2, 14, 15};
constexpr std::array<int, 16> normalize_map = {0, 1, 2, 3, 5, 5, 6, 8, 8, 9, 10, 8, 0, 2, 14, 0};
constexpr std::array<int, 16> unsigned_map = {0, 2, 2, 5, 4, 5, 8, 7, 8, 9, 10, 8, 0, 13, 14, 0};
constexpr std::array<uint32_t, 16> kind_masks = {0x8,  0x100, 0x8,   0x20000, 0x30, 0x38, 0xC0, 0x30,
                                                 0x2,  0x32,  0x3A,  0x428,   0,    0,    0,    0};
// Fixed values of the classes 0x20-0x2F.
constexpr std::array<uint32_t, 16> fixed_values = {0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0xFF, 0xFFFF,
                                                   9,    10,   11,   12,    13,    14,    15,   16};

// The type of the last typed test, which a following class 0x0F test compares float-ness with.
int last_typed_type = 0;

bool plain_constant(const expr_node *x) {
  return x->op == op_leaf && (x->type & 15) <= 8 && x->name.empty() && x->storage == 0 && x->indirect == 0;
}

bool constant_leaf(const expr_node *x) {
  return x->op == op_leaf && x->name.empty() && x->storage == 0 && x->indirect == 0;
}

bool is_float_class(int t) { return t == tc_float || t == tc_double; }

// A right operand that may be negative and is promoted to int: a signed char, short or int, or a
// negative plain constant (a positive one divides alike either way).
bool signed_int_operand(const expr_node *x) {
  if (plain_constant(x)) return x->value < 0;
  const int t = x->type & 15;
  return t == 1 || t == 3 || t == 6;
}

constexpr uint8_t handler_bitfield_logic = 6;

bool is_bitfield_logic(const tmpl_entry &en) {
  return (en.flags & tmpl_has_extra) && en.extra == handler_bitfield_logic;
}

}  // namespace

uint32_t class_kind_mask(int cls) { return kind_masks[(cls >> 4) & 15]; }

const op_list_row *template_list_for(int op) {
  for (const op_list_row &row : op_template_lists)
    if (row.op == op) return &row;
  return nullptr;
}

bool match_class(expr_node *x, int cls, uint32_t wish, int t, int op) {
  if (cls < 0x10) {
    if (cls == 0x0F) {
      if (!constant_leaf(x)) return false;
      const int own = x->type & 15;
      if ((is_float_class(last_typed_type) || is_float_class(own)) && last_typed_type != own) return false;
      return true;
    }
    if (!plain_constant(x)) return false;
    const int32_t v = x->value;
    if (cls <= 0x08) return v == cls;
    switch (cls) {
      case 0x0A: return v >= 0 && v <= 4095;
      case 0x0C: return v >= 0 && v <= 255;
      case 0x0D: return v >= -32768 && v <= 32767;
      case 0x0E: return (v & 0xFFFF) == 0;
      default: return false;  // 0x09 and 0x0B are not used by this target
    }
  }
  if (cls >= 0x20 && cls <= 0x2F) return plain_constant(x) && uint32_t(x->value) == fixed_values[cls & 15];

  const int ct = cls & 15;
  last_typed_type = t;
  // A comparison loads each operand as its class: a signed char or short (a variable, or a
  // negative constant) in an unsigned char or short class would lose its sign (unsigned x >
  // signed char -114 must see 0xFFFFFF8E, and u >= (signed char)-1 compared u with 255).
  const bool constant = plain_constant(x);
  if (op == op_compare && (t == 1 || t == 3) && (ct == 2 || ct == 5) && (!constant || x->value < 0))
    return false;
  if (constant) {
    if (ct < t) return false;
  } else {
    const int rc = type_rank[ct], rt = type_rank[t & 15];
    if (rc < rt) return false;
    if (wish != 0 && rt < rc) return false;
    // Without a wish, a signed char class only serves the operators whose signed char rows
    // differ from the unsigned ones: comparison, assignment, division and remainder (the
    // compound /= and %= included, or they would divide a signed char as unsigned), and the
    // right shifts (c >>= n of a negative signed char shifted its zero-extended bits in).
    if (wish == 0 && rc == 1 && op != op_compare && op != op_assign && op != op_div && op != op_mod &&
        op != op_div_assign && op != op_mod_assign && op != op_shr && op != op_shr_assign)
      return false;
  }
  if (wish != 0 && (class_kind_mask(cls) & wish) == 0) return false;
  return true;
}

const tmpl_entry *find_template(expr_node *node, bool place_flag) {
  const op_list_row *row = template_list_for(node->op);
  if (!row) return nullptr;
  const int op = node->op;
  expr_node *left = node->left;
  expr_node *right = node->right;

  int lt = left->type & 15;
  int rt = right ? right->type & 15 : 0;
  int nt = node->type & 15;
  if (op == op_compare && is_bitfield_class(lt)) nt = lt;
  if (!place_flag && op != op_compare && op != op_assign && nt != 0) lt = normalize_map[lt];
  if (row->flags & 2) {
    lt = unsigned_map[lt];
    nt = unsigned_map[nt];
  }
  if (row->flags & 1) rt = unsigned_map[rt];

  uint32_t b = 0;
  if (place_flag)
    b = uint32_t(place_kind(left));
  else if (op == op_compare || op == op_assign || op == op_struct_copy || (op == op_and && nt == 0))
    b = uint32_t(tree_kind(left));
  uint32_t d = right ? uint32_t(tree_kind(right)) : 0;

  for (;;) {
    const uint32_t e =
        (op == op_struct_copy || ((b & kind_memory_short) && (is_assign_op(op) || op == op_compare))) ? b : 0;
    const auto &list = row->list;
    for (size_t i = 0; i < list.size(); ++i) {
      const tmpl_entry &en = list[i];
      if ((en.flags & tmpl_flags_only) && nt != 0) continue;
      if ((en.flags & tmpl_signed_right) && !(right && signed_int_operand(right))) continue;
      // The bit-field logic entries load the field's unit, change it and store it back: they
      // serve the compound assignments and x = ~x, and as a value only the test of an and
      // (flags only). A ~, |, ^ or & whose value only sets the flags (a condition) leaves its
      // bit-field alone: it is read into a register instead.
      if (is_bitfield_logic(en) && !(en.flags & tmpl_flags_only) && !is_assign_op(op) && op != op_compl_self)
        continue;
      // A volatile field is read for its value and then stored as any field is (its unit read
      // again): the access count the source gives, not one merged change of the unit.
      if (is_bitfield_logic(en) && !(en.flags & tmpl_flags_only) && volatile_access(left)) continue;
      if (!match_class(left, en.left, b, lt, op)) continue;
      if (!right || !match_class(right, en.right, d, rt, op)) continue;
      if (!match_class(node, en.left, e, nt, op)) continue;
      if ((en.flags & tmpl_has_extra) && (en.extra & 0x40)) {
        i += en.extra & 0x3F;
        continue;
      }
      return &en;
    }
    if (d != 0) {
      d = 0;
    } else if (place_flag || b == 0) {
      return nullptr;
    } else {
      b = 0;
    }
  }
}
