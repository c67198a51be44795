// +inc: command files included from the link command file, found like libraries.
#include <filesystem>
#include <fstream>

#include "linker/link_commands.h"

namespace kylink {

namespace {

bool can_open(const std::string &path) {
  std::ifstream f(path);
  return f.good();
}

// A file's identity for the recursion check: its canonical path when it can be had.
std::string identity(const std::string &path) {
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : canonical.string();
}

}  // namespace

bool find_include_file(Linker &lk, const std::string &name, std::string *path) {
  *path = name;
  if (can_open(name)) return true;
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return false;
  for (const std::string &dir : lk.search_dirs) {
    std::string joined = dir + "/" + name;
    if (can_open(joined)) {
      *path = joined;
      return true;
    }
  }
  return false;
}

void parse_inc_directive(Linker &lk, CommandCursor &cursor, const CommandWord &word) {
  std::string path;
  find_include_file(lk, word.text, &path);
  // A file that includes itself, directly or through others, would be read without end.
  std::string id = identity(path);
  bool recursive = identity(lk.command_file) == id;
  for (const IncludeEntry *e : lk.include_stack)
    if (identity(e->path) == id) recursive = true;
  if (recursive) {
    report_error(lk, &word, "recursive +inc %s\n", word.text.c_str());
    return;
  }
  auto entry = std::make_unique<IncludeEntry>();
  if (const char *error = read_command_file(path.c_str(), &entry->words)) {
    report_error(lk, &word, "%s\n", error);
    return;
  }
  entry->name = word;
  entry->path = path;
  cursor.push_include(std::move(entry));
}

}  // namespace kylink
