// Fuzzes kylink on an object file: the loader, section removal, placement, symbol resolution,
// relocation and the initialized-data images, run as the program runs them on a command file
// that names the object (a fresh link for every input, messages to a null stream, nothing
// written).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/fuzz/fuzz_link.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

const std::string &object_name() {
  static const std::string name = fuzz::scratch_name("fuzz-link", ".o");
  return name;
}

int link_body(int, char **) {
  static const std::string commands = [] {
    const std::string name = fuzz::scratch_name("fuzz-link", ".cmd");
    if (FILE *f = std::fopen(name.c_str(), "w")) {
      std::fprintf(f, "+seg .text -b 0 -n text\n+seg .data -b 0x20000000 -n data\n"
                      "+seg .bss -a data -n bss\n%s\n", object_name().c_str());
      std::fclose(f);
    }
    return name;
  }();
  return fuzz::link_from(commands);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const fuzz::InputFile object(object_name(), data, size);
  if (!object.written()) return 0;
  fuzz::run_as("V4.9.5", "06 Dec 2012", {"kylink"}, link_body);
  return 0;
}
