// #pragma words. Unknown words are ignored without a message, so sources written for other
// compilers pass.
#include <cstdlib>
#include <string>

#include "parser/front.h"
#include "parser/preprocessor.h"

namespace {

bool is(const PpToken *t, int kind) { return t && t->kind == kind; }

// The declaration pragmas read the rest of the line as tokens; the line end reads as ';'.
PpToken *with_line_end_as_semicolon(PpToken *rest) {
  for (PpToken *t = rest; t; t = t->next) {
    if (t->kind == PK_END_OF_LINE) {
      t->kind = PK_SEMICOLON;
      t->text = ";";
      t->length = 1;
    }
  }
  return rest;
}

void pragma_space(ParserState &ps, PpToken **link) {
  PpToken *rest = *link;
  if (!front_pragma_space(ps, with_line_end_as_semicolon(rest)))
    report(ps, "bad #pragma space directive");
}

void pragma_section(ParserState &ps, PpToken **link) {
  PpToken *rest = *link;
  if (!front_pragma_section(ps, with_line_end_as_semicolon(rest))) {
    report(ps, "bad #pragma section directive");
    return;
  }
  // Inside a function body the section still changes, but the code already placed stays where
  // it was, so the user is told.
  if (ps.front && ps.front->block_depth > 0) report(ps, "misplaced #pragma section directive");
}

void pragma_attribute(ParserState &ps, PpToken **link) {
  PpToken *rest = *link;
  if (!front_pragma_attribute(ps, with_line_end_as_semicolon(rest)))
    report(ps, "bad #pragma attribute directive");
}

void pragma_asm(ParserState &ps, PpToken **) {
  if (ps.pp->assembly_mode) {
    report(ps, "bad #asm directive");
    return;
  }
  ps.pp->assembly_mode = 1;
}

void pragma_endasm(ParserState &ps, PpToken **) {
  if (!ps.pp->assembly_mode) {
    report(ps, "bad #endasm directive");
    return;
  }
  ps.pp->assembly_mode = 0;
}

void pragma_unroll(ParserState &ps, PpToken **link) {
  PpToken *rest = *link;
  if (!is(rest, PK_NUMBER)) {
    ps.pp->unroll = 0;
    return;
  }
  std::string text(rest->text, static_cast<size_t>(rest->length));
  char *end = nullptr;
  long value = std::strtol(text.c_str(), &end, 0);
  // Accept the integer suffixes; anything else (a real number) is refused.
  while (*end == 'u' || *end == 'U' || *end == 'l' || *end == 'L') ++end;
  if (*end != '\0') {
    report(ps, "bad #pragma unroll directive");
    return;
  }
  ps.pp->unroll = static_cast<int>(value);
}

void pragma_message(ParserState &ps, PpToken **link) {
  expand_macros(ps, link, 0);
  PpToken *list = *link;
  std::string text = "#message ";
  for (PpToken *t = list; t && t->kind != PK_END_OF_LINE; t = t->next) {
    if (t != list) text.append(t->white, static_cast<size_t>(t->white_length));
    text.append(t->text, static_cast<size_t>(t->length));
  }
  text += '\n';
  write_diagnostic(ps, text.data(), text.size());
}

struct Pragma {
  const char *word;
  void (*handler)(ParserState &, PpToken **);
};

constexpr Pragma kPragmas[] = {
    {"space", pragma_space},     {"asm", pragma_asm},         {"endasm", pragma_endasm},
    {"unroll", pragma_unroll},   {"section", pragma_section}, {"message", pragma_message},
    {"attribute", pragma_attribute},
};

}  // namespace

void do_pragma(ParserState &ps, PpToken **link) {
  PpToken *rest = *link;
  if (!is(rest, PK_NAME)) return;
  for (const Pragma &p : kPragmas) {
    if (same_text(rest, p.word)) {
      // Handlers get the link to the tokens after the word, so an expansion stays in the line's
      // list, which the caller releases.
      p.handler(ps, &rest->next);
      return;
    }
  }
}
