// The intermediate file: one C translation unit on its way from kyparse to kygen.
//
// A plain byte stream: a header, then records. A record is a code byte and its operands; no
// record carries a length, so both sides know every layout from the one table below. Numbers are
// little-endian, signed ones two's complement; there is no padding, checksum or end record.
//
// One extension to the original layout: bits 4-6 of a structure's class byte (class 14) carry
// log2 of the structure's alignment plus one (0 = unknown, taken as 1 byte), because safe
// structure copies on Cortex-M0 need it. Other classes keep those bits 0.
//
// The reader trusts no byte: every length, count and tree depth is bounded by what remains of the
// file and by fixed limits, and a malformed file ends in an IntermediateError carrying the tag
// the code generator prints after "PANIC! ".
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/byte_cursor.h"

namespace ifile {

// ----- Header -----------------------------------------------------------------------------------

constexpr uint8_t magic = 0xCB;
constexpr uint8_t target_flags = 0x0C;
constexpr uint8_t rejected_flag_bits = 0xE3;
constexpr uint8_t release = 0xFF;
constexpr uint8_t header_byte4 = 0x07;
constexpr uint8_t analyser_magic = 0xCA;
constexpr uint8_t analyser_second = 0x33;
constexpr uint8_t analyser_second_small = 0x3B;

// option_bits (header byte 2).
enum OptionBit : uint8_t {
  opt_single_float = 0x01,
  opt_small_types = 0x02,
  opt_debug = 0x04,
  opt_debug_data_only = 0x08,
  opt_float_regs = 0x10,
  opt_unused_20 = 0x20,
};

// Limits of the checked reader (and of what the writer produces).
constexpr size_t max_text = 255;          // CountedString, SymbolOperand name, Text8
constexpr size_t max_option_words = 4096; // header option words
// Nesting of one ExpressionTree: kygen generates a tree recursively, and this many levels of its
// heaviest operators fit the default 8 MB stack in every build, the sanitizer one included.
constexpr int max_tree_depth = 256;

// ----- Operands ---------------------------------------------------------------------------------

// SymbolOperand: length 0 = no name (value 0: no symbol; else a local label); length n > 0 =
// flags and n - 1 name characters.
struct SymbolOperand {
  bool named = false;
  uint16_t value = 0;
  uint8_t flags = 0;
  std::string name;  // at most 254 characters when written
};

enum NameFlag : uint8_t {
  name_object = 0x81,
  name_function = 0x84,
  name_function_double = 0x85,
  name_function_struct = 0x86,
  name_far = 0x08,
  name_alias = 0x10,
  name_data_extra = 0x20,
  name_is_symbol = 0x80,
};

// type_class values.
enum TypeClass : uint8_t {
  cls_schar = 1,
  cls_uchar = 2,
  cls_short = 3,
  cls_short_bits = 4,
  cls_ushort = 5,
  cls_int = 6,
  cls_int_bits = 7,
  cls_uint = 8,
  cls_float = 9,
  cls_double = 10,
  cls_pointer = 11,
  cls_reserved_float = 12,
  cls_char_bits = 13,
  cls_struct = 14,
};

// space_word bits.
enum SpaceBit : uint16_t {
  sp_const = 0x8000,
  sp_volatile = 0x4000,
  sp_class_mask = 0x3000,
  sp_tiny = 0x1000,
  sp_near = 0x2000,
  sp_far = 0x3000,
  sp_function = 0x0800,
  sp_nostack = 0x0400,
  sp_inline = 0x0200,
  sp_packed = 0x0100,
  sp_user_mask = 0x00FF,
  // On the type of a call node.
  call_beyond_prototype = 0x4000,
  call_tail = 0x8000,
};

struct TypeOperand {
  uint8_t cls = cls_int;       // bits 0-3 of the class byte
  uint8_t align_code = 0;      // bits 4-6, class 14 only: log2(alignment) + 1, 0 unknown
  bool has_space = false;      // bit 7
  uint16_t space = 0;
  uint16_t pointee_space = 0;  // class 11
  uint8_t bit_offset = 0;      // classes 4, 7, 13
  uint8_t bit_width = 0;
  uint32_t size = 0;           // class 14

  uint8_t class_byte() const {
    return uint8_t((has_space ? 0x80 : 0) | ((align_code & 7) << 4) | (cls & 0x0F));
  }
  // Alignment in bytes of a structure; 1 when unknown.
  uint32_t alignment() const { return align_code ? 1u << (align_code - 1) : 1u; }
  bool is_bit_field() const { return cls == cls_short_bits || cls == cls_int_bits || cls == cls_char_bits; }
};

// Encodes an alignment in bytes (a power of two up to 64) as the class-byte code; 0 otherwise.
uint8_t alignment_code(uint32_t alignment_bytes);

// leaf_storage values.
enum LeafStorage : uint8_t {
  st_static = 0,
  st_result = 1,
  st_selector = 2,
  st_parameter = 3,
  st_auto = 4,
  st_register = 4,  // + register code 1..7
  st_max = 11,
};

// ----- Expression trees -------------------------------------------------------------------------

enum TreeOp : uint8_t {
  op_leaf = 0,
  op_compl = 67,
  op_not = 90,
  op_addr = 100,
  op_cast = 102,
  op_call = 105,
  op_deref = 107,
  op_neg = 108,
  op_asm = 113,
  op_neg_self = 114,
  op_compl_self = 115,
  op_andand = 130,
  op_div = 133,
  op_and_assign = 134,
  op_div_assign = 135,
  op_assign = 136,
  op_shl_assign = 137,
  op_shr_assign = 138,
  op_sub_assign = 139,
  op_mod_assign = 140,
  op_or_assign = 141,
  op_add_assign = 142,
  op_gt = 143,
  op_ge = 144,
  op_mul_assign = 145,
  op_xor_assign = 146,
  op_eq = 148,
  op_lt = 149,
  op_le = 150,
  op_shl = 151,
  op_mod = 153,
  op_ne = 155,
  op_or = 156,
  op_oror = 157,
  op_cond = 159,
  op_shr = 160,
  op_xor = 163,
  op_arg = 165,
  op_decr = 167,
  op_comma = 168,
  op_call_args = 169,
  op_incr = 170,
  op_asm_args = 180,
  op_and = 193,
  op_sub = 216,
  op_add = 222,
  op_mul = 226,
};

struct TreeOpInfo {
  uint8_t code;
  const char *name;  // listing name (without the op_ prefix)
};
// Every operator the format knows; nullptr for a code that is not one.
const TreeOpInfo *find_tree_op(uint8_t code);
const TreeOpInfo *find_tree_op(std::string_view name);
inline bool tree_op_has_right(uint8_t op) { return (op & 0x80) != 0; }
inline bool tree_op_has_text(uint8_t op) { return op == op_asm || op == op_asm_args; }

// One node of a tree; children are indices into ExpressionTree::nodes (-1: none).
struct TreeNode {
  uint8_t op = op_leaf;
  TypeOperand type;
  // Leaves.
  SymbolOperand symbol;
  int32_t offset = 0;
  uint8_t storage = 0;
  uint8_t indirect = 0;
  // op_asm / op_asm_args: the text as written, with its terminating NUL.
  std::string text;
  int left = -1, middle = -1, right = -1;
};

// A tree in prefix order: nodes[root] is the top; nodes are stored in the order they stand in
// the file.
struct ExpressionTree {
  std::vector<TreeNode> nodes;
  int root = -1;
  const TreeNode &at(int i) const { return nodes[size_t(i)]; }
};

// ----- Records ----------------------------------------------------------------------------------

enum RecordCode : uint8_t {
  rec_file_name = 19,
  rec_line = 20,
  rec_frame = 129,
  rec_case_label = 130,
  rec_object = 131,
  rec_public = 132,
  rec_real = 133,
  rec_function = 134,
  rec_jump_ge = 135,
  rec_jump_gt = 136,
  rec_int = 137,
  rec_jump_eq = 138,
  rec_goto = 139,
  rec_label = 140,
  rec_jump_lt = 141,
  rec_jump_le = 142,
  rec_jump_ne = 143,
  rec_extern = 144,
  rec_registers = 145,
  rec_return = 146,
  rec_zeros = 147,
  rec_string = 148,
  rec_switch16 = 149,
  rec_expr = 150,
  rec_switch_end = 151,
  rec_const_object = 184,
  rec_switch_table = 185,
  rec_space_name = 186,
  rec_used_name = 187,
  rec_source_range = 188,
  rec_switch32 = 189,
  rec_switch8 = 190,
  rec_addr16 = 192,
  rec_loop_mark = 194,
  rec_addr8 = 197,
  rec_space_object = 199,
  rec_addr32 = 200,
  rec_equate = 201,
  rec_asm_text = 203,
  rec_section = 204,
  rec_case_table = 205,
  rec_case_list = 206,
  rec_case_range = 207,
  rec_ignored1 = 208,
  rec_ignored2 = 209,
  rec_end_object = 210,
  rec_function_end = 211,
  rec_debug_label = 213,
  rec_debug_function = 214,
  rec_debug_file = 215,
  rec_local = 217,
  rec_locals_end = 218,
  rec_line_range = 251,
  rec_error_text = 254,
};

// Operand kinds of the record table.
enum class Opnd : uint8_t {
  u8,
  u16,
  u32,
  i32,
  space,       // W: a space_word (u16)
  label,       // L: a label_number (u16)
  symbol,      // S
  type,        // T
  tree,        // E
  text8,       // n u8, n bytes
  text16,      // n u16, n bytes
  cstring,     // CountedString
  real,        // 8 bytes: an IEEE-754 double
  line_flag,   // u32 line, then a flag u8 only when the line is not 0
  case_table,  // n u16, first value i32, n labels
  case_list,   // n u16, n times (value i32, label)
};

// Where the code generator accepts a record.
enum class Where : uint8_t {
  global,        // G: between functions and inside a body
  function,      // F: inside a body only
  starts_function,
  ends_function,
  switch_table,  // the records that make up a switch table after rec_switch_table
  not_accepted,  // has a layout, but no reader accepts it
};

constexpr int max_operands = 6;
struct RecordInfo {
  uint8_t code;
  const char *name;
  Where where;
  int count;
  Opnd operands[max_operands];
};
const RecordInfo *find_record(uint8_t code);
const RecordInfo *find_record(std::string_view name);
// The whole table in code order (for the dumper and tests).
const RecordInfo *record_table(size_t *count);

struct CaseEntry {
  int32_t value;
  uint16_t label;
};

// One decoded operand; which fields are meaningful follows from kind.
struct Operand {
  Opnd kind = Opnd::u8;
  uint32_t value = 0;      // u8/u16/u32/i32 (bit pattern)/space/label; line of line_flag;
                           // n of case_table and case_list; u64 bits of real in real_bits
  uint64_t real_bits = 0;  // real
  bool has_flag = false;   // line_flag
  uint8_t flag = 0;
  int32_t first = 0;       // case_table
  std::string text;        // text8, text16, cstring
  SymbolOperand symbol;
  TypeOperand type;
  ExpressionTree tree;
  std::vector<uint16_t> labels;    // case_table
  std::vector<CaseEntry> entries;  // case_list

  int32_t as_i32() const { return int32_t(value); }
  double as_double() const;
};

struct Record {
  uint8_t code = 0;
  size_t offset = 0;  // of the code byte
  std::vector<Operand> operands;
  const Operand &operator[](size_t i) const { return operands[i]; }
};

// ----- Header -----------------------------------------------------------------------------------

struct IntermediateHeader {
  bool analyser = false;  // the two-byte AnalyserHeader (0xCA, 0x33/0x3B)
  uint8_t magic = ifile::magic;
  uint8_t flags = target_flags;
  uint8_t option_bits = 0;
  uint8_t release = ifile::release;
  uint8_t byte4 = header_byte4;
  std::string program_name, version_text, build_date;
  std::vector<std::string> option_words;
};

// Outcome of the header checks. bad_magic and bad_flags stop the run after the checks;
// bad_release is reported and the run goes on (ending with status 1).
enum class HeaderCheck { ok, bad_magic, bad_flags, bad_release };
// The message for a failed check (the input name is appended by the caller).
const char *header_check_message(HeaderCheck c);

// ----- Errors -----------------------------------------------------------------------------------

// A malformed file. tag is what the code generator prints after "PANIC! ": "EOF" (the file ends
// inside a record), "NO FUNC" (an unknown or misplaced code between functions), "BAD INPUT"
// (within a function, or a malformed operand or tree).
class IntermediateError : public std::runtime_error {
 public:
  IntermediateError(const char *tag, size_t offset, const std::string &detail)
      : std::runtime_error(detail), tag_(tag), offset_(offset) {}
  const char *tag() const { return tag_; }
  size_t offset() const { return offset_; }

 private:
  const char *tag_;
  size_t offset_;
};

constexpr const char *tag_eof = "EOF";
constexpr const char *tag_no_func = "NO FUNC";
constexpr const char *tag_bad_input = "BAD INPUT";

// ----- Reader -----------------------------------------------------------------------------------

// Reads a whole file front to back. Usage:
//   Reader r(bytes);
//   HeaderCheck c = r.read_header(&h);     // stop on bad_magic / bad_flags
//   Record rec;
//   while (r.next(&rec)) { ... }           // throws IntermediateError on malformed input
// next() checks where each record may stand (global, function, switch table) and gives false at
// the end of the unit (end of file or a code 0 at a record boundary).
class Reader {
 public:
  explicit Reader(std::string_view bytes) : in_(bytes) {}

  HeaderCheck read_header(IntermediateHeader *h);
  bool next(Record *rec);

  bool in_function() const { return in_function_; }
  size_t offset() const { return in_.offset(); }
  size_t size() const { return in_.size(); }

  // Operand readers, usable on their own (each throws on truncation or a malformed value).
  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  int32_t i32() { return int32_t(u32()); }
  std::string counted_string();
  SymbolOperand symbol();
  TypeOperand type();
  ExpressionTree tree();
  void read_operand(Opnd kind, Operand *o);

 private:
  [[noreturn]] void eof();
  [[noreturn]] void bad(const std::string &what);
  void need(size_t n);
  int tree_node(ExpressionTree *t, int depth);
  const char *context_tag() const { return in_function_ ? tag_bad_input : tag_no_func; }

  ByteCursor in_;
  bool in_function_ = false;
  // Switch-table state: 0 none, 1 after rec_switch_table or a rec_case_table, 2 after a
  // rec_case_range, 3 after rec_case_list (only rec_switch_end may follow).
  int table_state_ = 0;
};

// Reads a whole unit into memory (header and every record). Throws as Reader::next does; a
// failed header check is returned in *check with no records read.
struct Unit {
  IntermediateHeader header;
  std::vector<Record> records;
};
HeaderCheck read_unit(std::string_view bytes, Unit *unit);

// ----- Writer -----------------------------------------------------------------------------------

// Appends the primitives to a byte buffer. Lengths that do not fit their field are refused
// (the call returns false and writes nothing) rather than written wrapped.
class Writer {
 public:
  std::string &bytes() { return out_; }
  const std::string &bytes() const { return out_; }
  size_t size() const { return out_.size(); }

  void u8(uint32_t v) { put_u8(out_, v); }
  void u16(uint32_t v) { put_u16le(out_, v); }
  void u32(uint32_t v) { put_u32le(out_, v); }
  void i32(int32_t v) { put_u32le(out_, uint32_t(v)); }
  void patch_u32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + i] = char((v >> (8 * i)) & 0xFF);
  }
  void raw(std::string_view s) { out_.append(s); }

  // The header with its strings (or the two analyser bytes).
  bool header(const IntermediateHeader &h);
  // A CountedString with double quotes left out; false when more than 255 characters remain.
  bool counted_string(std::string_view text);
  bool symbol(const SymbolOperand &s);
  void type(const TypeOperand &t);
  bool tree(const ExpressionTree &t);
  bool text8(std::string_view text);
  bool operand(const Operand &o);
  // Writes a decoded record back (false when an operand does not fit its field).
  bool record(const Record &r);
  // Trees nested deeper than this are refused (a test fixture may raise it to write files the
  // reader must reject).
  int tree_depth_limit = max_tree_depth;

 private:
  bool tree_node(const ExpressionTree &t, int i, int depth);
  std::string out_;
};

// Number of characters a text keeps in a CountedString (double quotes are left out).
size_t counted_length(std::string_view text);

}  // namespace ifile
