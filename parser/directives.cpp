// Directive lines: the directive table and its handlers, conditional compilation, #include,
// #define and #undef, #line, #error and assembly blocks; and process_line, through which every
// logical line passes on its way to the parser or the -e writer.
#include <cstdlib>
#include <cstring>
#include <string>

#include "parser/preprocessor.h"

namespace {

// Longest name or path that the one-byte length fields of the intermediate file can carry.
constexpr int kLongestRecordedName = 254;

// Accepts null, so handlers can test the next token without first checking that the list goes on.
bool is(const PpToken *t, int kind) { return t && t->kind == kind; }

// Extra tokens after a directive are tolerated unless -sa is set.
void report_unexpected(ParserState &ps, const PpToken *t) {
  if (ps.opt.sa && t && t->kind != PK_END_OF_LINE) report(ps, "unexpected token");
}

// The state letter tells what may still happen to the conditional. 'I' means the enclosing text is
// active and no earlier branch has been finished as the chosen one; 'i' means no further branch
// can be chosen. 'E' and 'e' are the same two cases after #else. A frame opened in skipped text
// must have taken false, because is_active looks at the top frame alone.
void push_frame(ParserState &ps, char state, bool taken) {
  CondFrame f;
  f.file = current_file_name(ps);
  f.line = current_line(ps);
  f.state = state;
  f.taken = taken;
  ps.pp->conditionals.push_back(std::move(f));
}

// Moves the frame's place to the directive being handled, which is the place
// check_open_conditionals reports.
void touch_frame(ParserState &ps, CondFrame &f) {
  f.file = current_file_name(ps);
  f.line = current_line(ps);
}

// Makes a number token in place of t.
void become_number(ParserState &ps, PpToken *t, long value) {
  std::string text = std::to_string(value);
  t->kind = PK_NUMBER;
  // The token keeps a pointer and a length, so the digits go into the line store; the local string
  // ends with this function.
  t->text = store_line_text(ps, text.data(), text.size());
  t->length = static_cast<int32_t>(text.size());
  t->flags = 0;
}

// Evaluates the expression of an #if or #elif line; messages name the directive.
bool evaluate_condition(ParserState &ps, PpToken **rest, const char *bad, const char *incomplete) {
  // Macros are expanded first, since the loop below turns names that are left into numbers and
  // would make an unexpanded macro 0.
  expand_macros(ps, rest, 0);
  // Names the expression parser cannot know become numbers; sizeof(type) stays (unless -sa)
  // so that the expression parser can work it out.
  for (PpToken *t = *rest; t; t = t->next) {
    // The expression parser gets a semicolon as its end mark, and the stop code checked below is
    // compared with the same kind.
    if (t->kind == PK_END_OF_LINE) {
      t->kind = PK_SEMICOLON;
      t->text = ";";
      t->length = 1;
      continue;
    }
    if (t->kind != PK_NAME) continue;
    // The scan finds the parenthesis matching the first one and moves t there, so the names
    // inside, such as int in sizeof(int), are not turned into 0. If the parenthesis never closes,
    // sizeof is treated like any other name.
    if (!ps.opt.sa && same_text(t, "sizeof") && is(t->next, PK_LPAREN)) {
      int depth = 0;
      PpToken *u = t->next;
      for (; u && u->kind != PK_END_OF_LINE; u = u->next) {
        if (u->kind == PK_LPAREN) ++depth;
        if (u->kind == PK_RPAREN && --depth == 0) break;
      }
      if (u && u->kind == PK_RPAREN) {
        t = u;
        continue;
      }
    }
    int32_t value = 0;
    // Outside -sa an enumeration constant known to the front end keeps its value; other names
    // count as 0.
    if (!ps.opt.sa && front_enumeration_constant(ps, t->text, t->length, &value)) {
      become_number(ps, t, value);
    } else {
      become_number(ps, t, 0);
    }
  }
  int32_t value = 0;
  int stop_code = PK_SEMICOLON;
  // A failed expression counts as false, so its group is skipped and a following #else group is
  // taken.
  if (!front_if_expression(ps, *rest, &value, &stop_code)) {
    report(ps, "%s", bad);
    return false;
  }
  // Text left over after a valid expression is reported, but the value already found still decides
  // the branch.
  if (stop_code != PK_SEMICOLON) {
    report(ps, "%s", incomplete);
  }
  return value != 0;
}

void do_if(ParserState &ps, PpToken **rest) {
  // In skipped text the condition is not evaluated, so it cannot cause messages, but a frame is
  // still pushed for the matching #endif to pop.
  if (!is_active(ps)) {
    push_frame(ps, 'i', false);
    return;
  }
  bool taken = evaluate_condition(ps, rest, "bad #if expression", "incomplete #if expression");
  push_frame(ps, 'I', taken);
}

void do_ifdef_common(ParserState &ps, PpToken *rest, bool want_defined, const char *bad) {
  if (!is_active(ps)) {
    push_frame(ps, 'i', false);
    return;
  }
  // The frame is pushed even after a syntax error; without it the matching #endif would close an
  // outer conditional or be reported itself.
  if (!is(rest, PK_NAME)) {
    report(ps, "%s", bad);
    push_frame(ps, 'I', false);
    return;
  }
  // Predefined names have their own lookup, where 0 means not found, so both lookups are needed.
  bool defined = predefined_name_index(rest) != 0 || find_macro(ps, rest) != nullptr;
  report_unexpected(ps, rest->next);
  push_frame(ps, 'I', defined == want_defined);
}

void do_ifdef(ParserState &ps, PpToken **rest) {
  do_ifdef_common(ps, *rest, true, "bad #ifdef syntax");
}
void do_ifndef(ParserState &ps, PpToken **rest) {
  do_ifdef_common(ps, *rest, false, "bad #ifndef syntax");
}

void do_else(ParserState &ps, PpToken **rest) {
  auto &stack = ps.pp->conditionals;
  // A second #else on one conditional is refused and leaves the frame as it was.
  if (stack.empty() || stack.back().state == 'E' || stack.back().state == 'e') {
    report(ps, "bad #else");
    return;
  }
  CondFrame &f = stack.back();
  if (f.state == 'I') {
    report_unexpected(ps, *rest);
    f.state = 'E';
    // In state 'I' a false taken means that no branch has been chosen yet, because do_elif changes
    // a chosen 'I' frame to 'i'. Flipping the flag therefore selects the #else group exactly when
    // it is wanted.
    f.taken = !f.taken;
  } else {
    f.state = 'e';
  }
  touch_frame(ps, f);
}

void do_elif(ParserState &ps, PpToken **rest) {
  auto &stack = ps.pp->conditionals;
  if (stack.empty() || stack.back().state == 'E' || stack.back().state == 'e') {
    report(ps, "bad #else");
    return;
  }
  CondFrame &f = stack.back();
  if (f.state == 'I') {
    // Once a branch was chosen, the later ones are closed without evaluating their conditions. For
    // #if 1, #elif 1, #else the frame goes from 'I' and true to 'i' and false, then to 'e' and
    // false.
    if (f.taken) {
      f.state = 'i';
      f.taken = false;
    } else {
      f.taken = evaluate_condition(ps, rest, "bad #elif expression", "incomplete #elif expression");
    }
  }
  touch_frame(ps, stack.back());
}

void do_endif(ParserState &ps, PpToken **rest) {
  auto &stack = ps.pp->conditionals;
  if (stack.empty()) {
    report(ps, "bad #endif");
    return;
  }
  if (stack.back().state == 'I' || stack.back().state == 'E') report_unexpected(ps, *rest);
  stack.pop_back();
}

void do_include(ParserState &ps, PpToken **rest) {
  PpToken *t = *rest;
  // A name not written directly as <...> or "..." may come from a macro, so the line is expanded
  // once and looked at again.
  if (!is(t, PK_LT) && !is(t, PK_STRING)) {
    expand_macros(ps, rest, 0);
    t = *rest;
  }
  std::string name;
  if (is(t, PK_STRING)) {
    const char *text = t->text;
    int length = t->length;
    // The L prefix is stepped over before the quotes are cut: L"a.h" has length 6, becomes 5, and
    // leaves the 3 characters a.h.
    if (text[0] == 'L') ++text, --length;
    if (length >= 2) name.assign(text + 1, static_cast<size_t>(length - 2));
  } else if (is(t, PK_LT)) {
    // The name is put together from the token texts up to '>', without the white space between
    // them.
    for (t = t->next; t && t->kind != PK_GT; t = t->next) {
      if (t->kind == PK_END_OF_LINE) {
        report(ps, "missing '>' in #include");
        return;
      }
      name.append(t->text, static_cast<size_t>(t->length));
    }
    if (!t) {
      report(ps, "missing '>' in #include");
      return;
    }
  } else {
    report(ps, "bad #include syntax");
    return;
  }
  if (name.empty()) {
    report(ps, "missing file name in #include");
    return;
  }
  open_source(ps, name.c_str(), true);
}

void do_define(ParserState &ps, PpToken **rest) {
  PpToken *name = *rest;
  if (!is(name, PK_NAME)) {
    report(ps, "bad #define syntax");
    return;
  }
  define_from_tokens(ps, name, name->next);
}

void do_undef(ParserState &ps, PpToken **rest) {
  PpToken *name = *rest;
  if (!is(name, PK_NAME)) {
    report(ps, "bad #undef syntax");
    return;
  }
  if (predefined_name_index(name) != 0) {
    report(ps, "can't undef macro %.*s", name->length, name->text);
    return;
  }
  report_unexpected(ps, name->next);
  undefine_macro(ps, name);
}

void do_line(ParserState &ps, PpToken **rest) {
  expand_macros(ps, rest, 0);
  PpToken *t = *rest;
  if (!t || t->kind == PK_END_OF_LINE) {
    report(ps, "missing line number");
    return;
  }
  std::string digits(t->text, static_cast<size_t>(t->length));
  char *end = nullptr;
  unsigned long number = std::strtoul(digits.c_str(), &end, 0);
  // The whole token must convert, so 12x is refused. The upper bound keeps the value within
  // int32_t and also catches strtoul's overflow result.
  if (t->kind != PK_NUMBER || *end != '\0' || number > 0x7FFFFFFFul) {
    report(ps, "invalid line number");
    return;
  }
  std::string file_name;
  bool named = false;
  PpToken *n = t->next;
  if (is(n, PK_STRING)) {
    const char *text = n->text;
    int length = n->length;
    if (text[0] == 'L') ++text, --length;
    file_name.assign(text + 1, static_cast<size_t>(length >= 2 ? length - 2 : 0));
    named = true;
    // The length limit comes from the intermediate file, which a -e run does not write.
    if (!ps.opt.e && static_cast<int>(file_name.size()) > kLongestRecordedName) {
      report(ps, "path too long: %.*s...", 40, file_name.c_str());
      return;
    }
  } else if (n && n->kind != PK_END_OF_LINE) {
    report(ps, "string constant expected");
    return;
  }
  // The override belongs to this file: an included file counts its own lines, and the
  // including file goes on from here once the included one ends.
  OpenFile *of = current_open_file(ps);
  if (!of) return;
  of->line_override = true;
  of->override_line = static_cast<int32_t>(number) - 1;
  // Without a file name, a name set by an earlier #line in this file stays in force.
  if (named) {
    of->override_named = true;
    of->override_name = file_name;
  }
}

void do_error(ParserState &ps, PpToken **rest) {
  std::string text;
  for (PpToken *t = *rest; t && t->kind != PK_END_OF_LINE; t = t->next) {
    // White space is copied between tokens but not before the first, so the message keeps the
    // spacing of the source line.
    if (t != *rest) text.append(t->white, static_cast<size_t>(t->white_length));
    text.append(t->text, static_cast<size_t>(t->length));
  }
  // The text goes in as an argument, so a percent sign in it is not read as a format.
  report(ps, "%s", text.c_str());
}

void do_asm(ParserState &ps, PpToken **) {
  if (ps.pp->assembly_mode) {
    report(ps, "bad #asm directive");
    return;
  }
  ps.pp->assembly_mode = 1;
}

void do_endasm(ParserState &ps, PpToken **) {
  if (!ps.pp->assembly_mode) {
    report(ps, "bad #endasm directive");
    return;
  }
  ps.pp->assembly_mode = 0;
}

void do_pragma_line(ParserState &ps, PpToken **rest) { do_pragma(ps, rest); }

// The conditional flag marks directives that must run in skipped text to keep the nesting of
// frames right; the others have no effect there.
struct Directive {
  const char *name;
  void (*handler)(ParserState &, PpToken **);
  bool conditional;  // runs in skipped text too
};

constexpr Directive kDirectives[] = {
    {"if", do_if, true},          {"asm", do_asm, false},
    {"else", do_else, true},      {"elif", do_elif, true},
    {"line", do_line, false},     {"endif", do_endif, true},
    {"error", do_error, false},   {"undef", do_undef, false},
    {"ifdef", do_ifdef, true},    {"define", do_define, false},
    {"endasm", do_endasm, false}, {"ifndef", do_ifndef, true},
    {"pragma", do_pragma_line, false}, {"include", do_include, false},
};

const Directive *find_directive(const PpToken *name) {
  for (const Directive &d : kDirectives)
    if (same_text(name, d.name)) return &d;
  return nullptr;
}

bool pragma_handed_on(const PpToken *word) {
  if (!is(word, PK_NAME)) return true;
  return !same_text(word, "asm") && !same_text(word, "endasm");
}

PpToken *process_directive(ParserState &ps, PpToken *list) {
  PpState &pp = *ps.pp;
  PpToken *name = list->next;
  bool active = is_active(ps);
  // A lone # is a valid directive without effect, so it is dropped silently.
  if (is(name, PK_END_OF_LINE)) {
    release_pp_tokens(ps, list);
    return nullptr;
  }
  if (!is(name, PK_NAME)) {
    if (active) report(ps, "bad # syntax");
    release_pp_tokens(ps, list);
    return nullptr;
  }
  // A comment opened on a directive line belongs to it: read on until it closes.
  if (pp.in_comment) {
    PpToken *last = list;
    while (last->next) last = last->next;
    // Each continuation adds tokens behind the old end, so the tail is found again before the next
    // test. The loop ends when the comment closes or no further line can be read.
    while (pp.in_comment && last->kind == PK_END_OF_LINE) {
      if (!append_continuation(ps, last)) break;
      while (last->next) last = last->next;
    }
  }
  const Directive *d = find_directive(name);
  if (!d) {
    // An unknown directive in skipped text is ignored, since such text need not be meant for this
    // parser.
    if (active) report(ps, "bad # directive: %.*s", name->length, name->text);
    release_pp_tokens(ps, list);
    return nullptr;
  }
  if (ps.opt.e && active && d->handler == do_pragma_line && pragma_handed_on(name->next)) {
    return list;  // the -e output keeps the pragma for the next pass
  }
  if (active || d->conditional) {
    pp.inside_directive = true;
    // The handler gets the address of the link after the name, so macro expansion can replace the
    // tokens in place and the release below still covers the whole list.
    d->handler(ps, &name->next);
    pp.inside_directive = false;
  }
  release_pp_tokens(ps, list);
  return nullptr;
}

}  // namespace

// Looking at the innermost frame is enough, because a conditional opened in skipped text is never
// taken.
bool is_active(const ParserState &ps) {
  const auto &stack = ps.pp->conditionals;
  return stack.empty() || stack.back().taken;
}

// Shared by #define and the -d option, so both obey the same rules on predefined names, name
// length and redefinition.
void define_from_tokens(ParserState &ps, PpToken *name, PpToken *rest) {
  if (predefined_name_index(name) != 0) {
    report(ps, "can't redefine macro %.*s", name->length, name->text);
    return;
  }
  if (!ps.opt.e && name->length > kLongestRecordedName) {
    report(ps, "name too long: %.*s...", 40, name->text);
    return;
  }
  std::unique_ptr<MacroDef> m = parse_macro_definition(ps, name, rest);
  MacroDef *existing = find_macro(ps, name);
  if (existing) {
    // Repeating an identical definition is accepted silently. A different or unparsable one is
    // reported, and the existing macro stays in force.
    if (!m || !same_macro_definition(existing, m.get()))
      report(ps, "can't redefine macro %.*s", name->length, name->text);
    return;
  }
  if (m) enter_macro(ps, std::move(m));
}

// Takes ownership of the list. Null means the line was used up or skipped; otherwise the returned
// list belongs to the caller.
PpToken *process_line(ParserState &ps, PpToken *list) {
  PpState &pp = *ps.pp;
  // Directives are recognised before the active test, so that #else and #endif are seen in skipped
  // text, and before expansion, so that a plain # produced by a macro does not start one.
  if (is(list, PK_HASH)) return process_directive(ps, list);
  if (!is_active(ps)) {
    release_pp_tokens(ps, list);
    return nullptr;
  }
  // Assembly lines keep their macro names unexpanded unless -ad is set.
  if (pp.assembly_mode == 0 || ps.opt.ad) expand_macros(ps, &list, 0);
  if (is(list, PK_BACKSLASH_HASH)) {
    // A macro can make a directive: "\#" at the start of its result stands for '#'.
    list->kind = PK_HASH;
    list->text += 1;
    list->length = 1;
    return process_directive(ps, list);
  }
  if (pp.assembly_mode) {
    // The end of line keeps its kind so that the line boundary remains visible after the
    // retagging.
    for (PpToken *t = list; t; t = t->next)
      if (t->kind != PK_END_OF_LINE) t->kind = PK_ASM_LINE;
  }
  return list;
}

// Loops past directives and skipped lines, so null means that no further line could be read.
PpToken *next_pp_line(ParserState &ps) {
  for (;;) {
    if (!read_logical_line(ps, false)) return nullptr;
    PpToken *list = process_line(ps, tokenize_line(ps, 0));
    if (list) return list;
  }
}

void check_open_conditionals(ParserState &ps) {
  auto &stack = ps.pp->conditionals;
  if (stack.empty()) return;
  // Only the innermost open conditional is reported, so several missing #endif lines give one
  // message.
  const CondFrame &f = stack.back();
  // The message belongs to the place of the conditional's last directive, not to the token
  // the parser stopped at.
  bool saved_replaying = ps.replaying;
  int32_t saved_line = ps.replay_line;
  std::string saved_file = ps.replay_file;
  const PositionRecord *saved_position = ps.position;
  // Replay mode makes current_line and current_file_name return the frame's place ahead of any
  // #line override.
  ps.replaying = true;
  ps.replay_line = f.line;
  ps.replay_file = f.file;
  // With no position, report_message takes no column from the last token and does not apply its
  // repeated-line check, so an earlier error on that line cannot hide this message.
  ps.position = nullptr;
  report(ps, "missing #endif directive");
  // The replay state and position are put back so that later messages again use the parser's own
  // place.
  ps.replaying = saved_replaying;
  ps.replay_line = saved_line;
  ps.replay_file = saved_file;
  ps.position = saved_position;
}

int pragma_unroll_count(const ParserState &ps) { return ps.pp->unroll; }
int in_assembly_block(const ParserState &ps) { return ps.pp->assembly_mode != 0; }
