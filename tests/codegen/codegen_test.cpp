// Internals of kygen that the output shows only in part: number texts, label names, register
// sets with pair keys, stack adjustments and the writer's escapes.
#include <gtest/gtest.h>

#include "codegen/kygen.h"

namespace {

struct Fresh : ::testing::Test {
  void SetUp() override {
    gen_reset();
    setup_sections();
  }
};

TEST(CodegenNumbers, TextsInEveryRadix) {
  struct Case {
    int value;
    int radix;
    bool is_short;
    const char *text;
  };
  const Case cases[] = {
      {0xFFFF, -10, true, "-1"},   {0xFFFF, 10, true, "65535"}, {255, 16, true, "ff"},
      {-32768, -10, true, "-32768"}, {8, 8, true, "10"},        {0, 0, true, "0"},
      {-1, -10, false, "-1"},      {-1, 16, false, "ffffffff"}, {-2147483647 - 1, -10, false, "-2147483648"},
      {35, 36, false, "z"},
  };
  for (const Case &c : cases) {
    const char *t = c.is_short ? short_to_text(int16_t(c.value), c.radix) : long_to_text(c.value, c.radix);
    EXPECT_STREQ(t, c.text) << c.value << " radix " << c.radix;
  }
}

TEST(CodegenNumbers, LabelsAreOctalLeastSignificantFirst) {
  EXPECT_EQ(local_label(8), ">01");
  EXPECT_EQ(local_label(10), ">21");
  EXPECT_EQ(local_label(0), ">");
  EXPECT_EQ(local_label(0x7FFFFFFE), ">67777777771");
}

TEST(CodegenNumbers, UnpackDouble) {
  // 1.0: exponent field 1023 gives 1; the hidden 1 stands in front of the fraction.
  const uint8_t one[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  uint8_t out[8];
  EXPECT_EQ(unpack_double(one, out), 1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0x80);
  // Zero and subnormals keep their bytes, most significant first.
  const uint8_t tiny[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(unpack_double(tiny, out), 0);
  EXPECT_EQ(out[7], 1);
}

TEST(CodegenRegisters, PairKeysStandForBothRegisters) {
  reg_set s;
  reg_set_add(s, key_pair0 + 1);  // r1:r2
  EXPECT_TRUE(reg_set_has(s, key_r1));
  EXPECT_TRUE(reg_set_has(s, key_r2));
  EXPECT_FALSE(reg_set_has(s, key_pair0));  // r0:r1 needs r0 too
  reg_set_remove(s, key_r2);
  EXPECT_FALSE(reg_set_has(s, key_pair0 + 1));
  EXPECT_TRUE(reg_set_has(s, key_r1));
  // The failure marker is a set without the live bit: a set whose registers are all taken is
  // still a set (two doubles of a runtime call fill r0-r3), and removing key 0 ("none") keeps it.
  reg_set none{reg_set_live};
  EXPECT_TRUE(reg_set_ok(none));
  reg_set_remove(none, 0);
  EXPECT_TRUE(reg_set_ok(none));
  reg_set only_r7;
  reg_set_add(only_r7, key_v4);
  EXPECT_FALSE(reg_set_ok(only_r7));
}

TEST_F(Fresh, TakingARegisterLeavesTheFreeSet) {
  reg_set_fill(kg.free_regs, true, key_r0, key_r3);
  reg_set avail = kg.free_regs;
  reg_set_remove(avail, key_r0);
  EXPECT_EQ(reg_set_take(avail, key_r0, key_r3), key_r1);
  EXPECT_FALSE(reg_set_has(kg.free_regs, key_r1));
  EXPECT_TRUE(reg_set_has(kg.free_regs, key_r0));
  EXPECT_EQ(reg_set_take(reg_set{}, key_r0, key_r3), 0);
}

TEST_F(Fresh, StackAdjustStepsAndPushDepth) {
  struct Case {
    int amount;
    const char *text;
    int lines;
  };
  const Case cases[] = {
      {-600, " sub sp,#508; sub sp,#92", 2},
      {-508, " sub sp,#508", 2},
      {-1016, " sub sp,#508; sub sp,#508", 3},
      {-16, " sub sp,#16", 1},
      {1016, " add sp,#508; add sp,#508", 3},
      {0, "", 0},
  };
  for (const Case &c : cases) {
    kg.push_depth = 0;
    int lines = -1;
    EXPECT_EQ(stack_adjust(c.amount, &lines), c.text) << c.amount;
    EXPECT_EQ(lines, c.lines) << c.amount;
    EXPECT_EQ(kg.push_depth, -c.amount);
  }
  EXPECT_EQ(kg.max_push_depth, 1016);
}

TEST_F(Fresh, WriterEscapesAndControlCodes) {
  struct Case {
    const char *format;
    std::initializer_list<EmitArg> args;
    const char *out;
  };
  const Case cases[] = {
      {"%p:;", {">11<x"}, "L11_x:\n"},  // a static's read form
      {"%p;", {"<@f"}, "_f\n"},
      {"%p;", {"<'&g"}, "_g\n"},
      {" mov r0,\x05\x02;", {}, "\tmov\tr0,r5\n"},
      {"\x0f r1,#1;", {}, "\tadd\tr1,#1\n"},
      {"%n %i %u %l;", {8L, -1, -1, -1L}, "L01\t-1\t65535\t-1\n"},
      {"/ a comment;", {}, "; a comment\n"},
      {"%E%p~x:1;", {"f.c"}, "\t.dentry\t\"f.c_x:1\"\n"},
      {"\x06 ;%\x06;", {}, " ;%\n"},
  };
  for (const Case &c : cases) {
    kg.out.clear();
    emit(c.format, c.args);
    EXPECT_EQ(kg.out, c.out) << c.format;
  }
}

TEST_F(Fresh, AnEscapeAtTheEndCarriesToTheNextCall) {
  emit(" x%");
  emit("E%p;", {"a"});
  EXPECT_EQ(kg.out, "\tx\t.dentry\t\"a\"\n");
}

TEST_F(Fresh, FarConditionalBranchWritesItsSkipLabel) {
  kg.label_counter = 6;
  emit(" %p %n;", {"bge\x04", 3L});
  EXPECT_EQ(kg.out, "\tbge\tL01\n\tbl\tL3\nL01:\n");
}

}  // namespace

// Far branches ahead of a loop shrink in the first layout pass; the loop's back branch is judged
// against its head's address after those shrinks. Against the addresses the pass started with,
// the head looked like the next line once enough had shrunk, and the back branch was dropped.
TEST_F(Fresh, LoopBranchSurvivesShrinkingAheadOfIt) {
  for (int ahead = 0; ahead <= 8; ++ahead) {
    for (int body = 1; body <= 4; ++body) {
      reset_function_code();
      kg.epilogue_lines = 1;
      start_function_code();
      Block *out = find_block(new_gen_label());
      for (int i = 0; i < ahead; ++i) {
        new_code_node(node_text, nullptr, 1);
        new_code_node(141, out, 2);  // bge, far form
        ++out->references;
      }
      const uint32_t head_label = new_gen_label();
      Block *head = define_label(head_label, 1, 0, false);
      new_code_node(node_text, nullptr, body);
      CodeNode *back = new_code_node(141, head, 2);
      ++head->references;
      define_label(out->label, 1, 0, false);
      new_code_node(node_text, nullptr, 1);
      add_return();
      mark_reachable();
      layout_code();
      EXPECT_GE(branch_index(back->kind), 0) << ahead << " ahead, body " << body;
      EXPECT_EQ(back->target, head) << ahead << " ahead, body " << body;
      EXPECT_GT(head->references, 0) << ahead << " ahead, body " << body;
    }
  }
}
