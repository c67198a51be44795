// Runs the linker's passes in-process on objects written for the test.
#pragma once

#include <string>
#include <vector>

#include "formats/object_file.h"
#include "linker/linker.h"

namespace linktest {

// A description of one object: sections (name, attributes, size) and symbols.
struct Sec {
  std::string name;
  uint8_t attributes;
  uint32_t size;
};
struct Sym {
  std::string name;
  uint32_t value;
  uint8_t flags;
  uint8_t section;
};

// Flags of a defined public symbol and of a reference.
constexpr uint8_t kDef = objfile::sym_defined | objfile::sym_public;
constexpr uint8_t kRef = objfile::sym_public;

class LinkDir {
 public:
  LinkDir();
  ~LinkDir();
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  // Writes an object and returns its path.
  std::string object(const std::string &name, const std::vector<Sec> &sections,
                     const std::vector<Sym> &symbols, uint8_t type = 14, uint8_t variant = 0);
  // Writes a library of the given objects (paths) and returns its path.
  std::string library(const std::string &name, const std::vector<std::string> &objects,
                      bool load_all = false);
  std::string text(const std::string &name, const std::string &contents);

 private:
  std::string dir_;
};

// Reads the command text and runs interpretation, placement and resolution; returns false at
// the first pass that fails. Diagnostics go to a temporary stream kept in `messages`.
struct LinkRun {
  kylink::Linker lk;
  std::string messages;
  bool interpreted = false, placed = false, resolved = false;
};
void run_link(LinkDir &dir, const std::string &commands, LinkRun *run, int bs = -1);

// The symbol of that name after the run (first in list order), or null.
const kylink::Symbol *symbol(const LinkRun &run, const std::string &name);

}  // namespace linktest
