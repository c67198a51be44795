// Temporary no-op stand-ins for the relocation, table, call-graph, linked-file and map passes.
// link-2 replaces each one with the real pass in its own file and deletes it from here.
#include "linker/linker.h"

namespace kylink {

bool compute_checksums(Linker &) { return true; }
bool build_checksum_table(Linker &, Symbol *) { return true; }

}  // namespace kylink
