// Lexer: turns the preprocessor's token lines into parser tokens (keywords, interned names,
// integer, real, character and string constants, assembly lines), joins adjacent string
// literals, pools strings and reals, and allows a few tokens to be pushed back.
#include <cmath>
#include <cstring>

#include "front.h"

namespace {

// Feeds the parser one token at a time, from the file's lines or from a given token list.
// get_token moves round a four-slot ring in f and either hands out a pushed-back token again or
// fills the slot from a recorded inline body or the input cursor. peek_significant moves that
// cursor and fetches lines, and convert_token picks the conversion. Names, strings and reals live
// in tables held by f, and tokens point at them. set_token_source and restore_token_source work as
// a pair that saves and brings back the input and the ring together.
constexpr const char *keywords[32] = {
    "auto",   "break",  "case",   "char",   "const",    "continue", "default",  "do",
    "double", "else",   "enum",   "extern", "float",    "for",      "goto",     "if",
    "int",    "long",   "register", "return", "short",  "signed",   "sizeof",   "static",
    "struct", "switch", "typedef", "union", "unsigned", "void",     "volatile", "while",
};

// The code is 128 plus the table position, so "auto" gives 128 and "while" 159; moving an entry
// changes its token code. A plain name gives 0.
int keyword_code(Front &f, const char *text, int length) {
  if (length < 2 || length > 8 || text[0] == '_') return 0;
  for (int i = 0; i < 32; ++i) {
    if (int(std::strlen(keywords[i])) == length && std::memcmp(keywords[i], text, size_t(length)) == 0)
      return 128 + i;
  }
  if (f.opt.c99 && length == 6 && std::memcmp(text, "inline", 6) == 0) return TK_INLINE;
  return 0;
}

// 99 is above every base in use, so one test against the base stops at a wrong digit and at any
// other character.
int digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Powers of ten for scaling reals: 10^1, 10^2, 10^4 ... 10^128 (binary decomposition).
constexpr double power_table[8] = {1e1, 1e2, 1e4, 1e8, 1e16, 1e32, 1e64, 1e128};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Names and the constant pool

TrieNode *trie_find(Front &f, TrieNode *root, const char *text, int length) {
  TrieNode *parent = root;
  // Takes one step past the text for a closing 0, so "int" is the path i, n, t, 0. Absent nodes
  // are made on the way, so the result is never null.
  for (int i = 0; i <= length; ++i) {
    unsigned char ch = i < length ? static_cast<unsigned char>(text[i]) : 0;
    TrieNode **link = &parent->child;
    while (*link && (*link)->ch < ch) link = &(*link)->sibling;
    // Siblings stay in rising order of ch: the walk stops at the first one not below ch, and a new
    // node goes in just before it.
    if (!*link || (*link)->ch != ch) {
      f.trie_nodes.push_back(std::make_unique<TrieNode>());
      TrieNode *n = f.trie_nodes.back().get();
      n->ch = ch;
      n->sibling = *link;
      *link = n;
    }
    parent = *link;
  }
  return parent;
}

// Equal spellings give the same Name, so names can be compared by address.
const Name *intern_name(Front &f, const char *text, int length) {
  TrieNode *end = trie_find(f, &f.name_trie, text, length);
  if (!end->payload) {
    f.names.push_back(std::make_unique<Name>());
    end->payload = f.names.back().get();
    end->payload->text.assign(text, size_t(length));
  }
  return end->payload;
}

// Each call counts one use, whether the entry is found or new. f.pool owns the entry; the index
// only points to it.
PoolEntry *pool_constant(Front &f, const std::string &bytes) {
  // equal bytes under the same constant section share one entry
  std::string key = bytes;
  // The section's bytes have a fixed size and come last, so different pairs of constant and
  // section cannot form the same key.
  key.append(reinterpret_cast<const char *>(&f.constant_section), sizeof f.constant_section);
  auto found = f.pool_index.find(key);
  if (found != f.pool_index.end()) {
    ++found->second->use_count;
    return found->second;
  }
  f.pool.push_back(std::make_unique<PoolEntry>());
  PoolEntry *e = f.pool.back().get();
  e->owner = f.constant_section;
  e->use_count = 1;
  e->bytes = bytes;
  f.pool_index.emplace(std::move(key), e);
  return e;
}

// ---------------------------------------------------------------------------------------------
// Literal conversions

int convert_number(Front &f, const std::string &text, Token &t) {
  const char *p = text.c_str();
  const char *end = p + text.size();
  int base = 10;
  // The prefixes are tested before the search for '.', 'e' or 'E', since 0x1E holds an E and is no
  // real. A bare "0x" fails the size test, is read as octal 0 and is then reported for its x.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && text.size() > 2) {
    base = 16;
    p += 2;
  } else if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B') && text.size() > 2) {
    base = 2;
    p += 2;
  } else if (text.find_first_of(".eE") != std::string::npos) {
    // a real: integer digits, fraction, exponent, suffix
    double value = 0;
    while (p < end && *p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
    if (p < end && *p == '.') {
      ++p;
      double fraction = 0, scale = 1;
      while (p < end && *p >= '0' && *p <= '9') {
        // Digits stop counting once scale reaches 1e300, which keeps both numbers finite, but are
        // still skipped to reach the suffix. For 1.25, fraction is 25 and scale 100.
        if (scale < 1e300) {
          fraction = fraction * 10 + (*p - '0');
          scale *= 10;
        }
        ++p;
      }
      value += fraction / scale;
    }
    bool bad = false;
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      bool negative = false;
      if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
      if (p >= end || *p < '0' || *p > '9') {
        report(f, "missing exponent in real");
        bad = true;
      }
      int exponent = 0;
      bool overflow = false;
      while (p < end && *p >= '0' && *p <= '9') {
        // Growth stops past 310, so a long row of digits cannot overflow the int: 3109 is the
        // largest value reached.
        if (exponent <= 310) exponent = exponent * 10 + (*p - '0');
        ++p;
      }
      if (exponent > 310) {
        report(f, "exponent overflow in real");
        overflow = true;
        bad = true;
      }
      if (!overflow && exponent) {
        // binary decomposition over the table; what is left past 10^128 counts 10^256 each
        auto apply = [&](double power) { value = negative ? value / power : value * power; };
        // For exponent 300 the low eight bits are 44 = 4 + 8 + 32, which apply 1e4, 1e8 and 1e32.
        // The shifts leave 1, so the last loop applies 1e128 twice.
        int e = exponent, i = 0;
        while (e && i < 8) {
          if (e & 1) apply(power_table[i]);
          e >>= 1;
          ++i;
        }
        for (; e > 0; --e) {
          apply(power_table[7]);
          apply(power_table[7]);
        }
      }
    }
    int code = TK_DOUBLE_CONST;
    if (p < end && (*p == 'f' || *p == 'F')) {
      code = TK_FLOAT_CONST;
      ++p;
    } else if (p < end && (*p == 'l' || *p == 'L')) {
      ++p;
    }
    if (p < end && !bad) {
      std::string msg = "bad real constant " + text;
      report(f, msg.c_str());
    }
    // The option overrides the suffix. The pool holds the eight bytes of a double either way, so
    // 1.0 and 1.0f can share an entry and differ only in token code.
    if (f.opt.f) code = TK_FLOAT_CONST;
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    t.pool = pool_constant(f, bytes);
    t.code = code;
    return code;
  } else if (p[0] == '0') {
    base = 8;
  }
  uint32_t value = 0;
  bool overflow = false;
  while (p < end) {
    int d = digit_value(*p);
    if (d >= base) break;
    // The largest step, 0xFFFFFFFF * 16 + 15, fits in 64 bits. On overflow the low 32 bits are
    // kept: 4294967297 becomes 1.
    uint64_t next = uint64_t(value) * uint64_t(base) + uint64_t(d);
    // every base wraps the same way: the digit loop catches each wrap, however many digits
    if (next > 0xFFFFFFFFull) overflow = true;
    value = uint32_t(next);
    ++p;
  }
  if (overflow) report(f, "integer constant too large");
  bool seen_u = false, seen_l = false, bad = false;
  while (p < end && !bad) {
    if ((*p == 'u' || *p == 'U') && !seen_u) {
      seen_u = true;
      ++p;
    } else if ((*p == 'l' || *p == 'L') && !seen_l) {
      seen_l = true;
      // A doubled letter of the same case is one suffix, so 1ll and 1LL pass while 1lL is bad.
      // This suffix does not affect the code chosen below.
      if (p + 1 < end && p[1] == p[0]) ++p;
      ++p;
    } else {
      bad = true;
    }
  }
  if (bad || (base != 10 && base != 8 && text.size() <= 2)) report(f, "bad integer constant ");
  int code;
  // Without a u the value decides, in any base: 0x7FFFFFFF is an int constant, 0x80000000 a long
  // one and 0x80000001 an unsigned one.
  if (seen_u) code = TK_UINT_CONST;
  else if (value == 0x80000000u) code = TK_LONG_CONST;
  else if (value & 0x80000000u) code = TK_UINT_CONST;
  else code = TK_INT_CONST;
  t.code = code;
  t.value = int32_t(value);
  return code;
}

// One escape after a backslash; *p points after the backslash and is moved past the escape.
static int convert_escape(Front &f, const char *&p, const char *end) {
  // Callers must make sure that p is before end.
  char c = *p;
  if (c == 'x' || c == 'X') {
    ++p;
    if (p >= end || digit_value(*p) >= 16) {
      report(f, "invalid hexadecimal character");
      return 'x';
    }
    uint32_t v = 0;
    bool reported = false;
    while (p < end && digit_value(*p) < 16) {
      // If the top four bits are in use, the coming shift drops some of them. The number of digits
      // is not limited, and both callers keep the low eight bits: \x141 gives 0x41.
      if ((v >> 28) && !reported) {
        report(f, "hexadecimal constant too large");
        reported = true;
      }
      v = (v << 4) | uint32_t(digit_value(*p++));
    }
    return int(v);
  }
  if (c >= '0' && c <= '7') {
    int v = 0;
    // At most three digits belong to the escape: \1234 is octal 123 followed by the character 4.
    for (int i = 0; i < 3 && p < end && *p >= '0' && *p <= '7'; ++i) v = v * 8 + (*p++ - '0');
    return v;
  }
  static constexpr struct { char c; int v; } simple[] = {
      {'"', '"'}, {'\'', '\''}, {'?', '?'}, {'\\', '\\'}, {'a', 7}, {'b', 8},
      {'f', 12},  {'n', 10},    {'r', 13},  {'t', 9},     {'v', 11},
  };
  for (const auto &s : simple) {
    if (s.c == c) {
      ++p;
      return s.v;
    }
  }
  return '\\';  // the character itself is read again as an ordinary one
}

int32_t convert_character(Front &f, const std::string &text) {
  const char *p = text.c_str(), *end = p + text.size();
  if (*p == 'L') ++p;
  if (p < end && *p == '\'') ++p;
  if (end > p && end[-1] == '\'') --end;
  uint32_t v = 0;
  while (p < end) {
    int c;
    if (*p == '\\') {
      ++p;
      c = p < end ? convert_escape(f, p, end) : '\\';
    } else {
      c = static_cast<unsigned char>(*p++);
    }
    // Characters shift in from the right: 'AB' gives 0x4142, and of more than four only the last
    // four remain.
    v = (v << 8) | (uint32_t(c) & 0xFF);
  }
  // '\377' gives -1, or 255 with opt.u. Values of 256 and up are not sign-extended.
  if (v < 256 && (v & 0x80) && !f.opt.u) v |= 0xFFFFFF00u;
  return int32_t(v);
}

// Zero bytes from escapes are kept and no terminating zero is added here, so the length comes from
// the result's size.
std::string convert_string(Front &f, const std::string &text) {
  const char *p = text.c_str(), *end = p + text.size();
  if (*p == 'L') ++p;
  if (p < end && *p == '"') ++p;
  if (end > p && end[-1] == '"') --end;
  std::string out;
  while (p < end) {
    if (*p == '\\') {
      ++p;
      if (p >= end) {
        out += '\\';
        break;
      }
      out += char(convert_escape(f, p, end));
    } else {
      out += *p++;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Token reading

const char *token_name(int code) {
  switch (code) {
    case TK_LPAREN: return "(";
    case TK_RPAREN: return ")";
    case TK_RBRACE: return "}";
    case TK_RBRACKET: return "]";
    case KW_WHILE: return "while";
    case TK_SEMI: return ";";
    case TK_COLON: return ":";
  }
  // Null makes expect_token fall back to "syntax error".
  return nullptr;
}

// Besides the current token the ring keeps the three before it, which limits push-back. The copies
// to and from SavedLexer use a literal 4 that must change with it.
static const int ring_size = 4;

Token &current_token(Front &f) { return f.ring[f.ring_index % ring_size]; }

// Skips to the next token that is not a line end (a pasted "//" drops the rest of its line)
// without taking it.
static PpToken *peek_significant(Front &f) {
  for (;;) {
    PpToken *t = f.input.cursor;
    if (!t) {
      // A given list ends with its chain; reading on would mix in tokens from the file.
      if (f.input.at_end || f.input.from_list || !f.ps) return nullptr;
      // a new line is needed to look further
      if (f.input.line) release_pp_tokens(*f.ps, f.input.line);
      f.input.line = next_pp_line(*f.ps);
      f.input.cursor = f.input.line;
      if (!f.input.line) {
        f.input.at_end = true;
        return nullptr;
      }
      continue;
    }
    if (t->kind == PK_END_OF_LINE) {
      if (t->length == 2 && std::memcmp(t->text, "//", 2) == 0) {
        f.input.cursor = nullptr;
      } else {
        f.input.cursor = t->next;
      }
      continue;
    }
    return t;
  }
}

static void convert_token(Front &f, PpToken *pp, Token &t) {
  t = Token{};
  t.line = pp->line;
  t.column = pp->column;
  t.width = pp->length;
  // Copied now because joining strings calls peek_significant, which can release the line pp
  // belongs to. pp must not be used after that.
  std::string text(pp->text ? pp->text : "", size_t(pp->text ? pp->length : 0));
  switch (pp->kind) {
    case PK_NAME: {
      int kw = keyword_code(f, text.c_str(), int(text.size()));
      if (kw) {
        t.code = kw;
      } else {
        t.code = TK_NAME;
        t.name = intern_name(f, text.c_str(), int(text.size()));
      }
      return;
    }
    case PK_NUMBER:
      convert_number(f, text, t);
      return;
    case PK_CHAR:
      t.code = TK_INT_CONST;
      t.value = convert_character(f, text);
      return;
    case PK_STRING: {
      std::string bytes = convert_string(f, text);
      // adjacent string literals, also on later lines, form one string
      for (;;) {
        PpToken *next = peek_significant(f);
        if (!next || next->kind != PK_STRING) break;
        f.input.cursor = next->next;
        // Each literal is converted alone, so an escape cannot run into the next: "\x1" "2" gives
        // the two bytes 1 and '2'.
        bytes += convert_string(f, std::string(next->text, size_t(next->length)));
      }
      t.code = TK_STRING;
      t.pool = pool_constant(f, bytes);
      --t.pool->use_count;  // counted when an expression uses it
      return;
    }
    case PK_ASM_LINE: {
      std::string all = text;
      // Looks at the cursor directly, so a line end stops the joining.
      while (f.input.cursor && f.input.cursor->kind == PK_ASM_LINE) {
        PpToken *n = f.input.cursor;
        f.input.cursor = n->next;
        all.append(n->white ? n->white : "", size_t(n->white ? n->white_length : 0));
        all.append(n->text, size_t(n->length));
      }
      // The token holds a bare pointer, so f.texts must own the joined text.
      f.texts.push_back(std::make_unique<std::string>(all));
      t.code = TK_ASM;
      t.text = f.texts.back()->c_str();
      t.width = int(all.size());
      return;
    }
    default:
      t.code = pp->kind;
      return;
  }
}

Token &get_token(Front &f) {
  // The slot is reused four advances later, so a reference to a token does not stay good for long.
  f.ring_index = (f.ring_index + 1) % ring_size;
  Token &t = f.ring[f.ring_index];
  bool fresh = false;
  if (f.pushed_back > 0) {
    --f.pushed_back;
  } else if (f.token_replaying) {
    inline_replay_token(f, t);  // an inline function's body, as recorded
  } else {
    fresh = true;
    // while a new token is read, messages (directives, macros) carry their own line
    f.position.kind = 0;
    for (;;) {
      PpToken *pp = peek_significant(f);
      if (!pp) {
        t = Token{};
        t.code = TK_END;
        t.line = f.ps ? current_line(*f.ps) : 0;
        break;
      }
      // Must come before convert_token, which reads following string and assembly pieces from the
      // cursor.
      f.input.cursor = pp->next;
      if (pp->kind == PK_OTHER) {
        f.position = Position{1, pp->line, pp->column, pp->length};
        report_char(f, "bad character %c", pp->text ? pp->text[0] : '?');
        continue;
      }
      convert_token(f, pp, t);
      break;
    }
  }
  // A token handed out again after a push-back was already recorded when first read.
  if (fresh && f.token_recording) inline_record_token(f, t);
  f.position = Position{t.code == TK_END ? 0 : 1, int32_t(t.line), t.column, t.width};
  return t;
}

void unget_token(Front &f) {
  if (++f.pushed_back >= ring_size) fatal_error("token overflow", "");
  f.ring_index = (f.ring_index + ring_size - 1) % ring_size;
  // The position falls back to the token before the one given back. An emptied slot has code 0 and
  // gives no position.
  const Token &t = f.ring[f.ring_index];
  f.position = Position{t.code && t.code != TK_END ? 1 : 0, int32_t(t.line), t.column, t.width};
}

Token &expect_token(Front &f, int code) {
  Token &t = get_token(f);
  if (t.code == code) return t;
  // The wrong token goes back first, so the message points at the token before it and the caller
  // can read the wrong one again.
  unget_token(f);
  if (const char *name = token_name(code)) {
    std::string msg = std::string("missing ") + name;
    report(f, msg.c_str());
  } else {
    report(f, "syntax error");
  }
  int mode = f.resync_mode;
  // The mode serves one failure; a match returns above without clearing it.
  f.resync_mode = 0;
  if (mode) {
    for (;;) {
      Token &s = get_token(f);
      if (s.code == TK_END) {
        unget_token(f);
        break;
      }
      if (mode == TK_SEMI && s.code == TK_SEMI) break;
      if (mode == TK_RBRACE && s.code == TK_RBRACE) {
        unget_token(f);
        break;
      }
      // TK_END as mode stops at either brace, which is left for the caller, or at a semicolon,
      // which is taken.
      if (mode == TK_END && (s.code == TK_RBRACE || s.code == TK_LBRACE || s.code == TK_SEMI)) {
        if (s.code != TK_SEMI) unget_token(f);
        break;
      }
    }
  }
  return current_token(f);
}

// Sources can nest: each call stacks the whole reading state, push-backs included.
void set_token_source(Front &f, PpToken *list) {
  SavedLexer saved;
  saved.input = f.input;
  for (int i = 0; i < 4; ++i) saved.ring[i] = f.ring[i];
  saved.ring_index = f.ring_index;
  saved.pushed_back = f.pushed_back;
  saved.position = f.position;
  f.saved_inputs.push_back(saved);
  f.input = LexerInput{};
  f.input.cursor = list;
  f.input.from_list = true;
  f.pushed_back = 0;
  // The tokens read before belong to another line: a message after a push-back must not
  // point at one of them.
  for (Token &t : f.ring) t = Token{};
}

int restore_token_source(Front &f) {
  // One more token is read before the old input returns, so the caller can tell by TK_END that the
  // list was used up.
  int code = get_token(f).code;
  if (f.saved_inputs.empty()) return code;
  const SavedLexer &saved = f.saved_inputs.back();
  f.input = saved.input;
  for (int i = 0; i < 4; ++i) f.ring[i] = saved.ring[i];
  f.ring_index = saved.ring_index;
  f.pushed_back = saved.pushed_back;
  f.position = saved.position;
  f.saved_inputs.pop_back();
  return code;
}
