// The macro table: definitions from #define lines and -d options, comparison of a
// redefinition with the macro in force, #undef, and the names the preprocessor answers itself.
#include <cstring>

#include "parser/preprocessor.h"

namespace {

// Index 1 is `defined`; 2 to 8 the predefined macros. Only names of 7 or 8 characters can
// match, so the table is consulted for few names.
constexpr const char *kPredefined[] = {nullptr,    "defined",  "__DATE__", "__TIME__",
                                       "__FILE__", "__LINE__", "__STDC__", "__TVLN__",
                                       "__TRGT__"};

bool is_name(const PpToken *t) { return t && t->kind == PK_NAME; }

}  // namespace

int predefined_name_index(const PpToken *name) {
  if (name->kind != PK_NAME || (name->length != 7 && name->length != 8)) return 0;
  // The search starts at 1 because entry 0 is null and 0 is the answer for no match; `__DATE__`
  // gives 2.
  for (int i = 1; i <= 8; ++i)
    if (same_text(name, kPredefined[i])) return i;
  return 0;
}

MacroDef *find_macro(ParserState &ps, const PpToken *name) {
  auto it = ps.pp->macros.find(token_text(name));
  return it == ps.pp->macros.end() ? nullptr : it->second;
}

// Builds a definition from the name token and the tokens after it (up to the end of line).
// Returns null after reporting when the parameter list is bad.
std::unique_ptr<MacroDef> parse_macro_definition(ParserState &ps, PpToken *name, PpToken *rest) {
  auto m = std::make_unique<MacroDef>();
  m->name.assign(name->text, static_cast<size_t>(name->length));
  std::vector<std::string_view> parameters;
  PpToken *body = rest;
  // Only a parenthesis that touches the name opens a parameter list: `F(x)` takes one parameter,
  // while `F (x)` has a body that starts with the parenthesis.
  if (rest && rest->kind == PK_LPAREN && rest->white_length == 0) {
    PpToken *t = rest->next;
    if (t && t->kind == PK_RPAREN) {
      // An empty list is stored as -1, so `F()` stays distinct from a count of 0.
      m->parameter_count = -1;
      body = t->next;
    } else {
      for (;;) {
        if (!t) return nullptr;
        std::string_view parameter;
        if (is_name(t)) {
          parameter = token_text(t);
        } else if (t->kind == PK_ELLIPSIS && ps.opt.c99) {
          // Storing the ellipsis under this name lets the body scan below treat `__VA_ARGS__` like
          // a named parameter.
          parameter = "__VA_ARGS__";
        } else {
          report(ps, "bad macro argument");
          return nullptr;
        }
        // The flag was set by an earlier round, so whatever follows the ellipsis in the list is
        // refused.
        if (m->variadic) {
          report(ps, "bad macro ... usage");
          return nullptr;
        }
        for (std::string_view earlier : parameters) {
          if (earlier == parameter) {
            report(ps, "redeclared parameter");
            return nullptr;
          }
        }
        if (t->kind == PK_ELLIPSIS) m->variadic = 1;
        parameters.push_back(parameter);
        t = t->next;
        if (t && t->kind == PK_COMMA) {
          // A comma demands another parameter: in `F(a,)` the next round meets the closing
          // parenthesis and reports it.
          t = t->next;
          continue;
        }
        if (t && t->kind == PK_RPAREN) {
          body = t->next;
          break;
        }
        report(ps, "bad macro argument syntax");
        return nullptr;
      }
      // The ellipsis counts too: `F(a, ...)` gives 2.
      m->parameter_count = static_cast<int>(parameters.size());
    }
  }

  // Copy the body: its texts into one block, then the tokens pointing into it.
  size_t total = 0;
  int count = 0;
  for (PpToken *t = body; t; t = t->next) {
    if (t->kind != PK_END_OF_LINE) total += static_cast<size_t>(t->white_length + t->length);
    ++count;
  }
  m->texts.reserve(total);
  m->body_tokens.resize(static_cast<size_t>(count));
  // Offsets are kept instead of pointers because appending may move the text block; the pointers
  // are set once it is complete.
  std::vector<std::pair<size_t, size_t>> offsets;  // white and text offsets per token
  int index = 0;
  for (PpToken *t = body; t; t = t->next, ++index) {
    PpToken &copy = m->body_tokens[static_cast<size_t>(index)];
    copy = *t;
    copy.next = nullptr;
    // Marks from the defining line, such as PF_NO_EXPAND, must not stay in the stored body.
    copy.flags = 0;
    size_t white_at = m->texts.size();
    if (t->kind == PK_END_OF_LINE) {
      copy.white_length = 0;
      copy.length = 0;
    } else {
      // White space before the body is not part of it, so its amount cannot make two definitions
      // differ.
      if (index == 0) copy.white_length = 0;
      m->texts.append(t->white + (t->white_length - copy.white_length),
                      static_cast<size_t>(copy.white_length));
    }
    size_t text_at = m->texts.size();
    m->texts.append(t->text, static_cast<size_t>(copy.length));
    offsets.emplace_back(white_at, text_at);
    if (t->kind == PK_NAME && !parameters.empty()) {
      std::string_view name_text = token_text(t);
      for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i] == name_text) {
          copy.kind = PK_PARAMETER;
          // The spelling was appended above with its real length, which this index now replaces.
          // With `F(a,b) a+b` the block holds "a+b" and the two parameter tokens carry 0 and 1.
          copy.length = static_cast<int32_t>(i);
          break;
        }
      }
    }
  }
  for (size_t i = 0; i < m->body_tokens.size(); ++i) {
    PpToken &copy = m->body_tokens[i];
    copy.white = m->texts.data() + offsets[i].first;
    copy.text = m->texts.data() + offsets[i].second;
    // Linking by address is sound because the vector got its final size before the copying began.
    if (i + 1 < m->body_tokens.size()) copy.next = &m->body_tokens[i + 1];
  }
  m->body = m->body_tokens.empty() ? nullptr : &m->body_tokens[0];
  m->arguments.assign(parameters.size(), nullptr);
  return m;
}

// The name must not be in force already: the map would point to the new definition while the old
// one stayed in the list and the store.
void enter_macro(ParserState &ps, std::unique_ptr<MacroDef> m) {
  PpState &pp = *ps.pp;
  // Adding at the head gives the newest-first order that take_used_macros returns.
  m->next = pp.all_macros;
  pp.all_macros = m.get();
  pp.macros[std::string_view(m->name)] = m.get();
  pp.macro_store.push_back(std::move(m));
}

// An unknown name is ignored without a message.
void undefine_macro(ParserState &ps, const PpToken *name) {
  PpState &pp = *ps.pp;
  auto it = pp.macros.find(token_text(name));
  if (it == pp.macros.end()) return;
  MacroDef *m = it->second;
  pp.macros.erase(it);
  for (MacroDef **link = &pp.all_macros; *link; link = &(*link)->next) {
    if (*link == m) {
      *link = m->next;
      break;
    }
  }
  // Tokens of the current line may still point into the body: keep it until the line ends.
  for (auto &owned : pp.macro_store) {
    if (owned.get() == m) {
      pp.retired_macros.push_back(std::move(owned));
      // The last entry fills the gap. If the gap is the last entry, it is already empty and is
      // simply popped. The loop must stop here, since the store has changed under it.
      owned = std::move(pp.macro_store.back());
      pp.macro_store.pop_back();
      break;
    }
  }
}

bool same_macro_definition(const MacroDef *a, const MacroDef *b) {
  if (a->parameter_count != b->parameter_count || a->variadic != b->variadic) return false;
  const PpToken *x = a->body;
  const PpToken *y = b->body;
  for (; x && y; x = x->next, y = y->next) {
    // White space matters only as present or absent. For a parameter token the length is its
    // index, so this also tells `F(a,b) a` from `F(a,b) b`.
    if (x->kind != y->kind || (x->white_length > 0) != (y->white_length > 0) ||
        x->length != y->length)
      return false;
    switch (x->kind) {
      case PK_NAME:
      case PK_NUMBER:
      case PK_STRING:
      case PK_CHAR:
        // Equal kind and length do not settle these: `10` and `20` differ only in their text.
        if (std::memcmp(x->text, y->text, static_cast<size_t>(x->length)) != 0) return false;
        break;
      default:
        break;
    }
  }
  // Both bodies must end together, or one is merely the start of the other.
  return !x && !y;
}

std::vector<UsedMacro> take_used_macros(ParserState &ps) {
  std::vector<UsedMacro> out;
  for (MacroDef *m = ps.pp->all_macros; m; m = m->next) {
    if (!m->used) continue;
    // Clearing the mark limits the next call to macros used after this one.
    m->used = 0;
    UsedMacro u;
    u.name = m->name;
    if (m->body && m->body->kind != PK_END_OF_LINE)
      u.first_token.assign(m->body->text, static_cast<size_t>(m->body->length));
    out.push_back(std::move(u));
  }
  return out;
}
