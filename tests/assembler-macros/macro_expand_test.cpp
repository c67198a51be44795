// Macro argument splitting, body line expansion and the replay of calls and repeats.
#include <gtest/gtest.h>

#include "assembler/macro.h"

namespace {

using Items = std::vector<std::string>;

// One argument text and the items expected from it. With old_syntax set, a quote is an ordinary
// character, so "x,y" splits at its comma into two items that each keep one quote.
struct SplitCase {
  const char *text;
  bool old_syntax;
  Items items;
};

// Quotes hide commas and semicolons from the splitter and are then dropped. Blank or comment-only
// text gives no items, but a comma makes an item on both of its sides, so "a," ends with an empty
// one. Two strings side by side are two items without a comma, and an unclosed string runs to the
// end of the text.
TEST(MacroArguments, SplitsLikeTheAssemblerReadsThem) {
  const SplitCase cases[] = {
      {"a, b ,c", false, {"a", "b", "c"}},
      {"", false, {}},
      {"   ; only a comment", false, {}},
      {"a,,b", false, {"a", "", "b"}},
      {"a,", false, {"a", ""}},
      {"a ; b,c", false, {"a"}},
      {"\"x,y\",z", false, {"x,y", "z"}},
      {"'a''b'", false, {"a", "b"}},
      {"\"a;b\" ; tail", false, {"a;b"}},
      {"\"open", false, {"open"}},
      {"\"x,y\"", true, {"\"x", "y\""}},
      {"#1<<2 , [r0]\n", false, {"#1<<2", "[r0]"}},
  };
  for (const SplitCase &c : cases) {
    MacroArguments a = split_macro_arguments(c.text, c.old_syntax);
    EXPECT_EQ(a.items, c.items) << c.text;
    EXPECT_FALSE(a.too_many) << c.text;
  }
}

// The text runs from a0 to a62, which is 63 items and still fits. A 64th sets too_many while the
// list stays at 63.
TEST(MacroArguments, SixtyThreeAtMost) {
  std::string text = "a0";
  for (int i = 1; i < 63; ++i) text += ",a" + std::to_string(i);
  MacroArguments ok = split_macro_arguments(text, false);
  EXPECT_EQ(ok.items.size(), 63u);
  EXPECT_FALSE(ok.too_many);
  EXPECT_EQ(ok.items.back(), "a62");

  MacroArguments over = split_macro_arguments(text + ",a63", false);
  EXPECT_TRUE(over.too_many);
  EXPECT_EQ(over.items.size(), 63u);
}

struct ExpandCase {
  const char *body_line;
  const char *expected;
  ExpandProblem problem;
};

// With two arguments, \# gives 2 and \* gives both joined by a comma. A reference past the last
// argument expands to nothing and reports bad_argument_number, but the rest of the line is still
// expanded, so x\3y becomes xy. A backslash that starts no known replacement is copied as it
// stands, and a newline ends the line.
TEST(MacroExpansion, PositionalReplacements) {
  MacroBody body;
  Items args = {"r0", "#5"};
  ExpandInput in;
  in.body = &body;
  in.args = &args;
  in.call_number = 7;
  in.suffix = 'w';
  const ExpandCase cases[] = {
      {"\tmovs \\1,\\2", "\tmovs r0,#5", ExpandProblem::none},
      {"\tdc.b \\#", "\tdc.b 2", ExpandProblem::none},
      {"\tdc.b \\*", "\tdc.b r0,#5", ExpandProblem::none},
      {"\tb.\\0 x", "\tb.w x", ExpandProblem::none},
      {"\\@: bne \\@", ".7: bne .7", ExpandProblem::none},
      {"x\\3y", "xy", ExpandProblem::bad_argument_number},
      {"\\Z", "", ExpandProblem::bad_argument_number},
      {"a\\qb \\( \\", "a\\qb \\( \\", ExpandProblem::none},
      {"line\nrest", "line", ExpandProblem::none},
  };
  for (const ExpandCase &c : cases) {
    ExpandOutput out;
    expand_macro_line_text(c.body_line, in, &out);
    EXPECT_EQ(out.line, c.expected) << c.body_line;
    EXPECT_EQ(out.problem, c.problem) << c.body_line;
  }
}

// The same reference to a missing argument that is reported in the new syntax expands to nothing
// here without a message.
TEST(MacroExpansion, OldSyntaxDoesNotReportMissingArguments) {
  Items args = {"r0"};
  ExpandInput in;
  in.args = &args;
  in.old_syntax = true;
  ExpandOutput out;
  expand_macro_line_text("\\1\\2", in, &out);
  EXPECT_EQ(out.line, "r0");
  EXPECT_EQ(out.problem, ExpandProblem::none);
}

TEST(MacroExpansion, NamedParameters) {
  MacroBody body;
  body.named = true;
  body.params = {"reg", "val"};
  Items args = {"r1"};
  ExpandInput in;
  in.body = &body;
  in.args = &args;
  ExpandOutput out;
  // The parentheses end the name early: \(reg)x is the value of reg followed by an x, where \regx
  // would name another parameter.
  expand_macro_line_text("\tmovs \\reg,\\(reg)x\\val", in, &out);
  EXPECT_EQ(out.line, "\tmovs r1,r1x");  // val lies beyond the count: nothing, no message
  EXPECT_EQ(out.problem, ExpandProblem::none);

  // A name that is not among the params is an error, unlike a declared one without a value, and
  // problem_name tells which name it was.
  expand_macro_line_text("\tadds \\reg,\\nope", in, &out);
  EXPECT_EQ(out.problem, ExpandProblem::unknown_argument);
  EXPECT_EQ(out.problem_name, "nope");
}

// The C literal stands for two backslashes before push. Both vanish from the output, and only the
// flag tells the caller that they were there.
TEST(MacroExpansion, DoubledBackslashMarksTheLine) {
  ExpandInput in;
  ExpandOutput out;
  expand_macro_line_text("\t\\\\push {r4}", in, &out);
  EXPECT_EQ(out.line, "\tpush {r4}");
  EXPECT_TRUE(out.doubled_backslash);
}

TEST(MacroExpansion, SkippedLinesAreCopiedUnchanged) {
  ExpandInput in;
  in.skipping = true;
  ExpandOutput out;
  expand_macro_line_text(" if \\1", in, &out);
  EXPECT_EQ(out.line, " if \\1");
  EXPECT_EQ(out.problem, ExpandProblem::none);
}

// Call 1 writing "\@1" and call 11 writing "\@" must not define the same label.
TEST(MacroExpansion, UniqueLabelsNeverCollideAcrossCalls) {
  ExpandInput in;
  ExpandOutput first, second;
  // An underscore goes between the call number and a digit that follows it. Without it call 1
  // would write .11, the very label of call 11.
  in.call_number = 1;
  expand_macro_line_text("\\@1:", in, &first);
  in.call_number = 11;
  expand_macro_line_text("\\@:", in, &second);
  EXPECT_NE(first.line, second.line);
  EXPECT_EQ(first.line, ".1_1:");
  EXPECT_EQ(second.line, ".11:");

  // A digit that comes from an argument is kept apart the same way.
  Items args = {"2"};
  // The digit is only known after \1 has been replaced, so the separator has to depend on the
  // expanded text and not on the body line. Otherwise .32 would also be the label of call 32.
  in.args = &args;
  in.call_number = 3;
  expand_macro_line_text("\\@\\1", in, &first);
  EXPECT_EQ(first.line, ".3_2");
}

// One argument of 200 characters fits and two do not. The overlong result is cut to exactly
// kMaxExpandedLine characters, so a caller has to look at problem to notice the loss.
TEST(MacroExpansion, OverlongLineIsReportedNotSilentlyCut) {
  Items args = {std::string(200, 'x')};
  ExpandInput in;
  in.args = &args;
  ExpandOutput out;
  expand_macro_line_text("\\1", in, &out);
  EXPECT_EQ(out.problem, ExpandProblem::none);
  expand_macro_line_text("\\1\\1", in, &out);
  EXPECT_EQ(out.problem, ExpandProblem::line_too_long);
  EXPECT_EQ(out.line.size(), kMaxExpandedLine);
}

// An empty list is valid, but an empty name is not: a trailing or doubled comma fails here, while
// split_macro_arguments accepts both as empty items.
TEST(MacroParameters, NamesAndErrors) {
  std::vector<std::string> names;
  size_t used = 0;
  EXPECT_TRUE(parse_parameter_names(" \\a, \\b_2 ; c", &names, &used));
  EXPECT_EQ(names, (Items{"a", "b_2"}));
  names.clear();
  EXPECT_TRUE(parse_parameter_names("", &names, &used));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(parse_parameter_names("\\a,", &names, &used));
  EXPECT_FALSE(parse_parameter_names("\\a,,\\b", &names, &used));
}

// Runs a call to its end and returns the lines it delivered.
Items replay(MacroState &ms, MacroCall *call, bool *mlist = nullptr) {
  // The tests hand their unique_ptr to start_macro_call and keep a plain pointer, which they do
  // not use again once this loop has run to the end.
  Items lines;
  ExpandNeeds needs;
  needs.mlist = mlist;
  ExpandOutput out;
  while (next_macro_line(ms, call, needs, &out)) lines.push_back(out.line);
  return lines;
}

// The counter of a fresh state gives the first repetition number 1, and each later one takes the
// next number, so a \@ label in the body stays unique.
TEST(MacroCalls, RepeatRenumbersEachRepetition) {
  MacroState ms;
  auto body = std::make_shared<MacroBody>();
  body->lines = {"\\@: dc.b 0"};
  auto call = std::make_unique<MacroCall>();
  call->body = body;
  call->is_repeat = true;
  call->repetitions_left = 3;
  MacroCall *c = start_macro_call(ms, std::move(call));
  EXPECT_EQ(replay(ms, c), (Items{".1: dc.b 0", ".2: dc.b 0", ".3: dc.b 0"}));
  EXPECT_TRUE(ms.calls.empty());
}

// In list mode \1 is the item of the current repetition and \# is 1, not the length of the list.
// The repetition count therefore has to match the three items in args.
TEST(MacroCalls, ListRepeatTakesOneItemPerRepetition) {
  MacroState ms;
  auto body = std::make_shared<MacroBody>();
  body->lines = {" dc.b \\1,\\#"};
  auto call = std::make_unique<MacroCall>();
  call->body = body;
  call->is_repeat = true;
  call->list_mode = true;
  call->args = {"a", "b", "c"};
  call->repetitions_left = 3;
  call->restore_mlist = true;
  call->saved_mlist = false;
  bool mlist = true;
  MacroCall *c = start_macro_call(ms, std::move(call));
  EXPECT_EQ(replay(ms, c, &mlist), (Items{" dc.b a,1", " dc.b b,1", " dc.b c,1"}));
  EXPECT_FALSE(mlist);  // the repeat put the switch back
}

// 70000 does not fit in 16 bits, where it would wrap to 4464, so both the repetitions left and the
// call counter need a wider type.
TEST(MacroCalls, RepeatCountsAboveSixteenBits) {
  MacroState ms;
  auto body = std::make_shared<MacroBody>();
  body->lines = {"x"};
  auto call = std::make_unique<MacroCall>();
  call->body = body;
  call->is_repeat = true;
  call->repetitions_left = 70000;
  MacroCall *c = start_macro_call(ms, std::move(call));
  EXPECT_EQ(replay(ms, c).size(), 70000u);
  EXPECT_EQ(ms.call_counter, 70000u);  // every repetition had its own number
}

// The two ways to end early differ in what is still delivered. Both flags are set after the first
// line: stop_after_repetition still lets "two" through and drops the other four repetitions, while
// ended suppresses even the next line.
TEST(MacroCalls, EndedAndStoppedCalls) {
  MacroState ms;
  auto body = std::make_shared<MacroBody>();
  body->lines = {"one", "two"};
  auto call = std::make_unique<MacroCall>();
  call->body = body;
  call->is_repeat = true;
  call->repetitions_left = 5;
  MacroCall *c = start_macro_call(ms, std::move(call));
  ExpandNeeds needs;
  ExpandOutput out;
  ASSERT_TRUE(next_macro_line(ms, c, needs, &out));
  c->stop_after_repetition = true;  // rexit: the current repetition still ends normally
  EXPECT_EQ(replay(ms, c), (Items{"two"}));

  auto macro = std::make_unique<MacroCall>();
  macro->body = body;
  MacroCall *m = start_macro_call(ms, std::move(macro));
  ASSERT_TRUE(next_macro_line(ms, m, needs, &out));
  m->ended = true;  // mexit
  EXPECT_TRUE(replay(ms, m).empty());
  EXPECT_TRUE(ms.calls.empty());
}

TEST(MacroCalls, FileMacroBodyOutlivesItsMaker) {
  auto body = make_file_macro_body(false);
  ASSERT_EQ(body->lines.size(), 7u);
  EXPECT_EQ(body->lines[2], "\\@1: dc.l \\@2,\\@3");
  auto old = make_file_macro_body(true);
  EXPECT_EQ(old->lines[2], "\\@1  dc.l \\@2,\\@3");
  EXPECT_EQ(old->lines[6], " .dstart \"\\1~:1-1\"");

  MacroState ms;
  auto call = std::make_unique<MacroCall>();
  call->body = body;
  call->args = {"src.s", "12"};
  body.reset();  // the call keeps the body alive
  MacroCall *c = start_macro_call(ms, std::move(call));
  Items lines = replay(ms, c);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], " .dfile \"src.s\"");
  // The body writes \@1, \@2 and \@3, so call number 1 followed by these digits shows the
  // underscore separator at work.
  EXPECT_EQ(lines[2], ".1_1: dc.l .1_2,.1_3");
  EXPECT_EQ(lines[4], ".1_3: dc.l 0,.1_1,0,1,12,0,0");
}

}  // namespace
