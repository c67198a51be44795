// Temporary no-op stand-ins for the relocation, table, call-graph, linked-file and map passes.
// link-2 replaces each one with the real pass in its own file and deletes it from here.
#include "linker/linker.h"

namespace kylink {


}  // namespace kylink
