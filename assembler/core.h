// Passes and services of the assembler core that only the core's own files call.
#pragma once

#include "assembler/asm.h"

// Pass loop and driver
int assemble_file(AsmState &as);
bool assemble_pass(AsmState &as);
void write_info_options(AsmState &as);
bool write_object(AsmState &as);
// Pass-level diagnostics: buffered during a pass, written when no label moved in it.
void begin_pass_diagnostics(AsmState &as);
void end_pass_diagnostics(AsmState &as);

// Symbols
void number_symbols(AsmState &as);
void reset_symbols(AsmState &as);
void apply_definition(AsmState &as, const char *text);  // one -d text
// Marks a symbol defined as a label of the current section at the current location.
void define_label(AsmState &as, AsmSymbol *sym, bool is_numeric_local);

// Sections
void reset_sections(AsmState &as);
void rewind_sections(AsmState &as);
void pad_even_sections(AsmState &as);
void apply_section_count_rule(AsmState &as);  // after pass 0 with 256 or more sections
AsmSection *active_section(AsmState &as);       // the offset block when one is open
void emit_fill(AsmState &as, uint8_t byte, uint64_t count);  // count bytes (space in bss)
// False (and an error) when the current section cannot grow by count bytes.
bool section_room(AsmState &as, uint64_t count);
// Settles the layout events of the pass just run (see LayoutRecord): grows the branches that
// cannot reach, and sets every label to its settled address; the target is told through
// cpu_layout_settled. False when the pass recorded nothing.
bool settle_layout(AsmState &as);
void begin_layout_record(AsmState &as);  // start of every pass

// Source input
void reset_input(AsmState &as);
void reset_file_records(AsmState &as);
void close_all_input(AsmState &as);
void dependency_start(AsmState &as);
void close_source_interleave(AsmState &as);

// Lexer helpers
bool parse_string_operand(AsmState &as, std::string *out);  // next token is a string
