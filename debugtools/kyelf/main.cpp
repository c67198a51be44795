// kyelf: converts a linked file into an ELF executable with DWARF 2 debug information.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "debugtools/dwarf_writer.h"
#include "debugtools/kyelf/elf_writer.h"
#include "debugtools/linked_input.h"
#include "formats/byte_cursor.h"
#include "platform/platform.h"
#include "rtlib/rtlib.h"

namespace {

struct ElfState {
  // Options, in the order of the usage list.
  int bank_start = 0;
  int bank_shift = 0;
  int keep_duplicates = 0;
  const char *entry = nullptr;
  const char *output = nullptr;
  int location_lists = 0;
  int physical = 0;
  int page = 0;
  int reverse_bitfields = 0;
  int stack_offset = 0;
  int verbose = 0;

  std::string input_path;
  std::string output_path;
  debugtools::LinkedInput in;
};

// Every message names the file it is about: "#error kyelf <file>:0 <text>".
[[noreturn]] void fail(const std::string &file, const std::string &text) {
  std::fputs((message_head(false, file.c_str(), 0, " ") + text).c_str(), stderr);
  abort_run(1);
}

// The default output: the input with the extension of its last component replaced by ".elf".
std::string default_output_name(const std::string &input) {
  size_t name_start = 0;
  for (size_t i = 0; i < input.size(); ++i)
    if (platform::is_separator(input[i])) name_start = i + 1;
  size_t dot = input.rfind('.');
  if (dot == std::string::npos || dot < name_start) return input + ".elf";
  return input.substr(0, dot) + ".elf";
}

void read_input(ElfState &st, std::string &bytes) {
  // The header alone first: its magic and processor are checked before anything else.
  ByteCursor cur(bytes);
  objfile::ObjectHeader h;
  if (!objfile::read_header(cur, &h)) fail(st.input_path, "read error on file header (28)\n");
  if (h.magic == objfile::object_magic) fail(st.input_path, "File " + st.input_path + " not linked\n");
  if (h.magic != objfile::linked_magic) fail(st.input_path, "Bad file format " + st.input_path + "\n");

  if (!debugtools::find_processor(h.processor_type, h.processor_variant, st.stack_offset != 0, &st.in.target)) {
    std::string text = "unsupported processor\nknown processors are:\n";
    for (const std::string &name : debugtools::known_processor_names()) text += "    " + name + "\n";
    fail(st.input_path, text);
  }
  int page = st.page;
  if (page != 0) {
    if (st.in.target.target_code == debugtools::tc_68hcs08) page = 9;
    else if (st.in.target.target_code != 6 && st.in.target.target_code != debugtools::tc_68hcs12x)
      fail(st.input_path, "Illegal page# for selected processor\n");
    else if (page < 1 || page > 7)
      fail(st.input_path, "Illegal page# option value (1-7)\n");
    st.bank_shift = 0;
  }
  debugtools::InputOptions &o = st.in.options;
  o.keep_duplicate_files = st.keep_duplicates != 0;
  o.page = page;
  o.bank_shift = st.bank_shift;
  o.bank_start = uint32_t(st.bank_start);
  o.verbose = st.verbose != 0;

  std::string error;
  bool ok = false;
  try {
    ok = debugtools::read_linked_input(&bytes, &st.in, &error);
  } catch (const debuginfo::FormatError &e) {
    fail(st.input_path, std::string("bad debug information: ") + e.what() + "\n");
  }
  if (!ok) fail(st.input_path, "read error " + error + "\n");
}

int kyelf_main(int argc, char **argv) {
  version_text = "V4.6.19";
  ElfState st;
  parse_options(&argc, &argv, "ELF/DWARF Converter", "file",
                {{"bp##   bank start address", &st.bank_start},
                 {"bs#    bank shift", &st.bank_shift},
                 {"+dup    accept duplicate headers", &st.keep_duplicates},
                 {"e*     entry symbol or address", &st.entry},
                 {"o*     output file name", &st.output},
                 {"loc    complex location description", &st.location_lists},
                 {"<p      set phusical address", &st.physical},
                 {"+page#  define pagination (HC12/HCS08 only)", &st.page},
                 {"rb     reverse bitfield (L to R)", &st.reverse_bitfields},
                 {"so     add stack offset", &st.stack_offset},
                 {"v      verbose", &st.verbose}});
  check_operands(argc, argv, 1);
  st.input_path = argv[0];

  platform::catch_interrupt();
  defer_outputs();
  run_report().file_head = [&st](const char *) { return message_head(false, st.input_path.c_str(), 0, " "); };
  // Checked against the input (by identity, so links and other spellings count) before anything
  // is read; the file is put in place only at the end of a run that succeeded, and a run that
  // fails leaves no file of its name.
  note_input_file(st.input_path.c_str());
  st.output_path = st.output ? st.output : default_output_name(st.input_path);
  if (OutputStatus status = reserve_output(st.output_path.c_str()); status != OutputStatus::ok)
    fail(st.input_path, output_failure_text(status, st.output_path.c_str()) + "\n");
  std::string bytes;
  // Read on only past a known magic: anything else is refused by the header check below.
  const char magics[] = {char(objfile::linked_magic), char(objfile::object_magic), '\0'};
  if (read_binary_file(st.input_path.c_str(), &bytes, magics) != ReadStatus::ok)
    fail(st.input_path, "can't read " + st.input_path + "\n");
  read_input(st, bytes);
  std::string().swap(bytes);  // everything is decoded: the raw file need not stay in memory

  debugtools::DwarfOptions dwarf_options;
  dwarf_options.location_lists = st.location_lists != 0;
  dwarf_options.reverse_bitfields = st.reverse_bitfields != 0;
  dwarf_options.verbose = st.verbose != 0;
  try {
    kyelf::ElfOptions elf_options;
    elf_options.entry = st.entry;
    elf_options.physical_addresses = st.physical != 0;
    elf_options.verbose = st.verbose != 0;
    // Written in pieces to the reserved output, which is put in place only when the run ends
    // well: the file is never held whole in memory.
    kyelf::write_elf(st.in, dwarf_options, elf_options, [&st](std::string_view piece) {
      OutputStatus status = append_output(st.output_path.c_str(), piece);
      if (status != OutputStatus::ok)
        fail(st.input_path, output_failure_text(status, st.output_path.c_str()) + "\n");
    });
  } catch (const debuginfo::FormatError &e) {
    fail(st.input_path, std::string("bad debug information: ") + e.what() + "\n");
  } catch (const debugtools::DwarfError &e) {
    if (e.to_stdout) {
      std::fputs(e.message.c_str(), stdout);
      abort_run(1);
    }
    fatal_error(e.message.c_str(), "");
  }
  return run_report().finish(0);
}

}  // namespace

int main(int argc, char **argv) { return run_program(argc, argv, kyelf_main); }
