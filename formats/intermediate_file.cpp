/*
 * Converts between the intermediate byte stream and in-memory records, driven by two constant
 * tables that name the tree operators and give each record's operand layout and permitted place.
 * When reading, read_unit runs read_header and then next until it returns false; next looks up the
 * code, checks its place against the function and switch-table state, decodes the operands through
 * read_operand and then judges their values. Writing mirrors these layouts from the kinds stored
 * in the operands, without consulting the record table. A layout change therefore has to be made
 * in both Reader and Writer.
 */
#include "formats/intermediate_file.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ifile {

namespace {

// A node's shape comes from its code, not from this table: tree_op_has_right tests bit 0x80, so
// op_mul (226) has a right child and op_neg (108) has none. A new operator must get a code that
// fits this rule.
constexpr TreeOpInfo tree_ops[] = {
    {op_leaf, "leaf"},
    {op_compl, "compl"},
    {op_not, "not"},
    {op_addr, "addr"},
    {op_cast, "cast"},
    {op_call, "call"},
    {op_deref, "deref"},
    {op_neg, "neg"},
    {op_asm, "asm"},
    {op_neg_self, "neg_self"},
    {op_compl_self, "compl_self"},
    {op_andand, "andand"},
    {op_div, "div"},
    {op_and_assign, "and_assign"},
    {op_div_assign, "div_assign"},
    {op_assign, "assign"},
    {op_shl_assign, "shl_assign"},
    {op_shr_assign, "shr_assign"},
    {op_sub_assign, "sub_assign"},
    {op_mod_assign, "mod_assign"},
    {op_or_assign, "or_assign"},
    {op_add_assign, "add_assign"},
    {op_gt, "gt"},
    {op_ge, "ge"},
    {op_mul_assign, "mul_assign"},
    {op_xor_assign, "xor_assign"},
    {op_eq, "eq"},
    {op_lt, "lt"},
    {op_le, "le"},
    {op_shl, "shl"},
    {op_mod, "mod"},
    {op_ne, "ne"},
    {op_or, "or"},
    {op_oror, "oror"},
    {op_cond, "cond"},
    {op_shr, "shr"},
    {op_xor, "xor"},
    {op_arg, "arg"},
    {op_decr, "decr"},
    {op_comma, "comma"},
    {op_call_args, "call_args"},
    {op_incr, "incr"},
    {op_asm_args, "asm_args"},
    {op_and, "and"},
    {op_sub, "sub"},
    {op_add, "add"},
    {op_mul, "mul"},
};

using O = Opnd;
// The count must equal the number of kinds listed, since unused slots are zero, which is Opnd::u8.
// Reader::next also checks some operands by position, such as operands[4] of rec_switch_table, so
// reordering a row means changing those checks.
constexpr RecordInfo records[] = {
    {rec_file_name, "rec_file_name", Where::global, 1, {O::symbol}},
    {rec_line, "rec_line", Where::global, 1, {O::u32}},
    {rec_frame, "rec_frame", Where::function, 1, {O::i32}},
    {rec_case_label, "rec_case_label", Where::function, 2, {O::label, O::line_flag}},
    {rec_object, "rec_object", Where::global, 2, {O::u8, O::symbol}},
    {rec_public, "rec_public", Where::global, 3, {O::symbol, O::space, O::u32}},
    {rec_real, "rec_real", Where::global, 2, {O::u8, O::real}},
    {rec_function, "rec_function", Where::starts_function, 3, {O::symbol, O::space, O::u32}},
    {rec_jump_ge, "rec_jump_ge", Where::function, 3, {O::label, O::tree, O::tree}},
    {rec_jump_gt, "rec_jump_gt", Where::function, 3, {O::label, O::tree, O::tree}},
    {rec_int, "rec_int", Where::global, 2, {O::u8, O::u32}},
    {rec_jump_eq, "rec_jump_eq", Where::function, 3, {O::label, O::tree, O::tree}},
    {rec_goto, "rec_goto", Where::function, 1, {O::label}},
    {rec_label, "rec_label", Where::function, 2, {O::label, O::line_flag}},
    {rec_jump_lt, "rec_jump_lt", Where::function, 3, {O::label, O::tree, O::tree}},
    {rec_jump_le, "rec_jump_le", Where::function, 3, {O::label, O::tree, O::tree}},
    {rec_jump_ne, "rec_jump_ne", Where::function, 3, {O::label, O::tree, O::tree}},
    {rec_extern, "rec_extern", Where::global, 3, {O::symbol, O::space, O::u32}},
    {rec_registers, "rec_registers", Where::function, 3, {O::u32, O::u32, O::u8}},
    {rec_return, "rec_return", Where::function, 0, {}},
    {rec_zeros, "rec_zeros", Where::global, 1, {O::u32}},
    {rec_string, "rec_string", Where::global, 1, {O::text8}},
    {rec_switch16, "rec_switch16", Where::function, 1, {O::label}},
    {rec_expr, "rec_expr", Where::function, 1, {O::tree}},
    {rec_switch_end, "rec_switch_end", Where::switch_table, 0, {}},
    {rec_const_object, "rec_const_object", Where::global, 3, {O::u8, O::space, O::symbol}},
    {rec_switch_table, "rec_switch_table", Where::function, 5, {O::u8, O::label, O::label, O::u16, O::u16}},
    {rec_space_name, "rec_space_name", Where::global, 1, {O::symbol}},
    {rec_used_name, "rec_used_name", Where::global, 1, {O::text8}},
    {rec_source_range, "rec_source_range", Where::function, 4, {O::u32, O::u16, O::u32, O::u16}},
    {rec_switch32, "rec_switch32", Where::function, 1, {O::label}},
    {rec_switch8, "rec_switch8", Where::function, 1, {O::label}},
    {rec_addr16, "rec_addr16", Where::global, 2, {O::symbol, O::u32}},
    {rec_loop_mark, "rec_loop_mark", Where::not_accepted, 2, {O::label, O::u8}},
    {rec_addr8, "rec_addr8", Where::global, 2, {O::symbol, O::u32}},
    {rec_space_object, "rec_space_object", Where::global, 3, {O::u8, O::space, O::symbol}},
    {rec_addr32, "rec_addr32", Where::global, 2, {O::symbol, O::u32}},
    {rec_equate, "rec_equate", Where::global, 3, {O::u8, O::symbol, O::u32}},
    {rec_asm_text, "rec_asm_text", Where::global, 1, {O::text8}},
    {rec_section, "rec_section", Where::global, 2, {O::space, O::cstring}},
    {rec_case_table, "rec_case_table", Where::switch_table, 1, {O::case_table}},
    {rec_case_list, "rec_case_list", Where::switch_table, 1, {O::case_list}},
    {rec_case_range, "rec_case_range", Where::switch_table, 3, {O::i32, O::u32, O::label}},
    {rec_ignored1, "rec_ignored1", Where::function, 0, {}},
    {rec_ignored2, "rec_ignored2", Where::function, 0, {}},
    {rec_end_object, "rec_end_object", Where::global, 0, {}},
    {rec_function_end, "rec_function_end", Where::ends_function, 0, {}},
    {rec_debug_label, "rec_debug_label", Where::global, 2, {O::u8, O::symbol}},
    {rec_debug_function, "rec_debug_function", Where::global, 2, {O::u8, O::symbol}},
    {rec_debug_file, "rec_debug_file", Where::global, 2, {O::u8, O::symbol}},
    {rec_local, "rec_local", Where::function, 3, {O::type, O::i32, O::u8}},
    {rec_locals_end, "rec_locals_end", Where::function, 1, {O::u32}},
    {rec_line_range, "rec_line_range", Where::global, 2, {O::u32, O::u32}},
    {rec_error_text, "rec_error_text", Where::global, 1, {O::text16}},
};

// Direct index by code for the reader's hot path.
struct CodeIndex {
  // A slot stays null when no table row uses its code, and the lookups return that null for an
  // unknown code. With 256 slots a uint8_t cannot index out of range.
  std::array<const RecordInfo *, 256> rec{};
  std::array<const TreeOpInfo *, 256> op{};
  CodeIndex() {
    for (const RecordInfo &r : records) rec[r.code] = &r;
    for (const TreeOpInfo &t : tree_ops) op[t.code] = &t;
  }
};
const CodeIndex &index() {
  static const CodeIndex idx;
  return idx;
}

std::string hex(unsigned v) {
  char b[16];
  snprintf(b, sizeof b, "0x%02x", v);
  return b;
}

}  // namespace

const TreeOpInfo *find_tree_op(uint8_t code) { return index().op[code]; }
const TreeOpInfo *find_tree_op(std::string_view name) {
  for (const TreeOpInfo &t : tree_ops)
    if (name == t.name) return &t;
  return nullptr;
}
const RecordInfo *find_record(uint8_t code) { return index().rec[code]; }
const RecordInfo *find_record(std::string_view name) {
  for (const RecordInfo &r : records)
    if (name == r.name) return &r;
  return nullptr;
}
const RecordInfo *record_table(size_t *count) {
  *count = sizeof records / sizeof records[0];
  return records;
}

// Tries each power of two in turn: 1 gives 1, 8 gives 4 and 64 gives 7, the largest code that fits
// three bits. Values such as 0, 3 or 128 match nothing and give 0, which TypeOperand::alignment
// reads as 1 byte.
uint8_t alignment_code(uint32_t a) {
  for (uint8_t c = 1; c <= 7; ++c)
    if (a == 1u << (c - 1)) return c;
  return 0;
}

double Operand::as_double() const {
  double d;
  static_assert(sizeof d == sizeof real_bits);
  std::memcpy(&d, &real_bits, sizeof d);
  return d;
}

const char *header_check_message(HeaderCheck c) {
  switch (c) {
    case HeaderCheck::bad_magic: return "bad intermediate file ";
    case HeaderCheck::bad_flags: return "bad flags for PPC target ";
    case HeaderCheck::bad_release: return "incompatible parser version ";
    case HeaderCheck::ok: break;
  }
  return "";
}

// Must skip the same characters as Writer::counted_string, which writes this number as the length
// and then filters the text itself. A mismatch would misplace everything that follows for the
// reader.
size_t counted_length(std::string_view text) {
  return size_t(std::count_if(text.begin(), text.end(), [](char c) { return c != '"'; }));
}

// ----- Reader -----------------------------------------------------------------------------------

void Reader::eof() { throw IntermediateError(tag_eof, in_.size(), "the file ends inside a record"); }
// Reports the cursor's present position, so callers that have read past the faulty item first seek
// back to its start.
void Reader::bad(const std::string &what) { throw IntermediateError(context_tag(), in_.offset(), what); }
// Compares with what remains instead of adding n to the offset, so a large n cannot overflow. It
// has to run before bytes are taken, so that a short file ends in the EOF error.
void Reader::need(size_t n) {
  if (in_.remaining() < n) eof();
}

uint8_t Reader::u8() {
  need(1);
  return in_.u8();
}
uint16_t Reader::u16() {
  need(2);
  return in_.u16le();
}
uint32_t Reader::u32() {
  need(4);
  return in_.u32le();
}

std::string Reader::counted_string() {
  size_t n = u8();
  need(n);
  return in_.bytes(n);
}

// The length counts the flags byte and the name but not the value standing between: length 5 is
// followed by two value bytes, one flags byte and four name characters. Length 1 is a named symbol
// with an empty name, distinct from length 0.
SymbolOperand Reader::symbol() {
  SymbolOperand s;
  size_t n = u8();
  s.value = u16();
  if (n == 0) return s;
  s.named = true;
  s.flags = u8();
  need(n - 1);
  s.name = in_.bytes(n - 1);
  return s;
}

// The class byte decides which fields follow, in the order space, pointee space, bit-field
// position, structure size. For example 0xBE is class 14 with alignment code 3 (4 bytes) and a
// space word, so a u16 and then a u32 follow.
TypeOperand Reader::type() {
  TypeOperand t;
  size_t at = in_.offset();
  uint8_t c = u8();
  t.cls = c & 0x0F;
  t.align_code = (c >> 4) & 7;
  t.has_space = (c & 0x80) != 0;
  if (t.cls < cls_schar || t.cls > cls_struct) {
    in_.seek(at);
    bad("bad type class " + hex(c));
  }
  if (t.align_code && t.cls != cls_struct) {
    in_.seek(at);
    bad("alignment bits on a type of class " + std::to_string(t.cls));
  }
  if (t.has_space) t.space = u16();
  if (t.cls == cls_pointer) t.pointee_space = u16();
  if (t.is_bit_field()) {
    t.bit_offset = u8();
    t.bit_width = u8();
    // The sum is computed as int, so two large bytes cannot wrap to a small total. Offset 24 with
    // width 8 ends at 32 and passes; offset 25 with width 8 is refused.
    if (t.bit_width == 0 || t.bit_width > 32 || t.bit_offset + t.bit_width > 32) {
      in_.seek(at);
      bad("bad bit-field position");
    }
  }
  if (t.cls == cls_struct) t.size = u32();
  return t;
}

ExpressionTree Reader::tree() {
  ExpressionTree t;
  // Most trees are a statement's few nodes: room for them at once spares the reallocations
  // (each moving every node's strings) that growing from one node would cost.
  t.nodes.reserve(16);
  t.root = tree_node(&t, 0);
  return t;
}

// Appends the node before its children, which gives prefix order, and returns its index for the
// parent to link. After the type come the left child, the middle one for op_cond, the text of the
// assembly operators and the right child; Writer::tree_node must keep this order.
int Reader::tree_node(ExpressionTree *t, int depth) {
  size_t at = in_.offset();
  // Tested before anything is read, so the file cannot drive the recursion deeper: the root has
  // depth 0, and a node at depth 256 is refused.
  if (depth >= max_tree_depth) bad("expression tree nested too deeply");
  uint8_t op = u8();
  if (!find_tree_op(op)) {
    in_.seek(at);
    bad("unknown tree operator " + hex(op));
  }
  // The node is addressed by index from here on, because a child's emplace_back may reallocate the
  // vector and leave a reference dangling.
  int me = int(t->nodes.size());
  t->nodes.emplace_back();
  t->nodes.back().op = op;
  TypeOperand ty = type();
  t->nodes[size_t(me)].type = ty;
  if (op == op_leaf) {
    SymbolOperand s = symbol();
    int32_t off = i32();
    uint8_t st = u8();
    uint8_t ind = u8();
    if (st > st_max || ind > 1) {
      in_.seek(at);
      bad("bad leaf storage or indirection");
    }
    TreeNode &n = t->nodes[size_t(me)];
    n.symbol = std::move(s);
    n.offset = off;
    n.storage = st;
    n.indirect = ind;
    return me;
  }
  int l = tree_node(t, depth + 1);
  t->nodes[size_t(me)].left = l;
  if (op == op_cond) {
    int m = tree_node(t, depth + 1);
    t->nodes[size_t(me)].middle = m;
  }
  if (tree_op_has_text(op)) {
    size_t at_text = in_.offset();
    size_t n = u8();
    need(n);
    std::string text = in_.bytes(n);
    // The code generator copies the text up to its NUL: one must end it.
    if (text.empty() || text.back() != '\0') {
      in_.seek(at_text);
      bad("assembly text without its terminating NUL");
    }
    t->nodes[size_t(me)].text = std::move(text);
  }
  if (tree_op_has_right(op)) {
    int r = tree_node(t, depth + 1);
    t->nodes[size_t(me)].right = r;
  }
  return me;
}

// Sets just the fields that belong to kind and appends to labels and entries, so o should be
// freshly constructed. next ensures this by clearing and resizing its operand list.
void Reader::read_operand(Opnd kind, Operand *o) {
  o->kind = kind;
  switch (kind) {
    case Opnd::u8: o->value = u8(); break;
    case Opnd::u16:
    case Opnd::space:
    case Opnd::label: o->value = u16(); break;
    case Opnd::u32:
    case Opnd::i32: o->value = u32(); break;
    case Opnd::symbol: o->symbol = symbol(); break;
    case Opnd::type: o->type = type(); break;
    case Opnd::tree: o->tree = tree(); break;
    case Opnd::cstring: o->text = counted_string(); break;
    case Opnd::text8: {
      size_t n = u8();
      need(n);
      o->text = in_.bytes(n);
      break;
    }
    case Opnd::text16: {
      size_t n = u16();
      need(n);
      o->text = in_.bytes(n);
      break;
    }
    case Opnd::real: {
      uint64_t lo = u32();
      uint64_t hi = u32();
      o->real_bits = lo | (hi << 32);
      break;
    }
    case Opnd::line_flag:
      o->value = u32();
      o->has_flag = o->value != 0;
      if (o->has_flag) o->flag = u8();
      break;
    case Opnd::case_table: {
      o->value = u16();
      o->first = i32();
      // Two bytes per label, checked before the reserve so that an inflated count fails before
      // memory is set aside for it.
      need(size_t(o->value) * 2);
      // The last value is first + n - 1, worked out in 64 bits. With first 2147483646, n = 2 ends
      // at INT32_MAX and passes while n = 3 is refused; an empty table skips the test.
      if (o->value && int64_t(o->first) + o->value - 1 > INT32_MAX)
        bad("case table runs past the largest value");
      o->labels.reserve(o->value);
      for (uint32_t i = 0; i < o->value; ++i) o->labels.push_back(u16());
      break;
    }
    case Opnd::case_list: {
      o->value = u16();
      need(size_t(o->value) * 6);
      o->entries.reserve(o->value);
      for (uint32_t i = 0; i < o->value; ++i) {
        int32_t v = i32();
        uint16_t l = u16();
        o->entries.push_back({v, l});
      }
      break;
    }
  }
}

// A wrong magic or rejected flags come back as a result, while a header cut short after a correct
// magic throws. Only ok and bad_release leave the cursor at the first record, so next may be
// called after those two alone.
HeaderCheck Reader::read_header(IntermediateHeader *h) {
  *h = IntermediateHeader{};
  // A file that does not start with the magic is not read any further (an analyser file, an
  // empty file, anything else).
  if (in_.at_end()) return HeaderCheck::bad_magic;
  h->magic = in_.u8();
  if (h->magic != magic) {
    h->analyser = h->magic == analyser_magic;
    // The flags byte is still judged: a reader reports both faults of such a header.
    if (!in_.at_end()) h->flags = in_.u8();
    return HeaderCheck::bad_magic;
  }
  h->flags = u8();
  h->option_bits = u8();
  h->release = u8();
  h->byte4 = u8();
  // Judged before the strings are read, so they stay empty on this return. The mask leaves bits 2
  // to 4 free: 0x0C passes, 0x0D does not.
  if (h->flags & rejected_flag_bits) return HeaderCheck::bad_flags;
  h->program_name = counted_string();
  h->version_text = counted_string();
  h->build_date = counted_string();
  for (;;) {
    std::string w = counted_string();
    if (w.empty()) break;
    // The terminator is looked for first, so exactly 4096 words are accepted and one more throws.
    if (h->option_words.size() >= max_option_words) bad("too many option words");
    h->option_words.push_back(std::move(w));
  }
  // Compared last, with the whole header consumed, so that a caller can report the release and
  // still read the records.
  return h->release == release ? HeaderCheck::ok : HeaderCheck::bad_release;
}

// The caller should stop at the first false: a code 0 has already been consumed, so another call
// would go on with the bytes behind it.
bool Reader::next(Record *rec) {
  rec->operands.clear();
  rec->offset = in_.offset();
  if (in_.at_end()) {
    if (table_state_) eof();
    return false;
  }
  uint8_t code = in_.u8();
  rec->code = code;
  if (code == 0) {
    if (table_state_) {
      in_.seek(rec->offset);
      bad("switch table not ended");
    }
    return false;
  }
  const RecordInfo *info = find_record(code);
  // Goes back to the code byte so that the error offset names the record, not the place where
  // decoding stopped. It does not return, because bad throws; the uses of info below rely on that.
  auto reject = [&](const char *why) {
    in_.seek(rec->offset);
    bad(std::string(why) + " " + hex(code));
  };
  if (!info) reject("unknown record code");
  // Inside a switch table only its own records may follow, in their order.
  if (table_state_) {
    // Allows any number of rec_case_table records, then any number of rec_case_range records, then
    // one rec_case_list and rec_switch_end. The list may be empty but not missing, because the end
    // record needs state 3. Global records such as rec_line are refused in between as well.
    bool ok = (code == rec_case_table && table_state_ == 1) ||
              (code == rec_case_range && table_state_ <= 2) ||
              (code == rec_case_list && table_state_ <= 2) ||
              (code == rec_switch_end && table_state_ == 3);
    if (!ok) reject("record out of place in a switch table:");
  } else {
    switch (info->where) {
      case Where::global: break;
      case Where::function:
        if (!in_function_) reject("function record outside a function:");
        break;
      case Where::starts_function:
        // A function ends at the next rec_function as well as at rec_function_end.
        break;
      case Where::ends_function:
        if (!in_function_) reject("function end outside a function:");
        break;
      case Where::switch_table: reject("switch table record outside a switch table:"); break;
      case Where::not_accepted: reject("record not accepted:"); break;
    }
  }
  rec->operands.resize(size_t(info->count));
  for (int i = 0; i < info->count; ++i) read_operand(info->operands[i], &rec->operands[size_t(i)]);

  // State changes only after all operands have decoded, so a fault inside the operands of a unit's
  // first rec_function still carries the NO FUNC tag.
  switch (code) {
    case rec_function: in_function_ = true; break;
    case rec_function_end: in_function_ = false; break;
    case rec_switch_table: {
      uint32_t sel = rec->operands[4].value;
      if (sel != 1 && sel != 2 && sel != 4) reject("bad selector size in");
      table_state_ = 1;
      break;
    }
    // The state stays 1, which lets another rec_case_table follow.
    case rec_case_table: break;
    case rec_case_range: {
      // The operands are the first value and the count: -5 with count 10 ends at 4. The 64-bit sum
      // keeps a count near 2^32 from wrapping.
      int64_t last = int64_t(rec->operands[0].as_i32()) + int64_t(rec->operands[1].value) - 1;
      if (rec->operands[1].value == 0 || last > INT32_MAX) reject("bad case range in");
      table_state_ = 2;
      break;
    }
    case rec_case_list: table_state_ = 3; break;
    case rec_switch_end: table_state_ = 0; break;
    case rec_int: {
      uint32_t n = rec->operands[0].value;
      if (n != 1 && n != 2 && n != 4) reject("bad size in");
      break;
    }
    case rec_real: {
      uint32_t n = rec->operands[0].value;
      if (n != 2 && n != 4 && n != 8) reject("bad size in");
      break;
    }
    case rec_object:
    case rec_const_object:
    case rec_space_object:
      if (rec->operands[0].value > 2) reject("bad alignment in");
      break;
    case rec_asm_text:
      if (rec->operands[0].text.empty()) reject("empty text in");
      break;
    case rec_local: {
      uint32_t reg = rec->operands[2].value;
      // Accepts 0, or st_register plus a code from 1 to 7, that is 5 to 11.
      if (reg != 0 && (reg < st_register + 1 || reg > st_max)) reject("bad register in");
      break;
    }
    default: break;
  }
  return true;
}

// bad_release does not stop the reading, so the result matters even when records are present.
// Records are appended to those already in unit, and after a throw the ones read so far remain
// there.
HeaderCheck read_unit(std::string_view bytes, Unit *unit) {
  Reader r(bytes);
  HeaderCheck c = r.read_header(&unit->header);
  if (c == HeaderCheck::bad_magic || c == HeaderCheck::bad_flags) return c;
  Record rec;
  while (r.next(&rec)) unit->records.push_back(std::move(rec));
  return c;
}

// ----- Writer -----------------------------------------------------------------------------------

bool Writer::header(const IntermediateHeader &h) {
  if (h.analyser) {
    u8(h.magic);
    u8(h.flags);
    return true;
  }
  u8(h.magic);
  u8(h.flags);
  u8(h.option_bits);
  u8(h.release);
  u8(h.byte4);
  // The && stops at the first string that does not fit, yet the option words are still appended. A
  // false result therefore leaves an incomplete header in the buffer.
  bool ok = counted_string(h.program_name) && counted_string(h.version_text) &&
            counted_string(h.build_date);
  for (const std::string &w : h.option_words)
    if (!w.empty()) ok = counted_string(w) && ok;
  u8(0);
  return ok;
}

// Quotes do not count towards the limit: 257 characters, two of them quotes, give length 255 and
// fit. Reading back does not restore them.
bool Writer::counted_string(std::string_view text) {
  size_t n = counted_length(text);
  if (n > max_text) return false;
  u8(uint32_t(n));
  for (char c : text)
    if (c != '"') out_.push_back(c);
  return true;
}

bool Writer::symbol(const SymbolOperand &s) {
  if (!s.named) {
    u8(0);
    u16(s.value);
    return true;
  }
  // The extra 1 is the flags byte, which the length includes.
  if (s.name.size() + 1 > max_text) return false;
  u8(uint32_t(s.name.size() + 1));
  u16(s.value);
  u8(s.flags);
  raw(s.name);
  return true;
}

void Writer::type(const TypeOperand &t) {
  u8(t.class_byte());
  if (t.has_space) u16(t.space);
  if (t.cls == cls_pointer) u16(t.pointee_space);
  if (t.is_bit_field()) {
    u8(t.bit_offset);
    u8(t.bit_width);
  }
  if (t.cls == cls_struct) u32(t.size);
}

// Keeps double quotes, unlike counted_string, so the text reads back byte for byte.
bool Writer::text8(std::string_view text) {
  if (text.size() > max_text) return false;
  u8(uint32_t(text.size()));
  raw(text);
  return true;
}

bool Writer::tree(const ExpressionTree &t) { return t.root >= 0 && tree_node(t, t.root, 0); }

bool Writer::tree_node(const ExpressionTree &t, int i, int depth) {
  // A missing child (-1) is refused here, so a node must have every link set that its operator
  // calls for.
  if (i < 0 || size_t(i) >= t.nodes.size() || depth >= tree_depth_limit) return false;
  const TreeNode &n = t.at(i);
  u8(n.op);
  type(n.type);
  if (n.op == op_leaf) {
    bool ok = symbol(n.symbol);
    i32(n.offset);
    u8(n.storage);
    u8(n.indirect);
    return ok;
  }
  bool ok = tree_node(t, n.left, depth + 1);
  // The recursive call stands before && ok so that it runs even after an earlier failure, while
  // the result stays false.
  if (n.op == op_cond) ok = tree_node(t, n.middle, depth + 1) && ok;
  if (tree_op_has_text(n.op)) ok = text8(n.text) && ok;
  if (tree_op_has_right(n.op)) ok = tree_node(t, n.right, depth + 1) && ok;
  return ok;
}

bool Writer::operand(const Operand &o) {
  switch (o.kind) {
    case Opnd::u8: u8(o.value); return o.value <= 0xFF;
    case Opnd::u16:
    case Opnd::space:
    case Opnd::label: u16(o.value); return o.value <= 0xFFFF;
    case Opnd::u32:
    case Opnd::i32: u32(o.value); return true;
    case Opnd::symbol: return symbol(o.symbol);
    case Opnd::type: type(o.type); return true;
    case Opnd::tree: return tree(o.tree);
    case Opnd::cstring: return counted_string(o.text);
    case Opnd::text8: return text8(o.text);
    case Opnd::text16:
      if (o.text.size() > 0xFFFF) return false;
      u16(uint32_t(o.text.size()));
      raw(o.text);
      return true;
    case Opnd::real:
      u32(uint32_t(o.real_bits));
      u32(uint32_t(o.real_bits >> 32));
      return true;
    // The value alone decides whether a flag byte follows, as in the reader; has_flag is not
    // consulted.
    case Opnd::line_flag:
      u32(o.value);
      if (o.value) u8(o.flag);
      return true;
    // The count comes from the vector, not from value, so changing the labels of a decoded record
    // needs no matching change to value. case_list works the same way.
    case Opnd::case_table:
      if (o.labels.size() > 0xFFFF) return false;
      u16(uint32_t(o.labels.size()));
      i32(o.first);
      for (uint16_t l : o.labels) u16(l);
      return true;
    case Opnd::case_list:
      if (o.entries.size() > 0xFFFF) return false;
      u16(uint32_t(o.entries.size()));
      for (const CaseEntry &e : o.entries) {
        i32(e.value);
        u16(e.label);
      }
      return true;
  }
  return false;
}

// The layout follows the kind in each operand and is not compared with the record table, so a
// hand-built record must list its operands as the table does. The code byte goes first, so a false
// result leaves part of the record in the buffer.
bool Writer::record(const Record &r) {
  u8(r.code);
  bool ok = true;
  for (const Operand &o : r.operands) ok = operand(o) && ok;
  return ok;
}

}  // namespace ifile
