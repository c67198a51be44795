// Fuzzes kyparse on a C source: preprocessor, declarations, statements, the function-level
// rewrites and the intermediate-file writer, run as the program runs them (a fresh state for
// every input, messages to a null stream, the output dropped at the end).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parser/driver.h"
#include "parser/preprocessor.h"
#include "parser/writer.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

ParserState *state = nullptr;

int parse_body(int argc, char **argv) {
  // The previous run is over: nothing points into its state any more.
  delete state;
  state = new ParserState;
  ParserState &ps = *state;
  static FILE *null_stream = std::fopen("/dev/null", "w");
  if (!parse_command_line(ps, argc, argv)) return 0;
  apply_output_implications(ps);
  if (!open_outputs(ps)) return 1;
  ps.diagnostics = null_stream;
  apply_option_implications(ps);
  build_search_list(ps);
  define_option_symbols(ps);
  if (!open_inputs(ps)) return finish(ps, 1);
  front_start(ps);
  begin_intermediate_file(ps);
  front_translation_unit(ps);
  finish_intermediate_file(ps);
  write_outputs(ps);
  // Dropped: the fuzzer wants the reading, not a file per input.
  return finish(ps, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const fuzz::InputFile source(fuzz::scratch_name("fuzz-c", ".c"), data, size);
  if (!source.written()) return 0;
  // The pass recipe's options, with the flow analysis on (it is where the rewrites live).
  const std::string output = fuzz::scratch_name("fuzz-c", ".ki");
  fuzz::run_as("V4.10.14", "19 Dec 2012",
               {"kyparse", "-m", "0x3030", "-rr", "-o", output, source.path()}, parse_body);
  return 0;
}
