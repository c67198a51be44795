// Fuzzes kyopt on an assembly source: the line reader, the chunking and every rule, in memory
// as the program runs them (a fresh state for every input).
#include <cstddef>
#include <cstdint>
#include <string>

#include "optimizer/kyopt.h"
#include "tests/fuzz/fuzz_run.h"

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
  input_data = data;
  input_size = size;
  fuzz::run_as("V4.2.1", "30 Jan 2013", {"kyopt"}, optimize_body);
  return 0;
}
