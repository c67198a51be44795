// Fuzzes kyasm on an assembly source: lexer, expressions, directives, macros, conditionals,
// the Cortex-M encoder and the object writer, with full debug information, as the program runs
// them (a fresh state for every input, messages to a null stream, the object dropped).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "assembler/core.h"
#include "assembler/cpu.h"
#include "assembler/directives.h"
#include "rtlib/rtlib.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

int assemble_body(int, char **) {
  static AsmState *state = nullptr;
  static FILE *null_stream = std::fopen("/dev/null", "w");
  static const std::string source = fuzz::scratch_name("fuzz-asm", ".s");
  static const std::string object = fuzz::scratch_name("fuzz-asm", ".o");
  delete state;
  state = new AsmState;
  AsmState &as = *state;
  as.opt.output_file = object.c_str();
  as.opt.debug_full = 1;
  as.opt.debug_lines = 1;
  as.error_stream = null_stream;
  // No -i is given: the search list is the same for every input, built once (a list built per
  // input was never freed and libFuzzer stopped on it as a leak).
  static StringList *const search = [] {
    StringList none;
    int capacity = 128;
    return expand_path_list(&none, &capacity);
  }();
  as.include_search = search;
  defer_outputs();
  note_input_file(source.c_str());
  add_directive_keywords(as);
  init_target(as);
  build_file_macro(as);
  as.source_name = source;
  assemble_file(as);
  return run_report().finish(1);  // the object is dropped
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const fuzz::InputFile source(fuzz::scratch_name("fuzz-asm", ".s"), data, size);
  if (!source.written()) return 0;
  fuzz::run_as("V4.6.26", "22 Aug 2012", {"kyasm"}, assemble_body);
  return 0;
}
