// The statement trees of function bodies after the function-level walk: case lists, known
// values at joins, implicit returns, dead branches and constant switches, merged loops, byte
// extraction, register copies, local layout and register choices. Each case parses a small
// unit through the driver's steps and compares the listing of one function.
#include "tests/parser-statements/listing_harness.h"

namespace {

// Declarations shared by the units built with with_globals(). The third function is cc because c
// is already an int in the same scope.
const char *globals =
    "int x, y, z, c; char ch; unsigned char uc; short sh; int w;\n"
    "void a(void); void b(void); void cc(void); int g(void);\n";

// Returns a new string. ListingCase keeps only a pointer to its source, so callers hold the result
// in a named variable until check_listing() has run.
std::string with_globals(const char *body) { return std::string(globals) + body; }

TEST(CaseLists, SortedWithDefaultAmongThemAndNewCellsFirst) {
  // default counts as value 0; a later `case 0` goes before it; the statements are labelled
  std::string src = with_globals(
      "void f(int v) { switch (v) { case 3: a(); case 1: b(); default: cc(); case 0: a(); } }");
  // Labels rise in source order while the list is sorted by value: case 3 comes first in the
  // source and gets L3, but stands last in the list.
  check_listing({"order", src.c_str(), "f", {"cases 0:L9 default:L7 1:L5 3:L3"}, {}});
}

TEST(KnownValues, JoinAfterIf) {
  // #1 in the expected text means that the known constant replaced x, and x:30 that the variable
  // is read again. In the second case x is 1 on both paths, yet the emptied list still forces a
  // read. In the last one c is 0 before the test, but the test overwrites it, so b() must receive
  // c and not #0.
  const ListingCase cases[] = {
      {"then-part assigns: the value is lost", "int x, y, c; void f(void) { x = 1; if (c) x = 2; y = x; }",
       "f", {"(=:30 y:30 x:30)"}, {"(=:30 y:30 #1:30)"}},
      {"then-part changes another variable: the list differs, so it is emptied",
       "int x, y, z, c; void f(void) { x = 1; if (c) z = 2; y = x; }", "f", {"(=:30 y:30 x:30)"}, {}},
      {"constant false test keeps the state after the (absent) else-part",
       "int x, y; void f(void) { x = 1; if (0) x = 2; y = x; }", "f", {"(=:30 y:30 #1:30)"}, {}},
      {"constant true test takes the then-part's state",
       "int x, y; void f(void) { x = 1; if (1) x = 2; y = x; }", "f", {"(=:30 y:30 #2:30)"}, {}},
      {"an assignment in the test is not a constant for the else-part",
       "int c, f(void); void b(int); void t(void) { c = 0; if ((c = f()) > 0) a(); else b(c); }",
       "t", {"(call:70 @b:88 c:30)"}, {"(call:70 @b:88 #0:30)"}},
  };
  // Each case is parsed with its own ParserState, and SCOPED_TRACE names the case when a check
  // fails.
  for (const ListingCase &c : cases) check_listing(c);
}

TEST(Returns, ImplicitReturnAndTailCalls) {
  // The text "  return\n" ends right after the keyword, so it matches only a return without a
  // value. The calls=0 case shows that a function whose single call is a tail call counts as
  // making no calls.
  const ListingCase cases[] = {
      {"a body whose end is reachable gets a return", "void f(void) { }", "f", {"  return\n"}, {}},
      {"none after a loop that never ends", "void g(void); void f(void) { for (;;) g(); }", "f", {},
       {"  return\n"}},
      {"return of a call is a tail call, also through a cast",
       "int g(int); char f(int v) { return (char)g(v); }", "f", {"!tail"}, {}},
      {"a tail call is not a call for the calls byte", "int g(int); int f(int v) { return g(v); }",
       "f", {"calls=0"}, {}},
  };
  for (const ListingCase &c : cases) check_listing(c);
}

TEST(Folding, DeadBranchesAndLabels) {
  // v == 1 enters the if (0) block at its case label, runs a() and goes on to b(). Dropping the
  // block because its condition is false would lose that path.
  std::string keep_case = with_globals(
      "void f(int v) { switch (v) { case 2: if (0) { case 1: a(); } b(); } }");
  // The absent texts prove removal: the first case must show neither a() nor an if. The other two
  // keep a() because a label inside the dead part can still be reached by a jump.
  const ListingCase cases[] = {
      {"if (0) keeps only the else-part", "void a(void); void b(void); void f(void) { if (0) { a(); } else { b(); } }",
       "f", {"block-end\n", "(call:70 @b:88)"}, {"@a:88", "if "}},
      {"a dead part with a label stays an if", "void a(void); void f(void) { if (0) { L: a(); } }", "f",
       {"if f40 #0:30", "@a:88"}, {}},
      // a case label inside the dead part is an entry too: the case must not be dropped
      {"a dead part with a case label stays", keep_case.c_str(), "f", {"(call:70 @a:88)", "cases 1:"}, {}},
  };
  for (const ListingCase &c : cases) check_listing(c);
}

TEST(Folding, Switches) {
  // The selector is the constant 3, so the target is known while parsing and no dispatch is needed
  // at run time.
  std::string constant = with_globals(
      "void f(void) { switch (3) { case 1: a(); case 3: b(); break; case 4: cc(); } }");
  // Calls parse() directly because the checks below share one listing. If f were missing, the map
  // lookup would give an empty string and each search would fail.
  Parsed r = parse(constant);
  const std::string &text = r.functions["f"];
  // only b() runs: the jump goes to case 3, a() and cc() are unreachable, and no statement
  // carries a case label any more (nothing dispatches to them)
  EXPECT_NE(text.find("goto f8 ->L5"), std::string::npos) << text;
  EXPECT_NE(text.find("expr L3 f10 (call:70 @a:88)"), std::string::npos) << text;
  // The label equals the target of the goto above. This text has no f10 between label and call,
  // unlike those for a() and cc(), so it fails if b() is marked as they are.
  EXPECT_NE(text.find("expr L5 (call:70 @b:88)"), std::string::npos) << text;
  EXPECT_NE(text.find("expr L7 f10 (call:70 @cc:88)"), std::string::npos) << text;

  std::string one_case = with_globals(
      "void f(int v) { switch (v) { case 1: a(); break; default: break; } }");
  // a value assigned after the switch must not stand in for the selector in the new test
  std::string later_store = with_globals(
      "void f(int v) { switch (v) { case 1: a(); break; default: break; } v = 5; }");
  // 300 fits neither a signed nor an unsigned char, and cut to eight bits it would become 44. The
  // selector is therefore widened with a cast, and both case values stay as written.
  std::string char_selector = with_globals(
      "void f(void) { switch (ch) { case 300: a(); break; case 2: b(); } }");
  // The call of a() follows no label and can't run, but g() must still be called once for its
  // effect.
  std::string no_case = with_globals("void f(void) { switch (g()) { a(); } }");
  std::string only_breaks = with_globals(
      "void f(int v) { switch (v) { case 1: break; case 2: break; } }");
  // In the second case v = 5 comes after the switch. Were that value used for the selector, the
  // new test would compare 5 with 1, which is the text listed as absent.
  const ListingCase cases[] = {
      {"one case left becomes an if without else", one_case.c_str(), "f",
       {"if f41 (==:30 v:30 #1:30)", "goto f8 ->L3"}, {"switch", "else"}},
      {"the one-case test reads the selector", later_store.c_str(), "f", {"if f41 (==:30 v:30 #1:30)"},
       {"#5:30 #1:30"}},
      {"a char selector with a case out of its range is compared as int", char_selector.c_str(), "f",
       {"switch f41 (cast:30 ch:10) cases 2:L5 300:L3"}, {}},
      {"no case label: only the selector's effect is left", no_case.c_str(), "f",
       {"expr (call:30 @g:88)\n"}, {"switch", "@a:88"}},
      {"cases that only break go, and with them the switch", only_breaks.c_str(), "f", {},
       {"switch", "if "}},
  };
  for (const ListingCase &c : cases) check_listing(c);
}

TEST(Folding, Loops) {
  // i is 0 when the loop is reached and 0 < 10 holds, so the test gets the !entry mark and the
  // assignment becomes the first expression of the for.
  std::string merged = with_globals(
      "void f(void) { int i; i = 0; while (i < 10) { a(); i++; } }");
  // v == 2 jumps into the loop body past the assignment, so case 2 must keep its own label on the
  // call of a().
  std::string labelled_while = with_globals(
      "void f(int v) { int i; switch (v) { case 1: i = 0; while (i < 3) { case 2: a(); i++; } } }");
  // 10 < 5 is false on entry, so the body and the step go, but the store of 10 into i remains.
  std::string never = with_globals("void f(void) { int i; for (i = 10; i < 5; i++) a(); }");
  const ListingCase cases[] = {
      {"an assignment before a while makes a for known true on entry", merged.c_str(), "f",
       {"for first=(=:30 i:30 #0:30) (<:30!entry i:30 #10:30)"}, {"while"}},
      // a case label inside the body is an entry into the loop; the case label on the
      // assignment before it stays on its own statement when the assignment moves into the for
      {"a while with a case label in its body", labelled_while.c_str(), "f",
       {"expr L3 f20\n", "for f40 first=(=:30 i:30 #0:30)", "expr L5 f20 (call:70 @a:88)"},
       {"while"}},
      {"a for whose test fails on entry is only its first expression", never.c_str(), "f",
       {"expr (=:30 i:30 #10:30)"}, {"for", "@a:88"}},
      {"while (0) never runs", "void a(void); void f(void) { while (0) a(); }", "f", {"block-end"},
       {"@a:88"}},
  };
  for (const ListingCase &c : cases) check_listing(c);
}

// Checks when the first test of a for may be taken as true. In the second row j is assigned last,
// yet i = 9 still counts because nothing after it can change i. A volatile i, or one whose address
// is taken, gets no mark even with a plain i = 0.
TEST(Folding, LoopTestAtEntryUsesTheRealEntryValue) {
  // first is the opening expression of the for, decl declares what it uses, and known_true says
  // whether the listing must contain !entry.
  struct Row {
    const char *first;
    const char *decl;
    bool known_true;
  } rows[] = {
      {"i = 0", "int i;", true},
      {"i = 9, j = 0", "int i, j;", true},
      {"i = 0, g()", "int i;", false},        // the call may change i
      {"i = 0, *p = 5", "int i; int *p;", false},  // so may a store through a pointer
      {"i = 0, i = j", "int i, j;", false},   // the last assignment is not a constant
      {"i = 0", "volatile int i;", false},
      {"i = 0", "int i; int *p = &i;", false},
      {"i = 20", "int i;", false},
  };
  for (const Row &row : rows) {
    // The test is i < 10 in each row, so i = 20 is known but false and must not be marked.
    std::string src = std::string("int g(void); void a(void); void f(void) { ") + row.decl + " for (" +
                      row.first + "; i < 10; i++) a(); }";
    Parsed r = parse(src);
    // ASSERT ends the whole test at the first row that doesn't parse, before its listing is
    // compared.
    ASSERT_EQ(r.errors, 0) << src << r.messages;
    const std::string &text = r.functions["f"];
    // Compares two truth values, so a missing mark and a wrongly added one both fail.
    EXPECT_EQ(text.find("!entry") != std::string::npos, row.known_true) << src << "\n" << text;
  }
}

TEST(FoldTree, ByteExtractionAndNarrowing) {
  // REG is placed at a fixed address and is volatile, so the width of its access matters; the
  // other variables may be read in part.
  const char *decls = "int w; short s; volatile int REG @ 0x40000000; char ch; short sh; int r;\n";
  // A shift by whole bytes followed by a narrowing cast becomes a read at an offset: w >> 8 reads
  // at w+1 and w >> 24 at w+3. A shift by 20 splits into 16 + 4, so it reads at w+2 and still
  // shifts by 4. r = w >> 8 has no narrowing cast and keeps the full shift.
  struct Row {
    const char *statement;
    const char *expected;
  } rows[] = {
      {"ch = (char)(w >> 8);", "(cast:10 w+1:10)"},
      {"sh = (short)(w >> 16);", "(cast:20 w+2:20)"},
      {"ch = (char)(w >> 24);", "(cast:10 w+3:10)"},
      {"sh = (short)(w >> 20);", "(>>:20 w+2:20 #4:30)"},
      {"ch = (char)(s >> 8);", "(cast:10 s+1:10)"},
      // a volatile register keeps its word read
      {"ch = (char)(REG >> 8);", "(>>:30 REG:30 #8:30)"},
      {"r = (char)(w >> 8);", "(cast:10 w+1:10)"},
      {"r = w >> 8;", "(>>:30 w:30 #8:30)"},
  };
  for (const Row &row : rows) {
    std::string src = std::string(decls) + "void f(void) { " + row.statement + " }";
    Parsed r = parse(src);
    ASSERT_EQ(r.errors, 0) << src << r.messages;
    // Searches for a part of the listing only; on failure the statement and the whole listing are
    // printed.
    EXPECT_NE(r.functions["f"].find(row.expected), std::string::npos)
        << row.statement << "\n" << r.functions["f"];
  }
}

TEST(FoldTree, StrlenOfALiteral) {
  // The literal has three characters before its terminator, and the absent "(call" shows that no
  // call is left.
  check_listing({"strlen of a literal is a constant",
                 "@inline unsigned strlen(const char *s); unsigned f(void) { return strlen(\"abc\"); }",
                 "f", {"return f8 #3:31"}, {"(call"}});
}

TEST(Layout, UnusedLocalsAndFrame) {
  // Offsets grow downwards from 0. In the second case i takes four bytes at -4 and b the three
  // below it, so the frame is -7. In the last case the two arrays are never in use together, so
  // both lie at -8 and the frame isn't doubled.
  const ListingCase cases[] = {
      {"an unused local gets no storage and an initialisation keeps only its value",
       "int f(void) { int unused; int x = 5; return 1; }", "f", {"x:none", "unused:none", "expr #5:30"},
       {"(=:30 x"}},
      {"arrays and address-taken locals live on the stack, each aligned downwards for its type",
       "void g(char *, int *); void f(void) { char b[3]; int i; g(b, &i); }", "f",
       {"frame=-7", "i:auto-4", "b:auto-7"}, {}},
      {"a volatile local stays in memory",
       "int f(void) { volatile int v; v = 1; return v; }", "f", {"v:auto-4"}, {"v:reg"}},
      {"sibling blocks share stack space",
       "void g(char *); void f(int v) { if (v) { char a[8]; g(a); } else { char b[8]; g(b); } }", "f",
       {"frame=-8", "a:auto-8", "b:auto-8"}, {}},
  };
  for (const ListingCase &c : cases) check_listing(c);
}

TEST(Layout, RegisterCopies) {
  // A copy holds the object's address, so x is reached through the register. The cases fix the
  // threshold at six uses with a non-tail call present: five are too few, while two uses in a loop
  // count 2 * 3 = 6. Array elements count towards one object, with offsets 4, 8 and 12 for t[1] to
  // t[3].
  const ListingCase cases[] = {
      {"a global used six times with calls gets a register copy",
       "int x; void a(void); void f(void) { x = 1; x = 2; x = 3; a(); x = 4; x = 5; x = 6; }", "f",
       {"reg:reg1/u6", "regload @x:80 into=reg1", "(=:30 (*:30 reg:80) #6:30)"}, {}},
      // an offset into the copied object is added to the register explicitly
      {"elements of a copied array are read through the register plus their offset",
       "int t[4]; void a(void); int f(void) { t[1] = 1; a(); t[2] = 2; t[3] = 3; return t[1] + t[2] + t[3]; }",
       "f", {"(*:30 (+:80 reg:80 #4:30))", "(*:30 (+:80 reg:80 #8:30))", "(*:30 (+:80 reg:80 #12:30))"},
       {}},
      {"five uses are not worth one",
       "int x; void a(void); void f(void) { x = 1; x = 2; x = 3; a(); x = 4; x = 5; }", "f", {},
       {"reg:"}},
      {"a function without non-tail calls gets none",
       "int x; int a(void); int f(void) { x = 1; x = 2; x = 3; x = 4; x = 5; x = 6; return a(); }", "f",
       {}, {"reg:"}},
      {"uses in a loop weigh three each",
       "int x; void a(void); void f(int n) { while (n--) { x = 1; x = 2; } a(); }", "f",
       {"reg:reg"}, {}},
  };
  for (const ListingCase &c : cases) check_listing(c);
  // Repeats the source of the first case, so only the options can explain the missing copy. The
  // list passed here replaces the default one, which also leaves out -ns.
  check_listing({"-a4 makes no copies",
                 "int x; void a(void); void f(void) { x = 1; x = 2; x = 3; a(); x = 4; x = 5; x = 6; }",
                 "f", {}, {"reg:"}},
                {"-m", "0x3030", "-rr", "-a", "4"});
}

TEST(Registers, Choices) {
  // Six locals compete for four codes in the first case: h, with three uses, must get one, and
  // some others go to the stack. The space after free=0 and free=f keeps a longer mask from
  // matching. After the structure parameter, c gets no register although codes remain.
  const ListingCase reduced[] = {
      {"-rr: only codes 1-4; the most used locals get them",
       "int g(void); int f(void) { int a,b,c,d,e,h; a=g(); b=a; c=b; d=c; e=d; h=e; return h+h; }",
       "f", {"free=0 ", "h:reg1", "auto-"}, {"reg5", "reg6", "reg7"}},
      {"a variadic function takes no parameter in registers",
       "int f(int a, ...) { return a; }", "f", {"params a\n"}, {"a(r)"}},
      {"a structure parameter ends the register parameters",
       "struct S { int m; }; int f(int a, struct S b, int c) { return a + b.m + c; }", "f",
       {"params a(r) b c\n"}, {}},
      {"a declared register parameter is loaded at entry",
       "int f(register int p) { return p; }", "f", {"regload p:30", "p:regparam1"}, {}},
      {"the free mask starts from 0x0F", "void f(void) { }", "f", {"free=f "}, {}},
  };
  for (const ListingCase &c : reduced) check_listing(c);
  // without -rr seven codes exist; a double takes a pair, named by its second code
  const ListingCase full[] = {
      {"a double takes codes 1 and 2",
       "int g(void); double f(void) { double d; d = g(); return d + d; }", "f", {"d:reg2"}, {}},
      {"after four ints a double takes 6 and 7 and 5 stays free",
       "int g(void); double f(void) { register int a, b, c, e; register double d; a=g(); b=g(); c=g(); "
       "e=g(); d=a; return a+b+c+e+d; }",
       "f", {"a:reg1", "b:reg2", "c:reg3", "e:reg4", "d:reg7", "free=10 "}, {}},
  };
  // This list replaces the default, so -ns is absent here along with -rr.
  for (const ListingCase &c : full) check_listing(c, {"-m", "0x3030"});
}

TEST(Parameters, FloatIsStoredBackFromItsDoubleArgument) {
  // One source serves both checks, so the stored-back float can depend only on -f.
  const char *src = "void g(double); void f(float x, int y) { g(x + y); }";
  check_listing({"a float parameter is stored as float from the double it arrives as", src, "f",
                 {"block f80\n  locals .itmp_1.:none y:", "\n  expr (=:58 x:58 (cast:58 x:5c))\n", "x:param"},
                 {"x:reg"}});
  // with -f a double is single precision: the argument arrives as float, nothing to store
  check_listing({"-f", src, "f", {}, {"(=:58 x:58"}}, {"-m", "0x3030", "-rr", "-f"});
}

TEST(Calls, EveryCallOfAVariadicFunctionIsMarked) {
  // The mark follows the callee's declaration and not the argument count: f(s) passes nothing
  // beyond fmt and is still marked, while g(1) is the unmarked counterpart.
  check_listing({"f(fmt) and f(fmt, 1)",
                 "int f(const char *fmt, ...); int g(int a); void t(const char *s) { f(s); f(s, 1); g(1); }",
                 "t", {"(call:30!varargs @f:88 s:80)", "(call:30!varargs @f:88 (arg s:80 #1:30))",
                       "(call:30 @g:88 #1:30)"}, {}});
}

}  // namespace
