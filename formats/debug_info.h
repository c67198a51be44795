// Contents of the `.debug` section of objects and the `.debug` segment of linked files: the
// records that describe source files (modules), functions, variables and types for a debugger.
// The C parser and the assembler write them; the debug tools read them through DebugSection,
// which checks every offset against the section, so malformed data becomes one clear error.
//
// Records point to each other by offsets inside the section (0 = none). Words are 32 bits in
// the section's byte order, except that type words are always little-endian. Texts end with a
// NUL; there is no padding anywhere.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace debuginfo {

// Language byte after a module's path.
enum Language : uint8_t { lang_asm = 0x8A, lang_c = 0x8C, lang_xgate = 0x8D };

// storage_class byte after a name.
enum StorageClass : uint8_t {
  sc_static = 1,
  sc_argument = 2,
  sc_auto = 3,
  sc_register = 4,
  sc_register_arg = 5,
  sc_global = 6,
  sc_argument_in_reg = 7,
  sc_absolute = 8,
  sc_member = 9,
  sc_struct_tag = 10,
  sc_union_tag = 11,
  sc_enum_member = 12,
  sc_enum_tag = 13,
  sc_static_argument = 14,
  sc_static_argument_in_reg = 15,
  sc_static_auto = 16,
  sc_typedef = 17,
  sc_label = 18,
  sc_code = 19,
  sc_argument_with_reg = 20,
  sc_register_arg_with_reg = 21,
  sc_register_arg_in_reg = 22,
};

// Classes whose name block carries a home_offset word after the class byte.
inline bool has_home_offset(uint8_t storage_class) {
  return storage_class == sc_register_arg || storage_class == sc_register_arg_with_reg ||
         storage_class == sc_register_arg_in_reg;
}

// Base type codes the readers give special treatment.
enum BaseCode : uint8_t {
  bt_bool = 1,
  bt_char_bitfield = 11,
  bt_signed_char_bitfield = 12,
  bt_short_bitfield = 18,
  bt_signed_short_bitfield = 19,
  bt_int = 24,
  bt_bitfield = 25,
  bt_unsigned_int = 26,
  bt_signed_bitfield = 27,
  bt_long_bitfield = 34,
  bt_signed_long_bitfield = 35,
  bt_pointer = 64,
  bt_struct = 72,
  bt_union = 73,
  bt_enum = 74,
  bt_long_enum = 78,
  bt_void = 80,
  bt_label = 88,
};

inline bool is_bitfield(uint8_t code) {
  switch (code) {
    case bt_char_bitfield: case bt_signed_char_bitfield: case bt_short_bitfield:
    case bt_signed_short_bitfield: case bt_bitfield: case bt_signed_bitfield:
    case bt_long_bitfield: case bt_signed_long_bitfield:
      return true;
    default:
      return false;
  }
}
inline bool is_struct_or_union(uint8_t code) { return code == bt_struct || code == bt_union; }
inline bool is_enum(uint8_t code) { return code >= bt_enum && code <= bt_long_enum; }

// The text a listing shows for a base code and its size on 16-bit targets.
struct BaseTypeRow {
  uint8_t code;
  const char *text;
  uint8_t size;
};
// Null for a code outside the table.
const BaseTypeRow *find_base_type(uint8_t code);
const std::vector<BaseTypeRow> &base_type_table();

// type_word: base code in bits 0-7; up to twelve 2-bit derivations from bits 31-30 (nearest to
// the name) down to bits 9-8.
enum Derivation : uint8_t { drv_none = 0, drv_pointer = 1, drv_function = 2, drv_array = 3 };
constexpr int max_derivations = 12;
inline uint8_t base_code(uint32_t type_word) { return uint8_t(type_word & 0xFF); }
inline Derivation derivation(uint32_t type_word, int level) {
  return Derivation((type_word >> (30 - 2 * level)) & 3);
}
// The type one level further from the name (the first derivation removed).
inline uint32_t strip_derivation(uint32_t type_word) {
  return ((type_word & 0xFFFFFF00u) << 2) | (type_word & 0xFF);
}
int derivation_count(uint32_t type_word);

// Fixed record sizes.
constexpr uint32_t module_record_size = 8;
constexpr uint32_t function_record_size = 36;
constexpr uint32_t entry_record_size = 16;
// Longest text a reader accepts.
constexpr size_t max_text = 512;

// Malformed debug data: every reader below throws it, and each program reports it once.
struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A text that does not end within the longest text a reader takes, or not before the data
// ends; the listing reports it in its own words.
struct TextTooLong : FormatError {
  using FormatError::FormatError;
};

// Checked reads of a `.debug` section or segment.
class DebugSection {
 public:
  DebugSection() = default;
  DebugSection(std::string_view data, bool big_endian) : data_(data), big_endian_(big_endian) {}

  uint32_t size() const { return uint32_t(data_.size()); }
  bool big_endian() const { return big_endian_; }
  uint8_t byte(uint32_t offset) const;
  uint32_t word(uint32_t offset) const;       // the section's byte order
  uint32_t type_word(uint32_t offset) const;  // always little-endian
  std::string text(uint32_t offset, size_t max = max_text) const;

  // Reads through a sliding window instead, as the debug listing does: a request for n bytes at
  // offset a is served when start <= a and a + n < start + length, else the window moves to a
  // and holds min(size, bytes left) bytes. A text is requested as text_request bytes and must
  // end within the window that serves it, so how long a text may be depends on where the
  // window stands.
  void use_window(uint32_t size, uint32_t text_request);

 private:
  void need(uint32_t offset, uint32_t length, const char *what) const;
  void request(uint32_t offset, uint32_t length) const;
  std::string_view data_;
  bool big_endian_ = false;
  uint32_t window_size_ = 0;  // 0: no window, texts limited by their max
  uint32_t text_request_ = 0;
  mutable uint32_t window_start_ = 0;
  mutable uint32_t window_length_ = 0;
};

struct Module {
  uint32_t offset = 0;
  uint32_t path_offset = 0;
  uint32_t functions = 0;  // first DebugFunction, or the closing record
  std::string path;
  uint8_t language = 0;
};

// A DebugFunction or the closing record of a module (next == 0); `used` is not read.
struct Function {
  uint32_t offset = 0;
  uint32_t next = 0;
  uint32_t module = 0;
  uint32_t name = 0;
  uint32_t first_line = 0;
  uint32_t last_line = 0;
  uint32_t type = 0;
  uint32_t aux = 0;
  uint32_t locals = 0;
};

struct NameBlock {
  std::string name;
  uint8_t storage_class = 0;
  uint32_t home_offset = 0;
};

struct Entry {
  uint32_t offset = 0;
  uint32_t name = 0;
  uint32_t value = 0;
  uint32_t type = 0;
  uint32_t aux = 0;
};

// A structure, union or enumeration descriptor.
struct Struct {
  uint32_t tag = 0;  // offset of the tag name block, 0 when none
  std::vector<Entry> members;
  uint32_t size = 0;  // structures and unions only
};

Module read_module(const DebugSection &s, uint32_t offset);
Function read_function(const DebugSection &s, uint32_t offset);
NameBlock read_name_block(const DebugSection &s, uint32_t offset);
// A list of entries up to its 0 word; throws when the list runs off the section.
std::vector<Entry> read_entry_list(const DebugSection &s, uint32_t offset);
Struct read_struct(const DebugSection &s, uint32_t offset, bool with_size);

// The module's function chain: every DebugFunction in order, then the closing record (next 0)
// as the last element. A chain that loops or leaves the section throws.
std::vector<Function> read_function_chain(const DebugSection &s, uint32_t first);

}  // namespace debuginfo
