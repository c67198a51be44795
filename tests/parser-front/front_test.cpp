// Internals of the C front end that the intermediate file would show: the shape of folded
// expression trees, known values, and the data records of initializers. Each case runs the
// real driver steps on a small source, then parses expressions against its declarations.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "parser/driver.h"
#include "parser/front.h"
#include "parser/preprocessor.h"

namespace {

struct Unit {
  std::unique_ptr<ParserState> ps;
  std::vector<std::string> args;
  std::vector<char *> argv;
  FILE *diag = nullptr;

  Front &f() { return *ps->front; }

  std::string diagnostics() {
    std::fflush(diag);
    std::rewind(diag);
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, diag)) out += buffer;
    return out;
  }
  ~Unit() {
    if (diag) std::fclose(diag);
  }
};

std::string temp_dir() {
  static std::string dir;
  if (dir.empty()) {
    char pattern[] = "/tmp/front_test.XXXXXX";
    dir = mkdtemp(pattern);
  }
  return dir;
}

// Runs the driver's steps on `source` with the given options: declarations are parsed, and
// the unit stays open for expressions. Like the program, which keeps its state to the end of
// the process (search paths point into it), the units stay reachable until the test ends.
Unit *parse_unit(const std::string &source, std::vector<std::string> options = {}) {
  static auto *units = new std::vector<std::unique_ptr<Unit>>;
  static int counter = 0;
  std::string base = temp_dir() + "/unit" + std::to_string(++counter);
  std::ofstream(base + ".c") << source;
  auto u = std::make_unique<Unit>();
  u->ps = std::make_unique<ParserState>();
  u->args.push_back("kyparse");
  for (auto &o : options) u->args.push_back(o);
  u->args.push_back("-o");
  u->args.push_back(base + ".out");
  u->args.push_back(base + ".c");
  for (auto &a : u->args) u->argv.push_back(a.data());
  u->argv.push_back(nullptr);
  ParserState &ps = *u->ps;
  EXPECT_TRUE(parse_command_line(ps, int(u->args.size()), u->argv.data()));
  apply_output_implications(ps);
  EXPECT_TRUE(open_outputs(ps));
  u->diag = std::tmpfile();
  ps.diagnostics = u->diag;
  apply_option_implications(ps);
  build_search_list(ps);
  EXPECT_TRUE(open_inputs(ps));
  front_start(ps);
  parse_translation_unit(u->f());
  units->push_back(std::move(u));
  return units->back().get();
}

tree_node *parse_expr(Unit &u, const std::string &text) {
  PpToken *tokens = tokenize_text(*u.ps, text.c_str(), text.size());
  set_token_source(u.f(), tokens);
  tree_node *e = parse_expression(u.f(), 0);
  restore_token_source(u.f());
  return e;
}

const char *op_name(int op) {
  static const struct { int op; const char *name; } names[] = {
      {OP_COMMA, ","}, {OP_COND, "?"}, {OP_POSTINC, "post++"}, {OP_POSTDEC, "post--"},
      {OP_CAST, "cast"}, {OP_CALL, "call"}, {OP_NEG, "neg"}, {OP_DEREF, "*"}, {OP_ADDR, "&"},
      {OP_NOT, "!"}, {OP_COMPL, "~"}, {OP_DIV, "/"}, {OP_MOD, "%"}, {OP_SHL, "<<"},
      {OP_SHR, ">>"}, {OP_XOR, "^"}, {OP_OR, "|"}, {OP_LT, "<"}, {OP_GE, ">="}, {OP_GT, ">"},
      {OP_LE, "<="}, {OP_EQ, "=="}, {OP_NE, "!="}, {OP_ADD_ASSIGN, "+="}, {OP_SUB_ASSIGN, "-="},
      {OP_MUL_ASSIGN, "*="}, {OP_DIV_ASSIGN, "/="}, {OP_MOD_ASSIGN, "%="}, {OP_SHL_ASSIGN, "<<="},
      {OP_SHR_ASSIGN, ">>="}, {OP_AND_ASSIGN, "&="}, {OP_XOR_ASSIGN, "^="}, {OP_OR_ASSIGN, "|="},
      {OP_ANDAND, "&&"}, {OP_OROR, "||"}, {OP_ASSIGN, "="}, {OP_ADD, "+"}, {OP_SUB, "-"},
      {OP_MUL, "*"}, {OP_AND, "&"},
  };
  for (auto &n : names)
    if (n.op == op) return n.name;
  return "?op";
}

// A compact prefix form: constants as numbers, objects by name, addresses as &name+offset.
std::string show(const tree_node *e) {
  if (!e) return "null";
  std::ostringstream out;
  if (e->op == OP_LEAF) {
    if (is_float_constant(e)) {
      out << "F" << float_value(e);
    } else if (e->leaf_flags & LF_POOLED) {
      out << "S+" << e->value;
    } else if (e->sym) {
      if (!(e->leaf_flags & LF_OBJECT)) out << "&";
      out << (e->sym->name ? e->sym->name->text : "anon");
      if (e->value) out << "+" << e->value;
    } else {
      out << e->value;
    }
    return out.str();
  }
  out << "(" << op_name(e->op);
  if (e->op == OP_COND) out << " " << show(e->left) << " " << show(e->middle) << " " << show(e->right);
  else {
    if (e->left) out << " " << show(e->left);
    if (e->right) out << " " << show(e->right);
  }
  out << ")";
  return out.str();
}

const char *declarations =
    "int i; int j; unsigned u; unsigned char uc; signed char sc; short s; int *p; int *q;\n"
    "int a[10]; float fl; int f(void);\n"
    "struct bits { unsigned b3:3; unsigned b1:1; } bf;\n"
    "static const int t[3] = {1, 2};\n";

struct ShapeCase {
  const char *expr;
  const char *shape;
};

// Folding and re-association as the target computes: nothing here may change a value that
// the target would give for some operand.
TEST(FrontFolding, ExpressionShapes) {
  static const ShapeCase cases[] = {
      // re-association that stays exact
      {"(i * 12) / 4", "(* i 3)"},
      {"(i + 3) - 5", "(- i 2)"},
      {"(i << 2) << 3", "(<< i 5)"},
      // two arithmetic shifts of 32 or more in all leave the sign: >> 31, not a count past 31
      {"(i >> 20) >> 20", "(>> i 31)"},
      {"(i >> 20) >> 12", "(>> i 31)"},
      {"(i >> 16) >> 15", "(>> i 31)"},
      {"(sc >> 4) >> 30", "(>> sc 31)"},
      {"(u >> 28) & 15", "(>> u 28)"},
      {"(i / 3) / 5", "(/ i 15)"},
      {"(u / 3) / 5", "(/ u 15)"},
      // a product that would overflow is not a divisor
      {"(i / 70000) / 70000", "(/ (/ i 70000) 70000)"},
      {"(u / 70000) / 70000", "(/ (/ u 70000) 70000)"},
      // an unsigned product wraps: (u * 6) / 3 is not u * 2
      {"(u * 6) / 3", "(/ (* u 6) 3)"},
      // masks: K covering every bit of the operand
      {"uc | 0x1FF", "511"},
      {"uc | 0xFF", "255"},
      {"uc & 0xFF", "(cast uc)"},
      {"uc ^ 0xFF", "(^ uc 255)"},
      {"i ^ -1", "(~ i)"},
      // identities keep side effects
      {"i * 0", "0"},
      {"f() * 0", "(, (call &f) 0)"},
      {"i - i", "0"},
      {"i + i", "(<< i 1)"},
      // common factors (integers only)
      {"i * j + i * 3", "(* (+ j 3) i)"},
      {"(i & j) | (j & 5)", "(& (| i 5) j)"},
      {"(i & j) | (j & u)", "(| (& i j) (& j u))"},
      {"(i | 3) & (i | 5)", "(| i 1)"},
      {"fl * fl + fl * 2.0", "(+ (* fl fl) (* fl F2))"},
      {"~i & ~j", "(~ (| i j))"},
      {"(i << 2) | (j << 2)", "(<< (| i j) 2)"},
      // division by -1 and by powers of two
      {"i / -1", "(neg i)"},
      {"u / 0xFFFFFFFF", "(/ u -1)"},
      {"u / 8", "(>> u 3)"},
      {"i / 8", "(/ i 8)"},
      {"u % 8", "(& u 7)"},
      // constants fold with the target's 32-bit results
      {"(-2147483647 - 1) / -1", "-2147483648"},
      {"(-2147483647 - 1) % -1", "0"},
      {"2147483647 + 1", "-2147483648"},
      {"65535 * 65537", "-1"},
      {"1 << 33", "2"},
      {"-16 >> 2", "-4"},
      {"0x80000000 >> 4", "134217728"},
      // casts of constants
      {"(char)300", "44"},
      {"(unsigned char)-1", "255"},
      {"(int)3.9", "3"},
      {"(int)-3.9", "-3"},
      {"(unsigned)4294967295.0", "-1"},
      {"(unsigned char)(i & 0x100)", "0"},
      {"2.0 * 3", "F6"},
      // relations decided by the operand's range, and their combinations
      {"uc < 256", "1"},
      {"sc > 127", "0"},
      {"u < 0", "0"},
      {"u >= 0", "1"},
      {"(i < j) && (i >= j)", "0"},
      {"(i < j) || (i == j)", "(<= i j)"},
      {"-1 < 1u", "1"},
      // an int bit-field promotes to unsigned int: a negative constant is above its range
      {"-1 <= bf.b3", "0"},
      {"bf.b3 > -1", "0"},
      {"bf.b3 < 8", "1"},
      // pointer arithmetic
      {"&a[3]", "&a+12"},
      {"&a[i + 2]", "(+ &a+8 (<< i 2))"},
      {"p - q", "(/ (- p q) 4)"},
      // assignments
      {"i = i + j", "(+= i j)"},
      {"i = j - i", "(= i (- j i))"},
      {"i *= 8", "(<<= i 3)"},
      {"u /= 8", "(>>= u 3)"},
      {"i /= 8", "(/= i 8)"},
      {"u %= 8", "(&= u 7)"},
      {"i /= -1", "(= i (neg i))"},
      // an unsigned target divided by -1 is divided by the largest value, not negated
      {"u /= -1", "(/= u -1)"},
      {"i -= i", "(= i 0)"},
      {"bf.b3 = i & 7", "(= bf i)"},
      {"i = j = 0", "(, (= j 0) (= i 0))"},
      {"i += 0", "i"},
      {"(i ? 1 : 0) == 1", "(!= i 0)"},
      {"(i ? 1 : 0) == 2", "0"},
      {"1 - bf.b1", "(^ bf 1)"},
  };
  auto u = parse_unit(declarations, {"-cp"});
  for (const ShapeCase &c : cases) {
    tree_node *e = parse_expr(*u, c.expr);
    EXPECT_EQ(show(e), c.shape) << c.expr;
  }
  EXPECT_EQ(u->diagnostics(), "");
}

// The same rewrites on integer and on floating operands: an integer keeps every one of them, a
// floating operand only those that give the same IEEE result for every value (signed zeros,
// NaNs and infinities included), and an unsigned negation never cancels in a quotient or in a
// conversion to floating point.
TEST(FrontFolding, FloatingOperandsKeepTheirResults) {
  static const ShapeCase cases[] = {
      {"-(i - j)", "(- j i)"},
      {"-(d - e)", "(neg (- d e))"},
      {"(-i) + (-j)", "(neg (+ i j))"},
      {"(-d) + (-e)", "(+ (neg d) (neg e))"},
      {"(-i) - (-j)", "(- j i)"},
      {"(-d) - (-e)", "(- (neg d) (neg e))"},
      {"(-i) * (-j)", "(* i j)"},
      {"(-d) * (-e)", "(* d e)"},
      {"(-d) / (-fl)", "(/ d fl)"},
      {"(-u) * (-v)", "(* u v)"},
      {"(-u) / (-v)", "(/ (neg u) (neg v))"},
      {"(-i) / (-v)", "(/ (neg i) (neg v))"},
      {"(-d) * (-u)", "(* (neg d) (neg u))"},
      {"i * j + i * 3", "(* (+ j 3) i)"},
      {"d * e + d * fl", "(+ (* d e) (* d fl))"},
      {"0 - i", "(neg i)"},
      {"0 - d", "(- 0 d)"},
      {"0 / i", "0"},
      {"0 / d", "(/ 0 d)"},
      {"i - i", "0"},
      {"d - d", "(- d d)"},
      {"i / i", "1"},
      {"d / d", "(/ d d)"},
      {"i != i", "0"},
      {"d != d", "(!= d d)"},
      {"d <= d", "(<= d d)"},
      // relation pairs: a NaN makes every relation false but !=
      {"(i < j) || (i > j)", "(!= i j)"},
      {"(d < e) || (d > e)", "(|| (< d e) (> d e))"},
      {"(d < e) || (d >= e)", "(|| (< d e) (>= d e))"},
      {"(d < e) || (d == e)", "(<= d e)"},
      {"(d != e) || (d >= e)", "1"},
      {"(d <= e) && (d >= e)", "(== d e)"},
      // a cast is looked through where it keeps the value
      {"(int)sc - sc", "0"},
      {"(unsigned)i - i", "0"},
      {"(char)i - i", "(- (cast i) i)"},
      {"(unsigned short)sc ^ sc", "(^ (cast sc) sc)"},
      // a compound assignment keeps its floating constant; a store converts it
      {"i += 0.5", "(+= i F0.5)"},
      {"i /= 2.5", "(/= i F2.5)"},
      {"i = 2.5", "(= i 2)"},
      // ?: with equal constant arms compared with a constant
      {"(i ? 0 : 0) != 0", "0"},
      {"(i ? 3 : 3) == 3", "1"},
      {"(f() ? 0 : 0) == 0", "(, (!= (call &f) 0) 1)"},
      {"(i ? 1 : 0) == 1", "(!= i 0)"},
  };
  auto u = parse_unit("int i, j; unsigned u, v; signed char sc; double d, e; float fl; int f(void);\n",
                      {"-cp"});
  for (const ShapeCase &c : cases) {
    tree_node *e = parse_expr(*u, c.expr);
    EXPECT_EQ(show(e), c.shape) << c.expr;
  }
  EXPECT_EQ(u->diagnostics(), "");
}

struct MessageCase {
  const char *expr;
  const char *message;  // "" when the expression is accepted without a message
};

// Typing checks of assignments, operators and casts, with the options that change them.
TEST(FrontTyping, Messages) {
  const char *source =
      "int i; unsigned char uc; long l; float fl; int *ip; void *vp; char *cp;\n"
      "const char *ccp; @far char *fcp; @tiny char *tcp; const int ci = 1;\n"
      "struct s { int a; } s1, s2; union u { int a; } u1; int arr[4], arr5[5];\n"
      "struct bits { unsigned b:3; } bs; int two(int, int);\n";
  static const MessageCase cases[] = {
      {"cp = fcp", "incompatible pointer types"},
      {"fcp = cp", ""},
      {"cp = tcp", ""},
      {"cp = ccp", ""},
      {"cp = ip", "incompatible pointer types"},
      {"vp = ip", ""},
      {"ip = 0", ""},
      {"i = ip", "incompatible pointer assignment"},
      {"i = s1", "incompatible struct/union assignment"},
      {"s1 = s2", ""},
      {"s1 = u1", "incompatible types in struct/union assignment"},
      {"s1 += s2", "invalid struct/union operation"},
      {"arr = ip", "invalid assignment type"},
      {"ci = 2", "const assignment"},
      {"*ccp = 'x'", "const assignment"},
      {"ip += fl", "incompatible pointer operand"},
      {"ip *= 2", "incompatible pointer operation"},
      {"fl %= 2", "invalid floating point operation"},
      {"i <<= fl", "invalid shift count type"},
      {"i << fl", "invalid shift count type"},
      {"fl | 1", "invalid floating point operation"},
      {"s1 + 1", "incompatible struct/union operation"},
      {"1 + s1", "incompatible struct/union operation"},
      {"ip < fl", "incompatible compare types"},
      {"ip == 0", ""},
      {"ip < cp", "incompatible compare types"},
      {"s1 ? 1 : 2", "invalid ? test expression"},
      {"i ? ip : fl", "incompatible operand types"},
      {"i ? ip : 0", ""},
      // arrays of different lengths (literals too) are pointers in either arm
      {"i ? \"ab\" : \"abc\"", ""},
      {"i ? arr : arr5", ""},
      {"i ? ip : arr5", ""},
      {"i ? arr : cp", "incompatible operand types"},
      {"i ? two : two", ""},
      {"s1 && i", "invalid conditional operand"},
      {"ip * 2", "invalid pointer operation"},
      {"ip + fl", "invalid pointer operand"},
      {"2 - ip", "invalid pointer operation"},
      {"&two(1, 2)", "invalid address expression"},
      {"&bs.b", "invalid address type"},
      {"&(i + 1)", "invalid address expression"},
      {"*i", "invalid indirection operand"},
      {"*vp", "invalid indirection operand"},
      {"!s1", "invalid operand type"},
      {"(struct s)i", "invalid cast type"},
      {"(int *)fl", "invalid pointer cast operand"},
      {"(int)s1", "invalid cast operand"},
      {"(@tiny char *)cp", "invalid narrow pointer cast"},
      {"(char)ip", "invalid narrow pointer cast"},
      {"+s1", "invalid arithmetic operand"},
      {"two(ip, 1)", "incompatible argument type"},
      {"two(1, 2)", ""},
      {"i(1)", "invalid function type"},
      {"s1.b", "b not a member"},
      {"i->a", "bad struct/union operand"},
      {"(i, 1) = 2", "invalid lvalue"},
  };
  for (const MessageCase &c : cases) {
    Unit *u = parse_unit(source);
    parse_expr(*u, c.expr);
    std::string d = u->diagnostics();
    if (*c.message) EXPECT_NE(d.find(c.message), std::string::npos) << c.expr << ": " << d;
    else EXPECT_EQ(d, "") << c.expr;
  }
}

TEST(FrontTyping, StrictQualifiers) {
  Unit *u = parse_unit("const char *ccp; char *cp;\n", {"-sa"});
  parse_expr(*u, "cp = ccp");
  EXPECT_NE(u->diagnostics().find("incompatible pointer types"), std::string::npos);
}

TEST(FrontScope, LabelNumbers) {
  Unit *u = parse_unit("int x;\n");
  EXPECT_EQ(new_label(u->f()), 3);
  EXPECT_EQ(new_label(u->f()), 5);
  int last = 0;
  for (int n = 3; n <= 32767; ++n) last = new_label(u->f());
  EXPECT_EQ(last, 65535);
  EXPECT_EQ(u->diagnostics(), "");
  new_label(u->f());
  EXPECT_NE(u->diagnostics().find("file too large for label information"), std::string::npos);
}

TEST(FrontFolding, RealToIntegerOutOfRangeIsReported) {
  auto u = parse_unit("int x;\n", {"-w", "1"});
  tree_node *e = parse_expr(*u, "(int)4294967296.0");
  EXPECT_EQ(show(e), "0");
  e = parse_expr(*u, "(int)(1e308 * 10.0)");  // infinity
  EXPECT_EQ(show(e), "0");
  std::string d = u->diagnostics();
  EXPECT_NE(d.find("float value too large for integer cast"), std::string::npos) << d;
  EXPECT_EQ(d.find("#error"), std::string::npos) << d;
}

TEST(FrontFolding, StrictComparisonFollowsTypes) {
  auto u = parse_unit("int x;\n", {"-sa"});
  EXPECT_EQ(show(parse_expr(*u, "-1 < 1u")), "0");
}

TEST(FrontFolding, KeepConstantValueWithCc) {
  auto u = parse_unit("int x;\n", {"-cc"});
  EXPECT_EQ(show(parse_expr(*u, "(char)300")), "300");
  EXPECT_EQ(show(parse_expr(*u, "(unsigned char)-1")), "-1");
}

// ---------------------------------------------------------------------------------------------
// Known values

TEST(FrontKnownValues, AssignedConstantsAndAliases) {
  auto u = parse_unit(declarations);
  parse_expr(*u, "i = 5");
  EXPECT_EQ(show(parse_expr(*u, "j = i + 1")), "(= j 6)");
  parse_expr(*u, "i += 2");
  EXPECT_EQ(show(parse_expr(*u, "j = i")), "(= j 7)");
  parse_expr(*u, "i++");
  EXPECT_EQ(show(parse_expr(*u, "j = i")), "(= j i)");
  // subscripts keep an array tracked; handed out as a pointer it may be changed through it
  parse_expr(*u, "a[0] = 7");
  EXPECT_EQ(show(parse_expr(*u, "j = a[0]")), "(= j 7)");
  parse_expr(*u, "q = a");
  parse_expr(*u, "*q = 2");
  EXPECT_EQ(show(parse_expr(*u, "j = a[0]")), "(= j a)");
  // reads of an initialized const array (past its values: zero) and of string characters
  EXPECT_EQ(show(parse_expr(*u, "t[1] + t[2]")), "2");
  EXPECT_EQ(show(parse_expr(*u, "j = \"abc\"[1]")), "(= j 98)");
  EXPECT_EQ(show(parse_expr(*u, "j = \"abc\"[3]")), "(= j 0)");
  EXPECT_EQ(show(parse_expr(*u, "j = \"abc\"[4]")), "(= j (* S+4))");
  EXPECT_EQ(u->diagnostics(), "");
}

TEST(FrontKnownValues, ComparedAsTheVariable) {
  // Two constants written out compare by value; a variable's known value compares as the
  // variable would (-4 converted to unsigned is large), also after folding into a sum.
  auto u = parse_unit(declarations);
  EXPECT_EQ(show(parse_expr(*u, "-4 >= 255u")), "0");
  parse_expr(*u, "s = -4");
  parse_expr(*u, "i = -1");
  EXPECT_EQ(show(parse_expr(*u, "s >= 255u")), "1");
  EXPECT_EQ(show(parse_expr(*u, "i < 1u")), "0");
  EXPECT_EQ(show(parse_expr(*u, "i + 2 > 0u")), "1");
  EXPECT_EQ(show(parse_expr(*u, "i - 1 > 5u")), "1");
  EXPECT_EQ(show(parse_expr(*u, "i < 1")), "1");
  EXPECT_EQ(u->diagnostics(), "");
}

TEST(FrontKnownValues, ConstObjectsComparedAsTheObject) {
  // A const object's initializer and a string's character stand for the object too: each
  // comparison is the one C makes on the object (converted to unsigned: large), while the same
  // values written out compare by value.
  auto u = parse_unit("const int k = -1; static const short ks[2] = {-4, 5};\n"
                      "struct pair { int a; signed char b; }; const struct pair kp = {1, -2};\n");
  struct Case {
    const char *expr, *value;
  };
  static const Case cases[] = {
      {"k < 1u", "0"},          {"-1 < 1u", "1"},        {"ks[0] >= 255u", "1"},
      {"kp.b > 7u", "1"},       {"\"\\xff\"[0] > 7u", "1"}, {"k + 2 > 0u", "1"},
      {"(short)k < 1u", "0"},   {"k < 1", "1"},          {"ks[1] < 6u", "1"},
  };
  for (const Case &c : cases) EXPECT_EQ(show(parse_expr(*u, c.expr)), c.value) << c.expr;
  EXPECT_EQ(u->diagnostics(), "");
}

TEST(FrontKnownValues, StringCharactersFollowPlainChar) {
  // A string's character read at a constant index is a plain char: signed by default,
  // unsigned with -u, as a const char array's element is.
  struct Case {
    const char *expr, *signed_value, *unsigned_value;
  };
  static const Case cases[] = {
      {"\"\\xff\"[0] + 0", "-1", "255"},
      {"\"\\xff\"[0] == 255", "0", "1"},
      {"\"a\\x80\"[1] + 1", "-127", "129"},
      {"s[0] + 0", "-2", "254"},
      {"\"abc\"[1] + 0", "98", "98"},
  };
  const char *source = "static const char s[] = \"\\xfe\";\n";
  auto sc = parse_unit(source), uc = parse_unit(source, {"-u"});
  for (const Case &c : cases) {
    EXPECT_EQ(show(parse_expr(*sc, c.expr)), c.signed_value) << c.expr;
    EXPECT_EQ(show(parse_expr(*uc, c.expr)), c.unsigned_value) << c.expr << " with -u";
  }
  EXPECT_EQ(sc->diagnostics() + uc->diagnostics(), "");
}

TEST(FrontKnownValues, SwitchedOff) {
  auto cp = parse_unit(declarations, {"-cp"});
  parse_expr(*cp, "i = 5");
  EXPECT_EQ(show(parse_expr(*cp, "j = i + 1")), "(= j (+ i 1))");
  auto nc = parse_unit(declarations, {"-nc"});
  EXPECT_EQ(show(parse_expr(*nc, "j = t[1]")), "(= j (* &t+4))");
}

TEST(FrontKnownValues, AddressTakenIsNotTracked) {
  auto u = parse_unit(declarations);
  parse_expr(*u, "p = &i");
  parse_expr(*u, "i = 3");
  EXPECT_EQ(show(parse_expr(*u, "j = i")), "(= j i)");
}

// ---------------------------------------------------------------------------------------------
// Initializer records

std::vector<DataRecord> object_records(Front &f, const std::string &name) {
  std::vector<DataRecord> out;
  bool in = false;
  for (const DataRecord &r : f.records) {
    if (r.kind == DataRecord::ObjectStart) {
      in = r.text == name;
      continue;
    }
    if (r.kind == DataRecord::ObjectEnd) {
      if (in) return out;
      continue;
    }
    if (in) out.push_back(r);
  }
  return out;
}

std::string show_records(const std::vector<DataRecord> &records) {
  std::ostringstream out;
  for (const DataRecord &r : records) {
    switch (r.kind) {
      case DataRecord::Integer: out << "i" << r.size << ":" << r.value << " "; break;
      case DataRecord::Zeros: out << "z" << r.size << " "; break;
      case DataRecord::String: out << "s" << r.size << ":" << r.text.substr(0, r.text.find('\0')) << " "; break;
      case DataRecord::Real: out << "r" << r.size << ":" << r.real << " "; break;
      case DataRecord::Address: out << "a" << r.size << ":" << r.text << "+" << r.offset << " "; break;
      default: out << "? ";
    }
  }
  return out.str();
}

struct RecordCase {
  const char *name;
  const char *records;
};

TEST(FrontInitializers, DataRecords) {
  const char *source =
      "struct two { unsigned a:3, b:5; } bits = {7, 1};\n"
      "char exact[3] = \"abc\";\n"
      "char shorter[3] = \"ab\";\n"
      "char open[] = \"hi\";\n"
      "int four[] = {1, 2, 3, 4};\n"
      "int padded[4] = {1, 2};\n"
      "long cut = (char)300;\n"
      "long wide = (unsigned char)-1;\n"
      "int trunc = 3.9;\n"
      "int negtrunc = -3.9;\n"
      "signed char sext = 200;\n"
      "float half = 0.5;\n"
      "double twice = 2;\n"
      "struct pair { char c; int i; } pr = {1, 2};\n"
      "int target;\n"
      "int *ptr = &target;\n"
      "int arr2[2][2] = {{1}, {3, 4}};\n"
      "union un { char c; int i; } uu = {5};\n"
      "int scalar = {9};\n"
      "struct pair prs[2] = {1, 2, 3, 4};\n"
      "char joined[] = \"ab\"\n  \"cd\";\n";
  static const RecordCase cases[] = {
      {"bits", "i4:15 "},
      {"exact", "s3:abc "},
      {"shorter", "s3:ab "},
      {"open", "s3:hi "},
      {"four", "i4:1 i4:2 i4:3 i4:4 "},
      {"padded", "i4:1 i4:2 z8 "},
      {"cut", "i4:44 "},
      {"wide", "i4:255 "},
      {"trunc", "i4:3 "},
      {"negtrunc", "i4:-3 "},
      {"sext", "i1:-56 "},
      {"half", "r4:0.5 "},
      {"twice", "r8:2 "},
      {"pr", "i1:1 z3 i4:2 "},
      {"ptr", "a2:target+0 "},
      {"arr2", "i4:1 z4 i4:3 i4:4 "},
      {"uu", "i1:5 z3 "},
      {"scalar", "i4:9 "},
      {"prs", "i1:1 z3 i4:2 i1:3 z3 i4:4 "},
      {"joined", "s5:abcd "},
  };
  auto u = parse_unit(source);
  for (const RecordCase &c : cases)
    EXPECT_EQ(show_records(object_records(u->f(), c.name)), c.records) << c.name;
  EXPECT_EQ(u->diagnostics(), "");
  symbol_node *open = find_symbol(intern_name(u->f(), "open", 4), u->f().globals, nullptr);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->type->count, 3u);
  symbol_node *four = find_symbol(intern_name(u->f(), "four", 4), u->f().globals, nullptr);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->type->count, 4u);
}

TEST(FrontInitializers, FarPointerUnderCortexRecipe) {
  auto u = parse_unit("int target;\nint *ptr = &target;\n", {"-m", "0x3030", "-rr"});
  EXPECT_EQ(show_records(object_records(u->f(), "ptr")), "a4:target+0 ");
}

// ---------------------------------------------------------------------------------------------
// Layouts that are this dialect's own

struct SizeCase {
  const char *type;
  uint32_t size;
};

TEST(FrontTypes, DialectLayouts) {
  const char *source =
      "struct cd { char c; double d; };\n"
      "struct bf { unsigned a:3, b:5; char c; };\n"
      "struct mixed { char a:3; int b:5; };\n"
      "struct packed_unit { char a:4; char b:4; char c:4; };\n"
      "enum small { S0, S200 = 200 };\n"
      "enum neg { N0 = -1, N200 = 200 };\n";
  static const SizeCase cases[] = {
      {"struct cd", 12},   {"struct bf", 8}, {"struct mixed", 8}, {"struct packed_unit", 2},
      {"enum small", 1},   {"enum neg", 2},  {"long long", 4},    {"double", 8},
      {"char *", 2},       {"void (*)(void)", 2},
  };
  auto u = parse_unit(source);
  for (const SizeCase &c : cases) {
    std::string e = std::string("sizeof(") + c.type + ")";
    EXPECT_EQ(show(parse_expr(*u, e)), std::to_string(c.size)) << c.type;
  }
  auto ne = parse_unit(source, {"-ne", "-f"});
  EXPECT_EQ(show(parse_expr(*ne, "sizeof(enum small)")), "4");
  EXPECT_EQ(show(parse_expr(*ne, "sizeof(double)")), "4");
  auto rb = parse_unit("struct r { unsigned a:3; } x;\n", {"-rb"});
  symbol_node *x = find_symbol(intern_name(rb->f(), "x", 1), rb->f().globals, nullptr);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->type->members->type->bit_offset, 29);
}

}  // namespace
