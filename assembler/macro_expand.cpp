// Text work of macros and repeats: argument splitting, line expansion, call bookkeeping.
#include <algorithm>

#include "assembler/macro.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.';
}

// A ';' closes an unquoted argument list just as a line end does. The quoted branch of
// split_macro_arguments does not ask this, so "a;b" in quotes stays one argument.
bool ends_list(char c) { return c == ';' || c == '\n' || c == '\r'; }

void trim_right(std::string &s) {
  while (!s.empty() && is_blank(s.back())) s.pop_back();
}

}  // namespace

// Empty positions count: "a,,b" gives three items with an empty middle one, and "a," gives two.
// Text that is blank or starts with ';' gives none.
MacroArguments split_macro_arguments(std::string_view text, bool old_syntax) {
  MacroArguments result;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && is_blank(text[i])) ++i;
  if (i >= n || ends_list(text[i])) return result;

  size_t commas = 0;
  for (;;) {
    std::string arg;
    bool next_is_quoted = false;
    // Under old syntax a quote is an ordinary character, so a comma between quotes still splits.
    if (!old_syntax && i < n && (text[i] == '"' || text[i] == '\'')) {
      const char quote = text[i++];
      while (i < n && text[i] != quote && text[i] != '\n' && text[i] != '\r') arg += text[i++];
      if (i < n && text[i] == quote) ++i;
      if (i < n && (text[i] == '"' || text[i] == '\'')) {
        next_is_quoted = true;  // "a""b": two arguments without a comma between them
      } else {
        // Text after the closing quote stays with this argument up to the separator.
        while (i < n && text[i] != ',' && !ends_list(text[i])) arg += text[i++];
        trim_right(arg);
      }
    } else {
      while (i < n && text[i] != ',' && !ends_list(text[i])) arg += text[i++];
      trim_right(arg);
    }
    result.items.push_back(std::move(arg));
    if (next_is_quoted) continue;
    if (i < n && text[i] == ',') {
      // The comma that reaches the limit ends the split. Arguments gathered so far are kept and
      // the rest of the text is dropped; the caller reports too_many.
      if (++commas >= kMaxMacroArguments) {
        result.too_many = true;
        break;
      }
      ++i;
      while (i < n && is_blank(text[i])) ++i;
      continue;
    }
    break;
  }
  return result;
}

// Accepts names with or without a leading backslash. Parsing stops at the first text that is
// neither name nor comma: "a b" yields only a, with consumed at the b. A trailing comma, as in
// "a,", returns false, and names then still holds those read before it.
bool parse_parameter_names(std::string_view text, std::vector<std::string> *names,
                           size_t *consumed) {
  size_t i = 0;
  const size_t n = text.size();
  auto skip = [&] {
    while (i < n && is_blank(text[i])) ++i;
  };
  skip();
  if (i >= n || ends_list(text[i]) || (text[i] == '/' && i + 1 < n && text[i + 1] == '/')) {
    *consumed = i;
    return true;
  }
  for (;;) {
    skip();
    if (i < n && text[i] == '\\') ++i;
    size_t start = i;
    while (i < n && is_name_char(text[i])) ++i;
    if (i == start) {
      *consumed = i;
      return false;
    }
    names->emplace_back(text.substr(start, i - start));
    skip();
    if (i < n && text[i] == ',') {
      ++i;
      continue;
    }
    break;
  }
  *consumed = i;
  return true;
}

namespace {

const std::string *argument_at(const ExpandInput &in, size_t index) {
  if (!in.args || index >= in.args->size()) return nullptr;
  return &(*in.args)[index];
}

size_t argument_count(const ExpandInput &in) { return in.args ? in.args->size() : 0; }

// An ExpandOutput has room for one problem, so the first one on a line wins and later ones are
// dropped.
void note_problem(ExpandOutput *out, ExpandProblem p, std::string_view name = {}) {
  if (out->problem != ExpandProblem::none) return;
  out->problem = p;
  out->problem_name.assign(name);
}

// A reference to a named parameter: the argument of that position, or nothing beyond the count.
void put_named(const ExpandInput &in, std::string_view name, ExpandOutput *out) {
  const MacroBody *body = in.body;
  if (body) {
    for (size_t k = 0; k < body->params.size(); ++k) {
      if (body->params[k] == name) {
        if (const std::string *a = argument_at(in, k)) out->line += *a;
        return;
      }
    }
  }
  note_problem(out, ExpandProblem::unknown_argument, name);
}

// Zero-based argument index: \1 gives 0, \9 gives 8, \A gives 9 and \Z gives 34. Lower-case
// letters give -1.
int positional_index(char c) {
  if (c >= '1' && c <= '9') return c - '1';
  if (c >= 'A' && c <= 'Z') return 9 + (c - 'A');
  return -1;
}

}  // namespace

// Works in one pass from left to right. Inserted argument text is not scanned again, so a
// backslash inside an argument reaches the output unchanged.
void expand_macro_line_text(std::string_view body_line, const ExpandInput &in,
                            ExpandOutput *out) {
  out->line.clear();
  out->doubled_backslash = false;
  out->problem = ExpandProblem::none;
  out->problem_name.clear();

  size_t end = body_line.find('\n');
  if (end == std::string_view::npos) end = body_line.size();
  std::string_view line = body_line.substr(0, end);

  if (in.skipping) {
    // A skipped line is only looked at for conditionals: no replacement, no messages.
    out->line.assign(line.substr(0, std::min(line.size(), kMaxExpandedLine)));
    return;
  }

  std::vector<size_t> number_ends;  // where the number of each \@ ended in the output
  const bool named = in.body && in.body->named;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c != '\\' || i + 1 >= line.size()) {
      out->line += c;
      ++i;
      continue;
    }
    char d = line[i + 1];
    i += 2;
    switch (d) {
      case '@':
        out->line += '.';
        out->line += std::to_string(in.call_number);
        number_ends.push_back(out->line.size());
        continue;
      case '#':
        out->line += std::to_string(argument_count(in));
        continue;
      case '0':
        if (in.suffix) out->line += in.suffix;
        continue;
      case '*':
        for (size_t k = 0; k < argument_count(in); ++k) {
          if (k) out->line += ',';
          out->line += (*in.args)[k];
        }
        continue;
      // Neither backslash is written; the flag is the sole trace of the pair, and macro_next_line
      // passes it on to the assembler state.
      case '\\':
        out->doubled_backslash = true;
        continue;
      default:
        break;
    }
    // A body with named parameters has no positional references: \1 there looks up a parameter
    // called "1".
    if (named) {
      if (d == '(') {
        // Parentheses mark where the name stops, so \(reg)x can join text to an argument. Without
        // a closing one the pair is copied as it stands.
        size_t close = line.find(')', i);
        if (close != std::string_view::npos) {
          put_named(in, line.substr(i, close - i), out);
          i = close + 1;
          continue;
        }
      } else if (is_name_char(d)) {
        // Starts at d, which was already stepped over. The longest run of name characters is
        // taken, dots included, so \len.w looks up "len.w".
        size_t start = i - 1;
        while (i < line.size() && is_name_char(line[i])) ++i;
        put_named(in, line.substr(start, i - start), out);
        continue;
      }
    } else {
      int index = positional_index(d);
      if (index >= 0) {
        if (const std::string *a = argument_at(in, size_t(index)))
          out->line += *a;
        else if (!in.old_syntax)
          note_problem(out, ExpandProblem::bad_argument_number);
        continue;
      }
    }
    out->line += '\\';  // any other pair is copied as it stands
    out->line += d;
  }

  // Keep the number of a \@ label apart from digits that follow it, so that labels of different
  // calls never coincide.
  for (size_t k = number_ends.size(); k-- > 0;) {
    // Going from the last number back keeps the earlier offsets valid while characters are
    // inserted. In call 12, "\@3" becomes ".12_3"; without the '_' it would equal "\@" in call
    // 123.
    size_t at = number_ends[k];
    if (at < out->line.size() && out->line[at] >= '0' && out->line[at] <= '9')
      out->line.insert(at, 1, '_');
  }

  if (out->line.size() > kMaxExpandedLine) {
    out->line.resize(kMaxExpandedLine);
    note_problem(out, ExpandProblem::line_too_long);
  }
}

// Takes ownership of the call. The returned pointer survives growth of ms.calls, because the
// vector moves only the owning pointers, and stays good until the call is finished or reset.
MacroCall *start_macro_call(MacroState &ms, std::unique_ptr<MacroCall> call) {
  call->call_number = ++ms.call_counter;
  ms.calls.push_back(std::move(call));
  return ms.calls.back().get();
}

namespace {

// The erase destroys the call, so the saved listing flag has to be put back first.
void finish_call(MacroState &ms, MacroCall *call, const ExpandNeeds &needs) {
  if (call->restore_mlist && needs.mlist) *needs.mlist = call->saved_mlist;
  auto it = std::find_if(ms.calls.begin(), ms.calls.end(),
                         [call](const std::unique_ptr<MacroCall> &p) { return p.get() == call; });
  if (it != ms.calls.end()) ms.calls.erase(it);
}

}  // namespace

// Delivers one expanded line per request. On false the call has already been destroyed, and the
// caller must not use its pointer again.
bool next_macro_line(MacroState &ms, MacroCall *call, const ExpandNeeds &needs,
                     ExpandOutput *out) {
  const MacroBody &body = *call->body;
  for (;;) {
    if (call->ended || body.lines.empty()) break;
    if (call->next_line >= body.lines.size()) {
      // With repetitions_left at 3 the body runs three times: the count drops to 2, then 1, and
      // the next end of body leaves the loop. stop_after_repetition is tested only here, so the
      // current repetition still delivers its remaining lines.
      if (!call->is_repeat || call->stop_after_repetition || call->repetitions_left <= 1) break;
      --call->repetitions_left;
      call->next_line = 0;
      // A fresh number per repetition keeps \@ labels of different rounds distinct.
      call->call_number = ++ms.call_counter;
      // The front item is the current one; dropping it brings up the next.
      if (call->list_mode && !call->args.empty()) call->args.erase(call->args.begin());
      continue;
    }
    ExpandInput in;
    in.body = &body;
    // In list mode a line sees just the current item, so \# gives 1 however long the list is. This
    // vector must outlive the expansion, as in.args points to it.
    std::vector<std::string> current;
    if (call->list_mode) {
      if (!call->args.empty()) current.push_back(call->args.front());
      in.args = &current;
    } else {
      in.args = &call->args;
    }
    in.call_number = call->call_number;
    in.suffix = call->suffix;
    in.old_syntax = needs.old_syntax;
    in.skipping = needs.skipping;
    expand_macro_line_text(body.lines[call->next_line++], in, out);
    return true;
  }
  finish_call(ms, call, needs);
  return false;
}

// Restarting call_counter on each pass gives the same sequence of calls the same \@ numbers again.
// file_macro is left alone, so it can be reused.
void reset_macro_calls(MacroState &ms) {
  ms.calls.clear();
  ms.recording = false;
  ms.recording_repeat = false;
  ms.record_body.reset();
  ms.store_macro = false;
  ms.macro_depth = 0;
  ms.repeat_depth = 0;
  ms.repeat_list = false;
  ms.repeat_count = 0;
  ms.repeat_count_bad = false;
  ms.repeat_list_text.clear();
  ms.call_counter = 0;
}

std::shared_ptr<MacroBody> make_file_macro_body(bool old_syntax) {
  static constexpr const char *kLines[] = {
      " switch .debug",
      " .dfile \"\\1\"",
      "\\@1: dc.l \\@2,\\@3",
      "\\@2: dc.b \"\\1\",0,$8A",
      "\\@3: dc.l 0,\\@1,0,1,\\2,0,0",
      " switch .text",
      " .dstart \"\\1~:1-1\"",
  };
  auto body = std::make_shared<MacroBody>();
  for (const char *l : kLines) {
    std::string line = l;
    if (old_syntax) {
      // Old syntax takes a name in column 1 as a label without ':'.
      size_t colon = line.find(':');
      // Only lines that begin with a backslash are labels here, so the colon in the .dstart line
      // is kept.
      if (line[0] == '\\' && colon != std::string::npos) line[colon] = ' ';
    }
    body->lines.push_back(std::move(line));
  }
  return body;
}
