/*
 * Reads debug records out of a byte view, with each access checked before memory is touched. The
 * free readers build records from DebugSection's byte, word, type_word and text, and a failed
 * check throws through them, so no partial record is returned. Most links stay plain offsets for
 * the caller to follow; a module's path and a function chain are followed here. Once use_window is
 * called, even const reads move the shared window, so the order of reads can decide whether a text
 * is accepted.
 */
#include "formats/debug_info.h"

#include <algorithm>
#include <set>

namespace debuginfo {

namespace {

// find_base_type hands out pointers into this vector, so it has to stay unchanged while the
// program runs.
const std::vector<BaseTypeRow> base_types = {
    {1, "_Bool", 1},
    {8, "signed char", 1},
    {9, "char", 1},
    {10, "unsigned char", 1},
    {11, "char bitfield", 1},
    {12, "signed char bitfield", 1},
    {16, "short", 2},
    {17, "unsigned short", 2},
    {18, "short bitfield", 2},
    {19, "signed short bitfield", 2},
    {24, "int", 2},
    {25, "bitfield", 2},
    {26, "unsigned int", 2},
    {27, "signed bitfield", 2},
    {32, "long", 4},
    {33, "unsigned long", 4},
    {34, "long bitfield", 4},
    {35, "signed long bitfield", 4},
    {40, "float", 4},
    {41, "double", 8},
    {42, "long double", 8},
    {43, "short float", 2},
    {44, "short _Fract", 2},
    {45, "long _Fract", 4},
    {48, "long long", 8},
    {49, "unsigned long long", 8},
    {64, "pointer to", 2},
    {65, "array", 0},
    {72, "struct", 0},
    {73, "union", 0},
    {74, "enum", 0},
    {75, "(char) enum", 1},
    {76, "(short) enum", 2},
    {77, "(int) enum", 2},
    {78, "(long) enum", 4},
    {80, "void", 0},
    {88, "label", 0},
};

// The longest result, "0x" with eight digits and the NUL, takes 11 of the 16 bytes.
std::string hex(uint32_t v) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%x", v);
  return buf;
}

}  // namespace

const std::vector<BaseTypeRow> &base_type_table() { return base_types; }

const BaseTypeRow *find_base_type(uint8_t code) {
  for (const BaseTypeRow &row : base_types)
    if (row.code == code) return &row;
  return nullptr;
}

// Counts up to the first empty level: 0x60000018 holds pointer, then function, and gives 2. The
// limit matters because level 12 would shift into the base code bits.
int derivation_count(uint32_t type_word) {
  int n = 0;
  while (n < max_derivations && derivation(type_word, n) != drv_none) ++n;
  return n;
}

void DebugSection::need(uint32_t offset, uint32_t length, const char *what) const {
  // Compares with the bytes left rather than adding: offset 0xFFFFFFFC plus 4 would wrap to 0 and
  // pass. The throw comes before request, so a bad offset does not move the window.
  if (offset > data_.size() || length > data_.size() - offset)
    throw FormatError(std::string(what) + " at " + hex(offset) + " lies outside the .debug data (" +
                      hex(size()) + " bytes)");
  request(offset, length);
}

// The zero length makes the next read place the window afresh. A size of 0 turns windowing off
// again.
void DebugSection::use_window(uint32_t size, uint32_t text_request) {
  window_size_ = size;
  text_request_ = text_request;
  window_start_ = 0;
  window_length_ = 0;
}

// Offsets are below the section size, which fits 32 bits, so the sums are taken in 64 bits only
// to keep a request near the end from wrapping.
void DebugSection::request(uint32_t offset, uint32_t length) const {
  if (window_size_ == 0) return;
  // The end test is strict: with a window of 512 bytes at 0, a word at 508 ends exactly at 512 and
  // still moves the window to 508.
  if (window_start_ <= offset && uint64_t(offset) + length < uint64_t(window_start_) + window_length_) return;
  window_start_ = offset;
  window_length_ = std::min<uint32_t>(window_size_, size() - offset);
}

uint8_t DebugSection::byte(uint32_t offset) const {
  need(offset, 1, "byte");
  return uint8_t(data_[offset]);
}

uint32_t DebugSection::word(uint32_t offset) const {
  need(offset, 4, "word");
  // Assembled byte by byte, since records are unpadded and a word may start at any offset.
  const auto *p = reinterpret_cast<const uint8_t *>(data_.data()) + offset;
  if (big_endian_) return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint32_t DebugSection::type_word(uint32_t offset) const {
  need(offset, 4, "type word");
  const auto *p = reinterpret_cast<const uint8_t *>(data_.data()) + offset;
  return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

std::string DebugSection::text(uint32_t offset, size_t max) const {
  // In window mode max is ignored; the window's end is the limit instead.
  if (window_size_ != 0) {
    if (offset >= data_.size()) need(offset, 1, "text");
    request(offset, text_request_);
    // The view is cut only at its end, so positions found in it are still section offsets.
    std::string_view window = data_.substr(0, size_t(window_start_) + window_length_);
    size_t end = window.find('\0', offset);
    if (end == std::string_view::npos) throw TextTooLong("text at " + hex(offset) + " does not end within the window");
    return std::string(data_.substr(offset, end - offset));
  }
  need(offset, 1, "text");
  size_t end = data_.find('\0', offset);
  if (end == std::string_view::npos) throw TextTooLong("text at " + hex(offset) + " is not ended");
  // The NUL counts towards the limit: with max 512, the longest accepted text has 511 characters.
  if (end - offset >= max) throw TextTooLong("string too long at " + hex(offset));
  return std::string(data_.substr(offset, end - offset));
}

Module read_module(const DebugSection &s, uint32_t offset) {
  Module m;
  m.offset = offset;
  m.path_offset = s.word(offset);
  m.functions = s.word(offset + 4);
  m.path = s.text(m.path_offset);
  // The language byte follows the path's NUL: a 7-character path at 40 has its NUL at 47 and the
  // language at 48.
  m.language = s.byte(uint32_t(m.path_offset + m.path.size() + 1));
  return m;
}

// A closing record is read with the same layout, so it too needs 32 bytes inside the section. The
// record's last word, at offset 32, is skipped.
Function read_function(const DebugSection &s, uint32_t offset) {
  Function f;
  f.offset = offset;
  f.next = s.word(offset);
  f.module = s.word(offset + 4);
  f.name = s.word(offset + 8);
  f.first_line = s.word(offset + 12);
  f.last_line = s.word(offset + 16);
  f.type = s.type_word(offset + 20);
  f.aux = s.word(offset + 24);
  f.locals = s.word(offset + 28);
  return f;
}

NameBlock read_name_block(const DebugSection &s, uint32_t offset) {
  NameBlock b;
  b.name = s.text(offset);
  uint32_t at = uint32_t(offset + b.name.size() + 1);
  b.storage_class = s.byte(at);
  // Other classes have no such word, and reading it would take bytes of whatever follows;
  // home_offset stays 0 for them.
  if (has_home_offset(b.storage_class)) b.home_offset = s.word(at + 1);
  return b;
}

std::vector<Entry> read_entry_list(const DebugSection &s, uint32_t offset) {
  std::vector<Entry> list;
  // Each entry advances by 16 bytes and every read is bounded by the section, so an
  // unterminated list ends with an error at the section's end.
  for (uint32_t at = offset;; at += entry_record_size) {
    Entry e;
    e.offset = at;
    e.name = s.word(at);
    // The end mark is a single word, so the other three fields must not be read before this test.
    if (e.name == 0) break;
    e.value = s.word(at + 4);
    e.type = s.type_word(at + 8);
    e.aux = s.word(at + 12);
    list.push_back(e);
  }
  return list;
}

Struct read_struct(const DebugSection &s, uint32_t offset, bool with_size) {
  Struct st;
  st.tag = s.word(offset);
  st.members = read_entry_list(s, offset + 4);
  // Skips the tag, the members and the list's 0 word: with two members at offset 100, the size is
  // at 100 + 4 + 32 + 4 = 140. Enumerations carry no size, so with_size has to be false for them.
  if (with_size) st.size = s.word(uint32_t(offset + 4 + entry_record_size * st.members.size() + 4));
  return st;
}

std::vector<Function> read_function_chain(const DebugSection &s, uint32_t first) {
  std::vector<Function> chain;
  std::set<uint32_t> seen;
  for (uint32_t at = first;;) {
    // Without the set, a next offset pointing back would grow the chain until memory ran out.
    if (!seen.insert(at).second) throw FormatError("function chain loops at " + hex(at));
    Function f = read_function(s, at);
    chain.push_back(f);
    // Tested after the push, so the closing record is in the result and the chain is never empty.
    if (f.next == 0) break;
    at = f.next;
  }
  return chain;
}

}  // namespace debuginfo
