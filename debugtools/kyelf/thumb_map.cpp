#include "debugtools/kyelf/thumb_map.h"

#include <initializer_list>
#include <string_view>

#include "formats/thumb_isa.h"

namespace kyelf {

namespace {

// A 32-bit Thumb instruction starts with one of these halfwords; anything else is 16 bits.
constexpr bool is_wide_prefix(uint16_t h) { return (h >> 11) >= 0x1D; }

// The bits an operand of a class occupies, counted from its field's position.
struct FieldBits {
  uint8_t cls;
  uint32_t bits;
};
constexpr FieldBits kFieldBits[] = {
    {kOpLowRegister, 0x7},
    {kOpImm8, 0xFF},
    {kOpPcLiteral, 0xFF},
    {kOpBranch8, 0xFF},
    {kOpBranchLink, 0x07FF2FFF},  // both halfwords: the offset, J1, J2 and the sign
};

uint32_t field_bits(uint8_t cls) {
  for (const FieldBits &f : kFieldBits)
    if (f.cls == cls) return f.bits;
  return 0;
}

// One instruction form the sweep acts on, taken from the row the assembler encodes it with:
// operands given a value are part of the pattern, the others are free and can be read back.
struct Form {
  uint32_t opcode = 1;  // a form whose row is missing matches nothing
  uint32_t mask = 0;
  uint8_t shift[2] = {0, 0};  // the free operands' fields, in order
  uint32_t bits[2] = {0, 0};

  bool matches(uint32_t word) const { return (word & mask) == opcode; }
  uint32_t operand(uint32_t word, int k) const { return (word >> shift[k]) & bits[k]; }
};

struct Operand {
  uint8_t cls;
  int value;  // -1: free
};

Form find_form(std::string_view mnemonic, std::initializer_list<Operand> operands) {
  Form form;
  const int m = find_mnemonic(mnemonic);
  if (m < 0) return form;
  for (int r = 0; r < kMnemonics[m].row_count; ++r) {
    const MnemonicRow &row = kRows[kMnemonics[m].first_row + r];
    size_t i = 0;
    for (const Operand &o : operands) {
      if (i >= sizeof row.cls || row.cls[i] != o.cls) break;
      ++i;
    }
    if (i != operands.size() || (i < sizeof row.cls && row.cls[i] != kOpNone)) continue;
    form.opcode = row.opcode;
    form.mask = row.opcode > 0xFFFF ? 0xFFFFFFFFu : 0xFFFFu;
    const OperandFieldDesc &desc = kOperandFieldDescs[row.field_desc];
    int free = 0;
    i = 0;
    for (const Operand &o : operands) {
      const uint8_t at = desc.pair[i++].bit;
      const uint32_t bits = field_bits(o.cls);
      if (o.value >= 0) {
        form.opcode |= uint32_t(o.value) << at;
      } else {
        form.mask &= ~(bits << at);
        if (free < 2) {
          form.shift[free] = at;
          form.bits[free++] = bits;
        }
      }
    }
    return form;
  }
  return form;
}

// The forms, from the instruction library.
struct Forms {
  Form bl = find_form("bl", {{kOpBranchLink, -1}});
  Form ldr_literal = find_form("ldr", {{kOpLowRegister, -1}, {kOpPcLiteral, -1}});
  Form ldr_r1_literal = find_form("ldr", {{kOpLowRegister, 1}, {kOpPcLiteral, -1}});
  Form cmp_r0_immediate = find_form("cmp", {{kOpLowRegister, 0}, {kOpImm8, -1}});
  Form cmp_r0_r1 = find_form("cmp", {{kOpLowRegister, 0}, {kOpLowRegister, 1}});
  Form bhs = find_form("bhs", {{kOpBranch8, -1}});
};

const Forms &forms() {
  static const Forms f;
  return f;
}

uint32_t bl_target(uint32_t at, uint16_t h1, uint16_t h2) {
  uint32_t s = (h1 >> 10) & 1;
  uint32_t i1 = ~((h2 >> 13) ^ s) & 1;
  uint32_t i2 = ~((h2 >> 11) ^ s) & 1;
  uint32_t offset = (s << 24) | (i1 << 23) | (i2 << 22) | (uint32_t(h1 & 0x3FF) << 12) | (uint32_t(h2 & 0x7FF) << 1);
  if (s) offset |= 0xFE000000u;  // sign-extend the 25-bit offset
  return at + 4 + offset;
}

struct Sweep {
  std::string_view bytes;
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
    const Forms &f = forms();
    if (at < base + 4 || !f.bhs.matches(half(at - 2))) return 0;
    uint16_t cmp = half(at - 4);
    if (f.cmp_r0_immediate.matches(cmp)) return f.cmp_r0_immediate.operand(cmp, 0);
    if (f.cmp_r0_r1.matches(cmp) && at >= base + 6 && f.ldr_r1_literal.matches(half(at - 6))) {
      uint32_t literal = ((at - 6 + 4) & ~3u) + f.ldr_r1_literal.operand(half(at - 6), 0) * 4;
      if (inside(literal, 4)) return word(literal);
    }
    return 0;
  }
};

}  // namespace

ThumbMap map_thumb_segment(const ThumbSegment &segment, uint32_t jump_table_routine,
                           const std::function<bool(uint32_t)> &is_code_address) {
  std::string_view bytes = segment.bytes;
  if (bytes.size() < 2) return ThumbMap(segment.address, std::vector<bool>(1, bytes.size() != 0));
  Sweep sw{bytes, segment.address, std::vector<bool>((bytes.size() + 1) / 2, false)};
  std::unordered_set<uint32_t> call_targets;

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

  const Forms &f = forms();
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
      if (f.bl.matches(uint32_t(h) << 16 | h2)) {
        uint32_t target = bl_target(at, h, h2);
        call_targets.insert(target);
        if (jump_table_routine != 0 && target == jump_table_routine)
          sw.mark(at + 4, 2 * sw.jump_table_entries(at));
      }
      at += 4;
      continue;
    }
    if (f.ldr_literal.matches(h)) sw.mark(((at + 4) & ~3u) + f.ldr_literal.operand(h, 1) * 4, 4);
    at += 2;
  }

  ThumbMap map(segment.address, std::move(sw.data));
  map.call_targets = std::move(call_targets);
  return map;
}

}  // namespace kyelf
