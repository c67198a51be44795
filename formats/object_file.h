// Relocatable object file (magic 0xCC), the one product of the assembler that other programs
// read. The linked file (magic 0xCD) shares the 28-byte header and the 40-byte section
// descriptor, so their layouts, reader and writer live here once.
//
// Every integer outside section data is big-endian; section data keeps the section's own byte
// order. There is no padding between the parts of the file, and names carry a length byte and
// no terminator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/byte_cursor.h"

namespace objfile {

// ----- Constants ------------------------------------------------------------------------------

constexpr uint8_t object_magic = 0xCC;
constexpr uint8_t linked_magic = 0xCD;
constexpr uint8_t processor_cortex_m = 14;

constexpr size_t header_size = 28;
constexpr size_t descriptor_size = 40;
constexpr size_t section_name_max = 14;
constexpr size_t symbol_fixed_size = 7;  // value, flags, section, name length
constexpr size_t debug_fixed_size = 7;   // value, kind, section, text length
constexpr size_t max_sections = 255;

// SectionDescriptor attribute bits.
enum SectionAttribute : uint8_t {
  sec_bss = 0x01,
  sec_hilo = 0x02,
  sec_even = 0x04,
  sec_zpage = 0x08,
  sec_abs = 0x10,
  sec_bit = 0x20,
  sec_long = 0x40,
  sec_code = 0x80,
};

// SymbolRecord flag bits.
enum SymbolFlag : uint8_t {
  sym_defined = 0x01,
  sym_referenced = 0x02,
  sym_public = 0x04,
  sym_zpage = 0x08,
  sym_abs = 0x10,
  sym_bit = 0x20,
  sym_long = 0x40,
  sym_code = 0x80,
};

// debug_kind of a DebugRecord: the code of the directive that made it. Kind 0 is a CallRecord.
enum DebugKind : uint8_t {
  debug_call = 0x00,
  debug_entry = 0x01,
  debug_table = 0x02,
  debug_quit = 0x04,
  debug_line = 0x08,
  debug_endfn = 0x10,
  debug_start = 0x20,
  debug_file = 0x40,
  debug_string = 0x41,
  debug_opt = 0x80,
};

// RelocationCode (low 4 bits of a record's first byte).
enum RelocationCode : uint8_t {
  rc_byte = 0,
  rc_word = 1,
  rc_long = 2,
  rc_high = 4,
  rc_page = 6,
  rc_page_word = 7,
  rc_bit = 8,
  rc_bit3 = 9,
  rc_phigh = 10,
  rc_plow = 11,
  rc_plong = 12,
  rc_extended = 15,
};

// First-byte bits of a relocation record.
constexpr uint8_t reloc_record = 0x80;
constexpr uint8_t reloc_wide_index = 0x20;
constexpr uint8_t reloc_pcrel = 0x10;

// reloc_ext values of code 15: 16 and 17 are generic codes of their own; 18 and up are
// processor-specific. The Cortex-M (type 14) ones:
enum RelocationExt : uint8_t {
  rc_xref5 = 16,
  rc_xref9 = 17,
  rc_thumb_bl = 0x13,
  rc_thumb_bcond = 0x14,
  rc_thumb_offset12 = 0x15,
  rc_thumb_movt = 0x16,
  rc_thumb_movw = 0x17,
  rc_thumb_imm16 = 0x18,
  rc_thumb_imm12 = 0x19,
};
constexpr uint8_t first_processor_ext = 18;

// ----- Records ----------------------------------------------------------------------------------

struct ObjectHeader {
  uint8_t magic = object_magic;
  uint8_t processor_type = processor_cortex_m;
  uint8_t processor_variant = 0;
  uint8_t section_count = 0;
  uint32_t symbol_count = 0;
  uint32_t symbol_offset = 0;
  uint32_t symbol_size = 0;
  uint32_t debug_count = 0;
  uint32_t debug_offset = 0;
  uint32_t debug_size = 0;
};

struct SectionDescriptor {
  uint8_t attributes = 0;
  std::string name;  // at most 14 characters (name_length)
  uint32_t data_offset = 0;
  uint32_t data_size = 0;
  uint32_t reloc_offset = 0;
  uint32_t reloc_size = 0;
  uint32_t physical_address = 0;
  uint32_t logical_address = 0;
};

struct SymbolRecord {
  uint32_t value = 0;
  uint8_t flags = 0;
  uint8_t section = 0;  // 0: absolute or undefined
  std::string name;     // at most 255 characters
};

// Both DebugRecord and CallRecord (kind debug_call) share this framing.
struct DebugRecord {
  uint32_t value = 0;
  uint8_t kind = 0;
  uint8_t section = 0;
  std::string text;  // at most 255 bytes
};

// A debug record's fields with its text left in the bytes read: for readers that keep the file.
struct DebugRecordFields {
  uint32_t value = 0;
  uint8_t kind = 0;
  uint8_t section = 0;
  std::string_view text;
};

// One decoded record of a RelocationStream.
struct Relocation {
  uint32_t offset = 0;    // position p of the field within the section data
  uint8_t first = 0;      // the record's first byte as stored
  uint8_t code = 0;       // first & 0x0F
  bool pcrel = false;     // first & reloc_pcrel
  uint16_t index = 0;     // 0 absolute, 1..n section, above n public symbol number
  uint8_t ext = 0;        // reloc_ext (code 15 only)
  bool has_addend = false;
  int32_t addend = 0;     // code 15 with ext != 0
  int extra_count = 0;    // 3 or 2 bytes of upper value bits (codes 4..11), else 0
  uint32_t extra = 0;     // those bytes as read: bits 31..8 or 31..16, right-aligned
  uint32_t width = 0;     // field bytes; p moved by this after the record
  bool known = true;      // a code the format (or the processor) defines
};

// A section together with its bytes, as written or as read.
struct ObjectSection {
  SectionDescriptor descriptor;
  std::string data;         // empty for bss
  std::string relocations;  // the encoded RelocationStream; empty for bss
};

// A whole object in memory.
struct ObjectFile {
  ObjectHeader header;
  std::vector<ObjectSection> sections;
  std::vector<SymbolRecord> symbols;
  std::vector<DebugRecord> debug_records;
};

// ----- Relocation streams -------------------------------------------------------------------

// Field width of a generic RelocationCode (0..15; 0 for the unassigned codes 3, 5, 13, 14, 15).
uint32_t generic_field_width(uint8_t code);

// Processors on which the extended forms 0 and 1 are a bank check that changes no field.
bool is_bank_check(uint8_t processor_type, uint8_t processor_variant);

// Width of the field a processor gives an extended code that no generic code covers (from
// first_processor_ext on, and the unassigned generic values); 0 when it has none. The format
// itself knows the Cortex-M fields only; a program that knows more processors passes its own.
using ProcessorFieldWidth = uint32_t (*)(uint8_t processor_type, uint8_t processor_variant, uint8_t ext);
uint32_t cortex_m_field_width(uint8_t processor_type, uint8_t processor_variant, uint8_t ext);

// Field width in bytes that a record moves p by: by code, and for code 15 by its extension
// and the processor (0 for the bank-check forms that change no field).
uint32_t relocation_field_width(uint8_t code, uint8_t ext, uint8_t processor_type,
                                uint8_t processor_variant);

// Reads a RelocationStream one item at a time: the one decoder of the stream's framing, for
// the readers that list a stream whole and the linker that applies it record by record.
// Position p starts at 0, moves by each skip, and by a record's width once the next item is
// read. A record of an unknown code is still framed: its `known` is false and its width is one
// byte for a generic code, else what the processor width function answers.
class RelocationReader {
 public:
  enum Step : uint8_t {
    step_end,               // no more bytes
    step_skip,              // p moved by skipped() (which may be 0)
    step_record,            // record() is the next record; position() is its field
    step_truncated_skip,    // the stream ends inside a two-byte skip
    step_truncated_record,  // the stream ends inside a record
  };

  RelocationReader(std::string_view stream, uint8_t processor_type, uint8_t processor_variant,
                   ProcessorFieldWidth processor_width = cortex_m_field_width);

  Step next();
  const Relocation &record() const { return record_; }
  uint64_t position() const { return p_; }
  uint32_t skipped() const { return skipped_; }
  // The stream byte at which the last item began, and the bytes after it.
  size_t item_offset() const { return item_; }
  std::string_view rest() const { return stream_.substr(cur_.offset()); }

 private:
  std::string_view stream_;
  ByteCursor cur_;
  uint8_t type_, variant_;
  ProcessorFieldWidth processor_width_;
  uint64_t p_ = 0;
  uint32_t pending_ = 0;  // the width of the record last returned
  uint32_t skipped_ = 0;
  size_t item_ = 0;
  Relocation record_;
};

// Number of upper-bit bytes that follow the index for a code (3, 2 or 0).
int relocation_extra_count(uint8_t code);

// Appends skip bytes that advance p by distance (0x40-form skips of at most 0x3FFF, then a
// one-byte skip for a rest below 0x40).
void put_relocation_skip(std::string &stream, uint32_t distance);

// Appends one record (without a preceding skip). ext/addend are used for code 15 only,
// extra for codes 4..11 (its upper bits are taken as the code needs).
void put_relocation_record(std::string &stream, uint8_t code, bool pcrel, uint16_t index,
                           uint8_t ext, int32_t addend, uint32_t full_value);

// Decodes a whole stream. False with an error text on a truncated or malformed stream
// (bad code, a record past data_size when data_size is not 0).
bool decode_relocations(std::string_view stream, uint8_t processor_type,
                        uint8_t processor_variant, uint32_t data_size,
                        std::vector<Relocation> *out, std::string *error);

// ----- Writing the shared records ---------------------------------------------------------------

// The writers of the layouts that objects and linked files share; the caller has checked that
// names and texts fit their one-byte length fields.
void write_header(std::string &out, const ObjectHeader &h);
// A 14-byte name field led by its length byte, with flag bits above the length.
void write_name_field(std::string &out, uint8_t flags, const std::string &name);
void write_descriptor(std::string &out, const SectionDescriptor &d, uint8_t name_flags = 0);
void write_symbol(std::string &out, const SymbolRecord &s);
void write_debug_record(std::string &out, const DebugRecord &r);

// ----- Reading ----------------------------------------------------------------------------------

// The 28-byte header at the cursor (for objects and linked files alike); false when truncated.
bool read_header(ByteCursor &cur, ObjectHeader *out);
// One 40-byte descriptor at the cursor; false when truncated or the name length exceeds 14.
bool read_descriptor(ByteCursor &cur, SectionDescriptor *out);
// One SymbolRecord / DebugRecord at the cursor; false when truncated.
bool read_symbol(ByteCursor &cur, SymbolRecord *out);
bool read_debug_record(ByteCursor &cur, DebugRecord *out);
bool read_debug_record_fields(ByteCursor &cur, DebugRecordFields *out);

// One part of a file (the descriptors, a section's data or stream, a table) where its offsets
// place it. Writers lay the parts out one behind the other; a damaged offset or size that
// still lies inside the file makes two of them share bytes, and a reader that did not look
// would take a neighbour's bytes for its own.
struct FilePart {
  uint64_t offset = 0;
  uint64_t size = 0;
  std::string what;
  uint64_t trailer = 0;  // bytes that may follow it unnamed (a linked code segment's markers)
};

// The names of two parts that share a byte ("A and B"), or empty when none do. Parts of size
// 0 share nothing. Sorts the parts.
std::string overlapping_parts(std::vector<FilePart> &parts);
// For a file whose parts lie back to back: the name of the first part that some unnamed bytes
// follow (other than its trailer), or empty when none does. Takes the parts as
// overlapping_parts left them.
std::string part_before_gap(const std::vector<FilePart> &parts);

// Reads a whole relocatable object (magic 0xCC) with every count, offset and size checked
// against the file. False with an error text ("not an object file", "truncated ...",
// "bad ...") on any malformed input; never reads outside bytes.
bool read_object(std::string_view bytes, ObjectFile *out, std::string *error);

// ----- Writing ----------------------------------------------------------------------------------

// Lays out and encodes a whole object: computes every offset, size and count of the header and
// descriptors from the sections, symbols and records given (the header's magic, processor
// type and variant are taken as set). False with an error text when something cannot be
// expressed in the format (more than 255 sections, a section name above 14 characters, a
// symbol name or record text above 255 bytes, a file above 4 GB).
bool encode_object(const ObjectFile &object, std::string *bytes, std::string *error);

}  // namespace objfile
