// The symbol table's list order, private groups, users and lookup modes.
#include <gtest/gtest.h>

#include "linker/linker.h"

using namespace kylink;

namespace {

std::vector<std::string> list_order(const Linker &lk) {
  std::vector<std::string> names;
  for (const Symbol *s = lk.symbol_list; s; s = s->link) names.push_back(s->name);
  return names;
}

}  // namespace

// A new bucket goes to the head of the list; a symbol of an existing bucket goes after the last
// of its run and takes over the run-end mark ("a" and "aY" share bucket 97).
TEST(SymbolTable, ListOrderGroupsBucketRuns) {
  Linker lk;
  for (const char *n : {"a", "b", "aY", "main", "dA"}) find_symbol(lk, n);
  EXPECT_EQ(list_order(lk), (std::vector<std::string>{"main", "b", "a", "aY", "dA"}));
  std::vector<bool> run_end;
  for (const Symbol *s = lk.symbol_list; s; s = s->link) run_end.push_back(s->marks & kMarkRunEnd);
  EXPECT_EQ(run_end, (std::vector<bool>{true, true, false, false, true}));
  EXPECT_EQ(find_symbol(lk, "aY"), lk.symbol_list->link->link->link);
}

TEST(SymbolTable, LookupOnlyCreatesNothing) {
  Linker lk;
  lk.lookup_only = true;
  EXPECT_EQ(find_symbol(lk, "x"), nullptr);
  EXPECT_EQ(lk.symbol_list, nullptr);
  EXPECT_EQ(find_table_symbol(lk, "__idesc__"), nullptr);
}

// A private symbol is found only while its group is current; another group gets its own.
TEST(SymbolTable, PrivateSymbolsBelongToTheirGroup) {
  Linker lk;
  Symbol *a = find_symbol(lk, "f");
  a->marks |= kMarkPrivate;
  a->group = 0;
  a->flags = kSymDefined | kSymPublic;
  lk.group = 1;
  Symbol *b = find_symbol(lk, "f");
  EXPECT_NE(a, b);
  EXPECT_FALSE(b->defined());
  lk.group = 0;
  EXPECT_EQ(find_symbol(lk, "f"), a);
  // list order: both in one run, in creation order
  EXPECT_EQ(list_order(lk), (std::vector<std::string>{"f", "f"}));
}

TEST(SymbolTable, DefinedLookupSkipsAliasesAndTableSymbolsNeedAReference) {
  Linker lk;
  Symbol *alias = find_symbol(lk, "__cktype__");
  alias->marks |= kMarkAlias;
  alias->flags = kSymDefined;
  EXPECT_EQ(find_defined_symbol(lk, "__cktype__"), nullptr);
  Symbol *table = find_symbol(lk, "__idesc__");
  EXPECT_EQ(find_table_symbol(lk, "__idesc__"), table);
  table->flags |= kSymDefined;
  EXPECT_EQ(find_table_symbol(lk, "__idesc__"), nullptr);
}

// Each module name is listed once, also past the size where the name index takes over.
TEST(SymbolTable, UsersAreListedOncePerName) {
  Linker lk;
  Symbol *s = find_symbol(lk, "shared");
  std::vector<std::unique_ptr<Module>> modules;
  for (int i = 0; i < 50; ++i) {
    modules.push_back(std::make_unique<Module>());
    modules.back()->name.text = std::string("m").append(std::to_string(i % 40)).append(".o");
  }
  for (int round = 0; round < 2; ++round)
    for (auto &m : modules) add_user(s, m.get());
  ASSERT_EQ(s->users.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(s->users[i]->name.text, std::string("m").append(std::to_string(i)).append(".o"));
}

TEST(SymbolTable, ResetEmptiesEverything) {
  Linker lk;
  find_symbol(lk, "a");
  reset_symbols(lk);
  EXPECT_EQ(lk.symbol_list, nullptr);
  lk.lookup_only = true;
  EXPECT_EQ(find_symbol(lk, "a"), nullptr);
}
