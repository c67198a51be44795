// The Cortex-M instruction rows and name tables (see cortexm_rows.h).
#include "assembler/cortexm_rows.h"

#include <cctype>

namespace {

constexpr uint16_t V = kRowArmv6m;
constexpr uint16_t VO = kRowArmv6m | kRowOutsideIt;
constexpr uint16_t VL = kRowArmv6m | kRowLastInIt;

// Operand classes, short names for the table.
constexpr uint8_t R = kOpRegister, L = kOpLowRegister, LIST = kOpRegisterList, SP = kOpSp,
                  IRQ = kOpIrqFlags, SPEC = kOpSpecialRegister, I0 = kOpImmZero, I7 = kOpImm0to7,
                  I15 = kOpImm0to15, I31 = kOpImm0to31, I32 = kOpImm1to32, ISP = kOpImmSp,
                  I8 = kOpImm8, LIT = kOpPcLiteral, BL = kOpBranchLink, B11 = kOpBranch11,
                  B8 = kOpBranch8, MLO = kOpMemLowOffset, MSP = kOpMemSpOffset,
                  MIX = kOpMemLowIndex;

// Field descriptors (index = row's field_desc): where each operand goes.
constexpr uint8_t D_SYS = 0, D_RRR = 1, D_DUP = 2, D_HI8 = 3, D_BX = 4;

}  // namespace

constexpr OperandFieldDesc kOperandFieldDescs[] = {
    // D_SYS: mrs/msr: a core register at bit 8 (first operand) or bit 16 (second)
    {{{0, 8}, {0, 16}, {0, 0}, {0, 4}, {0, 0}}},
    // D_RRR: registers at bits 0, 3 and 6
    {{{0, 0}, {0, 3}, {0, 6}, {0, 0}, {0, 0}}},
    // D_DUP: the first register at bits 0 and 3 (it stands for two), the next at bit 6
    {{{1, 0}, {0, 3}, {0, 6}, {0, 0}, {0, 0}}},
    // D_HI8: a register at bit 8, the next operands at bits 0 and 6
    {{{0, 8}, {0, 0}, {0, 6}, {0, 0}, {0, 0}}},
    // D_BX: a register at bit 3
    {{{0, 3}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
};

// Rows in mnemonic order; within a mnemonic they are tried top to bottom, so a shorter or more
// specific form comes before a general one.
#define ROW(id, flags, opcode, desc, ...) {id, flags, opcode, desc, {__VA_ARGS__}, {0, 0}}
constexpr MnemonicRow kRows[] = {
    // 0: two low registers, flag-setting data processing (row ids follow kMnemonics)
    ROW(0, VO, 0x4140, D_RRR, L, L),   // adcs
    ROW(1, VO, 0x4000, D_RRR, L, L),   // ands
    ROW(2, VO, 0x4380, D_RRR, L, L),   // bics
    ROW(3, V, 0x42C0, D_RRR, L, L),    // cmn
    ROW(4, VO, 0x4040, D_RRR, L, L),   // eors
    ROW(5, VO, 0x4340, D_RRR, L, L),   // muls
    ROW(6, VO, 0x43C0, D_RRR, L, L),   // mvns
    ROW(7, VO, 0x4300, D_RRR, L, L),   // orrs
    ROW(8, VO, 0x41C0, D_RRR, L, L),   // rors
    ROW(9, VO, 0x4180, D_RRR, L, L),   // sbcs
    ROW(10, V, 0x4200, D_RRR, L, L),   // tst
    ROW(11, V, 0xBA00, D_RRR, L, L),   // rev
    ROW(12, V, 0xBA40, D_RRR, L, L),   // rev16
    ROW(13, V, 0xBAC0, D_RRR, L, L),   // revsh
    ROW(14, V, 0xB240, D_DUP, L),      // sxtb
    ROW(14, V, 0xB240, D_RRR, L, L),
    ROW(15, V, 0xB200, D_DUP, L),      // sxth
    ROW(15, V, 0xB200, D_RRR, L, L),
    ROW(16, V, 0xB2C0, D_DUP, L),      // uxtb
    ROW(16, V, 0xB2C0, D_RRR, L, L),
    ROW(17, V, 0xB280, D_DUP, L),      // uxth
    ROW(17, V, 0xB280, D_RRR, L, L),
    ROW(18, VO, 0x4240, D_DUP, L),     // negs
    ROW(18, VO, 0x4240, D_RRR, L, L),
    // rsbs exists on ARMv6-M only with #0: any other immediate would be a different instruction.
    ROW(19, VO, 0x4240, D_DUP, L, I0),  // rsbs
    ROW(19, VO, 0x4240, D_RRR, L, L, I0),
    ROW(20, V, 0xB000, D_RRR, SP, ISP),                    // add
    ROW(20, V, 0xB000, D_RRR, SP, SP, ISP),
    ROW(20, V | kRowScale4, 0xA800, D_HI8, L, SP, I8),
    ROW(20, V | kRowHighRegs, 0x4400, D_RRR, R, R),
    ROW(21, V, 0xB080, D_RRR, SP, ISP),                    // sub
    ROW(21, V, 0xB080, D_RRR, SP, SP, ISP),
    ROW(22, VO, 0x3000, D_HI8, L, I8),                     // adds
    ROW(22, VO, 0x1C00, D_RRR, L, L, I7),
    ROW(22, VO, 0x1800, D_DUP, L, L),
    ROW(22, VO, 0x1800, D_RRR, L, L, L),
    ROW(23, VO, 0x3800, D_HI8, L, I8),                     // subs
    ROW(23, VO, 0x1E00, D_RRR, L, L, I7),
    ROW(23, VO, 0x1A00, D_DUP, L, L),
    ROW(23, VO, 0x1A00, D_RRR, L, L, L),
    // Shifts right by an immediate take 1..32; the field holds 32 as 0, so #0 has no encoding.
    ROW(24, VO, 0x1000, D_DUP, L, I32),                    // asrs
    ROW(24, VO, 0x1000, D_RRR, L, L, I32),
    ROW(24, VO, 0x4100, D_RRR, L, L),
    ROW(25, VO, 0x0000, D_DUP, L, I31),                    // lsls
    ROW(25, VO, 0x4080, D_RRR, L, L),
    ROW(25, VO, 0x0000, D_RRR, L, L, I31),
    ROW(26, VO, 0x0800, D_DUP, L, I32),                    // lsrs
    ROW(26, VO, 0x40C0, D_RRR, L, L),
    ROW(26, VO, 0x0800, D_RRR, L, L, I32),
    ROW(27, V, 0x2800, D_HI8, L, I8),                      // cmp
    ROW(27, V, 0x4280, D_RRR, L, L),
    ROW(27, V | kRowHighRegs, 0x4500, D_RRR, R, R),
    ROW(28, V | kRowHighRegs, 0x4600, D_RRR, R, R),        // mov
    ROW(29, VO, 0x2000, D_HI8, L, I8),                     // movs
    ROW(29, VO, 0x0000, D_RRR, L, L),
    ROW(30, V | kRowScale4, 0xA000, D_HI8, L, LIT),        // adr
    ROW(31, V | kRowScale4, 0x6800, D_RRR, L, MLO),        // ldr
    ROW(31, V | kRowScale4, 0x9800, D_HI8, L, MSP),
    ROW(31, V | kRowScale4, 0x4800, D_HI8, L, LIT),
    ROW(31, V, 0x5800, D_RRR, L, MIX),
    ROW(32, V | kRowScale4, 0x6000, D_RRR, L, MLO),        // str
    ROW(32, V | kRowScale4, 0x9000, D_HI8, L, MSP),
    ROW(32, V, 0x5000, D_RRR, L, MIX),
    ROW(33, V | kRowByte, 0x7800, D_RRR, L, MLO),          // ldrb
    ROW(33, V | kRowByte, 0x5C00, D_RRR, L, MIX),
    ROW(34, V | kRowByte, 0x7000, D_RRR, L, MLO),          // strb
    ROW(34, V | kRowByte, 0x5400, D_RRR, L, MIX),
    ROW(35, V | kRowScale2, 0x8800, D_RRR, L, MLO),        // ldrh
    ROW(35, V, 0x5A00, D_RRR, L, MIX),
    ROW(36, V | kRowScale2, 0x8000, D_RRR, L, MLO),        // strh
    ROW(36, V, 0x5200, D_RRR, L, MIX),
    ROW(37, V | kRowByte, 0x5600, D_RRR, L, MIX),          // ldrsb
    ROW(38, V, 0x5E00, D_RRR, L, MIX),                     // ldrsh
    // Load and store multiple: write-back follows the hardware (see cortexm_encode.cpp).
    ROW(39, V | kRowWriteback, 0xC800, D_HI8, L, LIST),    // ldm
    ROW(40, V | kRowWriteback, 0xC800, D_HI8, L, LIST),    // ldmfd
    ROW(41, V | kRowWriteback, 0xC800, D_HI8, L, LIST),    // ldmia
    ROW(42, V | kRowWriteback, 0xC000, D_HI8, L, LIST),    // stm
    ROW(43, V | kRowWriteback, 0xC000, D_HI8, L, LIST),    // stmea
    ROW(44, V | kRowWriteback, 0xC000, D_HI8, L, LIST),    // stmia
    ROW(45, V, 0xB400, D_RRR, LIST),                       // push
    ROW(46, V, 0xBC00, D_RRR, LIST),                       // pop
    ROW(47, VL, 0xE000, D_RRR, B11),                       // b
    // Conditional branches: the short form, then the long form (inverse condition skipping the
    // following unconditional branch).
    ROW(48, V, 0xD000, D_RRR, B8), ROW(48, VO, 0xD100, D_RRR, B11),   // beq
    ROW(49, V, 0xD100, D_RRR, B8), ROW(49, VO, 0xD000, D_RRR, B11),   // bne
    ROW(50, V, 0xD200, D_RRR, B8), ROW(50, VO, 0xD300, D_RRR, B11),   // bcs
    ROW(51, V, 0xD200, D_RRR, B8), ROW(51, VO, 0xD300, D_RRR, B11),   // bhs
    ROW(52, V, 0xD300, D_RRR, B8), ROW(52, VO, 0xD200, D_RRR, B11),   // bcc
    ROW(53, V, 0xD300, D_RRR, B8), ROW(53, VO, 0xD200, D_RRR, B11),   // blo
    ROW(54, V, 0xD400, D_RRR, B8), ROW(54, VO, 0xD500, D_RRR, B11),   // bmi
    ROW(55, V, 0xD500, D_RRR, B8), ROW(55, VO, 0xD400, D_RRR, B11),   // bpl
    ROW(56, V, 0xD600, D_RRR, B8), ROW(56, VO, 0xD700, D_RRR, B11),   // bvs
    ROW(57, V, 0xD700, D_RRR, B8), ROW(57, VO, 0xD600, D_RRR, B11),   // bvc
    ROW(58, V, 0xD800, D_RRR, B8), ROW(58, VO, 0xD900, D_RRR, B11),   // bhi
    ROW(59, V, 0xD900, D_RRR, B8), ROW(59, VO, 0xD800, D_RRR, B11),   // bls
    ROW(60, V, 0xDA00, D_RRR, B8), ROW(60, VO, 0xDB00, D_RRR, B11),   // bge
    ROW(61, V, 0xDB00, D_RRR, B8), ROW(61, VO, 0xDA00, D_RRR, B11),   // blt
    ROW(62, V, 0xDC00, D_RRR, B8), ROW(62, VO, 0xDD00, D_RRR, B11),   // bgt
    ROW(63, V, 0xDD00, D_RRR, B8), ROW(63, VO, 0xDC00, D_RRR, B11),   // ble
    // Condition 14 in the conditional-branch field is the permanently undefined instruction on
    // ARMv6-M, so "branch always" is the unconditional branch.
    ROW(64, VL, 0xE000, D_RRR, B11),                       // bal
    ROW(65, VL, 0xF000D000, D_RRR, BL),                    // bl
    ROW(66, VL, 0x4700, D_BX, R),                          // bx
    ROW(67, VL, 0x4780, D_BX, R),                          // blx
    ROW(68, V, 0xBE00, D_RRR, I8),                         // bkpt
    ROW(69, V, 0xDF00, D_RRR, I8),                         // svc
    ROW(70, VO, 0xB672, D_RRR, IRQ),                       // cpsid
    ROW(71, VO, 0xB662, D_RRR, IRQ),                       // cpsie
    ROW(72, V, 0xF3EF8000, D_SYS, R, SPEC),                // mrs
    ROW(73, V, 0xF3808000, D_SYS, SPEC, R),                // msr
    // Barriers without an option mean the full system (option 15).
    ROW(74, V, 0xF3BF8F5F, D_RRR, 0), ROW(74, V, 0xF3BF8F50, D_RRR, I15),   // dmb
    ROW(75, V, 0xF3BF8F4F, D_RRR, 0), ROW(75, V, 0xF3BF8F40, D_RRR, I15),   // dsb
    ROW(76, V, 0xF3BF8F6F, D_RRR, 0), ROW(76, V, 0xF3BF8F60, D_RRR, I15),   // isb
    ROW(77, V, 0xBF40, D_RRR, 0),                          // sev
    ROW(78, V, 0xBF20, D_RRR, 0),                          // wfe
    ROW(79, V, 0xBF30, D_RRR, 0),                          // wfi
    ROW(80, V, 0xBF10, D_RRR, 0),                          // yield
};
#undef ROW
const int kRowCount = sizeof kRows / sizeof kRows[0];

// Accepted mnemonics (ids 0..80, in row order), then the rest of the Thumb set as bare keywords.
// first_row and row_count of the accepted ones are filled from kRows at first use.
namespace {
constexpr std::string_view kAccepted[] = {
    "adcs", "ands",  "bics",  "cmn",   "eors",  "muls",  "mvns",  "orrs",  "rors",  "sbcs",  "tst",
    "rev",  "rev16", "revsh", "sxtb",  "sxth",  "uxtb",  "uxth",  "negs",  "rsbs",  "add",   "sub",
    "adds", "subs",  "asrs",  "lsls",  "lsrs",  "cmp",   "mov",   "movs",  "adr",   "ldr",   "str",
    "ldrb", "strb",  "ldrh",  "strh",  "ldrsb", "ldrsh", "ldm",   "ldmfd", "ldmia", "stm",   "stmea",
    "stmia", "push", "pop",   "b",     "beq",   "bne",   "bcs",   "bhs",   "bcc",   "blo",   "bmi",
    "bpl",  "bvs",   "bvc",   "bhi",   "bls",   "bge",   "blt",   "bgt",   "ble",   "bal",   "bl",
    "bx",   "blx",   "bkpt",  "svc",   "cpsid", "cpsie", "mrs",   "msr",   "dmb",   "dsb",   "isb",
    "sev",  "wfe",   "wfi",   "yield"};
constexpr int kAcceptedCount = sizeof kAccepted / sizeof kAccepted[0];

constexpr std::string_view kRowless[] = {
    "adc", "addw", "and", "asr", "bfc", "bfi", "bic", "bxj", "cbnz", "cbz", "cdp", "cdp2", "clrex",
    "clz", "cpy", "dbg", "eor", "it", "ite", "itee", "iteee", "iteet", "itet", "itete", "itett",
    "itt", "itte", "ittee", "ittet", "ittt", "ittte", "itttt", "ldc", "ldc2", "ldmdb", "ldmea",
    "ldrbt", "ldrd", "ldrex", "ldrexb", "ldrexd", "ldrexh", "ldrht", "ldrsbt", "ldrsht", "ldrt",
    "lsl", "lsr", "mcr", "mcr2", "mcrr", "mcrr2", "mla", "mls", "movt", "movw", "mrc", "mrc2",
    "mrrc", "mrrc2", "mul", "mvn", "neg", "nop", "orn", "orns", "orr", "pkhbt", "pkhtb", "pld",
    "pli", "qadd", "qadd16", "qadd8", "qasx", "qdadd", "qdsub", "qsax", "qsub", "qsub16", "qsub8",
    "rbit", "rfe", "rfedb", "rfeia", "ror", "rrx", "rrxs", "rsb", "sadd16", "sadd8", "sasx", "sbc",
    "sbfx", "sdiv", "sel", "setend", "shadd16", "shadd8", "shasx", "shsax", "shsub16", "shsub8",
    "smc", "smlabb", "smlabt", "smlad", "smladx", "smlal", "smlalbb", "smlalbt", "smlald",
    "smlaldx", "smlaltb", "smlaltt", "smlatb", "smlatt", "smlawb", "smlawt", "smlsd", "smlsdx",
    "smlsld", "smlsldx", "smmla", "smmlar", "smmls", "smmlsr", "smmul", "smmulr", "smuad",
    "smuadx", "smulbb", "smulbt", "smull", "smultb", "smultt", "smulwb", "smulwt", "smusd",
    "smusdx", "srs", "srsdb", "srsia", "ssat", "ssat16", "ssax", "ssub16", "ssub8", "stc", "stc2",
    "stc2l", "stcl", "stmdb", "stmfd", "strbt", "strd", "strex", "strexb", "strexd", "strexh",
    "strht", "strt", "subw", "sxtab", "sxtab16", "sxtah", "sxtb16", "tbb", "tbh", "teq", "uadd16",
    "uadd8", "uasx", "ubfx", "udiv", "uhadd16", "uhadd8", "uhasx", "uhsax", "uhsub16", "uhsub8",
    "umaal", "umlal", "umull", "uqadd16", "uqadd8", "uqasx", "uqsax", "uqsub16", "uqsub8", "usad8",
    "usada8", "usat", "usat16", "usax", "usub16", "usub8", "uxtab", "uxtab16", "uxtah", "uxtb16",
    "vabs", "vadd", "vcmp", "vcmpe", "vcvt", "vcvtb", "vcvtr", "vcvtt", "vdiv", "vfma", "vfms",
    "vfnma", "vfnms", "vldm", "vldmdb", "vldmia", "vldr", "vmla", "vmls", "vmov", "vmrs", "vmsr",
    "vmul", "vneg", "vnmla", "vnmls", "vnmul", "vpop", "vpush", "vsqrt", "vstm", "vstmdb",
    "vstmia", "vstr", "vsub"};
constexpr int kRowlessCount = sizeof kRowless / sizeof kRowless[0];
static_assert(kRowlessCount == 236);

struct MnemonicTable {
  Mnemonic m[kAcceptedCount + kRowlessCount];
};

constexpr MnemonicTable build_mnemonics() {
  MnemonicTable t{};
  for (int i = 0; i < kAcceptedCount; i++) {
    uint16_t first = 0, count = 0;
    for (int r = 0; r < static_cast<int>(sizeof kRows / sizeof kRows[0]); r++) {
      if (kRows[r].id != i) continue;
      if (count == 0) first = static_cast<uint16_t>(r);
      count++;
    }
    t.m[i] = {kAccepted[i], first, count};
  }
  for (int i = 0; i < kRowlessCount; i++) t.m[kAcceptedCount + i] = {kRowless[i], 0, 0};
  return t;
}

constexpr MnemonicTable kMnemonicTable = build_mnemonics();

// Rows of one mnemonic must be consecutive: the matcher walks first_row..first_row+row_count.
constexpr bool rows_are_grouped() {
  for (int i = 0; i < kAcceptedCount; i++) {
    const Mnemonic &m = kMnemonicTable.m[i];
    if (m.row_count == 0) return false;
    for (int r = m.first_row; r < m.first_row + m.row_count; r++)
      if (kRows[r].id != i) return false;
  }
  return true;
}
static_assert(rows_are_grouped());
}  // namespace

const Mnemonic *const kMnemonics = kMnemonicTable.m;
const int kMnemonicCount = kAcceptedCount + kRowlessCount;

// ---------------------------------------------------------------------------------------------
// Registers and operand words

const RegisterName kRegisterNames[] = {
    {"r0", 1},   {"r1", 2},   {"r2", 3},   {"r3", 4},   {"r4", 5},   {"r5", 6},   {"r6", 7},
    {"r7", 8},   {"r8", 9},   {"r9", 10},  {"r10", 11}, {"r11", 12}, {"r12", 13}, {"r13", 14},
    {"r14", 15}, {"r15", 16}, {"sp", 14},  {"lr", 15},  {"pc", 16},
    {"apsr", 20}, {"apsr_g", 21}, {"apsr_nzcvq", 22}, {"apsr_nzcvqg", 23},
    {"iapsr", 24}, {"iapsr_g", 25}, {"iapsr_nzcvq", 26}, {"iapsr_nzcvqg", 27},
    {"eapsr", 28}, {"eapsr_g", 29}, {"eapsr_nzcvq", 30}, {"eapsr_nzcvqg", 31},
    {"xpsr", 32}, {"xpsr_g", 33}, {"xpsr_nzcvq", 34}, {"xpsr_nzcvqg", 35}, {"psr", 32},
    {"ipsr", 36}, {"epsr", 37}, {"iepsr", 38}, {"msp", 39}, {"psp", 40}, {"primask", 41},
    {"basepri", 42}, {"basepri_max", 43}, {"faultmask", 44}, {"control", 45}, {"fpsr", 46},
    {"s0", 51},  {"s1", 52},  {"s2", 53},  {"s3", 54},  {"s4", 55},  {"s5", 56},  {"s6", 57},
    {"s7", 58},  {"s8", 59},  {"s9", 60},  {"s10", 61}, {"s11", 62}, {"s12", 63}, {"s13", 64},
    {"s14", 65}, {"s15", 66}, {"s16", 67}, {"s17", 68}, {"s18", 69}, {"s19", 70}, {"s20", 71},
    {"s21", 72}, {"s22", 73}, {"s23", 74}, {"s24", 75}, {"s25", 76}, {"s26", 77}, {"s27", 78},
    {"s28", 79}, {"s29", 80}, {"s30", 81}, {"s31", 82},
};
const int kRegisterNameCount = sizeof kRegisterNames / sizeof kRegisterNames[0];

SpecialRegister special_register(int number) {
  // The four program-status families (apsr, iapsr, eapsr, xpsr) each come with the suffixes
  // none, _g, _nzcvq, _nzcvqg; the rest are single registers.
  if (number >= 20 && number <= 35)
    return {static_cast<uint8_t>((number - 20) / 4), static_cast<uint8_t>((number - 20) % 4)};
  static constexpr uint8_t kSysm[] = {5, 6, 7, 8, 9, 16, 17, 18, 19, 20, 21};  // 36..46
  if (number >= 36 && number <= 46) return {kSysm[number - 36], 0};
  return {0, 0};
}

namespace {
constexpr OperandWord kOperandWords[] = {
    {"asr", WordKind::Shift, 2},      {"lsl", WordKind::Shift, 0},
    {"lsr", WordKind::Shift, 1},      {"ror", WordKind::Shift, 3},
    {"rrx", WordKind::Shift, 4},
    {"eq", WordKind::Condition, 0},   {"ne", WordKind::Condition, 1},
    {"cs", WordKind::Condition, 2},   {"hs", WordKind::Condition, 2},
    {"cc", WordKind::Condition, 3},   {"lo", WordKind::Condition, 3},
    {"mi", WordKind::Condition, 4},   {"pl", WordKind::Condition, 5},
    {"vs", WordKind::Condition, 6},   {"vc", WordKind::Condition, 7},
    {"hi", WordKind::Condition, 8},   {"ls", WordKind::Condition, 9},
    {"ge", WordKind::Condition, 10},  {"lt", WordKind::Condition, 11},
    {"gt", WordKind::Condition, 12},  {"le", WordKind::Condition, 13},
    {"al", WordKind::Condition, 14},
    {"i", WordKind::IrqFlags, 2},     {"f", WordKind::IrqFlags, 1},
    {"if", WordKind::IrqFlags, 3},    {"fi", WordKind::IrqFlags, 3},
};

bool all_upper_of(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] != std::toupper(static_cast<unsigned char>(lower[i]))) return false;
  return true;
}
}  // namespace

const OperandWord *find_operand_word(std::string_view text) {
  if (text.empty() || text.size() > 3) return nullptr;
  for (const OperandWord &w : kOperandWords)
    if (text == w.name || all_upper_of(text, w.name)) return &w;
  return nullptr;
}

int find_mnemonic(std::string_view name) {
  for (int i = 0; i < kMnemonicCount; i++) {
    std::string_view m = kMnemonics[i].name;
    if (m.size() != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < m.size() && same; k++)
      same = std::tolower(static_cast<unsigned char>(name[k])) == m[k];
    if (same) return i;
  }
  return -1;
}
