// Fuzzes the command-file reader (link command files, path files) through a real file, as the
// programs read them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "rtlib/rtlib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = "fuzz-command-" + std::to_string(getpid()) + ".cmd";
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  CommandWordList words;
  read_command_file(path.c_str(), &words);
  std::remove(path.c_str());
  return 0;
}
