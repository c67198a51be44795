// Checked reading and plain writing of the byte layouts of the tool set's files.
//
// Every count, offset and index read from a file goes through a ByteCursor: a read past the end
// does not touch memory outside the buffer; it sets the cursor's failed flag and yields 0, so a
// reader can check once after a group of reads and report one clear diagnostic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class ByteCursor {
 public:
  ByteCursor() = default;
  ByteCursor(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  explicit ByteCursor(std::string_view bytes)
      : data_(reinterpret_cast<const uint8_t *>(bytes.data())), size_(bytes.size()) {}

  size_t size() const { return size_; }
  size_t offset() const { return pos_; }
  size_t remaining() const { return pos_ <= size_ ? size_ - pos_ : 0; }
  bool failed() const { return failed_; }
  bool at_end() const { return pos_ >= size_; }

  // Moves to an absolute offset; an offset past the end fails the cursor.
  bool seek(size_t offset) {
    if (offset > size_) return fail();
    pos_ = offset;
    return true;
  }
  bool skip(size_t n) { return n <= remaining() ? (pos_ += n, true) : fail(); }

  // True when [offset, offset + length) lies inside the buffer (no overflow on huge values).
  bool contains(uint64_t offset, uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }

  uint8_t u8() { return need(1) ? data_[pos_++] : 0; }
  uint16_t u16be() { return need(2) ? advance(2, (data_[pos_] << 8) | data_[pos_ + 1]) : 0; }
  uint16_t u16le() { return need(2) ? advance(2, data_[pos_] | (data_[pos_ + 1] << 8)) : 0; }
  uint32_t u32be() {
    if (!need(4)) return 0;
    const uint8_t *p = data_ + pos_;
    pos_ += 4;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  }
  uint32_t u32le() {
    if (!need(4)) return 0;
    const uint8_t *p = data_ + pos_;
    pos_ += 4;
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  }
  // n raw bytes as a string ("" and failed when fewer remain).
  std::string bytes(size_t n) {
    if (!need(n)) return {};
    std::string s(reinterpret_cast<const char *>(data_ + pos_), n);
    pos_ += n;
    return s;
  }
  // A pointer to n bytes inside the buffer, or null (and failed) when fewer remain.
  const uint8_t *view(size_t n) {
    if (!need(n)) return nullptr;
    const uint8_t *p = data_ + pos_;
    pos_ += n;
    return p;
  }

  bool fail() {
    failed_ = true;
    pos_ = size_;
    return false;
  }

 private:
  bool need(size_t n) { return (!failed_ && n <= remaining()) || fail(); }
  template <class T>
  T advance(size_t n, T v) {
    pos_ += n;
    return v;
  }

  const uint8_t *data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool failed_ = false;
};

// Appending writers for the same layouts.
inline void put_u8(std::string &out, uint32_t v) { out.push_back(char(v & 0xFF)); }
inline void put_u16be(std::string &out, uint32_t v) {
  out.push_back(char((v >> 8) & 0xFF));
  out.push_back(char(v & 0xFF));
}
inline void put_u16le(std::string &out, uint32_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char((v >> 8) & 0xFF));
}
inline void put_u32be(std::string &out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(char((v >> s) & 0xFF));
}
inline void put_u32le(std::string &out, uint32_t v) {
  for (int s = 0; s <= 24; s += 8) out.push_back(char((v >> s) & 0xFF));
}
// Overwrites a big-endian word at an offset already written.
inline void patch_u32be(std::string &out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}
