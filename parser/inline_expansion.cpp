// Inline function expansion: the tokens of an inline function's body are recorded while its
// definition is read, and every call of it inside another body is replaced by a fresh parse of
// those tokens: a block placed before the statement that holds the call, its parameters bound
// to the arguments, `return` turned into a jump to the block's end and the call's value taken
// from a temporary or from the variable it is assigned to.
//
// The statements an expansion must run first travel with the expression in a sequence node
// only while the statement is being read. Once the statement is complete they are moved out:
// before the statement (it becomes a block of them and itself), or, for a loop test or step,
// into the loop body, so that every later pass sees ordinary statements.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "parser/statements.h"

constexpr int OP_SEQUENCE = 254;

// Expanded tokens per function: past this, calls of inline functions are refused, so chains of
// inline functions that each call the next twice cannot grow a body without bound.
constexpr size_t max_replayed_tokens = 1'000'000;
// Each expansion takes a label of the unit's 16-bit label space at least.
constexpr size_t max_expansions = 20'000;
// The statement parser gives up a body nested deeper than this; an expansion that could reach
// it is refused before it starts, so the caller's own tokens stay in step.
constexpr int max_statement_depth = 256;

struct InlineRecordedToken {
  Token token;
  const std::string *file = nullptr;
};

struct InlineParameter {
  const Name *name = nullptr;
  type_node *type = nullptr;
  unsigned space = 0;
  uint32_t flags = 0;  // used, assigned, address taken as found when the body was read
};

struct InlineBody {
  InlineRecordedToken open;  // the body's `{`, read before the recording started
  std::vector<InlineRecordedToken> tokens;
  type_node *declared = nullptr;  // the defining declarator's type, with its parameter names
  std::vector<InlineParameter> params;
  type_node *return_type = nullptr;
  int depth = 0;  // the statement nesting the body reached when it was read
};

struct InlineTemporary {
  symbol_node *sym = nullptr;
  int block_depth = 0;  // the block it is a local of; gone when that block closes
  bool in_use = false;  // kept apart from the symbol's assigned flag (the same bit elsewhere)
};

struct InlineExpansion {
  const InlineBody *body = nullptr;
  symbol_node *function = nullptr;
  size_t next = 0;                  // next recorded token
  statement_node *block = nullptr;  // the block being read
  tree_node *args = nullptr;        // the call's argument chain
  tree_node *target = nullptr;      // the return target leaf, or null
  symbol_node *return_label = nullptr;
  const tree_node *call = nullptr;
  std::vector<std::pair<symbol_node *, tree_node *>> substituted;
};

struct InlineState {
  std::unordered_map<const symbol_node *, std::unique_ptr<InlineBody>> bodies;
  InlineBody *recording = nullptr;
  const symbol_node *recorded_function = nullptr;
  std::vector<InlineExpansion> stack;
  std::unordered_set<const symbol_node *> expanding;
  std::vector<InlineTemporary> temps;
  // Sequence node -> the statements to run first (linked through `next`).
  std::unordered_map<const tree_node *, statement_node *> pre_of;
  int depth = 0;
  int temp_counter = 0;
  int return_counter = 0;
  size_t replayed = 0;  // tokens replayed in the current function
  size_t expansions = 0;
  bool refused = false;  // the cap was met in the current function (reported once)
  // calls of inline functions parsed since the last statement's expansion took them
  int calls_seen = 0;
  // inline functions called, or whose address was taken, before their bodies were recorded:
  // such a function is never written, so its definition is refused
  std::unordered_set<const symbol_node *> called_without_body;
  // calls left in place by a refused or recursive expansion of the current function: each has
  // had its message, so the function's checks do not report it again
  std::unordered_set<const tree_node *> reported_calls;
};

namespace {

InlineState &state_of(Front &f) {
  if (!f.inline_state) f.inline_state = std::make_shared<InlineState>();
  return *f.inline_state;
}

// ----- small builders ------------------------------------------------------------------------

tree_node *object_leaf(Front &f, symbol_node *s) {
  tree_node *e = new_tree_node(f, OP_LEAF);
  e->sym = s;
  e->type = s->type;
  e->leaf_flags = LF_OBJECT | LF_SYMBOL;
  return e;
}

tree_node *copy_leaf(Front &f, const tree_node *leaf) {
  tree_node *e = new_tree_node(f, OP_LEAF);
  *e = *leaf;
  e->link = nullptr;
  e->middle = nullptr;
  if (e->pool) e->pool->use_count++;
  return e;
}

tree_node *strip_casts(tree_node *e) {
  while (e && e->op == OP_CAST) e = e->left;
  return e;
}

bool is_aggregate(const type_node *t) {
  return t && (t->code == T_STRUCT || t->code == T_UNION || t->code == T_ARRAY);
}

void place_at_current(Front &f, statement_node *s) {
  s->file = inline_replay_file(f);
  if (!s->file && f.ps && f.ps->current_file) s->file = &f.ps->current_file->name;
  s->first_line = s->last_line = uint32_t(f.position.line > 0 ? f.position.line : 0);
  s->first_column = s->last_column = uint16_t(f.position.column > 0 ? f.position.column : 0);
}

statement_node *expression_statement(Front &f, tree_node *e) {
  statement_node *s = new_statement(f, ST_EXPRESSION);
  place_at_current(f, s);
  s->expr = e;
  return s;
}

// `target = value`, the value first converted to the target's type.
tree_node *assignment(Front &f, tree_node *target, tree_node *value) {
  if (value && value->type && target->type && !is_aggregate(target->type) &&
      !types_equal(f, value->type, target->type))
    value = convert_to_type(f, value, target->type);
  tree_node *a = new_tree_node(f, OP_ASSIGN);
  a->left = target;
  a->right = value;
  a->type = target->type;
  return build_assignment(f, a);
}

statement_node *block_of(Front &f, statement_node *first) {
  statement_node *b = new_statement(f, ST_BLOCK);
  place_at_current(f, b);
  if (first) {
    b->file = first->file;
    b->first_line = first->first_line;
    b->first_column = first->first_column;
  }
  b->body = first;
  for (statement_node *s = first; s; s = s->next)
    if (s->flags & (STF_LABELLED | STF_CASE_LABEL)) b->flags |= STF_LABELLED;
  return b;
}

statement_node *last_of(statement_node *s) {
  while (s && s->next) s = s->next;
  return s;
}

// Appends the chain `more` to the chain at `*list`.
void append(statement_node **list, statement_node *more) {
  if (!more) return;
  if (!*list) {
    *list = more;
    return;
  }
  last_of(*list)->next = more;
}

symbol_node *make_temp(Front &f, type_node *type) {
  InlineState &st = state_of(f);
  for (InlineTemporary &t : st.temps) {
    if (!t.in_use && t.block_depth <= f.block_depth && types_equal(f, t.sym->type, type)) {
      t.in_use = true;
      t.sym->use_count += uint32_t(2 * (1 + 2 * f.loop_depth));
      return t.sym;
    }
  }
  char name[32];
  int n = std::snprintf(name, sizeof name, ".temp_%d.", ++st.temp_counter);
  symbol_node *s = new_symbol(f, &f.locals, intern_name(f, name, n), SC_AUTO, type);
  s->flags |= uint32_t(SF_DECLARED) | uint32_t(SF_USED);
  s->space = apply_default_space(f, 0, SC_AUTO, type->code, false, false);
  s->use_count = uint32_t(2 * (1 + 2 * f.loop_depth));
  st.temps.push_back(InlineTemporary{s, f.block_depth, true});
  return s;
}

const InlineBody *body_of(Front &f, const tree_node *call) {
  if (!call || call->op != OP_CALL || !call->left || call->left->op != OP_LEAF) return nullptr;
  const symbol_node *s = call->left->sym;
  if (!s || !(s->space & SP_INLINE)) return nullptr;
  InlineState &st = state_of(f);
  auto it = st.bodies.find(s);
  return it == st.bodies.end() ? nullptr : it->second.get();
}

// ----- replacing the reads of substituted parameters ----------------------------------------

void substitute_in_tree(Front &f, tree_node **slot, const InlineExpansion &x, int depth) {
  tree_node *e = *slot;
  if (!e || depth > 100000) return;
  if (e->op == OP_LEAF) {
    if (!e->sym || !(e->sym->flags & SF_INLINE_ARGUMENT) || e->value != 0) return;
    for (const auto &[param, value] : x.substituted) {
      if (param != e->sym) continue;
      tree_node *c = copy_leaf(f, value);
      *slot = convert_to_type(f, c, e->type);
      return;
    }
    return;
  }
  substitute_in_tree(f, &e->left, x, depth + 1);
  if (e->op == OP_COND) substitute_in_tree(f, &e->middle, x, depth + 1);
  substitute_in_tree(f, &e->right, x, depth + 1);
}

void substitute_in_statements(Front &f, statement_node *s, const InlineExpansion &x) {
  for (; s; s = s->next) {
    substitute_in_tree(f, &s->expr, x, 0);
    if (s->kind == ST_FOR) {
      substitute_in_tree(f, &s->first, x, 0);
      substitute_in_tree(f, &s->step, x, 0);
    }
    if (s->body && (s->kind == ST_BLOCK || s->kind == ST_IF || s->kind == ST_WHILE ||
                    s->kind == ST_DO || s->kind == ST_FOR || s->kind == ST_SWITCH ||
                    s->kind == ST_BLOCK_WITH_END || s->kind == ST_UNROLLED))
      substitute_in_statements(f, s->body, x);
    if (s->kind == ST_IF && s->other) substitute_in_statements(f, s->other, x);
  }
}

// ----- binding the parameters -------------------------------------------------------------

bool is_caller_local(const symbol_node *s) {
  switch (s->storage) {
    case SC_AUTO: case SC_REGISTER: case SC_PARAMETER: case SC_REGISTER_PARAMETER: return true;
  }
  return false;
}

// The value a parameter can take without a store, or null. A variable qualifies only when the
// expanded body cannot change it: a local of the caller (the body cannot name it) whose address
// was never taken. A file-scope or static variable may change before the parameter is read.
tree_node *substitute_value(Front &f, symbol_node *param, tree_node *arg) {
  if (f.opt.nc || !arg || arg->op != OP_LEAF || !arg->type || !param->type) return nullptr;
  if (param->flags & (SF_ASSIGNED | SF_ADDRESS_TAKEN)) return nullptr;
  if (param->space & SP_VOLATILE) return nullptr;
  type_node *pt = param->type;
  if (is_aggregate(pt) || is_bitfield_code(pt->code) || is_aggregate(arg->type) ||
      is_bitfield_code(arg->type->code))
    return nullptr;
  if (is_int_constant(arg)) {
    if (!is_integer_code(pt->code) && pt->code != T_POINTER) return nullptr;
    return make_leaf_constant(f, truncate_value(f, arg->value, pt), pt);
  }
  if (arg->type->code == T_POINTER && !(arg->leaf_flags & (LF_SYMBOL | LF_OBJECT)) &&
      types_equal(f, arg->type, pt))
    return arg;
  if ((arg->leaf_flags & (LF_OBJECT | LF_SYMBOL)) != (LF_OBJECT | LF_SYMBOL) || !arg->sym) return nullptr;
  symbol_node *v = arg->sym;
  if (v->space & SP_VOLATILE) return nullptr;
  tree_node *known = replace_known_value(f, copy_leaf(f, arg));
  if (known && known->op == OP_LEAF && is_int_constant(known) && is_integer_code(pt->code))
    return make_leaf_constant(f, truncate_value(f, known->value, pt), pt);
  if (is_caller_local(v) && !(v->flags & SF_ADDRESS_TAKEN) && arg->value == 0 &&
      types_equal(f, arg->type, pt))
    return arg;
  return nullptr;
}

statement_node *bind_parameter(Front &f, InlineExpansion &x, symbol_node *param, tree_node *arg) {
  if (!arg) return nullptr;
  if (!(param->flags & SF_USED)) {
    // The parameter is never read, but the argument's effects still happen.
    if (is_pure(f, arg)) return nullptr;
    return expression_statement(f, arg);
  }
  if (tree_node *value = substitute_value(f, param, arg)) {
    param->space |= SP_CONST;
    param->init_list = value;
    param->flags |= SF_INLINE_ARGUMENT;
    x.substituted.emplace_back(param, value);
    return nullptr;
  }
  unsigned saved = param->space;
  param->space &= ~unsigned(SP_CONST);
  statement_node *s = expression_statement(f, assignment(f, object_leaf(f, param), arg));
  param->space = saved;
  return s;
}

// ----- the expansion walk -----------------------------------------------------------------

int walk(Front &f, tree_node **slot, statement_node **pre, int mode);

enum : int { MODE_VALUE = 1, MODE_CHECK = 2 };

void expand_statement_in_place(Front &f, statement_node *s, statement_node **replacement) {
  statement_node *pre = nullptr;
  walk(f, &s->expr, &pre, 0);
  if (!pre) {
    *replacement = s;
    return;
  }
  append(&pre, s);
  *replacement = block_of(f, pre);
}

// Expands one call of an inline function. `target` is the leaf the value goes to, or null.
void expand_call(Front &f, tree_node **slot, tree_node *call, tree_node *target,
                 statement_node **pre, int mode) {
  InlineState &st = state_of(f);
  const InlineBody *body = body_of(f, call);
  symbol_node *function = call->left->sym;
  // the arguments are evaluated first
  for (tree_node **a = &call->right; *a;) {
    if ((*a)->op == OP_ARG) {
      walk(f, &(*a)->left, pre, MODE_VALUE);
      a = &(*a)->right;
    } else {
      walk(f, a, pre, MODE_VALUE);
      break;
    }
  }
  FunctionState &fn = *f.function;
  if (st.replayed + body->tokens.size() > max_replayed_tokens || st.expansions >= max_expansions ||
      fn.depth + body->depth + 4 > max_statement_depth || fn.abandoned) {
    // Refused: the call stays a call, so the tokens of the statement stay in step; the error
    // keeps the unit from being written.
    if (!fn.abandoned && !st.refused) report(f, "statement too complex");
    st.refused = true;
    st.reported_calls.insert(call);
    return;
  }
  st.replayed += body->tokens.size();
  ++st.expansions;

  type_node *rt = body->return_type;
  bool has_value = rt && rt->code != T_VOID;
  if (!target && (mode & MODE_VALUE) && has_value) target = object_leaf(f, make_temp(f, rt));
  if (!has_value) target = nullptr;

  // The call is gone: what it counted as a tail call goes with it (the call parser counted it
  // as an inline call, never as a call).
  if (call->node_flags & NF_TAIL_CALL) --f.tail_call_count;

  // Saved around the expansion: the token source, the caller's scope, the label scope.
  SavedLexer lexer;
  lexer.input = f.input;
  for (int i = 0; i < 4; ++i) lexer.ring[i] = f.ring[i];
  lexer.ring_index = f.ring_index;
  lexer.pushed_back = f.pushed_back;
  lexer.position = f.position;
  bool was_replaying = f.token_replaying;
  bool ps_replaying = f.ps ? f.ps->replaying : false;
  int32_t ps_line = f.ps ? f.ps->replay_line : 0;
  std::string ps_file = f.ps ? f.ps->replay_file : std::string();
  symbol_node *caller_locals = f.locals;
  symbol_node *caller_tags = f.tags, *caller_tag_start = f.tag_block_start;
  symbol_node *caller_labels = fn.labels;
  std::unordered_map<const Name *, symbol_node *> caller_label_index;
  caller_label_index.swap(fn.label_index);
  symbol_node **caller_cases = fn.cases;

  statement_node *block = new_statement(f, ST_BLOCK);
  place_at_current(f, block);

  InlineExpansion x;
  x.body = body;
  x.function = function;
  x.block = block;
  x.args = call->right;
  x.target = target;
  x.call = call;
  char name[32];
  int n = std::snprintf(name, sizeof name, ".return_%d.", ++st.return_counter);
  fn.labels = nullptr;
  x.return_label = new_symbol(f, &fn.labels, intern_name(f, name, n), SC_LABEL, nullptr);
  fn.label_index[x.return_label->name] = x.return_label;
  st.stack.push_back(std::move(x));
  st.expanding.insert(function);

  // the body sees file-scope names and its own, never the caller's locals or structure tags
  f.locals = nullptr;
  f.tags = f.tag_block_start = fn.file_tags;
  fn.cases = nullptr;
  f.pushed_back = 0;
  for (Token &t : f.ring) t = Token{};
  f.token_replaying = true;
  parse_inline_block(f, block);

  // Labels the body named but never defined.
  for (symbol_node *l = fn.labels; l; l = l->next) {
    if (l->flags & SF_LABEL_DEFINED) continue;
    Position saved = f.position;
    if (l->use_line) f.position = Position{1, int32_t(l->use_line), l->use_column, l->name ? l->name->length() : 0};
    report_name(f, "undefined label %.*s", l->name);
    f.position = saved;
  }
  // The expansion's labels join the function's, which live until the function ends.
  if (fn.labels) {
    symbol_node *last = fn.labels;
    while (last->next) last = last->next;
    last->next = caller_labels;
  } else {
    fn.labels = caller_labels;
  }
  fn.label_index.swap(caller_label_index);
  fn.cases = caller_cases;
  f.locals = caller_locals;
  f.tags = caller_tags;
  f.tag_block_start = caller_tag_start;
  f.token_replaying = was_replaying;
  f.input = lexer.input;
  for (int i = 0; i < 4; ++i) f.ring[i] = lexer.ring[i];
  f.ring_index = lexer.ring_index;
  f.pushed_back = lexer.pushed_back;
  f.position = lexer.position;
  if (f.ps) {
    f.ps->replaying = ps_replaying;
    f.ps->replay_line = ps_line;
    f.ps->replay_file = ps_file;
  }
  st.expanding.erase(function);
  st.stack.pop_back();
  clear_known_values(f);

  append(pre, block);
  *slot = target && (mode & MODE_VALUE) ? copy_leaf(f, target) : nullptr;
}

bool suitable_target(const tree_node *x) {
  return x && x->op == OP_LEAF && (x->leaf_flags & (LF_OBJECT | LF_SYMBOL)) == (LF_OBJECT | LF_SYMBOL) &&
         x->sym && !(x->sym->space & SP_VOLATILE) && !(x->type && is_bitfield_code(x->type->code));
}

// `a && b`, `a || b` whose right operand needs an expansion: the value goes to an int
// temporary set by an `if` statement, which gives it the truth value of `b`.
void expand_logical(Front &f, tree_node **slot, statement_node **pre) {
  tree_node *e = *slot;
  bool is_and = e->op == OP_ANDAND;
  symbol_node *t = make_temp(f, &f.t_int);
  tree_node *test = test_conversion(f, e->left);
  if (!test) test = e->left;
  if (!is_and) test = negate_condition(f, test);
  tree_node *truth = test_conversion(f, e->right);
  if (!truth) truth = e->right;
  statement_node *then_part = expression_statement(f, assignment(f, object_leaf(f, t), truth));
  statement_node *else_part =
      expression_statement(f, assignment(f, object_leaf(f, t), make_leaf_constant(f, is_and ? 0 : 1, &f.t_int)));
  clear_known_values(f);
  statement_node *s = new_statement(f, ST_IF);
  place_at_current(f, s);
  s->expr = test;
  expand_statement_in_place(f, then_part, &s->body);
  s->other = else_part;
  clear_known_values(f);
  append(pre, s);
  *slot = object_leaf(f, t);
}

// `c ? a : b` with an expansion in `a` or `b`.
void expand_conditional(Front &f, tree_node **slot, statement_node **pre) {
  tree_node *e = *slot;
  type_node *type = e->type;
  bool has_value = type && type->code != T_VOID;
  symbol_node *t = has_value ? make_temp(f, type) : nullptr;
  tree_node *test = test_conversion(f, e->left);
  if (!test) test = e->left;
  auto part = [&](tree_node *v) {
    return expression_statement(f, t ? assignment(f, object_leaf(f, t), v) : v);
  };
  statement_node *then_part = part(e->middle);
  statement_node *else_part = part(e->right);
  clear_known_values(f);
  statement_node *s = new_statement(f, ST_IF);
  place_at_current(f, s);
  s->expr = test;
  expand_statement_in_place(f, then_part, &s->body);
  expand_statement_in_place(f, else_part, &s->other);
  clear_known_values(f);
  append(pre, s);
  *slot = t ? object_leaf(f, t) : nullptr;
}

int walk_call(Front &f, tree_node **slot, tree_node *call, tree_node *target, statement_node **pre,
              int mode) {
  InlineState &st = state_of(f);
  if (body_of(f, call)) {
    symbol_node *callee = call->left->sym;
    if (st.expanding.count(callee) || st.recorded_function == callee) {
      report(f, "invalid recursive inline function");
      st.reported_calls.insert(call);
      return 1;
    }
    if (mode & MODE_CHECK) return 0;
    expand_call(f, slot, call, target, pre, mode);
    return 1;
  }
  int done = walk(f, &call->left, pre, MODE_VALUE | (mode & MODE_CHECK));
  for (tree_node **a = &call->right; *a;) {
    if ((*a)->op == OP_ARG) {
      done &= walk(f, &(*a)->left, pre, MODE_VALUE | (mode & MODE_CHECK));
      a = &(*a)->right;
    } else {
      done &= walk(f, a, pre, MODE_VALUE | (mode & MODE_CHECK));
      break;
    }
  }
  return done;
}

int walk(Front &f, tree_node **slot, statement_node **pre, int mode) {
  tree_node *e = *slot;
  if (!e || e->op == OP_LEAF) return 1;
  bool check = (mode & MODE_CHECK) != 0;
  switch (e->op) {
    case OP_CALL:
      return walk_call(f, slot, e, nullptr, pre, mode);
    case OP_ASSIGN: {
      tree_node *call = strip_casts(e->right);
      if (call && body_of(f, call) && suitable_target(e->left)) {
        if (check) return 0;
        return walk_call(f, slot, call, e->left, pre, mode);
      }
      break;
    }
    case OP_ANDAND: case OP_OROR: {
      if (!walk(f, &e->left, pre, MODE_VALUE | (mode & MODE_CHECK))) return 0;
      if (walk(f, &e->right, pre, MODE_VALUE | MODE_CHECK)) return 1;
      if (check) return 0;
      expand_logical(f, slot, pre);
      return 1;
    }
    case OP_COND: {
      if (!walk(f, &e->left, pre, MODE_VALUE | (mode & MODE_CHECK))) return 0;
      if (walk(f, &e->middle, pre, MODE_VALUE | MODE_CHECK) &&
          walk(f, &e->right, pre, MODE_VALUE | MODE_CHECK))
        return 1;
      if (check) return 0;
      expand_conditional(f, slot, pre);
      return 1;
    }
    case OP_COMMA: {
      if (!walk(f, &e->left, pre, mode & MODE_CHECK)) return 0;
      if (!e->left) {  // an expanded call whose value nobody reads
        *slot = e->right;
        return walk(f, slot, pre, mode);
      }
      if (walk(f, &e->right, pre, mode | MODE_CHECK)) return 1;
      if (check) return 0;
      // The left operand runs before anything the right one expands.
      if (e->left) append(pre, expression_statement(f, e->left));
      *slot = e->right;
      return walk(f, slot, pre, mode);
    }
    default:
      break;
  }
  int done = walk(f, &e->left, pre, MODE_VALUE | (mode & MODE_CHECK));
  if (!done) return 0;
  if (e->right) done = walk(f, &e->right, pre, MODE_VALUE | (mode & MODE_CHECK));
  return done;
}

// A call of the function whose body is being recorded.
bool calls_itself(const tree_node *e, const symbol_node *self, int depth) {
  if (!e || depth > 100000) return false;
  if (e->op == OP_LEAF) return false;
  if (e->op == OP_CALL && e->left && e->left->op == OP_LEAF && e->left->sym == self) return true;
  return calls_itself(e->left, self, depth + 1) ||
         (e->op == OP_COND && calls_itself(e->middle, self, depth + 1)) ||
         calls_itself(e->right, self, depth + 1);
}

// ----- moving the statements out of a finished statement ------------------------------------

statement_node *take_pre(Front &f, tree_node **slot) {
  tree_node *e = *slot;
  if (!e || e->op != OP_SEQUENCE) return nullptr;
  InlineState &st = state_of(f);
  auto it = st.pre_of.find(e);
  statement_node *pre = it == st.pre_of.end() ? nullptr : it->second;
  if (it != st.pre_of.end()) st.pre_of.erase(it);
  *slot = e->right;
  return pre;
}

// `if (!test) break;` leaving `loop`.
statement_node *break_unless(Front &f, tree_node *test, statement_node *loop) {
  if (test && !is_int_constant(test))
    if (tree_node *t = test_conversion(f, test)) test = t;
  statement_node *brk = new_statement(f, ST_BREAK);
  place_at_current(f, brk);
  brk->body = loop;
  brk->flags |= STF_NO_END;
  loop->flags |= STF_BREAK;
  if (!test) return nullptr;
  if (is_int_constant(test)) {
    if (test->value != 0) return nullptr;
    return brk;
  }
  statement_node *s = new_statement(f, ST_IF);
  place_at_current(f, s);
  s->expr = negate_condition(f, test);
  s->body = brk;
  return s;
}

// The continues of `loop` in `s` (not those of inner loops) become jumps to `to`.
void redirect_continues(statement_node *s, statement_node *loop, statement_node *to, int depth) {
  if (depth > 100000) return;
  for (; s; s = s->next) {
    switch (s->kind) {
      case ST_CONTINUE:
        if (s->body == loop) {
          s->kind = ST_GOTO;
          s->target = nullptr;
          s->body = to;
        }
        break;
      case ST_WHILE: case ST_DO: case ST_FOR: case ST_UNROLLED:
        break;
      case ST_IF:
        redirect_continues(s->body, loop, to, depth + 1);
        redirect_continues(s->other, loop, to, depth + 1);
        break;
      case ST_BLOCK: case ST_BLOCK_WITH_END: case ST_SWITCH:
        redirect_continues(s->body, loop, to, depth + 1);
        break;
      default:
        break;
    }
  }
}

// The head of a chain that a jump may enter: labelled, and never counted unreachable.
statement_node *labelled_head(Front &f, statement_node *chain) {
  if (!chain) chain = expression_statement(f, nullptr);
  chain->label = uint16_t(new_label(f));
  chain->flags |= STF_LABELLED;
  chain->flags &= uint16_t(~STF_UNREACHABLE);
  return chain;
}

}  // namespace

// ----- the lexer's side ---------------------------------------------------------------------

void inline_record_token(Front &f, const Token &t) {
  InlineState &st = state_of(f);
  if (!st.recording) return;
  const std::string *file = f.ps && f.ps->current_file ? &f.ps->current_file->name : nullptr;
  st.recording->tokens.push_back(InlineRecordedToken{t, file});
  if (f.function) st.recording->depth = std::max(st.recording->depth, f.function->depth);
}

void inline_replay_token(Front &f, Token &t) {
  InlineState &st = state_of(f);
  if (st.stack.empty() || st.stack.back().next >= st.stack.back().body->tokens.size()) {
    t = Token{};
    t.code = TK_END;
    return;
  }
  InlineExpansion &x = st.stack.back();
  const InlineRecordedToken &r = x.body->tokens[x.next++];
  t = r.token;
  if (f.ps) {
    f.ps->replaying = true;
    f.ps->replay_line = int32_t(t.line);
    f.ps->replay_file = r.file ? *r.file : std::string();
  }
}

const std::string *inline_replay_file(Front &f) {
  if (!f.token_replaying || !f.inline_state) return nullptr;
  InlineState &st = *f.inline_state;
  if (st.stack.empty()) return nullptr;
  const InlineExpansion &x = st.stack.back();
  if (x.next == 0 || x.next > x.body->tokens.size()) return nullptr;
  return x.body->tokens[x.next - 1].file;
}

// ----- definitions --------------------------------------------------------------------------

void begin_inline_recording(Front &f, symbol_node *function, type_node *declared, const Token &open) {
  InlineState &st = state_of(f);
  st.bodies.erase(function);
  auto body = std::make_unique<InlineBody>();
  body->open.token = open;
  body->open.file = f.ps && f.ps->current_file ? &f.ps->current_file->name : nullptr;
  body->declared = declared;
  st.recording = body.get();
  st.recorded_function = function;
  st.bodies[function] = std::move(body);
  f.token_recording = true;
}

void end_inline_recording(Front &f, FunctionState &fn, bool usable) {
  InlineState &st = state_of(f);
  f.token_recording = false;
  const symbol_node *function = st.recorded_function;
  st.recording = nullptr;
  st.recorded_function = nullptr;
  auto it = st.bodies.find(function);
  if (it == st.bodies.end()) return;
  if (!usable) {
    st.bodies.erase(it);
    return;
  }
  InlineBody &body = *it->second;
  body.return_type = fn.return_type;
  for (symbol_node *p : fn.params) {
    InlineParameter info;
    info.name = p->name;
    info.type = p->type;
    info.space = p->space;
    info.flags = p->flags & (uint32_t(SF_USED) | uint32_t(SF_ASSIGNED) | uint32_t(SF_ADDRESS_TAKEN));
    body.params.push_back(info);
  }
}

void note_inline_call(Front &f, const symbol_node *callee) {
  InlineState &st = state_of(f);
  ++st.calls_seen;
  // a call inside a body being recorded is replayed later, when the callee may have its body
  if (!st.recording && !st.bodies.count(callee)) st.called_without_body.insert(callee);
}

bool inline_body_recorded(Front &f, const symbol_node *function) {
  return f.inline_state && f.inline_state->bodies.count(function) != 0;
}

bool inline_call_reported(Front &f, const tree_node *call) {
  return f.inline_state && f.inline_state->reported_calls.count(call) != 0;
}

void note_inline_address(Front &f, symbol_node *function) {
  InlineState &st = state_of(f);
  // An inline function is never written as a function, so there is nothing to point to. A
  // body being recorded takes its addresses again when it is replayed.
  if (st.recording) return;
  if (!st.bodies.count(function)) st.called_without_body.insert(function);
  else report(f, "invalid inline function usage");
}

bool inline_called_before_body(Front &f, const symbol_node *function) {
  return f.inline_state && f.inline_state->called_without_body.count(function) != 0;
}

void reset_inline_function_state(Front &f) {
  if (!f.inline_state) return;
  InlineState &st = *f.inline_state;
  st.temps.clear();
  st.pre_of.clear();
  st.reported_calls.clear();
  st.depth = 0;
  st.replayed = 0;
  st.expansions = 0;
  st.refused = false;
}

// ----- blocks of an expansion -----------------------------------------------------------------

void inline_block_opened(Front &f, statement_node *block, statement_node ***tail) {
  if (!f.inline_state) return;
  InlineState &st = *f.inline_state;
  if (st.stack.empty() || st.stack.back().block != block) return;
  InlineExpansion &x = st.stack.back();
  tree_node *chain = x.args;
  for (const InlineParameter &p : x.body->params) {
    symbol_node *a = new_symbol(f, &f.locals, p.name, SC_AUTO, p.type);
    a->space = p.space;
    a->flags |= SF_DECLARED | p.flags;
    tree_node *arg = nullptr;
    if (chain && chain->op == OP_ARG) {
      arg = chain->left;
      chain = chain->right;
    } else {
      arg = chain;
      chain = nullptr;
    }
    if (statement_node *s = bind_parameter(f, x, a, arg)) {
      **tail = s;
      *tail = &s->next;
    }
  }
}

statement_node *inline_block_closing(Front &f, statement_node *block, statement_node ***tail) {
  if (!f.inline_state) return nullptr;
  InlineState &st = *f.inline_state;
  // temporaries of this block leave with its locals
  st.temps.erase(std::remove_if(st.temps.begin(), st.temps.end(),
                                [&](const InlineTemporary &t) { return t.block_depth >= f.block_depth; }),
                 st.temps.end());
  if (st.stack.empty() || st.stack.back().block != block) return nullptr;
  InlineExpansion &x = st.stack.back();
  statement_node *end = expression_statement(f, nullptr);
  end->label = uint16_t(new_label(f));
  end->flags |= STF_RETURN_JUMP | STF_LABELLED;
  x.return_label->flags |= SF_LABEL_DEFINED;
  x.return_label->data = end;
  x.return_label->line = long(end->first_line);
  **tail = end;
  *tail = &end->next;
  if (!x.substituted.empty()) substitute_in_statements(f, block->body, x);
  return end;
}

bool parse_inline_return(Front &f, statement_node *s) {
  if (!f.token_replaying || !f.inline_state || f.inline_state->stack.empty()) return false;
  // Copied out: a nested expansion in the value may grow the stack and move its entries.
  InlineExpansion &top = f.inline_state->stack.back();
  type_node *rt = top.body->return_type;
  tree_node *target = top.target;
  symbol_node *return_label = top.return_label;
  bool void_function = !rt || rt->code == T_VOID;
  tree_node *e = parse_expression(f, 0);
  s->kind = ST_GOTO;
  if (!e) {
    s->flags |= STF_RETURN_JUMP;
  } else {
    if (e->type && (e->type->code == T_ARRAY || e->type->code == T_FUNCTION)) decay_to_pointer(f, e);
    if (void_function) {
      e = nullptr;  // reported when the definition was read
    } else if (!is_aggregate(rt)) {
      tree_node *c = new_tree_node(f, OP_CAST);
      c->type = rt;
      c->left = e;
      e = build_cast(f, c);
    }
    if (e && target) e = assignment(f, copy_leaf(f, target), e);
    else if (e && is_pure(f, e)) e = nullptr;
    if (e) expand_inline_calls(f, &e, true, false);
  }
  s->expr = e;
  s->target = return_label;
  return_label->flags |= SF_LABEL_USED;
  if (!return_label->use_line) {
    return_label->use_line = long(s->first_line);
    return_label->use_column = s->first_column;
  }
  s->flags |= STF_NO_END;
  clear_known_values(f);
  f.resync_mode = TK_END;
  expect_token(f, TK_SEMI);
  return true;
}

// ----- the entry of the statement parser --------------------------------------------------------

void expand_inline_calls(Front &f, tree_node **slot, bool from_statement, bool value_used) {
  if (!slot || !*slot || !f.inline_state || !f.function) return;
  InlineState &st = *f.inline_state;
  if (from_statement) {
    // the call parser counts calls of inline functions: a statement that saw none is not
    // walked (an expanded body's own statements count theirs while this walk replays them)
    if (st.calls_seen == 0) return;
    st.calls_seen = 0;
  }
  if (st.recording) {
    // no expansion while a body is recorded; a call of itself is already known to be wrong
    if (from_statement && st.recorded_function && calls_itself(*slot, st.recorded_function, 0))
      report(f, "invalid recursive inline function");
    return;
  }
  if (st.bodies.empty()) return;
  if (from_statement) ++st.depth;
  statement_node *pre = nullptr;
  walk(f, slot, &pre, value_used ? MODE_VALUE : 0);
  if (pre) {
    tree_node *seq = new_tree_node(f, OP_SEQUENCE);
    seq->right = *slot;
    seq->type = *slot ? (*slot)->type : nullptr;
    st.pre_of[seq] = pre;
    *slot = seq;
  }
  if (from_statement && --st.depth == 0)
    for (InlineTemporary &t : st.temps) t.in_use = false;
}

void lower_loop_sequences(Front &f, statement_node *s) {
  if (!s || !f.inline_state || f.inline_state->pre_of.empty()) return;
  switch (s->kind) {
    case ST_WHILE: {
      statement_node *pre = take_pre(f, &s->expr);
      if (!pre) return;
      // while (1) { pre; if (!test) break; body }: a continue goes back to the top
      append(&pre, break_unless(f, s->expr, s));
      if (s->body) append(&pre, s->body);
      s->body = block_of(f, pre);
      s->expr = make_leaf_constant(f, 1, &f.t_int);
      break;
    }
    case ST_DO: {
      statement_node *pre = take_pre(f, &s->expr);
      if (!pre) return;
      // do { body; L: pre; if (!test) break; } while (1): a continue jumps to L
      pre = labelled_head(f, pre);
      redirect_continues(s->body, s, pre, 0);
      s->flags &= uint16_t(~STF_CONTINUE);
      append(&pre, break_unless(f, s->expr, s));
      statement_node *chain = s->body;
      if (chain) chain->next = nullptr;
      append(&chain, pre);
      s->body = block_of(f, chain);
      s->expr = make_leaf_constant(f, 1, &f.t_int);
      break;
    }
    case ST_FOR: {
      statement_node *test_pre = take_pre(f, &s->expr);
      statement_node *step_pre = take_pre(f, &s->step);
      if (!test_pre && !step_pre) return;
      statement_node *chain = nullptr;
      if (test_pre) {
        append(&test_pre, break_unless(f, s->expr, s));
        s->expr = nullptr;
        chain = test_pre;
      }
      if (s->body) {
        s->body->next = nullptr;
        append(&chain, s->body);
      }
      if (step_pre) {
        // for (...; ...; ) { body; L: pre; step; }: a continue jumps to L
        if (s->step) append(&step_pre, expression_statement(f, s->step));
        s->step = nullptr;
        step_pre = labelled_head(f, step_pre);
        redirect_continues(s->body, s, step_pre, 0);
        append(&chain, step_pre);
      }
      s->body = block_of(f, chain);
      break;
    }
    default:
      break;
  }
}

statement_node *lower_inline_sequences(Front &f, statement_node *s, statement_node *made) {
  if (!s || !f.inline_state || f.inline_state->pre_of.empty()) return s;
  if (!made) made = s;
  lower_loop_sequences(f, made);
  statement_node *pre = nullptr;
  switch (made->kind) {
    case ST_EXPRESSION: case ST_RETURN: case ST_SWITCH: case ST_GOTO: case ST_PENDING_INIT:
      pre = take_pre(f, &made->expr);
      break;
    case ST_IF:
      pre = take_pre(f, &made->expr);
      if (pre && made->expr) {
        // a value put in place of the test is tested again
        if (tree_node *t = test_conversion(f, made->expr)) made->expr = t;
      }
      break;
    case ST_FOR:
      pre = take_pre(f, &made->first);
      break;
    default:
      break;
  }
  if (!pre) return s;
  FunctionState &fn = *f.function;
  // The statement becomes a block of the statements to run first and itself; a jump to its
  // label or case label must run them too, so they move to the block.
  statement_node *w = new_statement(f, ST_BLOCK);
  w->file = s->file;
  w->first_line = s->first_line;
  w->first_column = s->first_column;
  w->last_line = s->last_line;
  w->last_column = s->last_column;
  w->flags = s->flags & (STF_LABELLED | STF_CASE_LABEL | STF_NO_END | STF_UNREACHABLE);
  if (s->label || (s->flags & STF_CASE_LABEL)) {
    w->label = s->label;
    s->label = 0;
    for (symbol_node *l = fn.labels; l; l = l->next)
      if (l->data == s || l->data == made) l->data = w;
    if (fn.cases)
      for (symbol_node *c = *fn.cases; c; c = c->next)
        if (c->data == s || c->data == made) c->data = w;
    s->flags &= uint16_t(~STF_CASE_LABEL);
  }
  s->next = nullptr;
  append(&pre, s);
  w->body = pre;
  return w;
}
