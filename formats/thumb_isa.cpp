// The Thumb instruction library: kyasm's encoding rows and name tables, then the per-instruction
// properties of the whole Thumb vocabulary (see thumb_isa.h).
//
// Order in this file: the encoding source (each mnemonic with its facts and rows), the property
// list, the encoding tables built from the source (pointing into the property list), then the
// properties completed from the encoding rows (ARMv6-M, IT-block placement).
#include "formats/thumb_isa.h"

#include <cctype>
#include <cstdint>

namespace {

// V marks a row that ARMv6-M has and that carries no IT-block limit, so compares, loads, stores
// and plain moves use it. The three constants differ only in placement, and it_placement() later
// turns that placement into a property of the whole mnemonic.
constexpr uint16_t V = kRowArmv6m;
// The 16-bit data-processing encodings that set flags lose that effect inside an IT block: 0x1840
// is adds r0, r0, r1 outside one but a plain add inside. A row for an "s" mnemonic must therefore
// carry kRowOutsideIt, or the encoder could emit an instruction that leaves the flags alone. The
// long form of a conditional branch also needs it, because it is two instructions.
constexpr uint16_t VO = kRowArmv6m | kRowOutsideIt;
// This one is for branches and calls, which the architecture allows in an IT block only as its
// last instruction.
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

// The order here must match the D_ constants above, since a row stores only the index. The second
// number of a pair is the bit position of an operand, and a first number of 1 means the register
// goes in twice. With D_RRR, adds r1, r2, r3 is 0x1800 + 1 + (2 << 3) + (3 << 6) = 0x18D1. With
// D_DUP, adds r1, r2 is 0x1800 + 1 + (1 << 3) + (2 << 6) = 0x1889, the same as adds r1, r1, r2.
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

namespace {

// A mnemonic's facts beyond its rows, as written in the encoding source; set one by one, e.g.
// SourceFacts{}.list(kListLowPc).pool(PoolPlace::ListHoldsPc).
struct SourceFacts {
  // The registers a list operand may name. It matters just for mnemonics that have a list row:
  // push widens it with lr and pop with pc.
  uint16_t list_regs = kListLow;
  // Never is the default, so a mnemonic has to ask for a literal pool after it.
  // facts_agree_with_properties() checks those that do.
  PoolPlace pool_place = PoolPlace::Never;
  uint8_t enc_flags = 0;
  // Kept as a name here because the other mnemonic may stand further down the source;
  // build_encoding() turns it into an id. Empty means there is no such counterpart.
  std::string_view negated_name;     // takes a negative immediate as this mnemonic's positive one
  // Empty means the mnemonic's own name is looked up in the property list.
  std::string_view properties_name;  // its properties stand under this name (kyasm-only spellings)

  // Like the other setters, this returns a changed copy and leaves the original alone, so calls
  // can be chained inside a constant initializer. The mask given replaces the default and is not
  // added to it.
  constexpr SourceFacts list(uint16_t regs) const {
    SourceFacts f = *this;
    f.list_regs = regs;
    return f;
  }
  // Any place but Never must fit the property list: Always and RegisterIsLr need a mnemonic marked
  // kPropEndsRun, and ListHoldsPc needs a list operand that may hold pc. Otherwise the build
  // stops.
  constexpr SourceFacts pool(PoolPlace place) const {
    SourceFacts f = *this;
    f.pool_place = place;
    return f;
  }
  // This setter ORs its bit in, unlike the ones that assign, so other encoder flags set earlier in
  // the chain survive.
  constexpr SourceFacts bare_immediate() const {
    SourceFacts f = *this;
    f.enc_flags |= kEncBareImmediate;
    return f;
  }
  // The name must be an accepted mnemonic, that is, one with rows in the source; a rowless keyword
  // is not found and source_is_whole() then fails. The pairs in use are add with sub and adds with
  // subs.
  constexpr SourceFacts negated(std::string_view mnemonic) const {
    SourceFacts f = *this;
    f.negated_name = mnemonic;
    return f;
  }
  // Needed for a spelling that has no line of its own in the property list. ldm borrows the line
  // of ldmia and stm that of stmia; without this their property index would be -1 and the build
  // would fail.
  constexpr SourceFacts properties_of(std::string_view mnemonic) const {
    SourceFacts f = *this;
    f.properties_name = mnemonic;
    return f;
  }
};

// One entry of the encoding source: a mnemonic (its name and facts), which opens its rows, or
// one row of the mnemonic opened last. A mnemonic's id is its place among the mnemonics and
// every row takes the id of the mnemonic above it, so nothing is numbered by hand.
struct SourceEntry {
  // This field alone tells the two kinds of entry apart, so a mnemonic must not be given an empty
  // name.
  std::string_view mnemonic;  // empty for a row
  // Read for a mnemonic entry and left at its defaults for a row.
  SourceFacts facts;
  // Left empty in a mnemonic entry. In a row entry the id is still 0 and is filled in when the
  // tables are built.
  MnemonicRow row;
};

// The extra arguments are pasted straight after SourceFacts{}, which is why they are written as a
// chain starting with a dot: MN("add", .negated("sub")) becomes SourceFacts{}.negated("sub").
#define MN(name, ...) SourceEntry{name, SourceFacts{} __VA_ARGS__, MnemonicRow{}}
// The first 0 is a placeholder for the mnemonic's id. The variable arguments are the operand
// classes in source order, and those left out become 0, which stands for no operand. An
// instruction without operands is written with a single 0, as in the first row of dmb.
#define ROW(flags, opcode, desc, ...) \
  SourceEntry{{}, SourceFacts{}, MnemonicRow{0, flags, opcode, desc, {__VA_ARGS__}, {0, 0}}}

// Accepted mnemonics, each with its rows. Within a mnemonic the rows are tried top to bottom,
// so a shorter or more specific form comes before a general one.
constexpr SourceEntry kEncodingSource[] = {
    // Two low registers: flag-setting data processing, byte reversal.
    MN("adcs"), ROW(VO, 0x4140, D_RRR, L, L),
    MN("ands"), ROW(VO, 0x4000, D_RRR, L, L),
    MN("bics"), ROW(VO, 0x4380, D_RRR, L, L),
    MN("cmn"), ROW(V, 0x42C0, D_RRR, L, L),
    MN("eors"), ROW(VO, 0x4040, D_RRR, L, L),
    MN("muls"), ROW(VO, 0x4340, D_RRR, L, L),
    MN("mvns"), ROW(VO, 0x43C0, D_RRR, L, L),
    MN("orrs"), ROW(VO, 0x4300, D_RRR, L, L),
    MN("rors"), ROW(VO, 0x41C0, D_RRR, L, L),
    MN("sbcs"), ROW(VO, 0x4180, D_RRR, L, L),
    MN("tst"), ROW(V, 0x4200, D_RRR, L, L),
    MN("rev"), ROW(V, 0xBA00, D_RRR, L, L),
    MN("rev16"), ROW(V, 0xBA40, D_RRR, L, L),
    MN("revsh"), ROW(V, 0xBAC0, D_RRR, L, L),
    MN("sxtb"), ROW(V, 0xB240, D_DUP, L),
        ROW(V, 0xB240, D_RRR, L, L),
    MN("sxth"), ROW(V, 0xB200, D_DUP, L),
        ROW(V, 0xB200, D_RRR, L, L),
    MN("uxtb"), ROW(V, 0xB2C0, D_DUP, L),
        ROW(V, 0xB2C0, D_RRR, L, L),
    MN("uxth"), ROW(V, 0xB280, D_DUP, L),
        ROW(V, 0xB280, D_RRR, L, L),
    MN("negs"), ROW(VO, 0x4240, D_DUP, L),
        ROW(VO, 0x4240, D_RRR, L, L),
    // rsbs exists on ARMv6-M only with #0: any other immediate would be a different instruction.
    MN("rsbs"), ROW(VO, 0x4240, D_DUP, L, I0),
        ROW(VO, 0x4240, D_RRR, L, L, I0),
    MN("add", .negated("sub")), ROW(V, 0xB000, D_RRR, SP, ISP),
        ROW(V, 0xB000, D_RRR, SP, SP, ISP),
        ROW(V | kRowScale4, 0xA800, D_HI8, L, SP, I8),
        ROW(V | kRowHighRegs, 0x4400, D_RRR, R, R),
    MN("sub"), ROW(V, 0xB080, D_RRR, SP, ISP),
        ROW(V, 0xB080, D_RRR, SP, SP, ISP),
    MN("adds", .negated("subs")), ROW(VO, 0x3000, D_HI8, L, I8),
        ROW(VO, 0x1C00, D_RRR, L, L, I7),
        ROW(VO, 0x1800, D_DUP, L, L),
        ROW(VO, 0x1800, D_RRR, L, L, L),
    MN("subs"), ROW(VO, 0x3800, D_HI8, L, I8),
        ROW(VO, 0x1E00, D_RRR, L, L, I7),
        ROW(VO, 0x1A00, D_DUP, L, L),
        ROW(VO, 0x1A00, D_RRR, L, L, L),
    // Shifts right by an immediate take 1..32; the field holds 32 as 0, so #0 has no encoding.
    MN("asrs"), ROW(VO, 0x1000, D_DUP, L, I32),
        ROW(VO, 0x1000, D_RRR, L, L, I32),
        ROW(VO, 0x4100, D_RRR, L, L),
    MN("lsls"), ROW(VO, 0x0000, D_DUP, L, I31),
        ROW(VO, 0x4080, D_RRR, L, L),
        ROW(VO, 0x0000, D_RRR, L, L, I31),
    MN("lsrs"), ROW(VO, 0x0800, D_DUP, L, I32),
        ROW(VO, 0x40C0, D_RRR, L, L),
        ROW(VO, 0x0800, D_RRR, L, L, I32),
    MN("cmp"), ROW(V, 0x2800, D_HI8, L, I8),
        ROW(V, 0x4280, D_RRR, L, L),
        ROW(V | kRowHighRegs, 0x4500, D_RRR, R, R),
    MN("mov"), ROW(V | kRowHighRegs, 0x4600, D_RRR, R, R),
    MN("movs"), ROW(VO, 0x2000, D_HI8, L, I8),
        ROW(VO, 0x0000, D_RRR, L, L),
    MN("adr"), ROW(V | kRowScale4, 0xA000, D_HI8, L, LIT),
    MN("ldr"), ROW(V | kRowScale4, 0x6800, D_RRR, L, MLO),
        ROW(V | kRowScale4, 0x9800, D_HI8, L, MSP),
        ROW(V | kRowScale4, 0x4800, D_HI8, L, LIT),
        ROW(V, 0x5800, D_RRR, L, MIX),
    MN("str"), ROW(V | kRowScale4, 0x6000, D_RRR, L, MLO),
        ROW(V | kRowScale4, 0x9000, D_HI8, L, MSP),
        ROW(V, 0x5000, D_RRR, L, MIX),
    MN("ldrb"), ROW(V | kRowByte, 0x7800, D_RRR, L, MLO),
        ROW(V | kRowByte, 0x5C00, D_RRR, L, MIX),
    MN("strb"), ROW(V | kRowByte, 0x7000, D_RRR, L, MLO),
        ROW(V | kRowByte, 0x5400, D_RRR, L, MIX),
    MN("ldrh"), ROW(V | kRowScale2, 0x8800, D_RRR, L, MLO),
        ROW(V, 0x5A00, D_RRR, L, MIX),
    MN("strh"), ROW(V | kRowScale2, 0x8000, D_RRR, L, MLO),
        ROW(V, 0x5200, D_RRR, L, MIX),
    MN("ldrsb"), ROW(V | kRowByte, 0x5600, D_RRR, L, MIX),
    MN("ldrsh"), ROW(V, 0x5E00, D_RRR, L, MIX),
    // Load and store multiple: write-back follows the hardware (see cortexm_encode.cpp). ldm and
    // stm are the assembler's own spellings of ldmia and stmia.
    MN("ldm", .properties_of("ldmia")), ROW(V | kRowWriteback, 0xC800, D_HI8, L, LIST),
    MN("ldmfd"), ROW(V | kRowWriteback, 0xC800, D_HI8, L, LIST),
    MN("ldmia"), ROW(V | kRowWriteback, 0xC800, D_HI8, L, LIST),
    MN("stm", .properties_of("stmia")), ROW(V | kRowWriteback, 0xC000, D_HI8, L, LIST),
    MN("stmea"), ROW(V | kRowWriteback, 0xC000, D_HI8, L, LIST),
    MN("stmia"), ROW(V | kRowWriteback, 0xC000, D_HI8, L, LIST),
    MN("push", .list(kListLowLr)), ROW(V, 0xB400, D_RRR, LIST),
    MN("pop", .list(kListLowPc).pool(PoolPlace::ListHoldsPc)), ROW(V, 0xBC00, D_RRR, LIST),
    MN("b", .pool(PoolPlace::Always)), ROW(VL, 0xE000, D_RRR, B11),
    // Conditional branches: the short form, then the long form (inverse condition skipping the
    // following unconditional branch).
    MN("beq"), ROW(V, 0xD000, D_RRR, B8), ROW(VO, 0xD100, D_RRR, B11),
    MN("bne"), ROW(V, 0xD100, D_RRR, B8), ROW(VO, 0xD000, D_RRR, B11),
    MN("bcs"), ROW(V, 0xD200, D_RRR, B8), ROW(VO, 0xD300, D_RRR, B11),
    MN("bhs"), ROW(V, 0xD200, D_RRR, B8), ROW(VO, 0xD300, D_RRR, B11),
    MN("bcc"), ROW(V, 0xD300, D_RRR, B8), ROW(VO, 0xD200, D_RRR, B11),
    MN("blo"), ROW(V, 0xD300, D_RRR, B8), ROW(VO, 0xD200, D_RRR, B11),
    MN("bmi"), ROW(V, 0xD400, D_RRR, B8), ROW(VO, 0xD500, D_RRR, B11),
    MN("bpl"), ROW(V, 0xD500, D_RRR, B8), ROW(VO, 0xD400, D_RRR, B11),
    MN("bvs"), ROW(V, 0xD600, D_RRR, B8), ROW(VO, 0xD700, D_RRR, B11),
    MN("bvc"), ROW(V, 0xD700, D_RRR, B8), ROW(VO, 0xD600, D_RRR, B11),
    MN("bhi"), ROW(V, 0xD800, D_RRR, B8), ROW(VO, 0xD900, D_RRR, B11),
    MN("bls"), ROW(V, 0xD900, D_RRR, B8), ROW(VO, 0xD800, D_RRR, B11),
    MN("bge"), ROW(V, 0xDA00, D_RRR, B8), ROW(VO, 0xDB00, D_RRR, B11),
    MN("blt"), ROW(V, 0xDB00, D_RRR, B8), ROW(VO, 0xDA00, D_RRR, B11),
    MN("bgt"), ROW(V, 0xDC00, D_RRR, B8), ROW(VO, 0xDD00, D_RRR, B11),
    MN("ble"), ROW(V, 0xDD00, D_RRR, B8), ROW(VO, 0xDC00, D_RRR, B11),
    // Condition 14 in the conditional-branch field is the permanently undefined instruction on
    // ARMv6-M, so "branch always" is the unconditional branch. Literals are still placed only
    // after the spellings the guide names (b, bx lr, pop with pc), so sources keep their layout.
    MN("bal"), ROW(VL, 0xE000, D_RRR, B11),
    MN("bl"), ROW(VL, 0xF000D000, D_RRR, BL),
    MN("bx", .pool(PoolPlace::RegisterIsLr)), ROW(VL, 0x4700, D_BX, R),
    MN("blx"), ROW(VL, 0x4780, D_BX, R),
    MN("bkpt", .bare_immediate()), ROW(V, 0xBE00, D_RRR, I8),
    MN("svc", .bare_immediate()), ROW(V, 0xDF00, D_RRR, I8),
    MN("cpsid"), ROW(VO, 0xB672, D_RRR, IRQ),
    MN("cpsie"), ROW(VO, 0xB662, D_RRR, IRQ),
    MN("mrs"), ROW(V, 0xF3EF8000, D_SYS, R, SPEC),
    MN("msr"), ROW(V, 0xF3808000, D_SYS, SPEC, R),
    // Barriers without an option mean the full system (option 15).
    MN("dmb"), ROW(V, 0xF3BF8F5F, D_RRR, 0), ROW(V, 0xF3BF8F50, D_RRR, I15),
    MN("dsb"), ROW(V, 0xF3BF8F4F, D_RRR, 0), ROW(V, 0xF3BF8F40, D_RRR, I15),
    MN("isb"), ROW(V, 0xF3BF8F6F, D_RRR, 0), ROW(V, 0xF3BF8F60, D_RRR, I15),
    MN("sev"), ROW(V, 0xBF40, D_RRR, 0),
    MN("wfe"), ROW(V, 0xBF20, D_RRR, 0),
    MN("wfi"), ROW(V, 0xBF30, D_RRR, 0),
    MN("yield"), ROW(V, 0xBF10, D_RRR, 0),
};
#undef ROW
#undef MN

// An entry is either a mnemonic or a row, and comparing empty() with the argument picks the wanted
// kind: for true it counts entries whose name is not empty, for false those whose name is. The two
// results add up to the length of the source.
constexpr int count_source(bool mnemonics) {
  int n = 0;
  for (const SourceEntry &e : kEncodingSource) n += e.mnemonic.empty() != mnemonics;
  return n;
}
// Also the id of the first rowless keyword, because the accepted mnemonics take the ids from 0 up
// to this count.
constexpr int kAcceptedCount = count_source(true);
// Sizes the row table exactly, so adding a row to the source needs no other edit.
constexpr int kEncodedRowCount = count_source(false);

// The rest of the Thumb set: keywords without rows (their ids follow the accepted ones).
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
// These keywords are recognised by find_mnemonic() but have a row count of 0, so no operands can
// match them. Some, such as vadd, have no line in the property list either, and their property
// index stays -1.
constexpr int kRowlessCount = sizeof kRowless / sizeof kRowless[0];
// Adding or removing a keyword means changing this number too, which catches an entry lost or
// doubled by accident.
static_assert(kRowlessCount == 236);

}  // namespace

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
// This counts names and not registers, since several names share a number: sp and r13 are both 14,
// and psr and xpsr are both 32. Core registers are numbered one above their hardware number, so r0
// is 1 and pc is 16.
const int kRegisterNameCount = sizeof kRegisterNames / sizeof kRegisterNames[0];

// Turns a register number from kRegisterNames into the SYSm value that mrs and msr encode, paired
// with the index of the suffix. For the status families both come from arithmetic on the number:
// xpsr_nzcvq is 34, so 14 / 4 gives family 3 and 14 % 4 gives suffix 2. This works only while the
// sixteen names keep their consecutive numbers in that order.
SpecialRegister special_register(int number) {
  // The four program-status families (apsr, iapsr, eapsr, xpsr) each come with the suffixes
  // none, _g, _nzcvq, _nzcvqg; the rest are single registers.
  if (number >= 20 && number <= 35)
    return {static_cast<uint8_t>((number - 20) / 4), static_cast<uint8_t>((number - 20) % 4)};
  // A table is needed because the values jump from 9 (psp) to 16 (primask) while the register
  // numbers run on without a gap. The entries follow the order of ipsr to fpsr in kRegisterNames,
  // so a register inserted there must be inserted here as well.
  static constexpr uint8_t kSysm[] = {5, 6, 7, 8, 9, 16, 17, 18, 19, 20, 21};  // 36..46
  // For example control is number 45, which picks entry 9 and gives 20. The suffix is 0 because
  // these registers have none.
  if (number >= 36 && number <= 46) return {kSysm[number - 36], 0};
  // Numbers outside 20..46 end here. The pair is the same as that of plain apsr (number 20), so a
  // caller has to know beforehand that the number names a special register.
  return {0, 0};
}

namespace {
// The conditions carry the values of the ARM condition field, where a condition and its inverse
// differ in the lowest bit (eq 0 and ne 1, ge 10 and lt 11). cs and hs share a value, as do cc and
// lo. The shifts lsl, lsr, asr and ror have the architecture's type numbers 0 to 3, and rrx gets 4
// to stay distinct. The interrupt flags are bits, so "if" and "fi" are both 2 + 1 = 3.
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

// True when text is the all-capitals spelling of lower, which must itself be in lower case. Only
// lower is converted, so a mixed spelling such as "Eq" fails on its second letter.
bool all_upper_of(std::string_view text, std::string_view lower) {
  // Equal lengths are what keep both index accesses in the loop within bounds.
  if (text.size() != lower.size()) return false;
  // The cast to unsigned char is required because toupper is undefined for negative values other
  // than EOF, and a plain char may be negative.
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] != std::toupper(static_cast<unsigned char>(lower[i]))) return false;
  return true;
}
}  // namespace

// Accepts a word written wholly in lower case or wholly in capitals: "eq" and "EQ" match but "Eq"
// does not. This is stricter than the mnemonic lookup, which takes any mix. The result points into
// a constant table, so the caller neither frees it nor has to copy it.
const OperandWord *find_operand_word(std::string_view text) {
  // Three is the length of the longest word in the table. It has to grow if a longer word is
  // added, or that word would be refused here before the search.
  if (text.empty() || text.size() > 3) return nullptr;
  for (const OperandWord &w : kOperandWords)
    if (text == w.name || all_upper_of(text, w.name)) return &w;
  // No table entry has this spelling, so the caller may go on to read the text as something else.
  return nullptr;
}

// Returns the mnemonic's id, which is its index in kMnemonics, or -1. Letter case is ignored by
// lowering the given name, while the table is already in lower case. A rowless keyword is found
// too, so a result of 0 or more means the word is known and not that it can be encoded; row_count
// tells that.
int find_mnemonic(std::string_view name) {
  for (int i = 0; i < kMnemonicCount; i++) {
    std::string_view m = kMnemonics[i].name;
    // Besides skipping most candidates cheaply, this makes name[k] valid for every k below
    // m.size().
    if (m.size() != name.size()) continue;
    bool same = true;
    // Testing "same" in the condition ends the comparison at the first differing letter.
    for (size_t k = 0; k < m.size() && same; k++)
      same = std::tolower(static_cast<unsigned char>(name[k])) == m[k];
    if (same) return i;
  }
  // An empty name ends here as well, since no mnemonic in the table is empty.
  return -1;
}

// =============================================================================================
// Per-instruction properties, sorted by mnemonic. Columns: mnemonic, operand kind, size class,
// form flags, implicit uses, implicit defs, flags some forms leave unchanged, properties.
// The ARMv6-M property is not written here: it is derived below from the encoding rows.
namespace thumb {
namespace {

// Short names for the property column. LIST hides the operand class of the same name declared near
// the top of the file: within namespace thumb it is a property bit, so the outer one cannot be
// used here unqualified.
constexpr uint16_t T2 = kPropThumb2, END = kPropEndsRun, LIST = kPropRegList,
                   SIDE = kPropSideEffect, CALL = kPropCall, PSEUDO = kPropPseudo,
                   COND = kPropCondBranch;
// On ARMv6-M the logical operations and moves that set flags write N and Z only, and a shift by a
// register amount of 0 leaves C alone: C is never certainly written by them.
constexpr uint32_t C = kEffC;

// ORing 16-bit constants promotes them to int, so the cast brings the properties back to the
// field's type. The macro is undefined right after the table because a one-letter macro would
// replace any later identifier I.
#define I(mn, kind, size, form, uses, defs, kept, props) \
  ThumbInsn{mn, kind, size, form, uses, defs, kept, static_cast<uint16_t>(props)}
// The number after each line is its index, which Mnemonic::insn refers to. A new line must go in
// at its place in byte order, and the count asserted below must change with it. To read a line,
// take bge: it uses pc and the N and V flags, defines pc and a branch label, and is a conditional
// branch. The list also has names that are not among the assembler's mnemonics: cps, nop.w and
// use.
constexpr ThumbInsn kListed[] = {
    I("adc", 1, 7, kFormShortTwo | kFormHasS | kFormCommutative, kEffC, 0, 0, T2),  // 0
    I("adcs", 1, 9, kFormShortTwo | kFormCommutative, kEffC, kEffFlags, 0, T2),  // 1
    I("add", 1, 1, kFormShortTwo | kFormHasS | kFormCommutative, 0, 0, 0, T2),  // 2
    I("adds", 1, 3, kFormShortTwo | kFormCommutative, 0, kEffFlags, 0, T2),  // 3
    I("addw", 1, 2, kFormShortTwo | kFormCommutative, 0, 0, 0, T2),  // 4
    I("adr", 1, 5, kFormShortTwo, 0, 0, 0, T2),  // 5
    I("and", 1, 7, kFormShortTwo | kFormHasS | kFormCommutative, 0, 0, 0, T2),  // 6
    I("ands", 1, 9, kFormShortTwo | kFormCommutative, 0, kEffN | kEffZ | kEffC, C, T2),  // 7
    I("asr", 1, 11, kFormShortTwo | kFormHasS, 0, 0, 0, T2),  // 8
    I("asrs", 1, 13, kFormShortTwo, 0, kEffN | kEffZ | kEffC, C, T2),  // 9
    I("b", 0, 17, 0, 0, kEffPc | kEffBranchLabel, 0, T2 | END),  // 10
    I("bal", 0, 4, 0, 0, kEffPc | kEffBranchLabel, 0, T2 | END),  // 11
    I("bcc", 0, 15, 0, kEffPc | kEffC, kEffPc | kEffBranchLabel, 0, T2 | COND),  // 12
    I("bcs", 0, 15, 0, kEffPc | kEffC, kEffPc | kEffBranchLabel, 0, T2 | COND),  // 13
    I("beq", 0, 15, 0, kEffPc | kEffZ, kEffPc | kEffBranchLabel, 0, T2 | COND),  // 14
    I("bfc", 1, 2, 0, 0, 0, 0, T2),  // 15
    I("bfi", 1, 4, 0, 0, 0, 0, T2),  // 16
    I("bge", 0, 15, 0, kEffPc | kEffN | kEffV, kEffPc | kEffBranchLabel, 0, T2 | COND),  // 17
    I("bgt", 0, 15, 0, kEffPc | kEffN | kEffZ | kEffV, kEffPc | kEffBranchLabel, 0, T2 | COND),  // 18
    I("bhi", 0, 15, 0, kEffPc | kEffZ | kEffC, kEffPc | kEffBranchLabel, 0, T2 | COND),  // 19
    I("bhs", 0, 15, 0, kEffPc | kEffC, kEffPc | kEffBranchLabel, 0, T2 | COND),  // 20
    I("bic", 1, 7, kFormHasS, 0, 0, 0, T2),  // 21
    I("bics", 1, 9, 0, 0, kEffN | kEffZ | kEffC, C, T2),  // 22
    I("bkpt", 1, 2, 0, 0, 0, 0, T2 | SIDE),  // 23
    I("bl", 0, 4, 0, 0, kEffLr | kEffCall, 0, T2 | CALL),  // 24
    I("ble", 0, 15, 0, kEffPc | kEffN | kEffZ | kEffV, kEffPc | kEffBranchLabel, 0, T2 | COND),  // 25
    I("blo", 0, 15, 0, kEffPc | kEffC, kEffPc | kEffBranchLabel, 0, T2 | COND),  // 26
    I("bls", 0, 15, 0, kEffPc | kEffZ | kEffC, kEffPc | kEffBranchLabel, 0, T2 | COND),  // 27
    I("blt", 0, 15, 0, kEffPc | kEffN | kEffV, kEffPc | kEffBranchLabel, 0, T2 | COND),  // 28
    I("blx", 3, 2, 0, 0, kEffLr | kEffCall, 0, T2 | CALL),  // 29
    I("bmi", 0, 15, 0, kEffPc | kEffN, kEffPc | kEffBranchLabel, 0, T2 | COND),  // 30
    I("bne", 0, 15, 0, kEffPc | kEffZ, kEffPc | kEffBranchLabel, 0, T2 | COND),  // 31
    I("bpl", 0, 15, 0, kEffPc | kEffN, kEffPc | kEffBranchLabel, 0, T2 | COND),  // 32
    I("bvc", 0, 15, 0, kEffPc | kEffV, kEffPc | kEffBranchLabel, 0, T2 | COND),  // 33
    I("bvs", 0, 15, 0, kEffPc | kEffV, kEffPc | kEffBranchLabel, 0, T2 | COND),  // 34
    I("bx", 3, 2, 0, 0, kEffPc | kEffBranchLabel, 0, T2 | END),  // 35
    I("bxj", 3, 2, 0, 0, kEffPc | kEffBranchLabel, 0, END),  // 36
    I("cbnz", 3, 2, 0, kEffPc, kEffPc | kEffBranchLabel, 0, T2 | COND),  // 37
    I("cbz", 3, 2, 0, kEffPc, kEffPc | kEffBranchLabel, 0, T2 | COND),  // 38
    I("cdp", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 39
    I("cdp2", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 40
    I("clrex", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 41
    I("clz", 0, 4, 0, 0, 0, 0, T2),  // 42
    I("cmn", 3, 2, 0, 0, kEffFlags, 0, T2),  // 43
    I("cmp", 3, 19, 0, 0, kEffFlags, 0, T2),  // 44
    I("cps", 0, 2, 0, 0, 0, 0, T2 | SIDE),  // 45
    I("cpsid", 0, 2, 0, 0, 0, 0, T2 | SIDE),  // 46
    I("cpsie", 0, 2, 0, 0, 0, 0, T2 | SIDE),  // 47
    I("cpy", 0, 27, 0, 0, 0, 0, T2),  // 48
    I("dbg", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 49
    I("dmb", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 50
    I("dsb", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 51
    I("eor", 1, 7, kFormShortTwo | kFormHasS | kFormCommutative, 0, 0, 0, T2),  // 52
    I("eors", 1, 9, kFormShortTwo | kFormCommutative, 0, kEffN | kEffZ | kEffC, C, T2),  // 53
    I("isb", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 54
    I("it", 9, 2, 0, 0, 0, 0, T2),  // 55
    I("ite", 10, 2, 0, 0, 0, 0, T2),  // 56
    I("itee", 11, 2, 0, 0, 0, 0, T2),  // 57
    I("iteee", 12, 2, 0, 0, 0, 0, T2),  // 58
    I("iteet", 12, 2, 0, 0, 0, 0, T2),  // 59
    I("itet", 11, 2, 0, 0, 0, 0, T2),  // 60
    I("itete", 12, 2, 0, 0, 0, 0, T2),  // 61
    I("itett", 12, 2, 0, 0, 0, 0, T2),  // 62
    I("itt", 10, 2, 0, 0, 0, 0, T2),  // 63
    I("itte", 11, 2, 0, 0, 0, 0, T2),  // 64
    I("ittee", 12, 2, 0, 0, 0, 0, T2),  // 65
    I("ittet", 12, 2, 0, 0, 0, 0, T2),  // 66
    I("ittt", 11, 2, 0, 0, 0, 0, T2),  // 67
    I("ittte", 12, 2, 0, 0, 0, 0, T2),  // 68
    I("itttt", 12, 2, 0, 0, 0, 0, T2),  // 69
    I("ldc", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 70
    I("ldc2", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 71
    I("ldmdb", 0, 21, 0, kEffMemory, 0, 0, T2 | LIST),  // 72
    I("ldmea", 0, 21, 0, kEffMemory, 0, 0, T2 | LIST),  // 73
    I("ldmfd", 0, 21, 0, kEffMemory, 0, 0, T2 | LIST),  // 74
    I("ldmia", 0, 21, 0, kEffMemory, 0, 0, T2 | LIST),  // 75
    I("ldr", 0, 23, 0, kEffMemory, 0, 0, T2),  // 76
    I("ldrb", 0, 23, kFormByte, kEffMemory, 0, 0, T2),  // 77
    I("ldrbt", 0, 4, kFormByte, kEffMemory, 0, 0, T2),  // 78
    I("ldrd", 0, 4, kFormDouble, kEffMemory, 0, 0, T2),  // 79
    I("ldrex", 0, 4, 0, kEffMemory, 0, 0, T2 | SIDE),  // 80
    I("ldrexb", 0, 4, kFormByte, kEffMemory, 0, 0, T2 | SIDE),  // 81
    I("ldrexd", 0, 4, 0, kEffMemory, 0, 0, SIDE),  // 82
    I("ldrexh", 0, 4, kFormHalf, kEffMemory, 0, 0, T2 | SIDE),  // 83
    I("ldrh", 0, 23, kFormHalf, kEffMemory, 0, 0, T2),  // 84
    I("ldrht", 0, 4, kFormHalf, kEffMemory, 0, 0, T2),  // 85
    I("ldrsb", 0, 23, kFormByte | kFormSigned, kEffMemory, 0, 0, T2),  // 86
    I("ldrsbt", 0, 4, kFormByte | kFormSigned, kEffMemory, 0, 0, T2),  // 87
    I("ldrsh", 0, 23, kFormHalf | kFormSigned, kEffMemory, 0, 0, T2),  // 88
    I("ldrsht", 0, 4, kFormHalf | kFormSigned, kEffMemory, 0, 0, T2),  // 89
    I("ldrt", 0, 4, 0, kEffMemory, 0, 0, T2),  // 90
    I("lsl", 1, 11, kFormShortTwo | kFormHasS, 0, 0, 0, T2),  // 91
    I("lsls", 1, 13, kFormShortTwo, 0, kEffN | kEffZ | kEffC, C, T2),  // 92
    I("lsr", 1, 11, kFormShortTwo | kFormHasS, 0, 0, 0, T2),  // 93
    I("lsrs", 1, 13, kFormShortTwo, 0, kEffN | kEffZ | kEffC, C, T2),  // 94
    I("mcr", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 95
    I("mcr2", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 96
    I("mcrr", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 97
    I("mcrr2", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 98
    I("mla", 0, 4, 0, 0, 0, 0, T2),  // 99
    I("mls", 0, 4, 0, 0, 0, 0, T2),  // 100
    I("mov", 0, 27, kFormHasS, 0, 0, 0, T2),  // 101
    I("movs", 0, 29, 0, 0, kEffN | kEffZ | kEffC, C, T2),  // 102
    I("movt", 2, 4, 0, 0, 0, 0, T2),  // 103
    I("movw", 0, 4, 0, 0, 0, 0, T2),  // 104
    I("mrc", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 105
    I("mrc2", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 106
    I("mrrc", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 107
    I("mrrc2", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 108
    I("mrs", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 109
    I("msr", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 110
    I("mul", 1, 7, kFormShortTwo | kFormHasS, 0, 0, 0, T2),  // 111
    I("muls", 1, 9, kFormShortTwo, 0, kEffN | kEffZ, 0, T2),  // 112
    I("mvn", 0, 7, kFormHasS, 0, 0, 0, T2),  // 113
    I("mvns", 0, 9, 0, 0, kEffN | kEffZ | kEffC, C, T2),  // 114
    I("neg", 1, 7, kFormShortOne | kFormHasS, 0, 0, 0, T2),  // 115
    I("negs", 1, 9, kFormShortOne, 0, kEffFlags, 0, T2),  // 116
    I("nop", 0, 2, 0, 0, 0, 0, T2 | SIDE),  // 117
    I("nop.w", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 118
    I("orn", 1, 4, kFormShortTwo | kFormHasS, 0, 0, 0, T2),  // 119
    I("orns", 1, 4, kFormShortTwo, 0, kEffN | kEffZ | kEffC, C, T2),  // 120
    I("orr", 1, 7, kFormShortTwo | kFormHasS | kFormCommutative, 0, 0, 0, T2),  // 121
    I("orrs", 1, 9, kFormShortTwo | kFormCommutative, 0, kEffN | kEffZ | kEffC, C, T2),  // 122
    I("pkhbt", 0, 4, 0, 0, 0, 0, 0),  // 123
    I("pkhtb", 0, 4, 0, 0, 0, 0, 0),  // 124
    I("pld", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 125
    I("pli", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 126
    I("pop", 0, 21, 0, kEffSp | kEffMemory, kEffSp, 0, T2 | LIST),  // 127
    I("push", 3, 21, 0, kEffSp, kEffSp | kEffMemory, 0, T2 | LIST),  // 128
    I("qadd", 1, 4, 0, 0, kEffQ, 0, 0),  // 129
    I("qadd16", 1, 4, 0, 0, 0, 0, 0),  // 130
    I("qadd8", 1, 4, 0, 0, 0, 0, 0),  // 131
    I("qasx", 1, 4, 0, 0, 0, 0, 0),  // 132
    I("qdadd", 1, 4, 0, 0, kEffQ, 0, 0),  // 133
    I("qdsub", 1, 4, 0, 0, kEffQ, 0, 0),  // 134
    I("qsax", 1, 4, 0, 0, 0, 0, 0),  // 135
    I("qsub", 1, 4, 0, 0, kEffQ, 0, 0),  // 136
    I("qsub16", 1, 4, 0, 0, 0, 0, 0),  // 137
    I("qsub8", 1, 4, 0, 0, 0, 0, 0),  // 138
    I("rbit", 1, 4, 0, 0, 0, 0, T2),  // 139
    I("rev", 1, 31, 0, 0, 0, 0, T2),  // 140
    I("rev16", 1, 31, 0, 0, 0, 0, T2),  // 141
    I("revsh", 1, 31, 0, 0, 0, 0, T2),  // 142
    I("rfe", 0, 2, 0, 0, kEffNoFallThrough, 0, END | SIDE),  // 143
    I("rfedb", 0, 2, 0, 0, kEffNoFallThrough, 0, END | SIDE),  // 144
    I("rfeia", 0, 2, 0, 0, kEffNoFallThrough, 0, END | SIDE),  // 145
    I("ror", 1, 7, kFormShortTwo | kFormHasS, 0, 0, 0, T2),  // 146
    I("rors", 1, 9, kFormShortTwo, 0, kEffN | kEffZ | kEffC, C, T2),  // 147
    I("rrx", 1, 4, kFormShortTwo | kFormHasS, kEffC, 0, 0, T2),  // 148
    I("rrxs", 1, 4, kFormShortTwo, kEffC, kEffN | kEffZ | kEffC, 0, T2),  // 149
    I("rsb", 1, 33, kFormShortTwo | kFormHasS, 0, 0, 0, T2),  // 150
    I("rsbs", 1, 35, kFormShortTwo, 0, kEffFlags, 0, T2),  // 151
    I("sadd16", 1, 4, 0, 0, 0, 0, 0),  // 152
    I("sadd8", 1, 4, 0, 0, 0, 0, 0),  // 153
    I("sasx", 1, 4, 0, 0, 0, 0, 0),  // 154
    I("sbc", 1, 7, kFormShortTwo | kFormHasS, kEffC, 0, 0, T2),  // 155
    I("sbcs", 1, 9, kFormShortTwo, kEffC, kEffFlags, 0, T2),  // 156
    I("sbfx", 0, 4, 0, 0, 0, 0, T2),  // 157
    I("sdiv", 1, 4, kFormShortTwo, 0, 0, 0, T2),  // 158
    I("sel", 0, 4, 0, 0, 0, 0, 0),  // 159
    I("setend", 0, 2, 0, 0, 0, 0, SIDE),  // 160
    I("sev", 0, 2, 0, 0, 0, 0, T2 | SIDE),  // 161
    I("shadd16", 1, 4, 0, 0, 0, 0, 0),  // 162
    I("shadd8", 1, 4, 0, 0, 0, 0, 0),  // 163
    I("shasx", 1, 4, 0, 0, 0, 0, 0),  // 164
    I("shsax", 1, 4, 0, 0, 0, 0, 0),  // 165
    I("shsub16", 1, 4, 0, 0, 0, 0, 0),  // 166
    I("shsub8", 1, 4, 0, 0, 0, 0, 0),  // 167
    I("smc", 0, 4, 0, 0, 0, 0, SIDE),  // 168
    I("smlabb", 0, 4, 0, 0, 0, 0, 0),  // 169
    I("smlabt", 0, 4, 0, 0, 0, 0, 0),  // 170
    I("smlad", 0, 4, 0, 0, 0, 0, 0),  // 171
    I("smladx", 0, 4, 0, 0, 0, 0, 0),  // 172
    I("smlal", 0, 4, 0, 0, 0, 0, T2),  // 173
    I("smlalbb", 0, 4, 0, 0, 0, 0, 0),  // 174
    I("smlalbt", 0, 4, 0, 0, 0, 0, 0),  // 175
    I("smlald", 0, 4, 0, 0, 0, 0, 0),  // 176
    I("smlaldx", 0, 4, 0, 0, 0, 0, 0),  // 177
    I("smlaltb", 0, 4, 0, 0, 0, 0, 0),  // 178
    I("smlaltt", 0, 4, 0, 0, 0, 0, 0),  // 179
    I("smlatb", 0, 4, 0, 0, 0, 0, 0),  // 180
    I("smlatt", 0, 4, 0, 0, 0, 0, 0),  // 181
    I("smlawb", 0, 4, 0, 0, 0, 0, 0),  // 182
    I("smlawt", 0, 4, 0, 0, 0, 0, 0),  // 183
    I("smlsd", 0, 4, 0, 0, 0, 0, 0),  // 184
    I("smlsdx", 0, 4, 0, 0, 0, 0, 0),  // 185
    I("smlsld", 0, 4, 0, 0, 0, 0, 0),  // 186
    I("smlsldx", 0, 4, 0, 0, 0, 0, 0),  // 187
    I("smmla", 0, 4, 0, 0, 0, 0, 0),  // 188
    I("smmlar", 0, 4, 0, 0, 0, 0, 0),  // 189
    I("smmls", 0, 4, 0, 0, 0, 0, 0),  // 190
    I("smmlsr", 0, 4, 0, 0, 0, 0, 0),  // 191
    I("smmul", 0, 4, 0, 0, 0, 0, 0),  // 192
    I("smmulr", 0, 4, 0, 0, 0, 0, 0),  // 193
    I("smuad", 0, 4, 0, 0, 0, 0, 0),  // 194
    I("smuadx", 0, 4, 0, 0, 0, 0, 0),  // 195
    I("smulbb", 0, 4, 0, 0, 0, 0, 0),  // 196
    I("smulbt", 0, 4, 0, 0, 0, 0, 0),  // 197
    I("smull", 0, 4, 0, 0, 0, 0, T2),  // 198
    I("smultb", 0, 4, 0, 0, 0, 0, 0),  // 199
    I("smultt", 0, 4, 0, 0, 0, 0, 0),  // 200
    I("smulwb", 0, 4, 0, 0, 0, 0, 0),  // 201
    I("smulwt", 0, 4, 0, 0, 0, 0, 0),  // 202
    I("smusd", 0, 4, 0, 0, 0, 0, 0),  // 203
    I("smusdx", 0, 4, 0, 0, 0, 0, 0),  // 204
    I("srs", 0, 4, 0, 0, 0, 0, SIDE),  // 205
    I("srsdb", 0, 4, 0, 0, 0, 0, SIDE),  // 206
    I("srsia", 0, 4, 0, 0, 0, 0, SIDE),  // 207
    I("ssat", 0, 4, 0, 0, 0, 0, T2),  // 208
    I("ssat16", 0, 4, 0, 0, 0, 0, 0),  // 209
    I("ssax", 1, 4, 0, 0, 0, 0, 0),  // 210
    I("ssub16", 1, 4, 0, 0, 0, 0, 0),  // 211
    I("ssub8", 1, 4, 0, 0, 0, 0, 0),  // 212
    I("stc", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 213
    I("stc2", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 214
    I("stc2l", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 215
    I("stcl", 0, 4, 0, 0, 0, 0, T2 | SIDE),  // 216
    I("stmdb", 5, 21, 0, 0, kEffMemory, 0, T2 | LIST),  // 217
    I("stmea", 5, 21, 0, 0, kEffMemory, 0, T2 | LIST),  // 218
    I("stmfd", 5, 21, 0, 0, kEffMemory, 0, T2 | LIST),  // 219
    I("stmia", 5, 21, 0, 0, kEffMemory, 0, T2 | LIST),  // 220
    I("str", 5, 23, 0, 0, kEffMemory, 0, T2),  // 221
    I("strb", 5, 23, kFormByte, 0, kEffMemory, 0, T2),  // 222
    I("strbt", 5, 4, kFormByte, 0, kEffMemory, 0, T2),  // 223
    I("strd", 5, 4, kFormDouble, 0, kEffMemory, 0, T2),  // 224
    I("strex", 5, 4, 0, 0, kEffMemory, 0, T2 | SIDE),  // 225
    I("strexb", 5, 4, kFormByte, 0, kEffMemory, 0, T2 | SIDE),  // 226
    I("strexd", 5, 4, 0, 0, kEffMemory, 0, SIDE),  // 227
    I("strexh", 5, 4, kFormHalf, 0, kEffMemory, 0, T2 | SIDE),  // 228
    I("strh", 5, 23, kFormHalf, 0, kEffMemory, 0, T2),  // 229
    I("strht", 5, 4, kFormHalf, 0, kEffMemory, 0, T2),  // 230
    I("strt", 5, 4, 0, 0, kEffMemory, 0, T2),  // 231
    I("sub", 1, 1, kFormShortTwo | kFormHasS, 0, 0, 0, T2),  // 232
    I("subs", 1, 3, kFormShortTwo, 0, kEffFlags, 0, T2),  // 233
    I("subw", 1, 4, kFormShortTwo, 0, 0, 0, T2),  // 234
    I("svc", 0, 2, 0, kEffArgRegs | kEffMemory, kEffArgRegs | kEffFlags | kEffCall | kEffMemory, 0, T2 | SIDE | CALL),  // 235
    I("sxtab", 0, 4, 0, 0, 0, 0, 0),  // 236
    I("sxtab16", 0, 4, 0, 0, 0, 0, 0),  // 237
    I("sxtah", 0, 4, 0, 0, 0, 0, T2),  // 238
    I("sxtb", 1, 31, kFormShortOne | kFormByte, 0, kEffExtend, 0, T2),  // 239
    I("sxtb16", 0, 4, kFormByte, 0, 0, 0, 0),  // 240
    I("sxth", 1, 31, kFormShortOne | kFormHalf, 0, kEffExtend, 0, T2),  // 241
    I("tbb", 0, 4, kFormByte, 0, 0, 0, T2 | END),  // 242
    I("tbh", 0, 4, kFormHalf, 0, 0, 0, T2 | END),  // 243
    I("teq", 3, 4, kFormCommutative, 0, kEffN | kEffZ | kEffC, C, T2),  // 244
    I("tst", 3, 31, kFormCommutative, 0, kEffN | kEffZ | kEffC, C, T2),  // 245
    I("uadd16", 1, 4, 0, 0, 0, 0, 0),  // 246
    I("uadd8", 1, 4, 0, 0, 0, 0, 0),  // 247
    I("uasx", 1, 4, 0, 0, 0, 0, 0),  // 248
    I("ubfx", 0, 4, 0, 0, 0, 0, T2),  // 249
    I("udiv", 1, 4, kFormShortTwo, 0, 0, 0, T2),  // 250
    I("uhadd16", 1, 4, 0, 0, 0, 0, 0),  // 251
    I("uhadd8", 1, 4, 0, 0, 0, 0, 0),  // 252
    I("uhasx", 1, 4, 0, 0, 0, 0, 0),  // 253
    I("uhsax", 1, 4, 0, 0, 0, 0, 0),  // 254
    I("uhsub16", 1, 4, 0, 0, 0, 0, 0),  // 255
    I("uhsub8", 1, 4, 0, 0, 0, 0, 0),  // 256
    I("umaal", 0, 4, 0, 0, 0, 0, 0),  // 257
    I("umlal", 0, 4, 0, 0, 0, 0, T2),  // 258
    I("umull", 0, 4, 0, 0, 0, 0, T2),  // 259
    I("uqadd16", 1, 4, 0, 0, 0, 0, 0),  // 260
    I("uqadd8", 1, 4, 0, 0, 0, 0, 0),  // 261
    I("uqasx", 1, 4, 0, 0, 0, 0, 0),  // 262
    I("uqsax", 1, 4, 0, 0, 0, 0, 0),  // 263
    I("uqsub16", 1, 4, 0, 0, 0, 0, 0),  // 264
    I("uqsub8", 1, 4, 0, 0, 0, 0, 0),  // 265
    I("usad8", 1, 4, 0, 0, 0, 0, 0),  // 266
    I("usada8", 1, 4, 0, 0, 0, 0, 0),  // 267
    I("usat", 0, 4, 0, 0, 0, 0, T2),  // 268
    I("usat16", 0, 4, 0, 0, 0, 0, 0),  // 269
    I("usax", 1, 4, 0, 0, 0, 0, 0),  // 270
    I("use", 0, 0, 0, kEffUse, 0, 0, PSEUDO),  // 271
    I("usub16", 1, 4, 0, 0, 0, 0, 0),  // 272
    I("usub8", 1, 4, 0, 0, 0, 0, 0),  // 273
    I("uxtab", 0, 4, 0, 0, 0, 0, 0),  // 274
    I("uxtab16", 0, 4, 0, 0, 0, 0, 0),  // 275
    I("uxtah", 0, 4, 0, 0, 0, 0, T2),  // 276
    I("uxtb", 1, 31, kFormShortOne | kFormByte, 0, kEffExtend, 0, T2),  // 277
    I("uxtb16", 0, 4, kFormByte, 0, 0, 0, 0),  // 278
    I("uxth", 1, 31, kFormShortOne | kFormHalf, 0, kEffExtend, 0, T2),  // 279
    I("wfe", 0, 2, 0, 0, 0, 0, T2 | SIDE),  // 280
    I("wfi", 0, 2, 0, 0, 0, 0, T2 | SIDE),  // 281
    I("yield", 0, 2, 0, 0, 0, 0, T2 | SIDE),  // 282
};
#undef I
constexpr int kListedCount = sizeof kListed / sizeof kListed[0];
// The last line is numbered 282, so the count is 283. The assertion makes an accidental loss or
// addition visible at build time.
static_assert(kListedCount == 283);

// Compares neighbours with a strict "less than", so a mnemonic listed twice fails just like one
// out of place. string_view compares bytes and then length, which puts "nop" before "nop.w" and
// "nop.w" before "orn". bisect_thumb_insn() compares in the same way and depends on this order.
constexpr bool sorted_by_mnemonic() {
  for (int i = 1; i < kListedCount; i++)
    if (!(kListed[i - 1].mnemonic < kListed[i].mnemonic)) return false;
  return true;
}
static_assert(sorted_by_mnemonic(), "bisection needs the rows in byte order");

}  // namespace
}  // namespace thumb

// ---------------------------------------------------------------------------------------------
// The encoding tables, built from the source.
namespace {

// A plain linear search is enough because it runs while the tables are built at compile time. It
// returns the place in kListed, or -1 when the name has no line there, and the match is exact,
// without case folding.
constexpr int properties_index(std::string_view name) {
  for (int i = 0; i < thumb::kListedCount; i++)
    if (thumb::kListed[i].mnemonic == name) return i;
  return -1;
}

// A struct is used because a function cannot return bare arrays. Rows lie one after another in
// source order, and a mnemonic owns the stretch of row_count rows beginning at first_row.
struct EncodingTables {
  // The order within a mnemonic's stretch is the order in which its forms are tried, so it must
  // not be changed by sorting.
  MnemonicRow rows[kEncodedRowCount];
  // Accepted mnemonics come first and the rowless keywords after them. An index into this array is
  // the mnemonic's id.
  Mnemonic m[kAcceptedCount + kRowlessCount];
};

// Walks the source once to hand out ids and copy rows, then appends the rowless keywords, then
// resolves the negated names. For example the 14 mnemonics before sxtb have one row each, so sxtb
// gets id 14, first row 14 and two rows, and sxth starts at row 16.
constexpr EncodingTables build_encoding() {
  EncodingTables t{};
  // Remembers the source entry behind each id, because the finished Mnemonic has no room for the
  // negated name that the last loop still needs.
  const SourceEntry *opened[kAcceptedCount] = {};
  // id is the mnemonic opened last, with -1 meaning none yet, and r is the next free place in the
  // row table.
  int id = -1, r = 0;
  for (const SourceEntry &e : kEncodingSource) {
    if (!e.mnemonic.empty()) {
      // The increment comes before the store, so the first mnemonic gets id 0 and id then stays
      // valid for the rows that follow.
      opened[++id] = &e;
      const SourceFacts &f = e.facts;
      // ldm and stm name another line of the property list; the others fall back to their own
      // name.
      const std::string_view props = f.properties_name.empty() ? e.mnemonic : f.properties_name;
      // r is recorded before any of this mnemonic's rows is copied, so it is the index of its
      // first one. The row count starts at 0 and grows with the rows below. The -1 stands for no
      // negated counterpart until the last loop finds one.
      t.m[id] = {e.mnemonic, static_cast<uint16_t>(r), 0, f.list_regs, f.pool_place, f.enc_flags,
                 -1, static_cast<int16_t>(properties_index(props))};
      continue;
    }
    // Without this test t.m[-1] would be touched, and the build would stop with an error about
    // constant evaluation in place of the clear assertion.
    if (id < 0) break;  // a row before any mnemonic (refused below)
    t.rows[r] = e.row;
    // Replaces the placeholder 0 from ROW, which would otherwise tie every row to the first
    // mnemonic.
    t.rows[r++].id = static_cast<uint16_t>(id);
    t.m[id].row_count++;
  }
  // With a row count of 0, the first row of 0 has no meaning and must not be read as a reference
  // to row 0. The property index may be -1 here, and source_is_whole() does not look at these
  // entries, so a reader of insn must test for that.
  for (int i = 0; i < kRowlessCount; i++)
    t.m[kAcceptedCount + i] = {kRowless[i], 0, 0, kListLow, PoolPlace::Never, 0, -1,
                               static_cast<int16_t>(properties_index(kRowless[i]))};
  // This has to wait until all the names are in the table, because a mnemonic may refer to a later
  // one: add has id 20 and its counterpart sub has id 21.
  for (int i = 0; i <= id; i++) {
    const std::string_view other = opened[i]->facts.negated_name;
    // The search covers accepted mnemonics only, since an instruction without rows could not be
    // encoded in place of this one. An empty name skips the loop and leaves -1.
    for (int k = 0; k < kAcceptedCount && !other.empty(); k++)
      if (t.m[k].name == other) t.m[i].negated = static_cast<int16_t>(k);
  }
  return t;
}
// Being constexpr, the table is complete before the program runs. The assertions below can read
// it, and start-up code elsewhere can use it without regard to initialization order.
constexpr EncodingTables kEncoding = build_encoding();

// The source opens with a mnemonic and every mnemonic has rows (one without would be accepted by
// its id and never matched); every fact names a mnemonic that exists: the accepted one it is
// negated into, and the properties of each (the optimizer and the code generator's tests read
// them).
constexpr bool source_is_whole() {
  if (kEncodingSource[0].mnemonic.empty()) return false;
  for (int i = 0; i < kAcceptedCount; i++) {
    const Mnemonic &m = kEncoding.m[i];
    // The row count guards the encoder and the index guards readers of the property list;
    // facts_agree_with_properties() also uses insn as an index without testing it.
    if (m.row_count == 0 || m.insn < 0) return false;
  }
  // Counts mnemonics in the same way as build_encoding(), so i is the id of the entry being looked
  // at.
  int i = -1;
  for (const SourceEntry &e : kEncodingSource) {
    if (e.mnemonic.empty()) continue;
    ++i;
    // A name was given but no accepted mnemonic bears it, for instance after a misspelling.
    // Without this test the fact would be dropped silently, as -1 also means that none was asked
    // for.
    if (!e.facts.negated_name.empty() && kEncoding.m[i].negated < 0) return false;
  }
  return true;
}
static_assert(source_is_whole());

// The encoder's facts and the properties say the same: a mnemonic has a register-list row
// exactly when its properties take a register list, and a literal pool follows only an
// instruction after which control does not fall through (always, or by its operand).
constexpr bool facts_agree_with_properties() {
  for (int i = 0; i < kAcceptedCount; i++) {
    const Mnemonic &m = kEncoding.m[i];
    // Indexing without a test relies on source_is_whole(), asserted just above, having ruled out
    // -1 for accepted mnemonics.
    const thumb::ThumbInsn &p = thumb::kListed[m.insn];
    bool list = false;
    // Looks at all operand places of all the mnemonic's rows, so a single row with a register list
    // is enough to count.
    for (int r = m.first_row; r < m.first_row + m.row_count; r++)
      for (uint8_t c : kEncoding.rows[r].cls) list = list || c == kOpRegisterList;
    // The comparison goes both ways: a list row without the property fails, and so does the
    // property without a list row.
    if (list != ((p.props & thumb::kPropRegList) != 0)) return false;
    // The pool test goes one way only: a mnemonic may end a run and still have no pool, as bal
    // does.
    switch (m.pool) {
      case PoolPlace::Never: break;
      case PoolPlace::Always:
      case PoolPlace::RegisterIsLr:
        if (!(p.props & thumb::kPropEndsRun)) return false;
        break;
      case PoolPlace::ListHoldsPc:
        // pop is not marked kPropEndsRun, because it ends a run only when its list holds pc, so
        // the check is on the list instead. Registers are numbered from 1 while the mask starts at
        // bit 0, hence the subtraction: pc is number 16 and takes bit 15.
        if (!list || !(m.list_regs & (1u << (kRegPc - 1)))) return false;
        break;
    }
  }
  return true;
}
static_assert(facts_agree_with_properties());

// The encoder keeps no IT-block state and has no 32-bit forms with shift or register-list
// operands: a row asking for either would be encoded wrong, so no row may carry those flags.
constexpr bool rows_within_encoder() {
  // Checks the built table, so every row of the source is covered. If the encoder learns one of
  // these features, its flag has to leave this test before a row may use it.
  for (const MnemonicRow &r : kEncoding.rows)
    if (r.flags & (kRowIt | kRowAltShift | kRowAltList)) return false;
  return true;
}
static_assert(rows_within_encoder());

}  // namespace

// The tables themselves stay private to this file, and the rest of the program reads them through
// these pointers and counts.
const MnemonicRow *const kRows = kEncoding.rows;
const int kRowCount = kEncodedRowCount;
const Mnemonic *const kMnemonics = kEncoding.m;
// The same sum that sizes the array in EncodingTables, so an id is valid from 0 up to but not
// including this count.
const int kMnemonicCount = kAcceptedCount + kRowlessCount;

// ---------------------------------------------------------------------------------------------
// Properties completed from the encoding rows.
namespace thumb {
namespace {

// A mnemonic is ARMv6-M when kyasm has encoding rows for it.
constexpr bool has_encoding_rows(std::string_view name) {
  // The loop stops before the rowless keywords, and source_is_whole() guarantees that the accepted
  // ones have rows, so finding the name is proof enough.
  for (int i = 0; i < kAcceptedCount; i++)
    if (kEncoding.m[i].name == name) return true;
  return false;
}

// The IT-block placement of a mnemonic (kPropNoIt, kPropItLastOnly or neither): its encoding
// rows decide where it has them, then what the instruction is restricts it further (bl and blx
// end a block by their rows; svc, a call that returns, may stand anywhere in one).
constexpr uint16_t it_placement(const ThumbInsn &insn) {
  // Starting from true leaves a mnemonic without encoding rows unrestricted until the
  // instruction's own nature is considered below.
  bool inside = true, last = true;
  for (int i = 0; i < kAcceptedCount; i++) {
    const Mnemonic &m = kEncoding.m[i];
    if (m.name != insn.mnemonic) continue;
    // Once rows exist they decide, so both start again from false and a single permissive row is
    // enough to set them.
    inside = last = false;
    for (int r = m.first_row; r < m.first_row + m.row_count; r++) {
      inside = inside || it_slot_allows(kEncoding.rows[r], ItSlot::Inside);
      last = last || it_slot_allows(kEncoding.rows[r], ItSlot::Last);
    }
  }
  // IT instructions cannot be nested, and a conditional branch may not stand in an IT block. This
  // overrides the rows on purpose: the short form of beq carries no limit of its own and would
  // otherwise leave the branch allowed there. It covers cbz and cbnz too, which have the same
  // property.
  if ((insn.kind >= kKindIt1 && insn.kind <= kKindIt4) || (insn.props & kPropCondBranch)) inside = last = false;
  // Control does not go on after such an instruction, so the remaining instructions of the block
  // could not follow it. "last" keeps its value.
  if (insn.props & kPropEndsRun) inside = false;
  // This must be asked first: when "last" is false, "inside" alone would give the weaker
  // kPropItLastOnly or no limit.
  if (!last) return kPropNoIt;
  // 0 means no placement limit, so ORing the result into the properties changes nothing.
  return inside ? 0 : kPropItLastOnly;
}

// Wraps the array so that build_insns() can return it by value.
struct InsnTable {
  ThumbInsn row[kListedCount];
};
// Copies the lines in place and only adds property bits. Index and order therefore stay as in
// kListed, which keeps Mnemonic::insn valid for kThumbInsns and keeps the table fit for bisection.
constexpr InsnTable build_insns() {
  InsnTable t{};
  for (int i = 0; i < kListedCount; i++) {
    t.row[i] = kListed[i];
    if (has_encoding_rows(kListed[i].mnemonic)) t.row[i].props |= kPropArmv6m;
    // Reads the unfinished line from kListed, which is enough: the placement depends on the
    // mnemonic, the kind and the branch properties, and not on the ARMv6-M bit just added.
    t.row[i].props |= it_placement(kListed[i]);
  }
  return t;
}
constexpr InsnTable kInsnTable = build_insns();

}  // namespace

// The finished table. Use this one and not kListed, which lacks the ARMv6-M and IT-block bits.
const ThumbInsn *const kThumbInsns = kInsnTable.row;
const int kThumbInsnCount = kListedCount;

namespace {
// Every line the assembler or the optimizer reads asks for its mnemonic's row, so the lookup is a
// hash probe on the word's case-folded bytes and length (mnemonics are at most seven characters)
// rather than a bisection of string comparisons.
constexpr size_t kLongestKeyed = 7;

// Packs the word into one number: the first letter in the lowest byte, the next ones above it, and
// the length in the top byte. "bx" gives 0x7862 with a 2 in the top byte. Since nothing is lost
// but letter case, two equal keys mean the same word and no string comparison is needed
// afterwards. On false, *key is left unset.
bool mnemonic_key(std::string_view word, uint64_t *key) {
  // Seven letters fill the lower 56 bits. An eighth would run into the length byte.
  if (word.empty() || word.size() > kLongestKeyed) return false;
  uint64_t k = uint64_t(word.size()) << 56;
  for (size_t i = 0; i < word.size(); i++) {
    unsigned char ch = static_cast<unsigned char>(word[i]);
    // Folds ASCII capitals by hand, so the result does not depend on the locale. Other bytes go
    // into the key as they are and simply fail to match.
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<unsigned char>(ch - 'A' + 'a');
    k |= uint64_t(ch) << (8 * i);
  }
  *key = k;
  return true;
}

// A hash table with open addressing: a word whose slot is taken moves on to the next free one. It
// is filled once by the constructor and nothing is removed, so an empty slot reliably ends a
// search.
struct MnemonicIndex {
  static constexpr size_t kSlots = 1024;  // a power of two, over three times the rows
  struct Slot {
    uint64_t key = 0;
    // A negative row marks the slot as empty, and this is what the searches test, not the key.
    int16_t row = -1;
  };
  Slot slots[kSlots];
  bool complete = true;  // false: a name too long for a key, so lookups bisect the table

  // Shifting right by 54 keeps the top 10 bits of the 64-bit product, which is a number from 0 to
  // 1023 and so a valid slot. The shift and kSlots belong together: doubling the slots would need
  // a shift of 53. The multiplication wraps around, which is well defined for unsigned numbers.
  static size_t first_slot(uint64_t key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 54); }

  // Depends on kThumbInsns, which is fixed at compile time and so is ready whenever this runs.
  // With 283 rows in 1024 slots there are always empty slots, so the probing below ends.
  MnemonicIndex() {
    for (int r = 0; r < kThumbInsnCount; r++) {
      uint64_t key;
      if (!mnemonic_key(kThumbInsns[r].mnemonic, &key)) {
        // The other rows are still entered, but one missing name makes the index unfit for saying
        // that a word is unknown, so find_thumb_insn() then ignores it altogether.
        complete = false;
        continue;
      }
      size_t i = first_slot(key);
      while (slots[i].row >= 0 && slots[i].key != key) i = (i + 1) % kSlots;
      // The loop above stops at an empty slot or at the same key. In the second case the row
      // entered first is kept.
      if (slots[i].row < 0) slots[i] = {key, int16_t(r)};
    }
  }
};

// The fallback for names that do not fit a key. Each step halves the remaining range, so 283 rows
// take at most nine comparisons. "pop" is found at row 127 after looking at rows 141, 70, 105, 123
// and 132.
int bisect_thumb_insn(std::string_view name) {
  // The limit is the size of the buffer below. A mnemonic longer than 16 characters could not be
  // found, so the two numbers must grow together if the table ever gets one.
  if (name.empty() || name.size() > 16) return -1;
  char folded[16];
  for (size_t i = 0; i < name.size(); i++)
    folded[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  // Refers to the local buffer and is valid only inside this function. The explicit length is
  // needed because the buffer has no terminating zero.
  std::string_view key(folded, name.size());
  // Both ends are inclusive, so the search goes on while lo <= hi, and each step excludes mid
  // itself, which makes the range shrink every time.
  int lo = 0, hi = kThumbInsnCount - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (kThumbInsns[mid].mnemonic == key) return mid;
    if (kThumbInsns[mid].mnemonic < key) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}
}  // namespace

// Returns the row in kThumbInsns for a mnemonic in any letter case, or -1. This index is not the
// id that find_mnemonic() returns, since the two tables have different orders and contents;
// Mnemonic::insn leads from an id to a row.
int find_thumb_insn(std::string_view name) {
  // Built at the first call and kept from then on. The language makes this initialization happen
  // once even when several threads call at the same time, and afterwards the index is only read.
  static const MnemonicIndex index;
  if (!index.complete) return bisect_thumb_insn(name);
  uint64_t key;
  // An empty word ends here as well, since mnemonic_key() refuses it.
  if (!mnemonic_key(name, &key)) return -1;  // longer than every name
  // Starts at the same slot as the constructor and steps in the same way, wrapping from 1023 to 0,
  // so a listed word is met before any empty slot. Changing the hash or the step in one place
  // would mean changing it in the other.
  for (size_t i = MnemonicIndex::first_slot(key); index.slots[i].row >= 0; i = (i + 1) % MnemonicIndex::kSlots)
    if (index.slots[i].key == key) return index.slots[i].row;
  // An empty slot was reached, and the word would have been stored there or earlier if it were in
  // the table.
  return -1;
}

}  // namespace thumb
