// Loading: library member order, members loaded once, section bases, banks, absolute sections,
// and groups.
#include <gtest/gtest.h>

#include "link_fixture.h"

using namespace linktest;
using namespace kylink;

namespace {

std::vector<std::string> member_names(const LinkRun &run) {
  std::vector<std::string> names;
  for (auto &m : run.lk.modules)
    for (auto &member : m->members) names.push_back(member->name.text);
  return names;
}

const Segment *segment_named(const LinkRun &run, const std::string &name, int nth = 0) {
  for (auto &s : run.lk.segments)
    if (s->name == name && nth-- == 0) return s.get();
  return nullptr;
}

}  // namespace

// A member that refers to a symbol of a member listed before it: the scan starts again from
// the first entry, so the earlier member follows.
TEST(Loading, LibraryScanRestartsAfterEachMember) {
  LinkDir d;
  std::string b = d.object("b.o", {{".text", 0xC4, 4}}, {{"b", 0, kDef, 1}});
  std::string a = d.object("a.o", {{".text", 0xC4, 4}}, {{"a", 0, kDef, 1}, {"b", 0, kRef, 0}});
  std::string unused = d.object("u.o", {{".text", 0xC4, 4}}, {{"u", 0, kDef, 1}});
  d.library("l.lib", {b, unused, a});
  d.object("main.o", {{".text", 0xC4, 4}}, {{"main", 0, kDef, 1}, {"a", 0, kRef, 0}});
  LinkRun run;
  run_link(d, "main.o\nl.lib\n", &run);
  EXPECT_TRUE(run.resolved) << run.messages;
  EXPECT_EQ(member_names(run), (std::vector<std::string>{"(l.lib)a.o", "(l.lib)b.o"}));
  // The member's name carries the line of the word that named the library.
  EXPECT_EQ(run.lk.modules[1]->members[0]->name.line, 2);
}

// Members come in the order of their first open directory entry, not of the references.
TEST(Loading, MembersInDirectoryOrder) {
  LinkDir d;
  std::string m1 = d.object("m1.o", {{".text", 0xC4, 4}}, {{"x1", 0, kDef, 1}});
  std::string m2 = d.object("m2.o", {{".text", 0xC4, 4}}, {{"x2", 0, kDef, 1}});
  d.library("l.lib", {m1, m2});
  d.object("main.o", {{".text", 0xC4, 4}}, {{"x2", 0, kRef, 0}, {"x1", 0, kRef, 0}});
  LinkRun run;
  run_link(d, "main.o l.lib", &run);
  EXPECT_TRUE(run.resolved) << run.messages;
  EXPECT_EQ(member_names(run), (std::vector<std::string>{"(l.lib)m1.o", "(l.lib)m2.o"}));
}

TEST(Loading, MemberListedUnderSeveralSymbolsLoadsOnce) {
  LinkDir d;
  std::string m = d.object("m.o", {{".text", 0xC4, 12}},
                           {{"p", 0, kDef, 1}, {"q", 4, kDef, 1}, {"r", 8, kDef, 1}});
  d.library("l.lib", {m});
  d.object("main.o", {{".text", 0xC4, 4}}, {{"p", 0, kRef, 0}, {"r", 0, kRef, 0}});
  LinkRun run;
  run_link(d, "main.o l.lib l.lib", &run);
  EXPECT_TRUE(run.resolved) << run.messages;
  EXPECT_EQ(member_names(run).size(), 1u);
}

TEST(Loading, LoadAllLibraryBringsEveryMember) {
  LinkDir d;
  std::string m1 = d.object("m1.o", {{".text", 0xC4, 4}}, {{"x1", 0, kDef, 1}});
  std::string m2 = d.object("m2.o", {{".data", 0x44, 4}}, {{"x2", 0, kDef, 1}});
  d.library("l.lib", {m1, m2}, true);
  LinkRun run;
  run_link(d, "+seg .text -b 0x100\nl.lib", &run);
  EXPECT_TRUE(run.resolved) << run.messages;
  EXPECT_EQ(member_names(run), (std::vector<std::string>{"(l.lib)m1.o", "(l.lib)m2.o"}));
  // .data follows the last .text by default.
  EXPECT_EQ(symbol(run, "x2")->value, 0x104u);
}

// Sections are rounded up to the segment alignment; symbols get section base + logical start.
TEST(Loading, SectionBasesFollowAlignment) {
  LinkDir d;
  d.object("a.o", {{".text", 0xC4, 3}}, {{"fa", 1, kDef, 1}});
  d.object("b.o", {{".text", 0xC4, 3}}, {{"fb", 2, kDef, 1}});
  LinkRun run;
  run_link(d, "+seg .text -b 0x9000 -o 0x100 -r 2\na.o b.o", &run);
  ASSERT_TRUE(run.resolved) << run.messages;
  EXPECT_EQ(run.lk.modules[1]->sections[0].base, 4u);
  EXPECT_EQ(symbol(run, "fa")->value, 0x101u);
  EXPECT_EQ(symbol(run, "fb")->value, 0x106u);
  const Segment *text = segment_named(run, ".text");
  EXPECT_EQ(text->physical_start, 0x9000u);
  EXPECT_EQ(text->logical_start, 0x100u);
  EXPECT_EQ(text->align_mask, 3);
}

// A window that would overflow opens the next bank: physical start one window higher, same
// logical start, maximum reduced by the window.
TEST(Loading, BankWindowOpensNextBank) {
  LinkDir d;
  d.object("a.o", {{".text", 0xC4, 0x3000}}, {});
  d.object("b.o", {{".text", 0xC4, 0x2000}}, {{"inb", 0, kDef, 1}});
  LinkRun run;
  run_link(d, "+seg .text -b 0x10000 -o 0x8000 -w 0x4000 -m 0x10000 -n bank\na.o b.o", &run);
  ASSERT_TRUE(run.resolved) << run.messages;
  const Segment *first = run.lk.segments[0].get();
  ASSERT_EQ(run.lk.segments.size(), 2u);
  const Segment *next = run.lk.segments[1].get();
  EXPECT_EQ(next->physical_start, 0x14000u);
  EXPECT_EQ(next->logical_start, 0x8000u);
  EXPECT_EQ(next->max_size, 0xC000u);
  EXPECT_EQ(symbol(run, "inb")->value, 0x8000u);
  EXPECT_TRUE(first->has(kSegClosed));
}

TEST(Loading, SectionLargerThanWindow) {
  LinkDir d;
  d.object("a.o", {{".text", 0xC4, 0x5000}}, {});
  LinkRun run;
  run_link(d, "+seg .text -b 0 -w 0x4000\na.o", &run);
  EXPECT_FALSE(run.interpreted);
  EXPECT_NE(run.messages.find("section .text larger than bank size"), std::string::npos);
}

// An absolute section fixes a placeable segment at its address; a second one conflicts.
TEST(Loading, AbsoluteSections) {
  LinkDir d;
  objfile::ObjectFile obj;
  objfile::ObjectSection s;
  s.descriptor.name = ".vect";
  s.descriptor.attributes = 0x10;
  s.descriptor.physical_address = s.descriptor.logical_address = 0x400;
  s.data.assign(8, '\0');
  obj.sections.push_back(s);
  obj.symbols.push_back({4, kDef, 1, "vec"});
  std::string bytes, error;
  ASSERT_TRUE(objfile::encode_object(obj, &bytes, &error));
  d.text("abs.o", bytes);
  LinkRun ok;
  run_link(d, "abs.o", &ok);
  ASSERT_TRUE(ok.resolved) << ok.messages;
  EXPECT_EQ(symbol(ok, "vec")->value, 0x404u);
  LinkRun twice;
  run_link(d, "abs.o abs.o", &twice);
  EXPECT_NE(twice.messages.find("allocation conflict for absolute section .vect"),
            std::string::npos);
}

// +grp puts member sections into the group's segment; '-' takes a name out again.
TEST(Loading, GroupsGatherSections) {
  LinkDir d;
  d.object("a.o", {{".c1", 0x44, 4}, {".c2", 0x44, 4}, {".c3", 0x44, 4}}, {{"in3", 0, kDef, 3}});
  LinkRun run;
  run_link(d, "+grp .const=.c1,+.c2,.c3\n+grp .const=-.c3\n+seg .const -b 0x200\n+seg .c3 -b 0x300\na.o",
           &run);
  ASSERT_TRUE(run.resolved) << run.messages;
  ASSERT_EQ(run.lk.modules[0]->sections[1].segment, segment_named(run, ".const"));
  EXPECT_EQ(run.lk.modules[0]->sections[1].base, 4u);
  EXPECT_EQ(symbol(run, "in3")->value, 0x300u);
}

// Debug records take their segment's number and the section base, then the logical start.
TEST(Loading, DebugRecordsMoveWithTheirSection) {
  LinkDir d;
  objfile::ObjectFile obj;
  for (int i = 0; i < 2; ++i) {
    objfile::ObjectSection s;
    s.descriptor.name = ".text";
    s.descriptor.attributes = 0xC4;
    s.data.assign(8, '\0');
    obj.sections.push_back(s);
  }
  obj.debug_records.push_back({2, objfile::debug_line, 2, "line"});
  obj.debug_records.push_back({7, objfile::debug_line, 9, "bad section"});
  obj.debug_records.push_back({0, objfile::debug_call, 1, "4,0,f"});
  obj.debug_records.push_back({0, objfile::debug_call, 1, "x"});
  std::string bytes, error;
  ASSERT_TRUE(objfile::encode_object(obj, &bytes, &error));
  d.text("a.o", bytes);
  LinkRun run;
  run_link(d, "+seg .text -b 0x1000\na.o", &run);
  ASSERT_EQ(run.lk.debug_records.size(), 2u);
  std::vector<DebugRecordEntry> records;
  run.lk.debug_records.update_each([&](DebugRecordEntry &r) { records.push_back(r); });
  ASSERT_EQ(records.size(), 2u);
  const DebugRecordEntry &first = records[0], &second = records[1];
  EXPECT_EQ(first.segment, 1);
  EXPECT_EQ(first.value, 0x100Au);
  EXPECT_EQ(first.text, "line");
  EXPECT_EQ(second.segment, 0);
  EXPECT_EQ(second.value, 7u);
  EXPECT_EQ(second.text, "bad section");
  ASSERT_EQ(run.lk.call_records.size(), 1u);
  EXPECT_EQ(run.lk.call_records[0].text, "4,0,f");
}
