// The five DWARF 2 sections kyelf writes after the symbol table: line programs, compile units
// with their types and variables, the abbreviations they share, location lists and frames.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "debugtools/linked_input.h"

namespace debugtools {

struct DwarfOptions {
  bool location_lists = false;  // loc
  bool reverse_bitfields = false;  // rb
  bool verbose = false;
};

struct DwarfSections {
  std::vector<uint8_t> line, info, abbrev, loc, frame;
  // Sizes of the file-scope and static variables the debug information describes, by address:
  // the ELF symbol table gives its data symbols these sizes.
  std::unordered_map<uint32_t, uint32_t> object_sizes;
};

// Builds all five sections. Malformed `.debug` data throws debuginfo::FormatError; a type
// that cannot be described or a function without its frame record throws DwarfError with the
// message the converter prints.
struct DwarfError {
  std::string message;
  bool to_stdout;  // the converter's own diagnostics go to standard output, panics to stderr
};
DwarfSections write_debug_parts(LinkedInput &in, const DwarfOptions &options);

}  // namespace debugtools
