// The Cortex-M instruction description of kyasm: mnemonics, their rows (operand classes and
// base opcodes), the operand field descriptors, register names and operand words.
//
// The row table is plain data; the matcher and encoder (cortexm_encode.cpp) walk it. Only the
// ARMv6-M (Cortex-M0) rows are present and marked as needing no architecture extension; the other
// mnemonics of the larger Thumb set are keywords without rows, so every use of them is rejected.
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

// For operand i: continuation flag and bit position. A continuation of 1 inserts the same
// operand again at the following pair's position (a register that stands for two fields).
struct FieldPair {
  uint8_t cont;
  uint8_t bit;
};
struct OperandFieldDesc {
  FieldPair pair[5];
};

struct Mnemonic {
  std::string_view name;
  uint16_t first_row;  // index into row table
  uint16_t row_count;  // 0: a keyword of the larger Thumb set that this build never accepts
};

extern const MnemonicRow kRows[];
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

// Register numbers.
constexpr int kRegR0 = 1, kRegSp = 14, kRegLr = 15, kRegPc = 16;
constexpr int kRegFirstSpecial = 20, kRegLastSpecial = 46;
constexpr int kRegFirstFloat = 51, kRegLastFloat = 82;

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
