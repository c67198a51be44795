// Fuzzes the linked-file reading of kyelf and its conversion: the checked file reader, the
// debug records, the .debug contents and the DWARF and ELF writers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "debugtools/dwarf_writer.h"
#include "debugtools/kyelf/elf_writer.h"
#include "debugtools/linked_input.h"
#include "formats/byte_cursor.h"
#include "formats/object_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  ByteCursor cur(bytes);
  objfile::ObjectHeader h;
  if (!objfile::read_header(cur, &h)) return 0;
  debugtools::LinkedInput in;
  if (!debugtools::find_processor(h.processor_type, h.processor_variant, false, &in.target)) return 0;
  try {
    std::string error;
    if (!debugtools::read_linked_input(bytes, &in, &error)) return 0;
    debugtools::DwarfOptions dwarf;
    dwarf.location_lists = (size & 1) != 0;
    kyelf::ElfOptions elf;
    elf.physical_addresses = true;
    kyelf::build_elf(in, dwarf, elf);
  } catch (const debuginfo::FormatError &) {
  } catch (const debugtools::DwarfError &) {
  }
  return 0;
}
