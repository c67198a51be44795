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

void write_line(ParserState &ps, const PpToken *list) {
  PpState &pp = *ps.pp;
  for (const PpToken *t = list; t; t = t->next) {
    if (pp.assembly_mode == 0 && pp.written_since_newline > kLongestOutputRun &&
        t->kind != PK_END_OF_LINE)
      put(ps, "\n", 1);
    if (!ps.opt.cr) {
      put(ps, t->white, static_cast<size_t>(t->white_length));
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
    else if (t->white_length > 0)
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
