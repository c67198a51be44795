// Internals of object and library loading shared by their two files.
#pragma once

#include <string>

#include "linker/linker.h"

namespace kylink {

// Reads the object of `module` (its member base and size already set) out of the whole file's
// bytes. `saved` is the same module of the first command-file run in a second run, else null.
// Returns true when no error was found.
bool read_object(Linker &lk, Module &module, const std::string &file, const Module *saved);

// Reads a library: loads every member (load-all) or the members that define open references.
bool read_library(Linker &lk, Module &library, const std::string &file, const Module *saved);

}  // namespace kylink
