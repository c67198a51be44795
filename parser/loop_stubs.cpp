// Loop strength reduction is not built yet. These entries keep their places in the statement
// parser: loops stay as parsed.
#include "parser/statements.h"

bool while_to_for(Front &, FunctionState &, statement_node *, statement_node *) { return false; }

statement_node *hoist_invariants(Front &, FunctionState &, statement_node *, uint32_t, bool) {
  return nullptr;
}

void unroll_loop(Front &, FunctionState &, statement_node *, int, uint32_t) {}

statement_node *strength_reduce_loop(Front &, FunctionState &, statement_node *loop,
                                     symbol_node *, uint32_t) {
  return loop;
}

void release_loop_temporaries(Front &) {}
