// Fuzzes kygen on an intermediate file: past the format reader (fuzz_intermediate), the code
// generator's own checks of what the records say (type classes, storage codes, bit-fields,
// register codes, trees) and the code it makes from them, run as the program runs them (a fresh
// state for every input, messages to a closed stream, the output dropped).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "codegen/expr.h"
#include "codegen/kygen.h"
#include "tests/fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const fuzz::InputFile input(fuzz::scratch_name("fuzz-kygen", ".ki"), data, size);
  if (!input.written()) return 0;
  const std::string output = fuzz::scratch_name("fuzz-kygen", ".s");
  kg = Gen();
  ex = ExprState();
  fuzz::run_as("V4.2.1", "30 Jan 2013", {"kygen", "-o", output, input.path()}, kygen_main);
  std::remove(output.c_str());
  return 0;
}
