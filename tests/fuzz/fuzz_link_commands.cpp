// Fuzzes kylink on a command file: the words, the link command language (segments, symbols,
// groups, include files) and the passes after it, run as the program runs them (a fresh link
// for every input, messages to a null stream, nothing written). Objects the file names are
// looked for in the working directory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "linker/linker.h"
#include "rtlib/rtlib.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

const std::string &command_name() {
  static const std::string name = fuzz::scratch_name("fuzz-link", ".cmd");
  return name;
}

int link_body(int, char **) {
  static FILE *null_stream = std::fopen("/dev/null", "w");
  // The previous link is over: nothing points into it any more.
  static kylink::Linker *state = nullptr;
  delete state;
  state = new kylink::Linker;
  kylink::Linker &lk = *state;
  lk.error_stream = null_stream;
  lk.opt.output_file = "fuzz-link.lk";
  lk.command_file = command_name();
  if (read_command_file(lk.command_file.c_str(), &lk.command_words)) return 1;
  if (!kylink::interpret_link_commands(lk) || !kylink::remove_unreferenced_sections(lk) ||
      !kylink::place_segments(lk) || !kylink::resolve_symbols(lk) || !kylink::relocate_all(lk) ||
      !kylink::place_init_images(lk))
    return 1;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const fuzz::InputFile commands(command_name(), data, size);
  if (!commands.written()) return 0;
  fuzz::run_as("V4.9.5", "06 Dec 2012", {"kylink"}, link_body);
  return 0;
}
