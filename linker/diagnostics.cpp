// The prefix shared by every linker message, and the message helpers built on it.

#include "linker/linker.h"

namespace kylink {

std::string diagnostic_prefix(const Linker &lk, const CommandWord *word) {
  const std::string &file =
      lk.include_stack.empty() ? lk.command_file : lk.include_stack.back()->name.text;
  return message_head(lk.opt.ge, file.c_str(), word ? word->line : 1, " ");
}

void print_diagnostic_prefix(Linker &lk, const CommandWord *word) {
  std::fputs(diagnostic_prefix(lk, word).c_str(), lk.error_stream);
}

// Counting into lk.errors happens here, so callers must not count again. The list is used up by
// vfprintf; ending it is left to the caller.
void vreport_error(Linker &lk, const CommandWord *word, const char *format, va_list args) {
  print_diagnostic_prefix(lk, word);
  std::vfprintf(lk.error_stream, format, args);
  ++lk.errors;
}

void report_error(Linker &lk, const CommandWord *word, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vreport_error(lk, word, format, args);
  va_end(args);
}

// Prints like report_error but leaves lk.errors unchanged.
void report_note(Linker &lk, const CommandWord *word, const char *format, ...) {
  va_list args;
  va_start(args, format);
  print_diagnostic_prefix(lk, word);
  std::vfprintf(lk.error_stream, format, args);
  va_end(args);
}

// The line shown is that of the command word that named the module.
void read_error(Linker &lk, const Module &module, long count) {
  print_diagnostic_prefix(lk, &module.name);
  std::fprintf(lk.error_stream, "%s: read error (%ld)\n", module.name.text.c_str(), count);
  abort_run(1);
}

}  // namespace kylink
