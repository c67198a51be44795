// The intermediate writer, code side: expression trees, conditions as conditional jumps,
// statements, switch tables and the function sequence.
#include <algorithm>
#include <cstdio>
#include <queue>
#include <set>

#include "parser/statements.h"
#include "parser/writer.h"

using namespace ifile;

// Writes each function as one flat run of records appended to the shared writer. emit_function
// puts out the function's head, its parameters, frame and register masks, then hands the body to
// emit_statement, which recurses through the statement tree and turns structured control flow into
// numbered labels and jumps. Expression trees go out in prefix order through write_tree, operator
// and type first and operands after, while emit_condition fuses tests with their jumps. A label
// number can be used in a jump before its label record is written, so numbers live on the
// statement nodes. The writer must exist before anything here runs, and emit_statement needs
// Front::function set.
void writer_file_name(Front &f, const std::string *file);

namespace {

// Parser operator -> file operator. A parser operator without a row is an internal error.
struct OpRow {
  int parser_op;
  uint8_t file_op;
};
constexpr OpRow op_rows[] = {
    {OP_COMMA, op_comma},         {OP_COND, op_cond},           {OP_POSTINC, op_incr},
    {OP_POSTDEC, op_decr},        {OP_ARG, op_arg},             {OP_CAST, op_cast},
    {OP_NEG, op_neg},             {OP_DEREF, op_deref},         {OP_ADDR, op_addr},
    {OP_NOT, op_not},             {OP_COMPL, op_compl},         {OP_DIV, op_div},
    {OP_MOD, op_mod},             {OP_SHL, op_shl},             {OP_SHR, op_shr},
    {OP_XOR, op_xor},             {OP_OR, op_or},               {OP_LT, op_lt},
    {OP_GE, op_ge},               {OP_GT, op_gt},               {OP_LE, op_le},
    {OP_EQ, op_eq},               {OP_NE, op_ne},               {OP_ADD_ASSIGN, op_add_assign},
    {OP_SUB_ASSIGN, op_sub_assign}, {OP_MUL_ASSIGN, op_mul_assign}, {OP_DIV_ASSIGN, op_div_assign},
    {OP_MOD_ASSIGN, op_mod_assign}, {OP_SHL_ASSIGN, op_shl_assign}, {OP_SHR_ASSIGN, op_shr_assign},
    {OP_AND_ASSIGN, op_and_assign}, {OP_XOR_ASSIGN, op_xor_assign}, {OP_OR_ASSIGN, op_or_assign},
    {OP_ANDAND, op_andand},       {OP_OROR, op_oror},           {OP_ASSIGN, op_assign},
    {OP_ADD, op_add},             {OP_SUB, op_sub},             {OP_MUL, op_mul},
    {OP_AND, op_and},
};

// Returns -1 for an operator without a row, which write_tree reports. Leaves and calls have no row
// on purpose: write_tree handles both before it looks here.
int file_op(int parser_op) {
  for (const OpRow &r : op_rows)
    if (r.parser_op == parser_op) return r.file_op;
  return -1;
}

// Relational operator -> conditional jump, and its inversion.
struct BranchRow {
  // The jump column is taken when the relation must hold, the inverted one when it must fail: "a <
  // b" jumping on false is written as rec_jump_ge.
  int op;
  uint8_t jump, inverted;
};
constexpr BranchRow branch_rows[] = {
    {OP_LT, rec_jump_lt, rec_jump_ge}, {OP_GE, rec_jump_ge, rec_jump_lt},
    {OP_GT, rec_jump_gt, rec_jump_le}, {OP_LE, rec_jump_le, rec_jump_gt},
    {OP_EQ, rec_jump_eq, rec_jump_ne}, {OP_NE, rec_jump_ne, rec_jump_eq},
};

Writer &out(Front &f) { return writer_of(f).out; }

// A missing parser state counts as no errors, so trees can be written without one.
bool errors_counted(Front &f) { return f.ps && f.ps->error_count > 0; }

bool is_register_storage(int storage) {
  return storage == SC_REGISTER || storage == SC_REGISTER_PARAMETER || storage == SC_REG_COPY;
}

// A symbol named in the file by its SymbolOperand (rather than by a frame or register place).
bool named_in_file(const symbol_node *s) {
  // Whatever this rejects is written as a bare number, a frame offset or a register code. A symbol
  // with no storage class qualifies only at file scope, but a function type qualifies under every
  // storage class.
  return s->storage == SC_STATIC || s->storage == SC_EXTERN || s->storage == SC_ALIAS ||
         (s->storage == SC_NONE && (s->flags & SF_FILE_SCOPE)) ||
         (s->type && s->type->code == T_FUNCTION);
}

void write_type(Front &f, const type_node *t, unsigned space) { out(f).type(type_operand(f, t, space)); }

// Fills the symbol position of a leaf that names nothing. The value field is still usable, and
// pooled constants put their label there.
void write_no_symbol(Front &f, uint16_t value = 0) {
  SymbolOperand o;
  o.value = value;
  out(f).symbol(o);
}

// Every leaf has the same layout: operator, type, symbol, 32-bit value, storage byte, object flag.
// The hand-built leaves in this file must keep this order and these widths, or all that follows in
// the stream is misread.
void write_int_leaf(Front &f, const type_node *t, int32_t value, bool object = false) {
  Writer &o = out(f);
  o.u8(op_leaf);
  write_type(f, t, 0);
  write_no_symbol(f);
  o.i32(value);
  o.u8(0);
  o.u8(object ? 1 : 0);
}

// While an unrolled loop's body is written, its variable reads as the constant of the copy
// being written (innermost loop last).
struct UnrolledValue {
  const symbol_node *variable;
  int32_t value;
};
// This stack is shared by the whole process, not kept per Front, so each push in emit_statement
// has to be matched by a pop before the unrolled loop is done.
std::vector<UnrolledValue> unrolled_values;

const UnrolledValue *unrolled_value_of(const symbol_node *s) {
  // Searching from the back finds the innermost loop first when the same variable drives nested
  // unrolled loops.
  for (auto it = unrolled_values.rbegin(); it != unrolled_values.rend(); ++it)
    if (it->variable == s) return &*it;
  return nullptr;
}

// Register variables carry their register code (1 to 7) in the space field.
int register_code(const symbol_node *s) { return s->space >= 1 && s->space <= 7 ? int(s->space) : 0; }

// Register places start at 4: a symbol with register code 3 gives 7, and a register symbol whose
// code is outside 1 to 7 gives plain 4. Storage that is neither register nor parameter is treated
// as an automatic.
int storage_byte(const symbol_node *s) {
  if (is_register_storage(s->storage)) return 4 + register_code(s);
  if (s->storage == SC_PARAMETER) return st_parameter;
  return st_auto;
}

void write_leaf(Front &f, const tree_node *e) {
  Writer &o = out(f);
  IntermediateWriter &w = writer_of(f);
  if (e->pool && e->type && is_floating_code(e->type->code)) {
    // A pooled floating constant: one label for the entry and three reserved after it, so
    // every precision it is used in has a label of its own.
    PoolEntry *p = e->pool;
    // The label is claimed at the first use and kept on the pool entry, so later uses of the same
    // constant share it.
    if (!p->label) {
      p->label = new_label(f);
      new_label(f);
      new_label(f);
      new_label(f);
    }
    bool single = e->type->code == T_FLOAT;
    // Both bits end up set when one entry is used in both precisions. The label written below
    // follows the same choice: for entry label 10, a float use names 14 and another floating type
    // names 16.
    w.pool_use[p].kinds |= single ? 4 : 8;
    o.u8(op_leaf);
    write_type(f, e->type, 0);
    write_no_symbol(f, uint16_t(p->label + (single ? 4 : 6)));
    o.i32(0);
    o.u8(0);
    o.u8(1);
    return;
  }
  if (e->pool) {
    PoolEntry *p = e->pool;
    if (!p->label) p->label = new_label(f);
    w.pool_use[p].string_use = true;
    // With opt.sa the const space is left out of the request, and the last argument changes with
    // it, so the type written for a string depends on that option.
    unsigned space = apply_default_space(f, f.opt.sa ? 0u : unsigned(SP_CONST), SC_STATIC, T_CHAR,
                                         false, !f.opt.sa);
    o.u8(op_leaf);
    write_type(f, e->type, space);
    write_no_symbol(f, uint16_t(p->label));
    // Unlike the floating case, the leaf's own value is kept here, next to the label of the
    // string.
    o.i32(e->value);
    o.u8(0);
    o.u8((e->leaf_flags & LF_OBJECT) ? 1 : 0);
    return;
  }
  symbol_node *s = e->sym;
  if (!s) {
    // A leaf without a symbol is a constant, or, with the object flag, the object at that
    // constant address (`*(T *)K`): the flag is what makes the reader load or store there.
    write_int_leaf(f, e->type, e->value, (e->leaf_flags & LF_OBJECT) != 0);
    return;
  }
  // Only a read of the whole variable at offset 0 is replaced. A leaf without the object flag
  // stands for the address, which no constant can replace, so it still names the variable.
  if (!unrolled_values.empty() && (e->leaf_flags & LF_OBJECT) && e->value == 0) {
    if (const UnrolledValue *u = unrolled_value_of(s)) {
      // The running value is cut to the type of this leaf, because the counter is held as a 32-bit
      // number whatever the variable's own type is.
      write_int_leaf(f, e->type, truncate_value(f, u->value, e->type));
      return;
    }
  }
  o.u8(op_leaf);
  bool reg = is_register_storage(s->storage);
  // For a register variable the space field holds the register code, so it must not reach the type
  // operand as if it were a memory space.
  write_type(f, e->type, reg ? 0 : s->space);
  if (named_in_file(s)) {
    o.symbol(symbol_operand(f, s));
    o.i32(e->value);
    o.u8(0);
  } else {
    write_no_symbol(f);
    // The sum is made unsigned so that it wraps instead of overflowing: a variable at -8 with leaf
    // value 4 gives -4. A register has no offset, and its code goes into the storage byte instead.
    o.i32(reg ? 0 : int32_t(uint32_t(s->value) + uint32_t(e->value)));
    o.u8(uint32_t(storage_byte(s)));
  }
  // A register leaf is written without the object flag even if the tree has it set.
  o.u8((e->leaf_flags & LF_OBJECT) && !reg ? 1 : 0);
}

// The value an assignment stores, looking through casts that do not narrow.
const tree_node *through_widening_casts(Front &f, const tree_node *e) {
  // Casts of equal size are passed as well as wider ones. In (int)c with a char c the cast is
  // dropped, while in (char)i it stays and ends the walk, since it changes the value.
  while (e && e->op == OP_CAST && e->left && e->type && e->left->type &&
         size_of_type(f, e->type) >= size_of_type(f, e->left->type))
    e = e->left;
  return e;
}

// The call is recognised by the callee's name alone, so whatever is declared as _asm takes the
// special path in write_call.
bool is_asm_call(const tree_node *e) {
  const tree_node *c = e->left;
  return c && c->op == OP_LEAF && c->sym && c->sym->name && c->sym->name->text == "_asm";
}

void write_tree(Front &f, const tree_node *e, bool unused, int depth);

// f(a, b, c) comes out as op_arg a, op_arg b, c. The recursion goes one level deeper for each
// argument, so a long argument list counts against max_tree_depth just as nesting does.
void write_args(Front &f, const tree_node *chain, int depth) {
  // op_arg links: each carries one argument, the last argument stands alone.
  if (chain->op == OP_ARG) {
    Writer &o = out(f);
    o.u8(op_arg);
    write_type(f, &f.t_int, 0);
    write_tree(f, chain->left, false, depth + 1);
    write_args(f, chain->right, depth + 1);
    return;
  }
  write_tree(f, chain, false, depth + 1);
}

// The first argument must be a pooled string and is written inline as text, and the others follow
// as ordinary arguments. After a reported error the record is still written in full, with empty or
// shortened text, so the stream keeps its shape.
void write_asm_call(Front &f, const tree_node *e, int depth) {
  Writer &o = out(f);
  const tree_node *args = e->right;
  const tree_node *first = args ? (args->op == OP_ARG ? args->left : args) : nullptr;
  const tree_node *rest = args && args->op == OP_ARG ? args->right : nullptr;
  std::string text;
  if (!first) {
    report(f, "missing _asm() argument");
  } else if (!first->pool || !first->type ||
             (first->type->code != T_POINTER && first->type->code != T_ARRAY)) {
    report(f, "bad _asm() argument type");
  } else {
    text = first->pool->bytes;
    // The terminator is removed before the length test and put back later, so 254 characters plus
    // the terminator make at most 255 bytes.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    if (text.size() > 254) {
      report(f, "_asm string too long");
      text.resize(254);
    }
  }
  o.u8(rest ? op_asm_args : op_asm);
  write_type(f, e->type, 0);
  write_tree(f, e->left, false, depth + 1);
  text.push_back('\0');
  o.text8(text);
  if (rest) write_args(f, rest, depth + 1);
  // Cleared after the callee leaf has been written, so that this call does not leave _asm marked
  // as a used function. is_asm_call has already made sure that the symbol is there.
  if (e->left->sym) e->left->sym->flags &= ~SF_USED;
}

void write_call(Front &f, const tree_node *e, int depth) {
  Writer &o = out(f);
  if (is_asm_call(e)) {
    write_asm_call(f, e, depth);
    return;
  }
  // The call flags have no field of their own: they travel in the space argument of the call's
  // type operand.
  unsigned flags = ((e->node_flags & NF_VARARGS) ? unsigned(call_beyond_prototype) : 0u) |
                   ((e->node_flags & NF_TAIL_CALL) ? unsigned(call_tail) : 0u);
  o.u8(e->right ? op_call_args : op_call);
  write_type(f, e->type, flags);
  const tree_node *callee = e->left;
  if (callee->type && callee->type->code == T_POINTER) {
    // A call through a pointer calls the function the pointer points at.
    o.u8(op_deref);
    write_type(f, callee->type->subtype, 0);
    // The depth grows by two because the op_deref just written is a level of its own in the file,
    // though the parser's tree has no node for it.
    write_tree(f, callee, false, depth + 2);
  } else {
    write_tree(f, callee, false, depth + 1);
  }
  if (e->right) write_args(f, e->right, depth + 1);
}

// x = -x, x = ~x and the flips of a one-bit field become the self operators.
int self_operator(Front &f, const tree_node *e) {
  if (e->op != OP_ASSIGN || !e->left || !e->right) return 0;
  const tree_node *v = through_widening_casts(f, e->right);
  const tree_node *l = e->left;
  // The right side was stripped of widening casts only, so a narrowing inside it would be lost by
  // the self form. This test keeps such assignments whole.
  if (narrowed_below(f, v, l->type)) return 0;  // i = (unsigned char)~i
  auto same = [&](const tree_node *x) {
    return x && trees_equal(f, const_cast<tree_node *>(x), const_cast<tree_node *>(l), true);
  };
  if ((v->op == OP_NEG || v->op == OP_COMPL) && same(through_widening_casts(f, v->left)))
    return v->op == OP_NEG ? op_neg_self : op_compl_self;
  // In a field one bit wide, both b ^ 1 and b == 0 turn 0 into 1 and 1 into 0, which is what a
  // complement does. With two bits that no longer holds: 2 ^ 1 is 3, while the complement of 2 is
  // 1.
  bool one_bit = l->type && is_bitfield_code(l->type->code) && l->type->bit_width == 1;
  if (one_bit && v->op == OP_XOR && same(through_widening_casts(f, v->left)) && v->right &&
      is_int_constant(v->right) && v->right->value == 1)
    return op_compl_self;
  if (one_bit && v->op == OP_EQ && same(through_widening_casts(f, v->left)) && v->right &&
      is_int_constant(v->right) && v->right->value == 0)
    return op_compl_self;
  return 0;
}

// unused says that nobody needs the value of this subtree, only its side effects. Each way out
// writes exactly one complete tree, even after an error or for a null node, because the reader
// takes operands by position.
void write_tree(Front &f, const tree_node *e, bool unused, int depth) {
  Writer &o = out(f);
  if (depth >= max_tree_depth) {
    // The reader refuses deeper trees; the parser's own nesting limit keeps real code far below.
    report(f, "expression too complex");
    write_int_leaf(f, &f.t_int, 0);
    return;
  }
  if (!e) {
    write_int_leaf(f, &f.t_int, 0);
    return;
  }
  if (e->op == OP_LEAF) {
    write_leaf(f, e);
    return;
  }
  if (e->op == OP_CALL) {
    write_call(f, e, depth);
    return;
  }
  if (int self = self_operator(f, e)) {
    o.u8(uint32_t(self));
    write_type(f, e->type, 0);
    write_tree(f, e->left, false, depth + 1);
    return;
  }
  // A cast to void leaves no node in the file: (void)f(x) is written as the call alone, with its
  // value marked unused.
  if (e->op == OP_CAST && e->type && e->type->code == T_VOID) {
    write_tree(f, e->left, true, depth + 1);
    return;
  }
  int op = file_op(e->op);
  if (op < 0) {
    char m[40];
    std::snprintf(m, sizeof m, "PANIC! unknown op %x", unsigned(e->op));
    report(f, m);
    write_int_leaf(f, &f.t_int, 0);
    return;
  }
  // A comparison whose result is dropped becomes a comma, so both operands are still evaluated but
  // nothing is compared. For && and || this is allowed only if the right side is pure, since a
  // comma evaluates it unconditionally.
  if (unused && (is_relation(e->op) ||
                 ((e->op == OP_ANDAND || e->op == OP_OROR) && is_pure(f, e->right))))
    op = op_comma;
  o.u8(uint32_t(op));
  write_type(f, e->type, 0);
  // The test of ?: and the left side of && and || decide what runs next, so they are needed even
  // when the result is not. The left side of a comma is never needed.
  bool left_unused = op == op_comma ? true
                     : (e->op == OP_COND || e->op == OP_ANDAND || e->op == OP_OROR) ? false
                                                                                    : unused;
  write_tree(f, e->left, left_unused, depth + 1);
  // The operand order of a conditional in the file is test, middle, right.
  if (op == op_cond) write_tree(f, e->middle, unused, depth + 1);
  if (tree_op_has_right(uint8_t(op))) {
    // The value being stored or stepped by is needed even if the assignment's own result is
    // dropped. Without this, "x = a < b;" would lose its comparison to the comma rewrite above.
    bool stores = e->op == OP_ASSIGN || is_compound_assignment(e->op) || e->op == OP_POSTINC ||
                  e->op == OP_POSTDEC;
    write_tree(f, e->right, stores ? false : unused, depth + 1);
  }
}

void write_label(Front &f, uint8_t code, int label, uint32_t line, uint8_t flag) {
  Writer &o = out(f);
  o.u8(code);
  o.u16(uint32_t(label));
  o.u32(line);
  if (line) o.u8(flag);
}

void write_goto(Front &f, int label) {
  out(f).u8(rec_goto);
  out(f).u16(uint32_t(label));
}

void write_line(Front &f, uint32_t line) {
  out(f).u8(rec_line);
  out(f).u32(line);
}

// Source ranges for listings (-l): which of the statement's four positions bound each part.
void write_range(Front &f, const statement_node *s, int part) {
  // Nothing is written without the listing option, so callers need not test for it.
  if (!f.ps->opt.l) return;
  struct Pos {
    uint32_t line;
    uint32_t column;
  };
  Pos first{s->first_line, s->first_column}, last{s->last_line, s->last_column},
      second{s->second_line, s->second_column}, third{s->third_line, s->third_column};
  Pos a = first, b = last;
  // Part 0 is the whole statement. Part 1 is the condition of a do loop, and 2, 4 and 3 are the
  // first expression, the condition and the step of a for loop. The + 1 starts a part one column
  // after the position that ends the part before it.
  switch (part) {
    case 0: a = first, b = last; break;
    case 1: a = second, b = last; break;
    case 2: a = first, b = second; break;
    case 3: a = {third.line, third.column + 1}, b = last; break;
    case 4: a = {second.line, second.column + 1}, b = third; break;
  }
  Writer &o = out(f);
  o.u8(rec_source_range);
  o.u32(a.line);
  o.u16(a.column & 0xFFFF);
  o.u32(b.line);
  o.u16(b.column & 0xFFFF);
}

void write_expr_record(Front &f, const tree_node *e) {
  // An absent expression writes no record at all, so optional parts of a statement can be passed
  // in directly.
  if (!e) return;
  out(f).u8(rec_expr);
  write_tree(f, e, true, 0);
}

// Assignment of a value to the result place, the switch selector place or a register place.
void write_place_assignment(Front &f, const tree_node *value, const type_node *place_type, int storage) {
  Writer &o = out(f);
  o.u8(rec_expr);
  o.u8(op_assign);
  write_type(f, place_type, 0);
  o.u8(op_leaf);
  write_type(f, place_type, 0);
  write_no_symbol(f);
  o.i32(0);
  o.u8(uint32_t(storage));
  o.u8(0);
  write_tree(f, value, false, 1);
}

bool is_nonzero_constant(const tree_node *e) { return e && is_int_constant(e) && e->value != 0; }

}  // namespace

// ----- Public entries ---------------------------------------------------------------------------

void emit_expression(Front &f, const tree_node *e, bool unused) { write_tree(f, e, unused, 0); }

// Jumps to the label when the condition is false (when_false) or true (otherwise), and falls
// through to the next record in the other case. Callers rely on that fall-through to place the
// code that follows.
void emit_condition(Front &f, const tree_node *e, int label, bool when_false) {
  for (;;) {
    if (!e) return;
    // The left side of a comma is written as a record of its own ahead of the jump, and the right
    // side alone then decides the branch.
    if (e->op == OP_COMMA) {
      write_expr_record(f, e->left);
      e = e->right;
      continue;
    }
    break;
  }
  if (e->op == OP_ANDAND || e->op == OP_OROR) {
    bool is_and = e->op == OP_ANDAND;
    // && jumping on false and || jumping on true send both sides to the label; the other two
    // need a label behind the condition for the left side's early exit.
    if (is_and == when_false) {
      // For "if (a && b)" with the false label F this gives: jump to F if a is 0, jump to F if b
      // is 0, then the body.
      emit_condition(f, e->left, label, when_false);
      emit_condition(f, e->right, label, when_false);
    } else {
      // For "while (a && b)" jumping back to T on true: jump to m if a is 0, jump to T if b is not
      // 0, then m. A false a thus skips the test of b.
      int m = new_label(f);
      emit_condition(f, e->left, m, !when_false);
      emit_condition(f, e->right, label, when_false);
      write_label(f, rec_label, m, 0, 0);
    }
    return;
  }
  for (const BranchRow &r : branch_rows) {
    if (r.op != e->op) continue;
    Writer &o = out(f);
    o.u8(when_false ? r.inverted : r.jump);
    o.u16(uint32_t(label));
    write_tree(f, e->left, false, 1);
    write_tree(f, e->right, false, 1);
    return;
  }
  if (is_int_constant(e)) {
    // A constant is decided here: 1 with jump on true, or 0 with jump on false, becomes a plain
    // goto. In the other two cases no record is written and control falls through.
    if ((e->value != 0) != when_false) write_goto(f, label);
    return;
  }
  // Any other value is compared with zero.
  Writer &o = out(f);
  o.u8(when_false ? rec_jump_eq : rec_jump_ne);
  o.u16(uint32_t(label));
  write_tree(f, e, false, 1);
  // The zero takes the type of the tested value, so both sides of the comparison have the same
  // type.
  write_int_leaf(f, e->type, 0);
}

// Expects the cases in ascending order of value. After the header come dense tables, then ranges
// of values that share a label, then a list of what is left, and the end record. A result other
// than 0 tells the caller that the table refers to the end label and that it must be written.
int emit_switch_table(Front &f, int table_label, int end_label, const std::vector<SwitchCase> &cases,
                      int selector_size) {
  Writer &o = out(f);
  const size_t m = cases.size();
  int default_label = end_label;
  bool has_default = false;
  std::vector<size_t> pos;  // positions of the cases other than the default
  for (size_t p = 0; p < m; ++p) {
    if (cases[p].is_default) {
      default_label = cases[p].label;
      has_default = true;
    } else {
      pos.push_back(p);
    }
  }
  const size_t n = pos.size();
  // The count field is 16 bits wide. The check stands before the first byte is written, so a
  // refused switch leaves no half table behind.
  if (n > 0xFFFF) {
    report(f, "too many cases in switch");
    return has_default ? 0 : end_label;
  }
  o.u8(rec_switch_table);
  o.u8(0);
  o.u16(uint32_t(table_label));
  o.u16(uint32_t(default_label));
  o.u16(uint32_t(n));
  o.u16(uint32_t(selector_size));

  // Dense runs. A case k (index among the non-default cases) accepts case j while
  // (V[j] - V[k]) / 2 <= j - k, i.e. while a[j] <= a[k] + 1 with a[x] = V[x] - 2x; the first
  // j that fails is found by binary search over the chain of running maxima, so every natural
  // run end costs O(log n). Written cases cut runs short: a heap of run lengths, refreshed when
  // a case's next written neighbour moved, picks the longest run (the first of equals) without
  // scanning every case again.
  std::vector<int64_t> a(n);
  // For the values 1, 2, 3, 10 this gives 1, 0, -1, 4. From case 0 the limit is 2, so index 3 is
  // the first to fail and the run covers the first three. 64 bits keep the subtraction from
  // overflowing near the lowest value.
  for (size_t k = 0; k < n; ++k) a[k] = int64_t(cases[pos[k]].value) - 2 * int64_t(k);
  std::vector<size_t> natural_end(n);
  {
    std::vector<size_t> chain;  // indices right of k with strictly increasing a
    // Going from right to left means the chain holds only indices behind k when k is looked up.
    for (size_t k = n; k-- > 0;) {
      // The + 1 comes from the rounding of the division by 2: 5 and 8 are neighbours with (8 - 5)
      // / 2 = 1, which is still accepted.
      int64_t limit = a[k] + 1;
      // chain.back() is nearest; values increase towards chain.front().
      size_t lo = 0, hi = chain.size();  // find the nearest chain entry with a > limit
      // entries are ordered far..near with decreasing a from front to back
      while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (a[chain[mid]] > limit) lo = mid + 1;
        else hi = mid;
      }
      natural_end[k] = lo == 0 ? n : chain[lo - 1];
      while (!chain.empty() && a[chain.back()] <= a[k]) chain.pop_back();
      // Entries not larger than a[k] have just been dropped: wherever one of them would end a run
      // that starts further left, k is also too large and lies nearer.
      chain.push_back(k);
    }
  }
  // Same-label flag: consecutive values with the label of the first, no default in between.
  std::vector<size_t> same_end(m);  // first position that breaks the chain starting at p
  // Positions here count the default too, unlike the indices in a and natural_end, and pos
  // translates between the two. The value comparison is done in 64 bits so that the successor of
  // the highest value does not wrap.
  for (size_t p = m; p-- > 0;) {
    if (p + 1 < m && !cases[p].is_default && !cases[p + 1].is_default &&
        int64_t(cases[p + 1].value) == int64_t(cases[p].value) + 1 && cases[p + 1].label == cases[p].label)
      same_end[p] = same_end[p + 1];
    else
      same_end[p] = p + 1;
  }
  std::vector<char> written(n, 0);
  std::set<size_t> written_starts;  // first index of each written run
  // Gives the start of the nearest written run behind k, or n if there is none. A new run must
  // stop there, or a case would be written twice.
  auto barrier = [&](size_t k) {
    auto it = written_starts.upper_bound(k);
    return it == written_starts.end() ? n : *it;
  };
  auto run_of = [&](size_t k, size_t bar, size_t *end) {
    size_t e = std::min(natural_end[k], bar);
    *end = e;
    size_t end_pos = e < n ? pos[e] : m;
    // Trailing defaults are walked over (and clear the flag) when no case stops the walk.
    if (e >= n && bar >= n) end_pos = m;
    // A run that lies wholly inside one same-label chain counts as length 1, which keeps it out of
    // the tables: eight consecutive values with one label are left for a single range record.
    if (end_pos <= same_end[pos[k]]) return size_t(1);
    return e - k;
  };
  struct Entry {
    size_t length, k, bar;
    // priority_queue hands out the largest element, so length ranks first, and the reversed
    // comparison of k puts the lower index first among equals.
    bool operator<(const Entry &o) const { return length != o.length ? length < o.length : k > o.k; }
  };
  std::priority_queue<Entry> heap;
  for (size_t k = 0; k < n; ++k) {
    size_t e;
    heap.push({run_of(k, n, &e), k, n});
  }
  size_t remaining = n;
  // Tables are tried only while more than six cases are left, so a small switch goes straight to
  // ranges and the list.
  while (remaining > 6 && !heap.empty()) {
    Entry top = heap.top();
    heap.pop();
    if (written[top.k]) continue;
    size_t bar = barrier(top.k);
    size_t end;
    size_t length = run_of(top.k, bar, &end);
    // The entry was measured before a nearer run was written, so its length may be too large. It
    // goes back with the new length and competes again. Lengths only shrink this way, which lets
    // stale entries wait until they surface.
    if (bar != top.bar) {
      heap.push({length, top.k, bar});
      continue;
    }
    // This entry is up to date and the longest, so no other can reach six either.
    if (length < 6) break;
    int64_t first = cases[pos[top.k]].value;
    int64_t last = cases[pos[end - 1]].value;
    // A span wider than one record's count is split; the reader takes consecutive tables.
    size_t j = top.k;
    for (int64_t from = first; from <= last;) {
      // The span is at most 0xFFFF values, the most the 16-bit count can hold. from and to are 64
      // bits wide, so stepping past the highest 32-bit value still ends the loop.
      int64_t to = std::min<int64_t>(last, from + 0xFFFE);
      o.u8(rec_case_table);
      o.u16(uint32_t(to - from + 1));
      o.i32(int32_t(from));
      for (int64_t v = from; v <= to; ++v) {
        // j moves on only when its value comes up, and values in between get the default label.
        // The cases 1, 2, 4, 5, 6, 7, 8 give eight entries, with the default label for 3.
        if (j < end && cases[pos[j]].value == v) {
          o.u16(cases[pos[j]].label);
          ++j;
        } else {
          o.u16(uint32_t(default_label));
        }
      }
      from = to + 1;
    }
    for (size_t x = top.k; x < end; ++x) written[x] = 1;
    written_starts.insert(top.k);
    remaining -= end - top.k;
  }

  // Ranges: three or more consecutive values with one label.
  std::vector<char> in_range(n, 0);
  for (size_t k = 0; k < n;) {
    if (written[k]) {
      ++k;
      continue;
    }
    size_t j = k + 1;
    // Neighbouring positions are required as well as neighbouring values, so a default standing
    // between two cases ends the range.
    while (j < n && !written[j] && pos[j] == pos[j - 1] + 1 &&
           int64_t(cases[pos[j]].value) == int64_t(cases[pos[j - 1]].value) + 1 &&
           cases[pos[j]].label == cases[pos[k]].label)
      ++j;
    // The values 3, 4, 5 with one label become one record with first value 3 and count 3. Two such
    // values stay in the list.
    if (j - k >= 3) {
      o.u8(rec_case_range);
      o.i32(cases[pos[k]].value);
      o.u32(uint32_t(j - k));
      o.u16(cases[pos[k]].label);
      for (size_t x = k; x < j; ++x) in_range[x] = 1;
      k = j;
    } else {
      ++k;
    }
  }
  std::vector<size_t> singles;
  for (size_t k = 0; k < n; ++k)
    if (!written[k] && !in_range[k]) singles.push_back(k);
  // The list record is written even when it is empty, with a count of 0.
  o.u8(rec_case_list);
  o.u16(uint32_t(singles.size()));
  for (size_t k : singles) {
    o.i32(cases[pos[k]].value);
    o.u16(cases[pos[k]].label);
  }
  o.u8(rec_switch_end);
  return has_default ? 0 : end_label;
}

namespace {

// The number is stored on the statement, so every jump to it and the label record itself agree,
// whichever is written first.
int ensure_label(Front &f, statement_node *s) {
  if (!s->label) s->label = uint16_t(new_label(f));
  return s->label;
}

// Everything that is not one or two bytes wide, and also a missing type, falls into the four-byte
// class.
int size_class_of(Front &f, const type_node *t) {
  uint32_t size = t ? size_of_type(f, t) : 4;
  return size == 1 ? 1 : size == 2 ? 2 : 4;
}

}  // namespace

// C and B are the labels that continue and break jump to. Statements that do not redefine them
// pass them on unchanged, and 0 means there is none. The const is cast away because labels are
// stored on the nodes while writing.
void emit_statement(Front &f, const statement_node *cs, int C, int B) {
  statement_node *s = const_cast<statement_node *>(cs);
  // Writing stops at the first counted error. Since every nested statement comes through here,
  // this also ends the recursion quickly.
  if (!s || errors_counted(f)) return;
  FunctionState &fn = *f.function;
  writer_file_name(f, s->file);
  if (s->label) {
    write_label(f, (s->flags & STF_CASE_LABEL) ? rec_case_label : rec_label, s->label, s->first_line, 0);
  } else if (s->flags & STF_CASE_LABEL) {
    // A case target gets its label now, because a switch writes its body before its table. The
    // table later reads the same number from the statement.
    write_label(f, rec_case_label, ensure_label(f, s), s->first_line, 0);
  } else if (s->kind != ST_BLOCK) {
    write_line(f, s->first_line);
  }
  switch (s->kind) {
    case ST_EXPRESSION:
      if (s->first_line) write_range(f, s, 0);
      write_expr_record(f, s->expr);
      break;
    case ST_BLOCK:
      for (statement_node *c = s->body; c; c = c->next)
        if (!(c->flags & STF_UNREACHABLE) || carries_label(c)) emit_statement(f, c, C, B);
      break;
    case ST_BLOCK_WITH_END: {
      write_expr_record(f, s->expr);
      // A label of its own is made only if a break inside needs it. Otherwise breaks go on to the
      // enclosing label.
      int E = (s->flags & STF_BREAK) ? new_label(f) : B;
      for (statement_node *c = s->body; c; c = c->next) emit_statement(f, c, C, E);
      if (s->flags & STF_BREAK) write_label(f, rec_label, E, 0, 0);
      break;
    }
    case ST_REGISTER_LOAD: {
      const tree_node *leaf = s->expr;
      if (!leaf) break;
      if (s->target) {
        // A register copy takes the address (or value) the leaf stands for.
        write_place_assignment(f, leaf, leaf->type, 4 + register_code(s->target));
      } else if (leaf->sym) {
        // A register parameter: read from its stack slot once; from then on it lives in its
        // register (the slot keeps the parameter's offset in value).
        symbol_node *v = leaf->sym;
        Writer &o = out(f);
        o.u8(rec_expr);
        o.u8(op_assign);
        write_type(f, leaf->type, 0);
        o.u8(op_leaf);
        write_type(f, leaf->type, 0);
        write_no_symbol(f);
        o.i32(0);
        o.u8(uint32_t(4 + register_code(v)));
        o.u8(0);
        // The stack slot is spelled out by hand because write_leaf would see register storage and
        // name the register itself.
        o.u8(op_leaf);
        write_type(f, leaf->type, 0);
        write_no_symbol(f);
        o.i32(int32_t(uint32_t(v->value) + uint32_t(leaf->value)));
        o.u8(st_parameter);
        o.u8(1);
      }
      break;
    }
    case ST_ASM:
      for (asm_line *l = s->lines; l; l = l->next) {
        write_range(f, s, 0);
        write_line(f, uint32_t(l->line));
        std::string_view t(l->text ? l->text : "", size_t(l->length));
        // Long text is cut into pieces of at most max_text bytes, each with its own record. An
        // empty line writes its line record but no text.
        for (size_t p = 0; p < t.size(); p += max_text) {
          out(f).u8(rec_asm_text);
          out(f).text8(t.substr(p, max_text));
        }
      }
      break;
    case ST_BREAK:
      write_range(f, s, 0);
      write_goto(f, B);
      break;
    case ST_CONTINUE:
      write_range(f, s, 0);
      write_goto(f, C);
      break;
    case ST_GOTO:
      write_range(f, s, 0);
      if (s->expr) write_expr_record(f, s->expr);
      // A forward goto may be the first to give its target a label, and the target then writes it
      // when it is reached. A goto without a target symbol uses body as its destination.
      if (s->target && s->target->data)
        write_goto(f, ensure_label(f, static_cast<statement_node *>(s->target->data)));
      else if (s->body)
        write_goto(f, ensure_label(f, s->body));
      break;
    case ST_RETURN:
      write_range(f, s, 0);
      // The value goes into the result place before the return record, with the function's return
      // type rather than the type of the expression.
      if (s->expr) write_place_assignment(f, s->expr, fn.return_type, st_result);
      out(f).u8(rec_return);
      break;
    case ST_IF: {
      int F = new_label(f);
      write_range(f, s, 0);
      emit_condition(f, s->expr, F, true);
      int E = 0;
      int B2 = B;
      // Set when a break inside must land right behind this if. Both branches then share E, and
      // otherwise a break keeps the outer label.
      if (s->flags & STF_BREAK) B2 = E = new_label(f);
      emit_statement(f, s->body, C, B2);
      if (s->other) {
        int X = new_label(f);
        write_goto(f, X);
        write_label(f, rec_label, F, s->other->first_line, 0);
        emit_statement(f, s->other, C, B2);
        // With an else the layout is: jump to F on false, body, goto X, F, else part, X.
        // Reassigning F lets the one label write below end both forms.
        F = X;
      }
      write_label(f, rec_label, F, 0, 0);
      if (E) write_label(f, rec_label, E, 0, 0);
      break;
    }
    case ST_WHILE: {
      int T = new_label(f), K = new_label(f);
      // An endless loop needs no test: continue goes to the top T and break to K. In the general
      // form below, K is the continue label and X the break label.
      if (is_nonzero_constant(s->expr)) {
        write_label(f, rec_label, T, 0, 0);
        emit_statement(f, s->body, T, K);
        write_goto(f, T);
        if (s->flags & STF_BREAK) write_label(f, rec_label, K, 0, 0);
        break;
      }
      int X = new_label(f);
      // The test stands at the bottom, so each further round costs one conditional jump. This goto
      // makes the first round start with the test.
      write_goto(f, K);
      write_label(f, rec_label, T, 0, 0);
      emit_statement(f, s->body, K, X);
      write_label(f, rec_label, K, s->first_line, 1);
      write_range(f, s, 0);
      // The body may have come from another file, so the loop's own file is named again before the
      // condition.
      writer_file_name(f, s->file);
      emit_condition(f, s->expr, T, false);
      if (s->flags & STF_BREAK) write_label(f, rec_label, X, 0, 0);
      break;
    }
    case ST_DO: {
      int T = new_label(f), K = new_label(f);
      write_label(f, rec_label, T, s->body ? s->body->first_line : 0, 0);
      if (s->expr && is_int_constant(s->expr)) {
        if (s->expr->value != 0) {
          emit_statement(f, s->body, T, K);
          write_goto(f, T);
          if (s->flags & STF_BREAK) write_label(f, rec_label, K, 0, 0);
        } else {
          // With a constant 0 the body runs once, so break and continue both mean leaving it and
          // share one label.
          emit_statement(f, s->body, K, K);
          if (s->flags & (STF_BREAK | STF_CONTINUE)) write_label(f, rec_label, K, 0, 0);
        }
        break;
      }
      int X = new_label(f);
      emit_statement(f, s->body, K, X);
      write_label(f, rec_label, K, s->second_line ? s->second_line : s->first_line, 0);
      write_range(f, s, 1);
      writer_file_name(f, s->file);
      emit_condition(f, s->expr, T, false);
      if (s->flags & STF_BREAK) write_label(f, rec_label, X, 0, 0);
      break;
    }
    case ST_FOR: {
      if (s->first) {
        // The range is written only if its end is not before its start.
        if (s->second_line > s->first_line ||
            (s->second_line == s->first_line && s->second_column >= s->first_column))
          write_range(f, s, 2);
        write_expr_record(f, s->first);
      }
      int T = new_label(f), K = new_label(f);
      uint32_t body_line = s->body ? s->body->first_line : 0;
      if (s->expr && !is_int_constant(s->expr)) {
        // S is 0 when the condition is known to hold on entry. The first jump to the test and its
        // label are then both left out, and control runs straight into the body.
        int S = (s->expr->node_flags & NF_TRUE_ON_ENTRY) ? 0 : new_label(f);
        int X = new_label(f);
        if (S) write_goto(f, S);
        write_label(f, rec_label, T, body_line, 0);
        emit_statement(f, s->body, K, X);
        writer_file_name(f, s->file);
        // The step needs a label only if a continue jumps to it. Otherwise a plain line record
        // carries the position.
        if (s->flags & STF_CONTINUE) write_label(f, rec_label, K, s->first_line, 0);
        else write_line(f, s->first_line);
        if (s->step) {
          write_range(f, s, 3);
          write_expr_record(f, s->step);
        }
        if (S) write_label(f, rec_label, S, s->first_line, 1);
        write_range(f, s, 4);
        emit_condition(f, s->expr, T, false);
        if (s->flags & STF_BREAK) write_label(f, rec_label, X, 0, 0);
        break;
      }
      // With a constant 0 the first expression has already been written and is all that remains of
      // the loop.
      if (s->expr && s->expr->value == 0) break;
      write_label(f, rec_label, T, body_line, 0);
      // In this endless form K is the break label, not the continue label as above. Without a
      // step, continue can go straight back to T.
      int K2 = s->step ? new_label(f) : T;
      emit_statement(f, s->body, K2, K);
      if (s->step) {
        if (K2 != T) write_label(f, rec_label, K2, 0, 0);
        write_range(f, s, 3);
        write_expr_record(f, s->step);
      }
      write_goto(f, T);
      if (s->flags & STF_BREAK) write_label(f, rec_label, K, 0, 0);
      break;
    }
    case ST_UNROLLED: {
      if (!(s->flags & STF_UNROLLED) || !s->expr) {
        // a loop kept for a later pass: marks around it (nothing makes this form today)
        int M = new_label(f);
        out(f).u8(rec_loop_mark);
        out(f).u16(uint32_t(M));
        out(f).u8(1);
        emit_statement(f, s->body, C, B);
        out(f).u8(rec_loop_mark);
        out(f).u16(uint32_t(M));
        out(f).u8(0);
        break;
      }
      const UnrolledLoop *u = unrolled_loop_of(f, s);
      int32_t count = s->expr->value;
      // The first expression is written unless it is only the variable's initialisation,
      // which the copies do not need (they read constants).
      bool only_init = u && u->variable && s->first && s->first->op == OP_ASSIGN && s->first->left &&
                       s->first->left->op == OP_LEAF && s->first->left->sym == u->variable;
      if (s->first && !only_init) {
        write_range(f, s, 2);
        write_expr_record(f, s->first);
      }
      // For start 0, direction 1 and count 3 the copies read 0, 1 and 2.
      if (u && u->variable) unrolled_values.push_back({u->variable, u->start});
      for (int32_t i = 0; i < count; ++i) {
        // Each copy is written from the same nodes with no continue or break label, so the body
        // must not break or continue this loop, and a label inside it would be repeated in every
        // copy.
        emit_statement(f, s->body, 0, 0);
        if (u && u->variable) unrolled_values.back().value += u->direction;
      }
      if (u && u->variable) unrolled_values.pop_back();
      // the variable's final value, for what reads it after the loop
      if (s->step && (!u || !u->variable || (u->variable->flags & SF_USED))) {
        write_line(f, s->first_line);
        write_expr_record(f, s->step);
      }
      break;
    }
    case ST_SWITCH: {
      write_range(f, s, 0);
      const type_node *sel = s->expr ? promote_type(f, s->expr->type, false) : &f.t_int;
      // The selector is stored before the switch record, which names only the table label and the
      // operand size.
      write_place_assignment(f, s->expr, sel, st_selector);
      int Q = new_label(f);
      int size = size_class_of(f, sel);
      out(f).u8(size == 1 ? rec_switch8 : size == 2 ? rec_switch16 : rec_switch32);
      out(f).u16(uint32_t(Q));
      int E = new_label(f);
      emit_statement(f, s->body, C, E);
      std::vector<SwitchCase> cases;
      for (symbol_node *c = s->cases; c; c = c->next) {
        statement_node *target = case_target(c);
        // A case without a statement behind it jumps to the end of the switch.
        int label = target ? ensure_label(f, target) : E;
        cases.push_back({c->value, uint16_t(label), c->storage == KW_DEFAULT});
      }
      int end = emit_switch_table(f, Q, E, cases, size);
      // The label is written when the table refers to it for want of a default, or when a break
      // jumps to it.
      if (end || (s->flags & STF_BREAK)) write_label(f, rec_case_label, E, 0, 0);
      break;
    }
    default: break;
  }
}

void emit_function(Front &f, FunctionState &fn) {
  IntermediateWriter &w = writer_of(f);
  flush_data_records(f);
  emit_debug_function(f, fn);
  // In analyser mode the data and debug parts above have still run, but no function record is
  // written.
  if (w.analyser) return;
  w.function = &fn;
  w.file_changed = false;
  Writer &o = w.out;
  symbol_node *fs = fn.function;
  writer_file_name(f, fn.file);
  o.u8(rec_function);
  o.symbol(symbol_operand(f, fs));
  o.u16((fs->space | SP_FUNCTION) & 0xFFFF);
  uint32_t struct_size = 0;
  if (fn.return_type && (fn.return_type->code == T_STRUCT || fn.return_type->code == T_UNION))
    struct_size = size_of_type(f, fn.return_type);
  // Size 0 says that the function does not return a structure or union.
  o.u32(struct_size);
  o.u8(rec_line_range);
  o.u32(fn.first_line);
  o.u32(fn.last_line);
  for (symbol_node *p : fn.params) {
    // The walk stops at the first parameter that did not arrive in a register, so parameters in
    // argument registers must come first in the list.
    if (!p || (p->type && p->type->code == T_VOID) || !(p->flags & SF_IN_ARG_REGISTER)) break;
    o.u8(rec_local);
    bool reg = is_register_storage(p->storage);
    o.type(type_operand(f, p->type, 0));
    o.i32(p->value);
    o.u8(reg ? uint32_t(4 + register_code(p)) : 0u);
  }
  o.u8(rec_locals_end);
  o.u32(fn.parameter_area);
  // An offset of 0 means that no frame is needed, and the record is left out.
  if (fn.lowest_offset != 0) {
    o.u8(rec_frame);
    o.i32(fn.lowest_offset);
  }
  // The register masks stand before the body, so register assignment must be complete when this
  // function is called.
  o.u8(rec_registers);
  o.u32(fn.function_int_mask);
  o.u32(fn.function_float_mask);
  o.u8(makes_calls(f) ? 1 : 0);
  emit_statement(f, fn.body, 0, 0);
  // The body may have ended in another file. With opt.x the function's own file is named again
  // before the end record.
  if (f.opt.x && w.last_file != fn.file) writer_file_name(f, fn.file);
  o.u8(rec_function_end);
  w.alias_number = uint16_t(w.alias_number + 2);
  // The number grows by two for each function and is 16 bits wide: after 65534 it wraps to 0,
  // which this test catches because the count starts at 2.
  if (w.alias_number < 2) report(f, "too many functions with '@' aliases");
  w.function = nullptr;
}
