// The ELF32 container of kyelf: header, program headers, segment data, symbol table, the DWARF
// sections, string tables and section headers, laid out front to back without padding.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "debugtools/dwarf_writer.h"
#include "debugtools/linked_input.h"

namespace kyelf {

struct ElfOptions {
  const char *entry = nullptr;     // e: a number or a public code symbol; null = "__stext"
  bool physical_addresses = false; // p: program headers carry the physical address
  bool verbose = false;
};

// Receives the ELF file front to back, in pieces.
using ElfSink = std::function<void(std::string_view)>;

// Writes the ELF file to `sink`. Every offset is known before the first byte goes out, so the
// file is never held whole: the segment images go straight from the input, the DWARF sections
// from where they were made, the rest through a small buffer. The input's bytes are released
// once the images are out.
void write_elf(debugtools::LinkedInput &in, const debugtools::DwarfOptions &dwarf_options,
               const ElfOptions &options, const ElfSink &sink);

// The whole ELF file in memory.
std::string build_elf(debugtools::LinkedInput &in, const debugtools::DwarfOptions &dwarf_options,
                      const ElfOptions &options);

}  // namespace kyelf
