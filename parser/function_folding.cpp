// The function-level walk: once a body is parsed and its registers are settled, every block
// gets its locals laid out and every statement is simplified (dead branches, constant
// switches, loops that never run, a `while` merged into the `for` its initialisation makes)
// and its expressions pass through fold_tree (deferred division by zero, narrowing to the
// width the context needs, byte extraction by narrower reads, strlen of a literal, uses of
// variables through their register copies).
#include <cstring>
#include <vector>

#include "parser/statements.h"

namespace {

bool is_register_leaf(const tree_node *e) {
  return e && e->op == OP_LEAF && e->sym &&
         (e->sym->storage == SC_REGISTER || e->sym->storage == SC_REGISTER_PARAMETER);
}

bool is_object_leaf(const tree_node *e) {
  return e && e->op == OP_LEAF && e->sym && (e->leaf_flags & (LF_OBJECT | LF_SYMBOL)) == (LF_OBJECT | LF_SYMBOL);
}

bool is_volatile_leaf(const tree_node *e) {
  return e->sym && ((e->sym->space & SP_VOLATILE) || (e->type && (e->type->space & SP_VOLATILE)));
}

int size_class(int code) { return code & 0xF0; }

int code_of(const tree_node *e) {
  if (!e || !e->type) return 0;
  const type_node *t = e->type;
  if (t->code == T_ENUM && t->subtype) t = t->subtype;
  return t->code;
}

void report_at_position(Front &f, const Position *pos, const char *text) {
  Position saved = f.position;
  if (pos) f.position = *pos;
  report(f, text);
  f.position = saved;
}

bool has_side_effects_free(Front &f, tree_node *e) { return !e || is_pure(f, e); }

// The expression of a `switch` turned into an expression statement: nothing when pure.
tree_node *selector_if_impure(Front &f, tree_node *e) { return has_side_effects_free(f, e) ? nullptr : e; }

void walk_block_statements(Front &f, FunctionState &fn, statement_node *block);

// Flags the statements of a run unreachable, stopping at the first one that carries a label.
void flag_leading_unreachable(statement_node *first, statement_node *stop) {
  for (statement_node *s = first; s && s != stop; s = s->next) {
    if (carries_label(s)) return;
    s->flags |= STF_UNREACHABLE;
  }
}

// A switch that loses its dispatch: its case labels lead nowhere from then on, and the
// statements a jump still targets keep their label numbers as plain labels.
void drop_case_labels(const std::vector<symbol_node *> &cells) {
  for (symbol_node *c : cells)
    if (case_target(c)) case_target(c)->flags &= uint16_t(~STF_CASE_LABEL);
}

int32_t case_count(const statement_node *s) {
  int32_t n = 0;
  for (const symbol_node *c = s->cases; c; c = c->next)
    if (c->storage == KW_CASE) ++n;
  return n;
}

symbol_node *default_cell(const statement_node *s) {
  for (symbol_node *c = s->cases; c; c = c->next)
    if (c->storage == KW_DEFAULT) return c;
  return nullptr;
}

void optimize_switch(Front &f, FunctionState &fn, statement_node *s, tree_node *selector) {
  (void)fn;
  int scode = code_of(selector);
  int32_t n = case_count(s);
  symbol_node *match = nullptr;
  bool constant = selector && is_int_constant(selector);
  if (constant) {
    for (symbol_node *c = s->cases; c; c = c->next) {
      if (c->storage != KW_CASE) continue;
      if (c->value < 0 && (scode & 1)) constant = false;
      if (c->value == selector->value) match = c;
    }
  }
  if (selector && !constant) {
    // a case value the selector's type cannot hold makes the comparison run in int
    for (symbol_node *c = s->cases; c; c = c->next) {
      if (c->storage != KW_CASE) continue;
      if ((scode == T_CHAR && (c->value < -128 || c->value > 127)) ||
          (scode == T_UCHAR && (c->value < 0 || c->value > 255))) {
        tree_node *cast = new_tree_node(f, OP_CAST);
        cast->type = &f.t_int;
        cast->left = selector;
        selector = build_cast(f, cast);
        s->expr = selector;
        break;
      }
    }
  }
  if (s->body && s->body->kind == ST_BLOCK) flag_leading_unreachable(s->body->body, nullptr);
  std::vector<symbol_node *> cells;
  for (symbol_node *c = s->cases; c; c = c->next) cells.push_back(c);
  if (n == 0) {
    drop_case_labels(cells);
    s->kind = ST_BLOCK_WITH_END;
    s->expr = selector_if_impure(f, selector);
    s->cases = nullptr;
    return;
  }
  if (!constant) {
    symbol_node *def = default_cell(s);
    if (!def || (case_target(def) && case_target(def)->kind == ST_BREAK)) {
      symbol_node **link = &s->cases;
      while (*link) {
        symbol_node *c = *link;
        if (case_target(c) && case_target(c)->kind == ST_BREAK) {
          *link = c->next;
          if (c->storage == KW_CASE) --n;
        } else {
          link = &c->next;
        }
      }
      def = default_cell(s);
      if (n == 0) {
        drop_case_labels(cells);
        s->kind = ST_EXPRESSION;
        s->expr = selector_if_impure(f, selector);
        s->body = nullptr;
        s->cases = nullptr;
        return;
      }
    }
    if (n == 1 && selector) {
      drop_case_labels(cells);
      symbol_node *only = nullptr;
      for (symbol_node *c = s->cases; c; c = c->next)
        if (c->storage == KW_CASE) only = c;
      tree_node *value = make_leaf_constant(f, only->value, (scode & 1) ? &f.t_uint : &f.t_int);
      tree_node *test = make_binary(f, OP_EQ, selector, value);
      statement_node *body = s->body;
      if (body && body->kind == ST_BLOCK) {
        statement_node *jump = make_jump_statement(f, case_target(only));
        jump->next = body->body;
        body->body = jump;
      }
      s->kind = ST_IF;
      s->expr = test;
      s->body = body;
      s->other = def ? make_jump_statement(f, case_target(def)) : nullptr;
      s->cases = nullptr;
    }
    return;
  }
  symbol_node *to = match ? match : default_cell(s);
  if (!to) {
    drop_case_labels(cells);
    s->kind = ST_EXPRESSION;
    s->expr = nullptr;
    s->body = nullptr;
    s->cases = nullptr;
    return;
  }
  drop_case_labels(cells);
  statement_node *target = case_target(to);
  statement_node *body = s->body;
  if (!body || body->kind != ST_BLOCK) {
    statement_node *b = new_statement(f, ST_BLOCK);
    b->file = s->file;
    b->first_line = s->first_line;
    b->body = body;
    body = b;
  }
  statement_node *jump = make_jump_statement(f, target);
  jump->next = body->body;
  body->body = jump;
  // Between the jump and its target nothing runs, nor after a break of this switch: case
  // labels no longer lead anywhere, only a label that a goto names (or one inside a statement)
  // makes a statement reachable again.
  bool dead = true;
  for (statement_node *c = jump->next; c; c = c->next) {
    if (c == target || (c->flags & STF_LABELLED)) dead = false;
    if (dead) c->flags |= STF_UNREACHABLE;
    if (c->kind == ST_BREAK && c->body == s) dead = true;
  }
  s->kind = ST_BLOCK_WITH_END;
  s->expr = nullptr;
  s->body = body;
  s->cases = nullptr;
}

// Whether evaluating e may change x: a call, a store through a pointer, or a store to x.
bool may_change(Front &f, const tree_node *e, const tree_node *x) {
  if (!e) return false;
  if (e->op == OP_LEAF) return false;
  if (e->op == OP_CALL) return true;
  if (e->op == OP_ASSIGN || is_compound_assignment(e->op) || e->op == OP_POSTINC ||
      e->op == OP_POSTDEC) {
    const tree_node *t = e->left;
    if (!t || t->op != OP_LEAF || trees_equal(f, t, x, true)) return true;
  }
  return may_change(f, e->left, x) || (e->op == OP_COND && may_change(f, e->middle, x)) ||
         may_change(f, e->right, x);
}

// The value of `first`'s last assignment of a constant to `x`, when nothing after it in
// `first` can change x.
bool last_constant_assignment(Front &f, tree_node *first, const tree_node *x, int32_t *k) {
  std::vector<tree_node *> parts;  // the comma operands, last first
  for (tree_node *e = first; e;) {
    if (e->op == OP_COMMA) {
      parts.push_back(e->right);
      e = e->left;
    } else {
      parts.push_back(e);
      break;
    }
  }
  for (tree_node *e : parts) {
    if (e->op == OP_ASSIGN && e->left && trees_equal(f, e->left, x, true) && is_int_constant(e->right)) {
      *k = e->right->value;
      return true;
    }
    if (may_change(f, e, x)) return false;
  }
  return false;
}

void fold_slot(Front &f, tree_node **slot, int want) {
  if (*slot) *slot = fold_tree(f, *slot, want);
}

}  // namespace

statement_node *make_jump_statement(Front &f, statement_node *to) {
  statement_node *j = new_statement(f, ST_GOTO);
  if (to) {
    j->file = to->file;
    j->first_line = to->first_line;
    j->first_column = to->first_column;
    j->last_line = to->last_line;
    j->last_column = to->last_column;
    if (!to->label) to->label = uint16_t(new_label(f));
    j->body = to;  // jumps made by the walk name their target statement
  }
  j->flags |= STF_NO_END;
  return j;
}

tree_node *narrow_type(Front &f, tree_node *e, int want) {
  if (!e || (e->node_flags & NF_CONVERTED) || !e->type) return e;
  int code = code_of(e);
  bool uns = (code <= 0x4B && (code & 1)) || code == T_POINTER;
  switch (size_class(want)) {
    case 0x10: {
      bool uchar = uns;
      if (has_right_operand(e->op) && ((e->left && code_of(e->left) == T_UCHAR) ||
                                       (e->right && code_of(e->right) == T_UCHAR)))
        uchar = true;
      e->type = uchar ? &f.t_uchar : &f.t_char;
      break;
    }
    case 0x20: e->type = uns ? &f.t_ushort : &f.t_short; break;
    case 0x30: e->type = uns ? &f.t_uint : &f.t_int; break;
    case 0x40: e->type = uns ? &f.t_ulong : &f.t_long; break;
  }
  return e;
}

int loop_test_at_entry(Front &f, tree_node *first, tree_node *test) {
  if (!test) return 0;
  if (test->node_flags & NF_TRUE_ON_ENTRY) return 2;
  tree_node *t = test;
  while (t && t->op == OP_COMMA) t = t->right;
  if (!t || !is_relation(t->op) || !is_int_constant(t->right) || !t->left) return 0;
  const tree_node *x = t->left;
  if (x->op != OP_LEAF || !x->sym || !is_object_leaf(x)) return 0;
  int xc = code_of(x);
  if (!is_integer_code(xc)) return 0;
  // a volatile or address-taken variable may hold anything by the time the test runs
  if ((x->sym->space & SP_VOLATILE) || (x->sym->flags & SF_ADDRESS_TAKEN)) return 0;
  int32_t k = 0;
  if (!last_constant_assignment(f, first, x, &k)) return 0;
  tree_node *copy = new_tree_node(f, t->op);
  *copy = *t;
  copy->link = nullptr;
  copy->left = make_leaf_constant(f, truncate_value(f, k, x->type), x->type);
  copy->right = make_leaf_constant(f, t->right->value, t->right->type);
  tree_node *r = build_binary(f, copy);
  if (!r || !is_int_constant(r)) return 0;
  return r->value ? 2 : 1;
}

tree_node *fold_tree(Front &f, tree_node *e, int want) {
  if (!e) return e;
  FunctionState *fn = f.function.get();
  if (e->op == OP_LEAF) {
    if (e->leaf_flags & LF_ZERO_DIVIDE) report_at_position(f, e->pos, "zero divide");
    else if (e->leaf_flags & LF_ZERO_MODULUS) report_at_position(f, e->pos, "zero modulus");
    symbol_node *s = e->sym;
    if (s && (e->leaf_flags & LF_SYMBOL) && s->reg_copy && !(s->flags & SF_REG_COPY) &&
        s->reg_copy->storage == SC_REGISTER) {
      symbol_node *copy = s->reg_copy;
      // The register holds the object's address; an offset into the object is added to it
      // explicitly, so that no reader has to know what an offset on a register leaf means.
      bool object = (e->leaf_flags & LF_OBJECT) != 0;
      type_node *address_type = object ? pointer_to(f, e->type, s->space) : e->type;
      tree_node *leaf = new_tree_node(f, OP_LEAF);
      leaf->sym = copy;
      leaf->leaf_flags = LF_OBJECT | LF_SYMBOL;
      leaf->type = address_type;
      tree_node *address = leaf;
      if (e->value != 0) {
        address = new_tree_node(f, OP_ADD);
        address->left = leaf;
        address->right = make_leaf_constant(f, e->value, &f.t_int);
        address->type = address_type;
      }
      if (!object) {
        tree_node *keep_link = e->link;
        *e = *address;
        e->link = keep_link;
      } else {
        e->op = OP_DEREF;
        e->sym = nullptr;
        e->pool = nullptr;
        e->value = 0;
        e->leaf_flags = 0;
        e->left = address;
        e->right = nullptr;
      }
      return e;
    }
    if (want && is_int_constant(e) && size_class(want) < size_class(code_of(e))) narrow_type(f, e, want);
    (void)fn;
    return e;
  }
  switch (e->op) {
    case OP_COMMA:
      fold_slot(f, &e->left, 0);
      fold_slot(f, &e->right, 0);
      return e;
    case OP_COND:
      fold_slot(f, &e->left, 0);
      fold_slot(f, &e->middle, 0);
      fold_slot(f, &e->right, 0);
      return e;
    case OP_CAST: {
      int cc = code_of(e);
      if (want && size_class(want) < size_class(cc) && cc < 0x42) narrow_type(f, e, want);
      cc = code_of(e);
      fold_slot(f, &e->left, cc < 0x30 ? cc : 0);
      tree_node *o = e->left;
      int oc = code_of(o);
      if (o && o->type && oc <= 0x4B && !is_bitfield_code(oc) && cc <= 0x4B) {
        bool fits = is_int_constant(o);
        if (!fits && size_class(oc) == size_class(cc)) {
          bool excluded = is_register_leaf(o) ||
                          (o->op == OP_LEAF && o->sym && (o->sym->flags & SF_IN_ARG_REGISTER) &&
                           (o->sym->storage == SC_PARAMETER)) ||
                          o->op == OP_DEREF || o->op == OP_SHR || o->op == OP_DIV || o->op == OP_MOD ||
                          o->op == OP_CALL ||  // the callee extends its result to its own type
                          // a postfix step's value is the old value, read in the operand's type
                          o->op == OP_POSTINC || o->op == OP_POSTDEC;
          fits = !excluded;
        }
        if (fits) o->type = e->type;
      }
      return e;
    }
    case OP_CALL: {
      // the argument chain: links hold one argument each, the last argument stands alone
      for (tree_node **slot = &e->right; *slot;) {
        tree_node *a = *slot;
        if (a->op == OP_ARG) {
          if (a->left) a->left->node_flags |= NF_CONVERTED;
          fold_slot(f, &a->left, 0);
          slot = &a->right;
        } else {
          a->node_flags |= NF_CONVERTED;
          fold_slot(f, slot, 0);
          break;
        }
      }
      tree_node *callee = e->left;
      symbol_node *cs = callee && callee->op == OP_LEAF ? callee->sym : nullptr;
      if (cs && (cs->space & SP_INLINE) && cs->name && cs->name->text == "strlen" && e->right &&
          e->right->op != OP_ARG) {
        tree_node *arg = e->right;
        while (arg && arg->op == OP_CAST) arg = arg->left;
        if (arg && arg->op == OP_LEAF && arg->pool && (arg->leaf_flags & LF_POOLED) && arg->type &&
            (arg->type->code == T_ARRAY || arg->type->code == T_POINTER) && arg->value == 0) {
          const std::string &bytes = arg->pool->bytes;
          size_t n = bytes.find('\0');
          if (n == std::string::npos) n = bytes.size();
          drop_pool_use(arg);
          type_node *rt = e->type;
          return make_leaf_constant(f, int32_t(n), rt ? rt : &f.t_uint);
        }
      }
      // A call that expansion left in place names a function that is never written.
      if (cs && (cs->space & SP_INLINE) && inline_body_recorded(f, cs) && !inline_call_reported(f, e))
        report(f, "invalid inline function usage");
      fold_slot(f, &e->left, 0);
      return e;
    }
    case OP_ADDR:
      return e;
    case OP_NEG:
    case OP_NOT:
    case OP_COMPL:
    case OP_DEREF:
      fold_slot(f, &e->left, 0);
      return e;
    case OP_SHL:
    case OP_SHR: {
      tree_node *l = e->left;
      int ec = code_of(e);
      if (l && l->op == OP_CAST && l->left && l->left->op == OP_LEAF && code_of(l) == ec) {
        int ic = code_of(l->left);
        if (ic <= 0x4B && ((ic & 1) == (ec & 1)) && ic <= ec) e->left = l = l->left;
      }
      tree_node *r = e->right;
      if (want && r && is_int_constant(r) && is_object_leaf(l) && !is_register_leaf(l) &&
          !is_volatile_leaf(l)) {
        int lc = code_of(l);
        int count = r->value;
        if (want < 0x30 && lc >= 0x30 && lc <= 0x4B && !is_bitfield_code(lc)) {
          if (e->op == OP_SHR && count == 8 && size_class(want) == 0x10) {
            l->value += 1;
            return narrow_type(f, l, want);
          }
          if (e->op == OP_SHL && count == 8) {
            l->type = &f.t_ushort;
            return narrow_type(f, e, want);
          }
          if (e->op == OP_SHR && count == 16) {
            l->value += 2;
            return narrow_type(f, l, want);
          }
          if (e->op == OP_SHR && count == 24) {
            l->value += 3;
            return narrow_type(f, l, T_CHAR);
          }
          if (e->op == OP_SHR && count > 16 && count < 32) {
            l->value += 2;
            narrow_type(f, l, T_SHORT);
            r->value = count - 16;
            return narrow_type(f, e, want);
          }
        } else if (size_class(want) == 0x10 && size_class(lc) == 0x20 && !is_bitfield_code(lc) &&
                   e->op == OP_SHR && count == 8) {
          l->value += 1;
          l->type = basic_type(f, (want & 1) ? T_UCHAR : T_CHAR);
          return l;
        }
      }
      fold_slot(f, &e->left, 0);
      fold_slot(f, &e->right, 0);
      return e;
    }
    default:
      break;
  }
  if (is_relation(e->op) || e->op == OP_ANDAND || e->op == OP_OROR) {
    if (want) narrow_type(f, e, want);
    int lc = code_of(e->left), rc = code_of(e->right);
    fold_slot(f, &e->left, lc && lc < 0x30 ? lc : 0);
    fold_slot(f, &e->right, rc && rc < 0x30 ? rc : 0);
    return e;
  }
  fold_slot(f, &e->left, 0);
  if (has_right_operand(e->op) || e->op == OP_POSTINC || e->op == OP_POSTDEC || e->op == OP_ASSIGN ||
      is_compound_assignment(e->op))
    fold_slot(f, &e->right, 0);
  return e;
}

namespace {

// Statement kinds the walk may turn a statement into keep their node: fields that the new
// kind does not use are cleared so the writer never sees stale parts.
void make_block_with_end(statement_node *s, tree_node *expr, statement_node *body) {
  s->kind = ST_BLOCK_WITH_END;
  s->expr = expr;
  s->body = body;
  s->other = nullptr;
  s->first = nullptr;
  s->step = nullptr;
}

bool is_initialising_store_of_unread(const tree_node *e) {
  return e && e->op == OP_ASSIGN && e->left && e->left->op == OP_LEAF &&
         (e->left->leaf_flags & LF_INIT_STORE) && e->left->sym && !(e->left->sym->flags & SF_USED);
}

}  // namespace

void optimize_statement(Front &f, FunctionState &fn, statement_node *s) {
  if (!s) return;
  switch (s->kind) {
    case ST_EXPRESSION:
    case ST_PENDING_INIT: {
      if (is_initialising_store_of_unread(s->expr)) {
        // nothing reads the variable: only the value is left to evaluate
        s->expr = s->expr->right;
        fold_slot(f, &s->expr, 0);
        break;
      }
      statement_node *n = s->next;
      if (s->expr && s->expr->op == OP_ASSIGN && n && n->kind == ST_WHILE && !carries_label(n)) {
        n->kind = ST_FOR;
        n->first = s->expr;
        n->second_line = n->first_line;
        n->second_column = uint16_t(n->first_column ? n->first_column - 1 : 0);
        n->third_line = n->last_line;
        n->third_column = n->last_column;
        n->step = nullptr;
        s->expr = nullptr;
        break;
      }
      fold_slot(f, &s->expr, 0);
      break;
    }
    case ST_BLOCK:
      walk_block_statements(f, fn, s);
      break;
    case ST_BLOCK_WITH_END:
      fold_slot(f, &s->expr, 0);
      optimize_statement(f, fn, s->body);
      break;
    case ST_DO:
      fold_slot(f, &s->expr, 0);
      optimize_statement(f, fn, s->body);
      break;
    case ST_FOR: {
      fold_slot(f, &s->first, 0);
      fold_slot(f, &s->expr, 0);
      if (s->first && s->expr) {
        int entry = loop_test_at_entry(f, s->first, s->expr);
        if (entry == 2) s->expr->node_flags |= NF_TRUE_ON_ENTRY;
        else if (entry == 1) s->expr = make_leaf_constant(f, 0, &f.t_int);
      }
      if (s->expr && is_int_constant(s->expr) && s->expr->value == 0 && !carries_label(s->body)) {
        if (s->first) {
          s->kind = ST_EXPRESSION;
          s->expr = s->first;
          s->first = nullptr;
          s->body = nullptr;
          s->step = nullptr;
        } else {
          make_block_with_end(s, nullptr, nullptr);
        }
        break;
      }
      optimize_statement(f, fn, s->body);
      fold_slot(f, &s->step, 0);
      break;
    }
    case ST_GOTO:
      // The return of an expanded inline body stores its value into the call's target: into a
      // local that nothing reads (int unused = get(p);) only the value is left to evaluate, as
      // for the declaration's own initialization; the local gets no storage to be stored into.
      if (is_initialising_store_of_unread(s->expr)) s->expr = s->expr->right;
      fold_slot(f, &s->expr, 0);
      break;
    case ST_IF: {
      fold_slot(f, &s->expr, 0);
      if (s->expr && is_int_constant(s->expr)) {
        statement_node *live = s->expr->value ? s->body : s->other;
        statement_node *dead = s->expr->value ? s->other : s->body;
        if (!carries_label(dead)) {
          make_block_with_end(s, nullptr, live);
          optimize_statement(f, fn, live);
          break;
        }
      }
      optimize_statement(f, fn, s->body);
      optimize_statement(f, fn, s->other);
      break;
    }
    case ST_RETURN: {
      int rc = fn.return_type ? fn.return_type->code : 0;
      if (fn.return_type && fn.return_type->code == T_ENUM && fn.return_type->subtype)
        rc = fn.return_type->subtype->code;
      fold_slot(f, &s->expr, (rc < 0x30 && !is_bitfield_code(rc)) ? rc : 0);
      break;
    }
    case ST_SWITCH: {
      fold_slot(f, &s->expr, 0);
      optimize_statement(f, fn, s->body);
      if (!s->cases && !(s->body && (s->body->flags & STF_LABELLED))) {
        s->kind = ST_EXPRESSION;
        s->expr = selector_if_impure(f, s->expr);
        // the body cannot be entered without a case label
        s->body = nullptr;
      } else {
        optimize_switch(f, fn, s, s->expr);
      }
      break;
    }
    case ST_WHILE:
      fold_slot(f, &s->expr, 0);
      if (s->expr && is_int_constant(s->expr) && s->expr->value == 0 && !carries_label(s->body)) {
        make_block_with_end(s, nullptr, nullptr);
        break;
      }
      optimize_statement(f, fn, s->body);
      break;
    case ST_UNROLLED:
      fold_slot(f, &s->first, 0);
      fold_slot(f, &s->expr, 0);
      fold_slot(f, &s->step, 0);
      optimize_statement(f, fn, s->body);
      break;
    default:
      break;
  }
}

namespace {

void walk_block_statements(Front &f, FunctionState &fn, statement_node *block) {
  int32_t saved_offset = fn.frame_offset;
  unsigned saved_int = fn.free_int_mask, saved_float = fn.free_float_mask;
  layout_block_locals(f, fn, block);
  for (statement_node *s = block->body; s; s = s->next)
    if (!(s->flags & STF_UNREACHABLE)) optimize_statement(f, fn, s);
  // the block's register copies end with it: later blocks may give their registers away
  for (symbol_node *v = block->locals; v; v = v->next)
    if ((v->flags & SF_REG_COPY) && v->reg_copy && v->reg_copy->reg_copy == v) v->reg_copy->reg_copy = nullptr;
  fn.frame_offset = saved_offset;
  fn.free_int_mask = saved_int;
  fn.free_float_mask = saved_float;
}

}  // namespace

void optimize_function(Front &f, FunctionState &fn) {
  fn.frame_offset = 0;
  fn.lowest_offset = 0;
  optimize_statement(f, fn, fn.body);
}
