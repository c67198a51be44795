// Fuzzes the library primitives as the linker walks a library: header, directory, and each
// member's header and object.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/byte_cursor.h"
#include "formats/library_file.h"
#include "formats/object_file.h"

// Reads the library header, then walks the directory with a copy of the cursor while a second
// cursor over the same bytes visits each member. A bad directory entry ends the walk; a bad member
// is only skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  ByteCursor cur(bytes);
  libfile::LibraryHeader h;
  if (!libfile::read_library_header(cur, &h)) return 0;
  ByteCursor dir = cur;
  // Entries may all name the same member, so the cap bounds the work one input can cause.
  for (int i = 0; i < 4096; ++i) {
    libfile::LibraryDirectoryEntry e;
    if (!libfile::read_directory_entry(dir, &e)) break;
    ByteCursor member(bytes);
    libfile::MemberHeader mh;
    if (!member.seek(e.member_offset) || !libfile::read_member_header(member, &mh)) continue;
    if (!member.contains(member.offset(), mh.object_size)) continue;
    objfile::ObjectFile object;
    std::string error;
    objfile::read_object(std::string_view(bytes).substr(member.offset(), mh.object_size), &object, &error);
  }
  return 0;
}
