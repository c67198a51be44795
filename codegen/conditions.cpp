// Conditions, boolean values and builtins (being filled in).
#include "codegen/expr.h"
#include "codegen/templates.h"

void gen_jump_statement(int, uint32_t, expr_node *, expr_node *) { free_statement_nodes(); }
reg_set gen_cond(bool, int, uint32_t, expr_node *, expr_node *, reg_set avail, int *) { return avail; }
uint32_t branch_if_false(expr_node *, uint32_t f, uint32_t, reg_set &) { return f; }
uint32_t branch_if_true(expr_node *, uint32_t t, uint32_t, reg_set &) { return t; }
int build_compare(expr_node *, expr_node *, expr_node *, int jump) { return jump; }
int compare_type(const expr_node *, const expr_node *) { return 0; }
reg_set gen_cond_value(expr_node *, expr_node *, expr_node *, expr_node *, reg_set avail) { return avail; }
void choose_result_register(expr_node *, reg_set &) {}
int call_result_place(expr_node *, uint32_t) { return 0; }
reg_set eval_for_effect(bool, expr_node *, reg_set avail) { return avail; }
bool gen_builtin(expr_node *, uint32_t, reg_set &) { return false; }
bool builtin_not_called(const char *) { return false; }
const char *jump_mnemonic(int) { return ""; }
