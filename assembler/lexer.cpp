// The lexer: tokens of the current statement, taken from the line pointer.
#include <array>
#include <cctype>
#include <cstring>

#include "assembler/core.h"

namespace {

// Character classes of the lexer as a table: the program never leaves the "C" locale, so the
// classes are those of ASCII, and a table avoids a library call per character.
enum CharClass : uint8_t { cc_digit = 1, cc_letter = 2, cc_name_extra = 4, cc_operator = 8, cc_dollar = 16 };
// Filled in at compile time. '$' has a class of its own beside the operator class because it may
// continue a name but not start one. Bytes above ASCII stay 0 and belong to no class.
constexpr std::array<uint8_t, 256> char_classes = [] {
  std::array<uint8_t, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[size_t(c)] |= cc_digit;
  for (int c = 'a'; c <= 'z'; ++c) t[size_t(c)] |= cc_letter;
  for (int c = 'A'; c <= 'Z'; ++c) t[size_t(c)] |= cc_letter;
  t['_'] |= cc_name_extra;
  t['.'] |= cc_name_extra;
  t['$'] |= cc_dollar;
  for (const char *o = ",:#()[]{}@$%*+-/<>=&^|~!"; *o; ++o) t[uint8_t(*o)] |= cc_operator;
  return t;
}();
// The cast matters where char is signed: a byte above 127 would otherwise be a negative index.
inline uint8_t char_class(char c) { return char_classes[uint8_t(c)]; }
inline bool is_digit(char c) { return char_class(c) & cc_digit; }
bool name_start(char c) { return char_class(c) & (cc_letter | cc_name_extra); }
bool name_char(char c) { return char_class(c) & (cc_letter | cc_digit | cc_name_extra | cc_dollar); }

int digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // 99 is above every radix, so callers need just one comparison to stop at a character that is no
  // digit.
  return 99;
}

struct FunctionName {
  const char *name;
  Token token;
};
constexpr FunctionName function_names[] = {
    {"page", tok_page}, {"high", tok_high}, {"low", tok_low},
    {"strlen", tok_strlen}, {"phigh", tok_phigh}, {"plow", tok_plow},
};

// Accepts a name written wholly in lower or wholly in upper case: high and HIGH match, but High
// remains an ordinary symbol. tok_empty means no match.
Token function_token(const char *s, size_t n) {
  for (const FunctionName &f : function_names) {
    if (std::strlen(f.name) != n) continue;
    bool lower = true, upper = true;
    for (size_t i = 0; i < n; ++i) {
      lower = lower && s[i] == f.name[i];
      upper = upper && s[i] == std::toupper(f.name[i]);
    }
    if (lower || upper) return f.token;
  }
  return tok_empty;
}

struct OperatorText {
  const char *text;
  Token token;
};
// Two-character operators first: they are taken greedily.
constexpr OperatorText operators[] = {
    {"<<", tok_shl}, {"<=", tok_le}, {"<>", tok_ne}, {">>", tok_shr}, {">=", tok_ge},
    {"==", tok_eq},  {"!=", tok_ne}, {"&&", tok_andand}, {"||", tok_oror},
    {",", tok_comma}, {":", tok_colon}, {"#", tok_hash}, {"(", tok_lparen}, {")", tok_rparen},
    {"[", tok_lbracket}, {"]", tok_rbracket}, {"{", tok_lbrace}, {"}", tok_rbrace},
    {"@", tok_at}, {"$", tok_dollar}, {"%", tok_percent}, {"*", tok_star}, {"+", tok_plus},
    {"-", tok_minus}, {"/", tok_slash}, {"<", tok_lt}, {">", tok_gt}, {"=", tok_eq},
    {"&", tok_amp}, {"^", tok_caret}, {"|", tok_bar}, {"~", tok_tilde}, {"!", tok_not},
};

bool is_operator_start(char c) { return char_class(c) & cc_operator; }

// The operator table by first character, in the table's order, so that the two-character
// operators are still taken first.
struct OperatorStart {
  // Three slots are just enough for '<', which starts <<, <= and <>. A longer operator list for
  // one character needs larger arrays.
  char second[3] = {};
  Token pair[3] = {};
  int pairs = 0;
  bool single = false;
  Token one = tok_empty;
};
constexpr std::array<OperatorStart, 256> operator_starts = [] {
  std::array<OperatorStart, 256> t{};
  for (const OperatorText &op : operators) {
    OperatorStart &o = t[uint8_t(op.text[0])];
    // The second character is the terminating NUL for a one-character operator, which sends it to
    // the other branch.
    if (op.text[1]) {
      o.second[o.pairs] = op.text[1];
      o.pair[o.pairs++] = op.token;
    } else if (!o.single) {
      o.single = true;
      o.one = op.token;
    }
  }
  return t;
}();

// Reads digits of a radix; returns the end, or null when a character of the run is no digit.
bool read_radix(const char *s, const char *end, int radix, uint32_t *value) {
  // The value is written only on success, so after a failure the caller keeps what it had.
  uint32_t v = 0;
  if (s == end) return false;
  for (; s < end; ++s) {
    int d = digit_value(*s);
    if (d >= radix) return false;
    v = v * uint32_t(radix) + uint32_t(d);
  }
  *value = v;
  return true;
}

// A number at the line pointer (which stands on a digit).
void scan_number(AsmState &as) {
  const char *s = as.lex.p;
  uint32_t value = 0;
  // This form is tested first because 'x' is outside the run scanned below. A final B or D is a
  // plain digit here: 0x1B is 27.
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    const char *e = s + 2;
    while (std::isxdigit(static_cast<unsigned char>(*e))) value = value * 16 + uint32_t(digit_value(*e++));
    if (e == s + 2) report_error(as, "bad constant");
    as.lex.p = e;
    as.lex.last_number = int32_t(value);
    return;
  }
  // The run takes letters up to 'q' so that it includes the radix suffixes, of which Q is the
  // last.
  const char *run = s;
  while (std::isdigit(static_cast<unsigned char>(*run)) || (std::tolower(*run) >= 'a' && std::tolower(*run) <= 'q'))
    ++run;
  // The last character may name the radix: 101B is 5, 17Q is 15 and 1FH is 31. It takes precedence
  // over the current radix, so 1D is decimal 1 even when that is 16.
  int last = std::toupper(static_cast<unsigned char>(run[-1]));
  int radix = last == 'B' ? 2 : last == 'D' ? 10 : last == 'H' ? 16 : last == 'Q' ? 8 : 0;
  if (radix) {
    // A wrong digit, as in 12B, makes the value 0. The whole run is still skipped, so its
    // remainder is not read as another token.
    if (!read_radix(s, run - 1, radix, &value)) report_error(as, "bad constant");
    as.lex.p = run;
  } else {
    // Without a suffix only digits of the current radix are taken, and what follows, such as the L
    // of 12L, stays on the line.
    const char *e = s;
    while (digit_value(*e) < as.lex.radix) value = value * uint32_t(as.lex.radix) + uint32_t(digit_value(*e++));
    as.lex.p = e;
  }
  as.lex.last_number = int32_t(value);
}

Token scan_string(AsmState &as) {
  // The opening quote decides which character closes the string, so the other kind may appear
  // inside. There are no escapes.
  char quote = *as.lex.p++;
  as.lex.last_string.clear();
  bool too_long = false;
  const char *s = as.lex.p;
  while (*s && *s != quote && *s != '\n' && *s != '\r') {
    // Only the first 256 characters are kept, but scanning goes on to the closing quote so that
    // the rest of the statement is read from the right place.
    if (as.lex.last_string.size() < 256) as.lex.last_string.push_back(*s);
    else too_long = true;
    ++s;
  }
  if (*s != quote) {
    report_error(as, "bad string constant");
  } else {
    ++s;
    if (too_long) report_error(as, "string constant too long");
  }
  as.lex.p = s;
  return tok_string;
}

}  // namespace

// Starts a new statement and drops pushed-back tokens and open literals of the previous one. The
// text is not copied, so it must stay in place while tokens are read. The number radix is left
// alone.
void reset_lexer(AsmState &as, const char *line) {
  as.lex.p = line;
  as.lex.pushed_count = 0;
  as.lex.literal_depth = 0;
  as.lex.define_mode = false;
  as.lex.depth = 0;
}

// Tokens come back in reverse order of pushing. Only the kind is stored: last_number, last_string
// and last_symbol still describe the latest token scanned, so a pushed-back token must be read
// again before a new one replaces them.
void push_back_token(AsmState &as, Token t) {
  // With five tokens waiting, the new one is reported and dropped.
  if (as.lex.pushed_count >= 5) {
    report_error(as, "too many back tokens");
    return;
  }
  as.lex.pushed[as.lex.pushed_count++] = t;
}

bool require_token(AsmState &as, Token t) {
  Token got = next_token(as);
  if (got == t) return true;
  // The mismatched token stays available, so the caller can go on from it.
  push_back_token(as, got);
  report_error(as, "syntax error");
  return false;
}

bool at_statement_end(AsmState &as) {
  // Looking ahead really scans: a name is looked up and its use recorded here, and reading the
  // pushed-back token later does not repeat that.
  Token t = next_token(as);
  push_back_token(as, t);
  return t == tok_end;
}

// True for digits followed by one final '$', such as 10$. A lone '$' is too short.
bool is_numeric_local_name(std::string_view name) {
  if (name.size() < 2 || name.back() != '$') return false;
  for (size_t i = 0; i + 1 < name.size(); ++i)
    if (!is_digit(name[i])) return false;
  return true;
}

// Returns the start of the name and leaves the line pointer just after it, so the length is their
// difference. On null the pointer has not moved.
const char *scan_name(AsmState &as, bool macro_mode) {
  const char *s = as.lex.p;
  const char *p = s;
  if (is_digit(*p)) {
    while (is_digit(*p)) ++p;
    // Digits without a '$' are a number, which is left for the caller to scan.
    if (*p != '$') return nullptr;
    as.lex.p = p + 1;
    return s;
  }
  auto backslash_part = [&](const char *q) -> const char * {
    // \@, \\, \(, \# or \ and a letter or digit belong to names inside macro bodies.
    if (!macro_mode || q[0] != '\\') return nullptr;
    char c = q[1];
    if (c == '@' || c == '\\' || c == '#' || std::isalnum(static_cast<unsigned char>(c))) return q + 2;
    // A bracketed part is taken whole when only name characters precede the ')': \(ab) is five
    // characters. Otherwise just the backslash and '(' are taken.
    if (c == '(') {
      const char *r = q + 2;
      while (*r && *r != ')' && name_char(*r)) ++r;
      return *r == ')' ? r + 1 : q + 2;
    }
    return nullptr;
  };
  if (name_start(*p)) {
    ++p;
  } else if (const char *q = backslash_part(p)) {
    p = q;
  } else {
    return nullptr;
  }
  for (;;) {
    if (name_char(*p)) {
      ++p;
    } else if (const char *q = backslash_part(p)) {
      p = q;
    } else {
      break;
    }
  }
  as.lex.p = p;
  return s;
}

Token next_token(AsmState &as) {
  LexerState &lx = as.lex;
  // Pushed-back tokens come before anything on the line.
  if (lx.pushed_count > 0) return lx.pushed[--lx.pushed_count];
  for (;;) {
    while (*lx.p == ' ' || *lx.p == '\t') ++lx.p;
    char c = *lx.p;
    if (c == '\0') {
      if (lx.literal_depth > 0) {
        // The end of a literal's text is not the end of the statement: reading resumes just after
        // the name that was replaced.
        lx.p = lx.literal_stack[--lx.literal_depth];
        continue;
      }
      return tok_end;
    }
    // The pointer stays where it is, so asking again gives tok_end again.
    if (c == '\n' || c == '\r' || c == ';' || (c == '/' && lx.p[1] == '/')) return tok_end;
    if (is_digit(c)) {
      // The digits are looked over first because 10$ is a local name while 10 is a number.
      const char *d = lx.p;
      while (is_digit(*d)) ++d;
      if (*d == '$') {
        std::string_view name(lx.p, size_t(d + 1 - lx.p));
        lx.p = d + 1;
        AsmSymbol *sym = lookup_symbol(as, name);
        lx.last_symbol = sym;
        record_use(as, sym);
        return tok_symbol;
      }
      scan_number(as);
      // In define mode the integer suffixes of C are skipped, so 10UL reads as 10.
      if (lx.define_mode)
        while (*lx.p == 'l' || *lx.p == 'L' || *lx.p == 'u' || *lx.p == 'U') ++lx.p;
      return tok_number;
    }
    if (c == '"' || c == '\'') return scan_string(as);
    if (is_operator_start(c)) {
      // Pairs are tried before the single character, so <= is one token and not '<' followed by
      // '='.
      const OperatorStart &o = operator_starts[uint8_t(c)];
      for (int i = 0; i < o.pairs; ++i)
        if (lx.p[1] == o.second[i]) {
          lx.p += 2;
          return o.pair[i];
        }
      if (o.single) {
        ++lx.p;
        return o.one;
      }
    }
    const char *start = scan_name(as, false);
    // The pointer stays on the unknown character, so a caller that loops on tok_empty makes no
    // progress.
    if (!start) return tok_empty;
    size_t len = size_t(lx.p - start);
    // The parenthesis must follow directly and is consumed with the name: high(x) is a function,
    // but high (x) starts with a symbol.
    if (*lx.p == '(') {
      Token f = function_token(start, len);
      if (f != tok_empty) {
        ++lx.p;
        return f;
      }
    }
    AsmSymbol *sym = lookup_symbol(as, std::string_view(start, len));
    if (sym->kind & symk_lit) {
      // The limit also stops a literal whose text names itself, which would otherwise expand
      // without end.
      if (lx.literal_depth >= 5) {
        report_error(as, "too many embedded literals");
        return tok_empty;
      }
      sym->flags |= objfile::sym_referenced;
      lx.literal_stack[lx.literal_depth++] = lx.p;
      // The line pointer now runs inside the symbol's own text, which must not change until that
      // text has been read.
      lx.p = sym->text.c_str();
      continue;
    }
    // A register is returned with its number in last_register, and record_use is not called for
    // it.
    if (sym->kind & symk_register) {
      lx.last_register = sym->value;
      lx.last_symbol = sym;
      return tok_register;
    }
    lx.last_symbol = sym;
    record_use(as, sym);
    return tok_symbol;
  }
}

// When the next token is no string it is pushed back without a report and out is left unchanged,
// so the caller can try another form of operand.
bool parse_string_operand(AsmState &as, std::string *out) {
  Token t = next_token(as);
  if (t != tok_string) {
    push_back_token(as, t);
    return false;
  }
  *out = as.lex.last_string;
  return true;
}
