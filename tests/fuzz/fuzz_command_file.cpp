// Fuzzes the command-file reader (link command files, path files) through a real file, as the
// programs read them.
#include <cstddef>
#include <cstdint>

#include "rtlib/rtlib.h"
#include "tests/fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const fuzz::InputFile file(fuzz::scratch_name("fuzz-command", ".cmd"), data, size);
  if (!file.written()) return 0;
  CommandWordList words;
  read_command_file(file.path().c_str(), &words);
  return 0;
}
