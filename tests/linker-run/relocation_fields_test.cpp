// Processor relocation fields. The Cortex-M expectations are the bytes GNU as produces for the
// same instructions and offsets (arm-none-eabi-as -mcpu=cortex-m3), so every immediate bit of
// the Thumb-2 forms is checked against the architecture rather than against our own reading.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "linker/processor_fields.h"

namespace {

// One row of the encoding table. `k` has meaning only together with the processor type: k 1 is a
// four-byte field under type 14 but a single byte under type 10. A row sets either `after` or
// `error` and leaves the other null, and the test picks its branch by `error`.
struct FieldCase {
  const char *what;
  int type, variant, k;
  const char *before;  // field bytes in hex
  // Kept apart so that a row can tell them from each other: the 3/8 rounded high half has value 0
  // and physical 0x12348000, so its 0x1235 comes from the physical address, raised by one because
  // bit 15 is set.
  uint32_t value, physical;
  const char *after;  // expected bytes, or null when `error` is expected
  const char *error;
};

// Takes digits in pairs, in memory order, and drops an odd last digit. "fff7" gives the bytes 0xFF
// 0xF7, which a little-endian Thumb halfword reads as 0xF7FF.
std::string hex_bytes(const char *hex) {
  std::string out;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) out.push_back(char(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  return out;
}

// The digits must stay lower case because results are compared as text with the table's strings.
// Walking as unsigned char keeps a byte such as 0xF8 from becoming a negative index.
std::string to_hex(const std::string &b) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : b) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// Several limits are tested from both sides, such as 0xFFFFFE and 0x1000000 for BL. For BL +0x1000
// the low eleven bits of offset / 2 are 0 and the next ten are 1, giving the halfwords 0xF001
// 0xF800. For the type 9 bit address, 0x21 with 5 already in the field gives (0x21 - 0x20) * 8 + 5
// = 0x0d.
const FieldCase cases[] = {
    // BL: every case starts from another offset's encoding, so stale bits would show.
    {"bl +0x1000", 14, 0, 1, "fff7feff", 0x1000, 0, "01f000f8", nullptr},
    {"bl -4", 14, 0, 1, "01f000f8", uint32_t(-4), 0, "fff7feff", nullptr},
    {"bl largest forward", 14, 0, 1, "01f000f8", 0xFFFFFE, 0, "fff3ffd7", nullptr},
    {"bl largest backward", 14, 0, 1, "01f000f8", uint32_t(-0x1000000), 0, "00f400d0", nullptr},
    {"b.w keeps its opcode bits", 14, 0, 1, "fff7febf", 0x1000, 0, "01f000b8", nullptr},
    {"bl one past the range", 14, 0, 1, "01f000f8", 0x1000000, 0, nullptr, "branch address too large"},
    {"bl odd offset", 14, 0, 1, "01f000f8", 0x1001, 0, nullptr, "misaligned address"},
    // B<cond>.W keeps its condition.
    {"bne.w largest forward", 14, 0, 2, "40f00080", 0xFFFFE, 0, "7ff0ffaf", nullptr},
    {"beq.w largest backward", 14, 0, 2, "00f00080", uint32_t(-0x100000), 0, "00f40080", nullptr},
    {"bgt.w", 14, 0, 2, "00f30080", 0x12344, 0, "12f3a281", nullptr},
    {"bcond odd", 14, 0, 2, "00f00080", 3, 0, nullptr, "odd address"},
    {"bcond too far", 14, 0, 2, "00f00080", 0x100000, 0, nullptr, "branch address too large"},
    // Immediates; MOVW/MOVT take the physical value, the others the value itself.
    {"ldr.w offset", 14, 0, 3, "d6f80050", 0xFFF, 0, "d6f8ff5f", nullptr},
    {"ldr.w offset too large", 14, 0, 3, "d6f80050", 0x1000, 0, nullptr, "offset too large"},
    {"movt physical high half", 14, 0, 4, "c0f20002", 0x99990000, 0x12340000, "c1f23422", nullptr},
    {"movw physical low half", 14, 0, 5, "40f20001", 0x9999, 0x1234ABCD, "4af6cd31", nullptr},
    {"imm16", 14, 0, 6, "40f20001", 0xABCD, 0, "4af6cd31", nullptr},
    {"imm16 too large", 14, 0, 6, "40f20001", 0x10000, 0, nullptr, "value too large"},
    {"addw imm12", 14, 0, 7, "04f20003", 0xFFF, 0, "04f6ff73", nullptr},
    {"addw imm12 too large", 14, 0, 7, "04f20003", 0x1000, 0, nullptr, "constant too large"},
    {"unknown Thumb field", 14, 0, 8, "00f000f8", 0, 0, nullptr, "bad reloc code"},
    // Other processor numbers, a few rows each.
    {"type 12 halved signed word", 12, 0, 2, "0000", uint32_t(-4), 0, "feff", nullptr},
    {"type 12 short address", 12, 0, 15, "c0aa", 63, 0, "ffaa", nullptr},
    {"type 12 short address too large", 12, 0, 15, "c0aa", 64, 0, nullptr, "short address too large"},
    {"type 3/8 branch", 3, 8, 1, "48000001", 0x1234, 0, "48001235", nullptr},
    {"type 3/8 rounded high half", 3, 8, 3, "3c600000", 0, 0x12348000, "3c601235", nullptr},
    {"type 9 2K page", 9, 0, 0, "01", 0x7E0, 0, "e1", nullptr},
    {"type 9 bit address", 9, 0, 2, "05", 0x21, 0, "0d", nullptr},
    {"type 10 callt", 10, 0, 1, "00", 0x42, 0, "02", nullptr},
    {"type 10 callt odd", 10, 0, 1, "00", 0x43, 0, nullptr, "bad callt address"},
    {"type 6 bit in the high window", 6, 0, 0, "00", 0xFF10, 0, "88", nullptr},
    {"type 6 bit outside the windows", 6, 0, 0, "00", 0xFE00, 0, nullptr, "invalid bit address"},
    {"type 7 without a direct page", 7, 0, 0, "00", 0x10, 0, nullptr, "direct page not declared"},
    {"processor without fields", 2, 0, 0, "00", 0, 0, nullptr, "bad reloc code"},
};

TEST(ProcessorFields, EncodingsAndChecks) {
  for (const FieldCase &c : cases) {
    // neighbours must stay untouched (built by appending: g++ 12 -O3 warns falsely of overlap)
    std::string image = "\x55";
    image += hex_bytes(c.before);
    image += "\x66";
    ProcessorField f;
    f.processor_type = c.type;
    f.processor_variant = c.variant;
    f.k = c.k;
    // Taken only after the last append, since growing the string could move its bytes. The field
    // starts at p = 1, just behind the 0x55 guard.
    f.image = reinterpret_cast<uint8_t *>(image.data());
    f.image_size = image.size();
    f.p = 1;
    f.value = c.value;
    f.physical = c.physical;
    FieldOutcome out = apply_processor_field(f);
    std::string field = image.substr(1, image.size() - 2);
    if (c.error) {
      ASSERT_NE(out.error, nullptr) << c.what;
      EXPECT_STREQ(out.error, c.error) << c.what;
      EXPECT_EQ(to_hex(field), c.before) << c.what << ": a refused field stays as it was";
    } else {
      EXPECT_EQ(out.error, nullptr) << c.what << ": " << out.error;
      EXPECT_EQ(to_hex(field), c.after) << c.what;
    }
    // The stream moves past the whole field whatever happened, so the next record stays in step.
    EXPECT_EQ(out.width, std::strlen(c.before) / 2) << c.what;
    EXPECT_EQ(uint8_t(image.front()), 0x55) << c.what;
    EXPECT_EQ(uint8_t(image.back()), 0x66) << c.what;
  }
}

// A type 14, k 1 field takes four bytes and the image holds three, so it must be refused before
// its first byte is stored.
TEST(ProcessorFields, FieldPastTheImageIsRefused) {
  uint8_t image[3] = {1, 2, 3};
  ProcessorField f;
  f.processor_type = 14;
  f.k = 1;
  f.image = image;
  f.image_size = sizeof image;
  FieldOutcome out = apply_processor_field(f);
  ASSERT_NE(out.error, nullptr);
  EXPECT_EQ(image[0], 1);
}

TEST(ProcessorFields, PageBasesOfType7) {
  // Only the direct page and far page 3 are declared; the io row depends on the io page keeping
  // its undeclared default.
  PageBases pages;
  pages.direct = {true, 0x100};
  pages.far[3] = {true, 0x4500};
  // Worked from the bases: 0x1FF - 0x100 = 0xFF is the last byte of the direct page, and 0x200
  // falls outside. With k 5, offset 0x0F is shifted left by three to 0x78. With k 3, 0x4518 lies
  // 0x18 into far page 3, so the page number fills the top three bits and 0x18 / 8 = 3 the rest.
  // `expect` is not looked at where `error` is set.
  struct {
    int k;
    uint32_t v;
    uint8_t expect;
    const char *error;
  } rows[] = {
      {0, 0x1FF, 0xFF, nullptr},
      {0, 0x200, 0, "direct page out of range"},
      {5, 0x10F, 0x78, nullptr},
      {3, 0x4518, (3 << 5) | 3, nullptr},
      {3, 0x4519, 0, "far page misaligned"},
      {3, 0x4600, 0, "no matching far page declared"},
      {2, 0x10, 0, "io page not declared"},
  };
  for (const auto &r : rows) {
    uint8_t b = 0;
    ProcessorField f;
    f.processor_type = 7;
    f.k = r.k;
    f.image = &b;
    f.image_size = 1;
    f.value = r.v;
    f.pages = &pages;
    FieldOutcome out = apply_processor_field(f);
    if (r.error) {
      ASSERT_NE(out.error, nullptr) << r.k << " " << r.v;
      EXPECT_STREQ(out.error, r.error);
    } else {
      EXPECT_EQ(out.error, nullptr);
      EXPECT_EQ(b, r.expect) << r.k << " " << r.v;
    }
  }
}

}  // namespace
