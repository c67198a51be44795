// kylib: a small librarian for tests. Builds a library file from objects: one member per
// object (named by its base name), one directory entry per public symbol the member defines.
//
//   kylib [-a] -o LIBRARY OBJECT...     -a marks the library "load all members"
#include <cstdio>
#include <string>
#include <vector>

#include "formats/library_file.h"
#include "formats/object_file.h"
#include "platform/platform.h"
#include "rtlib/rtlib.h"

int main(int argc, char **argv) {
  int load_all = 0;
  const char *output = nullptr;
  parse_options(&argc, &argv, "Librarian (test stand-in)", "objects",
                {{"a   load all members", &load_all}, {"o*  output library", &output}});
  if (!output || argc < 1) {
    std::fprintf(stderr, "kylib: need -o and at least one object\n");
    return 1;
  }
  // Reserved before anything is read: a run that fails leaves no file of that name.
  platform::catch_interrupt();
  for (int i = 0; i < argc; ++i) note_input_file(argv[i]);
  if (OutputStatus status = reserve_output(output); status != OutputStatus::ok) {
    std::fprintf(stderr, "kylib: %s\n", output_failure_text(status, output).c_str());
    return 1;
  }
  std::vector<libfile::LibraryMember> members;
  for (int i = 0; i < argc; ++i) {
    libfile::LibraryMember m;
    if (!read_whole_file(argv[i], &m.object)) {
      std::fprintf(stderr, "kylib: can't read %s\n", argv[i]);
      return 1;
    }
    objfile::ObjectFile object;
    std::string error;
    if (!objfile::read_object(m.object, &object, &error)) {
      std::fprintf(stderr, "kylib: %s: %s\n", argv[i], error.c_str());
      return 1;
    }
    std::string path = argv[i];
    size_t sep = path.find_last_of("/\\");
    m.name = sep == std::string::npos ? path : path.substr(sep + 1);
    for (const objfile::SymbolRecord &s : object.symbols)
      if ((s.flags & objfile::sym_public) && (s.flags & objfile::sym_defined))
        m.publics.push_back(s.name);
    members.push_back(std::move(m));
  }
  std::string bytes, error;
  if (!libfile::encode_library(members, load_all != 0, &bytes, &error)) {
    std::fprintf(stderr, "kylib: %s\n", error.c_str());
    return 1;
  }
  if (!write_output_file(output, bytes)) {
    std::fprintf(stderr, "kylib: can't write %s\n", output);
    return 1;
  }
  return 0;
}
