// Relocation pass: copies every section's data into its segment image and applies the records
// of its relocation stream, generic codes here and processor fields through processor_fields.h;
// plus the reachability scan that section removal runs over the same streams.
#pragma once

#include <map>
#include <string>

#include "linker/linker.h"
#include "linker/processor_fields.h"

namespace kylink {

struct RelocationState {
  PageBases pages;  // processor type 7 page bases, looked up at the first use
  // Inputs read during one pass, by path: a library is read once for all its members.
  std::map<std::string, std::string> files;
};

// The bytes of a module's input file, read once per pass; null (with "can't open file %s"
// reported) when it cannot be read.
const std::string *module_file_bytes(Linker &lk, const Module &module);

}  // namespace kylink
