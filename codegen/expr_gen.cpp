// Expression code generation (being filled in).
#include "codegen/expr.h"
#include "codegen/templates.h"

reg_set gen_expr(expr_node *, uint32_t, reg_set avail, int) { return avail; }
reg_set gen_binop(expr_node *, uint32_t, reg_set avail, const tmpl_entry *) { return avail; }
reg_set apply_template(expr_node *, const tmpl_entry *, reg_set avail) { return avail; }
reg_set force_reg(expr_node *, uint32_t, reg_set avail, int) { return avail; }
CodeNode *gen_expression_statement(expr_node *) { free_statement_nodes(); return nullptr; }
CodeNode *gen_asm_statement(const char *) { return nullptr; }
bool gen_bme_logic_assign(expr_node *, uint32_t, reg_set &) { return false; }
bool gen_mask_extract(expr_node *, uint32_t, reg_set &) { return false; }
bool gen_rotate(expr_node *, uint32_t, reg_set &) { return false; }
expr_node *bme_bitfield_address(expr_node *leaf, uint32_t) { return leaf; }
bool node_in_register(const expr_node *n) {
  return n->place_indirect == 0 && n->place_reg != 0 && n->place_name.empty() && n->place_index == 0 &&
         n->place_offset == 0;
}
reg_set statement_registers() { return kg.free_regs; }
