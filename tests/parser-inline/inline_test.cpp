// Inline expansion as the statement listing shows it: the block placed before the statement,
// parameters bound by a store or replaced by their argument, `return` as a jump to the
// expansion's end, temporaries and their sharing, `&&`/`||`/`?:` with an expanded right side,
// loop tests and steps; and the slot sharing of locals whose lives never overlap.
#include "tests/parser-statements/listing_harness.h"

namespace {

// The parameter is read twice, so an argument such as x + 1 has to be held in a local to be
// evaluated once, while a constant can replace both reads: sq(3) becomes 9.
const char *sq = "@inline int sq(int a) { return a * a; }\n";

// Callers keep the result in a named string, so that the pointer they take with c_str() stays
// valid until the last check has run.
std::string with_sq(const char *rest) { return std::string(sq) + rest; }

TEST(Expansion, BlockBeforeTheStatement) {
  const std::string assign = with_sq("int y; void f(int x) { y = sq(x + 1); }");
  const std::string temp = with_sq("int f(void) { return sq(3) + 1; }");
  // The first value is used up by the store to y before the second call is expanded, so .temp_1.
  // is free again for z.
  const std::string shared = with_sq("int y, z; void f(int x) { y = sq(x) + 1; z = sq(x) + 2; }");
  // Both squares have to exist at once for the addition, so one temporary cannot serve the two
  // calls.
  const std::string twice = with_sq("int y; void f(int x) { y = sq(x) + sq(x + 1); }");
  // The early return stands in the middle of the body, so it has to become a jump past n++ to the
  // end of the expansion. The second statement puts a call on the left of a comma, whose effects
  // must come before n--.
  const std::string voids =
      "int n; @inline void bump(int k) { n += k; if (n > 9) return; n++; }\n"
      "void f(int x) { bump(x); bump(2), n--; }";
  // In each case the first list holds text the listing of the named function must contain, the
  // second text that must not appear in it.
  const ListingCase cases[] = {
      {"y = sq(x + 1): the argument is stored into the block's local a, used twice; the return "
       "stores y and jumps to the label ending the block; no temporary",
       assign.c_str(), "f",
       {"locals a:", "expr (=:30 a:30 (+:30 x:30 #1:30))", "goto f8 ->L3 (=:30 y:30 (*:30 a:30 a:30))",
        "expr L3 f840"},
       {".temp_"}},
      {"sq(3) + 1: the parameter is replaced by 3, the value goes into .temp_1.", temp.c_str(), "f",
       {"locals a:none", "(=:30 .temp_1.:30 #9:30)", "return f8 (+:30 .temp_1.:30 #1:30)"},
       {"(=:30 a:30"}},
      {"two statements in a row share one temporary", shared.c_str(), "f",
       {"(=:30 y:30 (+:30 .temp_1.:30 #1:30))", "(=:30 z:30 (+:30 .temp_1.:30 #2:30))"}, {".temp_2."}},
      {"two calls in one statement need two temporaries", twice.c_str(), "f",
       {"(=:30 y:30 (+:30 .temp_1.:30 .temp_2.:30))"}, {}},
      {"a void body: return without a value is a jump flagged 0x0800; a comma runs its left side "
       "first",
       voids.c_str(), "f", {"goto f808 ->L", "expr (+=:30 n:30 x:30)", "expr (post--:30 n:30 #1:30)"},
       {"(call"}},
  };
  for (const ListingCase &c : cases) check_listing(c);
}

TEST(Expansion, ParametersBoundOrSubstituted) {
  // The two calls differ only in effects: i++ must still step i although a is never read, while a
  // plain i leaves nothing to run.
  const std::string unused = "int i, y; @inline int seven(int a) { return 7; }\n"
                             "void f(void) { y = seven(i++); y += seven(i); }";
  // Replacing a by g would return the new value: with g at 2 the call must give 2, but a read of g
  // after the body's store gives 5.
  const std::string changed = "int g, y; @inline int keep(int a) { g = 5; return a; }\n"
                              "void f(void) { y = keep(g); }";
  const std::string local = with_sq("int y; void f(int p) { int k = p * 3; y = sq(k); }");
  // Passing &k to h means k can be reached through a pointer, so it is copied into a although sq
  // itself writes nothing. In the case before it k never has its address taken, and both reads of
  // a become k.
  const std::string taken = with_sq("int y; void h(int *); void f(int p) { int k = p; h(&k); y = sq(k); }");
  const ListingCase cases[] = {
      {"an unused parameter: an argument with effects is still evaluated, a pure one is not",
       unused.c_str(), "f", {"expr (post++:30 i:30 #1:30)", "(=:30 y:30 #7:30)"}, {"(=:30 a:30", "expr i:30"}},
      {"a global the body changes is stored before the body runs, not substituted", changed.c_str(),
       "f", {"expr (=:30 a:30 g:30)", "(=:30 g:30 #5:30)", "(=:30 y:30 a:30)"}, {}},
      {"a caller's local the body cannot reach is substituted", local.c_str(), "f",
       {"locals a:none", "(=:30 y:30 (*:30 k:30 k:30))"}, {"(=:30 a:30 k:30)"}},
      {"a caller's local whose address is taken is stored first", taken.c_str(), "f",
       {"(=:30 a:30 k:30)"}, {}},
  };
  for (const ListingCase &c : cases) check_listing(c);
  // without constant replacement nothing is substituted
  const std::string constant = with_sq("int f(void) { return sq(3); }");
  // Here 3 is stored into a like any other argument, where the sq(3) + 1 case above replaces it
  // and folds the product to 9.
  check_listing({"-nc stores even a constant", constant.c_str(), "f", {"(=:30 a:30 #3:30)"}, {}},
                {"-m", "0x3030", "-rr", "-ns", "-nc"});
}

// The right side may run only when the left side leaves the result open, so its expansion cannot
// simply go before the statement: it goes under an if on the left side.
TEST(Expansion, ConditionalRightSides) {
  // Two temporaries are needed, one for the square and one for its truth value: with c at 1 and b
  // at 3, .temp_2. holds 9 and .temp_1. holds 1.
  const std::string and_test = with_sq("int y, c, b; void f(void) { if (c && sq(b)) y = 1; }");
  // When c is nonzero the result is already 1, so sq(b) is expanded only under the test c == 0.
  const std::string or_value = with_sq("int y, c, b; void f(void) { y = c || sq(b); }");
  // Unlike && and ||, the chosen side's value is kept as it is, with no comparison against 0.
  const std::string cond = with_sq("int y, z, c; int f(void) { return c ? sq(y) : z; }");
  const ListingCase cases[] = {
      {"c && sq(b): an if before the test sets the temporary to the truth value of sq(b), else 0",
       and_test.c_str(), "f",
       {"if (!=:30 c:30 #0:30)", "(=:30 .temp_1.:30 (!=:30 .temp_2.:30 #0:30))",
        "else\n      expr (=:30 .temp_1.:30 #0:30)", "if (!=:30 .temp_1.:30 #0:30)"},
       {}},
      {"c || sq(b): the test is negated and the else-part sets 1", or_value.c_str(), "f",
       {"if (==:30 c:30 #0:30)", "expr (=:30 .temp_1.:30 #1:30)", "(=:30 y:30 .temp_1.:30)"}, {}},
      {"c ? sq(y) : z: each side stores the temporary", cond.c_str(), "f",
       {"(=:30 .temp_1.:30 (*:30 a:30 a:30))", "(=:30 .temp_1.:30 z:30)", "return f8 .temp_1.:30"}, {}},
  };
  for (const ListingCase &c : cases) check_listing(c);
}

TEST(Expansion, LoopTestsAndSteps) {
  // A block cannot stand inside a loop's test or step, so both move into the body. The loop then
  // tests the constant 1 and leaves by the opposite relation: sq(i) < 50 becomes a break when the
  // temporary is >= 50. Each continue must become a goto, since a plain one would pass over the
  // expanded step of the for loop or the expanded test of the do loop.
  const std::string loops = with_sq(
      "int y, i; void f(void) {\n"
      "  while (sq(i) < 50) i++;\n"
      "  for (i = 0; i < 10; i += sq(2)) { if (i == 4) continue; y += i; }\n"
      "  do { if (i == 7) continue; i--; } while (sq(i) > 4);\n"
      "}");
  check_listing({"the expansion runs at every test and step: the test leaves by a break, a "
                 "continue jumps to the step's expansion",
                 loops.c_str(), "f",
                 {"while f1 #1:30", "if (>=:30 .temp_1.:30 #50:30)\n        break f8",
                  "goto f8 ->L7", "block L7 f40", "(+=:30 i:30 .temp_1.:30)", "do f41 #1:30",
                  "if (<=:30 .temp_1.:30 #4:30)\n        break f8"},
                 {"continue"}});
}

TEST(SlotSharing, LocalsWhoseLivesNeverOverlapShareAPlace) {
  // The last read of a is in g(a), before b is set, so their lives do not overlap and one place
  // can hold both.
  const char *source =
      "int g(int); int f(int n) { int a = n * 3; int s = g(a) + 1; { int b = s * 2; s = g(b) + b; } "
      "return s; }";
  // The option -a 7 keeps locals in the frame, so sharing shows as equal offsets; the next check
  // drops it and compares registers instead.
  check_listing({"b takes a's frame slot", source, "f", {"a:auto-8/", "b:auto-8/"}, {}},
                {"-m", "0x3030", "-rr", "-a", "7"});
  check_listing({"b takes a's register", source, "f", {"a:reg2/", "b:reg2/"}, {}},
                {"-m", "0x3030", "-rr"});
  // With sharing off, b moves to its own slot, 4 bytes below the one a has.
  check_listing({"-ns: a place each", source, "f", {"a:auto-8/", "b:auto-12/"}, {}},
                {"-m", "0x3030", "-rr", "-a", "7", "-ns"});
}

TEST(Expansion, Refused) {
  struct Case {
    const char *what;
    const char *source;
    const char *message;
  } cases[] = {
      {"a body that calls itself", "@inline int r(int n) { return n ? r(n - 1) : 0; }\nint f(void) { return r(3); }",
       "invalid recursive inline function"},
      {"two bodies that call each other",
       "int q(int); @inline int p(int n) { return q(n); }\n@inline int q(int n) { return p(n); }\n"
       "int f(void) { return q(3); }",
       "invalid recursive inline function"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Parsed r = parse(c.source);
    // Any number of errors passes here; the search for the message text below is what ties the
    // failure to recursion.
    EXPECT_GT(r.errors, 0);
    EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages;
  }
}

// Chains of inline functions: a long one nests expansions deeper than the statement parser
// allows, a doubling one expands past the cap. Each is refused with one message at the call,
// and the function after it is read in step (no further message).
std::string chain(int length, bool doubling) {
  // c0 is the innermost body and calls nothing, so every chain ends there.
  std::string s = "@inline int c0(int a) { return a * 3 + 1; }\n";
  for (int i = 1; i <= length; ++i) {
    std::string prev = "c" + std::to_string(i - 1);
    // For i = 2 the plain form returns c1(a + 2) ^ a, one more level of nesting. The doubling form
    // returns c1(a) + c1(a + 1), so each level doubles the work below it: 12 levels reach c0 2^12
    // = 4096 times while nesting stays shallow.
    s += "@inline int c" + std::to_string(i) + "(int a) { return " +
         (doubling ? prev + "(a) + " + prev + "(a + 1)" : prev + "(a + " + std::to_string(i) + ") ^ a") +
         "; }\n";
  }
  // Only top starts the expansion. after follows it, so it is read once a refusal has already
  // happened.
  s += "int top(int x) { return c" + std::to_string(length) + "(x); }\nint after(int x) { return x + 1; }\n";
  return s;
}

TEST(Expansion, ChainsTooDeepOrTooLarge) {
  struct Case {
    const char *what;
    int length;
    bool doubling;
    // This is an exact count: 1 means that the refusal brings no follow-up errors with it.
    int errors;
  } cases[] = {
      {"200 nested expansions are fine", 200, false, 0},
      {"300 nested expansions would nest too deep", 300, false, 1},
      {"12 doublings (4096 expansions) are fine", 12, true, 0},
      {"15 doublings (32768 expansions) pass the cap", 15, true, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Parsed r = parse(chain(c.length, c.doubling));
    EXPECT_EQ(r.errors, c.errors) << r.messages;
    if (c.errors) {
      EXPECT_NE(r.messages.find("statement too complex"), std::string::npos) << r.messages;
    }
    // Finding after shows that the parser got past top and went on to the next function, whether
    // or not the chain was refused.
    EXPECT_EQ(r.functions.count("after"), 1u);
    EXPECT_EQ(r.functions.count("c1"), 0u);  // never written as a function
  }
}

}  // namespace
