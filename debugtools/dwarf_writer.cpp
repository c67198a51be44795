// DWARF 2 generation: one line-number unit per linked module, one compile unit per source file.
#include "debugtools/dwarf_writer.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "debugtools/dwarf_constants.h"

namespace debugtools {

namespace {

using debuginfo::DebugSection;
using debuginfo::Entry;
using debuginfo::FormatError;
using Bytes = std::vector<uint8_t>;

// ----- Abbreviations ------------------------------------------------------------------------

struct AttrForm {
  uint16_t attribute;
  uint8_t form;
};

struct AbbrevSpec {
  uint8_t key;
  uint8_t variant;
  uint8_t tag;
  bool children;
  std::vector<AttrForm> attributes;
};

// Key 54 is a subprogram without a return type. Compile-unit variants 4-6 repeat 0-2 with the
// XGATE vendor attribute after the name; base type variant 1 is the bit-size form of rows that
// carry bit sizes.
const std::vector<AbbrevSpec> &abbrev_specs() {
  static const std::vector<AbbrevSpec> specs = {
      {17, 0, DW_TAG_compile_unit, true,
       {{DW_AT_language, DW_FORM_udata}, {DW_AT_producer, DW_FORM_string}, {DW_AT_name, DW_FORM_string}}},
      {17, 1, DW_TAG_compile_unit, true,
       {{DW_AT_language, DW_FORM_udata}, {DW_AT_producer, DW_FORM_string}, {DW_AT_name, DW_FORM_string},
        {DW_AT_stmt_list, DW_FORM_data4}}},
      {17, 2, DW_TAG_compile_unit, true,
       {{DW_AT_language, DW_FORM_udata}, {DW_AT_producer, DW_FORM_string}, {DW_AT_name, DW_FORM_string},
        {DW_AT_low_pc, DW_FORM_addr}, {DW_AT_high_pc, DW_FORM_addr}, {DW_AT_stmt_list, DW_FORM_data4}}},
      {17, 4, DW_TAG_compile_unit, true,
       {{DW_AT_language, DW_FORM_udata}, {DW_AT_producer, DW_FORM_string}, {DW_AT_name, DW_FORM_string},
        {DW_AT_vendor_xgate, DW_FORM_string}}},
      {17, 5, DW_TAG_compile_unit, true,
       {{DW_AT_language, DW_FORM_udata}, {DW_AT_producer, DW_FORM_string}, {DW_AT_name, DW_FORM_string},
        {DW_AT_vendor_xgate, DW_FORM_string}, {DW_AT_stmt_list, DW_FORM_data4}}},
      {17, 6, DW_TAG_compile_unit, true,
       {{DW_AT_language, DW_FORM_udata}, {DW_AT_producer, DW_FORM_string}, {DW_AT_name, DW_FORM_string},
        {DW_AT_vendor_xgate, DW_FORM_string}, {DW_AT_low_pc, DW_FORM_addr}, {DW_AT_high_pc, DW_FORM_addr},
        {DW_AT_stmt_list, DW_FORM_data4}}},
      {46, 0, DW_TAG_subprogram, true,
       {{DW_AT_external, DW_FORM_flag}, {DW_AT_address_class, DW_FORM_data1},
        {DW_AT_frame_base, DW_FORM_block2}, {DW_AT_calling_convention, DW_FORM_udata},
        {DW_AT_low_pc, DW_FORM_addr}, {DW_AT_high_pc, DW_FORM_addr}, {DW_AT_name, DW_FORM_string},
        {DW_AT_type, DW_FORM_ref4}}},
      {54, 0, DW_TAG_subprogram, true,
       {{DW_AT_external, DW_FORM_flag}, {DW_AT_address_class, DW_FORM_data1},
        {DW_AT_frame_base, DW_FORM_block2}, {DW_AT_calling_convention, DW_FORM_udata},
        {DW_AT_low_pc, DW_FORM_addr}, {DW_AT_high_pc, DW_FORM_addr}, {DW_AT_name, DW_FORM_string}}},
      {52, 0, DW_TAG_variable, false,
       {{DW_AT_external, DW_FORM_flag}, {DW_AT_location, DW_FORM_block2}, {DW_AT_name, DW_FORM_string},
        {DW_AT_type, DW_FORM_ref4}}},
      {5, 0, DW_TAG_formal_parameter, false,
       {{DW_AT_location, DW_FORM_block2}, {DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref4}}},
      {5, 1, DW_TAG_formal_parameter, false,
       {{DW_AT_location, DW_FORM_data4}, {DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref4}}},
      {13, 0, DW_TAG_member, false,
       {{DW_AT_byte_size, DW_FORM_udata}, {DW_AT_data_member_location, DW_FORM_block2},
        {DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref4}}},
      {13, 1, DW_TAG_member, false,
       {{DW_AT_byte_size, DW_FORM_udata}, {DW_AT_bit_size, DW_FORM_data1}, {DW_AT_bit_offset, DW_FORM_data1},
        {DW_AT_data_member_location, DW_FORM_block2}, {DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref4}}},
      {40, 0, DW_TAG_enumerator, false, {{DW_AT_const_value, DW_FORM_sdata}, {DW_AT_name, DW_FORM_string}}},
      {22, 0, DW_TAG_typedef, false, {{DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref4}}},
      {36, 0, DW_TAG_base_type, false,
       {{DW_AT_byte_size, DW_FORM_udata}, {DW_AT_encoding, DW_FORM_sdata}, {DW_AT_name, DW_FORM_string}}},
      {36, 1, DW_TAG_base_type, false,
       {{DW_AT_byte_size, DW_FORM_udata}, {DW_AT_bit_size, DW_FORM_udata}, {DW_AT_bit_offset, DW_FORM_udata},
        {DW_AT_encoding, DW_FORM_sdata}, {DW_AT_name, DW_FORM_string}}},
      {15, 0, DW_TAG_pointer_type, false,
       {{DW_AT_address_class, DW_FORM_data1}, {DW_AT_byte_size, DW_FORM_udata}, {DW_AT_type, DW_FORM_ref4}}},
      {1, 0, DW_TAG_array_type, true, {{DW_AT_byte_size, DW_FORM_udata}, {DW_AT_type, DW_FORM_ref4}}},
      {33, 0, DW_TAG_subrange_type, false,
       {{DW_AT_lower_bound, DW_FORM_udata}, {DW_AT_upper_bound, DW_FORM_udata}}},
      {21, 0, DW_TAG_subroutine_type, false,
       {{DW_AT_address_class, DW_FORM_data1}, {DW_AT_type, DW_FORM_ref4}}},
      {19, 0, DW_TAG_structure_type, true, {{DW_AT_name, DW_FORM_string}, {DW_AT_byte_size, DW_FORM_udata}}},
      {23, 0, DW_TAG_union_type, true, {{DW_AT_name, DW_FORM_string}, {DW_AT_byte_size, DW_FORM_udata}}},
      {4, 0, DW_TAG_enumeration_type, true, {{DW_AT_name, DW_FORM_string}, {DW_AT_byte_size, DW_FORM_udata}}},
  };
  return specs;
}

// DWARF base types: code, encoding, name.
struct EncodingRow {
  uint8_t code;
  uint8_t encoding;
  const char *name;
};
constexpr EncodingRow encodings[] = {
    {1, 2, "_Bool"},          {8, 6, "signed char"},     {9, 6, "char"},
    {10, 8, "unsigned char"}, {16, 5, "short"},          {24, 5, "int"},
    {32, 5, "long"},          {48, 5, "long long"},      {17, 7, "unsigned short"},
    {26, 7, "unsigned int"},  {33, 7, "unsigned long"},  {49, 7, "unsigned long long"},
    {44, 4, "_Fract"},        {45, 4, "long _Fract"},    {43, 4, "float"},
    {40, 4, "float"},         {41, 4, "double"},         {42, 4, "long double"},
    {80, 5, "void"},
};
const EncodingRow *find_encoding(uint8_t code) {
  for (const EncodingRow &e : encodings)
    if (e.code == code) return &e;
  return nullptr;
}

constexpr char producer[] = "TAVLIN SOFTWARE V4.6.19";

// A stack parameter that shares its place with its neighbour in the list is described as a
// local variable; it borrows the number 10, which no entry carries (10 is only a tag class).
constexpr uint8_t class_argument_alias = 10;

// Deepest nesting of structure types described; far beyond any real program.
constexpr size_t max_nesting = 1000;

// ----- Writer state ---------------------------------------------------------------------------

// What a compile unit's variables need to know about the function they belong to.
struct FunctionContext {
  bool present = false;
  uint32_t start = 0;
  uint32_t end = 0;
  const FunctionMark *start_mark = nullptr;
  const FrameRecord *frame = nullptr;
  int hidden_return = 0;
  uint32_t space_attribute = 0;  // of the function, through the unit's space coding
};

// A module's code section: [low, high), and the highest end of the sections below it.
struct CodeRange {
  uint32_t low, high, reach_before;
};

struct LocationRequest {
  size_t placeholder;  // position of the data4 in .debug_info
  uint8_t storage_class;
  uint32_t type;
  uint32_t value;
  uint32_t home_offset;
  uint32_t start, frame_address, end;
  uint32_t reg_map;
  uint32_t unit_base;
  bool unit_has_base;  // the unit names its base address (low_pc)
};

struct Dwarf {
  LinkedInput &in;
  DwarfOptions options;
  const Target &target;
  const DebugSection &debug;
  DwarfSections out;
  std::map<std::pair<int, int>, int> abbrev_codes;

  // Per compile unit.
  size_t unit_start = 0;
  bool skip_space = false;
  std::map<std::vector<uint32_t>, uint32_t> type_cache;  // canonical type -> DIE offset
  std::set<uint32_t> sizing;  // structures whose size is being computed (cycle guard)
  uint32_t bool_bit = 0;      // bit number of the _Bool entry being written
  size_t nesting = 0;         // structures inside structures being described
  uint32_t unit_base = 0;     // base address of location lists of the unit
  bool unit_has_base = false; // the unit carries low_pc, which makes unit_base its base address
  std::vector<uint16_t> space_masks;  // of the unit, when it has space coding
  std::vector<LocationRequest> locations;
  // Starts of the functions called through the far convention on the targets whose return
  // address then takes 3 fewer bytes of the frame: their call frame entries use the smaller size.
  std::set<uint32_t> lowered_frames;
  // Indexes made on first use: the first start of each function name and file, the code
  // sections by address, the source files by path.
  std::map<std::pair<std::string_view, std::string_view>, size_t> first_start;
  std::vector<CodeRange> code_ranges;
  bool code_ranges_made = false;
  std::map<std::string_view, std::vector<SourceFile *>> files_by_path;

  Dwarf(LinkedInput &i, const DwarfOptions &o)
      : in(i), options(o), target(i.target), debug(i.debug) {}

  // Byte writers in the target order.
  void u8(Bytes &b, uint32_t v) { b.push_back(uint8_t(v)); }
  void u16(Bytes &b, uint32_t v) {
    if (target.big_endian()) { b.push_back(uint8_t(v >> 8)); b.push_back(uint8_t(v)); }
    else { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
  }
  void u32(Bytes &b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      int shift = target.big_endian() ? 24 - 8 * i : 8 * i;
      b.push_back(uint8_t(v >> shift));
    }
  }
  void patch32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      int shift = target.big_endian() ? 24 - 8 * i : 8 * i;
      b[at + i] = uint8_t(v >> shift);
    }
  }
  void str(Bytes &b, const std::string &s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
  }

  int abbrev(int key, int variant) {
    auto it = abbrev_codes.find({key, variant});
    if (it != abbrev_codes.end()) return it->second;
    int code = int(abbrev_codes.size()) + 1;
    abbrev_codes[{key, variant}] = code;
    return code;
  }
  // Starts a DIE: its offset in the unit, then the abbreviation code.
  uint32_t begin_die(int key, int variant) {
    uint32_t offset = uint32_t(out.info.size() - unit_start);
    append_uleb128(out.info, uint64_t(abbrev(key, variant)));
    return offset;
  }
  void block2(const Bytes &ops) {
    u16(out.info, uint32_t(ops.size()));
    out.info.insert(out.info.end(), ops.begin(), ops.end());
  }
  // A register location block (length byte first) as block2.
  void register_block2(const Bytes &with_length) {
    block2(Bytes(with_length.begin() + 1, with_length.end()));
  }
};

// ----- Types ------------------------------------------------------------------------------------

uint32_t aux_word(Dwarf &d, uint32_t aux) {
  if (aux == 0) throw FormatError("type needs an aux word but has none");
  return d.debug.word(aux);
}

uint32_t pointer_size(Dwarf &d, uint32_t attribute) {
  switch (attribute & 0x3000) {
    case 0x1000: return 1;
    case 0x3000: return uint32_t(d.target.far_pointer_size);
    default: return 2;
  }
}

uint32_t type_size(Dwarf &d, uint32_t type, uint32_t aux) {
  using namespace debuginfo;
  if (derivation(type, 0) == drv_array) {
    // Counts come from the file: a size the 32-bit address space cannot hold is bad data, not
    // a size to be cut to its low bits.
    constexpr uint64_t limit = 0xFFFFFFFFu;
    uint64_t count = 1;
    while (derivation(type, 0) == drv_array) {
      count *= aux_word(d, aux);
      if (count > limit) throw FormatError("array size too large");
      aux += 4;
      type = strip_derivation(type);
    }
    const uint64_t size = count * type_size(d, type, aux);
    if (size > limit) throw FormatError("array size too large");
    return uint32_t(size);
  }
  if (derivation(type, 0) == drv_pointer) return pointer_size(d, aux_word(d, aux));
  if (derivation(type, 0) == drv_none && is_struct_or_union(base_code(type))) {
    uint32_t at = aux_word(d, aux);
    if (!d.sizing.insert(at).second) throw FormatError("structure contains itself");
    if (d.sizing.size() > max_nesting) throw FormatError("structures nested too deeply");
    Struct s = read_struct(d.debug, at, true);
    uint32_t size = s.size;
    for (const Entry &m : s.members) {
      uint32_t maux = m.aux && d.skip_space ? m.aux + 4 : m.aux;
      size = std::max(size, m.value + type_size(d, m.type, maux));
    }
    d.sizing.erase(at);
    return size;
  }
  if (derivation(type, 0) == drv_none && base_code(type) == bt_bool) return d.bool_bit + 1;
  return d.target.base_size(base_code(type));
}

[[noreturn]] void type_not_found(uint32_t type) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Type not found (%lo)!!\n", static_cast<unsigned long>(type));
  throw DwarfError{buf, true};
}

uint32_t type_die(Dwarf &d, uint32_t type, uint32_t aux);
void write_entry(Dwarf &d, const std::vector<Entry> &list, size_t index, bool file_scope,
                 const FunctionContext &fn);

uint32_t base_type_die(Dwarf &d, uint8_t code) {
  const EncodingRow *e = find_encoding(code);
  if (e == nullptr) type_not_found(code);
  uint32_t size = d.target.base_size(code);
  if (code == debuginfo::bt_bool && !d.target.row->bit_size) size = d.bool_bit + 1;
  std::vector<uint32_t> key = {0xFFFFFFFFu, code, size, code == debuginfo::bt_bool ? d.bool_bit : 0};
  auto it = d.type_cache.find(key);
  if (it != d.type_cache.end()) return it->second;
  uint32_t die;
  if (d.target.row->bit_size) {
    die = d.begin_die(36, 1);
    bool is_bool = code == debuginfo::bt_bool;
    append_uleb128(d.out.info, is_bool ? 1 : size);
    append_uleb128(d.out.info, is_bool ? 1 : 8 * size);
    append_uleb128(d.out.info, is_bool ? 7 - d.bool_bit : 0);
  } else {
    die = d.begin_die(36, 0);
    append_uleb128(d.out.info, size);
  }
  append_sleb128(d.out.info, e->encoding);
  d.str(d.out.info, e->name);
  d.type_cache[key] = die;
  return die;
}

// The canonical description of a type for the cache: the type word, then per derivation its aux
// word (pointers only by their size bits), then the base word when the base needs one.
std::vector<uint32_t> type_key(Dwarf &d, uint32_t type, uint32_t aux) {
  using namespace debuginfo;
  std::vector<uint32_t> key = {type};
  uint32_t t = type;
  for (int i = 0; i < max_derivations && derivation(t, 0) != drv_none; ++i) {
    uint32_t w = aux_word(d, aux);
    key.push_back(derivation(t, 0) == drv_pointer ? (w & 0x3000) : w);
    aux += 4;
    t = strip_derivation(t);
  }
  uint8_t code = base_code(t);
  if (is_struct_or_union(code) || is_enum(code)) key.push_back(aux_word(d, aux));
  return key;
}

uint32_t aggregate_die(Dwarf &d, uint32_t type, uint32_t aux, const std::vector<uint32_t> &key) {
  using namespace debuginfo;
  uint8_t code = base_code(type);
  uint32_t at = aux_word(d, aux);
  bool is_enumeration = is_enum(code);
  Struct s = read_struct(d.debug, at, !is_enumeration);
  std::string tag = s.tag ? read_name_block(d.debug, s.tag).name : "";
  uint32_t size = type_size(d, type, aux);
  int abbrev_key = code == bt_struct ? 19 : code == bt_union ? 23 : 4;
  // Distinct structures nested without end would exhaust the stack before the data ran out.
  if (++d.nesting > max_nesting) throw FormatError("structures nested too deeply");
  uint32_t die = d.begin_die(abbrev_key, 0);
  // Cached before the members are written: a member that points back to this type refers to
  // this DIE instead of describing the type again (and again).
  d.type_cache[key] = die;
  d.str(d.out.info, tag);
  append_uleb128(d.out.info, size);
  FunctionContext none;
  for (size_t i = 0; i < s.members.size(); ++i) write_entry(d, s.members, i, false, none);
  d.u8(d.out.info, 0);
  --d.nesting;
  return die;
}

uint32_t type_die(Dwarf &d, uint32_t type, uint32_t aux) {
  using namespace debuginfo;
  Derivation first = derivation(type, 0);
  if (first == drv_none && !is_struct_or_union(base_code(type)) && !is_enum(base_code(type)))
    return base_type_die(d, base_code(type));
  std::vector<uint32_t> key = type_key(d, type, aux);
  auto it = d.type_cache.find(key);
  if (it != d.type_cache.end()) return it->second;
  uint32_t die = 0;
  switch (first) {
    case drv_none:
      return aggregate_die(d, type, aux, key);
    case drv_pointer: {
      uint32_t attribute = aux_word(d, aux);
      uint32_t target_die = type_die(d, strip_derivation(type), aux + 4);
      // The pointed-to type may have brought this very pointer into the cache.
      auto again = d.type_cache.find(key);
      if (again != d.type_cache.end()) return again->second;
      die = d.begin_die(15, 0);
      uint8_t address_class = 0;
      if (d.target.target_code == tc_xgate) address_class = 3;
      else if (d.target.target_code == tc_68hcs12x && (attribute & 0x4000)) address_class = 2;
      else if ((d.target.target_code == 6 || d.target.target_code == tc_68hcs12x) &&
               (attribute & 0x3000) == 0x3000)
        address_class = 1;
      d.u8(d.out.info, address_class);
      append_uleb128(d.out.info, pointer_size(d, attribute));
      d.u32(d.out.info, target_die);
      break;
    }
    case drv_array: {
      uint32_t count = aux_word(d, aux);
      uint32_t element = type_die(d, strip_derivation(type), aux + 4);
      uint32_t size = type_size(d, type, aux);
      die = d.begin_die(1, 0);
      append_uleb128(d.out.info, size);
      d.u32(d.out.info, element);
      d.begin_die(33, 0);
      append_uleb128(d.out.info, 0);
      append_uleb128(d.out.info, count ? count - 1 : 0);
      d.u8(d.out.info, 0);
      break;
    }
    case drv_function: {
      uint32_t result = type_die(d, strip_derivation(type), aux + 4);
      die = d.begin_die(21, 0);
      d.u8(d.out.info, 0);
      d.u32(d.out.info, result);
      break;
    }
  }
  d.type_cache[key] = die;
  return die;
}

// ----- Variables, parameters and members ----------------------------------------------------

Bytes fbreg(int64_t offset) {
  Bytes ops = {DW_OP_fbreg};
  append_sleb128(ops, offset);
  return ops;
}

Bytes address_op(Dwarf &d, uint32_t address) {
  Bytes ops = {DW_OP_addr};
  d.u32(ops, address);
  return ops;
}

// The location of a register-passed argument on Cortex-M: its frame offset 0, 4, 8, 12 names
// r0 to r3.
Bytes argument_register(uint32_t frame_offset) {
  return {uint8_t(DW_OP_reg0 + std::min<uint32_t>(frame_offset / 4, 3))};
}

std::string hex_address(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", v);
  return buf;
}

// PowerPC passes the leading arguments in r3 to r10, one 4-byte frame slot each; past them the
// register is unknown and the location is left empty.
Bytes powerpc_argument_register(uint32_t offset) {
  if (offset >= 32) return {};
  return {uint8_t(DW_OP_reg0 + 3 + offset / 4)};
}

Bytes register_ops(Dwarf &d, uint32_t code, uint8_t base, uint32_t reg_map) {
  // Register codes whose numbering no table gives: the variable exists, its place is unknown.
  if (register_left_open(d.target, code, base)) return {};
  Bytes loc = register_location(d.target, code, base, reg_map);
  if (loc.empty() && has_register_rule(d.target))
    throw FormatError("register code " + hex_address(code) + " names no register");
  if (loc.empty()) throw DwarfError{"Registers for this processor are not implemented !!\n", true};
  return Bytes(loc.begin() + 1, loc.end());
}

void write_name_and_type(Dwarf &d, const std::string &name, uint32_t type_die_offset) {
  d.str(d.out.info, name);
  d.u32(d.out.info, type_die_offset);
}

void write_entry(Dwarf &d, const std::vector<Entry> &list, size_t index, bool file_scope,
                 const FunctionContext &fn) {
  using namespace debuginfo;
  const Entry &e = list[index];
  NameBlock nb = read_name_block(d.debug, e.name);
  uint8_t sc = nb.storage_class;
  uint32_t value = e.value;
  uint32_t aux = e.aux && d.skip_space ? e.aux + 4 : e.aux;
  uint8_t base = base_code(e.type);

  switch (sc) {
    case sc_struct_tag: case sc_union_tag: case sc_enum_tag: case sc_label: case sc_code:
    case sc_argument_with_reg: case sc_register_arg_with_reg:
      return;
    default:
      break;
  }
  if (sc == sc_enum_member) {
    d.begin_die(40, 0);
    append_sleb128(d.out.info, int32_t(value));
    d.str(d.out.info, nb.name);
    return;
  }
  if (base == bt_bool && derivation_count(e.type) == 0) {
    uint32_t word = aux ? d.debug.word(aux) : 0;
    if (word & 0xFF) {
      d.bool_bit = (word >> 8) & 0xFF;
    } else {
      d.bool_bit = value & 7;
      value /= 8;
    }
  }
  // Two stack parameters at the same place: the second is a local alias of the first.
  if (sc == sc_argument && fn.present) {
    auto same = [&](size_t j) {
      if (j >= list.size()) return false;
      NameBlock other = read_name_block(d.debug, list[j].name);
      return other.storage_class == sc_argument && list[j].value == e.value;
    };
    if ((index > 0 && same(index - 1)) || same(index + 1)) sc = class_argument_alias;
  }

  uint32_t type_offset;
  if (sc == sc_member && is_bitfield(base) && derivation_count(e.type) == 0) {
    uint32_t own = d.target.base_size(base);
    type_offset = base_type_die(d, own <= 1 ? 10 : own <= 3 ? 26 : 33);
  } else {
    type_offset = type_die(d, e.type, aux);
  }

  const int flag = d.target.stack_offset_flag;
  const bool cortex = d.target.target_code == tc_cortex_m;
  switch (sc) {
    case sc_static: case sc_global: case sc_absolute: {
      d.begin_die(52, 0);
      bool external = sc == sc_global || (sc == sc_absolute && file_scope);
      d.u8(d.out.info, external ? 1 : 0);
      d.block2(address_op(d, value));
      d.out.object_sizes.emplace(value, type_size(d, e.type, aux));
      break;
    }
    case sc_argument: case class_argument_alias: {
      int64_t offset = int64_t(value) + fn.hidden_return;
      const uint8_t tc = d.target.target_code;
      bool xgate_frame = false;
      if (cortex && fn.frame != nullptr) {
        if (offset > int64_t(fn.frame->arg_adjust))
          offset = int64_t(fn.frame->frame_size) + offset - fn.frame->frame_offset - fn.frame->arg_adjust;
      } else if (tc == 6 || tc == tc_68hcs12x || tc == 11 || tc == 17) {
        offset += d.target.argument_offset + (fn.start_mark && fn.start_mark->plus ? 1 : 0);
      } else if (tc == tc_xgate) {
        offset += fn.space_attribute & 0x10 ? 0 : 2;
        xgate_frame = true;  // XGATE arguments are addressed from its register 33
      } else {
        offset += d.target.argument_offset;
      }
      if (sc == sc_argument) {
        d.begin_die(5, 0);
      } else {
        d.begin_die(52, 0);
        d.u8(d.out.info, 0);
      }
      if (xgate_frame) {
        Bytes ops = {DW_OP_bregx, 33};
        append_sleb128(ops, offset + flag);
        d.block2(ops);
      } else {
        d.block2(fbreg(offset + flag));
      }
      break;
    }
    case sc_auto:
      d.begin_die(52, 0);
      d.u8(d.out.info, 0);
      d.block2(fbreg(int64_t(flag) - int32_t(value)));
      break;
    case sc_register:
      d.begin_die(52, 0);
      d.u8(d.out.info, 0);
      d.block2(register_ops(d, value, base, fn.frame ? fn.frame->reg_map : 0));
      break;
    case sc_register_arg: case sc_register_arg_in_reg: case sc_argument_in_reg: {
      bool list_wanted = d.options.location_lists && fn.present && fn.frame != nullptr &&
                         (sc != sc_argument_in_reg || cortex);
      if (list_wanted) {
        d.begin_die(5, 1);
        d.locations.push_back(LocationRequest{d.out.info.size(), sc, e.type, value, nb.home_offset,
                                              fn.start, fn.frame->address, fn.end, fn.frame->reg_map,
                                              d.unit_base, d.unit_has_base});
        d.u32(d.out.info, 0);
      } else {
        d.begin_die(5, 0);
        if (sc == sc_argument_in_reg && d.target.target_code == tc_powerpc) d.block2(powerpc_argument_register(value));
        else if (sc == sc_argument_in_reg) d.block2(fbreg(int64_t(value) + flag));
        else d.block2(register_ops(d, value, base, fn.frame ? fn.frame->reg_map : 0));
      }
      break;
    }
    case sc_member: {
      bool bits = is_bitfield(base) && derivation_count(e.type) == 0;
      d.begin_die(13, bits ? 1 : 0);
      append_uleb128(d.out.info, type_size(d, e.type, aux));
      if (bits) {
        uint32_t word = d.debug.word(aux);
        uint32_t offset = (word >> 8) & 0xFF, width = word & 0xFF;
        uint32_t container = 32;
        if (base == bt_char_bitfield || base == bt_signed_char_bitfield) container = 8;
        else if (base == bt_short_bitfield || base == bt_signed_short_bitfield) container = 16;
        else if (base == bt_bitfield || base == bt_signed_bitfield) container = 8 * d.target.base_size(bt_int);
        d.u8(d.out.info, width);
        d.u8(d.out.info, d.options.reverse_bitfields ? offset : container - offset - width);
      }
      Bytes ops = {DW_OP_plus_uconst};
      append_uleb128(ops, value);
      d.block2(ops);
      break;
    }
    case sc_static_argument: case sc_static_argument_in_reg: case sc_static_auto: {
      uint32_t address = value + (sc == sc_static_argument ? uint32_t(fn.hidden_return) : 0);
      if (sc == sc_static_auto) {
        d.begin_die(52, 0);
        d.u8(d.out.info, 0);
      } else {
        d.begin_die(5, 0);
      }
      uint8_t tc = d.target.target_code;
      bool in_register = sc == sc_static_argument_in_reg && (tc == 2 || tc == 9 || tc == 11 || tc == 16) &&
                         fn.frame != nullptr && fn.frame->frame_size == 0;
      if (in_register) d.block2(register_ops(d, value, base, fn.frame->reg_map));
      else d.block2(address_op(d, address));
      break;
    }
    case sc_typedef:
      d.begin_die(22, 0);
      break;
    default:
      return;  // a class no tool of the set writes: the type DIE above is harmless
  }
  write_name_and_type(d, nb.name, type_offset);
}

// ----- Compile units ------------------------------------------------------------------------

// The attribute of a space word: 0x8000 with the mask of every space bit set in it.
uint32_t space_attribute(const Dwarf &d, uint32_t space_word) {
  uint32_t attribute = 0x8000;
  for (size_t i = 0; i < d.space_masks.size(); ++i)
    if (space_word & (0x8000u >> i)) attribute |= d.space_masks[i];
  return attribute;
}

int hidden_return_space(const Target &t, uint32_t return_type, uint32_t return_size) {
  using namespace debuginfo;
  if (derivation_count(return_type) != 0) return 0;
  uint8_t code = base_code(return_type);
  uint8_t tc = t.target_code;
  if (code == 41 || code == 42 || code == 48 || code == 49)
    return ((tc < 18 || tc > 20) && tc != 8) ? 2 : 0;
  if (is_struct_or_union(code)) {
    if (tc == 8 || tc == 18 || tc == 20) return 4;
    if (tc == 19) return 3;
    if (tc == 2 || tc == 9 || tc == 11 || tc == 16 || tc == 17) return return_size > 2 ? 2 : 0;
    return 2;
  }
  return 0;
}

uint8_t frame_base_register(const Target &t) {
  switch (t.target_code) {
    case tc_cortex_m: return 13;
    case 8: return 14;
    case 9: case 11: case 17: case 18: return 1;
    case 10: return 0;
    default: return 15;
  }
}

// A function's end paired with its start must not lie below it nor past the end of the code
// section holding the start: such a range comes from a damaged file, and written out it would
// give debuggers an inverted or overlapping address range.
void check_function_range(Dwarf &d, uint32_t start, uint32_t end, std::string_view file) {
  const LinkedInput &in = d.in;
  bool bad = end < start;
  // The code sections of every module, by low address, indexed once for all functions.
  std::vector<CodeRange> &ranges = d.code_ranges;
  if (!d.code_ranges_made) {
    d.code_ranges_made = true;
    for (const Module &m : in.modules)
      for (const ModuleSection &ms : m.sections) {
        if (!in.segments[ms.segment - 1].is_code()) continue;
        uint32_t low = biased_value(in, ms.segment, ms.logical);
        ranges.push_back({low, uint32_t(low + ms.size), 0});
      }
    std::sort(ranges.begin(), ranges.end(),
              [](const CodeRange &a, const CodeRange &b) { return a.low < b.low; });
    uint32_t reach = 0;
    for (CodeRange &r : ranges) r.reach_before = std::exchange(reach, std::max(reach, r.high));
  }
  // Sections below the start that still reach it; laid out side by side that is one.
  auto k = std::upper_bound(ranges.begin(), ranges.end(), start,
                            [](uint32_t a, const CodeRange &r) { return a < r.low; });
  while (k != ranges.begin()) {
    --k;
    if (start < k->high && end > k->high) bad = true;
    if (k->reach_before <= start) break;
  }
  // Files without module records still have their code segments; the global-address targets
  // map addresses piecewise, so there the segment bounds are not compared.
  bool linear = in.target.target_code != tc_xgate && in.target.target_code != tc_68hcs12x;
  for (size_t i = 0; linear && i < in.segments.size(); ++i) {
    const Segment &sg = in.segments[i];
    if (!sg.copied || !sg.is_code() || sg.is_bss() || sg.initialized || sg.data_size == 0) continue;
    uint32_t low = biased_value(in, uint8_t(i + 1), sg.descriptor_logical);
    if (start >= low && start - low < sg.data_size && end - low > sg.data_size) bad = true;
  }
  if (bad)
    throw debuginfo::FormatError("function end " + hex_address(end) + " does not match its start " +
                                 hex_address(start) + " in " + std::string(file));
}

void write_subprogram(Dwarf &d, const SourceFile &file, const debuginfo::Function &f) {
  using namespace debuginfo;
  NameBlock nb = read_name_block(d.debug, f.name);
  // Pair the function with its start, end and frame records by position in the three lists:
  // the first start of its name and file.
  if (d.first_start.empty())
    for (size_t k = d.in.starts.size(); k-- > 0;)
      d.first_start[std::make_pair(d.in.starts[k].name, d.in.starts[k].file)] = k;
  auto found = d.first_start.find(std::make_pair(std::string_view(nb.name), std::string_view(file.path)));
  size_t i = found == d.first_start.end() ? d.in.starts.size() : found->second;
  if (i == d.in.starts.size() || i >= d.in.ends.size()) return;
  if (i >= d.in.frames.size())
    throw DwarfError{"!PANIC missing entry for function " + nb.name, false};

  FunctionContext fn;
  fn.present = true;
  fn.start_mark = &d.in.starts[i];
  fn.start = d.in.starts[i].address;
  fn.end = d.in.ends[i].address;
  check_function_range(d, fn.start, fn.end, file.path);
  fn.frame = &d.in.frames[i];
  uint32_t return_aux = f.aux && d.skip_space ? f.aux + 4 : f.aux;
  if (f.aux && d.skip_space) fn.space_attribute = space_attribute(d, d.debug.word(f.aux));
  bool is_void = f.type == bt_void;
  uint32_t return_size = is_void ? 0 : type_size(d, f.type, return_aux);
  fn.hidden_return = hidden_return_space(d.target, f.type, return_size);
  uint32_t return_die = is_void ? 0 : type_die(d, f.type, return_aux);

  d.begin_die(is_void ? 54 : 46, 0);
  d.u8(d.out.info, nb.storage_class == sc_global ? 1 : 0);
  d.u8(d.out.info, 0);
  Bytes base;
  uint8_t reg = frame_base_register(d.target);
  if (d.target.target_code == tc_xgate) {
    base = {DW_OP_bregx, 39};
  } else {
    base = {uint8_t(DW_OP_breg0 + reg)};
  }
  append_sleb128(base, d.target.target_code == 8 ? 0 : fn.frame->frame_offset);
  d.block2(base);
  uint32_t convention = 1;
  uint8_t tc = d.target.target_code;
  bool far_call = (fn.space_attribute & 0x10) != 0;
  if (far_call && (tc == 9 || tc == 11 || tc == 17 || tc == 6 || tc == tc_68hcs12x || tc == tc_xgate))
    convention = 3;
  if (far_call && (tc == 9 || tc == 11 || tc == 17)) d.lowered_frames.insert(fn.start);
  else if (fn.start_mark->plus && (tc == 11 || tc == 17 || tc == 15 || (d.in.options.page & 1)))
    convention = 64;
  append_uleb128(d.out.info, convention);
  d.u32(d.out.info, fn.start);
  d.u32(d.out.info, fn.end);
  d.str(d.out.info, nb.name);
  if (!is_void) d.u32(d.out.info, return_die);
  if (f.locals != 0) {
    std::vector<Entry> locals = read_entry_list(d.debug, f.locals);
    for (size_t k = locals.size(); k-- > 0;) write_entry(d, locals, k, false, fn);
  }
  d.u8(d.out.info, 0);
}

void write_compile_unit(Dwarf &d, SourceFile &file) {
  using namespace debuginfo;
  d.type_cache.clear();
  d.skip_space = file.has_space_coding;
  d.space_masks.clear();
  if (file.has_space_coding) d.space_masks = read_space_coding(d.in, file.space_coding);
  debuginfo::Module m = read_module(d.debug, file.module_offset);
  uint8_t language = d.debug.byte(uint32_t(m.path_offset + file.path.size() + 1));
  bool xgate = language == lang_xgate;

  d.unit_start = d.out.info.size();
  d.u32(d.out.info, 0);  // unit_length, set at the end
  d.u16(d.out.info, 2);
  d.u32(d.out.info, 0);
  d.u8(d.out.info, 4);

  int variant = !file.has_line_unit ? 0 : (file.low_pc == 0 && file.high_pc == 0) ? 1 : 2;
  d.unit_base = variant == 2 ? file.low_pc : 0;
  d.unit_has_base = variant == 2;
  d.begin_die(17, variant + (xgate ? 4 : 0));
  append_uleb128(d.out.info, language == lang_c || language == lang_xgate ? 1 : language == lang_asm ? 65 : 0);
  d.str(d.out.info, producer);
  d.str(d.out.info, file.path);
  if (xgate) d.str(d.out.info, "XGATE");
  if (variant == 2) {
    d.u32(d.out.info, file.low_pc);
    d.u32(d.out.info, file.high_pc);
  }
  if (variant >= 1) d.u32(d.out.info, file.line_unit_offset);

  std::vector<Function> chain = read_function_chain(d.debug, m.functions);
  if (d.options.verbose) std::printf("        for globals ... \n");
  if (chain.back().locals != 0) {
    std::vector<Entry> globals = read_entry_list(d.debug, chain.back().locals);
    FunctionContext none;
    for (size_t k = 0; k < globals.size(); ++k) write_entry(d, globals, k, true, none);
  }
  if (d.options.verbose) std::printf("        for functions ... \n");
  for (size_t k = 0; k + 1 < chain.size(); ++k) write_subprogram(d, file, chain[k]);
  d.u8(d.out.info, 0);
  d.patch32(d.out.info, d.unit_start, uint32_t(d.out.info.size() - d.unit_start - 4));
}

void write_debug_info(Dwarf &d) {
  if (d.options.verbose) std::printf("Outputing DEBUG INFO\n");
  if (!d.in.has_debug) return;
  for (SourceFile &f : d.in.files) {
    if (d.options.verbose) std::printf("     For file: %s\n", f.path.c_str());
    bool xgate_unit = false;
    Target saved = d.in.target;
    if (d.in.target.target_code == tc_68hcs12x) {
      debuginfo::Module m = read_module(d.debug, f.module_offset);
      xgate_unit = d.debug.byte(uint32_t(m.path_offset + f.path.size() + 1)) == debuginfo::lang_xgate;
      if (xgate_unit) d.in.target.target_code = tc_xgate;
    }
    write_compile_unit(d, f);
    d.in.target = saved;
  }
}

// ----- Line programs --------------------------------------------------------------------------

bool is_line_row(uint8_t kind) {
  return kind == objfile::debug_line || kind == objfile::debug_start;
}

void write_line_unit(Dwarf &d, const Module &m) {
  struct Range {
    uint32_t start, end;
  };
  std::vector<Range> sections;
  for (size_t k = m.sections.size(); k-- > 0;) {
    const ModuleSection &ms = m.sections[k];
    if (!d.in.segments[ms.segment - 1].is_code()) continue;
    uint32_t start = biased_value(d.in, ms.segment, ms.logical);
    sections.push_back({start, start + ms.size});
  }
  // Files in order of first appearance, each with the range of its functions.
  struct FileInfo {
    std::string name;
    int section = -1;
    bool several_sections = false;
    bool has_low = false;
    uint32_t low = 0, high = 0;
  };
  std::vector<FileInfo> files;
  auto file_number = [&](std::string_view name) {
    for (size_t i = 0; i < files.size(); ++i)
      if (files[i].name == name) return int(i) + 1;
    files.push_back({std::string(name)});
    return int(files.size());
  };
  // The line, start and end lists are sorted by address: each section reads only its stretch.
  auto stretch = [](const auto &list, uint32_t low, uint64_t high_exclusive) {
    auto first = std::lower_bound(list.begin(), list.end(), low,
                                  [](const auto &r, uint32_t a) { return r.address < a; });
    auto last = std::lower_bound(first, list.end(), high_exclusive,
                                 [](const auto &r, uint64_t a) { return r.address < a; });
    return std::make_pair(first, last);
  };
  for (size_t s = 0; s < sections.size(); ++s) {
    auto [first, last] = stretch(d.in.lines, sections[s].start, sections[s].end);
    for (auto it = first; it != last; ++it) {
      const LineFields r = line_fields(d.in, *it);
      if (!is_line_row(r.kind)) continue;
      FileInfo &fi = files[size_t(file_number(r.file) - 1)];
      if (fi.section >= 0 && fi.section != int(s)) fi.several_sections = true;
      fi.section = int(s);
    }
  }
  if (files.empty()) return;
  for (FileInfo &fi : files) {
    if (fi.several_sections) continue;
    const Range &sec = sections[size_t(fi.section)];
    auto [starts_first, starts_last] = stretch(d.in.starts, sec.start, sec.end);
    for (auto st = starts_first; st != starts_last; ++st)
      if (st->file == fi.name && (!fi.has_low || st->address < fi.low)) {
        fi.low = st->address;
        fi.has_low = true;
      }
    auto [ends_first, ends_last] = stretch(d.in.ends, sec.start, uint64_t(sec.end) + 1);
    for (auto en = ends_first; en != ends_last; ++en)
      if (en->file == fi.name && en->address > fi.high) fi.high = en->address;
    if (!fi.has_low) fi.high = 0;
    if (fi.has_low && fi.high < fi.low)
      throw debuginfo::FormatError("no function end at or after " + hex_address(fi.low) + " in " + fi.name);
  }

  Bytes &out = d.out.line;
  size_t unit = out.size();
  d.u32(out, 0);
  d.u16(out, 2);
  size_t header_length_at = out.size();
  d.u32(out, 0);
  for (uint8_t b : {1, 0, 0, 4, 10, 0, 1, 1, 1, 1, 0, 0, 0, 1}) out.push_back(b);
  out.push_back(0);  // no include directories
  for (const FileInfo &fi : files) {
    d.str(out, fi.name);
    out.push_back(0);
    out.push_back(0);
    out.push_back(0);
  }
  out.push_back(0);
  d.patch32(out, header_length_at, uint32_t(out.size() - header_length_at - 4));

  if (d.files_by_path.empty())
    for (SourceFile &sf : d.in.files) d.files_by_path[sf.path].push_back(&sf);
  for (const FileInfo &fi : files) {
    auto same_path = d.files_by_path.find(fi.name);
    if (same_path == d.files_by_path.end()) continue;
    for (SourceFile *sfp : same_path->second) {
      SourceFile &sf = *sfp;
      sf.has_line_unit = true;
      sf.line_unit_offset = uint32_t(unit);
      sf.low_pc = fi.several_sections ? 0 : fi.low;
      sf.high_pc = fi.several_sections ? 0 : fi.high;
    }
  }

  for (const Range &sec : sections) {
    auto [rows_first, rows_last] = stretch(d.in.lines, sec.start, sec.end);
    auto [with_end_first, with_end_last] = stretch(d.in.lines, sec.start, uint64_t(sec.end) + 1);
    // The sequence ends at the last function end of the section; a section without one ends
    // at its own end, on the line of its last row.
    bool have_rows = false, have_end = false;
    uint32_t end_address = sec.end, end_line = 0;
    for (auto it = with_end_first; it != with_end_last; ++it) {
      const LineFields r = line_fields(d.in, *it);
      if (is_line_row(r.kind) && it < rows_last) {
        have_rows = true;
        if (!have_end) end_line = r.line;
      } else if (r.kind == objfile::debug_endfn && (!have_end || it->address >= end_address)) {
        end_address = it->address;
        end_line = r.line;
        have_end = true;
      }
    }
    if (!have_rows) continue;
    int file = 1;
    uint32_t line = 1, column = 0, address = 0;
    bool first = true;
    for (auto it = rows_first; it != rows_last; ++it) {
      const LineFields fields = line_fields(d.in, *it);
      if (!is_line_row(fields.kind)) continue;
      const LineFields *r = &fields;
      const uint32_t row_address = it->address;
      int f = file_number(r->file);
      if (f != file) {
        out.push_back(DW_LNS_set_file);
        append_uleb128(out, uint64_t(f));
        file = f;
      }
      if (r->column != column) {
        out.push_back(DW_LNS_set_column);
        append_uleb128(out, r->column);
        column = r->column;
      }
      if (first) out.push_back(DW_LNS_negate_stmt);
      first = false;
      int64_t dl = int64_t(r->line) - int64_t(line);
      uint64_t da = uint64_t(row_address - address);
      if (dl >= 0 && dl <= 3 && uint64_t(dl) + 4 * da + 10 <= 255) {
        out.push_back(uint8_t(dl + 4 * int64_t(da) + 10));
      } else {
        out.push_back(DW_LNS_advance_pc);
        append_uleb128(out, da);
        out.push_back(DW_LNS_advance_line);
        append_sleb128(out, dl);
        out.push_back(DW_LNS_copy);
      }
      line = r->line;
      address = row_address;
    }
    out.push_back(DW_LNS_negate_stmt);
    out.push_back(DW_LNS_advance_pc);
    append_uleb128(out, end_address >= address ? end_address - address : 0);
    out.push_back(DW_LNS_advance_line);
    append_sleb128(out, int64_t(end_line) - int64_t(line));
    out.push_back(0);
    out.push_back(1);
    out.push_back(DW_LNE_end_sequence);
  }
  d.patch32(out, unit, uint32_t(out.size() - unit - 4));
}

void write_debug_line(Dwarf &d) {
  if (d.options.verbose) std::printf("Outputing LINES INFO\n");
  for (size_t k = d.in.modules.size(); k-- > 0;) write_line_unit(d, d.in.modules[k]);
}

// ----- Abbreviations, locations, frames ------------------------------------------------------

void write_debug_abbrev(Dwarf &d) {
  if (d.options.verbose) std::printf("Outputing DEBUG ABBREV\n");
  std::vector<std::pair<int, std::pair<int, int>>> used;
  for (const auto &[pair, code] : d.abbrev_codes) used.push_back({code, pair});
  std::sort(used.rbegin(), used.rend());
  for (const auto &[code, pair] : used) {
    const AbbrevSpec *spec = nullptr;
    for (const AbbrevSpec &s : abbrev_specs())
      if (s.key == pair.first && s.variant == pair.second) spec = &s;
    Bytes &out = d.out.abbrev;
    append_uleb128(out, uint64_t(code));
    append_uleb128(out, spec->tag);
    out.push_back(spec->children ? 1 : 0);
    for (const AttrForm &af : spec->attributes) {
      append_uleb128(out, af.attribute);
      append_uleb128(out, af.form);
    }
    out.push_back(0);
    out.push_back(0);
  }
  if (!used.empty()) d.out.abbrev.push_back(0);
}

void write_location_entry(Dwarf &d, uint32_t begin, uint32_t end, const Bytes &ops) {
  // An empty range would read as the end of the list.
  if (begin == end) return;
  d.u32(d.out.loc, begin);
  d.u32(d.out.loc, end);
  d.u16(d.out.loc, uint32_t(ops.size()));
  d.out.loc.insert(d.out.loc.end(), ops.begin(), ops.end());
}

void write_debug_loc(Dwarf &d) {
  if (d.options.verbose) std::printf("Outputing DEBUG LOCATION\n");
  using namespace debuginfo;
  const int flag = d.target.stack_offset_flag;
  for (const LocationRequest &r : d.locations) {
    d.patch32(d.out.info, r.placeholder, uint32_t(d.out.loc.size()));
    // Addresses of a list are relative to the base address of its compile unit.
    uint32_t start = r.start - r.unit_base, frame = r.frame_address - r.unit_base, end = r.end - r.unit_base;
    // A unit without low_pc (no line information, or code in several sections) has no base
    // address of its own; debuggers then differ on what the list's addresses are relative to,
    // so the list names its base (0) itself with a base address selection entry.
    if (!r.unit_has_base) {
      d.u32(d.out.loc, 0xFFFFFFFFu);
      d.u32(d.out.loc, 0);
    }
    Bytes on_entry, in_body;
    uint8_t base = base_code(r.type);
    if (r.storage_class == sc_argument_in_reg) {
      // Arrives in r0-r3 by its argument slot, and lives in its stack slot once the frame is set.
      on_entry = argument_register(r.value);
      in_body = fbreg(int64_t(r.value) + flag);
    } else {
      // Arrives in its stack home, and lives in its register once the frame is set.
      on_entry = fbreg(int64_t(r.home_offset) + d.target.argument_offset + flag);
      in_body = register_ops(d, r.value, base, r.reg_map);
    }
    write_location_entry(d, start, std::max(start, frame), on_entry);
    write_location_entry(d, std::max(start, frame), std::max(std::max(start, frame), end), in_body);
    d.u32(d.out.loc, 0);
    d.u32(d.out.loc, 0);
  }
  // No byte follows the last list: a stray byte there reads as a truncated list to debuggers.
}

void advance(Dwarf &d, Bytes &out, uint32_t delta) {
  if (delta <= 63) out.push_back(uint8_t(DW_CFA_advance_loc | delta));
  else if (delta <= 255) { out.push_back(DW_CFA_advance_loc1); out.push_back(uint8_t(delta)); }
  else if (delta <= 65535) { out.push_back(DW_CFA_advance_loc2); d.u16(out, delta); }
  else { out.push_back(DW_CFA_advance_loc4); d.u32(out, delta); }
}

// The halfword of code at an address, when a loaded code segment holds it.
bool code_halfword(const LinkedInput &in, uint32_t address, uint16_t *out) {
  for (const Segment &s : in.segments) {
    if (!s.is_code() || !s.loaded() || address < s.descriptor_logical) continue;
    uint32_t at = address - s.descriptor_logical;
    if (at >= s.data_size || size_t(at) + 2 > s.data.size()) continue;
    *out = uint16_t(uint8_t(s.data[at]) | uint8_t(s.data[at + 1]) << 8);
    return true;
  }
  return false;
}

// Cortex-M: where a function's caller left its registers, read off the prologue the code
// generator writes (push {registers[,lr]}, then sub sp,#n or a larger frame that the frame
// record gives). Debuggers unwind through it instead of guessing from the code: gdb's guess
// treats code below 0x8000 as the outermost frame unless told the program is bare metal.
// CFA is sp at the call; a register pushed as the k-th from the top lies at CFA - 4k.
void write_cortex_m_frames(Dwarf &d) {
  Bytes &out = d.out.frame;
  auto pad = [&](size_t start) {
    while ((out.size() - start) % 4) out.push_back(0);  // DW_CFA_nop
    d.patch32(out, start, uint32_t(out.size() - start - 4));
  };
  size_t cie = out.size();
  d.u32(out, 0);
  d.u32(out, 0xFFFFFFFFu);
  out.push_back(1);
  out.push_back(0);  // no augmentation
  append_uleb128(out, 2);   // Thumb instructions: 2 bytes
  append_sleb128(out, -4);  // saved registers: words below the CFA
  out.push_back(14);        // return address in lr
  out.push_back(DW_CFA_def_cfa);
  append_uleb128(out, 13);
  append_uleb128(out, 0);
  pad(cie);
  std::map<uint32_t, const FrameRecord *> frames;
  for (const FrameRecord &f : d.in.frames) frames.emplace(f.address, &f);
  size_t n = std::min(d.in.starts.size(), d.in.ends.size());
  for (size_t i = 0; i < n; ++i) {
    const FunctionMark &st = d.in.starts[i];
    const uint32_t start = st.address, end = d.in.ends[i].address;
    if (st.name.empty() || end <= start || (start & 1)) continue;
    size_t fde = out.size();
    d.u32(out, 0);
    d.u32(out, uint32_t(cie));
    d.u32(out, start);
    d.u32(out, end - start);
    uint32_t at = start, cfa = 0, row = start;
    auto move_to = [&](uint32_t address) {
      advance(d, out, (address - row) / 2);
      row = address;
    };
    uint16_t hw = 0;
    if (code_halfword(d.in, at, &hw) && (hw & 0xFE00) == 0xB400) {  // push
      std::vector<uint8_t> saved;
      for (uint8_t r = 0; r < 8; ++r)
        if (hw & (1u << r)) saved.push_back(r);
      if (hw & 0x100) saved.push_back(14);
      at += 2;
      cfa = uint32_t(4 * saved.size());
      move_to(at);
      out.push_back(DW_CFA_def_cfa_offset);
      append_uleb128(out, cfa);
      // r0-r3 pushed only make room in the frame: the caller keeps nothing in them.
      for (size_t k = 0; k < saved.size(); ++k) {
        if (saved[k] < 4) continue;
        out.push_back(uint8_t(DW_CFA_offset | saved[k]));
        append_uleb128(out, saved.size() - k);
      }
    }
    // A frame of up to 508 bytes takes one sub sp,#n, a larger one several.
    while (at < end && code_halfword(d.in, at, &hw) && (hw & 0xFF80) == 0xB080) {
      cfa += 4u * (hw & 0x7F);
      at += 2;
      move_to(at);
      out.push_back(DW_CFA_def_cfa_offset);
      append_uleb128(out, cfa);
    }
    if (auto f = frames.lower_bound(at); f != frames.end() && f->first < end && f->second->frame_size > cfa) {
      // A frame made some other way (through a register): its size stands in the frame
      // record, which follows the prologue.
      move_to(f->first);
      cfa = f->second->frame_size;
      out.push_back(DW_CFA_def_cfa_offset);
      append_uleb128(out, cfa);
    }
    pad(fde);
  }
}

void write_debug_frame(Dwarf &d) {
  if (d.options.verbose) std::printf("Outputing DEBUG FRAME\n");
  uint8_t tc = d.target.target_code;
  if (tc == tc_cortex_m) {
    write_cortex_m_frames(d);
    return;
  }
  if (tc != 9 && tc != 11 && tc != 17) return;
  Bytes &out = d.out.frame;
  size_t cie = out.size();
  d.u32(out, 0);
  d.u32(out, 0xFFFFFFFFu);
  out.push_back(1);
  d.str(out, "TAVLIN SOFTWARE CFA ");
  append_uleb128(out, 1);
  append_sleb128(out, 1);
  out.push_back(6);
  out.push_back(DW_CFA_def_cfa_register);
  append_uleb128(out, 1);
  out.push_back(DW_CFA_def_cfa_offset);
  append_uleb128(out, 0);
  out.push_back(DW_CFA_offset | 6);
  append_uleb128(out, 0);
  for (uint8_t r = 0; r <= 5; ++r) {
    out.push_back(DW_CFA_undefined);
    append_uleb128(out, r);
  }
  d.patch32(out, cie, uint32_t(out.size() - cie - 4));
  size_t n = std::min({d.in.starts.size(), d.in.ends.size(), d.in.frames.size()});
  for (size_t i = 0; i < n; ++i) {
    const FunctionMark &st = d.in.starts[i];
    const FrameRecord &fr = d.in.frames[i];
    const FunctionMark &en = d.in.ends[i];
    if (st.name.empty() || fr.frame_size == 0) continue;
    check_function_range(d, st.address, en.address, st.file);
    size_t fde = out.size();
    d.u32(out, 0);
    d.u32(out, 0);
    d.u32(out, st.address);
    d.u32(out, en.address - st.address);
    uint32_t frame_size = fr.frame_size;
    if (d.lowered_frames.count(st.address)) frame_size = frame_size > 3 ? frame_size - 3 : 0;
    if (fr.address > st.address) advance(d, out, fr.address - st.address);
    out.push_back(DW_CFA_def_cfa_offset);
    append_uleb128(out, frame_size);
    out.push_back(DW_CFA_offset | 6);
    append_uleb128(out, frame_size);
    if (en.address > fr.address) {
      advance(d, out, en.address - std::max(fr.address, st.address));
      out.push_back(DW_CFA_def_cfa_offset);
      append_uleb128(out, 0);
      out.push_back(DW_CFA_offset | 6);
      append_uleb128(out, 0);
    }
    d.patch32(out, fde, uint32_t(out.size() - fde - 4));
  }
}

}  // namespace

DwarfSections write_debug_parts(LinkedInput &in, const DwarfOptions &options) {
  Dwarf d(in, options);
  write_debug_line(d);
  write_debug_info(d);
  write_debug_abbrev(d);
  write_debug_loc(d);
  write_debug_frame(d);
  return std::move(d.out);
}

}  // namespace debugtools
