// Handlers of the directive table. Every handler has the DirectiveHandler shape: it receives
// the keyword (for its type), the statement's label and its length, reads its operands with the
// lexer and leaves the end-of-statement check to process_statement.
#pragma once

#include "assembler/asm.h"

// The directive rows, in the order they are entered into the keyword table.
struct DirectiveRow {
  const char *name;
  DirectiveHandler handler;
  uint8_t type;
  uint8_t flags;
};
extern const DirectiveRow directive_rows[];
extern const int directive_row_count;

// Fills the keyword table with every directive row, in table order.
void add_directive_keywords(AsmState &as);

// ----- Symbols, data, storage, origin, sections (core) --------------------------------------
void directive_define(AsmState &as, const Keyword &kw, const char *label, int label_length);    // equ set #define
void directive_fail(AsmState &as, const Keyword &kw, const char *label, int label_length);      // fail #error
void directive_include(AsmState &as, const Keyword &kw, const char *label, int label_length);   // include #include
void directive_position(AsmState &as, const Keyword &kw, const char *label, int label_length);  // #line .sfile
void directive_align(AsmState &as, const Keyword &kw, const char *label, int label_length);     // align even
void directive_base(AsmState &as, const Keyword &kw, const char *label, int label_length);
void directive_switch(AsmState &as, const Keyword &kw, const char *label, int label_length);    // switch bsct
void directive_section(AsmState &as, const Keyword &kw, const char *label, int label_length);
void directive_dc(AsmState &as, const Keyword &kw, const char *label, int label_length);
void directive_dcb(AsmState &as, const Keyword &kw, const char *label, int label_length);
void directive_ds(AsmState &as, const Keyword &kw, const char *label, int label_length);
void directive_end(AsmState &as, const Keyword &kw, const char *label, int label_length);
void directive_tabs(AsmState &as, const Keyword &kw, const char *label, int label_length);
void directive_lit(AsmState &as, const Keyword &kw, const char *label, int label_length);
void directive_local(AsmState &as, const Keyword &kw, const char *label, int label_length);
void directive_messg(AsmState &as, const Keyword &kw, const char *label, int label_length);
void directive_offset(AsmState &as, const Keyword &kw, const char *label, int label_length);
void directive_org(AsmState &as, const Keyword &kw, const char *label, int label_length);
void directive_save(AsmState &as, const Keyword &kw, const char *label, int label_length);      // save restore
void directive_external(AsmState &as, const Keyword &kw, const char *label, int label_length);  // xdef xref xbit ...
void directive_info(AsmState &as, const Keyword &kw, const char *label, int label_length);      // .info
void directive_source(AsmState &as, const Keyword &kw, const char *label, int label_length);    // .source

// ----- Conditionals, macros, debug records, listing (macro/listing code) --------------------
void directive_if(AsmState &as, const Keyword &kw, const char *label, int label_length);        // if family, type 0..9
void directive_else(AsmState &as, const Keyword &kw, const char *label, int label_length);
void directive_endif(AsmState &as, const Keyword &kw, const char *label, int label_length);
void directive_macro(AsmState &as, const Keyword &kw, const char *label, int label_length);
void directive_end_body(AsmState &as, const Keyword &kw, const char *label, int label_length);  // endm endr
void directive_repeat(AsmState &as, const Keyword &kw, const char *label, int label_length);    // repeat / irp repeatl
void directive_exit(AsmState &as, const Keyword &kw, const char *label, int label_length);      // mexit / rexit
void directive_debug(AsmState &as, const Keyword &kw, const char *label, int label_length);     // .dcall ... .dopt
void directive_funa(AsmState &as, const Keyword &kw, const char *label, int label_length);
void directive_list_switch(AsmState &as, const Keyword &kw, const char *label, int label_length);  // clist dlist mlist
void directive_list(AsmState &as, const Keyword &kw, const char *label, int label_length);      // list / nol nolist
void directive_page(AsmState &as, const Keyword &kw, const char *label, int label_length);      // page nopage
void directive_plen(AsmState &as, const Keyword &kw, const char *label, int label_length);
void directive_spc(AsmState &as, const Keyword &kw, const char *label, int label_length);
void directive_title(AsmState &as, const Keyword &kw, const char *label, int label_length);     // subttl 0, title ttl 1
