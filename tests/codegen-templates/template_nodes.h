// Operand nodes for the template tests: a register set to work in, a value in a register, and a
// value in memory at a register plus an offset.
#pragma once

#include <cstdint>

#include "codegen/expr.h"

inline reg_set scratch_set() {
  reg_set s{reg_set_live};
  reg_set_fill(s, false, key_r0, key_r3);
  return s;
}

inline expr_node *reg_node(int key, int type) {
  expr_node *n = new_node();
  n->type = n->place_type = uint32_t(type);
  n->place_reg = uint8_t(key);
  n->storage = uint8_t(key);
  n->node_flags = nf_holds_reg;
  return n;
}

inline expr_node *mem_node(int base, int32_t offset, int type) {
  expr_node *n = reg_node(base, type);
  n->place_offset = n->value = offset;
  n->place_indirect = n->indirect = 1;
  return n;
}
