// Loading libraries: every member (load-all libraries) or the members that define symbols still
// open, in the order a scan from the first directory entry meets them.
//
// The scan restarts from the first entry after each member it loads. Rather than walk the whole
// directory again, the entries whose symbols exist are kept in a queue ordered by entry index:
// the smallest open entry is exactly the one a restarted scan would meet first, and a loaded
// member can only open entries for names it refers to, which are queued as it is read.
#include <functional>
#include <queue>
#include <unordered_map>

#include "formats/library_file.h"
#include "formats/object_file.h"
#include "linker/loader.h"

namespace kylink {

namespace {

// Reads the member header at `offset` and loads its object as a new member module.
bool load_member(Linker &lk, Module &library, const std::string &file, uint32_t offset,
                 uint32_t *next_offset, const Module *saved_library, size_t member_index) {
  ByteCursor cur(file);
  libfile::MemberHeader mh;
  auto member = std::make_unique<Module>();
  Module &m = *member;
  m.kind = ModuleKind::Object;
  m.path = library.path;
  m.name = library.name;
  if (!cur.seek(offset) || !libfile::read_member_header(cur, &mh))
    read_error(lk, library, long(libfile::member_fixed_size));
  m.name.text = "(" + library.name.text + ")" + mh.name;
  m.member_base = static_cast<uint32_t>(cur.offset());
  m.object_size = mh.object_size;
  library.members.push_back(std::move(member));
  if (!cur.contains(m.member_base, m.object_size)) read_error(lk, m, long(mh.object_size));
  if (m.object_size == 0 || static_cast<uint8_t>(file[m.member_base]) != objfile::object_magic) {
    report_error(lk, &m.name, "%s: bad file format\n", m.name.text.c_str());
    *next_offset = m.member_base + m.object_size;
    return false;
  }
  const Module *saved = nullptr;
  if (saved_library && member_index < saved_library->members.size())
    saved = saved_library->members[member_index].get();
  *next_offset = m.member_base + m.object_size;
  return read_object(lk, m, file, saved);
}

}  // namespace

bool read_library(Linker &lk, Module &library, const std::string &file, const Module *saved) {
  bool ok = true;
  ByteCursor cur(file);
  libfile::LibraryHeader h;
  if (!libfile::read_library_header(cur, &h)) read_error(lk, library, long(libfile::header_size));
  if (!cur.contains(libfile::header_size, h.dir_size))
    read_error(lk, library, long(h.dir_size));
  // The directory: dir_count entries, all inside the dir_size bytes that precede the members.
  ByteCursor dir(reinterpret_cast<const uint8_t *>(file.data()) + libfile::header_size,
                 h.dir_size);
  if (uint64_t(h.dir_count) * libfile::directory_fixed_size > h.dir_size)
    read_error(lk, library, long(libfile::directory_fixed_size));
  std::vector<libfile::LibraryDirectoryEntry> entries(h.dir_count);
  for (auto &e : entries)
    if (!libfile::read_directory_entry(dir, &e))
      read_error(lk, library, long(libfile::directory_fixed_size));

  uint32_t next = 0;
  if (h.load_all) {
    uint64_t offset = libfile::header_size + uint64_t(h.dir_size);
    for (uint32_t i = 0; i < h.member_count; ++i) {
      if (offset > file.size()) read_error(lk, library, long(libfile::member_fixed_size));
      ok &= load_member(lk, library, file, static_cast<uint32_t>(offset), &next, saved, i);
      offset = next;
    }
    return ok;
  }

  std::unordered_map<std::string_view, std::vector<size_t>> entries_of_name;
  std::unordered_map<uint32_t, std::vector<size_t>> entries_of_member;
  for (size_t i = 0; i < entries.size(); ++i) {
    entries_of_name[entries[i].name].push_back(i);
    entries_of_member[entries[i].member_offset].push_back(i);
  }
  std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>> open;
  bool saved_mode = lk.lookup_only;
  lk.lookup_only = true;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].member_offset != 0 && find_symbol(lk, entries[i].name)) open.push(i);
  lk.lookup_only = saved_mode;

  size_t loaded = 0;
  while (!open.empty()) {
    size_t i = open.top();
    open.pop();
    libfile::LibraryDirectoryEntry &e = entries[i];
    if (e.member_offset == 0) continue;
    lk.lookup_only = true;
    Symbol *sym = find_symbol(lk, e.name);
    lk.lookup_only = saved_mode;
    if (!sym) continue;
    if (sym->defined()) {
      e.member_offset = 0;
      continue;
    }
    uint32_t offset = e.member_offset;
    for (size_t j : entries_of_member[offset]) entries[j].member_offset = 0;
    ok &= load_member(lk, library, file, offset, &next, saved, loaded++);
    // Names the new member refers to may open entries of this directory.
    for (const Symbol *s : library.members.back()->publics) {
      auto it = entries_of_name.find(s->name);
      if (it == entries_of_name.end()) continue;
      for (size_t j : it->second)
        if (entries[j].member_offset != 0) open.push(j);
    }
  }
  return ok;
}

}  // namespace kylink
