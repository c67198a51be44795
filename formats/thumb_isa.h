// The one Thumb instruction library of the tool set.
//
// Two views of the same instruction set live here so that no program keeps its own copy:
//  - the encoding rows kyasm assembles with: mnemonics, their rows (operand classes and base
//    opcodes), the facts the encoder needs beyond the rows (what a register list may hold, where
//    a literal pool may follow, ...), the operand field descriptors, register names and operand
//    words. The tables are plain data, written as each mnemonic followed by its rows (ids come
//    from the position); the matcher and encoder (assembler/cortexm_encode.cpp) walk them and
//    ask no mnemonic by its spelling. Only the ARMv6-M (Cortex-M0) rows are present and marked
//    as needing no architecture extension; the other mnemonics of the larger Thumb set are
//    keywords without rows, so every use of them is rejected.
//  - per-instruction properties of the whole Thumb vocabulary, as data (kThumbInsns): how the
//    operands are read and written, implicit registers and flags read and written, whether the
//    instruction ends a run of code, calls, takes a register list, has effects beyond its
//    registers, and whether ARMv6-M or Thumb-2 has it. The ARMv6-M column is derived from the
//    encoding rows, and the encoder's facts are checked against the properties when the library
//    is compiled (register lists, ends of runs), so the two views cannot disagree.
#pragma once

#include <cstdint>
#include <string_view>

// Row flags.
enum : uint16_t {
  kRowScale4 = 0x001,       // offsets and immediates counted in words
  kRowScale2 = 0x002,       // offsets counted in halfwords
  kRowByte = 0x004,         // byte access (no effect on encoding)
  kRowInsideIt = 0x008,     // only inside an IT block
  kRowOutsideIt = 0x010,    // only outside an IT block (flag-setting forms, long branch)
  kRowLastInIt = 0x020,     // outside an IT block or as its last instruction
  kRowIt = 0x040,           // the IT instruction
  kRowHighRegs = 0x080,     // register at bit 0 is 4 bits wide, its bit 3 goes to bit 7
  kRowAltShift = 0x100,     // 32-bit rows only
  kRowAltList = 0x200,      // 32-bit rows only
  kRowArmv6m = 0x400,       // available without an architecture extension
  kRowWriteback = 0x800,    // '!' after the base register is allowed
};

// Operand classes. Parsed operands get one of the "parsed" classes; rows name the classes they
// accept, some of which (the range and addressing classes) accept several parsed ones.
enum OperandClass : uint8_t {
  kOpNone = 0,
  kOpRegister = 100,     // any core register
  kOpLowRegister = 101,  // r0-r7
  kOpRegisterList = 102,
  kOpCondition = 103,
  kOpIrqFlags = 104,
  kOpSpecialRegister = 105,
  kOpFloatRegister = 106,
  kOpSp = 107,             // row class: the register sp only
  kOpImmediate = 110,      // parsed: '#' immediate
  kOpImmZero = 111,        // row: #0 only
  kOpImm0to7 = 112,
  kOpImm0to15 = 113,
  kOpImm0to31 = 114,
  kOpImm1to32 = 115,       // row: shift right by 1..32, 32 stored as 0
  kOpImmSp = 116,          // row: 0-508, multiple of 4, stored /4 in bits 0-6
  kOpImm8 = 117,           // row: 0-255, or with scale 4 a multiple of 4 up to 1020
  kOpAddress = 120,        // parsed: an address expression (or a literal's pool address)
  kOpPcLiteral = 122,      // row: pc-relative word address in the current section
  kOpBranchLink = 130,     // row: bl target
  kOpBranch11 = 132,       // row: +-2 KB branch target
  kOpBranch8 = 133,        // row: +-256 B branch target
  kOpMemOffset = 140,      // parsed: [Rn,#imm], positive or relocatable offset
  kOpMemLowOffset = 142,   // row: [Rlo] or [Rlo,#imm] scaled 0..31
  kOpMemBase = 143,        // parsed: [Rn] or [Rn,#0]
  kOpMemSpOffset = 144,    // row: [sp] or [sp,#imm] 0..1020 multiple of 4
  kOpMemOther = 145,       // parsed: negative offset, pre- or post-indexed write-back
  kOpMemLowIndex = 146,    // parsed and row: [Rlo,Rlo]
  kOpMemHighIndex = 147,   // parsed: [Rn,Rm] with a high register, or with a shift
  kOpShift = 150,
};

struct MnemonicRow {
  uint16_t id;        // mnemonic number, shared by all rows of one mnemonic
  uint16_t flags;
  uint32_t opcode;    // above 0xFFFF: 32-bit instruction, first halfword in bits 16-31
  uint8_t field_desc; // index into kOperandFieldDescs
  uint8_t cls[5];     // operand classes, kOpNone ends the list
  uint8_t reserved[2];
};

// Where an instruction stands relative to an IT block: outside any, inside one before its last
// instruction, or as its last instruction. The placement flags of a row say which slots the
// encoding may take: the 16-bit flag-setting forms set no flags inside a block (their encoding
// means the plain form there), branches may only end a block, and an IT instruction opens one.
enum class ItSlot : uint8_t { Outside, Inside, Last };
constexpr bool it_slot_allows(const MnemonicRow &row, ItSlot slot) {
  switch (slot) {
    case ItSlot::Outside: return !(row.flags & kRowInsideIt);
    case ItSlot::Inside: return !(row.flags & (kRowOutsideIt | kRowLastInIt | kRowIt));
    case ItSlot::Last: return !(row.flags & (kRowOutsideIt | kRowIt));
  }
  return false;
}

// For operand i: continuation flag and bit position. A continuation of 1 inserts the same
// operand again at the following pair's position (a register that stands for two fields).
struct FieldPair {
  uint8_t cont;
  uint8_t bit;
};
struct OperandFieldDesc {
  FieldPair pair[5];
};

// Register numbers.
constexpr int kRegR0 = 1, kRegSp = 14, kRegLr = 15, kRegPc = 16;
constexpr int kRegFirstSpecial = 20, kRegLastSpecial = 46;
constexpr int kRegFirstFloat = 51, kRegLastFloat = 82;

// Where an instruction ends a run of straight-line code, so that the assembler may place
// pending literals right behind it: after every use (an unconditional branch), when its register
// operand is lr (a return), or when its register list holds pc (a return by popping).
enum class PoolPlace : uint8_t { Never, Always, RegisterIsLr, ListHoldsPc };

// Registers a register-list operand may name, bit n-1 for register number n.
constexpr uint16_t kListLow = 0x00FF;                              // r0-r7
constexpr uint16_t kListLowLr = kListLow | 1u << (kRegLr - 1);     // r0-r7 and lr
constexpr uint16_t kListLowPc = kListLow | 1u << (kRegPc - 1);     // r0-r7 and pc

// Encoder facts of a mnemonic beyond its rows.
enum : uint8_t {
  kEncBareImmediate = 0x01,  // a lone immediate operand may be written without '#'
};

struct Mnemonic {
  std::string_view name;
  uint16_t first_row;  // index into row table
  uint16_t row_count;  // 0: a keyword of the larger Thumb set that this build never accepts
  uint16_t list_regs;  // what its register-list operand may hold (kListLow unless stated)
  PoolPlace pool;
  uint8_t enc_flags;   // kEnc*
  int16_t negated;     // the mnemonic that takes a negated immediate operand instead, or -1
  int16_t insn;        // index of its properties in thumb::kThumbInsns, or -1
};

extern const MnemonicRow *const kRows;
extern const int kRowCount;
extern const OperandFieldDesc kOperandFieldDescs[];
extern const Mnemonic *const kMnemonics;
extern const int kMnemonicCount;

// Register symbols: name (lower case; upper case is entered too) and number.
struct RegisterName {
  std::string_view name;
  uint8_t number;
};
extern const RegisterName kRegisterNames[];
extern const int kRegisterNameCount;

// SYSm number and apsr mask (0 none, 1 _g, 2 _nzcvq, 3 _nzcvqg) of a special register number.
struct SpecialRegister {
  uint8_t sysm;
  uint8_t mask;
};
SpecialRegister special_register(int number);

// Operand words: shifts, conditions and interrupt flags.
enum class WordKind : uint8_t { Shift, Condition, IrqFlags };
struct OperandWord {
  std::string_view name;
  WordKind kind;
  uint8_t value;  // shift number, condition code or flag bits
};
// Exact lower- or upper-case spelling; nullptr when the word is none of them.
const OperandWord *find_operand_word(std::string_view text);

// The mnemonic of a name (case-insensitive), or -1.
int find_mnemonic(std::string_view name);

// =============================================================================================
// Per-instruction properties.
//
// Effect masks: one bit per register and flag, shared by every reader of the properties (kyopt
// keeps the same layout in its line model).
namespace thumb {

enum : uint32_t {
  kEffLowRegs = 0x000000FF,    // r0-r7
  kEffArgRegs = 0x0000000F,    // r0-r3: argument and scratch registers of the calling convention
  kEffR9 = 0x00000200,
  kEffSp = 0x00002000,
  kEffLr = 0x00004000,
  kEffPc = 0x00008000,
  kEffRegs = 0x0000FFFF,
  kEffN = 0x00010000,
  kEffZ = 0x00020000,
  kEffC = 0x00040000,
  kEffV = 0x00080000,
  kEffFlags = 0x000F0000,      // N Z C V
  kEffQ = 0x00100000,
  kEffCall = 0x00200000,
  kEffExtend = 0x00400000,
  kEffMemory = 0x00800000,
  kEffNoFallThrough = 0x01000000,
  kEffBranchLabel = 0x02000000,
  kEffUse = 0x04000000,
  kEffImmediate = 0x08000000,
  kEffWriteBack = 0x10000000,
  kEffShifted = 0x20000000,
};

// How the operands of a line are read and written.
enum OperandKind : uint8_t {
  kKindDestFirst = 0,   // first operand written, the others read
  kKindShortForm = 1,   // the same; a two-operand short form also reads the first operand
  kKindReadWrite = 2,   // first operand read and written
  kKindReadAll = 3,     // every operand read
  kKindNoImplicit = 4,  // first operand written, no implicit effects added
  kKindStore = 5,       // every operand read (stores)
  kKindIt1 = 9,         // IT covering 1..4 following instructions (kind & 7)
  kKindIt4 = 12,
};
constexpr bool is_it_kind(int kind) { return kind >= kKindIt1 && kind <= kKindIt4; }

// Form flags (the high half of the optimizer's form word).
enum : uint16_t {
  kFormShortTwo = 0x0010,   // short form when at most 2 operands
  kFormShortOne = 0x0020,   // short form when 1 operand
  kFormFloat = 0x0040,      // floating-point row
  kFormHasS = 0x0080,       // the next row is the flag-setting form of this one
  kFormByte = 0x0100,
  kFormHalf = 0x0200,
  kFormCommutative = 0x0400,
  kFormSigned = 0x0800,
  kFormDouble = 0x1000,
};

// Properties.
enum : uint16_t {
  kPropArmv6m = 0x0001,     // encodable on ARMv6-M (derived from the encoding rows)
  kPropThumb2 = 0x0002,     // an instruction of Thumb-2 (ARMv7-M)
  kPropEndsRun = 0x0004,    // control never reaches the next line (unconditional branch, return)
  kPropRegList = 0x0008,    // takes a register list in braces
  kPropSideEffect = 0x0010, // effects beyond registers and plain memory: never delete or move
  kPropPseudo = 0x0020,     // exists only between the code generator and the optimizer
  kPropCall = 0x0040,       // transfers to a routine that returns (clobbers r0-r3 and flags)
  kPropCondBranch = 0x0080, // conditional branch (reads pc in the effect masks)
  // IT-block placement (derived below from the encoding rows, see it_place)
  kPropItLastOnly = 0x0100, // inside an IT block only as its last instruction
  kPropNoIt = 0x0200,       // never inside an IT block
};

struct ThumbInsn {
  std::string_view mnemonic;  // lower case; the table is sorted by it (byte order)
  uint8_t kind;               // OperandKind
  uint8_t size_class;         // even: size in bytes; odd: size decided per line
  uint16_t form;              // kForm* flags
  uint32_t uses;              // implicit effects read by every line of the row
  uint32_t defs;              // implicit effects written (flags named here may be written)
  uint32_t flags_kept;        // flags of defs that some forms leave unchanged (never certainly written)
  uint16_t props;             // kProp*
};

extern const ThumbInsn *const kThumbInsns;
extern const int kThumbInsnCount;

// Row index of a mnemonic (case folded, whole word), or -1.
int find_thumb_insn(std::string_view name);

// Where an instruction may stand in an IT block. For a mnemonic kyasm encodes, its rows decide
// (the widest slot any of its rows takes, so the 16-bit flag-setting forms stay outside); every
// mnemonic is further bound by what it is: an IT instruction or a conditional branch never
// stands inside a block, and one that ends a run of code or calls only as its last instruction.
enum class ItPlace : uint8_t { Anywhere, LastOnly, Never };
inline ItPlace it_place(const ThumbInsn &row) {
  if (row.props & kPropNoIt) return ItPlace::Never;
  if (row.props & kPropItLastOnly) return ItPlace::LastOnly;
  return ItPlace::Anywhere;
}

// Flags certainly written by every line of a row: what a liveness walk may take as killed.
inline uint32_t flags_certainly_written(const ThumbInsn &row) {
  return row.defs & kEffFlags & ~row.flags_kept;
}

}  // namespace thumb
