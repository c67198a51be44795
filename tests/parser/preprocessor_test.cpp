// Internals of the preprocessor that the program's output does not show directly: the kinds
// the tokenizer gives, token positions on spliced lines, the comparison of a redefinition with
// the macro in force, and the macros handed to the debug writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "parser/preprocessor.h"

namespace {

struct Cut {
  int kind;
  std::string text;
};

std::vector<Cut> cut(ParserState &ps, const std::string &text) {
  const char *stored = store_line_text(ps, text.data(), text.size());
  std::vector<Cut> out;
  PpToken *list = tokenize_text(ps, stored, text.size());
  for (PpToken *t = list; t; t = t->next) out.push_back({t->kind, std::string(token_text(t))});
  release_pp_tokens(ps, list);
  return out;
}

struct KindCase {
  const char *text;
  std::vector<Cut> tokens;  // without the final end of line
};

TEST(Tokenizer, KindsAndLongestMatch) {
  const KindCase cases[] = {
      {"<<= >>= ... -> ++ --", {{PK_SHL_ASSIGN, "<<="}, {PK_SHR_ASSIGN, ">>="},
                                {PK_ELLIPSIS, "..."}, {PK_ARROW, "->"},
                                {PK_INCREMENT, "++"}, {PK_DECREMENT, "--"}}},
      {"a<<=b", {{PK_NAME, "a"}, {PK_SHL_ASSIGN, "<<="}, {PK_NAME, "b"}}},
      {"x+++y", {{PK_NAME, "x"}, {PK_INCREMENT, "++"}, {PK_PLUS, "+"}, {PK_NAME, "y"}}},
      {"## # \\# @ $", {{PK_HASHHASH, "##"}, {PK_HASH, "#"}, {PK_BACKSLASH_HASH, "\\#"},
                        {PK_AT, "@"}, {PK_OTHER, "$"}}},
      {"&& || &= |= ^= == != <= >=", {{PK_ANDAND, "&&"}, {PK_OROR, "||"},
                                      {PK_AND_ASSIGN, "&="}, {PK_OR_ASSIGN, "|="},
                                      {PK_XOR_ASSIGN, "^="}, {PK_EQ, "=="}, {PK_NE, "!="},
                                      {PK_LE, "<="}, {PK_GE, ">="}}},
      // Numbers run over letters, digits, '.' and '_'; a decimal exponent takes its sign, a
      // hexadecimal number ends before it (without -sa).
      {"1.5e+3 .5 12ul 0x1e+2", {{PK_NUMBER, "1.5e+3"}, {PK_NUMBER, ".5"}, {PK_NUMBER, "12ul"},
                                 {PK_NUMBER, "0x1e"}, {PK_PLUS, "+"}, {PK_NUMBER, "2"}}},
      {"1..2", {{PK_NUMBER, "1..2"}}},
      {". .. x.y", {{PK_DOT, "."}, {PK_DOT, "."}, {PK_DOT, "."}, {PK_NAME, "x"},
                    {PK_DOT, "."}, {PK_NAME, "y"}}},
      // Literals with escapes, the L prefix, and a name that merely starts with L.
      {R"("a\"b" 'x' '\'' L"w" L'c' Lx)", {{PK_STRING, R"("a\"b")"}, {PK_CHAR, "'x'"},
                                           {PK_CHAR, R"('\'')"}, {PK_STRING, "L\"w\""},
                                           {PK_CHAR, "L'c'"}, {PK_NAME, "Lx"}}},
      {R"("\x41\101\\")", {{PK_STRING, R"("\x41\101\\")"}}},
      // Comments are white space.
      {"a/* c */b // rest", {{PK_NAME, "a"}, {PK_NAME, "b"}}},
  };
  ParserState ps;
  for (const KindCase &c : cases) {
    std::vector<Cut> got = cut(ps, c.text);
    ASSERT_FALSE(got.empty()) << c.text;
    EXPECT_EQ(got.back().kind, PK_END_OF_LINE) << c.text;
    got.pop_back();
    ASSERT_EQ(got.size(), c.tokens.size()) << c.text;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, c.tokens[i].kind) << c.text << " token " << i;
      EXPECT_EQ(got[i].text, c.tokens[i].text) << c.text << " token " << i;
    }
  }
}

TEST(Tokenizer, StrictModeKeepsHexExponentSignAndSlashes) {
  ParserState ps;
  ps.opt.sa = 1;
  std::vector<Cut> got = cut(ps, "0x1e+2 a // b");
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].text, "0x1e+2");
  EXPECT_EQ(got[2].kind, PK_SLASH);  // "//" is no comment under -sa without -c99
  EXPECT_EQ(got[3].kind, PK_SLASH);
  ps.opt.c99 = 1;
  EXPECT_EQ(cut(ps, "a // b").size(), 2u);
}

// A file for the line reader; removed when the test ends.
struct TempSource {
  std::string path;
  explicit TempSource(const std::string &text) {
    char name[] = "/tmp/kyparse_pp_XXXXXX";
    int fd = mkstemp(name);
    path = name;
    FILE *f = fdopen(fd, "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  ~TempSource() { std::remove(path.c_str()); }
};

TEST(LineReader, PositionsOnSplicedLines) {
  // Line 1 ends in a backslash, line 2 in the trigraph for one; the third physical line ends
  // the logical line.
  TempSource src("alpha \\\n  beta ?\?/\n\tgamma\nnext\n");
  ParserState ps;
  ps.opt.e = 1;
  ASSERT_TRUE(open_source(ps, src.path.c_str(), false));
  ASSERT_NE(read_logical_line(ps, false), nullptr);
  PpToken *list = tokenize_line(ps, 0);
  struct Expect {
    const char *text;
    int line, column;
  } expect[] = {{"alpha", 1, 0}, {"beta", 2, 2}, {"gamma", 3, 1}};
  PpToken *t = list;
  for (const Expect &e : expect) {
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(token_text(t)), e.text);
    EXPECT_EQ(t->line, e.line) << e.text;
    EXPECT_EQ(t->column, e.column) << e.text;
    t = t->next;
  }
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, PK_END_OF_LINE);
  release_pp_tokens(ps, list);
  ASSERT_NE(read_logical_line(ps, false), nullptr);
  list = tokenize_line(ps, 0);
  EXPECT_EQ(list->line, 4);
  release_pp_tokens(ps, list);
  EXPECT_EQ(read_logical_line(ps, false), nullptr);
  EXPECT_EQ(ps.error_count, 0);
}

TEST(LineReader, CommentStateCarriesToTheNextLine) {
  TempSource src("a /* open\nstill */ b\n");
  ParserState ps;
  ps.opt.e = 1;
  ASSERT_TRUE(open_source(ps, src.path.c_str(), false));
  ASSERT_NE(read_logical_line(ps, false), nullptr);
  PpToken *first = tokenize_line(ps, 0);
  EXPECT_EQ(std::string(token_text(first)), "a");
  EXPECT_EQ(first->next->kind, PK_END_OF_LINE);
  EXPECT_TRUE(ps.pp->in_comment);
  release_pp_tokens(ps, first);
  ASSERT_NE(read_logical_line(ps, false), nullptr);
  PpToken *second = tokenize_line(ps, 0);
  EXPECT_EQ(std::string(token_text(second)), "b");
  EXPECT_FALSE(ps.pp->in_comment);
  release_pp_tokens(ps, second);
}

std::unique_ptr<MacroDef> define(ParserState &ps, const std::string &text) {
  const char *stored = store_line_text(ps, text.data(), text.size());
  PpToken *list = tokenize_text(ps, stored, text.size());
  std::unique_ptr<MacroDef> m = parse_macro_definition(ps, list, list->next);
  release_pp_tokens(ps, list);
  return m;
}

TEST(Macros, RedefinitionComparison) {
  struct Case {
    const char *first, *second;
    bool same;
  } cases[] = {
      {"M 1 + 2", "M 1 + 2", true},
      {"M 1 + 2", "M 1  +  2", true},      // the amount of white space does not count
      {"M 1 + 2", "M 1+2", false},         // its presence does
      {"M 1 + 2", "M 1 + 3", false},
      {"F(a) a", "F(b) b", true},          // parameters compare by position
      {"F(a, b) a", "F(a, b) b", false},
      {"F(a) a", "F (a) a", false},        // function-like against object-like
      {"F() x", "F(a) x", false},
      {"S \"x\"", "S \"y\"", false},
      {"E", "E", true},
  };
  ParserState ps;
  for (const Case &c : cases) {
    auto a = define(ps, c.first);
    auto b = define(ps, c.second);
    ASSERT_TRUE(a && b) << c.first;
    EXPECT_EQ(same_macro_definition(a.get(), b.get()), c.same) << c.first << " / " << c.second;
  }
}

TEST(Macros, DefinitionShapes) {
  ParserState ps;
  EXPECT_EQ(define(ps, "O (x)")->parameter_count, 0);  // white space before '(': object-like
  EXPECT_EQ(define(ps, "E() x")->parameter_count, -1);
  EXPECT_EQ(define(ps, "T(a, b, c) x")->parameter_count, 3);
  EXPECT_EQ(define(ps, "V(a, ...) x"), nullptr);  // '...' needs -c99
  ps.opt.c99 = 1;
  auto v = define(ps, "V(a, ...) a __VA_ARGS__");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->parameter_count, 2);
  EXPECT_EQ(v->variadic, 1);
  ASSERT_NE(v->body->next, nullptr);
  EXPECT_EQ(v->body->next->kind, PK_PARAMETER);
  EXPECT_EQ(v->body->next->length, 1);
  EXPECT_EQ(v->body->white_length, 0);  // the body's first token loses its white space
  EXPECT_EQ(define(ps, "W(..., a) x"), nullptr);
  EXPECT_EQ(ps.error_count, 2);
}

TEST(Macros, UsedMacrosForTheDebugWriter) {
  ParserState ps;
  enter_macro(ps, define(ps, "ONE 1 + x"));
  enter_macro(ps, define(ps, "TWO two"));
  enter_macro(ps, define(ps, "UNUSED u"));
  ps.pp->all_macros->next->next->used = 1;  // ONE (newest first)
  ps.pp->all_macros->next->used = 1;        // TWO
  std::vector<UsedMacro> used = take_used_macros(ps);
  ASSERT_EQ(used.size(), 2u);
  EXPECT_EQ(used[0].name, "TWO");
  EXPECT_EQ(used[0].first_token, "two");
  EXPECT_EQ(used[1].name, "ONE");
  EXPECT_EQ(used[1].first_token, "1");
  EXPECT_TRUE(take_used_macros(ps).empty());  // the marks are cleared
}

}  // namespace
