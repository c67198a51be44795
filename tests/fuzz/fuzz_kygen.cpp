// Fuzzes kygen on an intermediate file: past the format reader (fuzz_intermediate), the code
// generator's own checks of what the records say (type classes, storage codes, bit-fields,
// register codes, trees) and the code it makes from them, run as the program runs them (a fresh
// state for every input, messages to a closed stream, the output dropped).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "codegen/expr.h"
#include "codegen/kygen.h"
#include "rtlib/rtlib.h"

namespace {

const std::string &base() {
  static const std::string b = "fuzz-kygen-" + std::to_string(getpid());
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // What the program's main sets before its body runs.
  version_text = "V4.2.1";
  build_date = "30 Jan 2013";
  const std::string input = base() + ".ki", output = base() + ".s";
  FILE *f = std::fopen(input.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  forget_inputs();
  kg = Gen();
  ex = ExprState();
  std::string args[] = {"kygen", "-o", output, input};
  char *argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
  run_program(4, argv, kygen_main);
  std::remove(input.c_str());
  std::remove(output.c_str());
  return 0;
}
