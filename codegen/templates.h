// Instruction selection by templates: the template lists, the interpreter of template texts,
// the handlers that build texts for constants, bit-fields and structure copies, and the moves,
// stores and address computations that every other generation routine relies on.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "kygen.h"

struct expr_node;

// Location kinds of a place and of a tree operand (generator utilities).
int place_kind(const expr_node *place);
int tree_kind(const expr_node *tree);

// ---------------------------------------------------------------------------------------------
// Template entries and lists

// One row of an operator's list. `extra` is meaningful only when `flags` has 0x80: below 0x40
// the number of a special handler run before the text is expanded; 0x40 | n a skip entry that
// passes over the next n rows when it matches and is never returned.
struct tmpl_entry {
  uint8_t left;   // class of the left operand (and of the node itself)
  uint8_t right;  // class of the right operand
  uint8_t flags;  // 0x80 extra byte, 0x40 only when the value is not needed, 0x04 flags reflect result
  uint8_t extra;
  const char *text;
};

enum : uint8_t {
  tmpl_has_extra = 0x80,
  tmpl_flags_only = 0x40,
  tmpl_sets_flags = 0x04,
  // Only for a right operand that may be negative and is promoted to int (a signed char, short or
  // int, or a negative constant): an unsigned char or short divided by it is divided as int.
  tmpl_signed_right = 0x01,
};

// Operand classes below 0x30 test a plain constant's value instead of a type (the legend above
// the lists in template_tables.cpp).
enum : uint8_t {
  cls_value_last = 0x08,      // 0x00-0x08: exactly that value
  cls_value_4095 = 0x0A,      // 0..4095
  cls_value_255 = 0x0C,       // 0..255
  cls_value_s16 = 0x0D,       // -32768..32767
  cls_value_high_half = 0x0E, // low halfword zero
  cls_constant_leaf = 0x0F,   // any constant leaf, float-ness as the last typed test
  cls_value_tests_end = 0x10,
  cls_fixed_first = 0x20,     // 0x20-0x2F: one fixed value each
  cls_fixed_last = 0x2F,
};

struct op_list_row {
  int op;
  int flags;  // 2: left and node types searched as unsigned; 1: right type searched as unsigned
  std::span<const tmpl_entry> list;
};

extern const op_list_row op_template_lists[29];

// The row of an operator, or null for an operator without a list.
const op_list_row *template_list_for(int op);

// The entry for an operator node, or null. With `place_flag` (moves and stores) the left operand
// is judged by its current place, else by its tree.
const tmpl_entry *find_template(expr_node *node, bool place_flag);
bool match_class(expr_node *opnd, int cls, uint32_t wish, int type, int op);
uint32_t class_kind_mask(int cls);

// ---------------------------------------------------------------------------------------------
// Interpreter

// Expands one template text for `node` with the registers `avail`; 1 on success, 0 when a
// register it needed was not available (nothing is undone: the caller restores its state).
int expand_template(expr_node *node, const char *text, reg_set avail);
void print_operand(expr_node *opnd, int adjust, int mode);
bool test_condition(expr_node *node, char digit);
// Register name in the internal text form ("r0", "sp", control code 5 + slot for variables).
std::string reg_name(int key);

void emit_routine_call(const char *name);  // the name ends at ';', '?' or the NUL
reg_set load_call_argument(expr_node *opnd, reg_set avail);
reg_set load_call_arguments(expr_node *node, reg_set avail);
void take_call_result(expr_node *left);
expr_node *address_of(expr_node *n);
void emit_alignment(unsigned k);

// ---------------------------------------------------------------------------------------------
// Special handlers

// Runs the handler named by `e` and leaves the text to expand in `text`; false when a register it
// needs cannot be found (the caller tries its next attempt). `avail` follows the registers that a
// handler brings operands into (the structure copy).
bool run_special_handler(expr_node *node, reg_set &avail, const tmpl_entry &e, std::string &text);
uint32_t field_mask(uint32_t type_word);
bool same_place(const expr_node *a, const expr_node *b);
int32_t alloc_frame_temp(int size);
// Copies the place description (where the value is now) from one node to another.
void copy_place_fields(expr_node *to, const expr_node *from);
// The text that loads a constant of a type class into the left operand (" movs L,#45;F1s L,#255").
std::string load_constant_text(int type_class, int32_t value);

// ---------------------------------------------------------------------------------------------
// Moves, stores and addresses (all return the available set or the failure marker)

reg_set gen_assign(expr_node *node, uint32_t wish, reg_set avail, uint32_t lvalue_wish);
reg_set gen_move(expr_node *dest, expr_node *src, reg_set avail);
reg_set gen_incdec(expr_node *node, uint32_t wish, reg_set avail);
reg_set save_operand(expr_node *node, uint32_t kind_mask, reg_set avail);
reg_set reload_place(expr_node *node, reg_set avail, bool pop, expr_node *other);
reg_set load_address(expr_node *dest, expr_node *node, uint32_t wish, reg_set avail);

// An integer assignment whose node has another integer type than its object: the cast of its
// value folded into it by the parser. Its value is the object's new value converted to the
// node's type (not the object's flags, nor its memory read as the node's type).
bool narrowed_assignment(const expr_node *node);
