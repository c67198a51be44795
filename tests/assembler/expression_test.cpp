// The expression evaluator: numbers in every notation, operator precedence, the host-trapping
// corners of division and shifts, and the relocatable-term rules.
#include <gtest/gtest.h>

#include "assembler/asm.h"
#include "assembler/core.h"

namespace {

struct Result {
  int32_t value;
  bool absolute;
  std::string error;
};

// Evaluates one text as a whole expression. The pending error is cleared before and after, so one
// AsmState can serve a whole table of cases without an earlier failure showing up in a later one.
Result eval(AsmState &as, const char *text) {
  as.pass = 1;
  as.error_pending = false;
  as.pending_message.clear();
  reset_lexer(as, text);
  ExprValue v;
  eval_expression(as, &v);
  // Leftover tokens count as an error only if the evaluator reported none, which keeps its own
  // message.
  if (!as.error_pending && next_token(as) != tok_end) report_error(as, "trailing text");
  Result r{v.value, v.absolute(), as.error_pending ? as.pending_message : ""};
  as.error_pending = false;
  return r;
}

struct AbsoluteCase {
  const char *text;
  int32_t value;
};

// The operator cases fix precedence and signedness. 1+2<<1 is 6 because + binds tighter than the
// shift, and 8-2-1 is 5 because - groups from the left. Division is signed and truncates, so -7/2
// is -3, but >> shifts in zeros, so -1>>28 is 15. A shift count is taken modulo 32: 1<<33 shifts
// by 1 and gives 2.
TEST(Expressions, AbsoluteValues) {
  AsmState as;
  reset_sections(as);
  const AbsoluteCase cases[] = {
      {"0FFH", 255}, {"377Q", 255}, {"1010B", 10}, {"255D", 255}, {"0xFF", 255}, {"0Xff", 255},
      {"$FF", 255}, {"$ 1f", 31}, {"@17", 15}, {"%101", 5},
      {"'AB'", 0x4142}, {"'ABCD'", 0x41424344}, {"\"a\"", 'a'},
      {"1+2*3", 7}, {"8-2-1", 5}, {"(1+2)*3", 9}, {"2*3+4*5", 26}, {"1+2<<1", 6},
      {"-1>>28", 15}, {"-7/2", -3}, {"7%3", 1}, {"-1%3", 0},  // % is unsigned: 0xFFFFFFFF % 3
      {"1<2==1", 1}, {"3=3", 1}, {"3<>4", 1}, {"3!=3", 0}, {"-1<0", 1}, {"5>=5", 1},
      {"1|2^3&4", 3}, {"6&3", 2}, {"1&&0", 0}, {"2||0", 1}, {"~0", -1}, {"!5", 0}, {"-(-3)", 3},
      {"high(0x1234)", 0x12}, {"low(0x1234)", 0x34}, {"HIGH(0x1234)", 0x12}, {"<0x1234", 0x34},
      {">0x1234", 0x1234}, {"strlen(\"abcd\")", 4},
      // Values the host would trap on or leave undefined have defined 32-bit results.
      {"0x80000000/-1", INT32_MIN}, {"0x80000000%-1", INT32_MIN}, {"1<<33", 2}, {"1<<32", 1},
      {"0x80000000>>31", 1}, {"-1>>32", -1}, {"0x7fffffff+1", INT32_MIN}, {"0x10000*0x10000", 0},
      {"-0x80000000", INT32_MIN}, {"4294967296", 0},
  };
  for (const AbsoluteCase &c : cases) {
    Result r = eval(as, c.text);
    EXPECT_EQ(r.error, "") << c.text;
    EXPECT_TRUE(r.absolute) << c.text;
    EXPECT_EQ(r.value, c.value) << c.text;
  }
}

TEST(Expressions, DefaultRadix) {
  AsmState as;
  reset_sections(as);
  // The radix is set once and outlives the reset_lexer call in eval. D is also a hexadecimal
  // digit, yet at the end of 10D it selects decimal.
  as.lex.radix = 16;
  EXPECT_EQ(eval(as, "10").value, 16);
  EXPECT_EQ(eval(as, "1F").value, 31);
  EXPECT_EQ(eval(as, "10D").value, 10);  // an explicit radix letter still wins
  as.lex.radix = 8;
  EXPECT_EQ(eval(as, "17").value, 15);
}

struct ErrorCase {
  const char *text;
  const char *error;
};

TEST(Expressions, Diagnostics) {
  AsmState as;
  reset_sections(as);
  const ErrorCase cases[] = {
      {"12AB", "bad constant"},           {"0x", "bad constant"},
      {"$", "bad constant"},              {"'ABCDE'", "bad character constant"},
      {"\"abc", "bad string constant"},   {"5/0", "zero divide"},
      {"5%0", "zero divide"},             {"page(5)", "bad relocatable expression"},
      {"1+", "syntax error"},             {"(1", "syntax error"},
      {"strlen(5)", "syntax error"},      {",", "syntax error"},
  };
  // The messages are compared word for word, so rewording one in the assembler breaks this table.
  for (const ErrorCase &c : cases) EXPECT_EQ(eval(as, c.text).error, c.error) << c.text;
  // Division by zero leaves the left value.
  EXPECT_EQ(eval(as, "5/0").value, 5);
  std::string long_string = "\"" + std::string(300, 'x') + "\"";
  EXPECT_EQ(eval(as, long_string.c_str()).error, "string constant too long");
}

TEST(Expressions, RelocatableTerms) {
  AsmState as;
  reset_sections(as);
  AsmSymbol *l1 = lookup_symbol(as, "l1");
  AsmSymbol *l2 = lookup_symbol(as, "l2");
  AsmSymbol *d1 = lookup_symbol(as, "d1");
  // The three labels are defined, with l1 and l2 in section 1 and d1 in section 2. ext is public
  // without sym_defined.
  for (AsmSymbol *s : {l1, l2, d1}) s->flags = objfile::sym_defined | objfile::sym_long | objfile::sym_code;
  l1->section = l2->section = 1;
  l1->value = 4;
  l2->value = 10;
  d1->section = 2;
  lookup_symbol(as, "ext")->flags = objfile::sym_public;

  // Two labels of one section differ by a fixed distance, here 10 - 4 = 6, so the result is
  // absolute. Adding or subtracting a constant keeps a term relocatable.
  Result r = eval(as, "l2-l1");
  EXPECT_EQ(r.error, "");
  EXPECT_TRUE(r.absolute);
  EXPECT_EQ(r.value, 6);
  r = eval(as, "l1+2");
  EXPECT_FALSE(r.absolute);
  EXPECT_EQ(r.value, 6);
  r = eval(as, "2+l1-1");
  EXPECT_EQ(r.error, "");
  EXPECT_FALSE(r.absolute);
  EXPECT_EQ(r.value, 5);
  EXPECT_FALSE(eval(as, "ext+4").absolute);
  // What stays refused is a difference across sections, a sum of two labels, a negated label, and
  // other arithmetic on one. Even ext-ext fails, although both sides are the same symbol.
  for (const char *bad : {"d1-l1", "l1+l2", "l1*2", "-l1", "4-l1", "ext-ext", "l1&1", "high(l1)+1",
                          "page(high(l1))"})
    EXPECT_EQ(eval(as, bad).error, "bad relocatable expression") << bad;
}

}  // namespace
