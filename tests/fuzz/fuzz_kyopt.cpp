// Fuzzes kyopt on an assembly source: the line reader, the chunking and every rule, in memory
// as the program runs them (a fresh state for every input).
#include <cstddef>
#include <cstdint>
#include <string>

#include "optimizer/kyopt.h"
#include "rtlib/rtlib.h"

namespace {

const uint8_t *input_data;
size_t input_size;

int optimize_body(int, char **) {
  // Never freed by a fatal error's unwinding; freed here once the run is over.
  static kyopt::Opt *state = nullptr;
  delete state;
  state = new kyopt::Opt;
  kyopt::optimize_text(*state, std::string(reinterpret_cast<const char *>(input_data), input_size));
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // What the program's main sets before its body runs.
  version_text = "V4.2.1";
  build_date = "30 Jan 2013";
  input_data = data;
  input_size = size;
  char name[] = "kyopt";
  char *argv[] = {name, nullptr};
  run_program(1, argv, optimize_body);
  return 0;
}
