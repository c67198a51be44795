// Pieces of the Cortex-M target that talk to the assembler core: operand parsing with the core's
// lexer, literal pools and the private state of the target. Only cortexm_*.cpp include this.
#pragma once

#include <unordered_map>
#include <vector>

#include "assembler/asm.h"
#include "assembler/cortexm_encode.h"

// Parsed class of a list of floating registers (only floating-point rows would take it).
constexpr uint8_t kOpFloatList = 108;

// One literal of `ldr rX,=expr`.
struct LiteralEntry {
  ExprValue expr;
  uint16_t section = 0;   // section id where the literal is to be placed
  uint32_t address = 0;   // where it was placed (location plus base); provisional in pass 0
  bool placed = false;    // placed in the current pass
  bool section_seen = false;  // placed in some pass: the address is a real place, not a guess
};

struct CortexmState {
  std::vector<LiteralEntry> literals;  // source order
  size_t next_literal = 0;             // next entry an `ldr =` reaches in this pass
  // Per section, the entries met in this pass and not yet placed, in source order: placing a
  // pool touches only its own entries, so a pass stays linear in the number of literals.
  std::unordered_map<uint16_t, std::vector<size_t>> pending;
  // Per branch in source order: the form it took in the previous pass.
  std::vector<uint8_t> branch_forms;
  size_t next_branch = 0;
  std::vector<uint8_t> branch_kind;    // per mnemonic: 1 for b, bal and the conditional ones
};

enum BranchForm : uint8_t { kBranchNew, kBranchShort, kBranchLong, kBranchRefused };

// The target's state for this run.
CortexmState &cortexm_state(AsmState &as);

// Reads one operand at the lexer's position. Fills the encoder's view and the expression as the
// core evaluated it (for relocations). False after a reported syntax error.
bool parse_operand(AsmState &as, ParsedOperand *op, ExprValue *expr);

// The encoder's view of an expression: is it absolute, and is it an address in the section being
// assembled.
OperandValue operand_value(AsmState &as, const ExprValue &expr);

// Turns the literal expression of `ldr rX,=expr` into the address of its pool entry.
void add_literal(AsmState &as, ExprValue *expr);
// Places the pending literals of the current section at the current location.
void dump_literal_pool(AsmState &as);
void reset_literal_pool(AsmState &as);
