// Placement and resolution: segment functions, chains, fills, alignment and default order.
#include <gtest/gtest.h>

#include "link_fixture.h"

using namespace linktest;
using namespace kylink;

namespace {

const Segment *named(const LinkRun &run, const std::string &seg_name) {
  for (auto &s : run.lk.segments)
    if (s->seg_name == seg_name || s->name == seg_name) return s.get();
  return nullptr;
}

}  // namespace

TEST(Placement, SegmentFunctionsResolve) {
  LinkDir d;
  d.object("a.o", {{".text", 0xC4, 0x20}}, {});
  LinkRun run;
  run_link(d,
           "+seg .text -b 0x8000 -o 0x100 -n code\na.o\n"
           "+def s=start(code) +def e=end(code) +def z=size(code)\n"
           "+def ps=pstart(code) +def pe=pend(code) +def here=@.text +def k=0x20:3\n",
           &run);
  ASSERT_TRUE(run.resolved) << run.messages;
  EXPECT_EQ(symbol(run, "s")->value, 0x100u);
  EXPECT_EQ(symbol(run, "e")->value, 0x120u);
  EXPECT_EQ(symbol(run, "z")->value, 0x20u);
  EXPECT_EQ(symbol(run, "ps")->value, 0x8000u);
  EXPECT_EQ(symbol(run, "pe")->value, 0x8020u);
  EXPECT_EQ(symbol(run, "here")->value, 0x120u);
  EXPECT_EQ(symbol(run, "k")->value, 0x103u);
}

// +def of another symbol: a copy when it is defined, an alias (resolved later) when it is not.
TEST(Placement, DefCopiesAndAliases) {
  LinkDir d;
  d.object("a.o", {{".text", 0xC4, 8}}, {{"early", 2, kDef, 1}});
  d.object("b.o", {{".text", 0xC4, 8}}, {{"late", 4, kDef, 1}});
  LinkRun run;
  run_link(d, "+seg .text -b 0x40\na.o\n+def copy=early +def ali=late +def ali2=ali\nb.o", &run);
  ASSERT_TRUE(run.resolved) << run.messages;
  EXPECT_EQ(symbol(run, "copy")->value, 0x42u);
  EXPECT_EQ(symbol(run, "ali")->value, 0x4Cu);
  EXPECT_EQ(symbol(run, "ali2")->value, 0x4Cu);
}

// A chain after a segment with a maximum and a fill: the follower gets the rest of the maximum
// and the fill moves to it.
TEST(Placement, ChainInheritsMaximumAndFill) {
  LinkDir d;
  d.object("a.o", {{".text", 0xC4, 0x100}}, {});
  d.object("c.o", {{".const", 0x44, 0x10}}, {{"k", 0, kDef, 1}});
  LinkRun run;
  run_link(d, "+seg .text -b 0x1000 -m 0x1000 -f 0xff -n code -s rom\na.o\n+seg .const -a code\nc.o",
           &run);
  ASSERT_TRUE(run.resolved) << run.messages;
  const Segment *text = named(run, "code");
  const Segment *konst = named(run, ".const");
  EXPECT_EQ(konst->physical_start, 0x1100u);
  EXPECT_EQ(konst->max_size, 0xF00u);
  EXPECT_EQ(konst->fill, 0xFFu);
  EXPECT_EQ(text->fill, 0u);
  EXPECT_EQ(konst->space, text->space);
  EXPECT_EQ(symbol(run, "k")->value, 0x1100u);
}

// Padding for alignment counts against the maximum; a predecessor with fill and maximum grows
// over the padding.
TEST(Placement, AlignmentPadding) {
  LinkDir d;
  d.object("a.o", {{".text", 0xC4, 3}}, {});
  d.object("c.o", {{".const", 0x44, 8}}, {});
  LinkRun run;
  run_link(d, "+seg .text -b 0x8000 -n code -m 0x40 -f 0\na.o\n+seg .const -a code -r 3 -m 0x30\nc.o",
           &run);
  ASSERT_TRUE(run.resolved) << run.messages;
  const Segment *konst = named(run, ".const");
  EXPECT_EQ(konst->physical_start, 0x8008u);
  EXPECT_EQ(konst->max_size, 0x30u - 3u - 5u);
  EXPECT_EQ(named(run, "code")->max_size, 8u);
}

TEST(Placement, FillValues) {
  struct Case {
    const char *option;
    uint16_t stored;
  };
  const Case cases[] = {{"-f 0", 0xFFFF}, {"-f 0xFFFF", 0xFF}, {"-f 0x12AB", 0x12AB},
                        {"-f 0x1212", 0x12}, {"-f 0x10034", 0x34}, {"", 0}};
  for (const Case &c : cases) {
    LinkDir d;
    LinkRun run;
    run_link(d, std::string("+seg .text -b 0 ") + c.option + "\n+def x=1", &run);
    ASSERT_TRUE(run.interpreted) << run.messages;
    EXPECT_EQ(run.lk.segments[0]->fill, c.stored) << c.option;
  }
}

// Default placement: .ubsct after .bsct, .data after .ubsct, .bss after .data; the debug
// segments start at 0 without verification.
TEST(Placement, DefaultOrder) {
  LinkDir d;
  d.object("a.o",
           {{".bsct", 0x44, 2}, {".ubsct", 0x45, 4}, {".data", 0x44, 8}, {".bss", 0x45, 16},
            {".debug", 0x40, 4}},
           {{"u", 0, kDef, 2}, {"dd", 0, kDef, 3}, {"bb", 0, kDef, 4}, {"dbg", 0, kDef, 5}});
  LinkRun run;
  run_link(d, "+seg .bsct -b 0x20\na.o", &run);
  ASSERT_TRUE(run.resolved) << run.messages;
  EXPECT_EQ(symbol(run, "u")->value, 0x22u);
  EXPECT_EQ(symbol(run, "dd")->value, 0x26u);
  EXPECT_EQ(symbol(run, "bb")->value, 0x2Eu);
  EXPECT_EQ(symbol(run, "dbg")->value, 0u);
  EXPECT_TRUE(named(run, ".debug")->has(kSegNoVerify));
  EXPECT_TRUE(named(run, ".data")->has(kSegInitialized));
}

// -a with -o 0: placed after its predecessor with the logical start equal to the physical one.
TEST(Placement, AttachedWithLogicalZero) {
  LinkDir d;
  d.object("a.o", {{".text", 0xC4, 0x10}}, {});
  d.object("c.o", {{".ram", 0x44, 4}}, {{"r", 0, kDef, 1}});
  LinkRun run;
  run_link(d, "+seg .text -b 0x100 -o 0x8000 -n code\na.o\n+seg .ram -a code -o 0\nc.o", &run);
  ASSERT_TRUE(run.resolved) << run.messages;
  EXPECT_EQ(named(run, ".ram")->logical_start, 0x110u);
  EXPECT_EQ(symbol(run, "r")->value, 0x110u);
  LinkRun plain;
  run_link(d, "+seg .text -b 0x100 -o 0x8000 -n code\na.o\n+seg .ram -a code\nc.o", &plain);
  ASSERT_TRUE(plain.resolved) << plain.messages;
  EXPECT_EQ(symbol(plain, "r")->value, 0x8010u);
}

// An expandable segment hands sections to the next segment of its name when full.
TEST(Placement, ExpansionChain) {
  LinkDir d;
  d.object("a.o", {{".text", 0xC4, 4}}, {{"f", 0, kDef, 1}});
  d.object("b.o", {{".text", 0xC4, 4}}, {{"g", 0, kDef, 1}});
  d.object("c.o", {{".text", 0xC4, 4}}, {{"h", 0, kDef, 1}});
  LinkRun run;
  run_link(d, "+seg .text -b 0 -m 8 -x\n+seg .text -b 0x100\na.o b.o c.o", &run);
  ASSERT_TRUE(run.resolved) << run.messages;
  EXPECT_EQ(symbol(run, "g")->value, 4u);
  EXPECT_EQ(symbol(run, "h")->value, 0x100u);
}

// +spc reserves bytes (also the current size of another segment) and adds a reservation module.
TEST(Placement, SpaceReservations) {
  LinkDir d;
  d.object("a.o", {{".text", 0xC4, 6}, {".data", 0x44, 2}}, {{"after", 0, kDef, 2}});
  LinkRun run;
  run_link(d, "+seg .text -b 0\na.o\n+spc .text=@.text +spc .text=4\n+seg .data -b 0x100\n", &run);
  ASSERT_TRUE(run.resolved) << run.messages;
  ASSERT_EQ(run.lk.modules.size(), 3u);
  EXPECT_EQ(run.lk.modules[1]->kind, ModuleKind::Reservation);
  EXPECT_EQ(run.lk.modules[1]->reserve_size, 6u);
  EXPECT_EQ(run.lk.modules[2]->reserve_size, 4u);
}
