// The preprocessed output of -e: every line handed on, written back with the white space and
// comments it was read with (or, with -cr, with comments made blanks and #line lines keeping
// the line numbers in step). With -md the same loop runs and writes nothing.
#include <cstdio>
#include <string>

#include "parser/preprocessor.h"

namespace {

// Longest run written without a line end: a line made by long expansions is broken up
// between tokens.
constexpr int kLongestOutputRun = 2048;

void put(ParserState &ps, const char *text, size_t length) {
  PpState &pp = *ps.pp;
  ps.output.append(text, length);
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\n')
      pp.written_since_newline = 0;
    else
      ++pp.written_since_newline;
  }
}

void put(ParserState &ps, const std::string &text) { put(ps, text.data(), text.size()); }

std::string line_directive(int32_t line, const char *file) {
  std::string out = "#line " + std::to_string(line) + " \"";
  for (const char *p = file; *p; ++p) {
    if (*p == '\\') out += '\\';
    out += *p;
  }
  return out + "\"\n";
}

// Two-character punctuators (and comment starts): a token ending in the first character
// written right before one starting with the second would be read back as one token.
constexpr const char *kJoiningPairs[] = {"->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=", "&&",
                                         "||", "*=", "/=", "%=", "+=", "-=", "&=", "^=", "|=", "##",
                                         "<:", ":>", "<%", "%>", "%:", "//", "/*", ".."};

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether `next` written directly behind `prev` would read back as other tokens: the output
// then needs a blank between them, as expansions and pastes put tokens side by side that the
// source kept apart.
bool would_join(const PpToken *prev, const PpToken *next) {
  if (prev->length == 0 || next->length == 0 || prev->kind == PK_END_OF_LINE) return false;
  // Side by side in the text they were read from, they were read apart already.
  if (prev->text + prev->length == next->text) return false;
  char a = prev->text[prev->length - 1], b = next->text[0];
  if (is_name_char(a) && is_name_char(b)) return true;
  if (prev->kind == PK_NAME && (b == '"' || b == '\'')) return true;  // L"..." is one literal
  if (prev->kind == PK_NUMBER) {
    if (b == '.') return true;
    if ((b == '+' || b == '-') && (a == 'e' || a == 'E' || a == 'p' || a == 'P')) return true;
  }
  if (a == '.' && prev->length == 1 && b >= '0' && b <= '9') return true;
  for (const char *pair : kJoiningPairs)
    if (pair[0] == a && pair[1] == b) return true;
  return false;
}

void write_line(ParserState &ps, const PpToken *list) {
  PpState &pp = *ps.pp;
  const PpToken *prev = nullptr;  // the token written last on this output line
  for (const PpToken *t = list; t; prev = t, t = t->next) {
    if (pp.assembly_mode == 0 && pp.written_since_newline > kLongestOutputRun &&
        t->kind != PK_END_OF_LINE) {
      put(ps, "\n", 1);
      prev = nullptr;
    }
    const bool join_guard = pp.assembly_mode == 0 && prev && t->kind != PK_END_OF_LINE && would_join(prev, t);
    if (!ps.opt.cr) {
      put(ps, t->white, static_cast<size_t>(t->white_length));
      if (t->white_length == 0 && join_guard) put(ps, " ", 1);
      put(ps, t->text, static_cast<size_t>(t->length));
      continue;
    }
    const char *file = current_file_name(ps);
    if (pp.at_line_start && (t->line != pp.expected_line || pp.expected_file != file)) {
      put(ps, line_directive(t->line, file));
      pp.expected_line = t->line;
      pp.expected_file = file;
    }
    if (t->kind == PK_END_OF_LINE) {
      // A pasted "//" still ends the line in the output.
      put(ps, t->text, static_cast<size_t>(t->length));
      put(ps, "\n", 1);
      ++pp.expected_line;
      pp.at_line_start = true;
      continue;
    }
    pp.at_line_start = false;
    int blanks = 0;
    while (blanks < t->white_length && (t->white[blanks] == ' ' || t->white[blanks] == '\t'))
      ++blanks;
    if (blanks > 0)
      put(ps, t->white, static_cast<size_t>(blanks));
    else if (t->white_length > 0 || join_guard)
      put(ps, " ", 1);
    put(ps, t->text, static_cast<size_t>(t->length));
  }
}

}  // namespace

void write_preprocessed(ParserState &ps) {
  PpState &pp = *ps.pp;
  bool writing = !ps.opt.md;
  while (read_logical_line(ps, false)) {
    int mode_before = pp.assembly_mode;
    PpToken *list = process_line(ps, tokenize_line(ps, 0));
    if (writing && mode_before != pp.assembly_mode) put(ps, pp.assembly_mode ? "#asm\n" : "#endasm\n");
    if (list) {
      if (writing) write_line(ps, list);
      release_pp_tokens(ps, list);
    }
  }
  if (writing && pp.assembly_mode) put(ps, "#endasm\n");
}
