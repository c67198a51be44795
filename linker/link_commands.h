// Internals of the link command interpreter shared by its directive files.
#pragma once

#include "linker/linker.h"

namespace kylink {

// Where the interpreter stands: the command file's words and the active +inc files.
struct CommandCursor {
  Linker &lk;
  const CommandWordList &top;
  size_t top_next = 0;
  std::vector<std::unique_ptr<IncludeEntry>> includes;

  CommandCursor(Linker &l, const CommandWordList &words) : lk(l), top(words) {}
  ~CommandCursor();

  // The next word of the whole input; exhausted +inc files are popped first.
  const CommandWord *next_word();
  // The next word of the file being read, or null when it has no word left (operands of a
  // directive never come from an including file).
  const CommandWord *next_operand();
  // The words of the file being read from the current position on (for +seg options), and
  // how many of them to consume.
  const CommandWord *remaining(size_t *count);
  void consume(size_t count);
  void push_include(std::unique_ptr<IncludeEntry> entry);
};

// Directives; each reports its own errors (the error count grows) and returns false only when
// interpretation must stop at once.
bool parse_seg_directive(Linker &lk, CommandCursor &cursor, const CommandWord &directive);
void parse_def_directive(Linker &lk, const CommandWord &word);
void parse_dep_directive(Linker &lk, const CommandWord &word);
void parse_grp_directive(Linker &lk, const CommandWord &word);
void parse_spc_directive(Linker &lk, const CommandWord &word);
void parse_inc_directive(Linker &lk, CommandCursor &cursor, const CommandWord &word);

}  // namespace kylink
