// Function bodies: statements and blocks into statement trees, labels and goto, case lists,
// reachability and the implicit return, and the driver of everything that happens to a
// function once its body is read (register assignment, the folding walk, the writer).
#include "parser/statements.h"

#include <cstring>

namespace {

// Statements nest through recursion (a block holds statements, a statement holds blocks); past
// this depth the body is given up, so hostile nesting cannot exhaust the stack of this parser
// or of the walks and the writer that follow it.
constexpr int max_statement_depth = 256;

// Parses a function body by recursive descent into statement nodes, then takes the finished body
// through analysis, folding and output. Blocks and statements call each other; the targets of
// break and continue go down by value, so a loop or switch redirects them for its own body alone.
// Flags on the nodes come back up and decide what is unreachable and whether an implicit return is
// needed. The known values in f.known are shared by the whole descent and are cleared where
// control may arrive along another path. At the end the function's symbols, trees and types are
// released.
struct Targets {
  statement_node *cont = nullptr;
  statement_node *brk = nullptr;
};

FunctionState &fn_of(Front &f) { return *f.function; }

// A file name supplied by an inline replay takes precedence over the file being read. Without
// either, the result is null.
const std::string *current_file_name_ptr(Front &f) {
  if (const std::string *replayed = inline_replay_file(f)) return replayed;
  return f.ps && f.ps->current_file ? &f.ps->current_file->name : nullptr;
}

void set_first(Front &f, statement_node *s, const Token &t) {
  s->first_line = uint32_t(t.line);
  s->first_column = uint16_t(t.column);
  s->file = current_file_name_ptr(f);
}

void set_last(Front &f, statement_node *s) {
  s->last_line = uint32_t(f.position.line);
  // The last column is inclusive: a token at column 10 with width 3 ends at 12, and one of width 0
  // stays at 10.
  s->last_column = uint16_t(f.position.column + (f.position.width > 0 ? f.position.width - 1 : 0));
}

// Reports a message at a statement's first token.
void report_at(Front &f, const statement_node *s, const char *text) {
  Position saved = f.position;
  f.position = Position{1, int32_t(s->first_line), s->first_column, 0};
  report(f, text);
  f.position = saved;
}

// A labelled or case-labelled ';' does not count as empty, because a jump can land on it.
bool is_empty_statement(const statement_node *s) {
  return s->kind == ST_EXPRESSION && !s->expr && !(s->flags & (STF_LABELLED | STF_CASE_LABEL));
}

bool starts_local_declaration(Front &f, const Token &t) {
  switch (t.code) {
    case KW_AUTO: case KW_REGISTER: case KW_STATIC: case KW_EXTERN: case KW_TYPEDEF:
      return true;
  }
  return is_type_start(f, t);
}

// Gives up the rest of a body that nests too deeply: every open level returns at once and
// the tokens up to the function's closing brace are dropped.
void abandon_body(Front &f, FunctionState &fn, int open_blocks) {
  // The first call alone reads tokens; the levels that return afterwards find the body abandoned
  // and leave the stream where it is. With three blocks open, three unmatched closing braces are
  // consumed, the last being the function's own.
  if (fn.abandoned) return;
  report(f, "statement too complex");
  fn.abandoned = true;
  int depth = open_blocks;
  while (depth > 0) {
    Token &t = get_token(f);
    if (t.code == TK_END) {
      unget_token(f);
      report(f, "unexpected end of file");
      return;
    }
    if (t.code == TK_LBRACE) ++depth;
    if (t.code == TK_RBRACE) --depth;
  }
}

// The label of this name in the function's label scope, made when new.
symbol_node *find_label(Front &f, FunctionState &fn, const Name *name) {
  symbol_node *&slot = fn.label_index[name];
  if (!slot) {
    slot = new_symbol(f, &fn.labels, name, SC_LABEL, nullptr);
    // The line is cleared because a goto may create the label before it is defined; attach_labels
    // fills it in when it meets the definition.
    slot->line = 0;
  }
  return slot;
}

statement_node *parse_statement(Front &f, Targets targets, statement_node *previous);
statement_node *parse_block(Front &f, Targets targets, statement_node *block);

// Returns null once a missing or unsuitable test has been reported. The closing parenthesis is
// still expected then, so the caller can go on to the body.
tree_node *parse_test_in_parens(Front &f, const char *missing, const char *invalid) {
  expect_token(f, TK_LPAREN);
  tree_node *e = parse_expression(f, 0);
  tree_node *test = nullptr;
  if (!e) {
    report(f, missing);
  } else {
    test = parse_test(f, e);
    if (!test) report(f, invalid);
  }
  f.resync_mode = TK_END;
  expect_token(f, TK_RPAREN);
  f.resync_mode = 0;
  expand_inline_calls(f, &test, true, true);
  return test;
}

bool constant_nonzero(const tree_node *e) { return e && is_int_constant(e) && e->value != 0; }
bool constant_zero(const tree_node *e) { return e && is_int_constant(e) && e->value == 0; }

// A loop whose test never fails and that nothing leaves runs forever.
void flag_endless(statement_node *loop, bool endless_test) {
  // Has to run after the body is parsed, since a break or goto inside sets these flags on the
  // loop. A return needs no flag: it leaves the loop but does not reach the statement after it
  // either.
  if (endless_test && !(loop->flags & (STF_BREAK | STF_GOTO_INSIDE))) loop->flags |= STF_NO_END;
}

// Takes the labels in front of a statement until a token turns up that starts none. A name is a
// label when ':' follows, which takes two tokens to find out.
void attach_labels(Front &f, FunctionState &fn, statement_node *s) {
  for (;;) {
    Token &t = get_token(f);
    if (t.code == KW_CASE) {
      int32_t value = 0;
      eval_constant_expression(f, &value, 0);
      add_case_label(f, KW_CASE, value, s);
      expect_token(f, TK_COLON);
    } else if (t.code == KW_DEFAULT) {
      add_case_label(f, KW_DEFAULT, 0, s);
      expect_token(f, TK_COLON);
    } else if (t.code == TK_NAME) {
      const Name *name = t.name;
      Token &colon = get_token(f);
      if (colon.code != TK_COLON) {
        // Both tokens go back, the name included, since they begin the statement itself.
        unget_token(f);
        unget_token(f);
        return;
      }
      symbol_node *label = find_label(f, fn, name);
      if (!label->line) label->line = t.line;
      if (label->flags & SF_LABEL_DEFINED) {
        report_name(f, "redefined label %.*s", name);
      } else {
        label->flags |= SF_LABEL_DEFINED;
        label->data = s;
        s->flags |= STF_LABELLED;
      }
    } else {
      unget_token(f);
      return;
    }
    // The labels of one statement share a number: "case 1: case 2: x:" uses up one.
    if (!s->label) s->label = uint16_t(new_label(f));
    clear_known_values(f);  // a jump can arrive here with any values
  }
}

void parse_if(Front &f, statement_node *s, Targets targets) {
  s->expr = parse_test_in_parens(f, "missing if test expression", "invalid if test type");
  tree_node *after_test = f.known;
  s->body = parse_statement(f, targets, nullptr);
  tree_node *after_then = f.known;
  // The else branch starts from what held after the test, not from what the first branch left
  // behind.
  f.known = after_test;
  Token &t = get_token(f);
  if (t.code == KW_ELSE) {
    s->other = parse_statement(f, targets, nullptr);
    // Without an else the test can fail and control goes on, so the flag needs both branches.
    if ((s->body->flags & STF_NO_END) && (s->other->flags & STF_NO_END)) s->flags |= STF_NO_END;
    if (s->other->flags & (STF_LABELLED | STF_CASE_LABEL)) s->flags |= STF_LABELLED;
  } else {
    unget_token(f);
  }
  // Decides what is known after the if. A test that is constantly true leaves the first branch's
  // values and a constantly false one leaves those now in f.known. Otherwise the values survive
  // just when both paths end with the same list, as when neither branch changed it.
  if (constant_nonzero(s->expr)) {
    f.known = after_then;
  } else if (!constant_zero(s->expr) && f.known != after_then) {
    clear_known_values(f);
  }
  // A label inside a branch marks the whole if, so that parse_block does not call it unreachable
  // when the statement before it never ends.
  if (s->body->flags & (STF_LABELLED | STF_CASE_LABEL)) s->flags |= STF_LABELLED;
}

void parse_return(Front &f, FunctionState &fn, statement_node *s) {
  tree_node *e = parse_expression(f, 0);
  type_node *rt = fn.return_type;
  bool void_function = !rt || rt->code == T_VOID;
  if (!e) {
    if (f.opt.warning_level && !void_function) report(f, "W6missing return expression");
  } else {
    if (e->type && (e->type->code == T_ARRAY || e->type->code == T_FUNCTION)) decay_to_pointer(f, e);
    if (void_function) {
      report(f, "unexpected return expression");
      e = nullptr;
    } else if (rt->code == T_STRUCT || rt->code == T_UNION) {
      if (!e->type || !types_equal(f, base_type(rt), base_type(e->type))) report(f, "bad structure for return");
    } else {
      // A constant 0 may be returned as any pointer without passing the assignable test.
      bool null_pointer = rt->code == T_POINTER && is_int_constant(e) && e->value == 0;
      if (!null_pointer && !assignable(f, rt, e->type)) report(f, "incompatible return type");
      if (f.opt.warning_level) check_assignment_range(f, OP_ASSIGN, rt, e);
      tree_node *c = new_tree_node(f, OP_CAST);
      c->type = rt;
      c->left = e;
      e = build_cast(f, c);
    }
    if (e) {
      // Casts are looked through, so in "return (long)g();" the call to g gets the tail-call mark.
      // The flag test keeps one call node from being counted twice.
      tree_node *call = e;
      while (call && call->op == OP_CAST) call = call->left;
      if (call && call->op == OP_CALL && !(call->node_flags & NF_TAIL_CALL)) {
        call->node_flags |= NF_TAIL_CALL;
        ++f.tail_call_count;
      }
      expand_inline_calls(f, &e, true, true);
    }
  }
  s->expr = e;
  s->flags |= STF_NO_END;
  // The mode stays set on return; parse_statement clears it after its switch.
  f.resync_mode = TK_END;
  expect_token(f, TK_SEMI);
}

void parse_switch(Front &f, FunctionState &fn, statement_node *s, Targets targets) {
  // Switches are chained on entry, before the body is read, so an outer one comes before those
  // nested in it.
  if (fn.last_switch) fn.last_switch->next_switch = s;
  else fn.switches = s;
  fn.last_switch = s;
  expect_token(f, TK_LPAREN);
  tree_node *e = parse_expression(f, 0);
  if (!e) {
    report(f, "missing switch test expression");
  } else if (!e->type || base_type(e->type)->code >= 0x4C) {
    report(f, "invalid switch test type");
    e = nullptr;
  } else {
    if (e->op == OP_LEAF) e = replace_known_value(f, e);
    expand_inline_calls(f, &e, true, true);
  }
  s->expr = e;
  f.resync_mode = TK_END;
  expect_token(f, TK_RPAREN);
  f.resync_mode = 0;
  // fn.cases names the list of the innermost switch. It is saved for nesting and put back at the
  // end; when it is null, add_case_label rejects the label.
  symbol_node **saved = fn.cases;
  fn.cases = &s->cases;
  // A break ends this switch, while continue keeps going to the loop around it.
  s->body = parse_statement(f, Targets{targets.cont, s}, nullptr);
  if (s->body->flags & (STF_LABELLED | STF_CASE_LABEL)) s->flags |= STF_LABELLED;
  clear_known_values(f);
  if (f.opt.warning_level && !fn.abandoned) {
    // Control enters a switch body through its labels, so a first statement that has none cannot
    // be reached.
    statement_node *first = s->body->kind == ST_BLOCK ? s->body->body : s->body;
    if (first && !(first->flags & (STF_LABELLED | STF_CASE_LABEL)))
      report_at(f, first, "W4unreachable code");
  }
  fn.cases = saved;
}

void finish_loop(Front &f, FunctionState &fn, statement_node *s, bool endless_test) {
  (void)fn;
  clear_known_values(f);
  if (s->body && (s->body->flags & (STF_LABELLED | STF_CASE_LABEL))) s->flags |= STF_LABELLED;
  flag_endless(s, endless_test);
}

statement_node *parse_statement(Front &f, Targets targets, statement_node *previous) {
  FunctionState &fn = fn_of(f);
  statement_node *s = new_statement(f, ST_EXPRESSION);
  statement_node *const made = s;  // s may be replaced by a node that holds it
  // An abandoned body still yields a node, so callers can read its flags without a null test.
  if (fn.abandoned) return s;
  // Nesting is allowed to depth 256; the 257th level gives up the body. Each return below has to
  // undo this increment.
  if (++fn.depth > max_statement_depth) {
    abandon_body(f, fn, fn.open_blocks);
    --fn.depth;
    return s;
  }
  // Labels are taken first, so the recorded first line and column are those of the token after
  // them.
  attach_labels(f, fn, s);
  Token &t = get_token(f);
  set_first(f, s, t);
  if (starts_local_declaration(f, t)) {
    report(f, "misplaced local declaration");
    f.resync_mode = TK_END;
    // skip the declaration
    for (;;) {
      Token &d = get_token(f);
      if (d.code == TK_SEMI) break;
      // The brace or end of file goes back so that the enclosing block still sees its own end.
      if (d.code == TK_END || d.code == TK_RBRACE) {
        unget_token(f);
        break;
      }
    }
    f.resync_mode = 0;
    set_last(f, s);
    --fn.depth;
    return s;
  }
  switch (t.code) {
    case TK_LBRACE:
      s->kind = ST_BLOCK;
      parse_block(f, targets, s);
      break;
    case TK_ASM: {
      s->kind = ST_ASM;
      asm_line **tail = &s->lines;
      // The first asm token goes back so that the loop treats it like those after it; a run of asm
      // tokens becomes one statement.
      unget_token(f);
      for (;;) {
        Token &a = get_token(f);
        if (a.code != TK_ASM) {
          unget_token(f);
          break;
        }
        if (!a.text || !*a.text) continue;
        // The function state owns the lines, and the statement just links them in order.
        fn.asm_lines.push_back(std::make_unique<asm_line>());
        asm_line *l = fn.asm_lines.back().get();
        l->text = a.text;
        l->length = int(std::strlen(a.text));
        l->line = a.line;
        l->first_column = a.column;
        l->last_column = a.column + a.width;
        *tail = l;
        tail = &l->next;
      }
      break;
    }
    case KW_BREAK:
    case KW_CONTINUE: {
      bool is_break = t.code == KW_BREAK;
      // The token code itself is stored as the statement kind for break and continue.
      s->kind = uint8_t(t.code);
      statement_node *target = is_break ? targets.brk : targets.cont;
      if (!target) {
        report(f, is_break ? "invalid break" : "invalid continue");
      } else {
        // Here body is a link out to the loop or switch being left or continued, not a nested
        // statement.
        s->body = target;
        target->flags |= is_break ? STF_BREAK : STF_CONTINUE;
      }
      s->flags |= STF_NO_END;
      f.resync_mode = TK_END;
      expect_token(f, TK_SEMI);
      break;
    }
    case KW_DO: {
      s->kind = ST_DO;
      ++f.loop_depth;
      clear_known_values(f);
      // Symbols made from here on record this stamp or a later one as declared_stamp, which tells
      // those declared inside the loop from older ones. The call count is noted as well, so a
      // change shows that the loop contains a call.
      uint32_t stamp = ++f.assign_stamp;
      int calls_before = f.call_count;
      s->body = parse_statement(f, Targets{s, s}, nullptr);
      Token &w = get_token(f);
      if (w.code != KW_WHILE) {
        unget_token(f);
        report(f, "missing do test expression");
      } else {
        s->second_line = uint32_t(w.line);
        s->second_column = uint16_t(w.column);
        expect_token(f, TK_LPAREN);
        tree_node *e = parse_expression(f, 0);
        if (!e) {
          report(f, "missing do test expression");
        } else {
          s->expr = parse_test(f, e);
          if (!s->expr) report(f, "invalid do test type");
        }
        f.resync_mode = TK_END;
        expect_token(f, TK_RPAREN);
        f.resync_mode = 0;
        expand_inline_calls(f, &s->expr, true, true);
      }
      lower_loop_sequences(f, s);
      if (statement_node *split = hoist_invariants(f, fn, s, stamp, f.call_count != calls_before)) s = split;
      --f.loop_depth;
      f.resync_mode = TK_END;
      expect_token(f, TK_SEMI);
      f.resync_mode = 0;
      finish_loop(f, fn, s, constant_nonzero(s->expr));
      break;
    }
    case KW_ELSE:
      report(f, "unexpected else statement");
      break;
    case KW_FOR: {
      s->kind = ST_FOR;
      expect_token(f, TK_LPAREN);
      s->first = parse_expression(f, 1);
      expand_inline_calls(f, &s->first, true, false);
      f.resync_mode = TK_END;
      expect_token(f, TK_SEMI);
      f.resync_mode = 0;
      // The test runs again after the body and the step, so values known before the loop cannot be
      // used in it.
      clear_known_values(f);
      // Depth, stamp and call count are taken after the first expression, which runs once and is
      // not part of the loop.
      ++f.loop_depth;
      uint32_t stamp = ++f.assign_stamp;
      int calls_before = f.call_count;
      Token &second = get_token(f);
      s->second_line = uint32_t(second.line);
      s->second_column = uint16_t(second.column);
      unget_token(f);
      tree_node *e = parse_expression(f, 0);
      if (e) {
        s->expr = parse_test(f, e);
        if (!s->expr) report(f, "invalid for test type");
      }
      f.resync_mode = TK_END;
      expect_token(f, TK_SEMI);
      f.resync_mode = 0;
      expand_inline_calls(f, &s->expr, true, true);
      // The step is read here but runs after the body, so nothing learned from the test may reach
      // it; the clearing after the step likewise keeps its values out of the body.
      clear_known_values(f);
      Token &third = get_token(f);
      s->third_line = uint32_t(third.line);
      s->third_column = uint16_t(third.column);
      unget_token(f);
      s->step = parse_expression(f, 1);
      expand_inline_calls(f, &s->step, true, false);
      f.resync_mode = TK_END;
      expect_token(f, TK_RPAREN);
      f.resync_mode = 0;
      clear_known_values(f);
      CountedLoop counted = start_counted_loop(f, s);
      s->body = parse_statement(f, Targets{s, s}, nullptr);
      lower_loop_sequences(f, s);
      if (statement_node *split = hoist_invariants(f, fn, s, stamp, f.call_count != calls_before)) s = split;
      // A for without a test, as in "for (;;)", counts as endless.
      finish_loop(f, fn, s, !s->expr || constant_nonzero(s->expr));
      s = finish_counted_loop(f, fn, s, counted, stamp);
      --f.loop_depth;
      break;
    }
    case KW_GOTO: {
      s->kind = ST_GOTO;
      Token &n = get_token(f);
      if (n.code != TK_NAME) {
        unget_token(f);
        report(f, "missing goto label");
      } else {
        symbol_node *label = find_label(f, fn, n.name);
        // The first goto's place is kept; an undefined label is reported there.
        if (!label->use_line) {
          label->use_line = n.line;
          label->use_column = n.column;
        }
        label->flags |= SF_LABEL_USED;
        s->target = label;
      }
      s->flags |= STF_NO_END;
      // The label may not have been seen yet, so a goto counts as a way out of the nearest loop
      // even if it turns out to stay inside.
      if (targets.cont) targets.cont->flags |= STF_GOTO_INSIDE;
      f.resync_mode = TK_END;
      expect_token(f, TK_SEMI);
      break;
    }
    case KW_IF:
      s->kind = ST_IF;
      parse_if(f, s, targets);
      break;
    case KW_RETURN:
      // When this returns true the statement has been dealt with, and the ordinary return is not
      // parsed.
      if (parse_inline_return(f, s)) break;
      s->kind = ST_RETURN;
      parse_return(f, fn, s);
      break;
    case KW_SWITCH:
      s->kind = ST_SWITCH;
      parse_switch(f, fn, s, targets);
      break;
    case KW_WHILE: {
      s->kind = ST_WHILE;
      ++f.loop_depth;
      clear_known_values(f);
      uint32_t stamp = ++f.assign_stamp;
      int calls_before = f.call_count;
      s->expr = parse_test_in_parens(f, "missing while test expression", "invalid while test type");
      // No loop node is passed, as it is not yet known whether this while will become a for.
      CountedLoop counted = start_counted_loop(f, nullptr);
      s->body = parse_statement(f, Targets{s, s}, nullptr);
      lower_loop_sequences(f, s);
      // With "i = 0; while (i < 10) ..." the assignment can become the first expression of a for.
      // parse_block alone hands down a previous statement, so a while that is directly the body of
      // an if or a loop stays as it is.
      bool became_for = previous && previous->kind == ST_EXPRESSION && while_to_for(f, fn, s, previous);
      if (became_for) hoist_invariants(f, fn, s, stamp, f.call_count != calls_before);
      // A missing test means endless once the loop is a for; in a plain while it means that the
      // test was reported as bad.
      finish_loop(f, fn, s, became_for ? (!s->expr || constant_nonzero(s->expr)) : constant_nonzero(s->expr));
      if (became_for) s = finish_counted_loop(f, fn, s, counted, stamp);
      --f.loop_depth;
      break;
    }
    case TK_END:
      // The end token goes back for parse_block to find and report.
      unget_token(f);
      break;
    default: {
      if (t.code == TK_SEMI) break;
      unget_token(f);
      tree_node *e = parse_expression(f, 1);
      if (!e) report(f, "invalid expression");
      s->expr = e;
      expand_inline_calls(f, &s->expr, true, false);
      f.resync_mode = TK_END;
      expect_token(f, TK_SEMI);
      f.resync_mode = 0;
      break;
    }
  }
  f.resync_mode = 0;
  set_last(f, s);
  --fn.depth;
  // Temporaries may still be needed by an enclosing loop, so they are released once the outermost
  // loop has been read.
  if (f.loop_depth == 0 && (s->kind == ST_FOR || s->kind == ST_WHILE || s->kind == ST_DO ||
                            s->kind == ST_UNROLLED))
    release_loop_temporaries(f);
  return lower_inline_sequences(f, s, made);
}

// The declarations at the head of a block.
void parse_local_declarations(Front &f, FunctionState &fn, statement_node *block,
                              symbol_node *scope_start, statement_node ***tail) {
  for (;;) {
    Token &t = get_token(f);
    unget_token(f);
    if (fn.abandoned || !starts_local_declaration(f, t)) return;
    // a typedef name followed by ':' is a label, not a declaration
    Declaration base;
    parse_decl_specifiers(f, base, ALLOW_BLOCK);
    if (base.implicit_int && f.opt.warning_level) report(f, "W5implicit int type in local declaration");
    Token &first = get_token(f);
    if (first.code == TK_SEMI) {
      if (!(base.specifiers & 0x0800)) report(f, "incomplete declaration");
      continue;
    }
    unget_token(f);
    for (;;) {
      // Every declarator starts from a fresh copy of the specifiers; in "int *p, q;" the pointer
      // of p does not carry over to q.
      Declaration d = base;
      d.name = nullptr;
      parse_declarator(f, d);
      if (!d.name) {
        report(f, "missing local name");
      } else {
        bool is_function = d.type && d.type->code == T_FUNCTION;
        int storage = d.storage;
        // A plain object becomes automatic and a plain function declaration external. A function
        // explicitly declared auto is made external by the next line.
        if (storage == SC_NONE || storage == SC_INLINE) storage = is_function ? SC_EXTERN : SC_AUTO;
        if (is_function && storage == SC_AUTO) storage = SC_EXTERN;
        // The search ends at the list head saved when the block opened, so a name from an outer
        // block may be declared again here.
        symbol_node *old = find_symbol(d.name, f.locals, scope_start);
        symbol_node *s = nullptr;
        if (old) {
          // Repeated extern declarations in one block share a symbol. Any other repeat is reported
          // and still gets a new symbol, which later lookups find first.
          if (storage == SC_EXTERN && old->storage == SC_EXTERN) {
            if (!types_equal(f, old->type, d.type)) report_name(f, "redeclared external %.*s", d.name);
            s = old;
          } else {
            report_name(f, "redeclared local %.*s", d.name);
          }
        }
        if (!s) {
          s = new_symbol(f, &f.locals, d.name, storage, d.type);
          s->flags |= SF_DECLARED | (d.flags & ~uint32_t(SF_EXPLICIT_SIGNED | SF_FILE_SCOPE));
          s->space = d.space;
          s->assign_stamp = f.assign_stamp;
          if (storage != SC_TYPEDEF) {
            // With an empty word this gives the default class for the storage. An automatic or
            // register local that names a different class is reported.
            unsigned wanted = apply_default_space(f, 0, storage, is_function ? T_FUNCTION : d.type->code,
                                                  false, (d.space & SP_CONST) != 0);
            if ((storage == SC_AUTO || storage == SC_REGISTER) && (d.space & SP_CLASS) &&
                (d.space & SP_CLASS) != (wanted & SP_CLASS))
              report_name(f, "invalid space for local %.*s", d.name);
            s->space = apply_default_space(f, d.space, storage, is_function ? T_FUNCTION : d.type->code,
                                           false, (d.space & SP_CONST) != 0);
            if (is_function) s->space |= SP_FUNCTION;
          }
          if (storage == SC_STATIC && !is_function) {
            if (fn.declared_inline) report_name(f, "invalid static %.*s in inline function", d.name);
            s->label = new_label(f);
          }
          if (storage == SC_EXTERN) {
            symbol_node *g = find_global(f, d.name);
            // Symbols that were merely assumed from a use are left out, since they carry no
            // declared type to compare.
            if (g && g->storage != SC_TYPEDEF && !(g->flags & (SF_UNDECLARED | SF_IMPLICIT)) &&
                !types_equal(f, g->type, d.type))
              report_name(f, "redeclared external %.*s", d.name);
          }
          if (is_function && (d.type->extra & TX_OLD_STYLE) && d.type->params)
            report(f, "useless argument list");
          if (is_function && storage == SC_STATIC) {
            // The definition comes at file scope: the block's name and the file-scope one
            // share the label, and the end of the unit reports one never defined.
            symbol_node *g = find_global(f, d.name);
            if (!g) {
              g = new_symbol(f, &f.globals, d.name, SC_STATIC, d.type);
              g->flags |= SF_FILE_SCOPE;
              g->space = s->space;
              enter_global(g);
              // The type now belongs to a file-scope symbol. Without moving the mark,
              // release_types at the end of this function would take it back.
              keep_types(f);
            } else if (g->storage == SC_TYPEDEF || !types_equal(f, g->type, d.type)) {
              report_name(f, "redeclared external %.*s", d.name);
            }
            g->flags |= SF_USED;
            if (!g->label) g->label = new_label(f);
            s->label = g->label;
          }
        }
        // A null result means that no code is needed here. Otherwise the initialisation is
        // appended through the caller's own tail pointer, so parse_block goes on adding statements
        // behind it.
        if (tree_node *init = declare_local_with_initializer(f, s)) {
          statement_node *st = new_statement(f, ST_EXPRESSION);
          st->file = current_file_name_ptr(f);
          st->first_line = st->last_line = uint32_t(f.position.line);
          st->expr = init;
          expand_inline_calls(f, &st->expr, true, false);
          st = lower_inline_sequences(f, st, nullptr);
          **tail = st;
          *tail = &st->next;
        }
      }
      Token &sep = get_token(f);
      if (sep.code == TK_COMMA) continue;
      if (sep.code != TK_SEMI) {
        unget_token(f);
        report(f, "missing ; in local declaration");
        for (;;) {
          Token &k = get_token(f);
          if (k.code == TK_SEMI) break;
          // These tokens go back so that the block structure stays intact after the error.
          if (k.code == TK_END || k.code == TK_RBRACE || k.code == TK_LBRACE) {
            unget_token(f);
            break;
          }
        }
      }
      break;
    }
  }
  (void)block;
}

// A function-level `float` parameter arrives as double; it is stored back into its own slot
// with its declared type before the body runs.
void store_back_float_parameters(Front &f, FunctionState &fn, statement_node *block) {
  // The walk runs backwards because each assignment is put in front of the body: for parameters a
  // and b, b's is added first and a's then lands before it.
  for (auto it = fn.params.rbegin(); it != fn.params.rend(); ++it) {
    symbol_node *p = *it;
    if (!(p->flags & SF_USED) || !p->type || !is_floating_code(p->type->code)) continue;
    type_node *promoted = promote_type(f, p->type, true);
    if (promoted->code == p->type->code) continue;
    tree_node *target = new_tree_node(f, OP_LEAF);
    target->sym = p;
    target->type = p->type;
    target->leaf_flags = LF_OBJECT | LF_SYMBOL;
    // Both leaves name the same symbol but at different types, so the tree reads p = (float)p with
    // the right-hand p taken as the promoted type.
    tree_node *source = new_tree_node(f, OP_LEAF);
    source->sym = p;
    source->type = promoted;
    source->leaf_flags = LF_OBJECT | LF_SYMBOL;
    tree_node *cast = new_tree_node(f, OP_CAST);
    cast->type = p->type;
    cast->left = source;
    cast->node_flags |= NF_CONVERTED;
    tree_node *a = new_tree_node(f, OP_ASSIGN);
    a->left = target;
    a->right = cast;
    a->type = p->type;
    statement_node *st = new_statement(f, ST_EXPRESSION);
    st->file = block->file;
    st->first_line = st->last_line = block->first_line;
    st->expr = a;
    st->next = block->body;
    block->body = st;
    p->flags |= SF_ADDRESS_TAKEN;  // keeps it out of registers and known values
  }
}

statement_node *parse_block(Front &f, Targets targets, statement_node *block) {
  FunctionState &fn = fn_of(f);
  // fn.body has to be set before the outermost call, since that is how the outermost block is
  // recognised.
  bool outermost = block == fn.body;
  if (!block) {
    block = new_statement(f, ST_BLOCK);
    const Token &open = current_token(f);
    set_first(f, block, open);
  }
  // The chain holds nested blocks too, and parse_function_definition walks it at the end to
  // release their locals.
  if (fn.last_block) fn.last_block->next_block = block;
  else fn.blocks = block;
  fn.last_block = block;
  ++fn.open_blocks;
  ++f.block_depth;
  symbol_node *scope_start = f.locals;
  symbol_node *saved_tags = f.tags, *saved_tag_start = f.tag_block_start;
  f.tag_block_start = f.tags;

  statement_node **tail = &block->body;
  inline_block_opened(f, block, &tail);
  if (outermost) reset_loop_temporaries(f, fn);
  parse_local_declarations(f, fn, block, scope_start, &tail);

  // A declaration's initialisation is an expression statement like any other: `int i = 0;`
  // may become the first expression of a following `while`.
  statement_node *previous = nullptr;
  for (statement_node *s = block->body; s; s = s->next) previous = s;
  bool unreachable_run = false;  // inside a run of unreachable statements (reported once)
  bool ended = false;
  for (;;) {
    if (fn.abandoned) break;
    Token &t = get_token(f);
    if (t.code == TK_RBRACE) {
      ended = true;
      break;
    }
    if (t.code == TK_END) {
      unget_token(f);
      report(f, "unexpected end of file");
      fn.abandoned = true;
      break;
    }
    unget_token(f);
    statement_node *s = parse_statement(f, targets, previous);
    *tail = s;
    tail = &s->next;
    bool labelled = (s->flags & (STF_LABELLED | STF_CASE_LABEL)) != 0;
    if (labelled) block->flags |= STF_LABELLED;
    // In "return; a(); b(); L: c();" both a() and b() are flagged, one warning is given at a(),
    // and the label makes c() reachable again. An empty statement is flagged without a warning, so
    // "return;; a();" warns at a().
    if (previous && (previous->flags & (STF_NO_END | STF_UNREACHABLE)) && !labelled) {
      s->flags |= STF_UNREACHABLE;
      mark_unreachable(s);
      if (!unreachable_run && !is_empty_statement(s)) {
        if (f.opt.warning_level) report_at(f, s, "W4unreachable code");
        unreachable_run = true;
      }
    } else {
      unreachable_run = false;
    }
    previous = s;
  }
  if (statement_node *end = inline_block_closing(f, block, &tail)) previous = end;
  if (ended) set_last(f, block);
  for (statement_node *s = block->body; s; s = s->next)
    if (s->kind == ST_PENDING_INIT) s->kind = ST_EXPRESSION;
  // With no statements at all previous is null, so the end counts as reachable and an empty
  // function body still gets its return.
  bool end_unreachable = previous && (previous->flags & (STF_NO_END | STF_UNREACHABLE));
  if (end_unreachable) block->flags |= STF_NO_END;
  if (outermost && !end_unreachable && !fn.abandoned) {
    statement_node *r = new_statement(f, ST_RETURN);
    r->file = block->file;
    r->first_line = r->last_line = block->last_line;
    r->first_column = r->last_column = block->last_column;
    *tail = r;
    tail = &r->next;
    type_node *rt = fn.return_type;
    if (f.opt.warning_level && rt && rt->code != T_VOID) {
      Position saved = f.position;
      f.position = Position{1, int32_t(block->last_line), block->last_column, 0};
      report(f, "W6missing explicit return");
      f.position = saved;
    }
  }
  // Done after the body is read, because the assignments go in front of it; earlier they would
  // count as previous statements for the reachability test and for a following while.
  if (outermost) store_back_float_parameters(f, fn, block);

  // the block's own locals leave the scope and stay with the block
  if (f.locals != scope_start) {
    // The symbols ahead of scope_start are this block's own, newest first. The list is cut there,
    // so releasing them cannot run on into the enclosing scope.
    block->locals = f.locals;
    symbol_node *last = f.locals;
    while (last->next != scope_start) last = last->next;
    last->next = nullptr;
  }
  f.locals = scope_start;
  f.tags = saved_tags;
  f.tag_block_start = saved_tag_start;
  --f.block_depth;
  --fn.open_blocks;
  return block;
}

void count_calls_flag(Front &f, FunctionState &fn) {
  if (f.call_count && fn.body) fn.body->flags |= STF_HAS_CALLS;
}

}  // namespace

// When set, it is called after the folding walk; a true result means that emit_function is not
// called.
bool (*function_walked_hook)(Front &f, FunctionState &fn) = nullptr;

statement_node *parse_inline_block(Front &f, statement_node *block) {
  // Empty targets keep a break or continue in the inline body from binding to a loop around the
  // call.
  return parse_block(f, Targets{}, block);
}

statement_node *new_statement(Front &f, int kind) {
  // Nodes come from the current function's store, so f.function has to be set.
  statement_node *s = f.function->statements.take();
  s->kind = uint8_t(kind);
  return s;
}

bool carries_label(const statement_node *s) {
  return s && (s->flags & (STF_LABELLED | STF_CASE_LABEL)) != 0;
}

void add_case_label(Front &f, int kind, int32_t value, statement_node *s) {
  FunctionState &fn = fn_of(f);
  const char *word = kind == KW_CASE ? "case" : "default";
  if (!fn.cases) {
    report(f, kind == KW_CASE ? "invalid case" : "invalid default");
    return;
  }
  // Cells are kept sorted by value; a new cell goes before the cells of the same value. The
  // index finds the place without walking the list, so big switches stay linear-logarithmic.
  auto &index = fn.case_index[fn.cases];
  // With cells 1 and 5 present, lower_bound(3) finds 5 and the cell before it is 1, so the links
  // become 1, 3, 5.
  auto at = index.lower_bound(value);
  for (auto i = at; i != index.end() && i->first == value; ++i) {
    // The kind is compared as well because default is stored with value 0; "case 0" and "default"
    // can then stand in the same switch.
    if (i->second->storage == kind) {
      std::string text = std::string("duplicate ") + word;
      report(f, text.c_str());
      return;
    }
  }
  symbol_node *cell = fn.cells.take();
  cell->storage = kind;
  cell->value = value;
  cell->data = s;
  // The index holds the cells in list order, so the cell before `at` is the list predecessor.
  symbol_node **link = at == index.begin() ? fn.cases : &std::prev(at)->second->next;
  cell->next = *link;
  *link = cell;
  // The hint places the new entry before cells of equal value, which keeps the index in the same
  // order as the list. The predecessor lookup above depends on that.
  index.emplace_hint(at, value, cell);
  s->flags |= STF_CASE_LABEL;
}

// Returns 0x10 when the statement cannot be reached and 0 when a label lets control in. In a
// labelled block the statements before the first labelled one are still marked.
int mark_unreachable(statement_node *s) {
  if (!s) return 0x10;
  if (s->flags & (STF_LABELLED | STF_CASE_LABEL)) {
    if (s->kind == ST_BLOCK) {
      for (statement_node *c = s->body; c; c = c->next) {
        if (c->flags & (STF_LABELLED | STF_CASE_LABEL)) return 0;
        mark_unreachable(c);
      }
    }
    return 0;
  }
  s->flags |= STF_UNREACHABLE;
  return 0x10;
}

// Returns 0, with the token put back and no function state made, when no '{' follows. After that
// it returns 1 even if the body had errors.
int parse_function_definition(Front &f, symbol_node *function, type_node *declared) {
  Token &open = get_token(f);
  if (open.code != TK_LBRACE) {
    unget_token(f);
    report(f, "bad function declaration");
    return 0;
  }
  if (function->flags & SF_FUNCTION_DEFINED) report_name(f, "redeclared function %.*s", function->name);

  // What the body makes goes back to these marks once the function is written; everything
  // made before (file-scope types, constant initializer lists) stays.
  keep_types(f);
  f.tree_pool.keep();
  auto state = std::make_shared<FunctionState>();
  f.function = state;
  FunctionState &fn = *state;
  fn.function = function;
  fn.space = function->space;
  fn.file = current_file_name_ptr(f);
  fn.file_tags = f.tags;
  fn.first_line = uint32_t(open.line);
  f.loop_depth = 0;
  f.call_count = f.tail_call_count = 0;
  clear_known_values(f);
  // Errors are counted from here; a higher count later keeps the function from being emitted.
  int errors_before = error_count(f);

  type_node *rt = declared->subtype;
  if (rt && (rt->code == T_STRUCT || rt->code == T_UNION) && !rt->members)
    report(f, "incomplete return type");
  fn.return_type = rt;

  // Parameters: a local symbol for each, in the scope the outermost block opens over.
  bool prototype = (declared->extra & TX_PROTOTYPE) != 0;
  symbol_node *p = declared->params;
  // A prototype whose list ends in a nameless void entry takes a fixed number of arguments; one
  // without that entry is variadic. An old-style definition is not treated as variadic.
  bool variadic = prototype;
  for (symbol_node *q = p; q; q = q->next)
    if (q->type && q->type->code == T_VOID && !q->name && !q->next) variadic = false;
  if (!prototype && !p) variadic = false;
  if (variadic && (function->space & SP_NOSTACK))
    report(f, "variable arguments not allowed in nostack mode");
  if (fn.space & SP_INLINE) {
    fn.declared_inline = true;
    if (!prototype) report_name(f, "missing prototype for inline function %.*s", function->name);
    else if (variadic) report_name(f, "invalid prototype for inline function %.*s", function->name);
    // Not written as a function: its body is recorded, and each call replays it.
    begin_inline_recording(f, function, declared, open);
  }
  reset_registers(f, fn, nullptr);
  // The extra bit for a variadic function goes into this call alone; fn.space keeps its value.
  start_argument_registers(f, fn, variadic ? fn.space | SP_VOLATILE : fn.space);
  ++f.block_depth;
  symbol_node *outer_locals = f.locals;
  int32_t offset = 0;
  for (; p; p = p->next) {
    // The closing void entry ends the list and gets no symbol.
    if (p->type && p->type->code == T_VOID && !p->name && !p->next) break;
    if (!p->name) {
      report(f, "missing argument name");
      continue;
    }
    int storage = SC_PARAMETER;
    if (p->storage == SC_REGISTER) storage = SC_REGISTER_PARAMETER;
    // Parameters of an inline function become automatics, even those declared register.
    if (fn.space & SP_INLINE) storage = SC_AUTO;
    // A parameter lives where the caller puts it: a space class other than the default one
    // for its kind cannot be honoured.
    if (p->space & SP_CLASS) {
      unsigned wanted = apply_default_space(f, 0, SC_PARAMETER, p->type ? p->type->code : 0, false,
                                            (p->space & SP_CONST) != 0);
      if ((p->space & SP_CLASS) != (wanted & SP_CLASS))
        report_name(f, "invalid space for argument %.*s", p->name);
    }
    symbol_node *a = new_symbol(f, &f.locals, p->name, storage, p->type);
    a->space = p->space;
    a->flags |= SF_DECLARED;
    type_node *promoted = promote_type(f, p->type, true);
    if (promoted != p->type && promoted->code != p->type->code) a->flags |= SF_PROMOTED;
    if (assign_argument_register(f, fn, promoted, a)) a->flags |= SF_IN_ARG_REGISTER;
    // Offsets follow the promoted type, the form in which the argument arrives, and a parameter
    // placed in a register is given one too. The final offset becomes the size of the parameter
    // area.
    offset = align_offset(offset, promoted);
    a->value = offset;
    offset += int32_t(size_of_type(f, promoted));
    fn.params.push_back(a);
  }
  fn.parameter_area = uint32_t(offset);
  // the parameters are the tail of the outermost block's locals
  --f.block_depth;

  statement_node *body = new_statement(f, ST_BLOCK);
  set_first(f, body, open);
  fn.body = body;
  // The outermost block's scope starts below the parameters: they are its locals too.
  symbol_node *scope_start_for_body = f.locals;
  (void)scope_start_for_body;
  parse_block(f, Targets{}, body);
  // A call (or an address) read before this body named a function that is never written.
  if (fn.declared_inline && error_count(f) == errors_before && inline_called_before_body(f, function))
    report_name(f, "usage conflict for inline function %.*s", function->name);
  // The last argument is true for a body read without errors and not abandoned.
  if (fn.declared_inline) end_inline_recording(f, fn, error_count(f) == errors_before && !fn.abandoned);
  // The walk builds trees too; no value known at the body's end holds anywhere else.
  clear_known_values(f);
  if (body->locals == nullptr && f.locals != outer_locals) {
    // only parameters were declared: detach them into the block's list
  }
  // parameters declared before the block: move them into the outermost block's list
  if (f.locals != outer_locals) {
    // parse_block took its own locals off the list, so what remains ahead of outer_locals are the
    // parameters. They go behind the block's locals, which keeps the list newest first, and are
    // released along with them.
    symbol_node *head = f.locals;
    symbol_node *last = head;
    while (last->next != outer_locals) last = last->next;
    last->next = nullptr;
    if (body->locals) {
      symbol_node *l = body->locals;
      while (l->next) l = l->next;
      l->next = head;
    } else {
      body->locals = head;
    }
    f.locals = outer_locals;
  }
  fn.last_line = body->last_line;
  for (symbol_node *l = fn.labels; l; l = l->next) {
    if (!(l->flags & SF_LABEL_DEFINED)) {
      Position saved = f.position;
      // The message points at the first goto that named the label.
      if (l->use_line) f.position = Position{1, int32_t(l->use_line), l->use_column, l->name ? l->name->length() : 0};
      report_name(f, "undefined label %.*s", l->name);
      f.position = saved;
    }
  }
  count_calls_flag(f, fn);
  function->flags |= SF_FUNCTION_DEFINED;

  if (error_count(f) == errors_before && !fn.abandoned) {
    if (!(fn.space & SP_INLINE) && !f.opt.an) {
      finish_loop_variables(f, fn);
      if (!f.ps || !f.ps->opt.ns) analyse_locals(f, fn, body);
      reset_registers(f, fn, body);
      write_pending_space_names(f);
      f.folding_walk = true;
      optimize_function(f, fn);
      f.folding_walk = false;
      // The folding walk can report errors itself, so the count is tested again before anything is
      // emitted.
      if (error_count(f) == errors_before) {
        if (!function_walked_hook || !function_walked_hook(f, fn)) emit_function(f, fn);
      }
    }
  } else if (!fn.abandoned) {
    // After an error the function loses its inline bit. The folding walk still runs and can report
    // more, but nothing is emitted.
    function->space &= ~unsigned(SP_INLINE);
    f.folding_walk = true;
    optimize_function(f, fn);
    f.folding_walk = false;
  }

  // The function's symbols, labels and use counts go; its pools return to their marks.
  for (symbol_node *g : fn.used_globals) {
    // These fields describe use within one function; left as they are, they would carry over into
    // the next.
    g->use_count = 0;
    g->reg_copy = nullptr;
  }
  release_symbols(f, &fn.labels, nullptr);
  // The parameters are on the outermost block's list by now, so this returns them as well.
  for (statement_node *b = fn.blocks; b; b = b->next_block) release_symbols(f, &b->locals, nullptr);
  // f.known points at tree nodes, so it is emptied before release_tree_nodes takes them back.
  clear_known_values(f);
  f.loop_depth = 0;
  reset_inline_function_state(f);
  // The local state pointer still holds the structure, so fn stays valid until this function
  // returns.
  f.function.reset();
  release_tree_nodes(f);
  release_types(f);
  return 1;
}

symbol_node *find_global(Front &f, const Name *name) {
  if (!name || !name->declared) return nullptr;
  // The name itself points at its latest global, so the usual lookup needs no walk through the
  // list.
  symbol_node *s = name->global;
  // a hidden one lets an older symbol of the name show through: only the walk finds it
  if (s && (s->flags & SF_HIDDEN)) return find_symbol(name, f.globals, nullptr);
  return s;
}

// new_symbol links a global into the list but does not set this pointer, so find_global misses the
// symbol until this has been called. A later call for the same name replaces the earlier symbol.
void enter_global(symbol_node *s) {
  if (s->name) s->name->global = s;
}
