// IT-block placement as the instruction library answers it: per encoding row for the assembler,
// per mnemonic for the optimizer.
#include <gtest/gtest.h>

#include <string_view>

#include "formats/thumb_isa.h"

namespace {

// The rows of a mnemonic, in table order.
struct Rows {
  const MnemonicRow *first;
  int count;
};
Rows rows_of(std::string_view name) {
  const Mnemonic &m = kMnemonics[find_mnemonic(name)];
  return {kRows + m.first_row, m.row_count};
}

TEST(ThumbIsaItSlots, EncodingRowsTakeTheSlotsTheirFormsAllow) {
  struct Case {
    std::string_view mnemonic;
    int row;  // index among the mnemonic's rows
    bool outside, inside, last;
  };
  const Case cases[] = {
      // 16-bit flag-setting forms: inside a block the same encoding sets no flags.
      {"adds", 0, true, false, false},
      {"movs", 1, true, false, false},
      {"lsls", 1, true, false, false},
      {"cpsie", 0, true, false, false},
      // The long conditional branch is two instructions; the short one is a plain row.
      {"beq", 1, true, false, false},
      {"beq", 0, true, true, true},
      // Branches may end a block, never stand inside one.
      {"b", 0, true, false, true},
      {"bl", 0, true, false, true},
      {"bx", 0, true, false, true},
      // Plain forms go anywhere.
      {"add", 3, true, true, true},
      {"cmp", 0, true, true, true},
      {"ldr", 2, true, true, true},
      {"svc", 0, true, true, true},
  };
  for (const Case &c : cases) {
    Rows r = rows_of(c.mnemonic);
    ASSERT_LT(c.row, r.count) << c.mnemonic;
    const MnemonicRow &row = r.first[c.row];
    EXPECT_EQ(it_slot_allows(row, ItSlot::Outside), c.outside) << c.mnemonic << " row " << c.row;
    EXPECT_EQ(it_slot_allows(row, ItSlot::Inside), c.inside) << c.mnemonic << " row " << c.row;
    EXPECT_EQ(it_slot_allows(row, ItSlot::Last), c.last) << c.mnemonic << " row " << c.row;
  }
}

TEST(ThumbIsaItPlace, MnemonicsArePlacedByTheirRowsAndWhatTheyAre) {
  struct Case {
    std::string_view mnemonic;
    thumb::ItPlace place;
  };
  using thumb::ItPlace;
  const Case cases[] = {
      // every encoding row outside-only
      {"adds", ItPlace::Never}, {"movs", ItPlace::Never}, {"negs", ItPlace::Never},
      {"cpsid", ItPlace::Never},
      // IT instructions and conditional branches, with rows or without
      {"it", ItPlace::Never}, {"itete", ItPlace::Never}, {"beq", ItPlace::Never},
      {"cbz", ItPlace::Never},
      // branches, returns, calls through a link and table branches end a block
      {"b", ItPlace::LastOnly}, {"bal", ItPlace::LastOnly}, {"bl", ItPlace::LastOnly},
      {"blx", ItPlace::LastOnly}, {"bx", ItPlace::LastOnly}, {"tbb", ItPlace::LastOnly},
      // one row that fits inside is enough (add's high-register form), Thumb-2 mnemonics
      // without rows, and instructions that only read or write registers and memory
      {"add", ItPlace::Anywhere}, {"and", ItPlace::Anywhere}, {"ldr", ItPlace::Anywhere},
      {"cmp", ItPlace::Anywhere}, {"svc", ItPlace::Anywhere}, {"movw", ItPlace::Anywhere},
  };
  for (const Case &c : cases) {
    int i = thumb::find_thumb_insn(c.mnemonic);
    ASSERT_GE(i, 0) << c.mnemonic;
    EXPECT_EQ(static_cast<int>(thumb::it_place(thumb::kThumbInsns[i])), static_cast<int>(c.place))
        << c.mnemonic;
  }
}

}  // namespace
