// The ELF32 container of kyelf: header, program headers, segment data, symbol table, the DWARF
// sections, string tables and section headers, laid out front to back without padding.
#pragma once

#include <cstdint>
#include <string>

#include "debugtools/dwarf_writer.h"
#include "debugtools/linked_input.h"

namespace kyelf {

struct ElfOptions {
  const char *entry = nullptr;     // e: a number or a public code symbol; null = "__stext"
  bool physical_addresses = false; // p: program headers carry the physical address
  bool verbose = false;
};

// The whole ELF file; the DWARF sections are generated in their place in the file.
std::string build_elf(debugtools::LinkedInput &in, const debugtools::DwarfOptions &dwarf_options,
                      const ElfOptions &options);

}  // namespace kyelf
