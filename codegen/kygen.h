// kygen: the code generator. Intermediate file in, Cortex-M0 assembly source out.
//
// One state struct (`Gen`, instance `kg`) holds everything the passes share: options, the run
// modes read from the intermediate header, the input cursor, the output text, the writer and
// section state, and the per-function frame and layout state. The whole output is built in
// memory and written once at the end of a successful run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <memory>

#include "formats/intermediate_file.h"

// ---------------------------------------------------------------------------------------------
// Register keys and register sets

enum : int {
  key_none = 0,
  key_r0 = 1,
  key_r1 = 2,
  key_r2 = 3,
  key_r3 = 4,
  key_v1 = 5,  // variable-register slots 1-5 (r4, r5, r6, r7, r8 before renaming)
  key_v2 = 6,
  key_v3 = 7,
  key_v4 = 8,
  key_v5 = 9,
  key_r9 = 10,  // base of the short-data space, never allocated
  key_v6 = 11,
  key_v7 = 12,
  key_r12 = 13,
  key_pair0 = 49,  // r0:r1; key p is the pair (p - 48, p - 47)
  key_pair_last = 59,
  key_push = 60,
  key_frame = 61,
  key_frame_temp = 62,
  key_sp = 63,
  key_any = 127,
};

// 56 keys; a pair key stands for its two registers. The empty first byte is the failure marker
// that generation routines return when the registers they were given did not suffice.
struct reg_set {
  uint64_t bits = 0;
};

// Bit 0 belongs to no register (key 0 is "none"): every set handed out for code generation
// carries it, so that a set whose registers are all taken is still a set, not the failure marker.
constexpr uint64_t reg_set_live = 1;
inline uint64_t reg_key_bits(int key) {
  if (key >= key_pair0 && key <= key_pair_last) return (uint64_t(1) << (key - 48)) | (uint64_t(1) << (key - 47));
  if (key <= 0 || key >= 56) return 0;
  return uint64_t(1) << key;
}
inline bool reg_set_ok(reg_set s) { return (s.bits & reg_set_live) != 0; }
inline void reg_set_clear(reg_set &s) { s.bits = 0; }
inline void reg_set_add(reg_set &s, int key) { s.bits |= reg_key_bits(key); }
inline void reg_set_remove(reg_set &s, int key) { s.bits &= ~reg_key_bits(key); }
inline bool reg_set_has(reg_set s, int key) {
  uint64_t b = reg_key_bits(key);
  return b != 0 && (s.bits & b) == b;
}
// Clears the set first when `clear`, then adds the keys first..last.
void reg_set_fill(reg_set &s, bool clear, int first, int last);
inline bool reg_set_any(reg_set s) { return (s.bits & ~uint64_t(1)) != 0; }
inline bool reg_set_equal(reg_set a, reg_set b) { return a.bits == b.bits; }
inline reg_set reg_set_and(reg_set a, reg_set b) { return {a.bits & b.bits}; }
inline reg_set reg_set_or(reg_set a, reg_set b) { return {a.bits | b.bits}; }
inline reg_set reg_set_xor(reg_set a, reg_set b) { return {a.bits ^ b.bits}; }
inline reg_set reg_set_andnot(reg_set a, reg_set b) { return {a.bits & ~b.bits}; }
// The first key of first..last that the set holds; it also leaves the function's free registers.
// 0 when none.
int reg_set_take(reg_set s, int first, int last);

// ---------------------------------------------------------------------------------------------
// Space attributes (derived from a space word) and section kinds

enum : unsigned {
  attr_near = 0x0001,
  attr_dir = 0x0002,
  attr_vector = 0x0008,
  attr_interrupt = 0x0010,
  attr_builtin = 0x0020,
  attr_far = 0x0040,
  attr_vol = 0x0080,
  attr_cons = 0x0100,
  attr_func = 0x0200,
  attr_bme = 0x0400,
  attr_ext = 0x4000,
};

enum : int {
  kind_data = 1,
  kind_const = 2,
  kind_text = 4,
  kind_bss = 8,
  kind_debug = 32,
  kind_sdata = 17,
  kind_sconst = 18,
  kind_sbss = 24,
};

// Location kinds of places and tree operands (what the template selector matches).
enum : int {
  kind_memory = 1,
  kind_memory_short = 2,
  kind_constant = 8,
  kind_regvar = 16,
  kind_scratch = 32,
  kind_stack = 256,
  kind_address = 512,
  kind_address_offset = 1024,
  kind_builtin_space = 0x4000,
  kind_spr_space = 0x20000,
};

// frame_flags bits
enum : unsigned {
  frame_stack_params = 0x01,
  frame_used = 0x02,
  frame_save_lr = 0x04,
  frame_store_params = 0x08,
  frame_extend_params = 0x10,
  frame_no_mapping = 0x40,
};

// ---------------------------------------------------------------------------------------------
// Code layout: blocks (one per label) and code nodes

enum : int {
  node_jump_short = 158,
  node_jump_far = 139,
  node_return = 146,
  node_text = 160,
  node_nothing = 161,
  node_include = 162,
};

struct Block;

struct CodeNode {
  CodeNode *next = nullptr;
  int size = 0;  // estimated instruction lines
  int kind = 0;
  Block *target = nullptr;
  int64_t text_mark = -1;  // offset into kg.fn_text where the node's text starts; -1 none
  uint32_t list_first = 0, list_last = 0;  // listing range (with -l)
  int list_file = 0;                       // index into kg.listed_files
};

struct Block {
  Block *next = nullptr;
  Block *prev = nullptr;
  CodeNode *code = nullptr;
  CodeNode *last = nullptr;  // where the next node of this block goes
  int64_t address = 0;
  uint32_t label = 0;
  int references = 0;
  unsigned flags = 0;  // block_entry, block_visited, block_placed, block_live, block_forward
  uint32_t line = 0;
};

enum : unsigned {
  block_entry = 0x01,
  block_visited = 0x02,
  block_placed = 0x04,
  block_live = 0x08,
  block_forward = 0x20,
  block_taken_over = 0x40,  // a case block whose label reference a range or list jump took over
};

// ---------------------------------------------------------------------------------------------
// Sections

struct SectionEntry {
  std::string name;
  int kind = 0;
  unsigned flags = 0;  // 0x01 opened, 0x02 predefined
};

struct SectionRow {
  int kind = 0;           // the kind this row stands for
  int reported_kind = 0;  // the kind reported as current when it is selected
  int entry = -1;         // index into Gen::sections
};

// One parameter that arrives in an argument register.
// The extension that cuts a register to a char or short type class (1-5).
const char *extend_mnemonic(int type_class);

struct Param {
  int32_t offset = 0;
  int type_class = 0;
  int key = 0;  // argument register key (pair key for a double), 0 none
  bool kept = false;
  // Once the parameter is written, its slot is the one place of its value: the argument
  // register no longer mirrors it, so no later read may be served from that register.
  bool written = false;
  // A read was served from the argument register, which holds the argument as the caller had
  // it: a char or short must then be cut to its type there on entry.
  bool served = false;
};

// ---------------------------------------------------------------------------------------------
// Options

struct GenOptions {
  int a = 0;    // inline assembly not protected from the optimizer
  int bss = 0;  // no bss: uninitialised data goes to data
  int dl = 0;   // line information only (1 = by function name)
  const char *error_file = nullptr;
  int f = 0;   // full listing display
  int ge = 0;  // eclipse error messages
  int l = 0;   // listing .source lines
  int na = 0;  // no xdef for alias names
  int nc = 0;  // no common subexpressions
  int no = 0;  // no optimizer (refused)
  int nr = 0;  // no register content tracking
  const char *output = nullptr;
  int sf = 0;  // split function sections
  int v = 0;   // verbose
};

// ---------------------------------------------------------------------------------------------
// The state

struct expr_node;

struct Gen {
  GenOptions opt;
  const char *input_name = "";

  // Run modes from the header.
  enum : int {
    kM0Target = 1,      // the target is a Cortex-M0 (always, in this build)
    kM0LargeFrame = 2,  // the current function's frame is larger than 255 bytes
  };
  int m0_mode = kM0Target;  // kM0Target for the run, kM0LargeFrame per function
  int cm_mode = 1;
  bool single_float = false;
  bool small_types = false;
  bool debug_on = false;
  int line_only = 0;
  bool float_regs = false;
  bool error_seen = false;
  bool short_pointer_seen = false;  // a 2-byte pointer type was met (reported once)
  std::string parser_name, parser_release, parser_date;

  // Input.
  std::string input;
  std::unique_ptr<ifile::Reader> reader;
  ifile::Record pending;
  bool have_pending = false;

  // Positions and names for messages.
  std::string current_file;  // text of rec_file_name up to its NUL
  std::string current_dir;   // text after the NUL (may be empty)
  bool have_dir = false;
  uint32_t record_line = 0;
  std::string function_name;  // read form
  std::string plain_name;     // without marker and kind character
  bool in_function = false;
  bool reduced_set_missing = false;  // the unit was parsed without -rr; reported at a line
  std::FILE *error_stream = nullptr;

  // Output and writer state.
  std::string out;
  bool comment_mode = false, mark_skip = false, verbatim = false, open_quote = false;
  bool copy_mode = false;
  bool carried_escape = false;
  uint32_t pending_label = 0;
  bool have_pending_label = false;
  int rename_table[8] = {0, 4, 5, 6, 7, 8, 10, 11};  // slot 1-7 -> register number

  // Sections.
  std::vector<SectionEntry> sections;
  SectionRow section_rows[8];
  int current_kind = 0;
  unsigned used_kinds = 0;
  std::vector<std::string> routines;  // runtime routines used, most recent first

  // Global reader state.
  bool asm_mode = false;
  bool listing_off = false;
  std::string debug_file;  // wrapped in verbatim switches
  uint32_t space_coding_label = 0;
  unsigned space_masks[8] = {};
  unsigned next_space_mask = 0x0100;
  uint32_t range_first = 0, range_last = 0;  // rec_line_range
  uint32_t last_range_line = 0;              // first line of the last rec_source_range
  uint32_t stmt_first = 0, stmt_last = 0;    // the current source range, for -l
  // Files named by .source lines (directory and name as written) with the highest line listed
  // from each (for -f); a function's code may come from several files (headers, includes).
  struct ListedFile {
    std::string path;
    uint32_t listed_up_to = 0;
  };
  std::vector<ListedFile> listed_files;
  std::unordered_map<std::string, int> listed_file_index;
  int function_list_file = 0;  // the function's own file, for its line range
  int class_size[16] = {};
  int register_class[16] = {};
  int move_depth = 10;

  // Labels: even numbers, never reused.
  uint32_t label_counter = 0;

  // Per function: attributes and frame.
  unsigned fn_attributes = 0;
  bool struct_return = false;
  int return_class = 0;
  int32_t lowest_offset = 0;
  int32_t frame_offset = 0;
  int push_depth = 0;
  int max_push_depth = 0;
  reg_set scratch_regs;  // run-wide: r0-r3
  reg_set free_regs;
  std::vector<Param> params;
  reg_set arg_regs, kept_params;
  int highest_arg = 0, highest_float_arg = 0, kept_top = 0;
  int32_t reg_param_end = 0;
  uint32_t param_area = 0;
  unsigned int_mask = 0xFF, float_mask = 0xFF0000;  // alloc_reg_var masks
  reg_set var_regs;
  int highest_var = 0;
  int calls_byte = 0;
  unsigned frame_flags = 0;
  bool far_jump_used = false;  // a bl to a label: lr must be saved
  std::string epilogue_text;
  int epilogue_lines = 1;
  uint32_t first_line = 0;
  int return_counter = 0;

  // Per function: code.
  std::string fn_text;  // format text of the function's code
  int64_t line_count = 0;
  std::vector<std::unique_ptr<Block>> block_store;  // owns the blocks; list order is Block::next
  std::vector<std::unique_ptr<CodeNode>> node_store;
  Block *first_block = nullptr, *last_block = nullptr;
  Block *insert = nullptr;  // current block; null when no code is open
  std::unordered_map<uint32_t, Block *> block_by_label;
  std::unordered_set<uint32_t> data_named_labels;  // labels a data address names (debug C labels)
  int unreachable_depth = 0;
  uint32_t switch_table_label = 0, switch_default_label = 0;
  int switch_size = 0;
  int64_t last_node_mark = 0;  // text mark where the text since the last node starts
};

extern Gen kg;

// Resets the whole state for a new run (tests call it between cases).
void gen_reset();

// ---------------------------------------------------------------------------------------------
// Diagnostics

void gen_error(const char *message, const char *argument = nullptr);
void carried_error(const std::string &text);
[[noreturn]] void panic(const char *tag);

// ---------------------------------------------------------------------------------------------
// Assembly text writer

struct EmitArg {
  const char *text = nullptr;
  int64_t number = 0;
  EmitArg(const char *t) : text(t ? t : "") {}
  EmitArg(const std::string &s) : text(s.c_str()) {}
  EmitArg(int n) : number(n) {}
  EmitArg(unsigned n) : number(n) {}
  EmitArg(long n) : number(n) {}
  EmitArg(unsigned long n) : number(int64_t(n)) {}
  EmitArg(long long n) : number(n) {}
};

void emit(const char *format, std::initializer_list<EmitArg> args = {});
void out_char(int c);
void select_section(int kind);
void set_user_section(unsigned attributes, const std::string &name);
void use_routine(const char *name);
void emit_header();
void emit_info(const std::vector<std::string> &option_words);
void emit_end();
int current_list_file();
void list_source(uint32_t first, uint32_t last, int file);
void setup_sections();

// Labels and numbers as text.
uint32_t new_gen_label();
std::string local_label(uint32_t n);  // ">" and octal digits, least significant first
const char *long_to_text(int32_t value, int radix);
const char *short_to_text(int16_t value, int radix);
inline int be16(const uint8_t *p) { return (p[0] << 8) | p[1]; }
// Unpacks an IEEE double (8 bytes little-endian) into bytes most significant first, with the
// sign alone in byte 0, the hidden 1 and fraction shifted as one 56-bit number in bytes 1-7.
// Returns the exponent - 1022, or 0 with the bytes unchanged for a zero/subnormal value.
int unpack_double(const uint8_t in[8], uint8_t out[8]);

// Function text buffer.
inline int64_t text_mark() { return int64_t(kg.fn_text.size()); }
inline void text_append(const char *bytes, size_t n) { kg.fn_text.append(bytes, n); }
inline void text_append(std::string_view s) { kg.fn_text.append(s); }

// ---------------------------------------------------------------------------------------------
// Record input (the checked reader of formats/; malformed input throws ifile::IntermediateError)

bool next_record(ifile::Record *r);  // false at the end of the unit
void push_back_record(ifile::Record &&r);
// A SymbolOperand in read form: ">" and the octal label digits when it has a value, then for a
// name "<", "'" for an alias, the kind character ("@" function, "^" returning double, "&"
// returning a structure, "!" marked data) and the characters. The writer prints it.
std::string name_form(const ifile::SymbolOperand &s);

// ---------------------------------------------------------------------------------------------
// Global records and spaces

// Handles global records; returns the code of the first record it does not own (the record is
// left in *rec), 0 at the end of the unit, 191 after a rec_switch_table.
int read_globals(bool in_function, ifile::Record *rec);
unsigned space_attributes(unsigned word);
unsigned default_attributes(unsigned attributes);
int data_section(unsigned attributes);
void emit_space_coding(const char *path);
bool is_function_name(const std::string &read_form);

// ---------------------------------------------------------------------------------------------
// Frames

void reset_function_frame();
void note_frame(int32_t offset);
void note_frame_extent(int32_t offset);
// Bytes of frame temporaries (spill slots, structure places) that a frame slot judged in reach of
// an immediate offset may still be moved by before the function's frame is final.
constexpr int32_t frame_temp_margin = 64;  // the frame reaches down to offset (no current block change)
void add_parameter(int type_class, int32_t offset, int register_byte);
void end_parameters(uint32_t size);
void note_registers(uint32_t free_int, uint32_t free_float, int calls);
void report_reduced_set_missing();
void emit_line_info(uint32_t line1, int col1, uint32_t line2, int col2);
// The prologue is planned before the layout (which needs the epilogue's size) and planned again
// when the layout finds that the return address must be saved; gen_prologue then writes it.
void plan_prologue();
void replan_prologue();
bool prologue_saves_lr();
std::string gen_prologue();
// An adjustment past four steps of 508 goes through the register numbered `reg`; with -1 (none
// is free) room is made through r12, and freed in steps.
std::string stack_adjust(int amount, int *lines = nullptr, int reg = -1);

// Location kinds of a generated place and of a tree operand; the parameter-register cache.
int place_kind(const expr_node *place);
int tree_kind(const expr_node *tree);
// The leaf's parameter takes its argument register when that is free and in *set (leaving
// *set); with no set the parameter stops being kept in its register. 0 for no such parameter.
int param_register(expr_node *leaf, reg_set *set);
void forget_param_register(const expr_node *leaf, bool all);
void write_param_slot(expr_node *dest);

// ---------------------------------------------------------------------------------------------
// Layout

void reset_function_code();
void start_function_code();  // the first block, with a new label
CodeNode *new_code_node(int kind, Block *target, int size);
Block *find_block(uint32_t label);
Block *define_label(uint32_t label, uint32_t line, int flag, bool case_label);
void add_jump(uint32_t label);
void add_return();
void start_switch(uint32_t table_label);
void end_switch();
void gen_switch_table();  // after read_globals returned 191: the table's records follow
void close_open_code();   // a function whose code is still open at its end returns
bool in_short_range(int64_t target, int64_t address);
void mark_reachable();
void layout_code();
void flush_function();
int branch_index(int kind);

// ---------------------------------------------------------------------------------------------
// Driver

int kygen_main(int argc, char **argv);
