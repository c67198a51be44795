// Internals of kyopt checked on small chunks: masks parsed from lines, liveness, the walks, the
// operand helpers and the predicates the rules are written against.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "optimizer/kyopt.h"

using namespace kyopt;

namespace {

// A chunk built from lines, labels resolved, as optimize_function sees it.
struct Fixture {
  Opt o;
  std::vector<Line *> lines;
  explicit Fixture(const std::vector<std::string> &text, bool m0 = true) {
    o.m0_mode = m0;
    o.m0_decided = true;
    o.c.has_function = true;
    int n = 0;
    for (const std::string &t : text) {
      Line *l = parse_line(o, t);
      append_line(o, l);
      if (l->is_label()) {
        l->read_number = n;
        append_label_to_chain(o, l);
      }
      lines.push_back(l);
      n++;
    }
    resolve_label_references(o);
  }
  Line *at(int i) { return lines[i]; }
};

uint32_t r(int n) { return 1u << n; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The instruction library

TEST(ThumbLibrary, RowsSortedFoundInBothCasesAndNumbered) {
  EXPECT_EQ(thumb::find_thumb_insn("yield"), 282);
  EXPECT_EQ(thumb::find_thumb_insn("YIELD"), 282);
  EXPECT_EQ(thumb::find_thumb_insn("adds"), 3);
  EXPECT_EQ(thumb::find_thumb_insn("nop.w"), thumb::find_thumb_insn("nop") + 1);
  EXPECT_EQ(thumb::find_thumb_insn("addsx"), -1);
  EXPECT_EQ(thumb::find_thumb_insn(""), -1);
}

TEST(ThumbLibrary, Armv6mColumnAgreesWithTheEncodingRows) {
  // A mnemonic is ARMv6-M exactly when kyasm has rows for it.
  for (int i = 0; i < thumb::kThumbInsnCount; i++) {
    const thumb::ThumbInsn &row = thumb::kThumbInsns[i];
    bool encodable = false;
    for (int m = 0; m < kMnemonicCount; m++)
      if (kMnemonics[m].name == row.mnemonic) encodable = kMnemonics[m].row_count > 0;
    EXPECT_EQ(encodable, (row.props & thumb::kPropArmv6m) != 0) << row.mnemonic;
  }
  const char *m0_only_s_forms[] = {"ands", "eors", "orrs", "bics", "mvns", "movs", "adcs", "sbcs"};
  for (const char *m : m0_only_s_forms)
    EXPECT_TRUE(thumb::kThumbInsns[thumb::find_thumb_insn(m)].props & thumb::kPropArmv6m) << m;
  for (const char *m : {"and", "addw", "movw", "it", "cbz", "sdiv", "use"})
    EXPECT_FALSE(thumb::kThumbInsns[thumb::find_thumb_insn(m)].props & thumb::kPropArmv6m) << m;
}

TEST(ThumbLibrary, EveryRuleOfARowListIsRegistered) {
  for (int i = 0; i < thumb::kThumbInsnCount; i++)
    for (int rule : insn_row(i).rules) ASSERT_GE(rule, 0);
  EXPECT_EQ(insn_row(thumb::find_thumb_insn("ldr")).rules.size(), 11u);
  EXPECT_EQ(block_rules().size(), 7u);
  for (const char *code : {"S0", "G0", "F2"}) EXPECT_NE(rule_table()[find_rule(code)].pass, nullptr);
}

TEST(ThumbLibrary, RegisterNamesInEitherCaseAndNothingElse) {
  struct Case {
    const char *word;
    uint32_t mask;  // 0: not found
    bool floating;
  };
  const Case found[] = {{"r0", 1u, false},     {"R0", 1u, false},       {"r15", 1u << 15, false},
                        {"sp", kEffSp, false}, {"PC", kEffPc, false},    {"sb", kEffR9, false},
                        {"IP", 0x1000, false}, {"fr31", 1u << 31, true}, {"FR0", 1u, true},
                        {"ge", kEffN | kEffV, false}};
  for (const Case &c : found) {
    const kyopt::RegisterName *reg = find_register(c.word);
    ASSERT_NE(reg, nullptr) << c.word;
    EXPECT_EQ(reg->mask, c.mask) << c.word;
    EXPECT_EQ(reg->floating, c.floating) << c.word;
  }
  // Shift names are found with no register; mixed case, longer words, prefixes and labels are not.
  EXPECT_EQ(find_register("LSL")->mask, 0u);
  for (const char *word : {"", "Sp", "rR0", "r16", "r1 ", "fr32", "fr310", "r", "L12", "#4", "lsl2"})
    EXPECT_EQ(find_register(word), nullptr) << word;
  EXPECT_EQ(find_register(std::string_view("r0\0", 3)), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Masks of parsed lines

struct MaskCase {
  const char *line;
  uint32_t uses_regs;   // registers read (r0-r15)
  uint32_t defs_regs;   // registers written
  uint32_t defs_bits;   // further bits that must be in defs
};

TEST(LineModel, RegistersReadAndWritten) {
  const uint32_t ret = kEffNoFallThrough | kEffFlags;
  const MaskCase cases[] = {
      {"add r0,r1", r(0) | r(1), r(0), 0},
      {"add r0,r1,r2", r(1) | r(2), r(0), 0},
      {"ldr r0,[r1,#4]!", r(1), r(0) | r(1), kEffWriteBack},
      {"ldr r0,[r1],#4", r(1), r(0) | r(1), kEffWriteBack},
      {"push {r4,r5,lr}", r(4) | r(5) | r(14) | r(13), r(13), kEffMemory},
      {"pop {r4,pc}", r(13), r(4) | r(15) | r(13) | 0xF, ret},
      {"bx lr", r(14), 0xF | r(15), ret},
      {"bl c_fadd", r(0) | r(1), r(0) | r(1) | r(14), kEffFlags | kEffCall},
      {"bl c_dcmp", r(0) | r(1) | r(2) | r(3), r(14), kEffFlags},
      {"bl _f", 0, 0xF | r(14), kEffFlags | kEffCall},
      // a c_ routine the table does not know takes the whole calling convention
      {"bl c_unknown", 0xF, 0xF | r(14), kEffFlags},
      // register ranges, write-back bases and aliases are read, never skipped
      {"push {r4-r7,lr}", r(4) | r(5) | r(6) | r(7) | r(14) | r(13), r(13), 0},
      {"ldmia r0!,{r1-r3}", r(0), r(0) | r(1) | r(2) | r(3), kEffWriteBack},
      {"stmia r0!,{r1,r2}", r(0) | r(1) | r(2), r(0), kEffMemory},
      {"mov ip,r0", r(0), r(12), 0},
      {"add r0,r1,r2,lsl#2", r(1) | r(2), r(0), 0},
      // svc is a call: reads and writes r0-r3, flags and memory
      {"svc #0", 0xF, 0xF, kEffFlags | kEffMemory | kEffCall},
  };
  for (const MaskCase &c : cases) {
    Fixture f({c.line});
    Line *l = f.at(0);
    ASSERT_TRUE(l->is_insn()) << c.line;
    EXPECT_EQ(l->uses & kEffRegs, c.uses_regs) << c.line;
    EXPECT_EQ(l->defs & kEffRegs, c.defs_regs) << c.line;
    EXPECT_EQ(l->defs & c.defs_bits, c.defs_bits) << c.line;
  }
}

TEST(LineModel, ShortFormsShiftsAndSideEffects) {
  Fixture f({"add r0,r1,r2,lsl#2", "svc #1", "cpsid i", "dmb", "ldr r0,{r1,foo}"});
  EXPECT_EQ(f.at(0)->operand_count, 3);
  EXPECT_TRUE(f.at(0)->uses & kEffShifted);
  for (int i = 1; i <= 3; i++) {
    EXPECT_TRUE(has_side_effect(f.at(i))) << f.at(i)->text;
    EXPECT_TRUE(is_kept(f.at(i)));
  }
  // an operand kyopt cannot read: the line reads everything and stays
  EXPECT_TRUE(is_kept(f.at(4)));
  EXPECT_EQ(f.at(4)->uses & kEffRegs, kEffRegs);
}

TEST(LineModel, LabelStatementSplitsOnlyBeforeAMnemonic) {
  Opt o;
  Line *l = parse_line(o, "L5:\tb\tL7");
  std::string statement;
  EXPECT_TRUE(split_label_line(o, l, &statement));
  EXPECT_TRUE(l->is_label() && l->kept());
  EXPECT_EQ(l->text, "L5:");
  EXPECT_EQ(statement, "\tb\tL7");
  delete l;
  Line *ofst = parse_line(o, "OFSTA:\tset\t12");
  EXPECT_TRUE(ofst->is_text());
  EXPECT_EQ(o.c.ofsta, 12);
  delete ofst;
  Line *blank = parse_line(o, "OFST:\tset 8");  // a blank, not a TAB: no frame value
  EXPECT_FALSE(split_label_line(o, blank, &statement));
  EXPECT_TRUE(blank->is_text());
  EXPECT_EQ(o.c.ofst, 0);
  delete blank;
}

// ---------------------------------------------------------------------------------------------
// Liveness

TEST(Liveness, ReturnsAndUseLines) {
  Fixture f({"movs r0,#1", "bx lr"});
  EXPECT_EQ(registers_dead_after_clean(f.o, f.at(0)->next, r(0)), 1);
  EXPECT_EQ(registers_dead_after_clean(f.o, f.at(0)->next, r(4)), 0);  // callee-saved
  EXPECT_EQ(registers_dead_after_clean(f.o, f.at(0)->next, kEffFlags), 1);
}

TEST(Liveness, ConditionalBranchesAndLoops) {
  // r1 is read only on the branch path; r2 only after the loop's back branch.
  Fixture f({"L1:", "subs r0,#1", "bne L2", "movs r1,#0", "bx lr", "L2:", "adds r1,r1,r2",
             "b L1"});
  Line *sub = f.at(1);
  EXPECT_EQ(registers_dead_after_clean(f.o, sub, r(1)), 0);
  EXPECT_EQ(registers_dead_after_clean(f.o, sub, r(2)), 0);
  EXPECT_EQ(registers_dead_after_clean(f.o, f.at(3), r(1)), 1);
  // the loop label is reached twice with different masks: each mask is checked
  EXPECT_EQ(registers_dead_after_clean(f.o, f.at(6), r(2) | r(3)), 0);
}

TEST(Liveness, ArmV6mLogicalOpsLeaveCarry) {
  // ands writes N and Z only: a carry set before it is still read after it.
  Fixture f({"lsls r0,r0,#1", "ands r1,r2", "bcs L1", "bx lr", "L1:", "bx lr"});
  EXPECT_EQ(registers_dead_after_clean(f.o, f.at(1), kEffC), 0);
  EXPECT_EQ(registers_dead_after_clean(f.o, f.at(1), kEffZ), 1);
}

TEST(Liveness, WholeFunctionPassAgreesWithTheWalk) {
  // The passes read compute_liveness; the rules ask registers_dead_after: one answer for both.
  const std::vector<std::vector<std::string>> chunks = {
      {"L1:", "subs r0,#1", "bne L2", "movs r1,#0", "bx lr", "L2:", "adds r1,r1,r2", "b L1"},
      {"lsls r0,r0,#1", "ands r1,r2", "bcs L1", "bx lr", "L1:", "bx lr"},
      {"push {r4,lr}", "movs r4,r0", "bl _f", "adds r0,r4", "pop {r4,pc}"},
      {"bl c_jtab", "L3:", "\tdo.w\tL4-L3", "\tdo.w\tL5-L3", "L4:", "movs r0,r1", "bx lr", "L5:",
       "movs r0,r2", "bx lr"},
      {"cmp r0,#1", "beq L1", "movs r2,#1", "b L2", "L1:", "movs r2,#2", "L2:", "adds r0,r2",
       "bl c_fadd", "bx lr"},
  };
  for (const auto &text : chunks) {
    Fixture f(text);
    compute_liveness(f.o);
    for (Line *l = f.o.c.head; l; l = l->next) {
      if (!l->is_insn() || !l->next) continue;
      for (int bit = 0; bit < 20; bit++) {
        uint32_t m = 1u << bit;
        bool walk_dead = registers_dead_after_clean(f.o, l->next, m) != 0;
        if (!(l->defs & (kEffBranchLabel | kEffNoFallThrough))) {
          EXPECT_EQ(walk_dead, !(l->live_out & m)) << l->text << " bit " << bit;
        }
      }
    }
  }
}

TEST(Liveness, SwitchTableEntriesAreFollowed) {
  Fixture f({"bl c_jtab", "L3:", "\tdo.w\tL4-L3", "\tdo.w\tL5-L3", "L4:", "movs r0,r1", "bx lr",
             "L5:", "movs r0,r2", "bx lr"});
  f.at(1)->flags |= kKeep;  // the table's base label (kept through its VL mark)
  EXPECT_EQ(registers_dead_after_clean(f.o, f.at(0), r(2)), 0);
  EXPECT_EQ(registers_dead_after_clean(f.o, f.at(0), r(3)), 1);
}

// ---------------------------------------------------------------------------------------------
// Walks

TEST(Walks, PreviousInstructionAcrossAMergeNeedsTheWorkList) {
  Fixture f({"beq L1", "movs r0,#1", "b L1", "movs r0,#2", "L1:", "adds r0,#1"});
  Line *add = f.at(5);
  Line *label = f.at(4);
  ASSERT_EQ(label->refs->refs.size(), 2u);
  EXPECT_EQ(previous_instruction(f.o, add, false), nullptr);
  pop_pending_label(f.o, true);
  // the line falling into L1 is the answer; both branches wait in the work list
  EXPECT_EQ(previous_instruction(f.o, add, true), f.at(3));
  Line *waiting = pop_pending_label(f.o, false);
  ASSERT_NE(waiting, nullptr);
  EXPECT_TRUE(waiting->defs & kEffBranchLabel);
  pop_pending_label(f.o, true);
}

TEST(Walks, SingleReferenceLoopCrossedOnce) {
  Fixture f({"movs r0,#0", "b L2", "L1:", "adds r0,#1", "L2:", "cmp r0,#9", "b L1"});
  f.o.c.single_ref_walk = true;
  // from the add back: L1's only reference is the back branch; crossing L1 twice gives null
  Line *l = f.at(3);
  int steps = 0;
  while ((l = previous_instruction(f.o, l, false)) != nullptr && steps < 10) steps++;
  EXPECT_LT(steps, 10);
  clear_pass_marks(f.o);
}

TEST(Walks, MarksClearedAlsoAfterAMarkedLabelIsDeleted) {
  // The clear before a rule visits only the labels the walks marked; a marked label deleted or
  // turned into text in between must neither be touched after its deletion nor keep its mark.
  Fixture f({"movs r0,#0", "L1:", "adds r0,#1", "cmp r0,#9", "bne L1", "b L2", "L3:", "movs r1,#0",
             "L2:", "subs r0,#1", "bne L3", "bx lr"});
  Line *l1 = f.at(1), *l2 = f.at(8);
  auto marks = [&](Line *label) { return label->flags & (kMarkWalk | kMarkLive); };
  for (int round = 0; round < 2; round++) {
    // a forward walk through the jump marks L2; liveness marks the labels it enters
    EXPECT_EQ(next_instruction(f.o, f.at(5), 0), f.at(9));
    EXPECT_EQ(registers_dead_after(f.o, f.at(2), r(1)), 1);
    EXPECT_TRUE(marks(l2));
    EXPECT_TRUE(l1->flags & kMarkLive);
    if (round == 0) {
      // L3 loses its only reference and with it the label; the clear must step over it
      delete_line(f.o, f.at(10));
      ASSERT_EQ(f.o.c.first_label->next_label, l2);
      ASSERT_EQ(l2->next_label, nullptr);
    }
    clear_pass_marks(f.o);
    for (Line *label = f.o.c.first_label; label; label = label->next_label) {
      EXPECT_EQ(marks(label), 0) << label->text;
      EXPECT_EQ(label->live_mask, 0u) << label->text;
    }
    EXPECT_TRUE(f.o.c.marked[0].empty() && f.o.c.marked[1].empty());
  }
}

// ---------------------------------------------------------------------------------------------
// Operand helpers

TEST(Operands, SplitAndIndexAgree) {
  // The split keeps up to eight operands in place and moves to the heap past that; a bracket
  // left open runs to the end of the text.
  const struct {
    const char *text;
    std::vector<std::string_view> ops;
  } cases[] = {
      {"r0,r1,r2", {"r0", "r1", "r2"}},
      {" r0 , [r1,#4] ", {"r0", "[r1,#4]"}},
      {"{r4,r5,lr}", {"{r4,r5,lr}"}},
      {"r0,[r1,r2", {"r0", "[r1,r2"}},
      {"r0,,r1", {"r0", "", "r1"}},
      {"", {}},
      {"a,b,c,d,e,f,g,h", {"a", "b", "c", "d", "e", "f", "g", "h"}},
      {"a,b,c,d,e,f,g,h,[i,j],k", {"a", "b", "c", "d", "e", "f", "g", "h", "[i,j]", "k"}},
  };
  for (const auto &c : cases) {
    OperandList got = split_operands(c.text);
    EXPECT_EQ(std::vector<std::string_view>(got), c.ops) << c.text;
    for (size_t i = 0; i < c.ops.size(); i++) {
      EXPECT_EQ(got[i], c.ops[i]) << c.text;
      std::string_view one = operand(c.text, static_cast<int>(i));
      while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
      while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
      EXPECT_EQ(one, c.ops[i]) << c.text << " operand " << i;
    }
    if (!c.ops.empty()) {
      EXPECT_EQ(got.back(), c.ops.back()) << c.text;
    }
    EXPECT_TRUE(operand(c.text, static_cast<int>(c.ops.size()) + 1).empty()) << c.text;
  }
  EXPECT_EQ(next_operand("r0,[r1,#4]"), "[r1,#4]");
  EXPECT_EQ(next_operand("[r1,r2]"), "[r1,r2]");  // no top-level comma: the text itself
}

TEST(Operands, OverlapStackOffsetAndImmediates) {
  EXPECT_EQ(operands_overlap("[r1,#4]", 0, "[r1,#6]", 0), 1);
  EXPECT_EQ(operands_overlap("[r1,#4]", 1, "[r1,#6]", 1), 0);
  EXPECT_EQ(operands_overlap("[sp,OFST+8]", 0, "[sp,OFST+12]", 0), 0);
  EXPECT_EQ(operands_overlap("[r1]", 0, "[r1,#2]", 0), 1);  // offset 0 against 2 as words
  Opt o;
  o.c.ofsta = 20;
  EXPECT_EQ(stack_offset(o, "[sp,OFSTA-4]"), 16);
  EXPECT_EQ(stack_offset(o, "[sp]"), 0);
  EXPECT_EQ(stack_offset(o, "r0"), -1);
  for (uint32_t v : {0xFFu, 0x00FF00FFu, 0xAB00AB00u, 0x12121212u, 0x7F000000u, 0x3FC00u})
    EXPECT_TRUE(is_thumb2_immediate(v)) << std::hex << v;
  for (uint32_t v : {0x101u, 0x12345678u, 0x00FF00FEu}) EXPECT_FALSE(is_thumb2_immediate(v)) << v;
}

// ---------------------------------------------------------------------------------------------
// Predicates

TEST(Predicates, MayAliasIsConservative) {
  Fixture f({"str r0,[r1,#4]", "ldr r2,[r1,#8]", "ldr r3,[r1,#4]", "adds r1,#4", "ldr r4,[r1,#8]",
             "ldr r5,[sp,#4]", "bl _g", "ldr r6,[r2]"});
  EXPECT_FALSE(may_alias(f.o, f.at(0), f.at(1)));  // same base, offsets apart
  EXPECT_TRUE(may_alias(f.o, f.at(0), f.at(2)));   // same place
  EXPECT_TRUE(may_alias(f.o, f.at(0), f.at(4)));   // base rewritten in between
  EXPECT_FALSE(may_alias(f.o, f.at(0), f.at(5)));  // a stack slot whose address never leaves
  EXPECT_TRUE(may_alias(f.o, f.at(6), f.at(5)));   // a call touches everything
  EXPECT_TRUE(may_alias(f.o, f.at(0), f.at(7)));   // different bases: unknown
  Fixture escape({"add r1,sp,#4", "str r0,[r2]", "ldr r3,[sp,#4]"});
  EXPECT_TRUE(may_alias(escape.o, escape.at(1), escape.at(2)));
}

TEST(Predicates, ArmV6mForms) {
  struct {
    const char *line;
    bool m0;
  } cases[] = {
      {"adds r0,r1,#3", true},   {"add r0,r1,#3", false},     {"movs r0,#255", true},
      {"movs r0,#256", false},   {"mov r0,#1", false},        {"mov r8,r1", true},
      {"ldr r0,[r1,#124]", true}, {"ldr r0,[r1,#128]", false}, {"ldr r0,[sp,#1020]", true},
      {"ldrb r0,[r1,#31]", true}, {"ldrh r0,[r1,#3]", false},  {"push {r4,lr}", true},
      {"add sp,sp,#8", true},    {"add r0,sp,#8", true},      {"ror r0,r0,#8", false},
      {"rors r0,r1", true},      {"ldr r0,=123456", true},    {"addw r0,r9,#4", false},
      {"ands r0,r1,r2", false},  {"mrs r1,apsr", true},       {"msr apsr_nzcvq,r1", true},
      {"bl c_fadd", true},       {"svc #1", true},            {"lsls r0,r1,#32", false},
  };
  for (const auto &c : cases) {
    Fixture f({c.line});
    EXPECT_EQ(is_m0_form(f.at(0)), c.m0) << c.line;
  }
}

TEST(Predicates, FlagsDeadAndKept) {
  Fixture f({"movs r0,#1", "cmp r1,#0", "bx lr"});
  EXPECT_TRUE(flags_dead(f.o, f.at(0)));  // cmp writes them all before any read
  Fixture g({"movs r0,#1", "beq L1", "bx lr", "L1:", "bx lr"});
  EXPECT_FALSE(flags_dead(g.o, g.at(0), kEffZ));
}

// ---------------------------------------------------------------------------------------------
// Address estimate

TEST(Estimate, FarBranchLoweringKeepsAMargin) {
  for (int filler : {700, 1000}) {
    std::vector<std::string> text = {"bl L1"};
    for (int i = 0; i < filler; i++) text.push_back("adds r0,#1");
    text.push_back("L1:");
    text.push_back("bx lr");
    Fixture f(text);
    estimate_addresses(f.o);  // first estimate: the label's address becomes known
    estimate_addresses(f.o);
    bool lowered = f.at(0)->row() == op().b;
    // 1400 bytes is near; 2000 bytes is within kyasm's reach but not within the margin
    EXPECT_EQ(lowered, filler == 700) << filler;
  }
}

TEST(Estimate, ConditionalBranchBackwardsIsLong) {
  std::vector<std::string> text = {"L1:"};
  for (int i = 0; i < 150; i++) text.push_back("adds r0,#1");
  text.push_back("bne L1");
  text.push_back("bx lr");
  Fixture f(text);
  estimate_addresses(f.o);
  Line *bne = f.lines[151];
  EXPECT_EQ(bne->next->address - bne->address, 4);
}

// ---------------------------------------------------------------------------------------------
// Driver pieces

TEST(Driver, DisableCodes) {
  struct {
    const char *text;
    std::vector<const char *> off, on;
  } cases[] = {
      {"m0M1", {"M0", "M1"}, {"M2", "A1"}},
      {"M0,A1", {"M0", "A1"}, {"A0", "M1"}},
      {"M8", {}, {"M0", "M1", "M7"}},
      {"X", {}, {"X0", "X1"}},
      {"S0 g0 f2", {"S0", "G0", "F2"}, {"P2"}},
  };
  for (const auto &c : cases) {
    Opt o;
    o.opt.disable = c.text;
    parse_disable_codes(o);
    for (const char *code : c.off) EXPECT_TRUE(rule_disabled(o, code)) << c.text << " " << code;
    for (const char *code : c.on) EXPECT_FALSE(rule_disabled(o, code)) << c.text << " " << code;
  }
}

TEST(Driver, DeletedLineKeptAsCommentWithItsRule) {
  Fixture f({"movs r0,#1", "bx lr"});
  f.o.opt.keep_comments = 1;
  f.o.rule_tag = "M0";
  Line *l = delete_line(f.o, f.at(0));
  EXPECT_EQ(l, f.at(0));
  EXPECT_TRUE(l->is_text());
  EXPECT_EQ(l->text, ";***** movs r0,#1 ***** M0");
  EXPECT_EQ(l->uses | l->defs, 0u);
}

TEST(Driver, ReferencesSurviveDeletionOfTheirLines) {
  // 2,000 references to one label: deleting them one by one keeps the table consistent, and
  // the label goes with the last one.
  std::vector<std::string> text;
  for (int i = 0; i < 2000; i++) text.push_back("beq L2");
  text.push_back("L2:");
  text.push_back("bx lr");
  Fixture f(text);
  Line *label = f.at(2000);
  ASSERT_EQ(label->refs->refs.size(), 2000u);
  for (int i = 1999; i >= 1; i -= 2) delete_line(f.o, f.at(i));
  EXPECT_EQ(label->refs->refs.size(), 1000u);
  for (Line *ref : label->refs->refs) EXPECT_EQ(ref->link, label);
  for (int i = 1998; i >= 0; i -= 2) delete_line(f.o, f.at(i));
  EXPECT_EQ(f.o.c.first_label, nullptr);
  EXPECT_TRUE(f.o.c.head->is_insn());
}

TEST(Driver, MergeAtChangesMatchesTheWholeMerge) {
  // After a label rule fires, the merge looks only where lines went; it must leave what the merge
  // over the whole label chain leaves. The second case deletes a branch whose label goes with it:
  // the place noted before that label is the branch itself, which must not be visited afterwards.
  struct Case {
    std::vector<std::string> text;
    std::vector<int> deleted;  // line indices, deleted in this order
    bool comments;
    int labels_left;
    int kept_label = -1;  // line index of a label marked keep
  };
  const Case cases[] = {
      {{"beq L1", "beq L2", "movs r0,#1", "L1:", "movs r1,#2", "L2:", "bx lr"}, {4}, false, 1},
      {{"beq L2", "L1:", "b L3", "L3:", "L2:", "adds r0,#1", "bne L1", "bx lr"}, {2}, false, 1},
      {{"beq L1", "beq L2", "L1:", "movs r1,#2", "; kept text", "L2:", "bx lr"}, {3}, true, 1},
      {{"beq L1", "L1:", "movs r1,#2", "L2:", "movs r2,#3", "L3:", "bne L2", "bne L3", "bx lr"},
       {4, 2},
       false,
       1},
      // a kept label in the run stops the merge into the label before it
      {{"beq L1", "beq L2", "beq L3", "L1:", "movs r1,#2", "L2:", "movs r2,#3", "L3:", "bx lr"},
       {4, 6},
       false,
       3,
       5},
  };
  auto written = [](Opt &o) {
    std::string s;
    for (Line *l = o.c.head; l; l = l->next) write_line(o, l, &s);
    return s;
  };
  for (const Case &c : cases) {
    std::string name = c.text[static_cast<size_t>(c.deleted[0])];
    Fixture part(c.text), whole(c.text);
    part.o.opt.keep_comments = whole.o.opt.keep_comments = c.comments;
    part.o.c.track_merge_points = true;
    if (c.kept_label >= 0) {
      part.at(c.kept_label)->flags |= kKeep;
      whole.at(c.kept_label)->flags |= kKeep;
    }
    for (int i : c.deleted) {
      delete_line(part.o, part.at(i));
      delete_line(whole.o, whole.at(i));
    }
    merge_labels_at_changes(part.o);
    merge_adjacent_labels(whole.o);
    EXPECT_EQ(written(part.o), written(whole.o)) << name;
    int labels = 0;
    for (Line *l = part.o.c.first_label; l; l = l->next_label) labels++;
    EXPECT_EQ(labels, c.labels_left) << name;
    EXPECT_TRUE(part.o.c.merge_points.empty());
  }
}

TEST(LineModel, LinesHandingOutTheStackAddressCountedAsTheyComeAndGo) {
  // may_alias asks the count on every question: it must equal a scan of the list after lines
  // are deleted (also as -c comments), moved, inserted and replaced.
  Fixture f({"push {r4,lr}", "mov r0,sp", "add r1,sp,#8", "ldr r2,[sp,#4]", "str r2,[r0]",
             "adds r2,r1,#1", "pop {r4,pc}"});
  auto scanned = [&] {
    int n = 0;
    for (Line *l = f.o.c.head; l; l = l->next) n += hands_out_stack_address(l);
    return n;
  };
  EXPECT_EQ(f.o.c.sp_copies, 3);  // the copy, the address computation and the pop's list
  EXPECT_EQ(scanned(), 3);
  delete_line(f.o, f.at(1));
  EXPECT_EQ(f.o.c.sp_copies, 2);
  f.o.opt.keep_comments = 1;
  delete_line(f.o, f.at(2));  // stays as a comment line
  EXPECT_EQ(f.o.c.sp_copies, 1);
  f.o.opt.keep_comments = 0;
  move_line_after(f.o, f.at(6), f.at(0));
  EXPECT_EQ(f.o.c.sp_copies, 1);
  Line *n = replace_line(f.o, f.at(5), "add r2,sp,#1");
  EXPECT_EQ(f.o.c.sp_copies, 2);
  insert_line_after(f.o, n, parse_line(f.o, "mov r3,r13"));
  EXPECT_EQ(f.o.c.sp_copies, 3);
  EXPECT_EQ(scanned(), f.o.c.sp_copies);
}
