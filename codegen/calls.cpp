// Calls, argument passing and inline assembly (being filled in).
#include "codegen/expr.h"
#include "codegen/templates.h"

reg_set gen_call(expr_node *, reg_set avail, uint32_t) { return avail; }
int pass_arguments(expr_node *, reg_set &, unsigned &, unsigned &, int) { return 0; }
void emit_inline_asm(const char *) {}
