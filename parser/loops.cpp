// Loop rewriting on the statement trees while a function is read: `while` loops that carry
// their own initialisation and step become `for` loops, leading assignments whose value cannot
// change inside a loop move in front of it, counted loops with constant bounds are unrolled as
// `#pragma unroll` allows, and address computations `base + i * K` in counted loops become
// pointer temporaries ".itmp_%d." stepped along with the loop variable.
//
// Every rewrite here must keep the program's meaning for any input, so each one first proves
// what it needs (the loop variable changes only by its step, nothing stores where a hoisted
// value is read from, the exact number of iterations) and otherwise leaves the loop alone.
#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "parser/parser.h"
#include "parser/statements.h"

namespace {

// An unrolled body is written once per iteration: its size in tree and statement nodes times
// the count stays below this, whatever `#pragma unroll` asks for, so that no pragma can make
// the intermediate file (and the label numbers an unrolled body draws) explode.
constexpr uint64_t max_unrolled_nodes = 1u << 14;
// The number of candidate records strength reduction takes per loop.
constexpr size_t max_reduced_records = 2;
// The work the deferred proof that a loop variable is dead after its loop may do per function;
// beyond it the variable is kept.
constexpr size_t max_deadness_work = 1u << 20;

struct Temporary {
  symbol_node *sym;
  bool in_use;
};

struct PendingRemoval {
  statement_node *loop;
  symbol_node *variable;
  int depth;
};

// A strength-reduced loop whose variable is a local that a store through a pointer or a call
// in the loop could change once its address is taken, which the part of the function not yet
// read may still do: what the loop was before, so that the reduction can be undone.
struct Revocable {
  statement_node *loop;
  symbol_node *variable;
  tree_node *first, *step, *test;
  tree_node test_node;
  std::vector<std::pair<tree_node *, tree_node>> uses;  // each rewritten node and its old value
};

// Per translation unit: the temporary counter. Per function: the temporaries, the unrolled
// loops the writer expands and the loop variables whose removal waits for the whole body.
struct LoopState {
  const Front *owner = nullptr;
  int temporary_number = 0;
  const FunctionState *function = nullptr;
  symbol_node *placeholder = nullptr;
  std::vector<Temporary> temporaries;
  std::unordered_map<const statement_node *, UnrolledLoop> unrolled;
  std::vector<PendingRemoval> pending;
  std::vector<Revocable> revocable;
};
LoopState state;

LoopState &loop_state(Front &f) {
  if (state.owner != &f) {
    state = LoopState{};
    state.owner = &f;
  }
  return state;
}

uint32_t weight(int depth) { return 1 + 2 * uint32_t(depth < 0 ? 0 : depth); }

void lose_uses(symbol_node *s, uint32_t n) {
  s->use_count = s->use_count > n ? s->use_count - n : 0;
}

bool is_symbol_object(const tree_node *e) {
  return e && e->op == OP_LEAF && e->sym && (e->leaf_flags & LF_OBJECT) && (e->leaf_flags & LF_SYMBOL) &&
         !(e->node_flags & NF_UNION_MEMBER);
}

bool is_variable_leaf(const tree_node *e, const symbol_node *v) {
  return is_symbol_object(e) && e->sym == v && e->value == 0;
}

bool is_local_storage(const symbol_node *s) {
  return s->storage == SC_AUTO || s->storage == SC_REGISTER || s->storage == SC_PARAMETER ||
         s->storage == SC_REGISTER_PARAMETER;
}

bool is_static_storage(const symbol_node *s) {
  return (s->flags & SF_FILE_SCOPE) || s->storage == SC_STATIC || s->storage == SC_EXTERN ||
         s->storage == SC_NONE || s->storage == SC_ALIAS;
}

// Operators the walks here know. Anything else (a node a later pass invents) makes a loop
// ineligible for every rewrite: what it holds cannot be proved unchanged.
bool known_operator(int op) {
  switch (op) {
    case OP_LEAF: case OP_COMMA: case OP_COND: case OP_POSTINC: case OP_POSTDEC: case OP_ARG:
    case OP_CAST: case OP_CALL: case OP_NEG: case OP_DEREF: case OP_ADDR: case OP_NOT:
    case OP_COMPL: case OP_DIV: case OP_MOD: case OP_SHL: case OP_SHR: case OP_XOR: case OP_OR:
    case OP_LT: case OP_GE: case OP_GT: case OP_LE: case OP_EQ: case OP_NE: case OP_ANDAND:
    case OP_OROR: case OP_ASSIGN: case OP_ADD: case OP_SUB: case OP_MUL: case OP_AND:
      return true;
  }
  return is_compound_assignment(op);
}

bool is_store(int op) {
  return op == OP_ASSIGN || is_compound_assignment(op) || op == OP_POSTINC || op == OP_POSTDEC;
}

// ---------------------------------------------------------------------------------------------
// What a loop's statements do, gathered in one walk.

struct Facts {
  const symbol_node *variable = nullptr;
  bool reads_variable = false;
  bool assigns_variable = false;
  bool mentions_variable = false;
  bool calls = false;
  bool unknown = false;            // an operator or statement kind the walk does not know
  bool stores_indirect = false;    // a store whose target is not a plain local variable
  bool has_goto = false, has_break = false, has_continue = false, has_switch = false;
  bool has_asm = false, has_label = false, has_return = false;
  uint64_t nodes = 0;
};

void tree_facts(const tree_node *e, Facts &k, bool target) {
  while (e) {
    ++k.nodes;
    if (!known_operator(e->op)) {
      k.unknown = true;
      return;
    }
    if (e->op == OP_LEAF) {
      if (e->sym && e->sym == k.variable) {
        k.mentions_variable = true;
        if (!target) k.reads_variable = true;
      }
      return;
    }
    if (e->op == OP_CALL) k.calls = true;
    if (is_store(e->op)) {
      const tree_node *l = e->left;
      if (is_symbol_object(l)) {
        if (l->sym == k.variable) {
          k.assigns_variable = true;
          k.mentions_variable = true;
          if (e->op != OP_ASSIGN) k.reads_variable = true;
        }
        if (!is_local_storage(l->sym) || (l->sym->flags & SF_ADDRESS_TAKEN) ||
            (l->sym->space & SP_VOLATILE))
          k.stores_indirect = true;
      } else {
        k.stores_indirect = true;
        tree_facts(l, k, false);
      }
      e = e->right;
      target = false;
      continue;
    }
    if (e->op == OP_ADDR) {
      // &v reads nothing, but v may then change behind the walk's back: treat as a store
      if (e->left && e->left->op == OP_LEAF && e->left->sym == k.variable && k.variable) {
        k.assigns_variable = k.reads_variable = k.mentions_variable = true;
      }
    }
    tree_facts(e->left, k, false);
    if (e->op == OP_COND) tree_facts(e->middle, k, false);
    e = e->right;
    target = false;
  }
}

void statement_facts(const statement_node *s, Facts &k);

void statement_list_facts(const statement_node *s, Facts &k) {
  for (; s; s = s->next) statement_facts(s, k);
}

void statement_facts(const statement_node *s, Facts &k) {
  if (!s) return;
  ++k.nodes;
  if (s->label || (s->flags & (STF_LABELLED | STF_CASE_LABEL))) k.has_label = true;
  switch (s->kind) {
    case ST_EXPRESSION: case ST_PENDING_INIT:
      tree_facts(s->expr, k, false);
      break;
    case ST_BLOCK: case ST_BLOCK_WITH_END:
      tree_facts(s->expr, k, false);
      statement_list_facts(s->body, k);
      break;
    case ST_ASM:
      k.has_asm = true;
      break;
    case ST_BREAK: k.has_break = true; break;
    case ST_CONTINUE: k.has_continue = true; break;
    case ST_GOTO:
      k.has_goto = true;
      tree_facts(s->expr, k, false);
      break;
    case ST_RETURN:
      k.has_return = true;
      tree_facts(s->expr, k, false);
      break;
    case ST_IF:
      tree_facts(s->expr, k, false);
      statement_facts(s->body, k);
      statement_facts(s->other, k);
      break;
    case ST_DO: case ST_WHILE:
      tree_facts(s->expr, k, false);
      statement_facts(s->body, k);
      break;
    case ST_FOR: case ST_UNROLLED: {
      tree_facts(s->first, k, false);
      tree_facts(s->expr, k, false);
      tree_facts(s->step, k, false);
      uint64_t before = k.nodes;
      statement_facts(s->body, k);
      if (s->kind == ST_UNROLLED && (s->flags & STF_UNROLLED) && s->expr) {
        // an unrolled loop is written as often as its count: its size is the copies' size
        uint64_t body = k.nodes - before, count = uint64_t(uint32_t(s->expr->value));
        uint64_t copies = body * count;
        if (count && copies / count != body) copies = UINT64_MAX / 2;
        k.nodes = std::min<uint64_t>(before + copies, UINT64_MAX / 2);
      }
      break;
    }
    case ST_SWITCH:
      k.has_switch = true;
      tree_facts(s->expr, k, false);
      statement_facts(s->body, k);
      break;
    default:
      k.unknown = true;
      break;
  }
}

// Facts of a whole loop (its own test, first expression and step included).
Facts loop_facts(const statement_node *loop, const symbol_node *v) {
  Facts k;
  k.variable = v;
  statement_facts(loop, k);
  return k;
}

// Facts of the body alone, with breaks and continues that leave an inner loop or switch not
// counted as leaving this one.
Facts body_facts(const statement_node *body, const symbol_node *v) {
  Facts k;
  k.variable = v;
  statement_facts(body, k);
  return k;
}

bool mentions(const tree_node *e, const symbol_node *v) {
  Facts k;
  k.variable = v;
  tree_facts(e, k, false);
  return k.mentions_variable || k.unknown;
}

// ---------------------------------------------------------------------------------------------
// Tree building

tree_node *symbol_leaf_of(Front &f, symbol_node *s) {
  tree_node *l = new_tree_node(f, OP_LEAF);
  l->sym = s;
  l->type = s->type;
  l->leaf_flags = LF_OBJECT | LF_SYMBOL;
  return l;
}

tree_node *node2(Front &f, int op, type_node *t, tree_node *l, tree_node *r) {
  tree_node *n = new_tree_node(f, op);
  n->type = t;
  n->left = l;
  n->right = r;
  return n;
}

// `a, b` (either may be null).
tree_node *join(Front &f, tree_node *a, tree_node *b) {
  if (!a) return b;
  if (!b) return a;
  return node2(f, OP_COMMA, b->type, a, b);
}

tree_node *copy_tree(Front &f, const tree_node *e, const symbol_node *v, const tree_node *with) {
  if (!e) return nullptr;
  if (v && e->op == OP_LEAF && e->sym == v && (e->leaf_flags & LF_OBJECT)) {
    tree_node *c = new_tree_node(f, OP_LEAF);
    *c = *with;
    c->link = nullptr;
    return c;
  }
  tree_node *c = new_tree_node(f, e->op);
  tree_node *keep = c->link;
  *c = *e;
  c->link = keep;
  c->left = copy_tree(f, e->left, v, with);
  c->middle = e->op == OP_COND ? copy_tree(f, e->middle, v, with) : e->middle;
  c->right = copy_tree(f, e->right, v, with);
  return c;
}

// The elements of a top-level comma chain, in evaluation order.
void comma_elements(tree_node *e, std::vector<tree_node **> &out, tree_node **slot) {
  if (!e) return;
  if (e->op == OP_COMMA) {
    comma_elements(e->left, out, &e->left);
    comma_elements(e->right, out, &e->right);
    return;
  }
  out.push_back(slot);
}

// Rebuilds a comma chain from the elements left (null slots dropped).
tree_node *rebuild_chain(Front &f, const std::vector<tree_node *> &parts) {
  tree_node *e = nullptr;
  for (tree_node *p : parts) e = join(f, e, p);
  return e;
}

// The assignment `v = x` among the top-level elements of a first expression that nothing after
// it in that expression touches (neither v nor, when x is a variable, x). Null when none.
tree_node **initial_assignment(tree_node *&first, const symbol_node *v) {
  std::vector<tree_node **> parts;
  comma_elements(first, parts, &first);
  for (size_t i = parts.size(); i-- > 0;) {
    tree_node *e = *parts[i];
    if (e->op == OP_ASSIGN && is_variable_leaf(e->left, v)) {
      const tree_node *x = e->right;
      for (size_t j = i + 1; j < parts.size(); ++j) {
        if (mentions(*parts[j], v)) return nullptr;
        if (x && x->op == OP_LEAF && x->sym && mentions(*parts[j], x->sym)) return nullptr;
      }
      return parts[i];
    }
    if (mentions(e, v)) return nullptr;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Loop variables

// The variable of a step `v += 1` or `v -= 1` on an integer variable; direction +1 or -1.
symbol_node *counted_variable(const tree_node *step, int *direction) {
  if (!step || (step->op != OP_ADD_ASSIGN && step->op != OP_SUB_ASSIGN)) return nullptr;
  const tree_node *l = step->left, *r = step->right;
  if (!is_symbol_object(l) || l->value != 0 || !l->type || !is_integer_code(l->type->code) ||
      is_bitfield_code(l->type->code))
    return nullptr;
  if (!r || !is_int_constant(r) || r->value != 1) return nullptr;
  if (direction) *direction = step->op == OP_ADD_ASSIGN ? 1 : -1;
  return l->sym;
}

// A variable that only the loop's step changes: not volatile, its address never taken, and
// not visible to other code when the loop calls out or stores through a pointer.
bool only_step_changes(const symbol_node *v, const Facts &loop) {
  if (v->space & SP_VOLATILE) return false;
  if (v->flags & SF_ADDRESS_TAKEN) return false;
  if (is_static_storage(v) && (loop.calls || loop.stores_indirect)) return false;
  if (!is_local_storage(v) && !is_static_storage(v)) return false;
  return !loop.assigns_variable && !loop.unknown;
}

struct Range {
  int64_t low, high;
};

Range range_of(Front &f, const type_node *t) {
  uint32_t bits = size_of_type(f, t) * 8;
  if (bits == 0 || bits > 32) bits = 32;
  if (is_unsigned_code(t->code)) return Range{0, (int64_t(1) << bits) - 1};
  return Range{-(int64_t(1) << (bits - 1)), (int64_t(1) << (bits - 1)) - 1};
}

// The value of a constant assigned to a variable of type t.
int64_t value_in(Front &f, int32_t value, const type_node *t) {
  int32_t v = truncate_value(f, value, t);
  if (is_unsigned_code(t->code) && size_of_type(f, t) >= 4) return int64_t(uint32_t(v));
  return v;
}

bool compares_unsigned(const tree_node *test) {
  const type_node *l = test->left ? test->left->type : nullptr;
  const type_node *r = test->right ? test->right->type : nullptr;
  auto wide_unsigned = [](const type_node *t) {
    return t && (t->code == T_UINT || t->code == T_ULONG || t->code == T_POINTER);
  };
  return wide_unsigned(l) || wide_unsigned(r);
}

bool relation_holds(int op, int64_t a, int64_t b) {
  switch (op) {
    case OP_LT: return a < b;
    case OP_LE: return a <= b;
    case OP_GT: return a > b;
    case OP_GE: return a >= b;
    case OP_EQ: return a == b;
    case OP_NE: return a != b;
  }
  return false;
}

// Relations a counted loop may end by, per direction (the forms whose count is a difference).
bool relation_allowed(int op, int direction, bool start_equals_bound) {
  if (op == OP_EQ) return start_equals_bound;
  if (direction > 0) return op == OP_LT || op == OP_LE || op == OP_NE;
  return op == OP_GT || op == OP_GE || op == OP_NE;
}

// The exact number of iterations of `v = start; v op bound; v += direction` with v of type t
// compared as the relation compares, when the loop ends within `limit` iterations without v
// leaving its type's range (a step that wraps never ends the loop the way the count says).
// Returns false when it does not.
bool exact_count(Front &f, const tree_node *test, const type_node *t, int64_t start, int direction,
                 uint64_t limit, uint64_t *count, int64_t *final_value) {
  Range r = range_of(f, t);
  if (start < r.low || start > r.high) return false;
  bool uns = compares_unsigned(test);
  int64_t bound = uns ? int64_t(uint32_t(test->right->value)) : int64_t(test->right->value);
  auto compared = [&](int64_t v) { return uns ? int64_t(uint32_t(uint64_t(v))) : v; };
  int64_t v = start;
  uint64_t n = 0;
  while (relation_holds(test->op, compared(v), bound)) {
    if (++n > limit) return false;
    v += direction;
    if (v < r.low || v > r.high) return false;
  }
  *count = n;
  *final_value = v;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Unrolling

bool unroll(Front &f, FunctionState &fn, statement_node *loop, symbol_node *v, int direction,
            int operations, const Facts &body, int depth) {
  (void)fn;
  tree_node *test = loop->expr;
  if (!test || !is_relation(test->op) || !is_variable_leaf(test->left, v) || !test->right ||
      !is_int_constant(test->right))
    return false;
  if (!loop->first) return false;
  tree_node **init_slot = initial_assignment(loop->first, v);
  if (!init_slot) return false;
  tree_node *init = *init_slot;
  if (!init->right || !is_int_constant(init->right)) return false;
  if (operations <= 0) return false;
  if ((loop->flags & (STF_BREAK | STF_CONTINUE | STF_GOTO_INSIDE)) || body.has_goto || body.unknown ||
      body.has_label || body.has_switch)
    return false;
  // A return inside the body leaves the loop before the variable gets its final value, and
  // the copies do not store the values they read: a variable that outlives the function must
  // keep its loop.
  if (body.has_return && !is_local_storage(v)) return false;
  // A local whose address the rest of the function may still take could be changed through
  // a pointer while the loop runs again (an enclosing loop, a jump back): the unrolled copies
  // and the final value recorded as known could not be undone then.
  if (body.stores_indirect && depth > 1) return false;
  if (body.stores_indirect && f.function)
    for (const symbol_node *l = f.function->labels; l; l = l->next)
      if (l->flags & SF_LABEL_DEFINED) return false;
  int64_t start = value_in(f, init->right->value, v->type);
  int64_t bound = test->right->value;
  if (!relation_allowed(test->op, direction, start == bound)) return false;
  int unroll_count = f.ps ? pragma_unroll_count(*f.ps) : 0;
  uint64_t limit = unroll_count > 0 ? uint64_t(unroll_count) / uint64_t(operations) : 0;
  if (limit < 1) limit = 1;
  uint64_t size = body.nodes ? body.nodes : 1;
  uint64_t cap = max_unrolled_nodes / size;
  if (cap < 1) cap = 1;
  if (limit > cap) limit = cap;
  uint64_t count = 0;
  int64_t final_value = 0;
  if (!exact_count(f, test, v->type, start, direction, limit, &count, &final_value)) return false;
  // a repeated assembly block repeats its labels
  if (body.has_asm && count > 1) return false;

  loop->kind = ST_UNROLLED;
  loop->flags |= STF_UNROLLED;
  loop->expr = make_leaf_constant(f, int32_t(count), &f.t_int);
  tree_node *final_store = node2(f, OP_ASSIGN, init->type, symbol_leaf_of(f, v),
                                 make_leaf_constant(f, int32_t(final_value), init->right->type));
  final_store->left->leaf_flags |= LF_INIT_STORE;
  final_store->left->type = init->left->type;
  loop->step = final_store;
  loop_state(f).unrolled[loop] = UnrolledLoop{v, int32_t(start), direction};
  // the test no longer reads v; the step no longer changes it
  // v keeps its used mark: its first expression may still be written, and a leaf of a local
  // that lost the mark would be written as an external name
  lose_uses(v, 2 * weight(depth));
  f.operator_count += int(count > 0 ? count - 1 : 0) * operations;
  if (!f.opt.cp) record_known_value(f, final_store, final_store->right);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Hoisting

struct HoistContext {
  Front &f;
  uint32_t stamp;
  bool calls;
  bool stores_indirect;
  const tree_node *test;  // for loops: the test, which a hoisted target must not be read by
};

bool hoistable(HoistContext &c, const tree_node *e);

bool invariant(HoistContext &c, const tree_node *e) {
  if (!e) return true;
  if (!known_operator(e->op)) return false;
  switch (e->op) {
    case OP_LEAF: {
      const symbol_node *s = e->sym;
      if (!s) return true;
      if (!(e->leaf_flags & LF_OBJECT)) return true;  // an address does not change
      if ((s->space & SP_VOLATILE) || (s->flags & SF_ADDRESS_TAKEN)) return false;
      if (s->assign_stamp > c.stamp) return false;
      if (c.calls && is_static_storage(s)) return false;
      // an element of an array or structure, or a variable other code can reach, may be what
      // a store through a pointer or an element in the loop changes (`k = a[0]; a[i] = k;`)
      if (c.stores_indirect && (!is_local_storage(s) || !s->type || s->type->code == T_ARRAY ||
                                s->type->code == T_STRUCT || s->type->code == T_UNION || e->value != 0))
        return false;
      return true;
    }
    case OP_ASSIGN:
      return hoistable(c, e);
    case OP_COMMA:
      return hoistable(c, e->left) && hoistable(c, e->right);
    case OP_CALL: case OP_POSTINC: case OP_POSTDEC:
      return false;
    case OP_DEREF: {
      // memory the loop may store to (through any pointer or array element) or that a call
      // may change is read anew each time
      if (c.calls || c.stores_indirect) return false;
      const type_node *t = e->left && e->left->type ? e->left->type : nullptr;
      if (t && t->code == T_POINTER && (t->space & SP_VOLATILE)) return false;
      return invariant(c, e->left);
    }
    default:
      break;
  }
  if (is_compound_assignment(e->op)) return false;
  return invariant(c, e->left) && (e->op != OP_COND || invariant(c, e->middle)) &&
         invariant(c, e->right);
}

bool hoistable(HoistContext &c, const tree_node *e) {
  if (!e) return false;
  if (e->op == OP_COMMA) return hoistable(c, e->left) && hoistable(c, e->right);
  if (e->op != OP_ASSIGN) return false;
  const tree_node *x = e->left;
  if (!is_symbol_object(x)) return false;
  const symbol_node *s = x->sym;
  if ((s->space & SP_VOLATILE) || (s->flags & SF_ADDRESS_TAKEN)) return false;
  if (s->type && (s->type->code == T_STRUCT || s->type->code == T_UNION)) return false;
  // first assigned in the loop, and declared before it: a local of the body's own blocks
  // lives only there (an array's initial copy moved out would name a local laid out nowhere)
  if (s->previous_assign_stamp >= c.stamp || s->declared_stamp >= c.stamp) return false;
  if (c.calls && is_static_storage(s)) return false;
  if (!is_local_storage(s) && !is_static_storage(s)) return false;
  if (c.test && mentions(c.test, s)) return false;
  return invariant(c, e->right);
}

void count_hoisted(Front &f, tree_node *e, uint32_t stamp) {
  if (!e) return;
  if (e->op == OP_LEAF) {
    if (e->sym) lose_uses(e->sym, 2);
    return;
  }
  if (e->op != OP_COMMA) --f.operator_count;
  if (e->op == OP_ASSIGN && is_symbol_object(e->left)) e->left->sym->assign_stamp = stamp - 1;
  count_hoisted(f, e->left, stamp);
  if (e->op == OP_COND) count_hoisted(f, e->middle, stamp);
  count_hoisted(f, e->right, stamp);
}

bool is_plain_expression_statement(const statement_node *s) {
  return s && s->kind == ST_EXPRESSION && s->expr && !s->label &&
         !(s->flags & (STF_LABELLED | STF_CASE_LABEL | STF_UNREACHABLE));
}

// ---------------------------------------------------------------------------------------------
// Strength reduction

struct Use {
  tree_node *add;  // the `B + I` node
  int depth;
  unsigned form;
  int32_t offset;  // kind 1: the base's offset; kind 2: the split-off constant
};

struct Record {
  int kind;
  unsigned form;
  tree_node *representative;  // the `B + I` node
  const tree_node *base;
  const tree_node *index;     // the index without the split-off offset (kind 2)
  const tree_node *core;      // the index without its scale
  int64_t stride;
  bool plain_leaf;            // the index is v itself
  int32_t offset;
  int weight = 0;
  std::vector<Use> uses;
  symbol_node *temporary = nullptr;
};

struct Reducer {
  Front &f;
  symbol_node *v;
  uint32_t stamp;
  HoistContext inv;
  std::vector<Record> records;
  bool failed = false;

  bool is_v(const tree_node *e) const { return is_variable_leaf(e, v); }

  // core: v, v + inv (0x1), inv + v (0x2)
  bool core_form(const tree_node *e, unsigned *form) {
    if (is_v(e)) return true;
    if (e && e->op == OP_ADD) {
      if (is_v(e->left) && !mentions(e->right, v) && invariant(inv, e->right)) {
        *form |= 0x1;
        return true;
      }
      if (is_v(e->right) && !mentions(e->left, v) && invariant(inv, e->left)) {
        *form |= 0x2;
        return true;
      }
    }
    return false;
  }

  void examine(tree_node *add, int depth) {
    const tree_node *b = add->left, *i = add->right;
    if (!b || !i || !i->type || !is_integer_code(i->type->code)) return;
    int kind = 0;
    if (b->op == OP_LEAF && b->sym && !(b->leaf_flags & LF_OBJECT)) kind = 1;
    else if (!mentions(b, v) && invariant(inv, b)) kind = 2;
    unsigned form = 0;
    int32_t offset = kind == 1 ? b->value : 0;
    const tree_node *index = i;
    if (kind == 2 && i->op == OP_ADD && i->right && is_int_constant(i->right)) {
      form |= 0x8;
      offset = i->right->value;
      index = i->left;
    }
    const tree_node *core = index;
    int64_t stride = 1;
    if ((index->op == OP_MUL || index->op == OP_SHL) && index->right && is_int_constant(index->right)) {
      int32_t k = index->right->value;
      if (index->op == OP_SHL && (k < 0 || k > 30)) return;
      stride = index->op == OP_MUL ? int64_t(k) : int64_t(1) << k;
      form |= 0x4;
      core = index->left;
    }
    if (!core_form(core, &form)) return;
    bool plain = core == index && is_v(index);
    if (kind == 0 && plain) return;
    // only int-sized indexes step exactly with the temporary (a narrower one would wrap)
    if (size_of_type(f, i->type) != 4 || size_of_type(f, core->type) != 4) return;
    for (Record &r : records) {
      if (r.kind != kind) continue;
      bool same = false;
      if (kind == 1) same = r.base->sym == b->sym && trees_equal(f, const_cast<tree_node *>(r.index),
                                                                 const_cast<tree_node *>(index), false);
      else if (kind == 2)
        same = trees_equal(f, const_cast<tree_node *>(r.base), const_cast<tree_node *>(b), false) &&
               trees_equal(f, const_cast<tree_node *>(r.index), const_cast<tree_node *>(index), false);
      else
        same = trees_equal(f, const_cast<tree_node *>(r.index), const_cast<tree_node *>(i), false);
      if (!same) continue;
      if (kind != 0 && !types_equal(f, r.representative->type, add->type)) continue;
      r.uses.push_back(Use{add, depth, form, offset});
      r.weight += (plain || kind == 0) ? 1 : 2;
      if (kind != 0 && offset < r.offset) {
        r.representative = add;
        r.base = b;
        r.offset = offset;
      }
      return;
    }
    Record r;
    r.kind = kind;
    r.form = form;
    r.representative = add;
    r.base = b;
    r.index = kind == 0 ? i : index;
    r.core = core;
    r.stride = stride;
    r.plain_leaf = plain;
    r.offset = offset;
    r.weight = (plain || kind == 0) ? 1 : 2;
    r.uses.push_back(Use{add, depth, form, offset});
    records.push_back(std::move(r));
  }

  void tree(tree_node *e, int depth) {
    while (e) {
      if (e->op == OP_ADD && e->type && e->type->code == T_POINTER) examine(e, depth);
      if (e->op == OP_LEAF) return;
      tree(e->left, depth);
      if (e->op == OP_COND) tree(e->middle, depth);
      e = e->right;
    }
  }

  void statement(statement_node *s, int depth) {
    for (; s; s = s->next) {
      switch (s->kind) {
        case ST_BLOCK: case ST_BLOCK_WITH_END:
          tree(s->expr, depth);
          statement(s->body, depth);
          break;
        case ST_IF:
          tree(s->expr, depth);
          statement(s->body, depth);
          statement(s->other, depth);
          break;
        case ST_DO: case ST_WHILE:
          tree(s->expr, depth + 1);
          statement(s->body, depth + 1);
          break;
        case ST_FOR: case ST_UNROLLED:
          tree(s->first, depth);
          tree(s->expr, depth + 1);
          tree(s->step, depth + 1);
          statement(s->body, depth + 1);
          break;
        case ST_SWITCH:
          tree(s->expr, depth);
          statement(s->body, depth);
          break;
        default:
          tree(s->expr, depth);
          break;
      }
    }
  }
};

void subtract_tree_uses(tree_node *e, uint32_t n) {
  if (!e) return;
  if (e->op == OP_LEAF) {
    if (e->sym) lose_uses(e->sym, n);
    return;
  }
  subtract_tree_uses(e->left, n);
  if (e->op == OP_COND) subtract_tree_uses(e->middle, n);
  subtract_tree_uses(e->right, n);
}

// ---------------------------------------------------------------------------------------------
// The deferred removal: is v dead when its loop ends? A forward scan over what follows the
// loop: every path must assign v before reading it, or end the function without reading it.

enum Effect { TRANSPARENT, KILLS, READS };

struct DeadScan {
  const symbol_node *v = nullptr;
  size_t work = 0;
  std::unordered_map<const statement_node *, std::pair<statement_node *, statement_node *>> parent;
  // parent[s] = {the statement that holds s, the list s stands in (first of the list)}

  bool over_budget() { return ++work > max_deadness_work; }

  void index(statement_node *s, statement_node *holder) {
    for (; s; s = s->next) {
      if (over_budget()) return;
      parent[s] = {holder, nullptr};
      switch (s->kind) {
        case ST_BLOCK: case ST_BLOCK_WITH_END: index(s->body, s); break;
        case ST_IF: index(s->body, s); index(s->other, s); break;
        case ST_DO: case ST_WHILE: case ST_FOR: case ST_UNROLLED: case ST_SWITCH: index(s->body, s); break;
        default: break;
      }
    }
  }

  Effect tree_effect(const tree_node *e) {
    if (!e) return TRANSPARENT;
    work += 1;
    // `v = x` first in evaluation order (x not reading v) kills
    const tree_node *first = e;
    while (first->op == OP_COMMA) first = first->left;
    if (first->op == OP_ASSIGN && is_variable_leaf(first->left, v) && !mentions(first->right, v))
      return KILLS;
    if (e->op == OP_COMMA) {
      Effect l = tree_effect(e->left);
      if (l != TRANSPARENT) return l;
      return tree_effect(e->right);
    }
    return mentions(e, v) ? READS : TRANSPARENT;
  }

  Effect sequence(const statement_node *s) {
    for (; s; s = s->next) {
      if (over_budget()) return READS;
      Effect e = one(s);
      if (e != TRANSPARENT) return e;
    }
    return TRANSPARENT;
  }

  Effect one(const statement_node *s) {
    if (s->flags & STF_UNREACHABLE) return TRANSPARENT;
    switch (s->kind) {
      case ST_EXPRESSION: case ST_PENDING_INIT:
        return tree_effect(s->expr);
      case ST_BLOCK:
        return sequence(s->body);
      case ST_RETURN:
        return s->expr && mentions(s->expr, v) ? READS : KILLS;
      case ST_IF: {
        Effect c = tree_effect(s->expr);
        if (c == KILLS) return KILLS;
        if (c == READS) return READS;
        Effect a = sequence_of(s->body), b = s->other ? sequence_of(s->other) : TRANSPARENT;
        if (a == READS || b == READS) return READS;
        if (a == KILLS && b == KILLS) return KILLS;
        return TRANSPARENT;
      }
      case ST_FOR: case ST_UNROLLED: {
        Effect first = tree_effect(s->first);
        if (first != TRANSPARENT) return first;
        if (mentions_anywhere(s)) return READS;
        return leaves_only_at_end(s) ? TRANSPARENT : READS;
      }
      default:
        if (mentions_anywhere(s)) return READS;
        return leaves_only_at_end(s) ? TRANSPARENT : READS;
    }
  }

  Effect sequence_of(const statement_node *s) { return s ? one_list(s) : TRANSPARENT; }
  Effect one_list(const statement_node *s) { return one(s); }

  bool mentions_anywhere(const statement_node *s) {
    Facts k;
    k.variable = v;
    statement_facts(s, k);
    work += size_t(k.nodes);
    return k.mentions_variable || k.unknown;
  }

  // No jump leaves the statement except to its own end or out of the function.
  bool leaves_only_at_end(const statement_node *s) {
    Facts k;
    k.variable = v;
    statement_facts(s, k);
    work += size_t(k.nodes);
    if (k.has_goto || k.unknown) return false;
    if (s->kind == ST_BREAK || s->kind == ST_CONTINUE) return false;
    if ((k.has_break || k.has_continue) && s->kind != ST_FOR && s->kind != ST_WHILE &&
        s->kind != ST_DO && s->kind != ST_UNROLLED && s->kind != ST_SWITCH)
      return false;
    if (k.has_continue && s->kind == ST_SWITCH) return false;
    return true;
  }

  // What happens after statement s finishes (on every path), up to the function's end.
  Effect after(const statement_node *s) {
    while (s) {
      if (over_budget()) return READS;
      Effect e = sequence(s->next);
      if (e != TRANSPARENT) return e;
      auto it = parent.find(s);
      if (it == parent.end()) return READS;
      statement_node *holder = it->second.first;
      if (!holder) return TRANSPARENT;  // the end of the function
      switch (holder->kind) {
        case ST_BLOCK: case ST_IF: case ST_BLOCK_WITH_END:
          s = holder;
          break;
        case ST_FOR: case ST_UNROLLED: {
          // the step and the test run next, then the body again or what follows the loop
          Effect st = tree_effect(holder->step);
          if (st != TRANSPARENT) return st == KILLS ? KILLS : READS;
          if (holder->expr && mentions(holder->expr, v)) return READS;
          Effect again = sequence(holder->body);
          if (again == READS) return READS;
          s = holder;
          break;
        }
        case ST_WHILE: case ST_DO: {
          if (holder->expr && mentions(holder->expr, v)) return READS;
          Effect again = sequence(holder->body);
          if (again == READS) return READS;
          s = holder;
          break;
        }
        default:
          return READS;
      }
    }
    return READS;
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------

const UnrolledLoop *unrolled_loop_of(Front &f, const statement_node *loop) {
  LoopState &st = loop_state(f);
  auto it = st.unrolled.find(loop);
  return it == st.unrolled.end() ? nullptr : &it->second;
}

void reset_loop_temporaries(Front &f, FunctionState &fn) {
  LoopState &st = loop_state(f);
  st.function = &fn;
  st.temporaries.clear();
  st.unrolled.clear();
  st.pending.clear();
  st.revocable.clear();
  st.placeholder = nullptr;
  if (f.ps && f.ps->opt.sr) return;  // no temporary will be made
  // The placeholder stands where the outermost block's locals start, so temporaries made
  // while inner blocks are open join the outermost block's list.
  st.placeholder = make_loop_temporary(f, nullptr);
}

symbol_node *make_loop_temporary(Front &f, type_node *type) {
  LoopState &st = loop_state(f);
  FunctionState *fn = f.function.get();
  if (type) {
    uint32_t size = size_of_type(f, type);
    for (Temporary &t : st.temporaries) {
      if (t.in_use || size_of_type(f, t.sym->type) != size) continue;
      t.in_use = true;
      t.sym->type = type;
      t.sym->use_count += 1;
      t.sym->flags |= SF_USED;
      return t.sym;
    }
  }
  char name[32];
  std::snprintf(name, sizeof name, ".itmp_%d.", ++st.temporary_number);
  const Name *n = intern_name(f, name, int(std::char_traits<char>::length(name)));
  type_node *t = type ? type : pointer_to(f, &f.t_int, 0);
  symbol_node *s = nullptr;
  if (!type || !st.placeholder) {
    s = new_symbol(f, &f.locals, n, SC_AUTO, t);
  } else {
    s = new_symbol(f, nullptr, n, SC_AUTO, t);
    s->next = st.placeholder->next;
    st.placeholder->next = s;
  }
  s->flags |= SF_DECLARED;
  s->space = apply_default_space(f, 0, SC_AUTO, t->code, false, false);
  s->assign_stamp = f.assign_stamp;
  if (type) {
    s->use_count = 1;
    s->flags |= SF_USED;
    st.temporaries.push_back(Temporary{s, true});
  }
  (void)fn;
  return s;
}

void release_loop_temporaries(Front &f) {
  for (Temporary &t : loop_state(f).temporaries) t.in_use = false;
}

bool while_to_for(Front &f, FunctionState &fn, statement_node *w, statement_node *prev) {
  (void)fn;
  if (!w || !prev || w->kind != ST_WHILE || prev->kind != ST_EXPRESSION) return false;
  tree_node *init = prev->expr;
  if (!init || init->op != OP_ASSIGN || !w->body) return false;
  // `continue` goes to the test in a while loop but to the step in a for loop; a label on the
  // loop would be entered without the initialisation that now belongs to it
  if (w->flags & (STF_CONTINUE | STF_LABELLED | STF_CASE_LABEL)) return false;
  if (w->label) return false;
  statement_node *body = w->body;
  statement_node *last = body, *before_last = nullptr;
  if (body->kind == ST_BLOCK) {
    last = body->body;
    if (!last) return false;
    while (last->next) {
      before_last = last;
      last = last->next;
    }
  }
  if (last->kind != ST_EXPRESSION || !last->expr || last->label ||
      (last->flags & (STF_LABELLED | STF_CASE_LABEL)))
    return false;
  tree_node *step = last->expr;
  if (step->op != OP_ADD_ASSIGN && step->op != OP_SUB_ASSIGN) return false;
  if (!trees_equal(f, step->left, init->left, false)) return false;
  // the step leaves the block: it may not name the block's own locals
  if (body->kind == ST_BLOCK)
    for (symbol_node *l = body->locals; l; l = l->next)
      if (mentions(step, l)) return false;
  if (body->kind == ST_BLOCK) {
    // the block's locals are detached only when the block ends, which it has
    if (before_last) before_last->next = nullptr;
    else body->body = nullptr;
  } else {
    last->expr = nullptr;
  }
  w->kind = ST_FOR;
  w->first = init;
  w->step = step;
  prev->expr = nullptr;
  w->second_line = w->first_line;
  w->second_column = w->first_column;
  w->first_line = prev->first_line;
  w->first_column = prev->first_column;
  w->third_line = last->first_line;
  w->third_column = last->first_column;
  return true;
}

statement_node *hoist_invariants(Front &f, FunctionState &fn, statement_node *loop, uint32_t stamp,
                                 bool has_calls) {
  if (!loop || !loop->body) return nullptr;
  if (loop->kind == ST_FOR) {
    if (!loop->expr || !loop->first || loop_test_at_entry(f, loop->first, loop->expr) != 2) return nullptr;
  } else if (loop->kind == ST_DO) {
    if (!loop->expr || (is_int_constant(loop->expr) && loop->expr->value == 0)) return nullptr;
  } else {
    return nullptr;
  }
  Facts whole = loop_facts(loop, nullptr);
  if (whole.unknown) return nullptr;
  HoistContext c{f, stamp, has_calls || whole.calls, whole.stores_indirect,
                 loop->kind == ST_FOR ? loop->expr : nullptr};
  statement_node *body = loop->body;
  bool block = body->kind == ST_BLOCK;
  statement_node *first = block ? body->body : body;
  std::vector<statement_node *> run;
  for (statement_node *s = first; s; s = block ? s->next : nullptr) {
    if (!is_plain_expression_statement(s) || !hoistable(c, s->expr)) break;
    run.push_back(s);
  }
  if (run.empty()) return nullptr;
  for (statement_node *s : run) count_hoisted(f, s->expr, stamp);
  statement_node *rest = block ? run.back()->next : nullptr;
  if (loop->kind == ST_FOR) {
    for (statement_node *s : run) {
      loop->first = join(f, loop->first, s->expr);
      s->expr = nullptr;
    }
    if (block) {
      body->body = rest;
    } else {
      statement_node *empty = new_statement(f, ST_EXPRESSION);
      empty->file = body->file;
      empty->first_line = empty->last_line = body->first_line;
      loop->body = empty;
    }
    return nullptr;
  }
  // do: the loop becomes a block of the hoisted statements and a new do
  statement_node *d = new_statement(f, ST_DO);
  *d = *loop;
  d->link = nullptr;
  d->next = nullptr;
  d->label = 0;
  d->flags &= uint16_t(~(STF_CASE_LABEL | STF_LABELLED));
  if (block) {
    body->body = rest;
    d->body = body;
  } else {
    statement_node *empty = new_statement(f, ST_EXPRESSION);
    empty->file = body->file;
    empty->first_line = empty->last_line = body->first_line;
    d->body = empty;
  }
  // the hoisted statements keep their nodes; they are linked in front of the new loop
  for (size_t i = 0; i + 1 < run.size(); ++i) run[i]->next = run[i + 1];
  run.back()->next = d;
  loop->kind = ST_BLOCK;
  loop->body = run.front();
  loop->expr = nullptr;
  loop->locals = nullptr;
  loop->next_block = nullptr;
  loop->flags &= uint16_t(STF_CASE_LABEL | STF_LABELLED);
  if (is_int_constant(d->expr) && d->expr->value != 0 && !(d->flags & (STF_BREAK | STF_GOTO_INSIDE)))
    loop->flags |= STF_NO_END;
  if (fn.last_block) fn.last_block->next_block = loop;
  else fn.blocks = loop;
  fn.last_block = loop;
  return loop;
}

CountedLoop start_counted_loop(Front &f, const statement_node *loop) {
  CountedLoop r;
  r.calls = f.call_count;
  r.operations = f.operator_count;
  if (loop && loop->kind == ST_FOR) r.variable = counted_variable(loop->step, &r.direction);
  return r;
}

void unroll_loop(Front &f, FunctionState &fn, statement_node *loop, int operations, uint32_t stamp) {
  (void)stamp;
  int direction = 0;
  symbol_node *v = counted_variable(loop->step, &direction);
  if (!v) return;
  Facts body = body_facts(loop->body, v);
  Facts whole = loop_facts(loop, v);
  if (!only_step_changes(v, body) || whole.unknown) return;
  unroll(f, fn, loop, v, direction, operations, body, f.loop_depth);
}

statement_node *strength_reduce_loop(Front &f, FunctionState &fn, statement_node *loop, symbol_node *v,
                                     uint32_t stamp) {
  (void)fn;
  if (!loop || loop->kind != ST_FOR || !loop->step || !loop->body || !loop->first || !v) return loop;
  int direction = 0;
  if (counted_variable(loop->step, &direction) != v) return loop;
  Facts body = body_facts(loop->body, v);
  Facts whole = loop_facts(loop, v);
  if (whole.unknown || body.has_label || !only_step_changes(v, body)) return loop;
  if (size_of_type(f, v->type) != 4) return loop;
  // the test runs once more per round than the body: it may not change v either
  Facts test_facts;
  test_facts.variable = v;
  tree_facts(loop->expr, test_facts, false);
  if (test_facts.assigns_variable || test_facts.unknown) return loop;
  tree_node **init_slot = initial_assignment(loop->first, v);
  if (!init_slot) return loop;
  tree_node *init = *init_slot;
  const tree_node *x = init->right;
  if (!x || x->op != OP_LEAF) return loop;
  if (x->sym) {
    // a variable start value stands for v in the temporaries' setup: it must equal v there
    if (!(x->leaf_flags & LF_OBJECT) || (x->sym->space & SP_VOLATILE) || !x->type ||
        !types_equal(f, x->type, v->type))
      return loop;
  } else if (!is_int_constant(x) || value_in(f, x->value, v->type) != int64_t(x->value) ||
             (is_unsigned_code(v->type->code) && x->value < 0)) {
    return loop;
  }
  int d = f.loop_depth;
  Reducer r{f, v, stamp, HoistContext{f, stamp, whole.calls, whole.stores_indirect, nullptr}, {}, false};
  r.statement(loop->body, d);
  if (r.records.empty()) return loop;
  std::vector<Record *> order;
  for (Record &rec : r.records) order.push_back(&rec);
  std::stable_sort(order.begin(), order.end(), [](const Record *a, const Record *b) { return a->weight > b->weight; });

  std::vector<Record *> taken;
  for (Record *rec : order) {
    if (taken.size() == max_reduced_records) break;
    // the temporary must hold the whole address: a pointer narrower than the machine's
    // addresses (near or tiny in the memory model) would lose its high bits in a frame slot
    if (rec->kind != 0 && size_of_type(f, rec->representative->type) != 4) break;
    if (rec->weight < 3 && rec->plain_leaf) {
      int64_t left = int64_t(v->use_count) - int64_t(weight(d)) * rec->weight;
      if (left != 4 * d) break;
    }
    taken.push_back(rec);
  }
  if (taken.empty()) return loop;

  LoopState &st = loop_state(f);
  Revocable *undo = nullptr;
  if (whole.stores_indirect || whole.calls) {
    st.revocable.push_back(Revocable{loop, v, loop->first, loop->step, loop->expr, {}, {}});
    undo = &st.revocable.back();
    if (loop->expr) undo->test_node = *loop->expr;
  }
  tree_node *x_leaf = new_tree_node(f, OP_LEAF);
  *x_leaf = *x;
  x_leaf->link = nullptr;
  tree_node *first_add = nullptr, *step_add = nullptr;
  for (Record *rec : taken) {
    type_node *type = rec->kind == 0 ? rec->index->type : rec->representative->type;
    symbol_node *t = make_loop_temporary(f, type);
    t->assign_stamp = stamp;
    rec->temporary = t;
    tree_node *setup = rec->kind == 0 ? copy_tree(f, rec->index, v, x_leaf)
                                      : copy_tree(f, rec->representative, v, x_leaf);
    first_add = join(f, first_add, node2(f, OP_ASSIGN, type, symbol_leaf_of(f, t), setup));
    t->use_count += weight(d - 1);
    for (Use &u : rec->uses) {
      tree_node *add = u.add;
      if (undo) undo->uses.push_back({add, *add});
      if (rec->kind == 0) {
        subtract_tree_uses(add->right, weight(u.depth));
        add->right = symbol_leaf_of(f, t);
        add->right->type = type;
      } else {
        subtract_tree_uses(add, weight(u.depth));
        int32_t diff = u.offset - rec->offset;
        tree_node *leaf = symbol_leaf_of(f, t);
        if (diff == 0) {
          tree_node *keep = add->link;
          type_node *keep_type = add->type;
          *add = *leaf;
          add->link = keep;
          add->type = keep_type;
        } else {
          add->left = leaf;
          add->right = make_leaf_constant(f, diff, &f.t_int);
        }
      }
      t->use_count += weight(u.depth);
      t->flags |= SF_USED;
    }
    tree_node *stride = make_leaf_constant(f, int32_t(rec->stride), &f.t_int);
    step_add = join(f, step_add, node2(f, direction > 0 ? OP_ADD_ASSIGN : OP_SUB_ASSIGN, type,
                                       symbol_leaf_of(f, t), stride));
    t->use_count += weight(d);
  }
  loop->first = join(f, loop->first, first_add);
  loop->step = join(f, loop->step, step_add);

  // Linear test replacement: v's only remaining uses are its setup, test and step, and a
  // record indexes by v or a scaled v alone, so the test can compare the temporary instead.
  tree_node *test = loop->expr;
  if (v->use_count == 6u * uint32_t(d) + 1 && test && is_relation(test->op) && is_variable_leaf(test->left, v) &&
      test->right && is_int_constant(test->right) && x->op == OP_LEAF && !x->sym) {
    Record *best = nullptr;
    for (Record *rec : taken)
      if (rec->kind == 0 && (rec->form & ~0x4u) == 0 && (!best || rec->stride < best->stride)) best = rec;
    if (best && best->temporary && best->index->type &&
        is_unsigned_code(best->index->type->code) == compares_unsigned(test)) {
      // exact only when v * stride never leaves the compared range between start and bound
      bool uns = compares_unsigned(test);
      int64_t lo = uns ? 0 : INT32_MIN, hi = uns ? int64_t(UINT32_MAX) : INT32_MAX;
      int64_t k = uns ? int64_t(uint32_t(test->right->value)) : int64_t(test->right->value);
      int64_t s0 = uns ? int64_t(uint32_t(x->value)) : int64_t(x->value);
      int64_t a = k * best->stride, b = s0 * best->stride;
      if (a >= lo && a <= hi && b >= lo && b <= hi) {
        test->left = symbol_leaf_of(f, best->temporary);
        test->left->type = best->index->type;
        test->right = make_leaf_constant(f, int32_t(a), test->right->type);
        lose_uses(v, weight(d));
        best->temporary->use_count += weight(d);
      }
    }
  }
  // With only its setup and step left, v may go entirely once the whole function shows that
  // nothing reads it after the loop.
  if (v->use_count == 4u * uint32_t(d) && !(loop->flags & (STF_BREAK | STF_GOTO_INSIDE)) &&
      !body.has_goto && is_local_storage(v))
    loop_state(f).pending.push_back(PendingRemoval{loop, v, d});
  return loop;
}

statement_node *finish_counted_loop(Front &f, FunctionState &fn, statement_node *loop, CountedLoop &record,
                                    uint32_t stamp) {
  if (!loop || loop->kind != ST_FOR) return loop;
  symbol_node *v = counted_variable(loop->step, &record.direction);
  record.variable = v;
  if (!v || !loop->body) return loop;
  if (carries_label(loop->body)) return loop;
  Facts body = body_facts(loop->body, v);
  if (body.has_label) return loop;
  if (body.reads_variable) loop->flags |= STF_LOOP_VAR_READ;
  if (body.assigns_variable) loop->flags |= STF_LOOP_VAR_SET;
  Facts whole = loop_facts(loop, v);
  if (whole.unknown || !only_step_changes(v, body)) return loop;
  int operations = f.operator_count - record.operations;
  bool unrolled = false;
  if (f.call_count == record.calls && !body.calls)
    unrolled = unroll(f, fn, loop, v, record.direction, operations, body, f.loop_depth);
  if (!unrolled && !(f.ps && f.ps->opt.sr)) loop = strength_reduce_loop(f, fn, loop, v, stamp);
  return loop;
}

void finish_loop_variables(Front &f, FunctionState &fn) {
  LoopState &st = loop_state(f);
  // Reductions whose variable had its address taken later in the function are undone, newest
  // first (an inner loop's reduction may rewrite what an outer one made, and the other way).
  std::unordered_map<const statement_node *, bool> undone;
  for (auto it = st.revocable.rbegin(); it != st.revocable.rend(); ++it) {
    Revocable &r = *it;
    if (!(r.variable->flags & SF_ADDRESS_TAKEN) && !(r.variable->space & SP_VOLATILE)) continue;
    for (auto u = r.uses.rbegin(); u != r.uses.rend(); ++u) {
      tree_node *keep = u->first->link;
      *u->first = u->second;
      u->first->link = keep;
    }
    r.loop->first = r.first;
    r.loop->step = r.step;
    r.loop->expr = r.test;
    if (r.test) {
      tree_node *keep = r.test->link;
      *r.test = r.test_node;
      r.test->link = keep;
    }
    undone[r.loop] = true;
  }
  st.revocable.clear();
  if (st.pending.empty()) return;
  DeadScan scan;
  scan.v = nullptr;
  scan.index(fn.body->body, fn.body);
  scan.parent[fn.body] = {nullptr, nullptr};
  for (PendingRemoval &p : st.pending) {
    statement_node *loop = p.loop;
    symbol_node *v = p.variable;
    if (loop->kind != ST_FOR || (v->flags & SF_ADDRESS_TAKEN) || (v->space & SP_VOLATILE)) continue;
    if (undone.count(loop)) continue;
    // The use counts only steer: the loop itself must show that its test and body no longer
    // read v (an inner loop's reduction can leave the count at setup and step while an outer
    // test still compares v, whose setup and step would then be gone).
    if (loop->expr && mentions(loop->expr, v)) continue;
    if (loop->body) {
      Facts k;
      k.variable = v;
      statement_facts(loop->body, k);
      if (k.mentions_variable || k.unknown) continue;
    }
    scan.v = v;
    if (scan.work > max_deadness_work || scan.after(loop) == READS) continue;
    // v is set by its initial assignment and stepped, and nothing reads it: both go
    tree_node **init_slot = initial_assignment(loop->first, v);
    if (!init_slot) continue;
    std::vector<tree_node **> parts;
    comma_elements(loop->first, parts, &loop->first);
    std::vector<tree_node *> kept;
    for (tree_node **slot : parts)
      if (slot != init_slot) kept.push_back(*slot);
    std::vector<tree_node **> steps;
    comma_elements(loop->step, steps, &loop->step);
    std::vector<tree_node *> kept_steps;
    bool found_step = false;
    for (tree_node **slot : steps) {
      if (!found_step && counted_variable(*slot, nullptr) == v) {
        found_step = true;
        continue;
      }
      kept_steps.push_back(*slot);
    }
    if (!found_step) continue;
    bool read_elsewhere = false;
    for (tree_node *t : kept) read_elsewhere |= mentions(t, v);
    for (tree_node *t : kept_steps) read_elsewhere |= mentions(t, v);
    if (read_elsewhere) continue;
    loop->first = rebuild_chain(f, kept);
    loop->step = rebuild_chain(f, kept_steps);
    lose_uses(v, 4u * uint32_t(p.depth));
  }
  st.pending.clear();
}
