/*
 * Turns the family and subtype bytes of a header into a Target, then answers size and register
 * questions from it. find_processor has to fill the Target first, because base_size follows its
 * row pointer, which is null by default. The three register functions switch on the same target
 * code and have to agree: register_location gives an empty block when it has no register to name,
 * and register_left_open marks the codes for which that means "unknown". The listing lookup stands
 * apart, working on the raw type and variant without a Target.
 */
#include "debugtools/processor_table.h"

#include <iterator>

#include "debugtools/dwarf_constants.h"
#include "formats/debug_info.h"

namespace debugtools {

// No family and subtype pair occurs twice, so order does not affect the lookup, only the list of
// names. Target codes do repeat: 5 covers two rows told apart by subtype 11, and 8 covers six.
const ProcessorRow processor_table[24] = {
    {true, 1, 1, 0, 2, false, false, 72, "68HC05"},
    {true, 2, 1, 1, 2, false, false, 71, "68HC08"},
    {true, 3, 1, 2, 2, false, false, 0, "6800-03"},
    {true, 4, 1, 3, 2, false, false, 0, "6809"},
    {true, 5, 1, 4, 2, false, false, 70, "68HC11"},
    {true, 6, 1, 5, 4, false, false, 53, "68HC12"},
    {true, 7, 1, 6, 4, false, false, 69, "68HC16"},
    {true, 15, 1, 7, 4, false, false, 53, "68HCS12X"},
    {true, 19, 1, 12, 3, false, false, 19951, "S12Z"},
    {true, 16, 1, 9, 2, false, false, 71, "68HCS08"},
    {true, 5, 1, 11, 2, false, false, 70, "VORDAMK"},
    {true, 8, 3, 0, 4, true, false, 4, "68000"},
    {true, 8, 3, 1, 4, true, false, 4, "68332"},
    {true, 8, 3, 2, 4, true, false, 4, "ColdFire"},
    {true, 8, 3, 3, 4, true, false, 4, "ColdFire"},
    {true, 8, 3, 4, 4, true, false, 4, "ColdFire"},
    {true, 8, 3, 5, 4, true, false, 4, "ColdFire"},
    {true, 10, 0, 5, 4, true, false, 39, "MCORE"},
    {true, 9, 6, 0, 2, false, true, 68, "ST7"},
    {true, 11, 6, 2, 2, false, true, 67, "STM7"},
    {true, 17, 6, 3, 2, false, true, 66, "STM8"},
    {true, 13, 7, 0, 2, false, false, 66, "MLX16"},
    {true, 18, 3, 8, 4, true, false, 20, "PowerPC"},
    {false, 20, 14, 0, 4, true, false, 40, "Cortex-M", 0, 0x05000200},  // EABI 5, soft-float
};

namespace {

// Sizes on 16-bit targets; the per-row changes are applied in Target::base_size.
struct SizeRow {
  uint8_t code;
  uint8_t size;
};
// A code missing here gets size 0, the same as the explicit 0 rows. The sizes are not those of
// debuginfo's base type table throughout: codes 74 and 80 are 2 here and 0 there.
constexpr SizeRow base_sizes[] = {
    {1, 1},  {8, 1},  {9, 1},  {10, 1}, {11, 1}, {12, 1}, {75, 1}, {16, 2}, {17, 2},
    {18, 2}, {19, 2}, {24, 2}, {25, 2}, {26, 2}, {27, 2}, {43, 2}, {44, 2}, {64, 2},
    {74, 2}, {76, 2}, {77, 2}, {80, 2}, {32, 4}, {33, 4}, {34, 4}, {35, 4}, {40, 4},
    {45, 4}, {78, 4}, {41, 8}, {42, 8}, {48, 8}, {49, 8}, {65, 0}, {72, 0}, {73, 0},
};

// Argument offset and stack-offset flag by target code.
struct ArgumentRow {
  uint8_t target_code;
  int8_t argument_offset;  // -1: 5 for variant 11, else 4
  int8_t stack_flag;       // -1: 1 with option so
};
// Each target code appears once. A code without a row would leave both values at Target's default
// of 0.
constexpr ArgumentRow argument_rows[] = {
    {1, 2, -1},  {2, 2, -1},  {16, 2, -1}, {5, -1, -1}, {6, 2, 0},  {7, 2, 0},  {13, 2, 0},
    {15, 2, 0},  {8, 8, 0},   {9, 2, 1},   {11, 2, 1},  {17, 2, 1}, {18, 0, 0}, {20, 0, 0},
    {19, 3, 0},  {3, 0, 0},   {4, 0, 0},   {10, 0, 0},  {12, 0, 0}, {14, 0, 0},
};

// The count goes into one byte, so a block holds at most 255 bytes of operations. For example
// {DW_OP_regx, 34} becomes 2, DW_OP_regx, 34.
std::vector<uint8_t> block(std::initializer_list<uint8_t> ops) {
  std::vector<uint8_t> b;
  b.reserve(ops.size() + 1);
  b.push_back(uint8_t(ops.size()));
  for (uint8_t op : ops) b.push_back(op);
  return b;
}
// DWARF has one-byte operations for registers 0 to 31 only; higher numbers follow DW_OP_regx as
// ULEB128. That number varies in length, so the length byte is taken after it is appended.
std::vector<uint8_t> reg(unsigned n) {
  if (n < 32) return block({uint8_t(DW_OP_reg0 + n)});
  std::vector<uint8_t> ops = {DW_OP_regx};
  append_uleb128(ops, n);
  std::vector<uint8_t> b = {uint8_t(ops.size())};
  for (uint8_t op : ops) b.push_back(op);
  return b;
}

}  // namespace

uint32_t Target::base_size(uint8_t code) const {
  const uint8_t tc = target_code;
  // These overrides have to come before the table search, which would return the 16-bit size.
  if (row->int32 && code >= 24 && code <= 27) return 4;
  if (code == 64 || code == 77) {
    if (tc == 7 || tc == 8 || tc == 10 || tc == 18 || tc == 20) return 4;
    // Only the pointer is 3 bytes here; code 77 on the same target falls through to the table's 2.
    if (code == 64 && tc == 19) return 3;
  }
  for (const SizeRow &r : base_sizes)
    if (r.code == code) return r.size;
  return 0;
}

namespace {

// The first match wins, so the any_type row has to stay last. Type 1 variant 11 gets argument
// offset 3, while type 1 variant 5 falls through to the last row and gets 2.
constexpr ListingTargetRow listing_targets[] = {
    {6, 4, 5, 0, 4, 4},
    {6, 2, 3, 2, 6, 3},
    {3, 0, 255, 4, 8, 4},
    {14, 0, 255, 4, 8, 4},
    {10, 2, 255, 4, 8, 4},
    {1, 11, 12, 3, 6, 3},
    {any_type, 0, 255, 2, 4, 4},  // every other type and variant
};

}  // namespace

const ListingTargetRow &find_listing_target(uint8_t type, uint8_t variant) {
  for (const ListingTargetRow &row : listing_targets)
    if ((row.type == any_type || row.type == type) && variant >= row.variant_min && variant <= row.variant_max)
      return row;
  return listing_targets[std::size(listing_targets) - 1];
}

// Writes *out only on a match, so the caller's Target is unchanged when the result is false.
bool find_processor(uint8_t family, uint8_t subtype, bool option_so, Target *out) {
  for (const ProcessorRow &row : processor_table) {
    if (row.family != family || row.subtype != subtype) continue;
    Target t;
    t.row = &row;
    t.target_code = row.target_code;
    t.variant = subtype;
    for (const ArgumentRow &a : argument_rows) {
      if (a.target_code != row.target_code) continue;
      // Resolves the -1 markers: target code 5 gets offset 5 with subtype 11 and 4 with subtype 4.
      t.argument_offset = a.argument_offset >= 0 ? a.argument_offset : (subtype == 11 ? 5 : 4);
      t.stack_offset_flag = a.stack_flag >= 0 ? a.stack_flag : (option_so ? 1 : 0);
    }
    // Target code 5 alone is not enough, since its other row keeps 4-byte far pointers.
    bool vordamk = row.target_code == 5 && subtype == 11;
    t.far_pointer_size =
        (row.target_code == 11 || row.target_code == 17 || row.target_code == 19 || vordamk) ? 3 : 4;
    *out = t;
    return true;
  }
  return false;
}

std::vector<std::string> known_processor_names() {
  std::vector<std::string> names;
  bool coldfire_listed = false;
  for (const ProcessorRow &row : processor_table) {
    // The 68000 and 68332 rows share target code 8 with ColdFire, and Cortex-M shares its first
    // letter, so both tests are needed. The 24 rows give 21 names.
    if (row.target_code == 8 && row.name[0] == 'C') {
      if (coldfire_listed) continue;
      coldfire_listed = true;
    }
    names.push_back(row.name);
  }
  return names;
}

// The cases have to match those of register_location. Target code 19 counts as having a rule
// although its location is always empty.
bool has_register_rule(const Target &t) {
  switch (t.target_code) {
    case tc_cortex_m: case 1: case 2: case 16: case 6: case 13: case 15: case 8: case 9: case 11:
    case 10: case tc_xgate: case 17: case tc_powerpc: case 19:
      return true;
    default:
      return false;
  }
}

// For codes 8 and 17 these tests mirror the empty results of register_location, so a register
// added there has to be added here. Out-of-range Cortex-M and PowerPC codes are not reported as
// open.
bool register_left_open(const Target &t, uint32_t code, uint8_t base) {
  const bool known = debuginfo::find_base_type(base) != nullptr;
  switch (t.target_code) {
    case 19: return true;
    case 8: return code != 4 && code != 8 && code != 16 && code != 132 && code != 136 && code != 144;
    case 17: return !(known && base > 15) && code > 2;
    default: return false;
  }
}

std::vector<uint8_t> register_location(const Target &t, uint32_t code, uint8_t base, uint32_t reg_map) {
  const bool known = debuginfo::find_base_type(base) != nullptr;
  switch (t.target_code) {
    case tc_cortex_m: {
      // Register codes come from the file: any 32-bit value, so the arithmetic is done wide.
      int64_t n = int64_t(code) - 1;
      // The map holds three 4-bit fields, and numbers in (top - low, top] are mirrored. With
      // 0x744, code 5 gives n = 4, which lies in 4 to 7 and becomes 4 + 7 - 4 = 7, so r7.
      if (reg_map != 0) {
        int64_t low = reg_map & 0xF, count = (reg_map >> 4) & 0xF, top = (reg_map >> 8) & 0xF;
        // n does not count r9 at this point, so a top above 9 is moved down to the same numbering:
        // 10 becomes 9, which the later step turns back into r10.
        if (top > 9) --top;
        if (top - low < n && n <= top) n = count + top - n;
      }
      if (n > 8) ++n;  // r9 is never a register variable
      if (n < 0 || n > 15) return {};  // the core has r0 to r15 only
      return reg(unsigned(n));
    }
    case 1: case 2: case 16: {
      bool wide = known && base > 15;
      if (wide) return block({DW_OP_reg0, DW_OP_piece, 1, DW_OP_reg7, DW_OP_piece, 1});
      return reg(code != 0 ? 7 : 0);
    }
    case 6: case 13: case 15: {
      // Pointers (64) are excluded because they take 2 bytes on these targets and fit one
      // register.
      bool wide = known && base >= 32 && base != 64;
      if (wide) return block({DW_OP_reg3, DW_OP_piece, 2, DW_OP_reg7, DW_OP_piece, 2});
      return reg(3);
    }
    case 8:
      switch (code) {
        case 4: return reg(5);
        case 8: return reg(4);
        case 16: return reg(3);
        case 132: return reg(13);
        case 136: return reg(12);
        case 144: return reg(11);
        default: return {};
      }
    case 9: case 11: {
      bool wide = known && base > 15;
      if (wide) return reg(16);
      // When bit 2 or 3 is set, bit 3 decides: 4 gives register 3, while 8 and 12 give 2.
      // Otherwise 0 gives 2 and any other code 3.
      bool r3 = (code & 0xC) ? (code & 8) == 0 : code != 0;
      return reg(r3 ? 3 : 2);
    }
    case 10: {
      bool wide = known && base > 32;
      if (wide) return block({DW_OP_reg3, DW_OP_piece, 2, DW_OP_reg2, DW_OP_piece, 2});
      return reg(2);
    }
    case tc_xgate: {
      bool wide = known && base >= 32 && base != 64;
      // Registers 34 and 35 are beyond the one-byte operations; being below 128, each is a single
      // ULEB128 byte.
      if (wide) return block({DW_OP_regx, 35, DW_OP_piece, 2, DW_OP_regx, 34, DW_OP_piece, 2});
      return block({DW_OP_regx, 34});
    }
    case 17: {
      bool wide = known && base > 15;
      if (wide) return reg(code == 3 ? 21 : 3);
      if (code == 0) return reg(2);
      if (code == 1) return reg(18);
      if (code == 2) return reg(17);
      return {};
    }
    case tc_powerpc: {
      int64_t n = code;
      // Same mirroring as for Cortex-M, with 5-bit fields and top counted down from 80. With low
      // 4, count 5 and top 14, top becomes 66, so code 63 becomes 5 + 66 - 63 = 8 and then r28.
      if (reg_map != 0) {
        int64_t low = reg_map & 0x1F, count = (reg_map >> 5) & 0x1F, top = (reg_map >> 10) & 0x1F;
        top = 80 - top;
        if (top - low < n && n <= top) n = count + top - n;
      }
      int64_t r = 36 - n;
      if (r < 0 || r > 31) return {};
      return reg(unsigned(r));
    }
    case 19:
      return {};  // no numbering is known: register_left_open says so
    default:
      return {};
  }
}

}  // namespace debugtools
