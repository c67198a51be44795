// Library file (magic 0xCE): a directory from public symbol names to members, then the members,
// each a member header followed by a complete relocatable object.
//
// Layout: a 16-byte header (magic, load-all byte, two reserved bytes, member count, directory
// entry count, directory size; words big-endian); from offset 16 the directory entries back to
// back (member offset 4, name length 1, name); the first member at 16 + directory size. A member
// is its header (object size 4, name length 1, name) and its object. Offsets inside a member's
// object count from the object's first byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/byte_cursor.h"

namespace libfile {

constexpr uint8_t library_magic = 0xCE;
constexpr size_t header_size = 16;
constexpr size_t directory_fixed_size = 5;  // member offset, name length
constexpr size_t member_fixed_size = 5;     // object size, name length

struct LibraryHeader {
  uint8_t magic = library_magic;
  uint8_t load_all = 0;  // not 0: every member is loaded, in file order
  uint32_t member_count = 0;
  uint32_t dir_count = 0;
  uint32_t dir_size = 0;
};

struct LibraryDirectoryEntry {
  uint32_t member_offset = 0;  // file offset of the member's header
  std::string name;            // a public symbol the member defines
};

struct MemberHeader {
  uint32_t object_size = 0;
  std::string name;
};

// Checked readers at the cursor; false when the bytes run out (the cursor is then failed).
bool read_library_header(ByteCursor &cur, LibraryHeader *out);
bool read_directory_entry(ByteCursor &cur, LibraryDirectoryEntry *out);
bool read_member_header(ByteCursor &cur, MemberHeader *out);

// One member to write: its name, its object bytes and the public symbols it defines.
struct LibraryMember {
  std::string name;
  std::string object;
  std::vector<std::string> publics;
};

// Writes a whole library: one directory entry per public symbol of every member, in member
// order. False with an error text when a name exceeds 255 bytes or the file would exceed 4 GB.
bool encode_library(const std::vector<LibraryMember> &members, bool load_all, std::string *bytes,
                    std::string *error);

}  // namespace libfile
