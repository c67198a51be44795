#include "debugtools/kyelf/thumb_map.h"

namespace kyelf {

namespace {

// Thumb halfword patterns the sweep acts on.
constexpr bool is_wide_prefix(uint16_t h) { return (h >> 11) >= 0x1D; }
constexpr bool is_bl(uint16_t h1, uint16_t h2) { return (h1 & 0xF800) == 0xF000 && (h2 & 0xD000) == 0xD000; }
constexpr bool is_ldr_literal(uint16_t h) { return (h & 0xF800) == 0x4800; }
constexpr bool is_cmp_r0_immediate(uint16_t h) { return (h & 0xFF00) == 0x2800; }
constexpr bool is_cmp_r0_r1(uint16_t h) { return h == 0x4288; }
constexpr bool is_ldr_r1_literal(uint16_t h) { return (h & 0xFF00) == 0x4900; }
constexpr bool is_bhs(uint16_t h) { return (h & 0xFF00) == 0xD200; }

uint32_t bl_target(uint32_t at, uint16_t h1, uint16_t h2) {
  uint32_t s = (h1 >> 10) & 1;
  uint32_t i1 = ~((h2 >> 13) ^ s) & 1;
  uint32_t i2 = ~((h2 >> 11) ^ s) & 1;
  uint32_t offset = (s << 24) | (i1 << 23) | (i2 << 22) | (uint32_t(h1 & 0x3FF) << 12) | (uint32_t(h2 & 0x7FF) << 1);
  if (s) offset |= 0xFE000000u;  // sign-extend the 25-bit offset
  return at + 4 + offset;
}

struct Sweep {
  const std::string &bytes;
  uint32_t base;
  std::vector<bool> data;  // one flag per halfword

  uint32_t end() const { return base + uint32_t(bytes.size()); }
  bool inside(uint32_t address, uint32_t length) const {
    return address >= base && address - base <= bytes.size() && length <= bytes.size() - (address - base);
  }
  uint16_t half(uint32_t address) const {
    uint32_t k = address - base;
    return uint16_t(uint8_t(bytes[k]) | uint8_t(bytes[k + 1]) << 8);
  }
  uint32_t word(uint32_t address) const { return half(address) | uint32_t(half(address + 2)) << 16; }
  void mark(uint32_t address, uint32_t length) {
    if (!inside(address, length)) return;
    for (uint32_t k = (address - base) / 2; k < (address - base + length + 1) / 2 && k < data.size(); ++k) data[k] = true;
  }
  bool is_data(uint32_t address) const { return data[(address - base) / 2]; }

  // The number of halfword entries of the table behind a `bl c_jtab` at `at`: the code in front
  // of the call is "cmp r0,#n" (or "ldr r1,=n; cmp r0,r1") and "bhs O".
  uint32_t jump_table_entries(uint32_t at) const {
    if (at < base + 4 || !is_bhs(half(at - 2))) return 0;
    uint16_t cmp = half(at - 4);
    if (is_cmp_r0_immediate(cmp)) return cmp & 0xFF;
    if (is_cmp_r0_r1(cmp) && at >= base + 6 && is_ldr_r1_literal(half(at - 6))) {
      uint32_t literal = ((at - 6 + 4) & ~3u) + (half(at - 6) & 0xFF) * 4;
      if (inside(literal, 4)) return word(literal);
    }
    return 0;
  }
};

}  // namespace

ThumbMap map_thumb_segment(const ThumbSegment &segment, uint32_t jump_table_routine,
                           const std::function<bool(uint32_t)> &is_code_address) {
  ThumbMap map;
  const std::string &bytes = *segment.bytes;
  Sweep sw{bytes, segment.address, std::vector<bool>((bytes.size() + 1) / 2, false)};
  if (bytes.size() < 2) {
    map.runs.push_back(CodeRun{segment.address, bytes.size() != 0});
    return map;
  }

  if (segment.vector_table) {
    // Stack pointer, reset and the six fixed handlers with the check word, then the interrupt
    // vectors for as long as the words look like them.
    uint32_t at = segment.address;
    for (int k = 0; k < 8 && sw.inside(at, 4); ++k, at += 4) sw.mark(at, 4);
    for (; sw.inside(at, 4); at += 4) {
      uint32_t w = sw.word(at);
      if (w != 0 && !((w & 1) && is_code_address(w - 1))) break;
      sw.mark(at, 4);
    }
  }

  // Pools and tables always lie ahead of the instruction that names them, so one forward pass
  // has marked them by the time it reaches them.
  for (uint32_t at = segment.address; sw.inside(at, 2);) {
    if (sw.is_data(at)) {
      at += 2;
      continue;
    }
    uint16_t h = sw.half(at);
    if (is_wide_prefix(h) && sw.inside(at, 4)) {
      uint16_t h2 = sw.half(at + 2);
      if (is_bl(h, h2)) {
        uint32_t target = bl_target(at, h, h2);
        map.call_targets.insert(target);
        if (jump_table_routine != 0 && target == jump_table_routine)
          sw.mark(at + 4, 2 * sw.jump_table_entries(at));
      }
      at += 4;
      continue;
    }
    if (is_ldr_literal(h)) sw.mark(((at + 4) & ~3u) + (h & 0xFF) * 4, 4);
    at += 2;
  }

  for (size_t k = 0; k < sw.data.size(); ++k) {
    if (k == 0 || sw.data[k] != sw.data[k - 1])
      map.runs.push_back(CodeRun{segment.address + uint32_t(2 * k), bool(sw.data[k])});
  }
  return map;
}

}  // namespace kyelf
