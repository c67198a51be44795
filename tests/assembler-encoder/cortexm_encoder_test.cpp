// Row matching and opcode building of the Cortex-M encoder, over hand-built operands.
// Expected halfwords were checked with llvm-mc -triple=thumbv6m-none-eabi wherever it accepts
// the instruction; the full instruction table is compared through kyasm in encoder-table.test.
#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>
#include <vector>

#include "assembler/cortexm_encode.h"

namespace {

ParsedOperand Reg(int n) {  // rN
  ParsedOperand op;
  op.reg = uint8_t(n + 1);
  op.cls = n < 8 ? kOpLowRegister : kOpRegister;
  return op;
}
ParsedOperand RegBang(int n) {
  ParsedOperand op = Reg(n);
  op.writeback = true;
  return op;
}
const ParsedOperand SP = Reg(13), LR = Reg(14), PC = Reg(15);

ParsedOperand Imm(int32_t v, bool relocatable = false) {
  ParsedOperand op;
  op.cls = kOpImmediate;
  op.expr.value = v;
  op.expr.relocatable = relocatable;
  return op;
}
// An address operand: local = in the section being assembled.
ParsedOperand Addr(int32_t v, bool local = true) {
  ParsedOperand op;
  op.cls = kOpAddress;
  op.expr = {v, true, local};
  return op;
}
ParsedOperand Number(int32_t v) {  // a plain absolute expression
  ParsedOperand op;
  op.cls = kOpAddress;
  op.expr.value = v;
  return op;
}
ParsedOperand Mem(int base, int32_t offset, bool relocatable = false) {
  ParsedOperand op;
  op.reg = uint8_t(base + 1);
  op.cls = relocatable ? kOpMemOffset : offset == 0 ? kOpMemBase : offset < 0 ? kOpMemOther
                                                                             : kOpMemOffset;
  op.expr.value = offset;
  op.expr.relocatable = relocatable;
  return op;
}
ParsedOperand MemIdx(int base, int index) {
  ParsedOperand op;
  op.reg = uint8_t(base + 1);
  op.index_reg = uint8_t(index + 1);
  op.cls = base < 8 && index < 8 ? kOpMemLowIndex : kOpMemHighIndex;
  return op;
}
ParsedOperand List(std::initializer_list<int> regs) {  // 13 = sp, 14 = lr, 15 = pc
  ParsedOperand op;
  op.cls = kOpRegisterList;
  for (int r : regs) op.list |= uint16_t(1u << r);
  return op;
}
ParsedOperand Irq(int flags) {
  ParsedOperand op;
  op.cls = kOpIrqFlags;
  op.word = uint8_t(flags);
  return op;
}
ParsedOperand Special(int sysm, int mask = 0) {
  ParsedOperand op;
  op.cls = kOpSpecialRegister;
  op.sysm = uint8_t(sysm);
  op.psr_mask = uint8_t(mask);
  return op;
}

struct Case {
  const char *mnemonic;
  std::vector<ParsedOperand> ops;
  std::vector<uint16_t> halfwords;  // empty: nothing emitted
  const char *error = nullptr;
  uint32_t here = 0x100;
  char suffix = 0;
  int pass = 1;
  bool keep_long = false;
};

Encoding run(const Case &c) {
  EncodeRequest req;
  req.mnemonic = find_mnemonic(c.mnemonic);
  req.ops = c.ops.data();
  req.count = int(c.ops.size());
  req.here = c.here;
  req.suffix = c.suffix;
  req.pass = c.pass;
  req.keep_long = c.keep_long;
  return encode_operands(req);
}

std::string describe(const Encoding &e) {
  std::string s;
  char buf[16];
  for (int i = 0; i < e.halfwords; i++) {
    snprintf(buf, sizeof buf, "%04X ", e.hw[i]);
    s += buf;
  }
  return s + (e.error ? e.error : "-");
}

void check(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    ASSERT_GE(find_mnemonic(c.mnemonic), 0) << c.mnemonic;
    const Encoding e = run(c);
    std::string want;
    char buf[16];
    for (uint16_t h : c.halfwords) {
      snprintf(buf, sizeof buf, "%04X ", h);
      want += buf;
    }
    want += c.error ? c.error : "-";
    EXPECT_EQ(describe(e), want) << c.mnemonic << " at 0x" << std::hex << c.here;
    EXPECT_EQ(e.emitted, !c.halfwords.empty()) << c.mnemonic;
  }
}

constexpr const char *kBad = "bad addressing mode";

// Instructions that a naive reading of the rows would encode as something else, or as an
// instruction that faults on an ARMv6-M core.
TEST(CortexmEncoder, NoOtherInstructionThanTheOneWritten) {
  check({
      // rsbs exists only with #0 (negate); other immediates are not this instruction.
      {"rsbs", {Reg(0), Reg(1), Imm(0)}, {0x4248}},
      {"rsbs", {Reg(2), Imm(0)}, {0x4252}},
      {"rsbs", {Reg(0), Reg(1), Imm(1)}, {}, kBad},
      {"rsbs", {Reg(0), Imm(31)}, {}, kBad},
      // bal is the unconditional branch, not the undefined pattern of condition 14.
      {"bal", {Addr(0x100 + 4 + 20)}, {0xE00A}},
      {"bal", {Addr(0x100 + 4 - 2048)}, {0xE400}},
      // Shifts right: 1..32, with 32 held as 0; #0 is no shift-right encoding.
      {"lsrs", {Reg(0), Reg(1), Imm(32)}, {0x0808}},
      {"lsrs", {Reg(0), Reg(1), Imm(1)}, {0x0848}},
      {"asrs", {Reg(0), Imm(32)}, {0x1000}},
      {"asrs", {Reg(3), Reg(4), Imm(31)}, {0x17E3}},
      {"lsrs", {Reg(0), Reg(1), Imm(0)}, {}, kBad},
      {"asrs", {Reg(0), Imm(0)}, {}, kBad},
      {"lsrs", {Reg(0), Imm(33)}, {}, kBad},
      {"lsls", {Reg(0), Reg(1), Imm(0)}, {0x0008}},
      {"lsls", {Reg(0), Reg(1), Imm(32)}, {}, kBad},
      // Barriers: the option is 4 bits; no operand means the full system (15).
      {"isb", {}, {0xF3BF, 0x8F6F}},
      {"dmb", {}, {0xF3BF, 0x8F5F}},
      {"dsb", {}, {0xF3BF, 0x8F4F}},
      {"isb", {Imm(15)}, {0xF3BF, 0x8F6F}},
      {"dmb", {Imm(3)}, {0xF3BF, 0x8F53}},
      {"isb", {Imm(16)}, {}, kBad},
      {"dsb", {Imm(-1)}, {}, kBad},
      // msr carries the nzcvq write mask; the _g forms need the DSP extension.
      {"msr", {Special(16), Reg(0)}, {0xF380, 0x8810}},
      {"msr", {Special(0), Reg(0)}, {0xF380, 0x8800}},
      {"msr", {Special(0, 2), Reg(0)}, {0xF380, 0x8800}},
      {"msr", {Special(3), Reg(1)}, {0xF381, 0x8803}},
      {"msr", {Special(1, 2), Reg(2)}, {0xF382, 0x8801}},
      {"msr", {Special(20), Reg(3)}, {0xF383, 0x8814}},
      {"msr", {Special(0, 1), Reg(0)}, {0xF380, 0x8400}, "bad register"},
      {"msr", {Special(0, 3), Reg(0)}, {0xF380, 0x8C00}, "bad register"},
      {"mrs", {Reg(0), Special(16)}, {0xF3EF, 0x8010}},
      {"mrs", {Reg(8), Special(9)}, {0xF3EF, 0x8809}},
      {"mrs", {SP, Special(9)}, {0xF3EF, 0x8D09}, "bad register"},
      {"msr", {Special(8), PC}, {0xF38F, 0x8808}, "bad register"},
      {"mrs", {Reg(0), Special(0, 2)}, {0xF3EF, 0x8000}, "bad register"},
      // basepri and faultmask do not exist on ARMv6-M.
      {"mrs", {Reg(0), Special(17)}, {0xF3EF, 0x8011}, "bad register"},
      {"msr", {Special(19), Reg(0)}, {0xF380, 0x8813}, "bad register"},
      // Only the I flag exists.
      {"cpsid", {Irq(2)}, {0xB672}},
      {"cpsie", {Irq(2)}, {0xB662}},
      {"cpsid", {Irq(1)}, {}, kBad},
      {"cpsie", {Irq(3)}, {}, kBad},
  });
}

// LDM writes the base back exactly when the base is not in the list; STM always writes back.
TEST(CortexmEncoder, LoadStoreMultipleWritebackFollowsHardware) {
  for (const char *ldm : {"ldm", "ldmia", "ldmfd"}) {
    check({
        {ldm, {RegBang(0), List({1, 2})}, {0xC806}},
        {ldm, {Reg(0), List({0, 1})}, {0xC803}},
        {ldm, {Reg(0), List({1, 2})}, {0xC806}, kBad},
        {ldm, {RegBang(0), List({0, 1})}, {0xC803}, kBad},
        {ldm, {RegBang(0), List({1, 8})}, {}, kBad},
    });
  }
  for (const char *stm : {"stm", "stmia", "stmea"}) {
    check({
        {stm, {RegBang(0), List({1, 2})}, {0xC006}},
        {stm, {RegBang(1), List({0, 1})}, {0xC103}},
        {stm, {Reg(0), List({1, 2})}, {0xC006}, kBad},
        {stm, {RegBang(0), List({1, 14})}, {}, kBad},
    });
  }
  // '!' where no write-back exists is reported, the instruction still assembled.
  check({{"movs", {RegBang(0), Imm(1)}, {0x2001}, kBad}});
}

TEST(CortexmEncoder, PushPopLists) {
  check({
      {"push", {List({4, 5, 6, 7, 14})}, {0xB5F0}},
      {"pop", {List({4, 5, 6, 7, 15})}, {0xBDF0}},
      {"push", {List({0})}, {0xB401}},
      {"pop", {List({4, 14})}, {}, kBad},
      {"push", {List({4, 15})}, {}, kBad},
      {"push", {List({8})}, {}, kBad},
      {"pop", {List({12})}, {}, kBad},
  });
  Case pop{"pop", {List({4, 15})}, {0xBD10}};
  EXPECT_TRUE(run(pop).place_pool);
  Case push{"push", {List({4, 14})}, {0xB510}};
  EXPECT_FALSE(run(push).place_pool);
}

// Conditional branches: short within -256..254, else the inverse condition over an
// unconditional branch whose offset counts from its own address.
TEST(CortexmEncoder, BranchRanges) {
  const uint32_t h = 0x1000;
  check({
      {"beq", {Addr(h + 4 + 254)}, {0xD07F}, nullptr, h},
      {"beq", {Addr(h + 4 - 256)}, {0xD080}, nullptr, h},
      {"beq", {Addr(h + 4 + 200)}, {0xD064}, nullptr, h},
      // Long form: bne +0, then b; the b sits at h+2, so its offset counts from h+6.
      {"beq", {Addr(h + 4 + 300)}, {0xD100, 0xE095}, nullptr, h},
      {"beq", {Addr(h + 4 + 256)}, {0xD100, 0xE07F}, nullptr, h},
      {"bgt", {Addr(h + 4 - 258)}, {0xDD00, 0xE77E}, nullptr, h},
      {"blo", {Addr(h + 6 + 2046)}, {0xD200, 0xE3FF}, nullptr, h},
      {"bcc", {Addr(h + 6 - 2048)}, {0xD200, 0xE400}, nullptr, h},
      // Just outside the long form's reach (measured from the second halfword).
      {"bne", {Addr(h + 6 + 2048)}, {}, kBad, h},
      {"bne", {Addr(h + 6 - 2050)}, {}, kBad, h},
      // Kept long (-b, or grown in an earlier pass): the long form however near the target.
      {"beq", {Addr(h + 4 + 254)}, {0xD100, 0xE07E}, nullptr, h, 0, 1, true},
      {"bge", {Addr(h + 4 - 256)}, {0xDB00, 0xE77F}, nullptr, h, 0, 1, true},
      {"beq", {Addr(h + 4 + 300)}, {0xD100, 0xE095}, nullptr, h, 0, 1, true},
      {"bne", {Addr(h + 6 + 2048)}, {}, kBad, h, 0, 1, true},
      // Unconditional branch: -2048..2046.
      {"b", {Addr(h + 4 + 2046)}, {0xE3FF}, nullptr, h},
      {"b", {Addr(h + 4 - 2048)}, {0xE400}, nullptr, h},
      {"b", {Addr(h + 4 + 2048)}, {}, kBad, h},
      {"b", {Addr(h + 4 - 2050)}, {}, kBad, h},
      // Another section (or a label not yet defined in pass 0): no row.
      {"b", {Addr(0x20, false)}, {}, kBad, h},
      {"beq", {Addr(0x20, false)}, {}, kBad, h},
      // Odd distance.
      {"b", {Addr(h + 4 + 3)}, {0xE001}, "value too large", h},
  });
  EXPECT_TRUE(run({"b", {Addr(0x200)}, {0xE07E}}).place_pool);
  EXPECT_FALSE(run({"beq", {Addr(0x200)}, {0xD07E}}).place_pool);
}

TEST(CortexmEncoder, BranchWithLink) {
  // Local targets; cross-checked against llvm-mc fixups resolved in one section.
  check({
      {"bl", {Addr(0x100 + 4)}, {0xF000, 0xF800}},
      {"bl", {Addr(0x100 + 4 - 4)}, {0xF7FF, 0xFFFE}},
      {"bl", {Addr(0x100 + 4 + 0x123456)}, {0xF123, 0xFA2B}},
      {"bl", {Addr(0x100 + 4 + 16777214)}, {0xF3FF, 0xD7FF}},
      {"bl", {Addr(0x100 + 4 - 16777216, true)}, {0xF400, 0xD000}, nullptr, 0x100},
  });
  // External: relocation with the distance from the instruction; the field holds the same.
  Case ext{"bl", {Addr(0, false)}, {}, nullptr, 0x40};
  const Encoding e = run(ext);
  ASSERT_TRUE(e.emitted);
  EXPECT_EQ(e.reloc_operand, 0);
  EXPECT_EQ(e.reloc_value, -0x44);
  EXPECT_EQ(e.hw[0], 0xF7FF);
  EXPECT_EQ(e.hw[1], 0xFFDE);
  EXPECT_EQ(run({"bl", {Addr(0x140)}, {}}).reloc_operand, -1);
  // No 16-bit bl; no 32-bit b.
  check({{"bl", {Addr(0x140)}, {}, kBad, 0x100, 'n'}, {"b", {Addr(0x140)}, {}, kBad, 0x100, 'w'}});
}

TEST(CortexmEncoder, PcRelativeLiterals) {
  check({
      {"ldr", {Reg(0), Addr(0x104)}, {0x4800}, nullptr, 0x100},
      {"ldr", {Reg(7), Addr(0x104 + 1020)}, {0x4FFF}, nullptr, 0x100},
      // The pc is the instruction address plus 4, rounded down to a word.
      {"ldr", {Reg(1), Addr(0x108)}, {0x4901}, nullptr, 0x102},
      {"adr", {Reg(2), Addr(0x110)}, {0xA203}, nullptr, 0x100},
      {"ldr", {Reg(0), Addr(0x106)}, {0x4800}, "bad address alignment", 0x100},
      // Out of range: another pass may still bring it closer; late passes report it.
      {"ldr", {Reg(0), Addr(0x104 + 1024)}, {0x4800}, "value too large", 0x100, 0, 7},
      {"ldr", {Reg(0), Addr(0x100)}, {0x4800}, "value too large", 0x100, 0, 7},
      {"ldr", {Reg(0), Addr(0x104 + 1024)}, {0x4800}, nullptr, 0x100, 0, 6},
      {"ldr", {Reg(0), Addr(0x400, false)}, {}, kBad, 0x100},
  });
  EXPECT_TRUE(run({"ldr", {Reg(0), Addr(0x104 + 1024)}, {}, nullptr, 0x100, 0, 6}).label_moved);
  EXPECT_FALSE(run({"ldr", {Reg(0), Addr(0x104 + 1024)}, {}, nullptr, 0x100, 0, 0}).label_moved);
}

TEST(CortexmEncoder, LoadStoreOffsets) {
  check({
      {"ldr", {Reg(0), Mem(13, 1020)}, {0x98FF}},
      {"ldr", {Reg(0), Mem(13, 1021)}, {}, kBad},
      {"str", {Reg(3), Mem(13, 0)}, {0x9300}},
      {"ldr", {Reg(0), Mem(1, 124)}, {0x6FC8}},
      {"ldr", {Reg(0), Mem(1, 128)}, {}, kBad},
      {"ldr", {Reg(0), Mem(1, 2)}, {}, kBad},
      {"ldrh", {Reg(0), Mem(1, 62)}, {0x8FC8}},
      {"ldrh", {Reg(0), Mem(1, 64)}, {}, kBad},
      {"strh", {Reg(0), Mem(1, 3)}, {}, kBad},
      {"ldrb", {Reg(0), Mem(1, 31)}, {0x7FC8}},
      {"strb", {Reg(0), Mem(1, 32)}, {}, kBad},
      {"ldr", {Reg(0), Mem(1, -4)}, {}, kBad},
      {"ldr", {Reg(0), Mem(8, 0)}, {}, kBad},
      {"ldrsb", {Reg(0), MemIdx(1, 2)}, {0x5688}},
      {"ldrsh", {Reg(7), MemIdx(6, 5)}, {0x5F77}},
      {"str", {Reg(0), MemIdx(1, 8)}, {}, kBad},
      // A relocatable offset has no field that could carry its relocation.
      {"ldr", {Reg(0), Mem(1, 4, true)}, {}, "relocatable expression not allowed"},
  });
}

TEST(CortexmEncoder, ImmediatesAndNegation) {
  check({
      {"movs", {Reg(0), Imm(255)}, {0x20FF}},
      {"movs", {Reg(0), Imm(256)}, {}, kBad},
      {"movs", {Reg(0), Reg(1)}, {0x0008}},
      {"adds", {Reg(0), Imm(-1)}, {0x3801}},
      {"adds", {Reg(0), Reg(1), Imm(-7)}, {0x1FC8}},
      {"adds", {Reg(0), Imm(-300)}, {}, kBad},
      {"adds", {Reg(0), Imm(INT32_MIN)}, {}, kBad},
      {"adds", {Reg(0), Reg(1), Reg(2), Reg(3), Reg(4), Reg(5)}, {}, kBad},
      {"add", {SP, Imm(-8)}, {0xB082}},
      {"add", {SP, SP, Imm(508)}, {0xB07F}},
      {"add", {SP, Imm(510)}, {}, kBad},
      {"add", {Reg(0), SP, Imm(1020)}, {0xA8FF}},
      {"add", {Reg(0), SP, Imm(1022)}, {}, kBad},
      {"add", {Reg(0), SP, Imm(-4)}, {}, kBad},
      {"sub", {SP, Imm(4)}, {0xB081}},
      {"subs", {Reg(0), Reg(1), Imm(8)}, {}, kBad},
      {"cmp", {Reg(0), Imm(0)}, {0x2800}},
      {"svc", {Imm(255)}, {0xDFFF}},
      {"svc", {Number(3)}, {0xDF03}},  // written without '#'
      {"bkpt", {Imm(256)}, {}, kBad},
      // A relocatable immediate has no relocation in these fields: rejected, not truncated.
      {"movs", {Reg(0), Imm(4, true)}, {}, "relocatable expression not allowed"},
      {"adds", {Reg(0), Imm(-4, true)}, {}, "relocatable expression not allowed"},
      {"add", {SP, Imm(8, true)}, {}, "relocatable expression not allowed"},
  });
}

TEST(CortexmEncoder, HighRegistersAndOtherForms) {
  check({
      {"mov", {Reg(8), PC}, {0x46F8}},
      {"mov", {SP, Reg(0)}, {0x4685}},
      {"add", {Reg(0), Reg(1)}, {0x4408}},
      {"add", {PC, Reg(0)}, {0x4487}},
      {"cmp", {Reg(0), Reg(1)}, {0x4288}},
      {"cmp", {Reg(0), Reg(8)}, {0x4540}},
      {"cmp", {Reg(8), Reg(9)}, {0x45C8}},
      {"bx", {LR}, {0x4770}},
      {"blx", {Reg(9)}, {0x47C8}},
      {"sxtb", {Reg(3)}, {0xB25B}},
      {"uxth", {Reg(1), Reg(2)}, {0xB291}},
      {"negs", {Reg(1)}, {0x4249}},
      {"muls", {Reg(0), Reg(1)}, {0x4348}},
      {"adds", {Reg(0), Reg(1)}, {0x1840}},
      {"adds", {Reg(0), Reg(1), Reg(2)}, {0x1888}},
      {"lsls", {Reg(0), Reg(1)}, {0x4088}},
      {"asrs", {Reg(0), Reg(1)}, {0x4108}},
      {"ands", {Reg(8), Reg(1)}, {}, kBad},
      {"wfi", {}, {0xBF30}},
      {"wfi", {Reg(0)}, {}, kBad},
      {"nop", {}, {}, kBad},
      {"it", {}, {}, kBad},
  });
  EXPECT_TRUE(run({"bx", {LR}, {}}).place_pool);
  EXPECT_FALSE(run({"bx", {Reg(0)}, {}}).place_pool);
}

TEST(CortexmEncoder, WidthSuffixes) {
  check({
      {"isb", {}, {0xF3BF, 0x8F6F}, nullptr, 0x100, 'w'},
      {"isb", {}, {}, kBad, 0x100, 'n'},
      {"movs", {Reg(0), Imm(1)}, {0x2001}, nullptr, 0x100, 'n'},
      {"movs", {Reg(0), Imm(1)}, {}, kBad, 0x100, 'w'},
  });
}

// Where a run of code ends, literals may be placed: after b, bx lr and pop with pc, and nowhere
// else (a pool after an instruction that falls through would be executed). Which branches are
// sized by their distance decides what the passes settle.
TEST(CortexmEncoder, RunEndsAndSizedBranches) {
  struct PoolCase {
    Case c;
    bool pool;
  };
  const PoolCase pools[] = {
      {{"b", {Addr(0x200)}, {0xE07E}}, true},
      {{"bx", {LR}, {0x4770}}, true},
      {{"pop", {List({4, 15})}, {0xBD10}}, true},
      {{"pop", {List({15})}, {0xBD00}}, true},
      // bal branches as b does but has never been a place for literals.
      {{"bal", {Addr(0x200)}, {0xE07E}}, false},
      {{"bx", {Reg(3)}, {0x4718}}, false},
      {{"pop", {List({4})}, {0xBC10}}, false},
      {{"push", {List({4, 14})}, {0xB510}}, false},
      {{"blx", {LR}, {0x47F0}}, false},
      {{"bl", {Addr(0x200)}, {0xF000, 0xF87E}}, false},
      {{"beq", {Addr(0x200)}, {0xD07E}}, false},
      {{"ldm", {Reg(0), List({0, 1})}, {0xC803}}, false},
  };
  for (const PoolCase &p : pools) {
    check({p.c});
    EXPECT_EQ(run(p.c).place_pool, p.pool) << p.c.mnemonic;
  }
  struct SizeCase {
    const char *mnemonic;
    bool sized, long_form;
  };
  const SizeCase sizes[] = {
      {"b", true, false},    {"bal", true, false}, {"beq", true, true}, {"ble", true, true},
      {"bl", false, false},  {"bx", false, false}, {"blx", false, false}, {"adr", false, false},
      {"ldr", false, false}, {"cbz", false, false},
  };
  for (const SizeCase &s : sizes) {
    const int m = find_mnemonic(s.mnemonic);
    ASSERT_GE(m, 0) << s.mnemonic;
    EXPECT_EQ(is_sized_branch(m), s.sized) << s.mnemonic;
    EXPECT_EQ(has_long_form(m), s.long_form) << s.mnemonic;
  }
}

TEST(CortexmEncoder, EveryAcceptedRowIsArmv6mAndGrouped) {
  for (int i = 0; i < kMnemonicCount; i++) {
    const Mnemonic &m = kMnemonics[i];
    for (int r = m.first_row; r < m.first_row + m.row_count; r++) {
      EXPECT_EQ(kRows[r].id, i) << m.name;
      EXPECT_TRUE(kRows[r].flags & kRowArmv6m) << m.name;
    }
  }
  EXPECT_EQ(find_mnemonic("LDR"), find_mnemonic("ldr"));
  EXPECT_EQ(find_mnemonic("vsub"), kMnemonicCount - 1);
  EXPECT_EQ(find_mnemonic("ldrx"), -1);
}

}  // namespace
