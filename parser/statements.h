// Function bodies: the statement tree of one function, the per-function state that the
// statement parser, the function-level folding walk, the local layout and the register
// assignment share, and the entries the intermediate writer reads when it writes a function.
//
// A function's statements, the local symbols of its blocks and the trees in them live from
// parse_function_definition until the function has been written; then the pools go back to
// their marks, so nothing here may be kept across functions.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <memory>
#include <unordered_map>
#include <vector>

#include "parser/front.h"

// Statement kinds: the code of the statement's first token, plus the kinds later passes make.
enum : int {
  ST_EXPRESSION = 0,
  ST_BLOCK_WITH_END = 1,  // optional expression, then the body; a break label when flagged 0x0001
  ST_BLOCK = 16,
  ST_REGISTER_LOAD = 28,  // expr: the leaf whose value a register variable takes here
  ST_ASM = 31,
  ST_BREAK = KW_BREAK,        // 129
  ST_CONTINUE = KW_CONTINUE,  // 133
  ST_DO = KW_DO,              // 135
  ST_FOR = KW_FOR,            // 141
  ST_GOTO = KW_GOTO,          // 142
  ST_IF = KW_IF,              // 143
  ST_RETURN = KW_RETURN,      // 147
  ST_SWITCH = KW_SWITCH,      // 153
  ST_WHILE = KW_WHILE,        // 159
  ST_UNROLLED = 176,          // unrolled loop: expr = the iteration count (loops.cpp)
  ST_PENDING_INIT = 253,      // a declaration's initialization with inline calls still to expand
};

// Statement flags
enum : uint16_t {
  STF_BREAK = 0x0001,       // a break leaves this loop or switch
  STF_CONTINUE = 0x0002,    // a continue goes to this loop
  STF_GOTO_INSIDE = 0x0004, // a goto stands inside this loop
  STF_NO_END = 0x0008,      // control never leaves the statement at its end
  STF_UNREACHABLE = 0x0010,
  STF_CASE_LABEL = 0x0020,  // carries a case or default label
  STF_LABELLED = 0x0040,    // carries a label or contains a statement that does
  STF_HAS_CALLS = 0x0080,   // function body only
  STF_LOOP_VAR_READ = 0x0100,
  STF_LOOP_VAR_SET = 0x0200,
  STF_UNROLLED = 0x0400,
  STF_RETURN_JUMP = 0x0800,
};

// Storage classes of the function level (the front end's own codes stay as they are).
enum : int {
  SC_PARAMETER_ALIAS = 26,      // a local that stands for a parameter
  SC_REGISTER_PARAMETER = 28,   // a parameter that lives in a register variable
  SC_REG_COPY = 29,             // a register holding the address of a much used object
};

// Symbol flags of the function level (bits the front end leaves free).
enum : uint32_t {
  SF_LABEL_USED = 0x02,          // (labels) a goto names it
  SF_LABEL_DEFINED = 0x04,       // (labels) defined in the body
  SF_FUNCTION_DEFINED = 0x10000000,  // (functions) a body was read
  SF_DECLARED = 0x08000000,      // a local or parameter that was declared (not just used)
  SF_IN_ARG_REGISTER = 0x08,     // a parameter that arrives in an argument register
  SF_PROMOTED = 0x80,            // (parameters) the promoted type differs from the declared one
  SF_INLINE_ARGUMENT = 0x10000,  // replaced by an inline argument
  SF_ALLOCATED = 0x40000,        // storage decided by the layout walk
  SF_FROM_PARAMETER = 0x400000,  // a parameter alias that took its parameter's storage
  SF_REG_COPY = 0x800000,        // a register copy
  SF_NO_STORAGE = 0x20000000,    // unused local: no storage, no record
};

// A line of an `#asm` block inside a function.
struct asm_line {
  asm_line *next = nullptr;
  const char *text = nullptr;  // owned by the front end's text store
  int length = 0;
  long line = 0;
  int first_column = 0;
  int last_column = 0;
};

// One statement. Untyped slots are split by what they hold; each kind uses the
// fields named beside it.
struct statement_node {
  statement_node *link = nullptr;
  statement_node *next = nullptr;  // next statement of the same block
  tree_node *expr = nullptr;       // expression / return value / test of if, while, do, for, switch
  // body: if then-part, loop body, switch body, block's first statement, break/continue target
  statement_node *body = nullptr;
  // goto: the label symbol (its `label` is the label number); null for a jump the folding walk
  // made, whose target statement is `body` (its `label` is set). Register load (28): the register
  // copy loaded with the address in `expr`, or null when `expr` names a register parameter.
  symbol_node *target = nullptr;
  asm_line *lines = nullptr;       // assembly text
  // other: if else-part; for first expression; switch case list; block: next block
  statement_node *other = nullptr;   // if: else-part
  tree_node *first = nullptr;        // for: first expression
  symbol_node *cases = nullptr;      // switch: case list (sorted by value, default among them)
  statement_node *next_block = nullptr;
  // third: for step; block's own locals; next switch of the function
  tree_node *step = nullptr;
  symbol_node *locals = nullptr;     // block: its own locals, newest first (outermost: then params)
  statement_node *next_switch = nullptr;
  const std::string *file = nullptr;  // source file name at the first token
  uint32_t first_line = 0, last_line = 0, second_line = 0, third_line = 0;
  uint16_t first_column = 0, last_column = 0, second_column = 0, third_column = 0;
  uint16_t flags = 0;
  uint16_t label = 0;  // label number when something jumps here, else 0
  uint8_t kind = 0;
};

// Case list cells are symbol_node records: storage = KW_CASE or KW_DEFAULT, value = the case
// value (0 for default), `case_target` the labelled statement.
inline statement_node *case_target(const symbol_node *cell) {
  return static_cast<statement_node *>(cell->data);
}

// The state of the function being defined.
struct FunctionState {
  symbol_node *function = nullptr;
  type_node *return_type = nullptr;
  unsigned space = 0;
  statement_node *body = nullptr;       // outermost block
  statement_node *blocks = nullptr;     // all blocks (through next_block)
  statement_node *last_block = nullptr;
  statement_node *switches = nullptr;   // all switches (through next_switch)
  statement_node *last_switch = nullptr;
  symbol_node *labels = nullptr;        // label scope (storage SC_LABEL)
  symbol_node *file_tags = nullptr;     // the tag chain as the body began: file-scope tags only
  symbol_node **cases = nullptr;        // case list of the innermost switch (null outside)
  std::vector<symbol_node *> params;    // the parameters' local symbols, in prototype order
  uint32_t parameter_area = 0;          // bytes of arguments on the stack
  uint32_t first_line = 0, last_line = 0;
  const std::string *file = nullptr;

  // Frame and registers after the walk
  int32_t frame_offset = 0;
  int32_t lowest_offset = 0;
  unsigned function_int_mask = 0;  // registers never taken (the free integer mask written)
  unsigned free_int_mask = 0;
  unsigned byte_mask = 0x7F;
  unsigned function_float_mask = 0;
  unsigned free_float_mask = 0;
  unsigned arg_int_mask = 0;
  unsigned arg_float_mask = 0;
  bool arg_refused = false;

  // Parse state
  int depth = 0;          // statement nesting
  int open_blocks = 0;
  bool abandoned = false; // the body nested too deeply or ended early: given up
  bool declared_inline = false;
  std::vector<symbol_node *> used_globals;  // file-scope symbols this function counted uses of
  std::unordered_map<symbol_node **, std::multimap<int32_t, symbol_node *>> case_index;
  std::unordered_map<const Name *, symbol_node *> label_index;

  NodePool<statement_node, 32> statements;
  NodePool<symbol_node, 32> cells;      // case cells
  std::vector<std::unique_ptr<asm_line>> asm_lines;
};

// The calls byte of the function record: the function makes a call that is not a tail call.
inline bool makes_calls(const Front &f) { return f.call_count != f.tail_call_count; }

// ----- statements.cpp -----
// Called by the declaration code when a function declarator is followed by `{` (old-style
// parameter declarations already read). `declared` is the declarator's type (with parameter
// names); returns 1 when a body was read.
int parse_function_definition(Front &f, symbol_node *function, type_node *declared);
statement_node *new_statement(Front &f, int kind);
void add_case_label(Front &f, int kind, int32_t value, statement_node *s);
int mark_unreachable(statement_node *s);
// A statement carries a label, a case label or contains one (so a jump can enter it).
bool carries_label(const statement_node *s);

// ----- function_folding.cpp -----
void optimize_function(Front &f, FunctionState &fn);
void optimize_statement(Front &f, FunctionState &fn, statement_node *s);
tree_node *fold_tree(Front &f, tree_node *e, int want);
int loop_test_at_entry(Front &f, tree_node *first, tree_node *test);
statement_node *make_jump_statement(Front &f, statement_node *to);

// ----- local_layout.cpp -----
void order_locals(Front &f, statement_node *block);
void choose_register_copies(Front &f, FunctionState &fn, statement_node *block);
void layout_block_locals(Front &f, FunctionState &fn, statement_node *block);

// ----- registers.cpp -----
void reset_registers(Front &f, FunctionState &fn, statement_node *body);
void start_argument_registers(Front &f, FunctionState &fn, unsigned space);
int assign_argument_register(Front &f, FunctionState &fn, type_node *promoted, symbol_node *p);
unsigned register_mask_for(Front &f, FunctionState &fn, type_node *t, unsigned mask);
int take_register(FunctionState &fn, unsigned mask);
int assign_local_register(Front &f, FunctionState &fn, symbol_node *v);
int keep_parameter_in_register(Front &f, FunctionState &fn, statement_node *block, symbol_node *p);
void load_register_copy(Front &f, FunctionState &fn, statement_node *block, symbol_node *copy);
bool register_copy_possible(FunctionState &fn);

// ----- loops.cpp: loop rewriting while the body is read -----
// The counted-loop record of a loop being read: taken when its body starts.
struct CountedLoop {
  symbol_node *variable = nullptr;  // v of a step `v += 1` / `v -= 1` (none for a while loop yet)
  int direction = 0;                // +1 or -1
  int calls = 0;                    // the call counter when the body started
  int operations = 0;               // the operation counter when the body started
};
// An unrolled loop (kind 176): while its body is written `count` times, `variable` reads as the
// constant `start`, then start + direction, and so on (null: nothing is replaced).
struct UnrolledLoop {
  symbol_node *variable = nullptr;
  int32_t start = 0;
  int direction = 1;
};
CountedLoop start_counted_loop(Front &f, const statement_node *loop);
// After the body (and the hoisting): the loop flags 0x0100/0x0200, unrolling and strength
// reduction. Returns the statement that stands for the loop.
statement_node *finish_counted_loop(Front &f, FunctionState &fn, statement_node *loop,
                                    CountedLoop &record, uint32_t stamp);
// At the start of the outermost block: the function's loop temporaries start anew.
void reset_loop_temporaries(Front &f, FunctionState &fn);
// Once the whole body is read: loop variables proved dead after their loops leave them.
void finish_loop_variables(Front &f, FunctionState &fn);
const UnrolledLoop *unrolled_loop_of(Front &f, const statement_node *loop);
symbol_node *make_loop_temporary(Front &f, type_node *type);
bool while_to_for(Front &f, FunctionState &fn, statement_node *loop, statement_node *before);
statement_node *hoist_invariants(Front &f, FunctionState &fn, statement_node *loop, uint32_t stamp,
                                 bool has_calls);
void unroll_loop(Front &f, FunctionState &fn, statement_node *loop, int operations, uint32_t stamp);
statement_node *strength_reduce_loop(Front &f, FunctionState &fn, statement_node *loop,
                                     symbol_node *variable, uint32_t stamp);
void release_loop_temporaries(Front &f);
// Flow analysis of locals: nothing is analysed, so every local may take a register (as -ns).
void analyse_locals(Front &f, FunctionState &fn, statement_node *body);
int register_sharing_allows(Front &f, symbol_node *local, unsigned mask);
// ----- inline_expansion.cpp -----
// Expands the calls of inline functions in an expression slot; the statements to run first
// stay with the slot (a sequence node) until lower_inline_sequences moves them out of the
// finished statement `s` (`made`: the node parse_statement began with, when s replaced it).
void expand_inline_calls(Front &f, tree_node **slot, bool from_statement, bool value_used);
statement_node *lower_inline_sequences(Front &f, statement_node *s, statement_node *made);
// A loop's test and step: into its body (before hoisting looks at the loop).
void lower_loop_sequences(Front &f, statement_node *loop);
void begin_inline_recording(Front &f, symbol_node *function, type_node *declared, const Token &open);
void end_inline_recording(Front &f, FunctionState &fn, bool usable);
void reset_inline_function_state(Front &f);
// The call parser reports each call of an inline function: it counts for the statement's
// expansion, and a call before the body is recorded makes that body's definition an error.
void note_inline_call(Front &f, const symbol_node *callee);
// Whether the body of an inline function has been recorded: its calls are expanded, never
// counted as calls.
bool inline_body_recorded(Front &f, const symbol_node *function);
// Whether a call left in place by a refused or recursive expansion has had its message.
bool inline_call_reported(Front &f, const tree_node *call);
// An inline function has no address: taking it once the body is known is an error, and
// taking it before makes the body's definition one.
void note_inline_address(Front &f, symbol_node *function);
bool inline_called_before_body(Front &f, const symbol_node *function);
// parse_block's hooks: parameters bound when an expansion's block opens, its return label
// when it closes (returns the statement appended, or null).
void inline_block_opened(Front &f, statement_node *block, statement_node ***tail);
statement_node *inline_block_closing(Front &f, statement_node *block, statement_node ***tail);
// `return` inside an expanded body: a jump to the expansion's end. False outside one.
bool parse_inline_return(Front &f, statement_node *s);
// The file of the replayed token, or null when no body is replayed.
const std::string *inline_replay_file(Front &f);
// statements.cpp: a block of an expansion, its `{` already replayed.
statement_node *parse_inline_block(Front &f, statement_node *block);

// ----- the writer's entry (defined by the intermediate writer) -----
// Writes one function: its declaration, rec_local for each of fn.params that arrives in an
// argument register, rec_locals_end (fn.parameter_area), rec_frame (fn.lowest_offset),
// rec_registers (fn.function_int_mask, fn.function_float_mask, makes_calls), the body.
void emit_function(Front &f, FunctionState &fn);

// ----- statements_dump.cpp -----
// A readable listing of a function after the walk (kinds, flags, labels, locals with their
// storage, trees in prefix form), for tests and for debugging the writer.
std::string dump_function(Front &f, const FunctionState &fn);
std::string dump_tree(const tree_node *e);
// Called (when set) with each function that passed the walk, just before it is written; the
// function is not written when it returns true.
extern bool (*function_walked_hook)(Front &f, FunctionState &fn);
