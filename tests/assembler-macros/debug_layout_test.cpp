// The -xx description list: DebugEntry words, name blocks and the aux word of an array.
#include <gtest/gtest.h>

#include "assembler/debug_directives.h"

namespace {

TEST(DebugDescriptions, TypeAndClassBySize) {
  struct Case {
    uint32_t size;
    bool is_public;
    uint32_t type;
    uint8_t storage_class;
  };
  const Case cases[] = {
      {0, true, 88, 19},  {0, false, 88, 18}, {1, true, 10, 6},   {2, false, 17, 1},
      {4, true, 33, 6},   {3, true, 0xC000000A, 6}, {10, false, 0xC000000A, 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(described_type_word(c.size), c.type) << c.size;
    EXPECT_EQ(described_storage_class(c.size, c.is_public), c.storage_class) << c.size;
  }
}

TEST(DebugDescriptions, EntryListLayout) {
  // A public code label and a public buffer of 10 bytes in section 1; .debug is section 4 and
  // the list pointer word stands at offset 0x40.
  DescribedSymbol label{"go", 0x20, 1, 0, true};
  DescribedSymbol buffer{"buf", 0x30, 1, 10, true};
  auto pieces = layout_symbol_descriptions({label, buffer}, 4, 0x40);

  const uint32_t list = 0x44, blocks = list + 2 * 16 + 4;  // 0x68
  struct Word {
    bool relocatable;
    uint16_t section;
    int32_t value;
  };
  const Word words[] = {
      {true, 4, int32_t(list)},
      // go: name block, value, label type, no aux
      {true, 4, int32_t(blocks)}, {true, 1, 0x20}, {false, 0, 88}, {false, 0, 0},
      // buf: name block after "go\0" and its class byte, array type, aux -> size word
      {true, 4, int32_t(blocks + 4)}, {true, 1, 0x30}, {false, 0, int32_t(0xC000000A)},
      {true, 4, int32_t(blocks + 4 + 5)},
      {false, 0, 0},
  };
  size_t k = 0;
  for (const Word &w : words) {
    ASSERT_LT(k, pieces.size());
    ASSERT_TRUE(pieces[k].is_word) << k;
    EXPECT_EQ(pieces[k].word.relocatable, w.relocatable) << k;
    EXPECT_EQ(pieces[k].word.section, w.section) << k;
    EXPECT_EQ(pieces[k].word.value, w.value) << k;
    ++k;
  }
  ASSERT_EQ(pieces.size(), k + 3);
  EXPECT_EQ(pieces[k].bytes, std::string("go\0\x13", 4));
  EXPECT_EQ(pieces[k + 1].bytes, std::string("buf\0\x06", 5));
  ASSERT_TRUE(pieces[k + 2].is_word);
  EXPECT_EQ(pieces[k + 2].word.value, 10);  // the array's size word follows its name block
}

TEST(DebugDescriptions, AbsoluteSymbolValueIsPlain) {
  auto pieces = layout_symbol_descriptions({{"port", 0x4000, 0, 0, false}}, 4, 0);
  ASSERT_GE(pieces.size(), 3u);
  EXPECT_FALSE(pieces[2].word.relocatable);
  EXPECT_EQ(pieces[2].word.value, 0x4000);
}

}  // namespace
