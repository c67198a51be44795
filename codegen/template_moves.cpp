// Moves, stores and address arithmetic (filled in step by step; the entry points link now).
#include "expr.h"
#include "templates.h"

reg_set gen_assign(expr_node *, uint32_t, reg_set, uint32_t) { return reg_set{}; }
reg_set gen_move(expr_node *, expr_node *, reg_set) { return reg_set{}; }
reg_set gen_incdec(expr_node *, uint32_t, reg_set) { return reg_set{}; }
reg_set save_operand(expr_node *, uint32_t, reg_set) { return reg_set{}; }
reg_set reload_place(expr_node *, reg_set, bool, expr_node *) { return reg_set{}; }
reg_set load_address(expr_node *, expr_node *, uint32_t, reg_set) { return reg_set{}; }
