// Linked file (magic 0xCD): the product of the linker, read by the ELF converter and the debug
// printer. It shares the 28-byte header and the 40-byte descriptor layout with objects
// (formats/object_file.h) and adds the records that say which module sections went where and
// which segments the start-up code copies from ROM.
//
// File layout, in this order, without padding (integers outside segment data big-endian):
//   header (28), one descriptor (40) per segment, InitRecords (24 each), ModuleSectionRecords
//   (24 each, module by module), segment data in segment order, the symbol table (an
//   InitModuleRecord when there are InitRecords, then one ModuleRecord per module, then the
//   public symbols, then local symbols), the debug records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/object_file.h"

namespace linkfile {

using objfile::DebugRecord;
using objfile::ObjectHeader;
using objfile::SectionDescriptor;
using objfile::SymbolRecord;

constexpr uint8_t linked_magic = objfile::linked_magic;
constexpr size_t init_record_size = 24;
constexpr size_t module_section_record_size = 24;
constexpr size_t module_name_max = 255;

// Bit of a segment descriptor's name-length byte: an __idesc__ table exists and the segment is
// initialized and holds data; its descriptor addresses are those of its ROM image.
constexpr uint8_t segment_initialized = 0x80;
// Bit of a ModuleSectionRecord's name-length byte: section removal dropped the section.
constexpr uint8_t section_removed = 0x80;
// The low bits of those bytes hold the name length.
constexpr uint8_t name_length_mask = 0x0F;

// How a segment's data appear in the file.
enum class SegmentOutput : uint8_t {
  data,  // data_offset = where its bytes begin, data_size = their number
  bss,   // no bytes; data_offset 0, data_size = the segment size (descriptor.data_size)
  none,  // no-output segment: offset and size 0
};

struct LinkedSegment {
  // Name, attributes and both start addresses are written as given; the writer fills in the
  // offsets and sizes (the size only for SegmentOutput::bss is taken from here). Reading fills
  // every field as stored.
  SectionDescriptor descriptor;
  bool initialized = false;
  SegmentOutput output = SegmentOutput::data;
  std::string data;
  // With ReadOptions::views: the bytes inside the file that was read (data stays empty).
  std::string_view view;
  // Written right behind the data but not counted in data_size (the marker image of a code
  // segment on processors that mark instruction starts). Not filled in by reading.
  std::string trailer;
};

// One segment with an initialization image: the RAM addresses it had before its image was moved
// behind the initialization descriptor.
struct InitRecord {
  uint8_t segment = 0;  // 1-based segment number (the reader guarantees 1..segment count)
  std::string name;     // at most 14 characters
  uint32_t ram_physical = 0;
  uint32_t ram_logical = 0;
};

// Where one section of a module went.
struct ModuleSectionRecord {
  uint8_t segment = 0;  // 1-based segment number (the reader guarantees 1..segment count)
  bool removed = false;
  std::string name;  // the section's own name, at most 14 characters
  uint32_t physical_address = 0;
  uint32_t logical_address = 0;
};

// One linked module: an object (its path as named or found) or a library member
// ("(" library ")" member).
struct ModuleRecord {
  std::string name;  // at most 255 characters
  std::vector<ModuleSectionRecord> sections;
  uint32_t sections_offset = 0;  // file offset of the first ModuleSectionRecord (as read)
};

struct LinkedFile {
  ObjectHeader header;  // as read (the writer computes its own from the parts below)
  uint8_t processor_type = objfile::processor_cortex_m;
  uint8_t processor_variant = 0;
  std::vector<LinkedSegment> segments;       // at most 255
  std::vector<InitRecord> init_records;      // an InitModuleRecord is written when not empty
  std::vector<ModuleRecord> modules;
  std::vector<SymbolRecord> symbols;         // public symbols, then local ones
  std::vector<DebugRecord> debug_records;
  // With ReadOptions::views: the checked debug record table inside the file that was read and
  // its record count (debug_records stays empty). Walk it with DebugRecordWalker.
  std::string_view debug_table;
  uint32_t debug_count = 0;
};

// A debug record seen in place: its text points into the table.
struct DebugRecordView {
  uint32_t offset = 0;  // of the record in the table
  uint32_t value = 0;
  uint8_t kind = 0;
  uint8_t section = 0;
  std::string_view text;
};

// Walks a debug record table that the reader has checked: every record is whole, so the walk
// needs no checks of its own.
class DebugRecordWalker {
 public:
  explicit DebugRecordWalker(std::string_view table) : table_(table) {}
  bool next(DebugRecordView *r) {
    if (at_ >= table_.size()) return false;
    *r = record_at(table_, at_);
    at_ += objfile::debug_fixed_size + r->text.size();
    return true;
  }
  // The record starting at `offset`, an offset a walk of the same checked table handed out.
  static DebugRecordView record_at(std::string_view table, uint32_t offset) {
    ByteCursor cur(table.substr(offset));
    objfile::DebugRecordFields f;
    objfile::read_debug_record_fields(cur, &f);
    DebugRecordView r;
    r.offset = offset;
    r.value = f.value;
    r.kind = f.kind;
    r.section = f.section;
    r.text = f.text;
    return r;
  }

 private:
  std::string_view table_;
  size_t at_ = 0;
};

struct ReadOptions {
  // Segment data and debug records are left in the input bytes as views (LinkedSegment::view,
  // LinkedFile::debug_table) instead of being copied: for a reader that keeps the bytes for as
  // long as it uses the file, and so holds one copy of a large file instead of two.
  bool views = false;
};

// Lays out and encodes a whole linked file (every offset, size and count computed here). False
// with an error text when something cannot be expressed in the format: more than 255 segments,
// a name too long for its field, a file above 4 GB.
// room_behind: bytes the caller appends afterwards, for which room is reserved.
bool encode_linked_file(const LinkedFile &file, std::string *bytes, std::string *error, size_t room_behind = 0);

// Reads a whole linked file with every count, offset, size and segment number checked against
// the file. False with an error text on any malformed or truncated input ("not a linked file"
// for an object, "truncated ...", "bad ..."); never reads outside bytes.
bool read_linked_file(std::string_view bytes, LinkedFile *out, std::string *error,
                      ReadOptions options = {});

}  // namespace linkfile
