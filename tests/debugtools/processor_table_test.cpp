// The processor table and the target model derived from a row: row selection, sizes, argument
// offsets and DWARF register locations.
#include <gtest/gtest.h>

#include "debugtools/dwarf_constants.h"
#include "debugtools/processor_table.h"

namespace {

using namespace debugtools;

TEST(ProcessorTable, RowsAreSelectedByFamilyAndSubtype) {
  struct Case {
    uint8_t family, subtype;
    const char *name;  // null: no row
    uint8_t target_code;
    bool big_endian;
    uint16_t e_machine;
    uint8_t address_size;
  };
  const Case cases[] = {
      {14, 0, "Cortex-M", 20, false, 40, 4},
      {3, 8, "PowerPC", 18, true, 20, 4},
      {1, 7, "68HCS12X", 15, true, 53, 4},
      {1, 12, "S12Z", 19, true, 19951, 3},
      {3, 5, "ColdFire", 8, true, 4, 4},
      {1, 8, nullptr, 0, false, 0, 0},
      {14, 1, nullptr, 0, false, 0, 0},
  };
  for (const Case &c : cases) {
    Target t;
    bool found = find_processor(c.family, c.subtype, false, &t);
    ASSERT_EQ(found, c.name != nullptr) << int(c.family) << "/" << int(c.subtype);
    if (!found) continue;
    EXPECT_STREQ(t.row->name, c.name);
    EXPECT_EQ(t.target_code, c.target_code);
    EXPECT_EQ(t.big_endian(), c.big_endian);
    EXPECT_EQ(t.row->e_machine, c.e_machine);
    EXPECT_EQ(t.row->address_size, c.address_size);
  }
}

TEST(ProcessorTable, KnownNamesListColdFireOnce) {
  std::vector<std::string> names = known_processor_names();
  EXPECT_EQ(names.size(), 21u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "ColdFire"), 1);
  EXPECT_EQ(names.front(), "68HC05");
  EXPECT_EQ(names.back(), "Cortex-M");
}

TEST(ProcessorTable, TypeSizesFollowTheRow) {
  struct Case {
    uint8_t family, subtype, code;
    uint32_t size;
  };
  const Case cases[] = {
      {14, 0, 24, 4}, {14, 0, 26, 4}, {14, 0, 27, 4}, {14, 0, 64, 4}, {14, 0, 77, 4},
      {14, 0, 16, 2}, {14, 0, 8, 1},  {14, 0, 41, 8}, {14, 0, 72, 0}, {14, 0, 3, 0},
      {1, 5, 24, 2},  {1, 5, 64, 2},  {1, 12, 64, 3}, {3, 0, 24, 4},  {3, 0, 64, 4},
  };
  for (const Case &c : cases) {
    Target t;
    ASSERT_TRUE(find_processor(c.family, c.subtype, false, &t));
    EXPECT_EQ(t.base_size(c.code), c.size) << t.row->name << " code " << int(c.code);
  }
}

TEST(ProcessorTable, ArgumentOffsetsAndFarPointers) {
  Target t;
  ASSERT_TRUE(find_processor(14, 0, true, &t));
  EXPECT_EQ(t.argument_offset, 0);
  EXPECT_EQ(t.stack_offset_flag, 0);  // option so does not apply on Cortex-M
  EXPECT_EQ(t.far_pointer_size, 4);
  ASSERT_TRUE(find_processor(1, 11, true, &t));  // VORDAMK
  EXPECT_EQ(t.argument_offset, 5);
  EXPECT_EQ(t.stack_offset_flag, 1);
  EXPECT_EQ(t.far_pointer_size, 3);
  ASSERT_TRUE(find_processor(1, 4, false, &t));  // 68HC11
  EXPECT_EQ(t.argument_offset, 4);
  EXPECT_EQ(t.stack_offset_flag, 0);
}

TEST(ProcessorTable, CortexMRegisterLocations) {
  Target t;
  ASSERT_TRUE(find_processor(14, 0, false, &t));
  struct Case {
    uint32_t code, map;
    uint8_t op;
  };
  const Case cases[] = {
      {5, 0, DW_OP_reg0 + 4},  {8, 0, DW_OP_reg0 + 7},  {9, 0, DW_OP_reg0 + 8},
      {10, 0, DW_OP_reg0 + 10}, {11, 0, DW_OP_reg0 + 11},
      // Map 0x0A31 (low 1, count 3, top 10 lowered to 9): only 8 < n <= 9 is mapped, so code
      // 11 (n = 10) stays r11 and code 10 (n = 9) becomes count + top - n = 3.
      {11, 0x0A31, DW_OP_reg0 + 11},
      {10, 0x0A31, DW_OP_reg0 + 3},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> loc = register_location(t, c.code, 24, c.map);
    ASSERT_EQ(loc.size(), 2u) << c.code;
    EXPECT_EQ(loc[0], 1);
    EXPECT_EQ(loc[1], c.op) << "code " << c.code << " map " << c.map;
  }
  // Codes read from a damaged file that name no core register give no location (the caller
  // reports them), also at the ends of the 32-bit range.
  for (uint32_t code : {0u, 17u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
    EXPECT_TRUE(register_location(t, code, 24, 0).empty()) << code;
  EXPECT_TRUE(register_location(t, 0x80000000u, 24, 0x0A31).empty());
}

TEST(ProcessorTable, OtherTargetsUseTheirRegisterRules) {
  Target t;
  ASSERT_TRUE(find_processor(1, 5, false, &t));  // 68HC12: wide values in a register pair
  EXPECT_EQ(register_location(t, 1, 32, 0),
            (std::vector<uint8_t>{6, DW_OP_reg3, DW_OP_piece, 2, DW_OP_reg7, DW_OP_piece, 2}));
  EXPECT_EQ(register_location(t, 1, 24, 0), (std::vector<uint8_t>{1, DW_OP_reg3}));
  ASSERT_TRUE(find_processor(3, 0, false, &t));  // 68000: data and address registers
  EXPECT_EQ(register_location(t, 132, 24, 0), (std::vector<uint8_t>{1, DW_OP_reg0 + 13}));
  EXPECT_TRUE(register_location(t, 3, 24, 0).empty());
  ASSERT_TRUE(find_processor(3, 8, false, &t));  // PowerPC: r31 down to r14
  EXPECT_EQ(register_location(t, 5, 24, 0), (std::vector<uint8_t>{1, DW_OP_reg0 + 31}));
  EXPECT_TRUE(register_location(t, 0x80000000u, 24, 0).empty());
}

}  // namespace
