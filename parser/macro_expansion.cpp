// Macro expansion: predefined names and `defined`, calls with arguments over several lines,
// '#' and '##', and rescanning with protection against recursion.
//
// A top-level expansion (mode 0) walks a source line. Each macro it expands is rescanned once
// in mode 1 and then in mode 3 while anything changes. A macro's `state` keeps it from being
// expanded inside its own rescan (bit 0) and, in mode 3, once it has finished (2); the states
// are cleared when the top-level expansion ends.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "parser/preprocessor.h"
#include "platform/platform.h"

namespace {

using TokenList = std::vector<PpToken *>;

bool is(const PpToken *t, int kind) { return t && t->kind == kind; }
bool ends_list(const PpToken *t) { return !t || t->kind == PK_END_OF_LINE; }

PpToken *make_token(ParserState &ps, int kind, const std::string &text, const PpToken *place) {
  PpToken *t = new_pp_token(ps);
  t->kind = static_cast<int16_t>(kind);
  t->text = store_line_text(ps, text.data(), text.size());
  t->length = static_cast<int32_t>(text.size());
  if (place) {
    t->white = place->white;
    t->white_length = place->white_length;
    t->line = place->line;
    t->column = place->column;
  }
  return t;
}

void stop(ParserState &ps);

// A token copied by an expansion. Past the line's limit the expansion stops with a message;
// the copying loops end on the stop.
PpToken *copy_expanded(ParserState &ps, const PpToken *from) {
  PpState &pp = *ps.pp;
  if (++pp.expansion_tokens == kExpansionTokenLimit) {
    report(ps, "macro expansion too large");
    stop(ps);
  }
  return copy_pp_token(ps, from);
}

// Copies the tokens [from, stop) into a new list.
PpToken *copy_range(ParserState &ps, const PpToken *from, const PpToken *stop) {
  PpToken *head = nullptr;
  PpToken **tail = &head;
  for (const PpToken *t = from; t && t != stop && !ps.pp->stop_expansion; t = t->next) {
    *tail = copy_expanded(ps, t);
    tail = &(*tail)->next;
  }
  return head;
}

TokenList to_vector(PpToken *list) {
  TokenList v;
  for (PpToken *t = list; t; t = t->next) v.push_back(t);
  return v;
}

PpToken *relink(const TokenList &v) {
  for (size_t i = 0; i < v.size(); ++i) v[i]->next = i + 1 < v.size() ? v[i + 1] : nullptr;
  return v.empty() ? nullptr : v[0];
}

void reset_active(ParserState &ps) {
  PpState &pp = *ps.pp;
  for (MacroDef *m = pp.active; m;) {
    MacroDef *next = m->active_next;
    m->state = 0;
    m->active_next = nullptr;
    m = next;
  }
  pp.active = nullptr;
}

void stop(ParserState &ps) { ps.pp->stop_expansion = true; }

// ---------------------------------------------------------------------------------------------
// Predefined names

const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const std::tm &run_time(ParserState &ps) {
  PpState &pp = *ps.pp;
  if (!pp.have_time) {
    pp.time = platform::local_time();
    pp.have_time = true;
  }
  return pp.time;
}

int tvln_bits(const ParserOptions &o) {
  int bits = 0x08;
  if (o.f) bits |= 0x02;
  if (o.u) bits |= 0x04;
  if (o.rb) bits |= 0x10;
  if (o.ne) bits |= 0x20;
  if (o.nc) bits |= 0x80;
  if (o.cp) bits |= 0x100;
  if (o.p) bits |= 0x200;
  return bits;
}

std::string quoted_file_name(const char *name) {
  std::string out = "\"";
  for (const char *p = name; *p; ++p) {
    if (*p == '\\') out += '\\';
    out += *p;
  }
  return out + "\"";
}

// Replaces the predefined name (or `defined` with its operand) at *link by one token; returns
// 1 when it replaced something.
int expand_predefined(ParserState &ps, PpToken **link, int mode) {
  PpToken *name = *link;
  int index = predefined_name_index(name);
  std::string text;
  int kind = PK_NUMBER;
  PpToken *last = name;  // last token consumed
  char buffer[64];
  switch (index) {
    case 1: {
      PpToken *t = name->next;
      if (mode == 1 && ends_list(t)) return 0;
      bool paren = is(t, PK_LPAREN);
      if (paren) t = t->next;
      if (!is(t, PK_NAME)) {
        report(ps, "bad defined syntax");
        text.assign(1, '0');
        if (paren) last = name->next;
        break;
      }
      bool known = predefined_name_index(t) != 0 || find_macro(ps, t) != nullptr;
      text.assign(1, known ? '1' : '0');
      last = t;
      if (paren) {
        if (is(t->next, PK_RPAREN)) {
          last = t->next;
        } else {
          report(ps, "missing ) in defined expansion");
        }
      }
      break;
    }
    case 2: {
      const std::tm &tm = run_time(ps);
      std::snprintf(buffer, sizeof buffer, "\"%s %2d %4d\"", kMonths[tm.tm_mon % 12], tm.tm_mday,
                    tm.tm_year + 1900);
      text = buffer;
      kind = PK_STRING;
      break;
    }
    case 3: {
      const std::tm &tm = run_time(ps);
      std::snprintf(buffer, sizeof buffer, "\"%02d:%02d:%02d\"", tm.tm_hour, tm.tm_min,
                    tm.tm_sec);
      text = buffer;
      kind = PK_STRING;
      break;
    }
    case 4:
      text = quoted_file_name(current_file_name(ps));
      kind = PK_STRING;
      break;
    case 5:
      std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(current_line(ps)));
      text = buffer;
      break;
    case 6:
      text = "1";
      break;
    case 7:
      std::snprintf(buffer, sizeof buffer, "%d", tvln_bits(ps.opt));
      text = buffer;
      break;
    case 8:
      text = "\"CORTEX-M\"";
      kind = PK_STRING;
      break;
    default:
      return 0;
  }
  PpToken *result = make_token(ps, kind, text, name);
  result->next = last->next;
  last->next = nullptr;
  *link = result;
  release_pp_tokens(ps, name);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Calls

// Finds the ')' closing the '(' at `open`, reading further lines for a source line in mode 0
// outside directives. Null when the list ends first.
PpToken *find_closing(ParserState &ps, PpToken *open, bool may_read) {
  int depth = 0;
  for (PpToken *t = open; t; t = t->next) {
    if (t->kind == PK_LPAREN) {
      ++depth;
    } else if (t->kind == PK_RPAREN) {
      if (--depth == 0) return t;
    } else if (t->kind == PK_END_OF_LINE && !t->next) {
      if (!may_read || !append_continuation(ps, t)) return nullptr;
      // t now holds the first token of the appended line: look at it again.
      if (t->kind == PK_LPAREN) {
        ++depth;
      } else if (t->kind == PK_RPAREN) {
        if (--depth == 0) return t;
      }
    }
  }
  return nullptr;
}

// The arguments of a call whose '(' is `open` and ')' is `close` (raw copies, one list per
// parameter). False after reporting when the call is bad; *go_on tells whether the expansion
// of the line goes on.
bool collect_arguments(ParserState &ps, MacroDef *m, PpToken *open, PpToken *close,
                       std::vector<PpToken *> *args) {
  int count = m->parameter_count;
  PpToken *t = open->next;
  if (t == close) {
    if (m->variadic && count == 1) {
      args->assign(1, nullptr);
      return true;
    }
    if (count == -1) return true;
    report(ps, "missing argument for macro %.*s", static_cast<int>(m->name.size()),
           m->name.c_str());
    stop(ps);
    return false;
  }
  if (count == -1) {
    stop(ps);  // arguments for a macro that takes none end the line's expansion, silently
    return false;
  }
  args->assign(static_cast<size_t>(count), nullptr);
  for (int i = 0; i < count; ++i) {
    bool last = i == count - 1;
    if (t == close && last && m->variadic) break;  // the variadic argument may be left out
    if (t == close || t->kind == PK_COMMA) {
      report(ps, "missing argument for macro %.*s", static_cast<int>(m->name.size()),
             m->name.c_str());
      stop(ps);
      return false;
    }
    PpToken *start = t;
    int depth = 0;
    while (t != close) {
      if (t->kind == PK_LPAREN) ++depth;
      if (t->kind == PK_RPAREN) --depth;
      if (depth == 0 && t->kind == PK_COMMA && !(last && m->variadic)) break;
      t = t->next;
    }
    (*args)[static_cast<size_t>(i)] = copy_range(ps, start, t);
    if (last) {
      if (t != close) {
        report(ps, "too many arguments for macro %.*s", static_cast<int>(m->name.size()),
               m->name.c_str());
      }
      break;
    }
    if (t == close) {
      if (i == count - 2 && m->variadic) break;  // only the variadic argument is missing
      report(ps, "missing argument for macro %.*s", static_cast<int>(m->name.size()),
             m->name.c_str());
      stop(ps);
      return false;
    }
    t = t->next;  // past the ','
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Replacement

std::string stringize(const PpToken *arg) {
  std::string out = "\"";
  for (const PpToken *t = arg; t; t = t->next) {
    if (t != arg && t->white_length > 0) out += ' ';
    bool literal = t->kind == PK_STRING || t->kind == PK_CHAR;
    for (int i = 0; i < t->length; ++i) {
      char c = t->text[i];
      if (literal && (c == '\\' || c == '"')) out += '\\';
      out += c;
    }
  }
  return out + "\"";
}

// A stringized argument must make one literal whose closing quote is its last character (an
// argument that ends in a lone backslash escapes it).
bool well_formed_string(const std::string &text) {
  size_t i = 1;
  while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
  return i == text.size() - 1;
}

void report_in_macro(ParserState &ps, const char *format, const MacroDef *m) {
  report(ps, format, static_cast<int>(m->name.size()), m->name.c_str());
}

// '#' with a parameter becomes a string literal of the raw argument.
void apply_stringizing(ParserState &ps, MacroDef *m, TokenList &r,
                       const std::vector<PpToken *> &args) {
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i]->kind != PK_HASH) continue;
    if (i + 1 >= r.size() || r[i + 1]->kind != PK_PARAMETER) {
      report_in_macro(ps, "bad # argument in macro %.*s", m);
      continue;
    }
    std::string text = stringize(args[static_cast<size_t>(r[i + 1]->length)]);
    if (!well_formed_string(text)) report(ps, "unbalanced \" in string constant");
    PpToken *s = make_token(ps, PK_STRING, text, r[i]);
    release_pp_tokens(ps, r[i + 1]);
    r[i + 1] = nullptr;
    release_pp_tokens(ps, r[i]);
    r[i] = s;
    r.erase(r.begin() + static_cast<long>(i) + 1);
  }
}

// Pastes the operands around every '##', left to right.
void apply_pasting(ParserState &ps, MacroDef *m, TokenList &r,
                   const std::vector<PpToken *> &args) {
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i]->kind != PK_HASHHASH) continue;
    if (i == 0 || i + 1 >= r.size()) {
      report_in_macro(ps, "missing ## argument in macro %.*s", m);
      continue;
    }
    PpToken *left = r[i - 1];
    PpToken *right = r[i + 1];
    TokenList before, after;
    std::string joined(left->white, static_cast<size_t>(left->white_length));
    std::string right_text;
    bool slashes = left->kind == PK_SLASH;
    if (left->kind == PK_PARAMETER) {
      // The argument's last token is the left text; the tokens before it stay in place.
      TokenList a = to_vector(copy_range(ps, args[static_cast<size_t>(left->length)], nullptr));
      if (!a.empty()) {
        PpToken *last = a.back();
        if (a.size() > 1) {
          a.front()->white = left->white;
          a.front()->white_length = left->white_length;
          joined.assign(last->white, static_cast<size_t>(last->white_length));
        }
        joined.append(last->text, static_cast<size_t>(last->length));
        slashes = last->kind == PK_SLASH;
        release_pp_tokens(ps, last);
        a.pop_back();
        before = a;
      }
    } else {
      joined.append(left->text, static_cast<size_t>(left->length));
    }
    if (right->kind == PK_PARAMETER) {
      TokenList a = to_vector(copy_range(ps, args[static_cast<size_t>(right->length)], nullptr));
      if (!a.empty()) {
        right_text.assign(a.front()->text, static_cast<size_t>(a.front()->length));
        slashes = slashes && a.front()->kind == PK_SLASH;
        a.front()->next = nullptr;  // the rest of the argument stays in use
        release_pp_tokens(ps, a.front());
        a.erase(a.begin());
        after = a;
      } else {
        slashes = false;
      }
    } else {
      right_text.assign(right->text, static_cast<size_t>(right->length));
      slashes = slashes && right->kind == PK_SLASH;
    }
    joined += right_text;

    TokenList pasted;
    if (slashes) {
      // "//" ends the line for the parser: an end-of-line token carrying that text.
      std::string text = "//";
      PpToken *eol = make_token(ps, PK_END_OF_LINE, text, left);
      pasted.push_back(eol);
    } else {
      const char *stored = store_line_text(ps, joined.data(), joined.size());
      for (PpToken *t = tokenize_text(ps, stored, joined.size()); t;) {
        PpToken *next = t->next;
        if (t->kind == PK_END_OF_LINE) {
          t->next = nullptr;
          release_pp_tokens(ps, t);
        } else {
          t->line = left->line;
          t->column = left->column;
          pasted.push_back(t);
        }
        t = next;
      }
      if (pasted.empty()) report_in_macro(ps, "bad ## arguments in macro %.*s", m);
    }
    TokenList replacement = before;
    replacement.insert(replacement.end(), pasted.begin(), pasted.end());
    replacement.insert(replacement.end(), after.begin(), after.end());
    left->next = r[i]->next = right->next = nullptr;
    release_pp_tokens(ps, left);
    release_pp_tokens(ps, r[i]);
    release_pp_tokens(ps, right);
    r.erase(r.begin() + static_cast<long>(i) - 1, r.begin() + static_cast<long>(i) + 2);
    r.insert(r.begin() + static_cast<long>(i) - 1, replacement.begin(), replacement.end());
    // A chain pastes on from the last token the paste produced (unsigned wrap-around when
    // nothing is left before it: the loop's increment brings the index back to 0).
    size_t resume = i - 1 + before.size() + pasted.size();
    i = resume - 1;
  }
}

// Replaces the remaining parameter references by their expanded arguments.
void substitute_arguments(ParserState &ps, TokenList &r, const std::vector<PpToken *> &args) {
  std::vector<PpToken *> expanded(args.size(), nullptr);
  std::vector<bool> done(args.size(), false);
  TokenList out;
  for (PpToken *ref : r) {
    if (ref->kind != PK_PARAMETER) {
      out.push_back(ref);
      continue;
    }
    size_t index = static_cast<size_t>(ref->length);
    if (!done[index]) {
      PpToken *copy = copy_range(ps, args[index], nullptr);
      if (!ps.pp->stop_expansion) expand_macros(ps, &copy, 1);
      expanded[index] = copy;
      done[index] = true;
    }
    bool first = true;
    for (PpToken *t = expanded[index]; t && !ps.pp->stop_expansion; t = t->next) {
      PpToken *c = copy_expanded(ps, t);
      if (first) {
        c->white = ref->white;
        c->white_length = ref->white_length;
        first = false;
      }
      c->line = ref->line;
      c->column = ref->column;
      out.push_back(c);
    }
    ref->next = nullptr;
    release_pp_tokens(ps, ref);
  }
  for (PpToken *e : expanded) release_pp_tokens(ps, e);
  r = out;
}

// A name the rescan could expand as a call: a macro (not being rescanned) or `defined`.
bool may_start_call(ParserState &ps, const PpToken *t) {
  if (t->kind != PK_NAME || (t->flags & PF_NO_EXPAND)) return false;
  if (predefined_name_index(t) == 1) return true;
  MacroDef *m = find_macro(ps, t);
  return m && !(m->state & 1);
}

// When the replacement ends inside a call it starts, moves the rest of the call from the
// source (the tokens from *after on) into the replacement, so the call is rescanned whole.
void take_in_open_call(ParserState &ps, TokenList &r, PpToken **after, bool may_read) {
  if (r.empty()) return;
  int need = 0;  // parentheses still open at the end of the replacement
  bool open_name = false;  // the replacement ends with a name that may take a '(' from after
  bool defined_last = false;
  for (size_t i = 0; i < r.size(); ++i) {
    if (!may_start_call(ps, r[i])) continue;
    bool is_defined = predefined_name_index(r[i]) == 1;
    if (i + 1 == r.size()) {
      open_name = true;
      defined_last = is_defined;
      continue;
    }
    PpToken *next = r[i + 1];
    if (next->kind != PK_LPAREN || (!is_defined && next->white_length != 0)) continue;
    int depth = 0;
    for (size_t j = i + 1; j < r.size(); ++j) {
      if (r[j]->kind == PK_LPAREN) ++depth;
      if (r[j]->kind == PK_RPAREN) --depth;
    }
    if (depth > need) need = depth;
  }
  PpToken *source = *after;
  if (open_name && defined_last && need == 0 && is(source, PK_NAME)) {
    *after = source->next;
    source->next = nullptr;
    r.push_back(source);
    return;
  }
  if (!(open_name && is(source, PK_LPAREN)) && need == 0) return;
  // Move tokens until the open parentheses close.
  int depth = need;
  PpToken *t = source;
  PpToken *stop_at = nullptr;
  while (t) {
    if (t->kind == PK_END_OF_LINE && !t->next) {
      if (!may_read || !append_continuation(ps, t)) break;
      continue;
    }
    if (t->kind == PK_LPAREN) ++depth;
    if (t->kind == PK_RPAREN && --depth == 0) {
      stop_at = t;
      break;
    }
    t = t->next;
  }
  if (!stop_at) return;  // no closing parenthesis: leave the source as it is
  PpToken *rest = stop_at->next;
  stop_at->next = nullptr;
  for (PpToken *u = source; u; u = u->next) r.push_back(u);
  *after = rest;
}

// Expands the macro named at *link. Returns the link after the inserted result, or null when
// the name is not expanded (a function-like macro without '('). *last_link receives the link
// that holds the result's last token (link itself when the result is empty), *last_painted
// whether the rescan left that token unexpandable.
PpToken **expand_one(ParserState &ps, MacroDef *m, PpToken **link, int mode, PpToken ***last_link,
                     bool *last_painted) {
  PpState &pp = *ps.pp;
  PpToken *name = *link;
  bool may_read = mode == 0 && !pp.inside_directive;
  m->used = 1;

  // A function-like macro at the end of a source line may find its '(' on the next line.
  if (m->parameter_count != 0 && may_read) {
    while (is(name->next, PK_END_OF_LINE) && !name->next->next) {
      if (!append_continuation(ps, name->next, true)) break;
    }
  }

  PpToken *call_last = name;  // last token of the call
  std::vector<PpToken *> args;
  bool call = is(name->next, PK_LPAREN);
  if (m->parameter_count != 0 && !call) return nullptr;
  if (m->parameter_count != 0) {
    PpToken *open = name->next;
    PpToken *close = find_closing(ps, open, may_read);
    if (!close) {
      report_in_macro(ps, "bad invocation of macro %.*s", m);
      stop(ps);
      return nullptr;
    }
    if (!collect_arguments(ps, m, open, close, &args)) {
      for (PpToken *a : args) release_pp_tokens(ps, a);
      return nullptr;
    }
    call_last = close;
  } else if (call && may_read) {
    // An object-like macro followed by '(' may become a call once replaced: complete it.
    find_closing(ps, name->next, true);
  }

  PpToken *after = call_last->next;
  call_last->next = nullptr;

  // The body without its end-of-line tokens.
  TokenList r;
  for (const PpToken *b = m->body; b && !pp.stop_expansion; b = b->next) {
    if (b->kind == PK_END_OF_LINE) continue;
    PpToken *c = copy_expanded(ps, b);
    c->line = name->line;
    c->column = name->column;
    r.push_back(c);
  }
  if (m->parameter_count > 0) apply_stringizing(ps, m, r, args);
  apply_pasting(ps, m, r, args);
  if (m->parameter_count > 0) substitute_arguments(ps, r, args);
  for (PpToken *a : args) release_pp_tokens(ps, a);

  m->state |= 1;
  take_in_open_call(ps, r, &after, may_read);

  if (!(m->active_next || pp.active == m)) {
    m->active_next = pp.active;
    pp.active = m;
  }
  PpToken *result = relink(r);
  if (!pp.stop_expansion) {
    expand_macros(ps, &result, 1);
    while (!pp.stop_expansion && expand_macros(ps, &result, 3)) {
    }
  }
  m->state = 2;

  // The name's place: the first token takes its white space, every token its position.
  bool first = true;
  PpToken **tail = link;
  *last_link = link;
  for (PpToken *t = result; t; t = t->next) {
    *last_link = tail;
    *last_painted = (t->flags & PF_NO_EXPAND) != 0;
    if (first) {
      t->white = name->white;
      t->white_length = name->white_length;
      first = false;
    }
    t->line = name->line;
    t->column = name->column;
    if (mode == 0) t->flags &= static_cast<uint16_t>(~PF_NO_EXPAND);
    *tail = t;
    tail = &t->next;
  }
  *tail = after;
  release_pp_tokens(ps, name);
  return tail;
}

}  // namespace

bool append_continuation(ParserState &ps, PpToken *end_of_line, bool directive_ends) {
  PpState &pp = *ps.pp;
  int offset = pp.line_length;
  bool was_in_comment = pp.in_comment;
  if (!read_logical_line(ps, true)) return false;
  if (directive_ends && !was_in_comment) {
    const char *p = pp.line + offset;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '#') {
      // Give the line back: it is read again as a line of its own.
      pp.pending_line.assign(pp.line + offset, static_cast<size_t>(pp.line_length - offset));
      pp.pending_starts.clear();
      while (!pp.physical_starts.empty() && pp.physical_starts.back() >= offset) {
        pp.pending_starts.insert(pp.pending_starts.begin(), pp.physical_starts.back() - offset);
        pp.physical_starts.pop_back();
      }
      pp.has_pending = true;
      pp.line_length = offset;
      pp.line[offset] = '\0';
      return false;
    }
  }
  PpToken *added = tokenize_line(ps, offset);
  // The end-of-line token's white space runs on into the first token of the new line: the
  // continuation is stored right behind it in the line buffer.
  int32_t white = end_of_line->white_length + added->white_length;
  const char *white_start = end_of_line->white;
  *end_of_line = *added;
  end_of_line->white = white_start;
  end_of_line->white_length = white;
  added->next = nullptr;
  release_pp_tokens(ps, added);
  return true;
}

int expand_macros(ParserState &ps, PpToken **list, int mode) {
  PpState &pp = *ps.pp;
  if (mode == 0) {
    reset_active(ps);
    pp.stop_expansion = false;
    pp.expansion_depth = 0;
    pp.expansion_tokens = 0;
  } else if (pp.expansion_depth >= kExpansionDepthLimit) {
    report(ps, "macro expansion too deep");
    stop(ps);
    return 0;
  }
  ++pp.expansion_depth;
  int changed = 0;
  PpToken **link = list;
  while (*link && !pp.stop_expansion) {
    PpToken *t = *link;
    if (t->kind != PK_NAME) {
      link = &t->next;
      continue;
    }
    if (predefined_name_index(t) != 0) {
      changed |= expand_predefined(ps, link, mode);
      link = &(*link)->next;
      continue;
    }
    MacroDef *m = (t->flags & PF_NO_EXPAND) ? nullptr : find_macro(ps, t);
    if (!m) {
      link = &t->next;
      continue;
    }
    if (m->state & mode) {
      t->flags |= PF_NO_EXPAND;
      link = &t->next;
      continue;
    }
    PpToken **last_link = nullptr;
    bool last_painted = false;
    PpToken **next = expand_one(ps, m, link, mode, &last_link, &last_painted);
    if (!next) {
      if (*link == t) link = &t->next;
      continue;
    }
    changed = 1;
    link = next;
    // A result that ends in the name of a function-like macro whose '(' follows in the text
    // around it (a name made by ## inside an argument, say) is a call: the rescan takes the
    // name up again together with what follows.
    if (PpToken *last = last_link != nullptr && last_link != link ? *last_link : nullptr;
        last && last->kind == PK_NAME && !last_painted && !(last->flags & PF_NO_EXPAND) &&
        is(last->next, PK_LPAREN)) {
      MacroDef *callee = find_macro(ps, last);
      if (callee && callee != m && callee->parameter_count != 0 && !(callee->state & mode)) link = last_link;
    }
  }
  --pp.expansion_depth;
  if (mode == 0) {
    reset_active(ps);
    pp.stop_expansion = false;
  }
  return changed;
}
