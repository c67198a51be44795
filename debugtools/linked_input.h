// The input side of kyelf: a linked file read and checked as a whole, with its segments and
// their address biases, its modules and their sections, the debug records sorted into the
// lists the ELF and DWARF writers walk, and checked access to the `.debug` segment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "debugtools/processor_table.h"
#include "formats/debug_info.h"
#include "formats/linked_file.h"

namespace debugtools {

struct InputOptions {
  bool keep_duplicate_files = false;  // +dup
  int page = 0;                       // +page (0 = not given)
  int bank_shift = 0;                 // bs#
  uint32_t bank_start = 0;            // bp##
  bool verbose = false;
};

struct ModuleSection {
  uint8_t segment = 0;  // 1-based
  std::string name;
  uint32_t physical = 0;
  uint32_t logical = 0;
  uint32_t size = 0;
};

struct Segment {
  std::string name;
  uint8_t attributes = 0;
  bool initialized = false;
  bool copied = false;            // neither ".debug" nor ".info.": it becomes an ELF section
  uint32_t descriptor_logical = 0;  // logical address as read (the image address if initialized)
  uint32_t logical = 0;
  uint32_t physical = 0;
  uint32_t data_offset = 0;
  uint32_t data_size = 0;
  const std::string *data = nullptr;  // the bytes (empty for bss and no-output segments)
  int elf_index = 0;              // 0 when not copied
  uint32_t bias = 0;              // added to record values of this segment
  std::vector<ModuleSection> sections;  // by physical address

  bool is_code() const { return (attributes & 0x80) != 0; }
  bool is_bss() const { return (attributes & 0x01) != 0; }
  bool loaded() const { return copied && data_offset != 0 && data_size != 0; }
};

struct Module {
  std::string name;
  std::vector<ModuleSection> sections;  // in record order, ".debug"/".info." dropped
};

// A `.dline`, `.dendfn` or `.dstart` record as a row of the line program.
struct LineRecord {
  uint32_t address = 0;
  uint8_t kind = 0;
  const std::string *file = nullptr;  // held once in LinkedInput::file_names: many lines, few files
  uint32_t line = 0;
  uint32_t column = 0;
};

// A `.dstart` (function or code stretch start) or `.dendfn` record.
struct FunctionMark {
  uint32_t address = 0;
  std::string file;
  std::string name;  // empty for an assembler code stretch
  bool plus = false; // '+' after the ':' of a start
};

// A `.dentry` record: the frame of a function.
struct FrameRecord {
  uint32_t address = 0;
  std::string name;
  int32_t frame_offset = 0;
  uint32_t frame_size = 0;
  bool size_plus = false;
  uint32_t reg_map = 0;
  uint32_t arg_adjust = 0;
};

struct SourceFile {
  uint32_t module_offset = 0;  // the `.dfile` value: offset of its DebugModule
  std::string path;
  bool has_space_coding = false;
  uint32_t space_coding = 0;  // the `.dopt` value
  // Filled by the line program for the compile unit.
  bool has_line_unit = false;
  uint32_t line_unit_offset = 0;
  uint32_t low_pc = 0;
  uint32_t high_pc = 0;
};

struct LinkedInput {
  std::string path;
  linkfile::LinkedFile file;
  Target target;
  InputOptions options;
  std::vector<Segment> segments;
  int program_header_count = 0;
  std::vector<Module> modules;
  std::unordered_set<std::string> file_names;  // the texts LineRecord::file points to
  std::vector<LineRecord> lines;
  std::vector<FunctionMark> starts;
  std::vector<FunctionMark> ends;
  std::vector<FrameRecord> frames;
  std::vector<SourceFile> files;
  debuginfo::DebugSection debug;
  bool has_debug = false;
};

// Reads and checks the whole file; false with an error text when it is malformed. Malformed
// debug records throw debuginfo::FormatError.
bool read_linked_input(const std::string &bytes, LinkedInput *in, std::string *error);
// The same, releasing *bytes as soon as they are decoded (the segments hold their own data), so
// that the raw file and the lists made from it are never in memory together.
bool read_linked_input(std::string *bytes, LinkedInput *in, std::string *error);

// Maps a value of segment `segment` (1-based; 0 = absolute) to its output address.
uint32_t biased_value(const LinkedInput &in, uint8_t segment, uint32_t value);

// The 16 space masks of a source file's space coding table (bit 0x8000 first).
std::vector<uint16_t> read_space_coding(const LinkedInput &in, uint32_t offset);

// Parsing of record texts, shared with the listing.
bool split_last_colon(const std::string &text, std::string *head, std::string *tail);
uint32_t leading_decimal(const std::string &text, size_t *pos);

}  // namespace debugtools
