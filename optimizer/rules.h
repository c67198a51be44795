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
int rule_f0(Opt &, Line *label);
int rule_l2(Opt &, Line *label);
int rule_l3(Opt &, Line *label);
int rule_l1(Opt &, Line *label);
int rule_s1(Opt &, Line *label);
int rule_i3(Opt &, Line *label);

// Load, store and stack rules (rules_memory.cpp).
int rule_l0(Opt &, Line *&cur, const InsnRow &row);
int rule_l5(Opt &, Line *&cur, const InsnRow &row);
int rule_i1(Opt &, Line *&cur, const InsnRow &row);
int rule_s2(Opt &, Line *&cur, const InsnRow &row);
int rule_s3(Opt &, Line *&cur, const InsnRow &row);
int rule_d0(Opt &, Line *&cur, const InsnRow &row);
int rule_p0(Opt &, Line *&cur, const InsnRow &row);
int rule_p1(Opt &, Line *&cur, const InsnRow &row);
int rule_p3(Opt &, Line *&cur, const InsnRow &row);
int rule_p4(Opt &, Line *&cur, const InsnRow &row);
int rule_p5(Opt &, Line *&cur, const InsnRow &row);
int rule_a6(Opt &, Line *&cur, const InsnRow &row);
int rule_s5(Opt &, Line *&cur, const InsnRow &row);

// Move and reload rules (rules_move.cpp).

// Arithmetic and logic rules (rules_arith.cpp).

// Compare and extension rules, and the remaining branch rules (rules_compare.cpp).
int rule_c0(Opt &, Line *&cur, const InsnRow &row);
int rule_c1(Opt &, Line *&cur, const InsnRow &row);
int rule_c3(Opt &, Line *&cur, const InsnRow &row);
int rule_c4(Opt &, Line *&cur, const InsnRow &row);
int rule_e0(Opt &, Line *&cur, const InsnRow &row);
int rule_e1(Opt &, Line *&cur, const InsnRow &row);
int rule_e2(Opt &, Line *&cur, const InsnRow &row);
int rule_e4(Opt &, Line *&cur, const InsnRow &row);
int rule_e5(Opt &, Line *&cur, const InsnRow &row);
int rule_e6(Opt &, Line *&cur, const InsnRow &row);
int rule_d1(Opt &, Line *&cur, const InsnRow &row);
int rule_i0(Opt &, Line *&cur, const InsnRow &row);
int rule_t1(Opt &, Line *&cur, const InsnRow &row);

}  // namespace kyopt
