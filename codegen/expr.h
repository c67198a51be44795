// kygen expressions: the expression node, the tree reader with its local rewrites, expression
// code generation, calls, register content tracking with common subexpressions, and
// conditions. Every routine works on the one generator state `kg` (kygen.h) and on the
// expression state `ex` below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codegen/kygen.h"
#include "formats/intermediate_file.h"

struct tmpl_entry;  // templates.h

// ---------------------------------------------------------------------------------------------
// Operator codes of the trees are the format's; the generator adds codes of its own.
using ifile::op_leaf;
using ifile::op_compl;
using ifile::op_not;
using ifile::op_addr;
using ifile::op_cast;
using ifile::op_call;
using ifile::op_deref;
using ifile::op_neg;
using ifile::op_asm;
using ifile::op_neg_self;
using ifile::op_compl_self;
using ifile::op_andand;
using ifile::op_div;
using ifile::op_and_assign;
using ifile::op_div_assign;
using ifile::op_assign;
using ifile::op_shl_assign;
using ifile::op_shr_assign;
using ifile::op_sub_assign;
using ifile::op_mod_assign;
using ifile::op_or_assign;
using ifile::op_add_assign;
using ifile::op_gt;
using ifile::op_ge;
using ifile::op_mul_assign;
using ifile::op_xor_assign;
using ifile::op_eq;
using ifile::op_lt;
using ifile::op_le;
using ifile::op_shl;
using ifile::op_mod;
using ifile::op_ne;
using ifile::op_or;
using ifile::op_oror;
using ifile::op_cond;
using ifile::op_shr;
using ifile::op_xor;
using ifile::op_arg;
using ifile::op_decr;
using ifile::op_comma;
using ifile::op_call_args;
using ifile::op_incr;
using ifile::op_asm_args;
using ifile::op_and;
using ifile::op_sub;
using ifile::op_add;
using ifile::op_mul;

enum : int {
  op_cse_use = 118,      // a use of a common subexpression
  op_struct_copy = 164,  // assignment of a structure
  op_compare = 174,      // comparison of two operands
  op_cse_def = 182,      // definition of a common subexpression
};

// ---------------------------------------------------------------------------------------------
// node_flags bits
enum : uint32_t {
  nf_held_cse = 0x10,          // a common-subexpression value being defined
  nf_moved = 0x100,            // the value was moved into a requested register
  nf_holds_reg = 0x4000,       // place_reg is the value's own scratch register
  nf_releasable = 0x8000,      // its registers may be handed to the template that uses it
  nf_holds_index = 0x10000,    // place_index likewise
  nf_flags_valid = 0x20000,    // the condition flags reflect the value
};

// Wish words: location kinds (kygen.h) plus control bits.
enum : uint32_t {
  wish_push_ok = 0x100,
  wish_offset_ok = 0x400,
  wish_effect = 0x1000,
  wish_not_held = 0x2000,
  wish_releasable = 0x8000,
  wish_leaf_held = 0x40000,
  wish_scratch = 32,
  wish_any_reg = 48,
  wish_reg = 160,
  wish_reg_or_offset = 1072,
  wish_reg_offset_const = 1080,
  wish_assign = 131122,  // 0x20032
};

// Call flags kept in ptr_attr of a call node.
enum : uint32_t {
  call_beyond_prototype = 0x2000,  // arguments past the prototype (variadic): all on the stack
  call_tail = 0x4000,
};

// Type classes.
enum : int {
  tc_char = 1,
  tc_uchar = 2,
  tc_short = 3,
  tc_short_bits = 4,
  tc_ushort = 5,
  tc_long = 6,
  tc_long_bits = 7,
  tc_ulong = 8,
  tc_float = 9,
  tc_double = 10,
  tc_pointer = 11,
  tc_char_bits = 13,
  tc_struct = 14,
};

// One node of an expression tree. The place fields tell where the value is now; the tree
// fields describe the node as read. They correspond pair by pair, so that a temporary leaf made
// from a place passes through evaluation unchanged.
struct expr_node {
  expr_node *link = nullptr;
  uint16_t op = 0;
  uint32_t node_flags = 0;
  // place
  uint32_t place_type = 0;
  uint32_t place_flags = 0;
  int32_t place_base = 0;
  int32_t place_offset = 0;
  std::string place_name;
  uint8_t place_reg = 0;
  uint8_t place_index = 0;
  uint8_t place_shift = 0;
  uint8_t place_indirect = 0;
  uint32_t place_attr = 0;
  // tree
  uint32_t type = 0;  // class in bits 0-3; bit-fields: bit offset in 4-9, width in 10-15
  uint32_t ptr_attr = 0;
  uint32_t size = 0;
  expr_node *left = nullptr;
  expr_node *right = nullptr;
  expr_node *middle = nullptr;  // ?: value when true
  int32_t value = 0;            // a leaf's constant value or offset
  int32_t base = 0;             // a leaf's frame base (temporary leaves made from a place)
  uint8_t shift = 0;            // a leaf's index shift (temporary leaves)
  std::string name;             // a leaf's name in read form; the text of 113/180
  uint8_t storage = 0;
  uint8_t index = 0;
  uint8_t indirect = 0;
  uint32_t attributes = 0;
  uint32_t align = 1;  // structure alignment in bytes (1 when unknown)
  // value numbering of the current statement
  int vn = 0;
  int64_t cost = 0;
};

// ---------------------------------------------------------------------------------------------
// Expression state (per run; parts reset per function and per statement)

struct reg_row {
  int base = 0;  // base register key of the word held (10 = r9), 0 = empty
  int32_t offset = 0;
  std::string name;
  uint32_t stamp = 0;
};

struct value_record {
  int number = 0;
  int uses = 0;
  int64_t cost = 0;
  expr_node *rep = nullptr;
};

struct ExprState {
  // node storage of the current statement(s)
  std::vector<std::unique_ptr<expr_node>> pool;
  size_t pool_used = 0;
  std::string last_name_chars;

  int preferred_reg = 0;
  int access_width = 0;  // 1 byte, 2 halfword, 0 word
  reg_set cse_regs;
  reg_set call_arg_regs;
  uint32_t asm_label = 0;
  unsigned builtins_called = 0;
  int cond_value_context = 0;

  // register contents r0-r9
  reg_row rows[10];
  uint32_t use_counter = 1;

  // value numbering
  std::vector<value_record> records;

  // retries of the current statement (see gen_binop)
  uint64_t binop_work = 0, binop_budget = 0;
  bool conservative = false;
};

extern ExprState ex;

void expr_reset();

// ---------------------------------------------------------------------------------------------
// Generation state saved before an attempt and restored after a failed one

struct gen_state {
  uint32_t label_counter = 0;
  size_t text_size = 0;
  reg_set free_regs;
  int64_t line_count = 0;
  int32_t lowest_offset = 0;
  int32_t frame_offset = 0;
  int push_depth = 0;
  unsigned frame_flags = 0;
  size_t pool_used = 0;
};
gen_state save_state();
void restore_state(const gen_state &s);

// ---------------------------------------------------------------------------------------------
// Nodes and tree predicates

expr_node *new_node();
expr_node *empty_node();  // a constant 0 leaf: the missing right operand
void clear_node(expr_node *n);
void free_statement_nodes();
expr_node *copy_node(const expr_node *n);  // a fresh node with the same fields
expr_node *copy_tree(const expr_node *n);  // fresh nodes for the whole tree below n

bool is_pure_constant(const expr_node *n);
bool is_constant(const expr_node *n);
int plain_register_var(const expr_node *n);
inline bool is_bitfield_class(int c) { return c == 4 || c == 7 || c == 13; }
bool is_alias_name(const std::string &name);
bool is_assign_op(int op);
bool is_condition_op(int op);
bool is_commutative_op(int op);
int compound_op(int op);
int self_op(int op);
int binary_of_compound(int op);  // x op= y -> op; 0 for no compound assignment
bool has_binary_right(int op);  // the operator reads a right subtree (bit 7 of the code)
bool uses_register(const expr_node *tree, int key);
bool has_call(const expr_node *tree);
bool has_division(const expr_node *tree);
bool has_type(const expr_node *tree, uint32_t type_word);
inline uint32_t common_or(uint32_t a, uint32_t b) { return (a & b) ? (a & b) : b; }
void release_held(const expr_node *n, reg_set &s, bool add);
void narrow_loads(expr_node *tree, int cls);
// A read or write of a volatile object: a volatile leaf in memory, or a dereference whose
// pointer points to volatile (a pointer variable, a member of a volatile structure, a constant
// address cast to a volatile pointer).
bool volatile_access(const expr_node *n);
bool same_tree(const expr_node *a, const expr_node *b);
bool same_leaf_place(const expr_node *a, const expr_node *b);
int unsigned_class(int c);
int same_repr_class(int c);
int plain_class(int c);

// ---------------------------------------------------------------------------------------------
// Tree reader

// Type operand: returns the type word; the node's attributes, the pointee attributes and the
// structure size through the pointers.
uint32_t read_type(const ifile::TypeOperand &t, uint32_t *attributes, uint32_t *ptr_attr, uint32_t *size);
expr_node *read_tree(const ifile::ExpressionTree &tree);

// ---------------------------------------------------------------------------------------------
// Expression code generation

reg_set gen_expr(expr_node *node, uint32_t wish, reg_set avail, int type);
reg_set gen_binop(expr_node *node, uint32_t wish, reg_set avail, const tmpl_entry *entry);
reg_set apply_template(expr_node *node, const tmpl_entry *entry, reg_set avail);
reg_set force_reg(expr_node *node, uint32_t wish, reg_set avail, int type);
// An assignment to a volatile object whose value is used gives the value it stored (false: not
// such an assignment, or not codable so; nothing written).
bool gen_volatile_assign_value(expr_node *node, uint32_t wish, reg_set &avail);
bool volatile_value_assignment(const expr_node *node);  // one gen_volatile_assign_value may take
CodeNode *gen_expression_statement(expr_node *tree);
void expr_statement_begin();  // forgets what the previous statement's evaluations learnt
CodeNode *gen_asm_statement(const char *text);
bool gen_bme_logic_assign(expr_node *node, uint32_t wish, reg_set &avail);
bool gen_mask_extract(expr_node *node, uint32_t wish, reg_set &avail);
bool gen_rotate(expr_node *node, uint32_t wish, reg_set &avail);
expr_node *bme_bitfield_address(expr_node *leaf, uint32_t type_word);
bool node_in_register(const expr_node *n);
reg_set statement_registers();  // r0-r3 plus the variable registers the parser left free

// ---------------------------------------------------------------------------------------------
// Calls and inline assembly

reg_set gen_call(expr_node *node, reg_set avail, uint32_t wish);
int pass_arguments(expr_node *chain, reg_set &avail, unsigned &int_mask, unsigned &float_mask, int offset);
void emit_inline_asm(const char *text);

// ---------------------------------------------------------------------------------------------
// Register contents and common subexpressions

void reg_lookup_reset();
int reg_lookup(const reg_set *avail, expr_node *node, int key);
int choose_register(expr_node *dest, uint32_t wish, reg_set avail, int type, expr_node *value);
// Shares values computed more than once; with as_written, before the first change
// *as_written gets a copy of the tree as it was.
void cse_statement(expr_node *&tree, expr_node **as_written = nullptr);

// ---------------------------------------------------------------------------------------------
// Conditions, boolean values and builtins

enum : int {
  jump_ge = 135,
  jump_gt = 136,
  jump_always = 139,
  jump_eq = 138,
  jump_lt = 141,
  jump_le = 142,
  jump_ne = 143,
  jump_never = 161,
  jump_lo = 168,
  jump_ls = 169,
  jump_hi = 170,
  jump_hs = 171,
};

void gen_jump_statement(int jump_code, uint32_t label, expr_node *left, expr_node *right);
// Compare and branch. With `to_list` code nodes are added to the current block, else the branch
// is written as text. Returns the available set, or the failure marker inside a conditional value.
reg_set gen_cond(bool to_list, int jump, uint32_t label, expr_node *left, expr_node *right, reg_set avail,
                 int *flags_out);
uint32_t branch_if_false(expr_node *tree, uint32_t false_label, uint32_t true_label, reg_set &avail);
uint32_t branch_if_true(expr_node *tree, uint32_t true_label, uint32_t false_label, reg_set &avail);
int build_compare(expr_node *cmp, expr_node *left, expr_node *right, int jump);
int compare_type(const expr_node *left, const expr_node *right);
reg_set gen_cond_value(expr_node *node, expr_node *cond, expr_node *tval, expr_node *fval, reg_set avail);
void choose_result_register(expr_node *node, reg_set &avail);
int call_result_place(expr_node *node, uint32_t wish);
reg_set eval_for_effect(bool to_list, expr_node *tree, reg_set avail);
bool gen_builtin(expr_node *node, uint32_t wish, reg_set &avail);
bool builtin_not_called(const char *name);
const char *jump_mnemonic(int jump);  // "beq", ... for the text form
