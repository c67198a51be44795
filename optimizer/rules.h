// The rules of kyopt's lists, one function per code (registered in tables.cpp).
#pragma once

#include "optimizer/kyopt.h"

namespace kyopt {

// Deletes, from `line` backward, the instructions whose results are all dead (the setters a
// deleted conditional branch or compare leaves behind). Returns how many it deleted.
int remove_dead_setters(Opt &, Line *line);

// Re-makes `branch` as `mnemonic label` in its place (kept mark and address carried over) and
// returns the new line.
Line *replace_branch_target(Opt &o, Line *branch, std::string_view mnemonic, Line *label);

// A load of a constant from the literal pool ("ldr rX,=value" or a pool entry "ldr rX,LDn+k"):
// it always gives the same value and reads nothing a store writes (memory_values.cpp).
bool constant_load(const Line *l);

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
int rule_m0(Opt &, Line *&cur, const InsnRow &row);
int rule_m1(Opt &, Line *&cur, const InsnRow &row);
int rule_m2(Opt &, Line *&cur, const InsnRow &row);
int rule_m3(Opt &, Line *&cur, const InsnRow &row);
int rule_m4(Opt &, Line *&cur, const InsnRow &row);
int rule_m5(Opt &, Line *&cur, const InsnRow &row);
int rule_e7(Opt &, Line *&cur, const InsnRow &row);
int rule_c5(Opt &, Line *&cur, const InsnRow &row);
int rule_t2(Opt &, Line *&cur, const InsnRow &row);

// What the move and arithmetic rules share (rules_move.cpp): operand access, the one-path walks
// (backward through single-reference labels, forward stopping at labels and at jumps to joins),
// liveness asked after a line, and making lines that kyasm accepts in M0 mode.
namespace rule_util {
std::string_view trim(std::string_view t);
std::string_view mnemonic(const Line *l);
std::string_view operand_text(const Line *l, int k);
uint32_t operand_register(const Line *l, int k);  // 0 unless the operand is one register
bool in_it(const Line *l);
bool changeable(const Line *l);  // an instruction no kept, IT or side-effect mark protects
bool is_call(const Line *l);
bool is_conditional_branch(const Line *l);
bool is_unconditional_branch(const Line *l);
bool ends_flow(const Line *l);
bool is_load(const Line *l);   // one memory operand, no write-back
bool is_store(const Line *l);
bool single_register(uint32_t mask);
bool register_move(const Line *l);  // mov/movs rD,rS
// Every register and flag of mask is written before it is read on every path after l (from
// label on): true for an empty mask, false at the end of the chunk or without a label. The one
// liveness question of the rules; flags_dead (kyopt.h) asks it for flags, and there the end of
// the chunk counts as dead.
bool dead_after(Opt &, Line *l, uint32_t mask);
bool dead_at_label(Opt &, Line *label, uint32_t mask);
bool flags_free(Opt &, Line *l);  // writes no flags, or writes only dead ones
bool phase_open(Opt &, unsigned bit);  // asks for the phase when it is not open yet
bool kept_register(const Opt &, uint32_t mask);  // -x and a register the debugger keeps
bool single_predecessor(const Line *label);
Line *prev_adjacent(Line *l);  // the instruction just before, no label between
Line *step_back(Opt &, Line *l);
// The next line on the one path from l: null where the path splits or comes back to origin.
Line *step_forward(Opt &, Line *l, const Line *origin);
Line *make_line(Opt &, std::string_view statement);  // null when kyasm would refuse it (M0)
Line *put_in_place(Opt &, Line *old, Line *n);        // n replaces old, keep flag copied
Line *rewrite(Opt &, Line *old, std::string_view statement);
Line *insert_before(Opt &, Line *at, Line *n);
Line *remove(Opt &, Line *l);  // deletes (a -c comment names the rule) and counts it
// The endings most rules share. modify: `old` becomes the line parsed from the statement (keep
// flag copied) and counts as a modification; null, nothing changed, when kyasm would refuse it.
// fold_lines: `into` becomes that line and `gone` is deleted and counted; afterwards `into` is
// the new line and `gone` what deleting it returned; false, nothing changed, on a refused line.
Line *modify(Opt &, Line *old, std::string_view statement);
bool fold_lines(Opt &, Line *&into, std::string_view statement, Line *&gone);
std::string join(std::string_view a, std::string_view b);
std::string replace_register(std::string_view text, std::string_view from, std::string_view to);
}  // namespace rule_util

// Arithmetic and logic rules (rules_arith.cpp).
int rule_t0(Opt &, Line *&cur, const InsnRow &row);
int rule_a1(Opt &, Line *&cur, const InsnRow &row);
int rule_a0(Opt &, Line *&cur, const InsnRow &row);
int rule_o0(Opt &, Line *&cur, const InsnRow &row);
int rule_x0(Opt &, Line *&cur, const InsnRow &row);
int rule_x2(Opt &, Line *&cur, const InsnRow &row);
int rule_n0(Opt &, Line *&cur, const InsnRow &row);
int rule_x1(Opt &, Line *&cur, const InsnRow &row);
int rule_x3(Opt &, Line *&cur, const InsnRow &row);
int rule_a3(Opt &, Line *&cur, const InsnRow &row);
int rule_a4(Opt &, Line *&cur, const InsnRow &row);
int rule_s4(Opt &, Line *&cur, const InsnRow &row);
int rule_b3(Opt &, Line *&cur, const InsnRow &row);
int rule_i2(Opt &, Line *&cur, const InsnRow &row);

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
