// Fuzzes the object reader that kylink, kyprd and the tools share: any bytes give an object or
// an error text, never a read outside the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/object_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  objfile::ObjectFile object;
  std::string error;
  objfile::read_object(std::string_view(reinterpret_cast<const char *>(data), size), &object, &error);
  return 0;
}
