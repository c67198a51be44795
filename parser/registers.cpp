// Register assignment: which parameters arrive in argument registers, and which locals and
// parameters live in the callee-saved registers. Integer register codes 1-7 stand for r4, r5,
// r6, r7, r8, r10 and r11; with -rr only codes 1-4 exist. Float codes start at 19 (-fr only).
#include "parser/statements.h"

namespace {

// The two marks sit above the 18 float bits and 7 integer bits, so one value tells take_register
// both the candidates and the kind of register.
constexpr unsigned mask_float_file = 0x80000000u;  // register_mask_for: a float-file mask
constexpr unsigned mask_pair = 0x40000000u;        // register_mask_for: a pair is needed
constexpr int first_float_code = 19;

// Without a parser state there are no options, and the helpers below then answer 0 or false.
const ParserOptions *options(const Front &f) { return f.ps ? &f.ps->opt : nullptr; }
int allocation_mode(const Front &f) { return options(f) ? options(f)->a : 0; }
bool reduced_set(const Front &f) { return options(f) && options(f)->rr; }
bool float_registers(const Front &f) { return options(f) && options(f)->fr; }

// Adjacent integer codes that form a pair, lowest first: r8 and r10 (5 and 6) are no pair.
constexpr unsigned pair_patterns[] = {0x03, 0x06, 0x0C, 0x18, 0x60};

bool pair_free(unsigned mask) {
  for (unsigned p : pair_patterns)
    if ((mask & p) == p) return true;
  return false;
}

type_node *without_enum(type_node *t) {
  if (t && t->code == T_ENUM && t->subtype) return t->subtype;
  return t;
}

// Puts the load at the front of the block, or second when asked and the first statement already
// loads an argument-register parameter. It steps over one statement only: after loads of such a P1
// and then P2, a load of P3 gives P1, P3, P2.
statement_node *insert_register_load(Front &f, statement_node *block, tree_node *leaf,
                                     bool after_argument_load) {
  statement_node *load = new_statement(f, ST_REGISTER_LOAD);
  load->expr = leaf;
  load->file = block->file;
  load->first_line = load->last_line = block->first_line;
  statement_node **at = &block->body;
  if (after_argument_load && *at && (*at)->kind == ST_REGISTER_LOAD) {
    const tree_node *l = (*at)->expr;
    if (l && l->sym && (l->sym->flags & SF_IN_ARG_REGISTER)) at = &(*at)->next;
  }
  load->next = *at;
  *at = load;
  return load;
}

}  // namespace

// Makes all registers free again, then goes through the parameters marked for a register. Those
// that cannot keep one, or all of them when the low two allocation bits are clear, fall back to
// ordinary parameters. Without a body only the masks are set.
void reset_registers(Front &f, FunctionState &fn, statement_node *body) {
  fn.function_int_mask = reduced_set(f) ? 0x0F : 0x7F;
  fn.free_int_mask = fn.function_int_mask;
  fn.byte_mask = 0x7F;
  fn.function_float_mask = float_registers(f) ? 0x3FFFF : 0;
  fn.free_float_mask = fn.function_float_mask;
  if (!body) return;
  for (symbol_node *p : fn.params) {
    if (p->storage != SC_REGISTER_PARAMETER) continue;
    if (!(allocation_mode(f) & 0x3) || !keep_parameter_in_register(f, fn, body, p)) {
      p->storage = SC_PARAMETER;
    }
  }
}

// Must run before the first assign_argument_register of a parameter list, as it clears the refusal
// that call leaves behind.
void start_argument_registers(Front &f, FunctionState &fn, unsigned space) {
  // a variable argument list takes every argument from the stack
  fn.arg_int_mask = (space & SP_VOLATILE) ? 0 : 0x0F;
  fn.arg_float_mask = float_registers(f) && fn.arg_int_mask ? 0xFF : 0;
  fn.arg_refused = false;
}

// Called for the parameters in order, since each call uses up bits of the masks. Returns 1 when
// the parameter got its registers, and marks it.
int assign_argument_register(Front &f, FunctionState &fn, type_node *promoted, symbol_node *p) {
  (void)f;
  // Once one parameter is refused all later ones are too, even if registers are left that would
  // fit them.
  if (fn.arg_refused) return 0;
  type_node *t = without_enum(promoted);
  int code = t ? t->code : T_VOID;
  unsigned *mask = &fn.arg_int_mask;
  unsigned pattern = 0;
  if (is_integer_code(code) || code == T_POINTER) {
    pattern = 1;
  } else if (code == T_FLOAT) {
    if (fn.arg_float_mask) {
      mask = &fn.arg_float_mask;
      pattern = 0x5;
    } else {
      pattern = 1;
    }
  } else if (code == T_DOUBLE) {
    if (fn.arg_float_mask) {
      mask = &fn.arg_float_mask;
      pattern = 0x5;
    } else {
      pattern = 0x3;
    }
  }
  if (pattern) {
    // The pattern slides up to the lowest place where all its bits are free. After an int took bit
    // 0 of 0x0F, a double with pattern 0x3 fails there and fits at 0x6, leaving 0x08 for one more
    // int.
    for (unsigned bits = pattern; bits && bits <= *mask; bits <<= 1) {
      if ((*mask & bits) == bits) {
        *mask &= ~bits;
        p->flags |= SF_IN_ARG_REGISTER;
        return 1;
      }
    }
  }
  // Types without a pattern, such as structures, also end here and so close the registers to the
  // parameters after them.
  fn.arg_refused = true;
  return 0;
}

// Narrows the given integer mask to the registers that can hold the type; 0 means none. Nothing is
// taken yet: the result is passed to take_register. In the float cases with -fr the given mask is
// ignored and fn's free float registers are used.
unsigned register_mask_for(Front &f, FunctionState &fn, type_node *t, unsigned mask) {
  t = without_enum(t);
  if (!t) return 0;
  switch (t->code) {
    case T_SHORT: case T_USHORT: case T_INT: case T_UINT: case T_LONG: case T_ULONG:
      return mask;
    case T_CHAR: case T_UCHAR:
      return mask & fn.byte_mask;
    case T_POINTER:
      if ((t->space & SP_CLASS) == SP_TINY) return mask & fn.byte_mask;
      return mask;
    case T_FLOAT:
      if (float_registers(f)) return fn.free_float_mask ? (fn.free_float_mask | mask_float_file) : 0;
      return mask;
    case T_DOUBLE:
      if (float_registers(f)) return fn.free_float_mask ? (fn.free_float_mask | mask_float_file) : 0;
      // The whole mask is returned, not just the pair; take_register picks the pair by the same
      // patterns.
      return pair_free(mask) ? (mask | mask_pair) : 0;
  }
  return 0;
}

// Takes the lowest fitting register out of both the free and the function mask and returns its
// code, or 0 if there is none. Float bit 0 gives code 19, integer bit 0 code 1.
int take_register(FunctionState &fn, unsigned mask) {
  if (mask & mask_float_file) {
    unsigned m = mask & ~mask_float_file;
    for (int bit = 0; bit < 18; ++bit) {
      if (m & (1u << bit)) {
        fn.free_float_mask &= ~(1u << bit);
        fn.function_float_mask &= ~(1u << bit);
        return first_float_code + bit;
      }
    }
    return 0;
  }
  if (mask & mask_pair) {
    unsigned m = mask & ~mask_pair;
    for (unsigned p : pair_patterns) {
      if ((m & p) == p) {
        fn.free_int_mask &= ~p;
        fn.function_int_mask &= ~p;
        // Finds the upper bit of the pair: 0x60 has bits 5 and 6, so the result is code 7.
        int high = 0;
        while ((p >> high) > 1) ++high;
        return high + 1;  // a pair is named by its second register
      }
    }
    return 0;
  }
  for (int bit = 0; bit < 7; ++bit) {
    if (mask & (1u << bit)) {
      fn.free_int_mask &= ~(1u << bit);
      fn.function_int_mask &= ~(1u << bit);
      return bit + 1;
    }
  }
  return 0;
}

int assign_local_register(Front &f, FunctionState &fn, symbol_node *v) {
  // a volatile object stays in memory, where every access really happens
  if ((v->flags & SF_USED) && !(v->space & SP_VOLATILE)) {
    unsigned mask = register_mask_for(f, fn, v->type, fn.free_int_mask);
    bool declared_register = v->storage == SC_REGISTER && !(allocation_mode(f) & 0x1);
    // A variable declared register skips the sharing check unless allocation bit 0 is set; others
    // must pass it.
    if (mask && (declared_register || register_sharing_allows(f, v, mask & 0xFFFF))) {
      if (int code = take_register(fn, mask)) {
        v->storage = SC_REGISTER;
        // The space field now holds the register code, so its volatile bit had to be tested before
        // this point.
        v->space = unsigned(code);
        v->value = 0;
        return 1;
      }
    }
  }
  // A register variable that got none becomes an automatic one, but a register copy keeps its
  // storage class.
  if (v->storage == SC_REGISTER && !(v->flags & SF_REG_COPY)) v->storage = SC_AUTO;
  return 0;
}

// All refusals come before take_register, so a refused parameter leaves the masks as they were. On
// success the block gets a load and the parameter's space becomes its register code.
int keep_parameter_in_register(Front &f, FunctionState &fn, statement_node *block, symbol_node *p) {
  if (!(p->flags & SF_USED) || (p->space & SP_VOLATILE)) return 0;
  bool declared_register = p->storage == SC_REGISTER_PARAMETER;
  // In a function that makes calls a parameter not declared register needs two uses to earn a
  // register, otherwise one.
  uint32_t needed = 1 + (f.call_count ? 1 : 0);
  if (!declared_register && p->use_count < needed) return 0;
  unsigned mask = register_mask_for(f, fn, p->type, fn.free_int_mask);
  if (!mask || !register_sharing_allows(f, p, mask & 0xFFFF)) return 0;
  int code = take_register(fn, mask);
  if (!code) return 0;
  tree_node *leaf = new_tree_node(f, OP_LEAF);
  leaf->sym = p;
  leaf->type = without_enum(p->type);
  leaf->leaf_flags = LF_OBJECT | LF_SYMBOL;
  insert_register_load(f, block, leaf, true);
  p->storage = SC_REGISTER_PARAMETER;
  p->space = unsigned(code);
  return 1;
}

// Here the load fetches the address of the copied symbol into the copy, which is set as its
// target. It goes to the very front of the block, before any parameter loads.
void load_register_copy(Front &f, FunctionState &fn, statement_node *block, symbol_node *copy) {
  (void)fn;
  symbol_node *copied = copy->reg_copy;
  tree_node *leaf = new_tree_node(f, OP_LEAF);
  leaf->sym = copied;
  leaf->type = copy->type;
  leaf->leaf_flags = LF_SYMBOL;  // the address, not the object
  insert_register_load(f, block, leaf, false)->target = copy;
}

// Only the integer registers count, as the copy holds an address.
bool register_copy_possible(FunctionState &fn) { return (fn.free_int_mask & 0x7F) != 0; }
