// Preprocessor tokens: the free list they are recycled through, the store for texts made while
// a line is processed, and the tokenizer that cuts a logical line into tokens.
#include <cstring>
#include <string_view>

#include "parser/preprocessor.h"

// ---------------------------------------------------------------------------------------------
// Token allocation

namespace {
constexpr int kTokenBlock = 256;
constexpr size_t kTextBlock = 8192;
}  // namespace

// Tokens come from a free list that is refilled a block at a time. token_blocks owns the memory,
// so a token is never deleted singly but goes back through release_pp_tokens.
PpToken *new_pp_token(ParserState &ps) {
  PpState &pp = *ps.pp;
  if (!pp.free_tokens) {
    pp.token_blocks.push_back(std::make_unique<PpToken[]>(kTokenBlock));
    PpToken *block = pp.token_blocks.back().get();
    // Each element is pushed in front of the one before, so a fresh block is handed out from its
    // last element down to its first.
    for (int i = 0; i < kTokenBlock; ++i) {
      block[i].next = pp.free_tokens;
      pp.free_tokens = &block[i];
    }
  }
  PpToken *t = pp.free_tokens;
  // The link has to be read before the token is reset, since the reset clears it and the rest of
  // the free list would be lost.
  pp.free_tokens = t->next;
  *t = PpToken{};
  return t;
}

// The copy shares the characters of the original: only the pointers to text and white space are
// copied, so it stays valid no longer than the buffer they point into.
PpToken *copy_pp_token(ParserState &ps, const PpToken *from) {
  PpToken *t = new_pp_token(ps);
  *t = *from;
  // The assignment also copied the link into the source's list, so it is cut to make the copy a
  // list of one.
  t->next = nullptr;
  return t;
}

// Takes a whole list up to its null link; a null list does nothing. The tokens may be handed out
// again by the next new_pp_token, so no pointer to them may be kept. Their texts are not touched.
void release_pp_tokens(ParserState &ps, PpToken *list) {
  PpState &pp = *ps.pp;
  while (list) {
    PpToken *next = list->next;
    list->next = pp.free_tokens;
    pp.free_tokens = list;
    list = next;
  }
}

// Copies the text behind a NUL-terminated end and returns a pointer that holds until
// release_line_texts. Blocks are never moved or grown, so earlier results stay valid when a new
// block is added.
const char *store_line_text(ParserState &ps, const char *text, size_t length) {
  PpState &pp = *ps.pp;
  size_t need = length + 1;
  // What is left of the old block is given up when the text does not fit. A text of 100 characters
  // needs 101 bytes and leaves 8091 of a new block; one of 9000 gets a block of exactly 9001 and
  // leaves no room.
  if (need > pp.block_room) {
    size_t size = need > kTextBlock ? need : kTextBlock;
    pp.text_blocks.push_back(std::make_unique<char[]>(size));
    pp.block_next = pp.text_blocks.back().get();
    pp.block_room = size;
  }
  char *out = pp.block_next;
  if (length) std::memcpy(out, text, length);
  out[length] = '\0';
  pp.block_next += need;
  pp.block_room -= need;
  return out;
}

// Ends the life of every text from store_line_text and of the macro bodies dropped meanwhile, so
// tokens pointing into either must be finished with before the call.
void release_line_texts(ParserState &ps) {
  PpState &pp = *ps.pp;
  pp.text_blocks.clear();
  // Zero room makes the next store_line_text start a new block instead of writing into a freed
  // one.
  pp.block_room = 0;
  pp.block_next = nullptr;
  pp.retired_macros.clear();
}

bool same_text(const PpToken *t, const char *text) {
  size_t n = std::strlen(text);
  // Token texts carry no NUL of their own, so the lengths are compared first; this also keeps
  // memcmp inside the token.
  return static_cast<size_t>(t->length) == n && std::memcmp(t->text, text, n) == 0;
}

std::string_view token_text(const PpToken *t) {
  return std::string_view(t->text, static_cast<size_t>(t->length));
}

// ---------------------------------------------------------------------------------------------
// Tokenizer

namespace {

struct Punctuator {
  const char *text;
  int kind;
};

// Longest first, so the first hit is the longest match.
constexpr Punctuator kPunctuators[] = {
    {"<<=", PK_SHL_ASSIGN}, {">>=", PK_SHR_ASSIGN}, {"...", PK_ELLIPSIS},
    {"->", PK_ARROW},       {"++", PK_INCREMENT},   {"--", PK_DECREMENT},
    {"##", PK_HASHHASH},    {"!=", PK_NE},          {"+=", PK_ADD_ASSIGN},
    {"-=", PK_SUB_ASSIGN},  {"*=", PK_MUL_ASSIGN},  {"/=", PK_DIV_ASSIGN},
    {"%=", PK_MOD_ASSIGN},  {"&=", PK_AND_ASSIGN},  {"^=", PK_XOR_ASSIGN},
    {"|=", PK_OR_ASSIGN},   {"&&", PK_ANDAND},      {"||", PK_OROR},
    {"==", PK_EQ},          {"<=", PK_LE},          {">=", PK_GE},
    {"<<", PK_SHL},         {">>", PK_SHR},         {",", PK_COMMA},
    {":", PK_COLON},        {";", PK_SEMICOLON},    {"@", PK_AT},
    {".", PK_DOT},          {"?", PK_QUESTION},     {"(", PK_LPAREN},
    {")", PK_RPAREN},       {"[", PK_LBRACKET},     {"]", PK_RBRACKET},
    {"{", PK_LBRACE},       {"}", PK_RBRACE},       {"#", PK_HASH},
    {"!", PK_NOT},          {"~", PK_TILDE},        {"/", PK_SLASH},
    {"%", PK_PERCENT},      {"^", PK_CARET},        {"|", PK_BAR},
    {"<", PK_LT},           {">", PK_GT},           {"=", PK_ASSIGN},
    {"+", PK_PLUS},         {"-", PK_MINUS},        {"*", PK_STAR},
    {"&", PK_AMPERSAND},
};

bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }
bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// State of one scan: p moves forward to end, while in_comment points at a flag owned by the
// caller, so that an open comment can outlast the scan.
struct Scanner {
  ParserState &ps;
  const char *p;
  const char *end;
  bool *in_comment;
  bool report_quotes;
  bool line_comments;
  bool asm_comments;
};

// Skips white space and comments; returns false when the text ended inside a comment.
void skip_white(Scanner &s) {
  for (;;) {
    if (*s.in_comment) {
      while (s.p < s.end && !(s.p[0] == '*' && s.p + 1 < s.end && s.p[1] == '/')) ++s.p;
      // The flag stays set here, so the next scan that uses it resumes inside the comment.
      if (s.p >= s.end) return;
      s.p += 2;
      *s.in_comment = false;
      continue;
    }
    if (s.p >= s.end) return;
    char c = *s.p;
    if (is_white(c)) {
      ++s.p;
    } else if (c == '/' && s.p + 1 < s.end && s.p[1] == '*') {
      s.p += 2;
      *s.in_comment = true;
    } else if (c == '/' && s.p + 1 < s.end && s.p[1] == '/' && s.line_comments) {
      while (s.p < s.end && *s.p != '\n') ++s.p;
    } else if (c == ';' && s.asm_comments) {
      while (s.p < s.end && *s.p != '\n') ++s.p;
    } else {
      return;
    }
  }
}

// Length of the escape after a backslash at q (q points at the backslash).
const char *skip_escape(const char *q, const char *end) {
  ++q;  // the backslash
  if (q >= end) return q;
  char c = *q;
  if (c == 'x' || c == 'X') {
    ++q;
    while (q < end && is_hex(*q)) ++q;
    return q;
  }
  // An octal escape takes at most three digits: in "\1234" the 4 is an ordinary character again.
  if (c >= '0' && c <= '7') {
    int n = 0;
    while (q < end && n < 3 && *q >= '0' && *q <= '7') ++q, ++n;
    return q;
  }
  // strchr also finds the terminating NUL of its string, hence the extra test for a NUL character.
  if (std::strchr("\"'?\\abfnrtv", c) && c != '\0') return q + 1;
  // The character after an unknown escape is left for the caller's loop, which takes it as an
  // ordinary one and still stops at a line end.
  return q;
}

// Scans one token at s.p (white space already skipped, not at the end); sets kind and returns
// the end of its text.
const char *scan_token(Scanner &s, int *kind) {
  const char *q = s.p;
  const char *end = s.end;
  char c = *q;
  // A dot begins a number only when a digit follows; otherwise it is left to the punctuator table.
  if (is_digit(c) || (c == '.' && q + 1 < end && is_digit(q[1]))) {
    bool hex = c == '0' && q + 1 < end && (q[1] == 'x' || q[1] == 'X');
    while (q < end) {
      char d = *q;
      // A sign belongs to the number after an exponent letter, as in 1e+5. In a hex number e is a
      // digit, so 0x1e+2 is cut into 0x1e, + and 2, except with the sa option, where it stays one
      // token.
      if ((d == 'e' || d == 'E') && q + 1 < end && (q[1] == '+' || q[1] == '-') &&
          !(hex && !s.ps.opt.sa)) {
        q += 2;
      } else if (is_name_char(d) || d == '.') {
        ++q;
      } else {
        break;
      }
    }
    *kind = PK_NUMBER;
    return q;
  }
  // This test precedes the one for names, as the L of a wide literal would otherwise be read as a
  // name.
  if (c == '"' || c == '\'' || (c == 'L' && q + 1 < end && (q[1] == '"' || q[1] == '\''))) {
    if (c == 'L') ++q;
    char quote = *q++;
    *kind = quote == '"' ? PK_STRING : PK_CHAR;
    while (q < end && *q != quote && *q != '\n') {
      if (*q == '\\')
        q = skip_escape(q, end);
      else
        ++q;
    }
    if (q < end && *q == quote) return q + 1;
    if (s.report_quotes) report(s.ps, "unbalanced %c", quote);
    // An unclosed literal keeps its string or character kind and ends before the line end or at
    // the end of the text.
    return q;
  }
  if (is_name_start(c)) {
    while (q < end && is_name_char(*q)) ++q;
    *kind = PK_NAME;
    return q;
  }
  if (c == '\\' && q + 1 < end && q[1] == '#') {
    *kind = PK_BACKSLASH_HASH;
    return q + 2;
  }
  for (const Punctuator &pu : kPunctuators) {
    if (pu.text[0] != c) continue;  // most rows differ in their first character
    // For "<<1" the row "<<=" matches two characters and fails on the third, so the search runs on
    // to "<<", which is matched whole.
    size_t n = 1;
    while (pu.text[n] != '\0' && q + n < end && q[n] == pu.text[n]) ++n;
    if (pu.text[n] == '\0') {
      *kind = pu.kind;
      return q + n;
    }
  }
  *kind = PK_OTHER;
  // Taking one character even when nothing matches guarantees that the scan moves on.
  return q + 1;
}

// Cuts [text, end) into tokens. With `positioned`, positions come from the line buffer's
// physical line starts.
PpToken *scan_tokens(ParserState &ps, const char *text, const char *end, bool *in_comment,
                     bool positioned) {
  PpState &pp = *ps.pp;
  const char *first = text;
  while (first < end && (*first == ' ' || *first == '\t')) ++first;
  // Only blanks and tabs may precede the # here. In assembly mode this keeps a semicolon in a
  // directive line from starting a comment.
  bool directive = first < end && *first == '#';
  Scanner s{ps,
            text,
            end,
            in_comment,
            positioned && pp.assembly_mode == 0 && is_active(ps),
            !(ps.opt.sa && !ps.opt.c99),
            pp.assembly_mode != 0 && !directive};
  PpToken *head = nullptr;
  PpToken **tail = &head;
  int32_t line_now = positioned ? current_line(ps) : 0;
  for (;;) {
    const char *white = s.p;
    skip_white(s);
    // A token is made for the end too, so the list is never empty: an empty text gives a single
    // end-of-line token, which also carries trailing white space and comments.
    PpToken *t = new_pp_token(ps);
    t->white = white;
    t->white_length = static_cast<int32_t>(s.p - white);
    if (positioned) {
      int offset = static_cast<int>(s.p - pp.line);
      int later = 0;
      int line_start = 0;
      for (size_t i = pp.physical_starts.size(); i-- > 0;) {
        if (pp.physical_starts[i] > offset) {
          ++later;
        } else {
          line_start = pp.physical_starts[i];
          break;
        }
      }
      t->line = line_now - later;
      t->column = offset - line_start;
    }
    *tail = t;
    tail = &t->next;
    if (s.p >= s.end) {
      t->kind = PK_END_OF_LINE;
      t->text = s.p;
      t->length = 0;
      break;
    }
    int kind = 0;
    const char *token_end = scan_token(s, &kind);
    t->kind = static_cast<int16_t>(kind);
    t->text = s.p;
    t->length = static_cast<int32_t>(token_end - s.p);
    s.p = token_end;
  }
  return head;
}

}  // namespace

// The tokens point straight into the line buffer, so they hold only until it is overwritten. An
// open comment is carried over to the next line through pp.in_comment.
PpToken *tokenize_line(ParserState &ps, int offset) {
  PpState &pp = *ps.pp;
  return scan_tokens(ps, pp.line + offset, pp.line + pp.line_length, &pp.in_comment, true);
}

// The tokens point into the caller's text, which must outlive them. A comment left open here ends
// with the text and does not affect the source lines.
PpToken *tokenize_text(ParserState &ps, const char *text, size_t length) {
  bool comment = false;
  return scan_tokens(ps, text, text + length, &comment, false);
}
