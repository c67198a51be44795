// Row matching and opcode building for Cortex-M instructions, over operands that are already
// parsed. Pure: it knows nothing of sections or symbols beyond what the operands carry, so the
// whole instruction set can be checked without running the assembler.
#pragma once

#include <cstdint>

#include "assembler/cortexm_rows.h"

// An expression operand as the encoder needs it.
struct OperandValue {
  int32_t value = 0;
  bool relocatable = false;  // not an absolute number
  // The value is an address in the section being assembled (or an absolute address while an
  // absolute section is assembled), so its distance from the instruction is known now.
  bool local = false;
};

struct ParsedOperand {
  uint8_t cls = kOpNone;      // parsed class (kOpRegister, kOpImmediate, kOpMemOffset, ...)
  uint8_t reg = 0;            // register number (1 = r0); base register of a memory operand
  uint8_t index_reg = 0;      // index register of [Rn,Rm]
  uint16_t list = 0;          // register list, bit n-1 for register number n
  bool writeback = false;     // '!' after the register
  bool half_constant = false; // written "#."
  uint8_t sysm = 0;           // special register: SYSm number
  uint8_t psr_mask = 0;       // special register: 1 _g, 2 _nzcvq, 3 _nzcvqg, 0 none
  uint8_t word = 0;           // interrupt flags or condition code
  OperandValue expr;          // immediate, address or memory offset
};

struct EncodeRequest {
  int mnemonic = -1;          // index into kMnemonics
  char suffix = 0;            // 0, or the keyword's one-character suffix
  const ParsedOperand *ops = nullptr;
  int count = 0;
  uint32_t here = 0;          // address of the instruction (location plus section base)
  int pass = 0;
  // The branch took the long form in the previous pass: branch forms only ever grow, so the
  // passes settle on the smallest layout in which every branch reaches its target. With -b
  // (branches not optimized) every conditional branch is long from the start.
  bool keep_long = false;
};

struct Encoding {
  bool emitted = false;        // halfwords hold the instruction
  int halfwords = 0;
  uint16_t hw[2] = {0, 0};
  const char *error = nullptr; // first diagnostic of the instruction, or none
  // A 32-bit field that needs a Thumb branch relocation (bl to another section or external):
  // the operand index and the relocation's value (target minus instruction address minus 4).
  int reloc_operand = -1;
  int32_t reloc_value = 0;
  bool label_moved = false;    // a pc-relative operand is out of range in an early pass
  bool place_pool = false;     // the instruction ends a run of code: place pending literals
  bool long_branch = false;    // the long form of a conditional branch was taken
};

Encoding encode_operands(const EncodeRequest &request);
// True for the conditional branches, whose form depends on the distance to their target.
bool has_long_form(int mnemonic);
// True for the branches to a label of the section being assembled (b, bal and the conditional
// ones): their reach depends on the distance, which settles over the passes.
bool is_sized_branch(int mnemonic);
