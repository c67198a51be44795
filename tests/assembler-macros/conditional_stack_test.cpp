// The if-frame stack: which lines are assembled, and the balance checks.
#include <gtest/gtest.h>

#include "assembler/conditional.h"

namespace {

TEST(ConditionalStack, IfElseEndif) {
  ConditionalStack cs;
  EXPECT_TRUE(cs.is_active());
  cs.push_if(false);
  EXPECT_FALSE(cs.is_active());
  EXPECT_TRUE(cs.take_else());
  EXPECT_TRUE(cs.is_active());
  EXPECT_FALSE(cs.take_else());  // a second else
  EXPECT_TRUE(cs.take_endif());
  EXPECT_FALSE(cs.take_endif());  // nothing open
  EXPECT_FALSE(cs.take_else());
}

TEST(ConditionalStack, SkippedPartsStaySkipped) {
  ConditionalStack cs;
  cs.push_if(false);
  cs.push_if(true);  // met while skipping: its condition does not count
  EXPECT_FALSE(cs.is_active());
  EXPECT_TRUE(cs.take_else());
  EXPECT_FALSE(cs.is_active());  // the else part of a skipped if is skipped too
  EXPECT_TRUE(cs.take_endif());
  EXPECT_FALSE(cs.is_active());
  EXPECT_TRUE(cs.take_endif());
  EXPECT_TRUE(cs.is_active());
}

TEST(ConditionalStack, CloseToRecordedFrame) {
  ConditionalStack cs;
  cs.push_if(true);
  IfMark at_call = cs.mark();
  cs.push_if(true);
  cs.push_if(false);
  EXPECT_TRUE(cs.close_to(at_call));
  EXPECT_EQ(cs.depth(), 1u);

  // The expansion closed the frame that was open at its call: the balance is broken.
  cs.take_endif();
  cs.push_if(true);  // a new frame at the same depth is not the recorded one
  EXPECT_FALSE(cs.close_to(at_call));
  EXPECT_EQ(cs.depth(), 0u);

  // A call made with no frame open may close everything.
  ConditionalStack empty;
  IfMark none = empty.mark();
  empty.push_if(true);
  EXPECT_TRUE(empty.close_to(none));
  EXPECT_EQ(empty.close_all(), 0u);
  empty.push_if(true);
  empty.push_if(false);
  EXPECT_EQ(empty.close_all(), 2u);
  EXPECT_TRUE(empty.is_active());
}

}  // namespace
