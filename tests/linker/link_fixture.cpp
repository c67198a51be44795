/*
 * Writes objects, libraries and command files into a temporary directory and runs the linker's
 * passes on them, keeping the outcome in a LinkRun. Objects must be written before the library
 * that gathers them, since library() reads them back to find their public symbols. run_link() then
 * stores the commands beside them and works from inside that directory.
 */
#include "link_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "formats/library_file.h"

namespace linktest {

LinkDir::LinkDir() {
  // mkdtemp writes the chosen name into its argument, so this has to be a writable array.
  char tmpl[] = "/tmp/kylink-unit-XXXXXX";
  dir_ = mkdtemp(tmpl);
}

LinkDir::~LinkDir() { std::filesystem::remove_all(dir_); }

std::string LinkDir::text(const std::string &name, const std::string &contents) {
  // The temporary stream closes at the end of this statement, so the contents are written out
  // before the path is returned.
  std::ofstream(path(name), std::ios::binary) << contents;
  return path(name);
}

std::string LinkDir::object(const std::string &name, const std::vector<Sec> &sections,
                            const std::vector<Sym> &symbols, uint8_t type, uint8_t variant) {
  objfile::ObjectFile obj;
  obj.header.processor_type = type;
  obj.header.processor_variant = variant;
  for (const Sec &s : sections) {
    objfile::ObjectSection os;
    os.descriptor.name = s.name;
    os.descriptor.attributes = s.attributes;
    if (s.attributes & objfile::sec_bss)
      os.descriptor.data_size = s.size;
    else
      os.data.assign(s.size, '\0');
    obj.sections.push_back(os);
  }
  for (const Sym &s : symbols) obj.symbols.push_back({s.value, s.flags, s.section, s.name});
  std::string bytes, error;
  if (!objfile::encode_object(obj, &bytes, &error)) std::abort();
  return text(name, bytes);
}

std::string LinkDir::library(const std::string &name, const std::vector<std::string> &objects,
                             bool load_all) {
  std::vector<libfile::LibraryMember> members;
  for (const std::string &p : objects) {
    libfile::LibraryMember m;
    read_whole_file(p.c_str(), &m.object);
    objfile::ObjectFile obj;
    std::string error;
    objfile::read_object(m.object, &obj, &error);
    m.name = std::filesystem::path(p).filename().string();
    // Both flags are needed: a reference is public but not defined, and must not enter the
    // directory.
    for (auto &s : obj.symbols)
      if ((s.flags & kDef) == kDef) m.publics.push_back(s.name);
    members.push_back(m);
  }
  std::string bytes, error;
  libfile::encode_library(members, load_all, &bytes, &error);
  return text(name, bytes);
}

void run_link(LinkDir &dir, const std::string &commands, LinkRun *run, int bs) {
  kylink::Linker &lk = run->lk;
  std::string cmd = dir.text("link.cmd", commands);
  lk.command_file = "link.cmd";
  std::FILE *stream = std::tmpfile();
  lk.error_stream = stream;
  lk.opt.bs = bs;
  lk.bank_shift = bs < 0 ? 0 : bs;
  lk.zero_bank = bs == 0;
  // Names in the commands are relative to the test directory.
  std::string cwd = std::filesystem::current_path().string();
  // The working directory belongs to the whole process, so it is put back after the passes. `cmd`
  // is an absolute path and still works from here.
  std::filesystem::current_path(dir.path(""));
  const char *error = read_command_file(cmd.c_str(), &lk.command_words);
  if (!error) {
    // Each pass builds on the one before it, so the first failure leaves the later flags false.
    run->interpreted = kylink::interpret_link_commands(lk);
    run->placed = run->interpreted && kylink::place_segments(lk);
    run->resolved = run->placed && kylink::resolve_symbols(lk);
  }
  std::filesystem::current_path(cwd);
  std::rewind(stream);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, stream)) > 0) run->messages.append(buf, n);
  std::fclose(stream);
  // `stream` is closed now, while the linker lives on inside `run`.
  lk.error_stream = stderr;
}

const kylink::Symbol *symbol(const LinkRun &run, const std::string &name) {
  for (const kylink::Symbol *s = run.lk.symbol_list; s; s = s->link)
    if (s->name == name) return s;
  return nullptr;
}

}  // namespace linktest
