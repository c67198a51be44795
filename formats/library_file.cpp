// Reader and writer of the library layout (see library_file.h).
#include "formats/library_file.h"

namespace libfile {

// Takes 16 bytes: 1 + 1 + 2 skipped + three 4-byte counts. The failure state is tested once, after
// the last read, so the fields are assigned even when the result is false. The magic is stored but
// not compared here.
bool read_library_header(ByteCursor &cur, LibraryHeader *h) {
  h->magic = cur.u8();
  h->load_all = cur.u8();
  cur.skip(2);
  h->member_count = cur.u32be();
  h->dir_count = cur.u32be();
  h->dir_size = cur.u32be();
  return !cur.failed();
}

bool read_directory_entry(ByteCursor &cur, LibraryDirectoryEntry *e) {
  e->member_offset = cur.u32be();
  uint8_t len = cur.u8();
  e->name = cur.bytes(len);
  return !cur.failed();
}

// Stops at the first byte of the object; object_size is handed over without being compared with
// what is left.
bool read_member_header(ByteCursor &cur, MemberHeader *m) {
  m->object_size = cur.u32be();
  uint8_t len = cur.u8();
  m->name = cur.bytes(len);
  return !cur.failed();
}

// Measures everything first, then writes, because directory entries need member offsets before any
// member is written. *bytes changes only on success.
bool encode_library(const std::vector<LibraryMember> &members, bool load_all, std::string *bytes,
                    std::string *error) {
  uint64_t dir_size = 0, dir_count = 0;
  for (const LibraryMember &m : members) {
    if (m.name.size() > 255) {
      *error = "member name too long: " + m.name;
      return false;
    }
    for (const std::string &p : m.publics) {
      if (p.size() > 255) {
        *error = "symbol name too long: " + p;
        return false;
      }
      dir_size += directory_fixed_size + p.size();
      ++dir_count;
    }
  }
  uint64_t total = header_size + dir_size;
  std::vector<uint64_t> offsets;
  // With one symbol "main" (5 + 4) the first member starts at 16 + 9 = 25; if it is "a.o" with a
  // 100-byte object, the next starts at 25 + 5 + 3 + 100 = 133.
  for (const LibraryMember &m : members) {
    offsets.push_back(total);
    total += member_fixed_size + m.name.size() + m.object.size();
  }
  // The sums are 64-bit, so this test comes before the 32-bit casts below and covers them.
  if (total > 0xFFFFFFFFull) {
    *error = "library larger than 4 GB";
    return false;
  }
  std::string out;
  out.reserve(static_cast<size_t>(total));
  put_u8(out, library_magic);
  put_u8(out, load_all ? 1 : 0);
  put_u16be(out, 0);
  put_u32be(out, static_cast<uint32_t>(members.size()));
  put_u32be(out, static_cast<uint32_t>(dir_count));
  put_u32be(out, static_cast<uint32_t>(dir_size));
  for (size_t i = 0; i < members.size(); ++i)
    for (const std::string &p : members[i].publics) {
      put_u32be(out, static_cast<uint32_t>(offsets[i]));
      put_u8(out, static_cast<uint32_t>(p.size()));
      out += p;
    }
  for (const LibraryMember &m : members) {
    put_u32be(out, static_cast<uint32_t>(m.object.size()));
    put_u8(out, static_cast<uint32_t>(m.name.size()));
    out += m.name;
    out += m.object;
  }
  *bytes = std::move(out);
  return true;
}

}  // namespace libfile
