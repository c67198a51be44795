// Fuzzes kylink on a command file: the words, the link command language (segments, symbols,
// groups, include files) and the passes after it, run as the program runs them (a fresh link
// for every input, messages to a null stream, nothing written). Objects the file names are
// looked for in the working directory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/fuzz/fuzz_link.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

const std::string &command_name() {
  static const std::string name = fuzz::scratch_name("fuzz-link", ".cmd");
  return name;
}

int link_body(int, char **) { return fuzz::link_from(command_name()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const fuzz::InputFile commands(command_name(), data, size);
  if (!commands.written()) return 0;
  fuzz::run_as("V4.9.5", "06 Dec 2012", {"kylink"}, link_body);
  return 0;
}
