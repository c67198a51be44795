// Temporary stand-ins for the directives and hooks of the macro, conditional, debug-record and
// listing code, so that kyasm links while that code is being written. Whoever implements one of
// these removes its line here (the real definition lives in that code's own file).
#include "assembler/asm.h"
#include "assembler/directives.h"

namespace {
void not_yet(AsmState &as) { report_error(as, "not yet implemented"); }
}  // namespace

void directive_if(AsmState &as, const Keyword &, const char *, int) { not_yet(as); }
void directive_else(AsmState &as, const Keyword &, const char *, int) { not_yet(as); }
void directive_endif(AsmState &as, const Keyword &, const char *, int) { not_yet(as); }
void directive_macro(AsmState &as, const Keyword &, const char *, int) { not_yet(as); }
void directive_end_body(AsmState &as, const Keyword &, const char *, int) { not_yet(as); }
void directive_repeat(AsmState &as, const Keyword &, const char *, int) { not_yet(as); }
void directive_exit(AsmState &as, const Keyword &, const char *, int) { not_yet(as); }
void directive_debug(AsmState &as, const Keyword &, const char *, int) { not_yet(as); }
void directive_funa(AsmState &as, const Keyword &, const char *, int) { not_yet(as); }
void directive_list_switch(AsmState &as, const Keyword &, const char *, int) { not_yet(as); }
void directive_list(AsmState &as, const Keyword &, const char *, int) { not_yet(as); }
void directive_page(AsmState &as, const Keyword &, const char *, int) { not_yet(as); }
void directive_plen(AsmState &as, const Keyword &, const char *, int) { not_yet(as); }
void directive_spc(AsmState &as, const Keyword &, const char *, int) { not_yet(as); }
void directive_title(AsmState &as, const Keyword &, const char *, int) { not_yet(as); }

bool macro_next_line(AsmState &, MacroCall *, std::string *) { return false; }
void call_macro(AsmState &as, const Keyword &) { not_yet(as); }
void record_macro_line(AsmState &, const Keyword *, const char *) {}
void reset_macro_state(AsmState &) {}
void build_file_macro(AsmState &) {}
void debug_begin_pass(AsmState &as) { as.debug_records.clear(); as.debug_cursor = 0; }
void debug_line_record(AsmState &) {}
void debug_stretch_end(AsmState &) {}
void debug_stretch_start(AsmState &) {}
void debug_end_pass(AsmState &) {}
void open_listing(AsmState &as) { as.listing_state = 0; }
void close_listing(AsmState &) {}
void list_line(AsmState &, ListMode) {}
void list_expanded_error(AsmState &, const std::string &) {}
void list_error(AsmState &, const std::string &) {}
void write_verilog(AsmState &, const char *) {}
