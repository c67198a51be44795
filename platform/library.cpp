// Loading shared libraries (the IDE's vocabulary library). Kept apart from the rest of the layer
// so that the command-line passes, which never load one, can be linked statically.
#include "platform/platform.h"

#include <dlfcn.h>

namespace platform {

void *load_library(const std::string &full_path) {
  // A name without a directory would make the loader search its own path list; only a path
  // that names the file exactly is accepted.
  if (full_path.find('/') == std::string::npos) return nullptr;
  return dlopen(full_path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void *find_symbol(void *library, const char *name) { return library ? dlsym(library, name) : nullptr; }

void free_library(void *library) {
  if (library) dlclose(library);
}

std::string library_error() {
  const char *e = dlerror();
  return e ? e : "";
}

}  // namespace platform
