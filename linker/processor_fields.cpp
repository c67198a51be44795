// Encoders of the processor relocation fields, one table of rows per processor type.
//
// A row's encoder sees the field bytes b[0..3] (copied from the image), checks the value and
// changes the bytes; the caller writes them back only when the encoder reports no error.
#include "linker/processor_fields.h"

#include <cstring>

namespace {

// An encoder's working copy of one field. b holds the bytes the row's width covers, with zeros
// behind them, and it is dropped on an error, so an encoder may change b before it refuses. The
// image, image_size and p members serve encoders that reach a neighbouring byte; what they write
// through image takes effect at once and is not undone.
struct FieldBytes {
  uint8_t b[4];
  uint32_t v;         // full value
  uint32_t physical;  // full value at physical addresses
  uint32_t field_physical;
  uint8_t *image;
  size_t image_size;
  size_t p;
  const PageBases *pages;
};

using FieldEncoder = const char *(*)(FieldBytes &f);

// The width must cover the bytes the encoder sets, since just that many are copied back: a row of
// width 2 whose encoder changed b[2] would lose the change without a message. It must not exceed
// the four bytes of FieldBytes::b.
struct FieldRow {
  int k;
  uint8_t width;  // bytes the field occupies and the stream advances by
  FieldEncoder encode;
  int8_t message_offset = 0;  // where a refused field is reported, from the field's start
};

// Type and variant pick the table, then k picks the row. The variant ranges of one type must not
// overlap, because find_table takes the first table that matches.
struct ProcessorFieldTable {
  int type;
  int variant_min;  // variants this table serves (inclusive)
  int variant_max;
  uint8_t unknown_width;  // width charged to a record with a k the table does not know
  const FieldRow *rows;
  size_t row_count;
};

// The value as a signed displacement: 0xFFFFFFFE is -2 here, while a comparison on f.v itself sees
// a very large number.
int32_t sv(const FieldBytes &f) { return static_cast<int32_t>(f.v); }

// ---- Processor type 14 (Cortex-M): 32-bit Thumb-2 instructions, two little-endian halfwords.

// 16-bit immediate of MOVW/MOVT: imm4:i:imm3:imm8.
void place_imm16(FieldBytes &f, uint32_t imm) {
  // For 0x1234 this gives b[2] = 0x34, imm3 = 2 as 0x20 in b[3], imm4 = 1 in b[0], and i = 0. The
  // masks keep the opcode and register bits and clear the immediate's old bits, so whatever the
  // field held before does not add in.
  f.b[2] = imm & 0xFF;
  f.b[3] = (f.b[3] & 0x8F) | (((imm >> 8) & 7) << 4);
  f.b[0] = (f.b[0] & 0xF0) | ((imm >> 12) & 0x0F);
  f.b[1] = (f.b[1] & 0xFB) | (((imm >> 11) & 1) << 2);
}

// BL / B.W (T4): S:I1:I2:imm10:imm11:'0', with J1 = NOT(I1 XOR S), J2 = NOT(I2 XOR S).
const char *thumb_bl(FieldBytes &f) {
  if (f.v & 1) return "misaligned address";
  // S, I1, I2, imm10 and imm11 make 24 bits, and the dropped zero bit makes it a 25-bit signed
  // displacement: -0x1000000 up to 0xFFFFFE.
  if (sv(f) < -0x1000000 || sv(f) >= 0x1000000) return "branch address too large";
  uint32_t h = (f.v >> 1) & 0xFFFFFF;
  uint32_t s = (h >> 23) & 1;
  // For a displacement of -4, h is 0xFFFFFE and S, I1 and I2 are all 1, so J1 = J2 = 1 ^ 1 ^ 1 =
  // 1. Halfwords F000 D000 then become F7FF FFFE.
  uint32_t j1 = ((h >> 22) & 1) ^ s ^ 1;
  uint32_t j2 = ((h >> 21) & 1) ^ s ^ 1;
  uint32_t imm10 = (h >> 11) & 0x3FF;
  uint32_t imm11 = h & 0x7FF;
  f.b[2] = imm11 & 0xFF;
  f.b[3] = (f.b[3] & 0xD0) | (imm11 >> 8) | (j2 ? 0x08 : 0) | (j1 ? 0x20 : 0);
  f.b[0] = imm10 & 0xFF;
  f.b[1] = (f.b[1] & 0xF8) | (imm10 >> 8) | (s ? 0x04 : 0);
  return nullptr;
}

// B<cond>.W (T3): S:J2:J1:imm6:imm11:'0'.
const char *thumb_bcond(FieldBytes &f) {
  if (f.v & 1) return "odd address";
  // One J bit pair fewer than two plain sign bits away from thumb_bl: the range here is a 21-bit
  // signed displacement, and J1 and J2 are straight copies of bits 18 and 19, not combined with
  // the sign.
  if (sv(f) < -0x100000 || sv(f) >= 0x100000) return "branch address too large";
  uint32_t v = f.v;
  f.b[2] = (v >> 1) & 0xFF;
  f.b[3] = (f.b[3] & 0xD0) | ((v >> 9) & 7) | ((v >> 18) & 1 ? 0x20 : 0) | ((v >> 19) & 1 ? 0x08 : 0);
  f.b[0] = (f.b[0] & 0xC0) | ((v >> 12) & 0x3F);
  f.b[1] = (f.b[1] & 0xFB) | ((v >> 20) & 1 ? 0x04 : 0);
  return nullptr;
}

const char *thumb_offset12(FieldBytes &f) {
  // The comparison is unsigned, so a negative offset such as 0xFFFFFFFC is refused along with
  // those above 4095.
  if (f.v > 4095) return "offset too large";
  f.b[2] = f.v & 0xFF;
  f.b[3] = (f.b[3] & 0xF0) | ((f.v >> 8) & 0x0F);
  return nullptr;
}

const char *thumb_movt(FieldBytes &f) {
  // The upper half is taken without rounding, because the MOVW that supplies the lower half does
  // not sign-extend it: 0x20008000 splits into 0x2000 here and 0x8000 in thumb_movw.
  place_imm16(f, f.physical >> 16);
  return nullptr;
}

const char *thumb_movw(FieldBytes &f) {
  place_imm16(f, f.physical & 0xFFFF);
  return nullptr;
}

const char *thumb_imm16(FieldBytes &f) {
  // Unlike thumb_movw, which drops the upper half of the value, this row refuses a value that
  // needs more than sixteen bits.
  if (f.v > 0xFFFF) return "value too large";
  place_imm16(f, f.v);
  return nullptr;
}

// ADDW/SUBW (T4): i:imm3:imm8.
const char *thumb_imm12(FieldBytes &f) {
  // The layout is that of place_imm16 without imm4, which leaves twelve bits; b[0] stays as it is.
  if (f.v > 4095) return "constant too large";
  f.b[2] = f.v & 0xFF;
  f.b[3] = (f.b[3] & 0x8F) | (((f.v >> 8) & 7) << 4);
  f.b[1] = (f.b[1] & 0xFB) | (((f.v >> 11) & 1) << 2);
  return nullptr;
}

constexpr FieldRow cortex_m_rows[] = {
    {1, 4, thumb_bl},     {2, 4, thumb_bcond}, {3, 4, thumb_offset12}, {4, 4, thumb_movt},
    {5, 4, thumb_movw},   {6, 4, thumb_imm16}, {7, 4, thumb_imm12},
};

// ---- Processor type 12: 16-bit word fields, low byte first.

bool fits_s16(int64_t x) { return x >= -0x8000 && x <= 0x7FFF; }

void put_word_le(FieldBytes &f, uint32_t w) {
  f.b[0] = w & 0xFF;
  f.b[1] = (w >> 8) & 0xFF;
}

const char *t12_k0(FieldBytes &f) {
  if (f.v > 0xFFFF) return "address too large";
  put_word_le(f, f.v);
  return nullptr;
}
const char *t12_k1(FieldBytes &f) {
  // The product is formed in 64 bits because 0x80000000 * 2 would wrap to 0 in 32 bits and pass.
  // The largest accepted value is 0x7FFF.
  if (uint64_t(f.v) * 2 > 0xFFFF) return "address too large";
  put_word_le(f, f.v * 2);
  return nullptr;
}
const char *t12_k2(FieldBytes &f) {
  if (f.v & 1) return "misaligned address";
  // The range applies after halving, so even displacements from -0x10000 to 0xFFFE fit. The parity
  // check before it makes the division exact for negative values too: -6 becomes -3 and is stored
  // as 0xFFFD.
  if (!fits_s16(sv(f) / 2)) return "address too large";
  put_word_le(f, uint32_t(sv(f) / 2));
  return nullptr;
}
const char *t12_k3(FieldBytes &f) {
  if (!fits_s16(sv(f))) return "address too large";
  put_word_le(f, f.v);
  return nullptr;
}
const char *t12_k4(FieldBytes &f) {
  if (f.v & 3) return "misaligned address";
  if (!fits_s16(sv(f) / 4)) return "address too large";
  put_word_le(f, uint32_t(sv(f) / 4));
  return nullptr;
}
// Stores the low word with no range check: 0x12345 leaves 0x2345. t12_k6, t12_k7 and t12_k8 do the
// same for twice, half and a quarter of the value, the last two after an alignment check. t12_high
// yields the bits above that word.
const char *t12_k5(FieldBytes &f) {
  put_word_le(f, f.v);
  return nullptr;
}
const char *t12_k6(FieldBytes &f) {
  put_word_le(f, f.v * 2);
  return nullptr;
}
const char *t12_k7(FieldBytes &f) {
  if (f.v & 1) return "misaligned address";
  put_word_le(f, uint32_t(sv(f) / 2));
  return nullptr;
}
const char *t12_k8(FieldBytes &f) {
  if (f.v & 3) return "misaligned address";
  put_word_le(f, uint32_t(sv(f) / 4));
  return nullptr;
}
// Shifts of 16, 15, 17 and 18 give the bits above the low word that t12_k5, t12_k6, t12_k7 and
// t12_k8 store. Eight of those bits are scattered: 0x350000 with Shift 16 gives a = 0x35, which
// ORs 0x45 into b[0] and 1 into b[1]. The target bits must be zero beforehand.
template <int Shift>
const char *t12_high(FieldBytes &f) {
  uint32_t a = f.v >> Shift;
  f.b[0] |= (a & 0x0F) | ((a & 0x10) ? 0x40 : 0);
  f.b[1] |= (a >> 5) & 7;
  return nullptr;
}
const char *t12_k13(FieldBytes &f) {
  if (f.v & 1) return "misaligned address";
  // Unsigned, in contrast to t12_k2: values up to 0x1FFFE pass, and a negative one is too large.
  if (f.v / 2 > 0xFFFF) return "address too large";
  put_word_le(f, f.v / 2);
  return nullptr;
}
const char *t12_k14(FieldBytes &f) {
  if (f.v & 3) return "misaligned address";
  if (f.v / 4 > 0xFFFF) return "address too large";
  put_word_le(f, f.v / 4);
  return nullptr;
}
const char *t12_k15(FieldBytes &f) {
  if (f.v >= 64) return "short address too large";
  f.b[0] = (f.b[0] & 0xC0) | f.v;
  return nullptr;
}
const char *t12_k16(FieldBytes &f) {
  if (f.v > 0x7FFFF) return "code address too large";
  // Bits 16 and 17 of the address go to bits 0 and 1, and bit 18 to bit 3, so 0x54321 ORs in 0x09.
  // The low sixteen bits are checked for range but not stored by this row.
  f.b[0] |= ((f.v >> 16) & 3) | (((f.v >> 18) & 1) ? 0x08 : 0);
  return nullptr;
}

constexpr FieldRow type12_rows[] = {
    {0, 2, t12_k0},   {1, 2, t12_k1},   {2, 2, t12_k2},   {3, 2, t12_k3},
    {4, 2, t12_k4},   {5, 2, t12_k5},   {6, 2, t12_k6},   {7, 2, t12_k7},
    {8, 2, t12_k8},   {9, 2, t12_high<16>}, {10, 2, t12_high<15>}, {11, 2, t12_high<17>},
    {12, 2, t12_high<18>}, {13, 2, t12_k13}, {14, 2, t12_k14}, {15, 2, t12_k15},
    {16, 2, t12_k16},
};

// ---- Processor type 3, variant 8: big-endian 32-bit instruction fields.

uint32_t high_half(const FieldBytes &f, bool round) {
  uint32_t c = (f.physical >> 16) & 0xFFFF;
  // Rounding pairs with a low half that is sign-extended when added: 0x12348000 gives 0x1235,
  // since 0x12350000 - 0x8000 is the value again. An upper half of 0xFFFF wraps to 0.
  if (round && (f.physical & 0x8000)) c = (c + 1) & 0xFFFF;
  return c;
}

const char *t3_k1(FieldBytes &f) {
  if (f.v & 3) return "misaligned address";
  // A 26-bit signed displacement. Its two low bits are known to be zero, so the field's last two
  // bits keep what the instruction has there.
  if (sv(f) < -0x2000000 || sv(f) > 0x1FFFFFF) return "branch address too large";
  f.b[0] = (f.b[0] & 0xFC) | ((f.v >> 24) & 3);
  f.b[1] = (f.v >> 16) & 0xFF;
  f.b[2] = (f.v >> 8) & 0xFF;
  f.b[3] = (f.b[3] & 0x03) | (f.v & 0xFC);
  return nullptr;
}
const char *t3_k2(FieldBytes &f) {
  if (f.v & 1) return "odd address";
  // One bit less than t3_k1: a 25-bit signed displacement with an implied zero bit, which leaves
  // just bit 0 of b[3] to the instruction.
  if (sv(f) < -0x1000000 || sv(f) > 0xFFFFFF) return "branch address too large";
  f.b[0] = (f.b[0] & 0xFE) | ((f.v >> 24) & 1);
  f.b[1] = (f.v >> 16) & 0xFF;
  f.b[2] = (f.v >> 8) & 0xFF;
  f.b[3] = (f.b[3] & 0x01) | (f.v & 0xFE);
  return nullptr;
}
template <bool Round>
const char *t3_half_low(FieldBytes &f) {
  uint32_t c = high_half(f, Round);
  f.b[2] = c >> 8;
  f.b[3] = c & 0xFF;
  return nullptr;
}
template <bool Round>
const char *t3_split16(FieldBytes &f) {
  uint32_t c = high_half(f, Round);
  // The sixteen bits are split 5 + 3 + 8 over three bytes: 0xABCD becomes 0x15, 3 and 0xCD. The
  // masks keep the instruction bits above each part.
  f.b[1] = (f.b[1] & 0xE0) | (c >> 11);
  f.b[2] = (f.b[2] & 0xF8) | ((c >> 8) & 7);
  f.b[3] = c & 0xFF;
  return nullptr;
}
void place_split16e(FieldBytes &f, uint32_t c) {
  // The same 16-bit split as t3_split16, except that the upper five bits are divided again, two
  // into b[0] and three into the top of b[1]: 0xABCD gives 2, 0xA0, 3 and 0xCD.
  f.b[0] = (f.b[0] & 0xFC) | (c >> 14);
  f.b[1] = (f.b[1] & 0x1F) | ((c >> 6) & 0xE0);
  f.b[2] = (f.b[2] & 0xF8) | ((c >> 8) & 7);
  f.b[3] = c & 0xFF;
}
const char *t3_k5(FieldBytes &f) {
  place_split16e(f, f.physical & 0xFFFF);
  return nullptr;
}
const char *t3_k9(FieldBytes &f) {
  place_split16e(f, high_half(f, true));
  return nullptr;
}
const char *t3_k6(FieldBytes &f) {
  int32_t v = sv(f);
  if (v < -0x80000 || v > 0x7FFFF) return "address out of range";
  f.b[1] = (f.b[1] & 0xE0) | ((v >> 11) & 0x1F);
  f.b[2] = (f.b[2] & 0x80) | ((v / 8192) & 0x78) | ((v >> 8) & 7);
  f.b[3] = v & 0xFF;
  return nullptr;
}

constexpr FieldRow type3_rows[] = {
    {1, 4, t3_k1}, {2, 4, t3_k2}, {3, 4, t3_half_low<true>}, {4, 4, t3_split16<true>},
    {5, 4, t3_k5}, {6, 4, t3_k6}, {7, 4, t3_half_low<false>}, {8, 4, t3_split16<false>},
    {9, 4, t3_k9},
};

// ---- Processor type 10, variants above 1.

const char *t10_k1(FieldBytes &f) {
  int e = f.b[1] & 7;
  // The low three bits of the second byte select the access form; when they are zero, bit 4 of the
  // first byte decides between forms 6 and 2.
  if (e == 0) e = (f.b[0] & 0x10) ? 6 : 2;
  uint32_t v = f.v;
  // Forms above 3 store half the offset, after requiring a multiple of four for 5 and 7 and an
  // even offset for 4 and 6: form 5 with offset 12 stores 6. Forms 2 and 6 have room for four
  // bits, so 6 reaches offset 30; the others have seven.
  if (e > 3) {
    if (v & ((e & 1) ? 3 : 1)) return "misaligned ep offset";
    v >>= 1;
  }
  if ((e == 2 || e == 6) ? v > 15 : v >= 128) return "ep offset overflow";
  f.b[0] |= v;
  return nullptr;
}
const char *t10_k2(FieldBytes &f) {
  if (f.v & 1) return "odd address";
  if (sv(f) < -0x200000 || sv(f) > 0x1FFFFF) return "branch address too large";
  // Bits 16 to 21 of the 22-bit displacement go into the first byte and the low sixteen into the
  // second halfword, low byte first. b[1] is left alone.
  f.b[0] = (f.b[0] & 0xC0) | ((f.v >> 16) & 0x3F);
  f.b[2] = f.v & 0xFF;
  f.b[3] = (f.v >> 8) & 0xFF;
  return nullptr;
}
const char *t10_k3(FieldBytes &f) {
  if (f.v & 1) return "odd address";
  for (int i = 0; i < 4; ++i) f.b[i] = (f.v >> (8 * i)) & 0xFF;
  return nullptr;
}
const char *t10_k4(FieldBytes &f) {
  // Adds bit 15 to the upper half, as high_half does when rounding, but works on f.v and not on
  // the physical value: 0x00018000 gives 2.
  uint32_t d = ((f.v >> 16) + ((f.v >> 15) & 1)) & 0xFFFF;
  f.b[0] = d & 0xFF;
  f.b[1] = d >> 8;
  return nullptr;
}
const char *t10_k5(FieldBytes &f) {
  // Instructions whose first byte is 0x80 to 0xBF keep bit 0 of the offset in bit 5 of that byte,
  // so an odd offset is allowed there. The others have no place for it and must get an even one.
  if (f.b[0] >= 0x80 && f.b[0] <= 0xBF) {
    f.b[0] = (f.v & 1) ? (f.b[0] | 0x20) : (f.b[0] & ~0x20);
  } else if (f.v & 1) {
    return "misaligned offset";
  }
  f.b[2] = (f.v & 0xFF) | (f.b[2] & 1);
  f.b[3] = (f.v >> 8) & 0xFF;
  return nullptr;
}

constexpr FieldRow type10_wide_rows[] = {
    {1, 2, t10_k1}, {2, 4, t10_k2}, {3, 4, t10_k3}, {4, 2, t10_k4}, {5, 4, t10_k5},
};

// ---- Processor types whose field is the first byte only.

const char *t1_k1(FieldBytes &f) {
  if (f.v > 0x3FFFF) return "u18 address overflow";
  // Bits 16 and 17 of the address land in bits 4 and 5: 0x2ABCD ORs in 0x20. t1_k2 puts the same
  // two bits at positions 0 and 2 and would OR in 0x04.
  f.b[0] |= (f.v >> 12) & 0x30;
  return nullptr;
}
const char *t1_k2(FieldBytes &f) {
  if (f.v > 0x3FFFF) return "u18 address overflow";
  f.b[0] |= ((f.v >> 16) & 1 ? 0x01 : 0) | ((f.v >> 17) & 1 ? 0x04 : 0);
  return nullptr;
}
constexpr FieldRow type1_rows[] = {{1, 1, t1_k1}, {2, 1, t1_k2}};

const char *t9_k0(FieldBytes &f) {
  // The target must share the 2K block of the address two bytes past the field's start, not of the
  // field itself: a field at 0x07FE reaches 0x0800 to 0x0FFF.
  if ((f.v & ~0x7FFu) != ((f.field_physical + 2) & ~0x7FFu)) return "2K segment boundary crossing";
  // Address bits 8 to 10 become the top three bits of the byte: 0x1234 ORs in 0x40.
  f.b[0] |= (f.v >> 3) & 0xE0;
  return nullptr;
}
// Reported one byte before the field: at the instruction's opcode.
const char *t9_k1(FieldBytes &f) {
  if (f.v > 0x7FFFF) return "512K code boundary crossing";
  f.b[0] |= (f.v >> 11) & 0xE0;
  return nullptr;
}
const char *t9_k2(FieldBytes &f) {
  if (f.v < 0x20 || f.v > 0x2F) return "bit address out of range";
  // The address takes the upper five bits, and the bit number already in the low three is kept:
  // 0x2F with bit 5 gives 0x7D.
  f.b[0] = ((f.v << 3) | (f.b[0] & 7)) & 0xFF;
  return nullptr;
}
constexpr FieldRow type9_rows[] = {{0, 1, t9_k0}, {1, 1, t9_k1, -1}, {2, 1, t9_k2}};

const char *t10_narrow_k0(FieldBytes &f) {
  if (f.v >= 0x800) return "2K address overflow";
  f.b[0] |= (f.v >> 4) & 0x70;
  return nullptr;
}
const char *t10_narrow_k1(FieldBytes &f) {
  // Accepts the even addresses 0x40 to 0x7E. The 0x40 itself is implied and masked off, so 0x5A
  // ORs in 0x1A.
  if (f.v < 0x40 || f.v >= 0x80 || (f.v & 1)) return "bad callt address";
  f.b[0] |= f.v & 0x3E;
  return nullptr;
}
constexpr FieldRow type10_narrow_rows[] = {{0, 1, t10_narrow_k0}, {1, 1, t10_narrow_k1}};

// Type 6 bit addresses: two windows of the direct area.
const char *t6_bit_byte(FieldBytes &f, uint32_t v) {
  if (v & 1) return "odd bit address";
  // Each window holds 128 even addresses, and bit 7 of the result tells them apart: 0xFD10 becomes
  // 0x08 and 0xFF10 becomes 0x88.
  if (v >= 0xFD00 && v <= 0xFDFF) {
    f.b[0] = (v >> 1) & 0x7F;
  } else if (v >= 0xFF00 && v <= 0xFFFF) {
    f.b[0] = ((v >> 1) | 0x80) & 0xFF;
  } else {
    return "invalid bit address";
  }
  return nullptr;
}
const char *t6_k0(FieldBytes &f) { return t6_bit_byte(f, f.v); }

// k = 1..3 first put the bit number into a neighbouring byte of the instruction (written at
// once, as the target expects it even when the byte address then fails its check).
template <int Side, bool LowNibble>
const char *t6_bit_pair(FieldBytes &f) {
  // With p = 0 the sum below would wrap round to a huge index, so this case is answered first with
  // its own message.
  if (Side < 0 && f.p == 0) return "bit field at start of segment";
  size_t at = f.p + Side;
  if (at >= f.image_size) return "bit field outside segment";
  uint8_t &side = f.image[at];
  // The low four bits number a bit within a 16-bit word, and the bits above give that word's even
  // byte address: 0x7E895 splits into bit 5 and address 0xFD12.
  uint8_t nib = f.v & 0x0F;
  side = LowNibble ? (side & 0xF0) | nib : (side & 0x0F) | (nib << 4);
  return t6_bit_byte(f, (f.v >> 3) & ~1u);
}
constexpr FieldRow type6_rows[] = {
    {0, 1, t6_k0}, {1, 1, t6_bit_pair<-1, false>}, {2, 1, t6_bit_pair<2, false>},
    {3, 1, t6_bit_pair<1, true>},
};

// Type 7: offsets from the declared page bases.
struct PageLimits {
  const char *not_declared;
  const char *out_of_range;
  uint32_t limit;
};
const char *page_offset(FieldBytes &f, const PageBase &base, const PageLimits &c, uint32_t *d) {
  if (!base.declared) return c.not_declared;
  *d = f.v - base.value;
  // An address below the base also fails here, because the unsigned difference wraps: base 0x2000
  // and value 0x1FFF give 0xFFFFFFFF.
  if (*d >= c.limit) return c.out_of_range;
  return nullptr;
}
template <int Which, uint32_t Limit, int Mode>
const char *t7_page(FieldBytes &f) {
  static constexpr PageLimits checks[] = {
      {"direct page not declared", "direct page out of range", Limit},
      {"extra page not declared", "extra page out of range", Limit},
      {"io page not declared", "io page out of range", Limit},
      {"direct page not declared", "direct bit out of range", Limit},
      {"io page not declared", "io bit out of range", Limit},
  };
  const PageBases &pb = *f.pages;
  // Which selects both the base and the pair of messages: 0 and 3 share the direct page, 2 and 4
  // the io page. The limits keep the result inside a byte, also in mode 2, where 31 * 8 = 248.
  const PageBase &base = Which == 0 || Which == 3 ? pb.direct : Which == 1 ? pb.extra : pb.io;
  uint32_t d = 0;
  if (const char *e = page_offset(f, base, checks[Which], &d)) return e;
  if (Mode == 0) f.b[0] = d & 0xFF;          // the offset itself
  else if (Mode == 1) f.b[0] |= d & 0xFF;    // ORed into the opcode
  else f.b[0] |= (8 * d) & 0xFF;             // a bit number shifted into bits 3..
  return nullptr;
}
const char *t7_far(FieldBytes &f) {
  const PageBases &pb = *f.pages;
  for (int i = 0; i < 8; ++i) {
    // The value's 256-byte page must equal a declared base exactly, so a base that is not a
    // multiple of 256 matches nothing. Of two equal bases the lower number is used.
    if (!pb.far[i].declared || pb.far[i].value != (f.v & ~0xFFu)) continue;
    uint32_t d = f.v - pb.far[i].value;
    if (d >= 256) return "far page out of range";
    if (d & 7) return "far page misaligned";
    // The page number takes the top three bits and the offset in units of eight the low five: far
    // base 2 at 0x3400 and value 0x3418 give 0x43.
    f.b[0] = ((d >> 3) | (i << 5)) & 0xFF;
    return nullptr;
  }
  return "no matching far page declared";
}
constexpr FieldRow type7_rows[] = {
    {0, 1, t7_page<0, 256, 0>}, {1, 1, t7_page<1, 256, 0>}, {2, 1, t7_page<2, 64, 1>},
    {3, 1, t7_far},             {4, 1, t7_page<3, 128, 1>}, {5, 1, t7_page<0, 16, 2>},
    {6, 1, t7_page<4, 256, 1>}, {7, 1, t7_page<2, 32, 2>},
};

#define ROWS(a) a, sizeof(a) / sizeof(a[0])
// Type 3 has a table for variant 8 and type 1 for variant 12. Their other variants find no table,
// so their fields are refused and charged one byte.
constexpr ProcessorFieldTable processor_tables[] = {
    {14, 0, 255, 4, ROWS(cortex_m_rows)},
    {12, 0, 255, 2, ROWS(type12_rows)},
    {3, 8, 8, 4, ROWS(type3_rows)},
    {10, 2, 255, 1, ROWS(type10_wide_rows)},
    {10, 0, 1, 1, ROWS(type10_narrow_rows)},
    {1, 12, 12, 1, ROWS(type1_rows)},
    {9, 0, 255, 1, ROWS(type9_rows)},
    {6, 0, 255, 1, ROWS(type6_rows)},
    {7, 0, 255, 1, ROWS(type7_rows)},
};
#undef ROWS

const ProcessorFieldTable *find_table(int type, int variant) {
  for (const auto &t : processor_tables)
    if (t.type == type && variant >= t.variant_min && variant <= t.variant_max) return &t;
  return nullptr;
}

const FieldRow *find_row(const ProcessorFieldTable *t, int k) {
  if (!t) return nullptr;
  for (size_t i = 0; i < t->row_count; ++i)
    if (t->rows[i].k == k) return &t->rows[i];
  return nullptr;
}

}  // namespace

// The stream reader advances by this width, so it must agree with the width apply_processor_field
// reports, down to the fallbacks for an unknown k and an unknown processor.
unsigned processor_field_width(int processor_type, int processor_variant, int k) {
  const ProcessorFieldTable *t = find_table(processor_type, processor_variant);
  if (const FieldRow *r = find_row(t, k)) return r->width;
  return t ? t->unknown_width : 1;
}

FieldOutcome apply_processor_field(const ProcessorField &field) {
  FieldOutcome out;
  const ProcessorFieldTable *t = find_table(field.processor_type, field.processor_variant);
  const FieldRow *row = find_row(t, field.k);
  out.width = row ? row->width : t ? t->unknown_width : 1;
  if (!row) {
    out.error = "bad reloc code";
    return out;
  }
  // Written as a subtraction after the first test because p + width could wrap for a large p.
  if (field.p > field.image_size || field.image_size - field.p < row->width) {
    out.error = "relocation field outside section";
    return out;
  }
  // Stands in when the caller has no page bases, so the type 7 encoders can dereference pages and
  // report an undeclared page.
  static const PageBases no_pages;
  FieldBytes f{};
  std::memcpy(f.b, field.image + field.p, row->width);
  f.v = field.value;
  f.physical = field.physical;
  f.field_physical = field.field_physical;
  f.image = field.image;
  f.image_size = field.image_size;
  f.p = field.p;
  f.pages = field.pages ? field.pages : &no_pages;
  // The encoder works on the copy; its bytes reach the image two steps below, and then just when
  // it returned null.
  out.error = row->encode(f);
  if (out.error) out.message_offset = row->message_offset;
  if (!out.error) std::memcpy(field.image + field.p, f.b, row->width);
  return out;
}

// ---- Processor facts.

namespace {

// Valid for variants 0 to 31; a shift by 32 or more would be undefined, which is why
// processor_facts checks the range first.
constexpr uint32_t variant(int v) { return 1u << v; }
constexpr uint32_t every_variant = 0xFFFFFFFFu;

// Rows are searched in order and the first that names the type and variant answers; the
// rows of a type without a variant of its own come last within the type.
constexpr ProcessorFacts processor_fact_rows[] = {
    {.type = 1, .variants = variant(0), .bank_check = BankCheck::window, .bit_field = BitField::low_shift1,
     .page_check = PageCheck::zero_page, .interrupt_entry = 5},
    {.type = 1, .variants = variant(1) | variant(9), .bank_check = BankCheck::window,
     .bit_field = BitField::low_shift1, .page_check = PageCheck::zero_page},
    {.type = 1, .variants = variant(2), .bank_check = BankCheck::window, .page_check = PageCheck::zero_page},
    {.type = 1, .variants = variant(3), .bank_check = BankCheck::window, .page_check = PageCheck::direct_page},
    {.type = 1, .variants = variant(4), .bank_check = BankCheck::window, .bit_field = BitField::ignored,
     .page_check = PageCheck::zero_page},
    {.type = 1, .variants = variant(5), .bank_check = BankCheck::window, .bit_field = BitField::ignored,
     .page_check = PageCheck::direct_if_sdirect, .default_bank_shift = 14, .zero_bank_clears_shift = true,
     .prefix_letter = 'f'},
    {.type = 1, .variants = variant(6), .bank_check = BankCheck::window, .pcrel_word = PcrelWord::checked,
     .default_bank_shift = 16},
    {.type = 1, .variants = variant(7), .bank_check = BankCheck::window, .bit_field = BitField::ignored,
     .page_check = PageCheck::direct_page, .default_bank_shift = 14, .zero_bank_clears_shift = true,
     .prefix_letter = 'f', .debug_physical = true, .init_physical = true,
     .split_stack_report = true},
    {.type = 1, .variants = variant(8), .bank_check = BankCheck::window, .default_bank_shift = 14,
     .zero_bank_clears_shift = true, .debug_physical = true},
    {.type = 1, .variants = variant(11), .bank_check = BankCheck::window, .page_check = PageCheck::zero_page,
     .default_bank_shift = 16},
    {.type = 1, .variants = variant(12), .bank_check = BankCheck::window, .default_bank_shift = 16},
    {.type = 1, .variants = every_variant, .bank_check = BankCheck::window},

    {.type = 3, .variants = variant(8), .word_aligned_entries = true, .window_header = 4},

    {.type = 6, .variants = variant(0), .bank_check = BankCheck::section, .bit_field = BitField::low_shift1,
     .bit3_field = true, .page_check = PageCheck::zero_page, .interrupt_entry = 6},
    {.type = 6, .variants = variant(1), .bank_check = BankCheck::section, .bit_field = BitField::low_shift1,
     .bit3_field = true, .page_check = PageCheck::zero_page},
    {.type = 6, .variants = variant(2), .bank_check = BankCheck::section, .bank_check_next_opcode = true,
     .bit_field = BitField::low_shift1, .bit3_field = true, .page_check = PageCheck::zero_page,
     .default_bank_shift = 16, .prefix_letter = 'f', .call_labels = true},
    {.type = 6, .variants = variant(3), .bank_check = BankCheck::section, .bit_field = BitField::low_shift1,
     .bit3_field = true, .page_check = PageCheck::zero_page, .default_bank_shift = 16, .prefix_letter = 'f'},
    {.type = 6, .variants = variant(4) | variant(5), .bank_check = BankCheck::section, .default_bank_shift = 16},
    {.type = 6, .variants = every_variant, .bank_check = BankCheck::section},

    {.type = 7, .variants = variant(0), .pcrel_word = PcrelWord::branch11, .paged_bit_addresses = true,
     .page_bases = true, .code_markers = true},
    {.type = 7, .variants = every_variant, .pcrel_word = PcrelWord::branch11, .paged_bit_addresses = true,
     .page_bases = true},

    {.type = 9, .variants = variant(1), .bank_check = BankCheck::bank_64k, .default_bank_shift = 16},
    {.type = 9, .variants = every_variant, .bank_check = BankCheck::bank_64k},

    {.type = 10, .variants = every_variant, .bit_field = BitField::low_shift4},

    {.type = 12, .variants = every_variant, .word_addressed = true},

    {.type = 14, .variants = every_variant, .thumb = true, .word_aligned_entries = true},
};

constexpr ProcessorFacts no_facts{.type = 0, .variants = every_variant};

// Variants that take over a link: a module of variant `next` joining `current`.
struct VariantMerge {
  uint8_t type, current, next;
};
// The direction matters: 7 joining 5 turns the link into 7, while 5 joining 7 has no row and
// leaves it at 7.
constexpr VariantMerge variant_merges[] = {{1, 5, 7}, {1, 8, 7}, {1, 8, 12}, {1, 1, 9}};

}  // namespace

const ProcessorFacts &processor_facts(int processor_type, int processor_variant) {
  // A variant outside 0 to 31 gets no bit. It can then match just the rows for every variant,
  // which are tested by comparing the whole mask.
  const uint32_t bit = processor_variant >= 0 && processor_variant < 32 ? variant(processor_variant) : 0;
  for (const ProcessorFacts &row : processor_fact_rows)
    if (row.type == processor_type && (row.variants == every_variant || (row.variants & bit))) return row;
  return no_facts;
}

int merged_variant(int processor_type, int current, int next) {
  for (const VariantMerge &m : variant_merges)
    if (m.type == processor_type && m.current == current && m.next == next) return next;
  return current;
}
