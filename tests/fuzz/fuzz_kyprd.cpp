// Fuzzes kyprd on an object or linked file: the checked readers, the debug records and the
// listing of every source file, run as the program runs them (the listing written to a file
// of this process's own, messages to a null stream).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The program's own body, its main renamed so that libFuzzer's main drives it.
#define main kyprd_program_main
#include "debugtools/kyprd/main.cpp"
#undef main

#include "tests/fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string listing = fuzz::scratch_name("fuzz-prd", ".txt");
  const fuzz::InputFile input(fuzz::scratch_name("fuzz-prd", ".o"), data, size);
  if (!input.written()) return 0;
  fuzz::run_as("V4.4.3", "12 Jul 2012", {"kyprd", "-r", "-o", listing, input.path()}, kyprd_main);
  std::remove(listing.c_str());
  return 0;
}
