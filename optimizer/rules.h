// The rules of kyopt's lists, one function per code (registered in tables.cpp).
#pragma once

#include "optimizer/kyopt.h"

namespace kyopt {

// Deletes, from `line` backward, the instructions whose results are all dead (the setters a
// deleted conditional branch or compare leaves behind). Returns how many it deleted.
int remove_dead_setters(Opt &, Line *line);

// Branch rules.
int rule_b2(Opt &, Line *label);
int rule_b0(Opt &, Line *&cur, const InsnRow &row);
int rule_b1(Opt &, Line *&cur, const InsnRow &row);

// Label-level rules (rules_label.cpp).

// Load, store and stack rules (rules_memory.cpp).

// Move and reload rules (rules_move.cpp).

// Arithmetic and logic rules (rules_arith.cpp).

// Compare and extension rules, and the remaining branch rules (rules_compare.cpp).

}  // namespace kyopt
