// Expression parser: primary and postfix forms, unary operators, sizeof, casts, binary
// operators by precedence, the conditional operator and comma expressions; constant
// expressions (also for `#if`) and the conversion of an expression into a truth value.
#include <cstring>

#include "front.h"
#include "parser/statements.h"

namespace {

// Turns tokens into tree_node trees by recursive descent. parse_expression handles commas and
// calls parse_assignment_expression, which reads one operand with parse_unary and hands it to
// parse_binary to gather the operators that follow. Names, literals and parenthesised forms leave
// parse_unary through parse_postfix. A token that was read but does not belong to a construct has
// to be ungot, since the next reader starts there. A null tree from parse_unary means that no
// operand was found or that nesting ran too deep. Front holds the shared state, and the depths and
// options changed for one operand are put back after it.
struct PrecedenceRow {
  int code;
  int precedence;
};

// Larger binds tighter. Only these codes are binary operators; any other token ends an
// expression where an operator is expected (so `inline` there is a syntax error).
constexpr PrecedenceRow precedence_table[] = {
    {OP_ADD, 11}, {OP_SUB, 11}, {OP_MUL, 12}, {OP_DIV, 12}, {OP_MOD, 12}, {OP_SHL, 10},
    {OP_SHR, 10}, {OP_AND, 7},  {OP_XOR, 6},  {OP_OR, 5},   {OP_LT, 9},   {OP_GE, 9},
    {OP_GT, 9},   {OP_LE, 9},   {OP_EQ, 8},   {OP_NE, 8},   {OP_ADD_ASSIGN, 1},
    {OP_SUB_ASSIGN, 1}, {OP_MUL_ASSIGN, 1}, {OP_DIV_ASSIGN, 1}, {OP_MOD_ASSIGN, 1},
    {OP_SHL_ASSIGN, 1}, {OP_SHR_ASSIGN, 1}, {OP_AND_ASSIGN, 1}, {OP_XOR_ASSIGN, 1},
    {OP_OR_ASSIGN, 1},  {OP_ANDAND, 4}, {OP_OROR, 3}, {OP_ASSIGN, 1}, {TK_QUESTION, 2},
};

// Zero means "not a binary operator", which parse_binary takes as the end of the expression, so no
// table row may have precedence 0.
int precedence_of(int code) {
  for (const PrecedenceRow &r : precedence_table)
    if (r.code == code) return r.precedence;
  return 0;
}

// Decides how parse_binary recurses for the right operand. Assignments group to the right, and so
// do && and ||: `a && b && c` becomes `a && (b && c)`, which keeps the order of evaluation.
bool right_associative(int code) {
  int p = precedence_of(code);
  return p == 1 || p == 2 || code == OP_ANDAND || code == OP_OROR;
}

// A function's leaf lacks LF_OBJECT, while a symbol without a type still gets it. member_access
// relies on this flag to tell a stored object from a plain address.
tree_node *symbol_leaf(Front &f, symbol_node *s) {
  tree_node *e = new_tree_node(f, OP_LEAF);
  e->sym = s;
  e->type = s->type;
  e->leaf_flags = LF_SYMBOL;
  if (!s->type || s->type->code != T_FUNCTION) e->leaf_flags |= LF_OBJECT;
  return e;
}

bool is_struct_type(const type_node *t) { return t && (t->code == T_STRUCT || t->code == T_UNION); }

// Names are compared by pointer, so both sides must come from the same name table. Hidden members
// are passed over, and null means there is no visible match.
symbol_node *find_member(type_node *st, const Name *name) {
  for (symbol_node *m = st->members; m; m = m->next)
    if (m->name == name && !(m->flags & SF_HIDDEN)) return m;
  return nullptr;
}

// The address of a structure-valued expression, for member access.
tree_node *struct_address(Front &f, tree_node *e) {
  // A comma or conditional result has no single address. Null tells parse_member, which deals with
  // these two forms itself by rewriting their operands.
  if (e->op == OP_COMMA || e->op == OP_COND) return nullptr;
  bool saved = f.internal_address;
  // The flag is on only while this address is built, and the earlier value comes back because
  // calls can nest inside an outer internal address.
  f.internal_address = true;
  tree_node *a = new_tree_node(f, OP_ADDR);
  a->left = e;
  a = build_unary(f, a);
  f.internal_address = saved;
  return a;
}

// Builds `*(address + offset)` with the member's type, where the offset is m->value. `address`
// must already point to the structure `st`, and `space` carries the qualifiers of that structure.
tree_node *member_access(Front &f, tree_node *address, symbol_node *m, type_node *st,
                         unsigned space) {
  type_node *mt = m->type;
  // A member declared volatile is reached through a pointer to volatile, so that every
  // later step sees the access as one (the structure's own qualifiers come in `space`).
  type_node *pt = pointer_to(f, mt, (space | (m->space & SP_VOLATILE)) & ~unsigned(SP_FUNCTION));
  // A leaf that is not an object is itself an address, so the offset is folded into it: value 4
  // and a member at 6 give 10. The sum is done unsigned so that it wraps instead of overflowing.
  if (address->op == OP_LEAF && !(address->leaf_flags & LF_OBJECT)) {
    address->value = int32_t(uint32_t(address->value) + uint32_t(m->value));
    address->type = pt;
  } else if (m->value != 0) {
    // This node is put together by hand, not through make_binary, so the offset goes in exactly as
    // stored in the member.
    tree_node *add = new_tree_node(f, OP_ADD);
    add->left = address;
    add->right = make_leaf_constant(f, m->value, &f.t_int);
    add->type = pt;
    address = add;
  } else {
    // The assignment that follows overwrites the whole new node, its OP_CAST included, so this is
    // a shallow copy of the address. Only the copy gets the member's pointer type, and the
    // original node keeps its own.
    tree_node *c = new_tree_node(f, OP_CAST);
    *c = *address;
    c->type = pt;
    address = c;
  }
  tree_node *d = new_tree_node(f, OP_DEREF);
  d->left = address;
  tree_node *r = build_unary(f, d);
  // The dereference may come back with another type. A bit-field has to keep its own, for instance
  // so that sizeof can refuse it.
  if (r->type != mt && mt && is_bitfield_code(mt->code)) r->type = mt;
  if (st->code == T_UNION) r->node_flags |= NF_UNION_MEMBER;
  if (m->flags & SF_SHARED) r->node_flags |= NF_OVERLAID;
  return r;
}

// Handles what follows `.` or `->`. After an error it reports and returns the operand unchanged,
// so the postfix loop can go on with the next token.
tree_node *parse_member(Front &f, tree_node *e, bool arrow) {
  Token &t = get_token(f);
  if (t.code != TK_NAME) {
    report(f, "missing member name");
    unget_token(f);
    return e;
  }
  const Name *name = t.name;
  type_node *st;
  tree_node *address;
  unsigned space = 0;
  if (arrow) {
    // An array operand is accepted before `->` by first turning it into a pointer to its first
    // element.
    if (e->type && (e->type->code == T_ARRAY || e->type->code == T_FUNCTION)) decay_to_pointer(f, e);
    if (!e->type || e->type->code != T_POINTER || !is_struct_type(e->type->subtype)) {
      report(f, "bad struct/union operand");
      return e;
    }
    st = e->type->subtype;
    space = e->type->space;
    address = e;
  } else {
    if (!is_struct_type(e->type)) {
      report(f, "bad struct/union operand");
      return e;
    }
    st = e->type;
    // The access moves inside the expression: `(a, s).m` becomes `(a, s.m)` and `(c ? s : t).m`
    // becomes `c ? s.m : t.m`.
    if (e->op == OP_COMMA || e->op == OP_COND) {
      // applied to the result operands
      tree_node **slots[2] = {&e->right, e->op == OP_COND ? &e->middle : nullptr};
      for (tree_node **slot : slots) {
        // A comma expression has only the right operand to rewrite, so its second slot is null.
        if (!slot || !*slot) continue;
        if (!st->members) break;
        symbol_node *m = find_member(st, name);
        if (!m) break;
        tree_node *a = struct_address(f, *slot);
        if (a) *slot = member_access(f, a, m, st, a->type ? a->type->space : 0);
      }
      // The operands now yield the member instead of the structure, so the outer node must take
      // the member's type as well.
      if (st->members && find_member(st, name)) e->type = find_member(st, name)->type;
      return e;
    }
    address = struct_address(f, e);
    if (!address) return e;
    space = address->type ? address->type->space : 0;
  }
  // A structure that was named but not yet defined has no member list, so it gets its own message
  // rather than "not a member".
  if (!st->members) {
    report(f, "undefined struct/union");
    return e;
  }
  symbol_node *m = find_member(st, name);
  if (!m) {
    report_name(f, "%.*s not a member", name);
    return e;
  }
  ++f.operator_count;
  return member_access(f, address, m, st, space);
}

bool is_zero_constant(const tree_node *e) { return is_int_constant(e) && e->value == 0; }

// Parses the arguments up to the closing parenthesis, which is taken here. If the callee is not a
// function, ft stays null: the arguments are still read, to keep the parser in step, and the call
// is given type int.
tree_node *parse_call(Front &f, tree_node *callee) {
  ++f.operator_count;
  type_node *ft = nullptr;
  if (callee->type && callee->type->code == T_FUNCTION) {
    ft = callee->type;
  } else if (callee->type && callee->type->code == T_POINTER && callee->type->subtype &&
             callee->type->subtype->code == T_FUNCTION) {
    ft = callee->type->subtype;
  } else {
    report(f, "invalid function type");
  }
  tree_node *call = new_tree_node(f, OP_CALL);
  call->left = callee;
  call->type = ft ? ft->subtype : &f.t_int;
  if (call->type && is_struct_type(call->type) && !call->type->members)
    report(f, "incomplete struct/union type");
  bool has_proto = ft && (ft->extra & TX_PROTOTYPE);
  // Only a direct call by name has a symbol. Calls through a computed address leave it null and
  // skip the checks for _asm, inline and nostack.
  symbol_node *callee_sym = callee->op == OP_LEAF ? callee->sym : nullptr;
  bool is_asm = callee_sym && callee_sym->name && callee_sym->name->text == "_asm";
  bool is_inline = callee_sym && (callee_sym->space & SP_INLINE);
  // A call of an inline function whose body is known is replaced by that body: it counts for
  // the statement's expansion, not as a call.
  if (!is_inline || !inline_body_recorded(f, callee_sym)) ++f.call_count;
  if (is_inline) note_inline_call(f, callee_sym);
  if (ft && !has_proto && !is_asm && !is_inline) {
    if (f.opt.p) report(f, "missing prototype");
    else report(f, "W2missing prototype");
  }
  symbol_node *param = has_proto ? ft->params : nullptr;
  // A variadic callee takes every parameter from the stack, so every call of it is marked,
  // not only one whose arguments run past the fixed parameters.
  if (has_proto) {
    // Only the last parameter decides. A list ending in an unnamed void is closed, so `int, void`
    // takes exactly one argument, while a list without that end mark is variadic.
    bool ends_with_void = false;
    for (symbol_node *q = ft->params; q; q = q->next)
      if (!q->next) ends_with_void = q->type && q->type->code == T_VOID && !q->name;
    if (!ends_with_void) call->node_flags |= NF_VARARGS;
  }
  std::vector<tree_node *> args;
  Token &t = get_token(f);
  if (t.code != TK_RPAREN) {
    unget_token(f);
    for (;;) {
      tree_node *a = parse_assignment_expression(f);
      if (!a) {
        report(f, "missing argument");
        break;
      }
      if (a->type && (a->type->code == T_ARRAY || a->type->code == T_FUNCTION)) decay_to_pointer(f, a);
      if (has_proto) {
        // Either the fixed parameters are used up or the closing void is reached. Clearing param
        // after the message keeps further surplus arguments from raising it again.
        if (!param || (param->type && param->type->code == T_VOID && !param->next)) {
          if (param) report(f, "too many arguments");
          else call->node_flags |= NF_VARARGS;
          param = nullptr;
        } else {
          type_node *pt = param->type;
          // A constant zero is a valid null pointer for a pointer parameter, so it is converted
          // before the assignability test could refuse it.
          if (pt->code == T_POINTER && is_zero_constant(a)) {
            a = convert_to_type(f, a, pt);
          } else if (!assignable(f, pt, a->type)) {
            report(f, "incompatible argument type");
          } else {
            // An argument is converted here only if the parameter or the argument is a pointer, a
            // structure or union, a floating type or has a code above T_ULONG. Other integer
            // arguments stay as parsed.
            bool wide = [&](const type_node *x) {
              x = base_type(const_cast<type_node *>(x));
              return x->code > T_ULONG || x->code == T_POINTER || is_struct_type(x) ||
                     is_floating_code(x->code);
            }(pt) || [&](const type_node *x) {
              x = base_type(const_cast<type_node *>(x));
              return x->code > T_ULONG || x->code == T_POINTER || is_struct_type(x) ||
                     is_floating_code(x->code);
            }(a->type);
            // The check comes before the conversion so that it sees the argument with its own type
            // and value.
            if (f.opt.warning_level) check_assignment_range(f, OP_ASSIGN, pt, a);
            if (wide) a = convert_to_type(f, a, pt);
          }
          // Moves on even after an incompatible argument, so that the later ones are still matched
          // with the right parameters.
          param = param->next;
        }
      } else if (ft && !has_proto) {
        // no prototype: nothing to check the argument against
      }
      args.push_back(a);
      Token &sep = get_token(f);
      if (sep.code == TK_COMMA) continue;
      unget_token(f);
      break;
    }
    // For the list `int, int, void`, one argument leaves param at the second int and is reported,
    // while two leave it at the closing void, which is no error.
    if (has_proto && param && !(param->type && param->type->code == T_VOID && !param->next))
      report(f, "missing argument");
    if ((call->node_flags & NF_VARARGS) && callee_sym && (callee_sym->space & SP_NOSTACK))
      report(f, "W3variable arguments in nostack mode");
    expect_token(f, TK_RPAREN);
  } else if (has_proto && param && !(param->type && param->type->code == T_VOID && !param->next)) {
    report(f, "missing argument");
  }
  // argument chain: links from the first argument, the last argument stands alone
  tree_node *chain = nullptr;
  // Built from the back: a, b, c become ARG(a, ARG(b, c)). A single argument is the chain itself,
  // without an OP_ARG node, and an empty list gives null.
  for (size_t i = args.size(); i-- > 0;) {
    if (!chain) {
      chain = args[i];
    } else {
      tree_node *link = new_tree_node(f, OP_ARG);
      link->left = args[i];
      link->right = chain;
      chain = link;
    }
  }
  call->right = chain;
  clear_known_values(f);  // the callee may change any variable
  return call;
}

// Each suffix wraps the tree built so far, so `a[1].b` applies the subscript first and then the
// member. The first token that is no suffix is ungot and ends the loop.
tree_node *parse_postfix(Front &f, tree_node *e) {
  for (;;) {
    Token &t = get_token(f);
    switch (t.code) {
      case TK_DOT:
      case TK_ARROW:
        e = parse_member(f, e, t.code == TK_ARROW);
        break;
      case TK_LPAREN:
        e = parse_call(f, e);
        break;
      case TK_LBRACKET: {
        tree_node *index = parse_expression(f, 0);
        if (!index) {
          report(f, "missing array subscript");
          // Index 0 stands in for a missing subscript, so the bracket can still be matched and a
          // usable tree comes back.
          index = make_int_constant(f, nullptr, 0);
        }
        expect_token(f, TK_RBRACKET);
        // A subscript counts as two operators, the addition and the dereference it is built from.
        f.operator_count += 2;
        // the array's address is used here, not handed out
        bool saved = f.internal_address;
        f.internal_address = true;
        tree_node *sum = make_binary(f, OP_ADD, e, index);
        f.internal_address = saved;
        tree_node *d = new_tree_node(f, OP_DEREF);
        d->left = sum;
        e = build_unary(f, d);
        break;
      }
      case TK_INC:
      case TK_DEC: {
        ++f.operator_count;
        tree_node *n = new_tree_node(f, t.code == TK_INC ? OP_POSTINC : OP_POSTDEC);
        n->left = e;
        n->right = make_int_constant(f, nullptr, 1);
        e = build_binary(f, n);
        break;
      }
      default:
        unget_token(f);
        return e;
    }
  }
}

// Locals are searched before globals, so an inner declaration hides an outer one. Enumerators
// become constants here and never count as uses of a symbol.
tree_node *parse_primary_name(Front &f, Token &t) {
  const Name *name = t.name;
  symbol_node *s = find_symbol(name, f.locals, nullptr);
  if (!s) s = find_global(f, name);
  if (s && s->storage == SC_ENUMERATOR) {
    // The constant takes the enumeration's underlying type, or int if none is recorded or its code
    // lies in 0x10 to 0x1F.
    type_node *it = s->type && s->type->subtype ? s->type->subtype : &f.t_int;
    if ((it->code & 0xF0) == 0x10) it = &f.t_int;
    return make_leaf_constant(f, s->value, it);
  }
  if (s && s->storage == SC_TYPEDEF) {
    report(f, "invalid typedef usage");
    return make_int_constant(f, nullptr, 0);
  }
  if (!s) {
    // One token of lookahead separates the cases: an unknown name before `(` is declared
    // implicitly as a function returning int, and any other becomes an undeclared int.
    Token &next = get_token(f);
    bool call = next.code == TK_LPAREN;
    unget_token(f);
    type_node *type = &f.t_int;
    int storage = SC_NONE;
    if (call) {
      type = new_type(f, T_FUNCTION | T_PERMANENT, &f.t_int);
      storage = SC_EXTERN;
    }
    s = new_symbol(f, &f.globals, name, storage, type);
    // Once entered, the symbol is found by later lookups, so the next use of the same name does
    // not create another. For an undeclared variable nothing is reported here; the place of this
    // use is kept instead.
    enter_global(s);
    s->flags |= SF_FILE_SCOPE;
    if (!call) {
      s->flags |= SF_UNDECLARED;
      s->use_line = t.line;
      s->use_column = t.column;
    } else {
      s->flags |= SF_IMPLICIT;
      s->space = apply_default_space(f, 0, SC_EXTERN, T_FUNCTION, false, false) | SP_FUNCTION;
    }
  }
  // A reference from an initializer needs the object's storage and its external or public
  // record just like one from code, so it marks the symbol used too.
  s->flags |= SF_USED;
  if (f.function) {
    bool file_function = (s->flags & SF_FILE_SCOPE) && s->type && s->type->code == T_FUNCTION;
    s->flags |= file_function ? uint32_t(SF_USE_SECOND) : uint32_t(SF_USE_FIRST);
    // uses weigh more inside loops; the register choices of the function rely on it
    if (s->use_count == 0 && (s->flags & SF_FILE_SCOPE)) f.function->used_globals.push_back(s);
    // A use outside loops adds 1, and one inside two nested loops adds 1 + 2 * 2 = 5.
    s->use_count += 1 + 2 * uint32_t(f.loop_depth);
  }
  return symbol_leaf(f, s);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

tree_node *parse_unary(Front &f, int enclosing) {
  // Counts this level until the function returns. `enclosing` is the operator directly in front of
  // the operand, or 0, and matters only for the limits of integer constants.
  NestingGuard guard(f, "expression too complex");
  if (!guard.ok) {
    // give up on this branch: skip to a token that can end the expression
    return nullptr;
  }
  Token &t = get_token(f);
  tree_node *e = nullptr;
  switch (t.code) {
    case TK_STRING: {
      e = new_tree_node(f, OP_LEAF);
      e->pool = t.pool;
      e->pool->use_count++;
      e->leaf_flags = LF_POOLED;
      type_node *at = new_type(f, T_ARRAY, f.plain_char);
      // The array includes the terminating NUL, so "abc" has 4 elements and sizeof gives 4.
      at->count = uint32_t(t.pool->bytes.size() + 1);
      e->type = at;
      break;
    }
    case TK_FLOAT_CONST:
    case TK_DOUBLE_CONST:
      e = new_tree_node(f, OP_LEAF);
      e->pool = t.pool;
      e->leaf_flags = LF_POOLED;
      e->type = t.code == TK_FLOAT_CONST ? &f.t_float : &f.t_double;
      break;
    case TK_INT_CONST:
    case TK_UINT_CONST:
    case TK_LONG_CONST:
    case TK_ULONG_CONST: {
      type_node *type = t.code == TK_INT_CONST    ? &f.t_int
                        : t.code == TK_UINT_CONST ? &f.t_uint
                        : t.code == TK_LONG_CONST ? &f.t_long
                                                  : &f.t_ulong;
      // 2147483648 does not fit a signed long, so it becomes unsigned long. Directly after a minus
      // it stays long, so that -2147483648 keeps its signed type.
      if (t.code == TK_LONG_CONST && uint32_t(t.value) == 0x80000000u && enclosing != OP_NEG)
        type = &f.t_ulong;
      // The same rule at the 16-bit limit: 32768 alone is long, while -32768 stays int. In
      // `-(32768)` the parenthesis starts afresh with enclosing 0, so the constant is long.
      if (t.code == TK_INT_CONST && t.value == 32768 && enclosing != OP_NEG) type = &f.t_long;
      e = make_leaf_constant(f, t.value, type);
      break;
    }
    case TK_LPAREN: {
      // parse_type_name also takes the closing parenthesis, and consumes nothing if no type starts
      // here. The cast operand goes through parse_unary, so in `(T)a[1]` the subscript binds
      // before the cast.
      if (type_node *tn = parse_type_name(f)) {
        tree_node *operand = parse_unary(f, OP_CAST);
        if (!operand) {
          report(f, "missing expression");
          return make_int_constant(f, nullptr, 0);
        }
        tree_node *c = new_tree_node(f, OP_CAST);
        c->type = tn;
        c->left = operand;
        ++f.operator_count;
        return build_cast(f, c);
      }
      e = parse_expression(f, 0);
      if (!e) {
        report(f, "invalid expression");
        e = make_int_constant(f, nullptr, 0);
      }
      expect_token(f, TK_RPAREN);
      break;
    }
    case TK_INC:
    case TK_DEC: {
      // `++x` is built as `x += 1` and `--x` as `x -= 1`, since the result is the new value.
      int op = t.code == TK_INC ? OP_ADD_ASSIGN : OP_SUB_ASSIGN;
      tree_node *operand = parse_unary(f, op);
      if (!operand) {
        report(f, "missing expression");
        return make_int_constant(f, nullptr, 0);
      }
      ++f.operator_count;
      tree_node *n = new_tree_node(f, op);
      n->left = operand;
      n->right = make_int_constant(f, nullptr, 1);
      return build_binary(f, n);
    }
    case TK_NAME:
      e = parse_primary_name(f, t);
      break;
    case OP_NOT:
    case OP_COMPL:
    case OP_SUB:
    case OP_MUL:
    case OP_AND: {
      // The scanner uses one code for both the unary and the binary meaning. Mapping it before the
      // operand is parsed lets a constant see OP_NEG as its enclosing operator.
      int op = t.code == OP_SUB ? OP_NEG : t.code == OP_MUL ? OP_DEREF : t.code == OP_AND ? OP_ADDR : t.code;
      tree_node *operand = parse_unary(f, op);
      if (!operand) {
        report(f, "missing expression");
        return make_int_constant(f, nullptr, 0);
      }
      ++f.operator_count;
      tree_node *n = new_tree_node(f, op);
      n->left = operand;
      return build_unary(f, n);
    }
    case OP_ADD: {
      tree_node *operand = parse_unary(f, OP_ADD);
      if (!operand) {
        report(f, "missing expression");
        return make_int_constant(f, nullptr, 0);
      }
      type_node *ot = operand->type ? base_type(operand->type) : nullptr;
      if (!ot || ot->code >= 0x5D) {
        report(f, "invalid arithmetic operand");
        return operand;
      }
      // No node is made for unary plus. Operands of these small types are widened to int, and
      // others pass through with their own type.
      if ((ot->code & 0xF0) == 0x10 || (ot->code & 0xF0) == 0x20 || ot->code == T_INTBF)
        operand = convert_to_type(f, operand, &f.t_int);
      if (!is_constant(operand)) operand->node_flags |= NF_NOT_CONSTANT;
      return operand;
    }
    case KW_SIZEOF: {
      bool as_argument = false;
      Token &at = get_token(f);
      // With `sizeof @`, the size is that of the type after promote_type has been applied to it.
      if (at.code == TK_AT) as_argument = true;
      else unget_token(f);
      type_node *st = nullptr;
      Token &p = get_token(f);
      if (p.code == TK_LPAREN) {
        st = parse_type_name(f);
        // If the parenthesis holds no type it belongs to an expression and is put back.
        // parse_type_name has just ungot its own lookahead, so the token source must be able to
        // step back two tokens.
        if (!st) unget_token(f);
      } else {
        unget_token(f);
      }
      if (!st) {
        int saved_nc = f.opt.nc;
        f.opt.nc = 1;
        // Only the operand's type is used and its tree is dropped. opt.nc is forced to 1 for this
        // parse alone and restored before the result is tested, so the error return cannot leave
        // it set.
        tree_node *operand = parse_unary(f, KW_SIZEOF);
        f.opt.nc = saved_nc;
        if (!operand) {
          report(f, "missing expression");
          return make_leaf_constant(f, 0, &f.t_uint);
        }
        st = operand->type;
        if (st && is_bitfield_code(st->code)) {
          report(f, "invalid sizeof(type)");
          return make_leaf_constant(f, 0, &f.t_uint);
        }
      }
      if (as_argument) st = promote_type(f, st, true);
      return make_leaf_constant(f, int32_t(size_of_type(f, st)), &f.t_uint);
    }
    default:
      unget_token(f);
      return nullptr;
  }
  return parse_postfix(f, e);
}

// Binary operators by precedence climbing; `min` is the weakest precedence taken here.
static tree_node *parse_binary(Front &f, int min, tree_node *left) {
  NestingGuard guard(f, "expression too complex");
  // Past the nesting limit the guard has already skipped ahead, so the left operand is returned as
  // it is.
  if (!guard.ok) return left;
  for (;;) {
    Token &t = get_token(f);
    int code = t.code;
    int prec = precedence_of(code);
    if (prec == 0 || prec < min) {
      unget_token(f);
      return left;
    }
    ++f.operator_count;
    if (code == TK_QUESTION) {
      ++f.question_depth;
      // The middle part is a full expression up to the colon, so commas and assignments are
      // allowed in it without parentheses.
      tree_node *mid = parse_expression(f, 0);
      if (!mid) {
        report(f, "missing ? test expression");
        mid = make_int_constant(f, nullptr, 0);
      }
      expect_token(f, TK_COLON);
      ++f.conditional_depth;
      tree_node *right = parse_unary(f, 0);
      if (!right) {
        report(f, "missing expression");
        right = make_int_constant(f, nullptr, 0);
      } else {
        // Precedence 2 lets another conditional nest on the right but stops at an assignment. `a ?
        // b : c = d` therefore groups as `(a ? b : c) = d` when the caller accepts precedence 1.
        right = parse_binary(f, prec, right);
      }
      --f.conditional_depth;
      --f.question_depth;
      tree_node *n = new_tree_node(f, OP_COND);
      n->left = left;
      n->middle = mid;
      n->right = right;
      left = build_binary(f, n);
      continue;
    }
    bool logical = code == OP_ANDAND || code == OP_OROR;
    // The right operand of && and || may be skipped at run time, so it is parsed with the depth
    // raised. Both ways out, including the missing operand, must lower it again.
    if (logical) ++f.conditional_depth;
    tree_node *right = parse_unary(f, 0);
    if (!right) {
      if (logical) --f.conditional_depth;
      report(f, "missing expression");
      return left;
    }
    // In `a - b * c - d` the right side starts with b and accepts only 12 or more, so it takes `*
    // c` and leaves `- d` to this loop, giving `(a - b * c) - d`. With prec itself, `a = b = c`
    // groups as `a = (b = c)`.
    right = parse_binary(f, right_associative(code) ? prec : prec + 1, right);
    if (logical) --f.conditional_depth;
    tree_node *n = new_tree_node(f, code);
    n->left = left;
    n->right = right;
    left = build_binary(f, n);
  }
}

// A comma is not in the precedence table and ends this level, which is what lets parse_call
// separate arguments with it.
tree_node *parse_assignment_expression(Front &f) {
  tree_node *left = parse_unary(f, 0);
  if (!left) return nullptr;
  return parse_binary(f, 1, left);
}

// Tells whether an operand left of a comma can be dropped. The leaf test precedes is_pure so that
// a volatile read is kept.
static bool has_no_effect(Front &f, const tree_node *e) {
  if (is_constant(e)) return true;
  if (e->op == OP_LEAF) return !reads_volatile(e);  // a volatile variable is read all the same
  return is_pure(f, e);
}

// For a value nobody uses: `i++` need not save the old value and becomes `i += 1`, and an outer
// cast is removed, leaving its operand.
static tree_node *mark_unused(Front &f, tree_node *e) {
  if (e->op == OP_POSTINC) e->op = OP_ADD_ASSIGN;
  else if (e->op == OP_POSTDEC) e->op = OP_SUB_ASSIGN;
  else if (e->op == OP_CAST && e->left) return e->left;
  (void)f;
  return e;
}

// With mode 1 the value of the whole expression is unused, so the last operand is simplified too.
// In other modes the result keeps its value.
tree_node *parse_expression(Front &f, int mode) {
  tree_node *e = parse_assignment_expression(f);
  if (!e) return nullptr;
  for (;;) {
    Token &t = get_token(f);
    if (t.code != TK_COMMA) {
      unget_token(f);
      break;
    }
    tree_node *r = parse_assignment_expression(f);
    if (!r) {
      report(f, "missing expression");
      break;
    }
    // An array or function to the right of a comma yields a pointer. An expression without a comma
    // is left alone, so `sizeof (array)` still sees the array.
    if (r->type && (r->type->code == T_ARRAY || r->type->code == T_FUNCTION)) decay_to_pointer(f, r);
    if (mode == 1) e = mark_unused(f, e);
    if (has_no_effect(f, e)) {
      // The left operand is dropped, but the mark stays: `(1, 2)` reduces to the constant 2 and
      // must still be refused as a constant expression.
      r->node_flags |= NF_NOT_CONSTANT;
      e = r;
      continue;
    }
    tree_node *c = new_tree_node(f, OP_COMMA);
    c->left = e;
    c->right = r;
    c->type = value_type(f, r->type);
    c->node_flags |= NF_NOT_CONSTANT;
    e = c;
  }
  if (mode == 1) e = mark_unused(f, e);
  return e;
}

// Called after an opening parenthesis. Null means nothing was consumed; otherwise the closing
// parenthesis has been taken too, and the caller must not expect it again.
type_node *parse_type_name(Front &f) {
  Token &t = get_token(f);
  bool starts = is_type_start(f, t);
  unget_token(f);
  if (!starts) return nullptr;
  Declaration d;
  parse_decl_specifiers(f, d, 0);
  parse_declarator(f, d);
  if (d.name) report(f, "name unexpected in abstract type");
  expect_token(f, TK_RPAREN);
  return d.type;
}

// Returns 0 only when no expression was found. One that is not constant is reported but still
// returns 1, with *result at 0. Mode 0 accepts a missing expression silently, and mode 2 parses
// with opt.nc cleared.
int eval_constant_expression(Front &f, int32_t *result, int mode) {
  int saved_nc = f.opt.nc;
  if (mode == 2) f.opt.nc = 0;
  tree_node *e = parse_assignment_expression(f);
  f.opt.nc = saved_nc;
  *result = 0;
  if (!e) {
    if (mode >= 1) report(f, "missing expression");
    return 0;
  }
  if (!is_int_constant(e) || (e->node_flags & NF_NOT_CONSTANT)) {
    report(f, "invalid constant expression");
    return 1;
  }
  *result = e->value;
  return 1;
}

// Gives a tree usable as a condition, or null when the type has no truth value, such as a
// structure. It may change the given tree in place, so callers must go on with the returned one.
tree_node *test_conversion(Front &f, tree_node *e) {
  if (!e || !e->type) return nullptr;
  type_node *t = base_type(e->type);
  if (!(t->code < 0x5D || t->code == T_POINTER || t->code == T_ARRAY || t->code == T_FUNCTION))
    return nullptr;
  // Only the last operand of a comma expression decides the truth value, so the conversion is
  // applied there and the left side stays untouched.
  if (e->op == OP_COMMA) {
    tree_node *r = test_conversion(f, e->right);
    if (!r) return nullptr;
    e->right = r;
    e->type = &f.t_int;
    return e;
  }
  if (t->code == T_ARRAY || t->code == T_FUNCTION) decay_to_pointer(f, e);
  // When exactly one branch is zero the choice repeats the condition: `a < b ? 1 : 0` becomes `a <
  // b`, and `a < b ? 0 : 1` becomes its negation.
  if (e->op == OP_COND && is_int_constant(e->middle) && is_int_constant(e->right) &&
      ((e->middle->value == 0) != (e->right->value == 0))) {
    tree_node *cond = e->left;
    return e->middle->value ? cond : negate_condition(f, cond);
  }
  if (is_relation(e->op) || e->op == OP_ANDAND || e->op == OP_OROR) return e;
  // Relations give 0 or 1, so `(a < b) & (c < d)` has the same truth value with &&. The right side
  // must be pure because && may skip it.
  if ((e->op == OP_AND || e->op == OP_OR) && e->left && e->right && is_relation(e->left->op) &&
      is_relation(e->right->op) && is_pure(f, e->right)) {
    e->op = e->op == OP_AND ? OP_ANDAND : OP_OROR;
    return e;
  }
  return make_binary(f, OP_NE, e, make_int_constant(f, nullptr, 0));
}

// Converts a controlling expression and then removes a needless shift from a bit test. Null is
// returned for a missing expression or one without a truth value.
tree_node *parse_test(Front &f, tree_node *e) {
  if (e && f.opt.warning_level && e->op == OP_ASSIGN && is_constant(e->right))
    report(f, "W4constant assignment in a test");
  tree_node *r = test_conversion(f, e);
  if (!r) return nullptr;
  if ((r->op == OP_EQ || r->op == OP_NE) && is_int_constant(r->right) &&
      (r->right->value == 0 || r->right->value == 1) && r->left && r->left->op == OP_SHR &&
      is_int_constant(r->left->right) && r->left->left && r->left->left->op == OP_AND &&
      is_int_constant(r->left->left->right)) {
    uint32_t m = uint32_t(r->left->left->right->value);
    uint32_t n = uint32_t(r->left->right->value) & 31;
    // Checks that the shift loses no bits of the mask. For `(x & 0x30) >> 4`, 0x30 & 0xF is 0 and
    // the shift can go; with 0x31 the lowest bit would be lost, so it must stay.
    bool no_low_bits = (m & ((1u << n) - 1)) == 0;
    if (no_low_bits) {
      if (r->right->value == 0) {
        // Whether the value is zero does not depend on the shift, so the masked value is compared
        // with 0 directly.
        r->left = r->left->left;
      } else if (m == (1u << n)) {
        // With a single-bit mask the masked value is either 0 or m, so `((x & 8) >> 3) == 1`
        // becomes `(x & 8) != 0`. A wider mask could give other values, and its comparison with 1
        // stays as it is.
        r->left = r->left->left;
        r->right->value = 0;
        r->op = negated_relation(r->op);
      }
    }
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// The preprocessor's `#if`

bool front_if_expression(ParserState &ps, PpToken *tokens, int32_t *value, int *stop_code) {
  Front &f = *ps.front;
  // Parsing reads from the given tokens until restore_token_source is called, so that call must
  // follow the evaluation whether or not an expression was found.
  set_token_source(f, tokens);
  int found = eval_constant_expression(f, value, 2);
  *stop_code = restore_token_source(f);
  return found != 0;
}

// Bounds the recursion of the parser: level 400 still passes and level 401 clears `ok`, which the
// caller must test. The level is counted even on failure because the destructor lowers it in
// either case.
NestingGuard::NestingGuard(Front &fr, const char *message) : f(fr) {
  constexpr int max_nesting = 400;
  ok = ++f.nesting <= max_nesting;
  if (!ok && !f.nesting_reported) {
    report(f, message);
    f.nesting_reported = true;
    // Skips to a semicolon, a closing brace or the end of input and leaves that token unread, so
    // that the statement can finish there.
    for (;;) {
      int code = get_token(f).code;
      if (code == TK_SEMI || code == TK_RBRACE || code == TK_END) {
        unget_token(f);
        break;
      }
    }
  }
}

// The message may appear again only after the outermost guard has gone, so one deeply nested
// expression reports it once.
NestingGuard::~NestingGuard() {
  if (--f.nesting == 0) f.nesting_reported = false;
}
