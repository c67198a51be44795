// Macro and repeat directives, body recording and the expansion hooks of the line reader.
#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "assembler/asm.h"
#include "assembler/debug_directives.h"
#include "assembler/directives.h"
#include "assembler/macro.h"

struct MacroPrivate {
  MacroState ms;
  // Bodies of the macro keywords of the current source. Shared with running calls.
  std::map<const Keyword *, std::shared_ptr<MacroBody>> bodies;
  DebugListPrivate debug;
};

namespace {

MacroPrivate &priv(AsmState &as) {
  if (!as.macro_state) as.macro_state = std::make_shared<MacroPrivate>();
  return *as.macro_state;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The rest of the statement's text (after blanks), up to the end of the line.
std::string_view rest_of_line(AsmState &as) {
  const char *p = as.lex.p ? as.lex.p : "";
  while (is_blank(*p)) ++p;
  size_t n = std::strcspn(p, "\r\n");
  return std::string_view(p, n);
}

// Moves the lexer to the end of the line, so the end-of-statement check passes.
void consume_line(AsmState &as) {
  if (!as.lex.p) return;
  as.lex.p += std::strlen(as.lex.p);
  as.lex.pushed_count = 0;
}

void sync_flags(AsmState &as) {
  MacroPrivate &p = priv(as);
  as.recording_body = p.ms.recording;
  as.expansion_active = !p.ms.calls.empty();
}

// Ends every running expansion: used when nesting or the expanded lines run away, so a
// recursive macro stops instead of multiplying its calls.
void abandon_expansions(AsmState &as) {
  MacroState &ms = priv(as).ms;
  for (auto &c : ms.calls) c->ended = true;
  // The ifs the expansions opened end with them (as after mexit), or the source would end
  // inside them.
  if (!ms.calls.empty()) as.conditionals.close_to(ms.calls.front()->frame);
}

// Pushes a prepared call on the input stack; false (reported) when nesting is too deep.
bool push_call(AsmState &as, std::unique_ptr<MacroCall> call) {
  MacroState &ms = priv(as).ms;
  if (ms.calls.size() >= kMaxMacroNesting) {
    report_error(as, "macro nesting too deep");
    abandon_expansions(as);
    return false;
  }
  MacroCall *c = start_macro_call(ms, std::move(call));
  push_macro_input(as, c);
  sync_flags(as);
  return true;
}

void stop_recording(AsmState &as) {
  MacroState &ms = priv(as).ms;
  ms.recording = false;
  ms.recording_repeat = false;
  ms.record_body.reset();
  ms.store_macro = false;
  ms.macro_depth = 0;
  ms.repeat_depth = 0;
  ms.repeat_list_text.clear();
  sync_flags(as);
}

// The recorded repeat body is complete (its endr was met): expand it.
void start_repeat(AsmState &as) {
  MacroState &ms = priv(as).ms;
  std::shared_ptr<MacroBody> body = ms.record_body;
  const bool list_mode = ms.repeat_list;
  const int64_t count = ms.repeat_count;
  const bool count_bad = ms.repeat_count_bad;
  std::string list_text = ms.repeat_list_text;
  stop_recording(as);
  if (!body || body->lines.empty()) return;

  auto call = std::make_unique<MacroCall>();
  call->is_repeat = true;
  call->list_mode = list_mode;
  if (list_mode) {
    // An optional "\name" first: the named parameter of the items.
    std::string_view text = list_text;
    size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i < text.size() && text[i] == '\\') {
      size_t start = ++i;
      while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) ||
                                 text[i] == '_' || text[i] == '.'))
        ++i;
      if (i == start) {
        report_error(as, "missing argument name");
        return;
      }
      body->named = true;
      body->params.assign(1, std::string(text.substr(start, i - start)));
      while (i < text.size() && is_blank(text[i])) ++i;
      if (i < text.size() && text[i] == ',') ++i;
    }
    MacroArguments items = split_macro_arguments(text.substr(i), as.opt.old_syntax);
    if (items.too_many) report_error(as, "too many arguments");
    if (items.items.empty()) return;
    call->repetitions_left = items.items.size();
    call->args = std::move(items.items);
  } else {
    if (count_bad || count <= 0) return;
    call->repetitions_left = uint64_t(count);
  }
  call->body = body;
  call->frame = as.conditionals.mark();
  call->restore_mlist = true;
  call->saved_mlist = as.mlist;
  const bool mlist_before = as.mlist;
  bool macro_running = false;
  for (auto &c : ms.calls)
    if (!c->is_repeat) macro_running = true;
  if (!macro_running) as.mlist = true;
  if (!push_call(as, std::move(call))) as.mlist = mlist_before;
}

bool keyword_is(const Keyword *kw, DirectiveHandler h, const char *name = nullptr) {
  return kw && kw->handler == h && (!name || kw->name == name);
}

}  // namespace

// ----- Directives ------------------------------------------------------------------------------

void directive_macro(AsmState &as, const Keyword &, const char *label, int label_length) {
  MacroPrivate &p = priv(as);
  MacroState &ms = p.ms;
  std::string_view name(label, size_t(label_length));
  bool store = false;
  if (!name.empty() && name[0] >= '0' && name[0] <= '9') {
    report_error_now(as, "bad symbol name: %.*s", label_length, label);
  } else if (as.pass == 0) {
    Keyword *existing = find_keyword(as, name);
    if (existing && (existing->flags & kw_macro)) {
      report_error_now(as, "symbol %.*s multiply defined", label_length, label);
    } else {
      // add_keyword keeps an earlier keyword of the name reachable behind the macro.
      Keyword *kw = add_keyword(as, name, existing ? 1 : 0, kw_macro, nullptr);
      auto body = std::make_shared<MacroBody>();
      p.bodies[kw] = body;
      ms.record_body = body;
      store = true;
    }
  }
  std::string_view rest = rest_of_line(as);
  std::vector<std::string> names;
  size_t used = 0;
  if (!parse_parameter_names(rest, &names, &used)) report_error_now(as, "missing argument name");
  if (store && !names.empty()) {
    ms.record_body->named = true;
    ms.record_body->params = std::move(names);
  }
  consume_line(as);
  ms.recording = true;
  ms.recording_repeat = false;
  ms.store_macro = store;
  ms.macro_depth = 0;
  sync_flags(as);
}

void directive_end_body(AsmState &, const Keyword &, const char *, int) {
  // endm and endr only matter while a body is recorded; record_macro_line sees them there.
}

void directive_repeat(AsmState &as, const Keyword &kw, const char *, int) {
  MacroState &ms = priv(as).ms;
  ms.repeat_list = kw.type != 0;
  ms.repeat_count = 0;
  ms.repeat_count_bad = false;
  ms.repeat_list_text.clear();
  if (ms.repeat_list) {
    ms.repeat_list_text.assign(rest_of_line(as));
    consume_line(as);
  } else {
    ExprValue v;
    eval_expression(as, &v);
    if (v.relocatable()) {
      report_error(as, "bad relocatable expression");
      ms.repeat_count_bad = true;
    } else if (v.value < 0) {
      report_error(as, "value too large");  // a negative count repeats nothing
      ms.repeat_count_bad = true;
    }
    ms.repeat_count = v.value;
  }
  ms.recording = true;
  ms.recording_repeat = true;
  ms.repeat_depth = 0;
  ms.record_body = std::make_shared<MacroBody>();
  sync_flags(as);
}

void directive_exit(AsmState &as, const Keyword &kw, const char *, int) {
  MacroState &ms = priv(as).ms;
  const bool leave_macro = kw.name == "mexit";
  if (leave_macro) {
    int macro_at = -1;
    for (int i = int(ms.calls.size()) - 1; i >= 0; --i)
      if (!ms.calls[size_t(i)]->is_repeat) {
        macro_at = i;
        break;
      }
    if (macro_at < 0) {
      // Only repeats run: the message comes in their last repetition, nothing else happens.
      if (ms.calls.empty() || ms.calls.back()->repetitions_left <= 1)
        report_error(as, "no macro in expansion");
      return;
    }
    for (size_t i = size_t(macro_at); i < ms.calls.size(); ++i) ms.calls[i]->ended = true;
    if (!as.conditionals.close_to(ms.calls[size_t(macro_at)]->frame))
      report_error(as, "bad if/endif balance");
    return;
  }
  if (ms.calls.empty() || !ms.calls.back()->is_repeat) {
    report_error(as, "no repeat in expansion");
    return;
  }
  MacroCall *call = ms.calls.back().get();
  if (!as.conditionals.close_to(call->frame)) report_error(as, "bad if/endif balance");
  call->stop_after_repetition = true;
}

// ----- Hooks of the statement processor and the line reader --------------------------------

namespace {

void record_line(AsmState &as, const Keyword *kw, const char *line) {
  MacroState &ms = priv(as).ms;
  if (!ms.recording) return;
  const bool is_macro = keyword_is(kw, directive_macro);
  const bool is_repeat = keyword_is(kw, directive_repeat);
  const bool is_endm = keyword_is(kw, directive_end_body, "endm");
  const bool is_endr = keyword_is(kw, directive_end_body, "endr");

  if (is_macro) {
    if (ms.recording_repeat) {
      report_error(as, "misplaced macro directive");
      return;
    }
    ++ms.macro_depth;
  }
  if (is_repeat && ms.recording_repeat) {
    ++ms.repeat_depth;
    // Nesting is checked where a nested repeat is met, not when each level has been expanded:
    // a deep nest would otherwise be recorded again at every level before the limit showed.
    // The body is dropped; the recording still runs to its endr, so one message is all.
    if (ms.record_body && ms.calls.size() + 1 + size_t(ms.repeat_depth) > kMaxMacroNesting) {
      report_error(as, "macro nesting too deep");
      ms.record_body.reset();
    }
  }
  if (keyword_is(kw, directive_position)) return;  // #line and .sfile are not kept in bodies
  if (is_endr && ms.recording_repeat) {
    if (ms.repeat_depth == 0) {
      start_repeat(as);
      return;
    }
    --ms.repeat_depth;
  }
  if (is_endm && !ms.recording_repeat) {
    if (ms.macro_depth == 0) {
      stop_recording(as);
      return;
    }
    --ms.macro_depth;
  }
  if (!ms.record_body || (!ms.recording_repeat && !ms.store_macro)) return;
  std::string text = line ? line : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  ms.record_body->lines.push_back(std::move(text));
}

}  // namespace

void record_macro_line(AsmState &as, const Keyword *kw, const char *line) {
  // A macro definition is listed as written; a repeat body is not, as its expansion follows.
  const MacroState &ms = priv(as).ms;
  const bool macro_body = ms.recording && !ms.recording_repeat;
  record_line(as, kw, line);
  if (macro_body && as.listing_state == listing_open) {
    as.list_bytes.clear();
    list_line(as, list_plain);
  }
  flush_error(as);  // a recorded line ends here, not through the end of a statement
}

void call_macro(AsmState &as, const Keyword &kw) {
  MacroPrivate &p = priv(as);
  auto call = std::make_unique<MacroCall>();
  auto it = p.bodies.find(&kw);
  call->body = it != p.bodies.end() ? it->second : std::make_shared<MacroBody>();
  MacroArguments args = split_macro_arguments(rest_of_line(as), as.opt.old_syntax);
  if (args.too_many) report_error(as, "too many arguments");
  call->args = std::move(args.items);
  call->suffix = as.suffix[0];
  call->frame = as.conditionals.mark();
  consume_line(as);
  push_call(as, std::move(call));
}

bool macro_next_line(AsmState &as, MacroCall *call, std::string *line) {
  MacroPrivate &p = priv(as);
  ExpandNeeds needs;
  needs.old_syntax = as.opt.old_syntax;
  needs.skipping = !as.conditionals.is_active();
  needs.mlist = &as.mlist;
  ExpandOutput out;
  bool more = next_macro_line(p.ms, call, needs, &out);
  sync_flags(as);
  if (!more) return false;
  if (++p.ms.expanded_lines > kMaxExpandedLines) {
    if (p.ms.expanded_lines == kMaxExpandedLines + 1) report_error(as, "macro expansion too large");
    abandon_expansions(as);
    out.line.clear();  // the line the bound stopped is not assembled
  }
  switch (out.problem) {
    case ExpandProblem::bad_argument_number:
      report_error(as, "bad argument number");
      break;
    case ExpandProblem::unknown_argument:
      report_error(as, "unknown macro argument %.*s", int(out.problem_name.size()),
                   out.problem_name.c_str());
      break;
    case ExpandProblem::line_too_long:
      report_error(as, "expanded line too long");
      break;
    case ExpandProblem::none:
      break;
  }
  if (out.doubled_backslash) as.doubled_backslash = true;
  *line = std::move(out.line);
  *line += '\n';
  return true;
}

void reset_macro_state(AsmState &as) {
  MacroPrivate &p = priv(as);
  // A body still being recorded when the previous pass ended swallowed the rest of the source.
  // Every later pass ends the same way, so reporting it here reaches the last pass too.
  macro_end_pass(as);
  reset_macro_calls(p.ms);
  p.ms.expanded_lines = 0;
  if (as.pass == 0) {
    p.debug.pass = -1;  // a new source (or a rerun of pass 0) builds its record list afresh
    // Keywords disabled between sources no longer name a macro: drop their bodies.
    for (auto it = p.bodies.begin(); it != p.bodies.end();) {
      const Keyword *kw = it->first;
      if (kw->name.empty() || !(kw->flags & kw_macro))
        it = p.bodies.erase(it);
      else
        ++it;
    }
  }
  sync_flags(as);
  // Every pass starts here, with or without -x: the debug record list starts its pass too.
  begin_debug_record_pass(as);
}

void macro_end_pass(AsmState &as) {
  MacroState &ms = priv(as).ms;
  if (!ms.recording) return;
  // The rest of the source went into a body that never ended: nothing of it was assembled.
  // (The listing pass only repeats the last ordinary pass, which reported it already.)
  const bool listing_pass = as.deferred_listing && as.opt.listing;
  if (!listing_pass) {
    report_error(as, ms.recording_repeat ? "missing endr" : "missing endm");
    flush_error(as);
  }
  stop_recording(as);
}

void build_file_macro(AsmState &as) {
  priv(as).ms.file_macro = make_file_macro_body(as.opt.old_syntax);
}

// The -x file macro call at the start of a pass: argument 1 the source name, argument 2 the
// number of lines the previous pass read.
void call_file_macro(AsmState &as, const std::string &file, long lines_previous_pass) {
  MacroPrivate &p = priv(as);
  if (!p.ms.file_macro) p.ms.file_macro = make_file_macro_body(as.opt.old_syntax);
  auto call = std::make_unique<MacroCall>();
  call->body = p.ms.file_macro;
  call->args = {file, std::to_string(lines_previous_pass)};
  call->frame = as.conditionals.mark();
  as.hidden_macro = call.get();
  push_call(as, std::move(call));
}

DebugListPrivate &debug_list_private(AsmState &as) { return priv(as).debug; }
