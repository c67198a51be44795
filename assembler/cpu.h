// Processor interface of kyasm: what the target-independent core calls to assemble Cortex-M
// (ARMv6-M Thumb) code. The core owns the pass loop, lexer, symbols and sections; everything
// that knows about instructions, registers, branch sizes and literal pools sits behind these
// entry points (implemented in cortexm_*.cpp).
#pragma once

#include <cstdint>

struct AsmState;  // the assembler's state (asm.h)
struct Keyword;   // one keyword-table entry (asm.h)

// Object header identification of code assembled for this target.
constexpr int kCpuProcessorType = 14;     // Cortex-M
constexpr int kCpuProcessorVariant = 0;
// Code bytes shown per listing line.
constexpr int kCpuListingBytes = 4;

// Target initialisation, called once at start-up after the directives were entered into the
// keyword table: sets the processor type and variant, the listing width and the default
// attribute of new sections (`even`), enters every register name as a register symbol, adds the
// jump-table directives `do`, `do.b` (type 0) and `do.w` (type 1) and every mnemonic as an
// instruction keyword whose `row` holds the mnemonic's number.
void init_target(AsmState &as);

// Per-pass hook: the core calls it at the start of every pass (after the sections are rewound).
// Frees the literal pool in pass 0, restarts its walk in later passes.
void cpu_begin_pass(AsmState &as);

// After the core settled the layout between passes: takes the settled branch sizes (a branch
// that grew keeps its long form) and the settled addresses of the literal pool words.
struct LayoutRecord;
void cpu_layout_settled(AsmState &as, const LayoutRecord &layout);

// Encodes the instruction of the current statement. `mnemonic` is the `row` value of the
// instruction keyword (its mnemonic's number); the operands are read with the core's lexer and
// the instruction (and any literal pool it places) is emitted into the current section. The
// mnemonic suffix ('w', 'n' or none) is taken from the statement state.
void encode_instruction(AsmState &as, int mnemonic);

// Handler of `do`, `do.b` and `do.w` (jump-table entries: halved, absolute offsets). Same shape
// as every directive handler of the keyword table.
void directive_do(AsmState &as, const Keyword &kw, const char *label, int label_length);
