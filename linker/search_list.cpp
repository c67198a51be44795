// Library and include search directories: -l, then KYLIB, then a "lib" directory of the program.
#include "linker/linker.h"
#include "platform/platform.h"

namespace kylink {

std::string program_lib_directory(const std::string &exe_path) {
  size_t sep = exe_path.find_last_of("\\/");
  std::string dir = sep == std::string::npos ? std::string() : exe_path.substr(0, sep + 1);
  std::string candidate = dir + "lib";
  if (platform::file_kind(candidate) == platform::FileKind::Directory) return candidate;
  if (dir.empty()) return {};
  // One directory up: walk back from the separator that ends the directory part to the previous
  // occurrence of the same separator character (or to the start of the path).
  char sep_char = exe_path[sep];
  size_t prev = sep == 0 ? std::string::npos : exe_path.rfind(sep_char, sep - 1);
  std::string up = prev == std::string::npos ? std::string() : exe_path.substr(0, prev + 1);
  candidate = up + "lib";
  if (platform::file_kind(candidate) == platform::FileKind::Directory) return candidate;
  return {};
}

void build_search_list(Linker &lk, const std::string &exe_path) {
  StringList &list = lk.opt.lib_paths;
  int before = list.count();
  read_path_variable(&list, "KYLIB");
  int from_variable = list.count() - before;
  if (!list.full()) {
    std::string lib = program_lib_directory(exe_path);
    if (!lib.empty()) {
      // The list keeps pointers: the text must live as long as the run.
      static std::string kept;
      kept = lib;
      list.add(kept.c_str());
    }
  }
  lk.search_dirs.clear();
  for (int i = 0; i < list.count(); ++i) lk.search_dirs.emplace_back(list.entry(i));
  // The run keeps its own copies; the texts the variable's pieces were allocated for go back.
  for (int i = before; i < before + from_variable; ++i)
    free_node(const_cast<char *>(list.entry(i)), nullptr);
  list = StringList(list.capacity());
}

}  // namespace kylink
