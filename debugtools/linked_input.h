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
  std::string_view data;          // the bytes inside LinkedInput::raw (empty for bss and no-output)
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

// A `.dline`, `.dendfn` or `.dstart` record as a row of the line program: its address and
// where the record lies in the debug table; the rest is read from the record when the row is
// written (a program has millions of rows, and the record is smaller than its decoded form).
struct LineRecord {
  uint32_t address = 0;
  uint32_t record = 0;  // offset in LinkedInput::file.debug_table
};

// What a row says besides its address.
struct LineFields {
  uint8_t kind = 0;
  std::string_view file;
  uint32_t line = 0;
  uint32_t column = 0;
};

// A `.dstart` (function or code stretch start) or `.dendfn` record. The texts point into
// LinkedInput::raw.
struct FunctionMark {
  uint32_t address = 0;
  std::string_view file;
  std::string_view name;  // empty for an assembler code stretch
  bool plus = false; // '+' after the ':' of a start
};

// A `.dentry` record: the frame of a function.
struct FrameRecord {
  uint32_t address = 0;
  std::string_view name;  // inside LinkedInput::raw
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
  // The file as read: segment data, debug records and the texts of the lists below point into
  // it, so it stays for as long as they are used.
  std::string raw;
  linkfile::LinkedFile file;
  Target target;
  InputOptions options;
  std::vector<Segment> segments;
  int program_header_count = 0;
  std::vector<Module> modules;
  std::vector<LineRecord> lines;
  std::vector<FunctionMark> starts;
  std::vector<FunctionMark> ends;
  std::vector<FrameRecord> frames;
  std::vector<SourceFile> files;
  debuginfo::DebugSection debug;
  bool has_debug = false;
};

// Reads and checks the whole file; false with an error text when it is malformed. Malformed
// debug records throw debuginfo::FormatError. The bytes are copied into LinkedInput::raw.
bool read_linked_input(const std::string &bytes, LinkedInput *in, std::string *error);
// The same, taking over *bytes (left empty) as LinkedInput::raw instead of copying them.
bool read_linked_input(std::string *bytes, LinkedInput *in, std::string *error);

// Frees LinkedInput::raw and empties everything that points into it: segment data, the debug
// segment and records, the line rows and the start, end and frame lists.
void release_raw(LinkedInput &in);

// The fields of a line row, read from its record.
LineFields line_fields(const LinkedInput &in, const LineRecord &row);

// Maps a value of segment `segment` (1-based; 0 = absolute) to its output address.
uint32_t biased_value(const LinkedInput &in, uint8_t segment, uint32_t value);

// The 16 space masks of a source file's space coding table (bit 0x8000 first).
std::vector<uint16_t> read_space_coding(const LinkedInput &in, uint32_t offset);

// Parsing of record texts, shared with the listing.
bool split_last_colon(const std::string &text, std::string *head, std::string *tail);
uint32_t leading_decimal(const std::string &text, size_t *pos);

}  // namespace debugtools
