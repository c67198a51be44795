// Fuzzes the intermediate-file reader that kygen reads its input through.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/intermediate_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ifile::Unit unit;
  try {
    ifile::read_unit(std::string_view(reinterpret_cast<const char *>(data), size), &unit);
  } catch (const ifile::IntermediateError &) {
  }
  return 0;
}
