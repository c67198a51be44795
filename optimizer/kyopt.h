// kyopt: the assembly optimizer. Reads the code generator's assembly source function by function
// (chunks cut at the FL marks), improves each function with its rules, strips the optimizer marks
// and writes assembly source for kyasm.
//
// This header is the interface the rules are written against: the line model, the walks and
// liveness queries, the tables, the shared operand helpers and the predicates (may_alias,
// has_side_effect, flags_dead, is_kept, is_m0_form).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/thumb_isa.h"

namespace kyopt {

using namespace thumb;  // effect-mask and form constants are the library's

// ---------------------------------------------------------------------------------------------
// Line model

// Line flag bits.
enum : uint16_t {
  kRowMask = 0x03ff,      // instruction: row index in the instruction table
  kMarkWalk = 0x0001,     // label: visit mark of the backward and forward walks
  kMarkLive = 0x0002,     // label: visit mark of the liveness walk
  kEntryLabel = 0x0004,   // label: the function's own label
  kKeep = 0x0400,         // no rule may change or delete the line (I1 may rewrite kept loads)
  kForwardRef = 0x0800,   // branch or .do line whose label comes after it
  kBackwardRef = 0x1000,  // branch or .do line whose label comes before it
  kLabelStatement = 0x1800,  // text line before splitting: a label followed by a statement
  kText = 0x2000,
  kInsn = 0x4000,
  kLabel = 0x8000,
};

// Facts the flag word has no room for.
enum : uint8_t {
  kExtraSideEffect = 0x01,  // effects beyond registers and memory (svc, cpsid, barriers, ...)
  kExtraOpaque = 0x02,      // an operand kyopt cannot read: the line counts as reading everything
  kExtraInIt = 0x04,        // inside an IT block: executed conditionally, writes nothing for sure
  kExtraDeleted = 0x08,     // text line: an instruction deleted under -c, kept as a comment
};

struct Line;

namespace detail {
// While the rules of one label run in the label walk: every line they look at (driver.cpp).
extern std::vector<const Line *> *walk_reads;
extern uint32_t walk_read_stamp;  // a line is listed once: its walk_stamp is this once it is
// While the label walk runs: every change of a line is reported to note_walk_change.
extern bool walk_watching;
}  // namespace detail
// A line changed (its text or row, its neighbours, or a label's references) during the label
// walk: the labels whose rules read it answer anew.
void note_walk_change(const Line *line);

// A label's record: the lines that refer to it (branches, .do entries, dc.l words).
struct LabelRefs {
  std::vector<Line *> refs;
};

struct Line {
  Line *next = nullptr, *prev = nullptr;
  // Instruction or .do line: the label it refers to. Label: unused (see refs).
  Line *link = nullptr;
  // Label: its reference record once references are resolved (null before, and for a label
  // that has none). Labels of the chain are threaded through next_label/prev_label.
  std::unique_ptr<LabelRefs> refs;
  Line *next_label = nullptr, *prev_label = nullptr;
  uint16_t flags = 0;
  uint8_t extra = 0;
  uint8_t width = 0;          // 0 word, 1 byte, 2 halfword, 3 doubleword
  uint8_t operand_count = 0;
  int32_t address = 0;
  uint32_t uses = 0, defs = 0;
  uint32_t fp_uses = 0, fp_defs = 0;
  uint32_t live_mask = 0;     // label: the mask of its liveness visits (union)
  uint32_t live_out = 0;      // instruction: what is live after it (compute_liveness)
  // Call or jump out: the registers `use` lines before it declared as read (its arguments).
  // Its text does not say them, so a line re-made from the text takes them from here.
  uint32_t declared_uses = 0;
  int read_number = 0;        // label: its line number in the chunk (direction of references)
  // Label: its places in the chunk's lists of walk- and liveness-marked labels (-1: not listed).
  int32_t mark_slot[2] = {-1, -1};
  int32_t merge_slot = -1;    // its place in the chunk's merge_points (-1: not listed)
  bool counted_sp_copy = false;  // counted in the chunk's sp_copies
  Line *ref_label = nullptr;  // referring line: the label whose refs hold it
  // Bit i: at its last run on this line (label: on this label), rule i of the line's list
  // (label: of block_rules) met a phase not open yet. A rule that met none gives the same answer
  // again while the chunk stays as it was, whatever phase opens meanwhile.
  uint32_t phase_waits = 0;
  // Answers about the line found at the first question, since the rules and passes ask them of
  // the same lines again and again: the registers the first operands name
  // (rule_util::operand_register; bit k of operand_regs_known: operand_regs[k] is filled in) and
  // whether kyasm accepts the line on ARMv6-M (is_m0_form; 0 not asked yet, 1 no, 2 yes). A change
  // of the text or row in place forgets them (text_changed).
  mutable uint8_t operand_regs_known = 0;
  mutable uint8_t m0_form = 0;
  mutable uint32_t operand_regs[3] = {};
  int ref_slot = -1;          // referring line: its index in that label's refs
  // Instruction: the operand text only. Label: the name and ':'. Text line: the whole line.
  std::string text;
  // The label walk: the label evaluations that read the line since it last changed (a label's
  // walk number << 32 | the evaluation); a label's number, the evaluation at which its rules
  // last all answered 0 (0: none that still holds) and its place in the chain's order.
  std::vector<uint64_t> walk_readers;
  uint32_t walk_number = 0, walk_eval = 0;
  mutable uint32_t walk_stamp = 0;
  double walk_key = 0;

  // Every rule asks one of these before it reads a line, so they tell the label walk what a
  // label's rules looked at.
  void note_read() const {
    if (detail::walk_reads) list_read();
  }
  void list_read() const;  // driver.cpp
  bool is_insn() const { return note_read(), flags & kInsn; }
  bool is_label() const { return note_read(), flags & kLabel; }
  bool is_text() const { return note_read(), flags & kText; }
  bool kept() const { return flags & kKeep; }
  int row() const { return flags & kRowMask; }
  void text_changed() {
    operand_regs_known = m0_form = 0;
    if (detail::walk_watching) note_walk_change(this);
  }
  std::string_view label_name() const;  // label: the text up to ':'
};

// ---------------------------------------------------------------------------------------------
// Tables

// One row of the instruction table: the library's properties plus the rules run on the row.
struct InsnRow {
  const ThumbInsn *isa;
  std::vector<int> rules;  // indices into rule_table(), in the order they run
};
namespace detail {
// The rows, made at the first use (the rules ask for a line's row at nearly every step, so the
// accessor is a load, not a call through a guarded local static).
extern const InsnRow *insn_rows;
const InsnRow *make_insn_rows();
}  // namespace detail
inline const InsnRow &insn_row(int index) {
  const InsnRow *rows = detail::insn_rows;
  if (!rows) rows = detail::make_insn_rows();
  return rows[index];
}
int find_mnemonic(std::string_view word);  // row index or -1 (case folded, whole word)

// Row indices the rules and passes test lines against.
struct Opcodes {
  int lsl, mvn, mov, movs, lsr, tbb, tbh, mul, sub, subs, add, adds, ldr, cmp, movw, ldrd, ror,
      rors, addw, asr, and_, bx, ubfx, orr, movt, str, push, pop, b, bl, use, ldrb, ldrh, ldrsb,
      ldrsh;
};
namespace detail {
extern const Opcodes *opcodes;
const Opcodes *make_opcodes();
}  // namespace detail
inline const Opcodes &op() {
  const Opcodes *o = detail::opcodes;
  if (!o) o = detail::make_opcodes();
  return *o;
}

struct RegisterName {
  std::string_view name;
  uint32_t mask;  // 0: a shift name
  bool floating;
};
// Exact name; null when no register, shift or condition has it.
const RegisterName *find_register(std::string_view word);
// Mask of the register named at the text (up to ',' ']' '}' or the end), 0 for none.
uint32_t register_mask(std::string_view text);
// Name of the first register whose mask meets the given one ("r0".."r15"), or null.
const char *register_name(uint32_t mask);

struct RuntimeRoutine {
  std::string_view name;  // without "c_"
  uint32_t uses, defs;
};
const RuntimeRoutine *find_runtime_routine(std::string_view name_after_prefix);

// ---------------------------------------------------------------------------------------------
// Rules: registration as data

struct Opt;
struct Chunk;
// A rule on one line: may replace or delete it and leaves the new current line in `cur`.
using LineRule = int (*)(Opt &, Line *&cur, const InsnRow &row);
// A rule on one label of the label chain.
using LabelRule = int (*)(Opt &, Line *label);
// A whole-function pass.
// Phases of optimize_function: a rule that needs one asks for it and waits; they open one at a
// time, lowest bit first, each after a sweep in which nothing else applied.
enum : unsigned {
  kPhaseCopy = 0x1,         // copy propagation, reuse of values, dead lines (M1-M3, M5, E4)
  kPhaseCompare = 0x2,      // compare with zero after its producer (C1), jumps to a return
  kPhaseCompareZero = 0x4,  // compare rewrites after those (C4, cmp #0 in M5, ubfx to uxt)
  kPhaseBlock = 0x8,        // block rules over labels (F0, L2, L3, S1, I3)
  kPhaseHoist = 0x10,       // hoisting a line common to both successors (L1)
  kPhaseLate = 0x80,        // rewrites that would hide copies from earlier rules (C5, I1, D0, ...)
  kPhaseLast = 0x100,       // IT blocks (I0), once everything else is done
};

using FunctionPass = int (*)(Opt &);

struct RuleEntry {
  char code[3];       // "M0", "B2", ...
  unsigned phase;     // phase bit it needs (0 none); the rule itself asks for it
  LineRule line;      // exactly one of the three is set once the rule is written;
  LabelRule label;    // all null: registered, not yet written (runs as "no change")
  FunctionPass pass;
};
const std::vector<RuleEntry> &rule_table();
int find_rule(std::string_view code);  // index or -1
const std::vector<int> &block_rules();  // B2 F0 L2 L3 L1 S1 I3

// ---------------------------------------------------------------------------------------------
// State

struct Options {
  int keep_comments = 0;          // -c
  const char *disable = nullptr;  // -d
  int tables_only = 0;            // -n
  const char *output = nullptr;   // -o
  int statistics = 0;             // -v
  int keep_debug_registers = 0;   // -x
};

// The 16 pending label predecessors of the backward walk.
struct WorkList {
  Line *slot[16] = {};
  uint16_t used = 0;
};

struct Chunk {
  Line *head = nullptr, *tail = nullptr;
  Line *first_label = nullptr, *last_label = nullptr;  // the label chain
  // The label walk. It gives what a walk from the first label after every firing gives, without
  // walking again the labels whose rules cannot answer otherwise: a label whose rules all
  // answered 0 stays answered until a line they read changes (Line::walk_readers); such a label
  // goes into `dirty`. The next label to run is the first dirty one before `frontier`, else the
  // frontier, the first label not run yet in this walk.
  struct WalkOrder {
    bool operator()(const Line *a, const Line *b) const { return a->walk_key < b->walk_key; }
  };
  struct LabelWalk {
    std::vector<Line *> labels{nullptr};  // by walk number; null once out of the chain
    std::set<Line *, WalkOrder> dirty;
    Line *frontier = nullptr;
    uint32_t evaluations = 0, stamps = 0;
    bool running = false;            // a label's rules are running
    bool changed_while_running = false;
  } walk;
  // While the label walk runs: the places where lines went or labels came since the last merge
  // (the line before a removed one, a new label, a line turned into text), so that the merge
  // after a firing looks only there. A deleted line leaves a null; merge_at_head stands for a
  // removal at the head of the list.
  bool track_merge_points = false;
  bool merge_at_head = false;
  std::vector<Line *> merge_points;
  // How many lines of the list hand out the stack's address (hands_out_stack_address), kept as
  // lines come and go, so that asking costs nothing.
  int sp_copies = 0;
  std::unordered_map<std::string, Line *> label_by_name;
  bool has_function = false;   // an opening FL was met
  bool closed = false;         // the closing FL was met
  int it_keep_count = 0;
  Line *dentry = nullptr;
  uint32_t keep_set = 0;
  int ofst = 0, ofsta = 0;
  unsigned phase_bits = 0, pending_phase_bits = 0;
  bool phase_asked = false;  // the running rule met a phase not open yet
  // A rule changed a line in place and reported no change (T1 turning a table into bytes): the
  // round did change the chunk.
  bool changed_unreported = false;
  // The labels mark_label marked since the last clear, walk marks first, liveness marks second:
  // clearing visits only these, so the clear before every rule call costs what the walks
  // marked, not the number of labels in the function. A deleted label leaves a null.
  std::vector<Line *> marked[2];
  bool single_ref_walk = false;
  WorkList work;
  int branch_count = 0;
  int function_size = 0;
  int line_count = 0;
  int firings = 0;  // rule firings in this chunk (bounded, see optimize_function)
  int far_branches_made_near = 0;  // by estimate_addresses: lines it changed
};

struct Opt {
  Options opt;
  uint8_t disable_table[26] = {};
  int banner_countdown = 3;
  int info_countdown = 2;
  bool m0_mode = false, m0_decided = false;
  int lc_counter = 0;
  long pool_counter = 0;
  long destructions = 0, modifications = 0;
  const char *rule_tag = "";
  Chunk c;
  std::string out;  // the whole output, written at the end of a successful run
  // The first fatal condition met by a pass (the driver reports it and ends with status 1).
  std::string error;

  Opt() = default;
  Opt(const Opt &) = delete;
  Opt &operator=(const Opt &) = delete;
  ~Opt();
};

// ---------------------------------------------------------------------------------------------
// Lines (lines.cpp)

Line *parse_line(Opt &, std::string_view text);
bool split_label_line(Opt &, Line *line, std::string *statement);
void resolve_label_references(Opt &);
void merge_adjacent_labels(Opt &);
// The same merge, only where lines changed since the last one (see Chunk::merge_points).
void merge_labels_at_changes(Opt &);
void forget_merge_points(Chunk &);
void add_label_reference(Opt &, Line *line);
void remove_label_reference(Opt &, Line *line);
Line *delete_line(Opt &, Line *line);
Line *insert_line_after(Opt &, Line *after, Line *line);
Line *move_line_after(Opt &, Line *line, Line *after);
void append_line(Opt &, Line *line);
void append_label_to_chain(Opt &, Line *label);
void insert_label_in_chain(Opt &, Line *label, Line *after_label);  // null: at the head
// Records `line` as a reference of `label` (and links it when it is an instruction or .do line).
void attach_reference(Line *label, Line *line, bool link = true);
void unlink_label_from_chain(Opt &, Line *label);
// The label walk's record of a label joining or leaving the chain (driver.cpp).
void label_joins_walk(Chunk &, Line *label);
void label_leaves_walk(Chunk &, Line *label);
// Replaces an instruction by a new one parsed from "mnemonic operands"; keeps address and keep
// flag and re-links a branch. Returns the new line.
Line *replace_line(Opt &, Line *line, std::string_view statement);
// `to`, made anew from `from`'s text or a variant of it, reads what `from` was declared to read.
void carry_declared_uses(const Line *from, Line *to);
void write_line(Opt &, const Line *line, std::string *out);
// Whether the line copies sp, or an address computed from it, into another register (sp only as
// the base of a memory access does not count; a register list with sp read does).
bool hands_out_stack_address(const Line *line);
// Counts a line of the list again after it changed in place.
void recount_line(Chunk &, Line *line);
std::string line_statement(const Line *line);  // "mnemonic operands" of an instruction
void free_chunk(Opt &);

// ---------------------------------------------------------------------------------------------
// Flow (flow.cpp)

enum : unsigned { kNextNoFollow = 0x4000, kNextLabels = 0x8000, kNextStopAtLabel = 0x0001 };
Line *previous_instruction(Opt &, Line *line, bool collect);
Line *next_instruction(Opt &, Line *line, unsigned mode);
int push_label_predecessors(Opt &, Line *label_or_branch);
Line *pop_pending_label(Opt &, bool reset);
// 1 when every register and flag of mask is written before it is read on every path from the
// line (the line itself included).
int registers_dead_after(Opt &, Line *line, uint32_t mask);
int registers_dead_after_clean(Opt &, Line *line, uint32_t mask);
// Whole-function liveness in one backward pass: sets live_out of every instruction, with the
// same answers as registers_dead_after (dead after X <=> !(X->live_out & mask)). A pass that
// walks forward and changes only the line it stands on may keep using it for later lines.
void compute_liveness(Opt &);
void clear_label_marks(Opt &, unsigned marks);
// Sets kMarkWalk or kMarkLive on a label and lists it for the next clear.
inline void mark_label(Chunk &c, Line *label, uint16_t mark) {
  label->flags |= mark;
  const int k = mark == kMarkLive;
  if (label->mark_slot[k] >= 0) return;
  label->mark_slot[k] = static_cast<int32_t>(c.marked[k].size());
  c.marked[k].push_back(label);
}
void clear_pass_marks(Opt &);
// Returns whether any line's address or form differs from what the last estimate gave it.
bool estimate_addresses(Opt &);
Line *new_label_before(Opt &, Line *line, int reference_count);
// Whether a Thumb b (or a conditional branch, with short set) at `from` reaches `to` with the
// margin kept for the differences between the estimate and kyasm's final layout.
bool branch_reaches(int32_t from, int32_t to, bool conditional);
// Flags the line certainly writes (liveness kills only these; defs may name more).
uint32_t certain_defs(const Line *line);

// ---------------------------------------------------------------------------------------------
// Operand helpers (operands.cpp)

std::string_view next_operand(std::string_view text, size_t k = 0);
std::string_view operand(std::string_view text, int index);  // index-th top-level operand
// The top-level operands of a text, blanks cut. Up to eight stay inside the object, so the
// usual split (and a loop over it) allocates nothing.
class OperandList {
 public:
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const std::string_view *begin() const { return count_ > kInline ? spill_.data() : inline_; }
  const std::string_view *end() const { return begin() + count_; }
  const std::string_view &operator[](size_t i) const { return begin()[i]; }
  const std::string_view &front() const { return begin()[0]; }
  const std::string_view &back() const { return begin()[count_ - 1]; }
  operator std::vector<std::string_view>() const { return {begin(), end()}; }
  void push_back(std::string_view s);

 private:
  static constexpr size_t kInline = 8;
  std::string_view inline_[kInline];
  std::vector<std::string_view> spill_;
  size_t count_ = 0;
};
OperandList split_operands(std::string_view text);
// Compares two memory operands as text: the same base and symbol are compared by offset, any
// other pair counts as apart. Only for accesses already known to share their base; whether two
// accesses may touch the same memory is may_alias's question.
int operands_overlap(std::string_view a, int width_a, std::string_view b, int width_b);
bool is_number(std::string_view text);
bool is_thumb2_immediate(uint32_t value);
bool in_it_block(Opt &, Line *line);
bool substitute_operand(const Line *line, std::string_view old_text, std::string_view new_text,
                        std::string *statement);
bool same_first_operand(std::string_view a, std::string_view b);
long stack_offset(const Opt &, std::string_view memory_operand);
uint32_t first_dead_low_register(Opt &, Line *line, uint32_t mask);
// Reads a number with automatic base (0x, leading 0, else decimal) and optional sign; false when
// the text holds none.
bool read_number(std::string_view text, long *value, size_t *used = nullptr);

// ---------------------------------------------------------------------------------------------
// Predicates for the rules (predicates.cpp)

// The line must not be changed, deleted or moved: kept by a mark, outside a function, inside an
// IT block, or with an operand kyopt cannot read.
bool is_kept(const Line *line);
// Effects beyond registers and plain memory (svc, interrupt masks, barriers, hints): the line
// blocks deletion and motion of memory accesses across it.
bool has_side_effect(const Line *line);
// 1 when the flags of mask (N Z C V bits) are dead after the line.
bool flags_dead(Opt &, Line *line, uint32_t flag_mask = kEffFlags);
// Whether memory access a may touch what b touches (either a store, load or call). Calls and
// side effects touch everything; two plain accesses are apart only when proved so.
bool may_alias(Opt &, const Line *a, const Line *b);
// Whether kyasm accepts the line on ARMv6-M (mnemonic and operand form).
bool is_m0_form(const Line *line);

// ---------------------------------------------------------------------------------------------
// Memory values (memory_values.cpp), shared by the rules that reuse a loaded or stored value

// The memory operand of a load or store ("[...]", with a trailing "!"); empty for any other line
// and for register lists.
std::string_view memory_operand(const Line *access);
// The registers the address of a load or store reads (base and index); 0 for other lines.
uint32_t address_registers(const Line *access);
// Whether the memory value that `access` (a load or store) read or wrote is still the same, at
// the same address, after line l: false when l calls, has a side effect or an unreadable
// operand, writes a register of the address, or stores where may_alias cannot prove it apart.
bool memory_value_survives(Opt &, const Line *access, const Line *l);

// Every path into a line, walked backward once (previous_instruction with collect and the
// single-reference walk). A path ends where the rule accepts a line (next_path continues with
// the next queued one), where it runs out (back returns null: the rule's proof fails) or where
// it meets a label the walk has passed already (back returns null with joined() set: what lies
// behind is walked by another path, so this one is covered). No line is walked twice.
class PathWalk {
 public:
  PathWalk(Opt &, Line *from);
  ~PathWalk();
  PathWalk(const PathWalk &) = delete;
  PathWalk &operator=(const PathWalk &) = delete;
  Line *back(Line *p);
  bool joined() const { return joined_; }
  bool others_queued() const;
  // The first line of the next queued path (the referring branch, or for a jump-table entry the
  // instruction before the table); null when none is left.
  Line *next_path();
  // Whether the label was passed by the walk (a branch to it leads into the walked region).
  static bool passed(const Line *label) { return label && (label->flags & kMarkWalk); }

 private:
  Opt &o_;
  bool joined_ = false;
};

// ---------------------------------------------------------------------------------------------
// Whole-function passes (passes.cpp) and driver (driver.cpp)

int pass_flag_forms(Opt &);      // S0
int pass_static_base(Opt &);     // G0
int pass_literal_pools(Opt &);   // F2
void schedule_loads(Opt &);      // P2
// Rewrites the code generator's non-ARMv6-M forms (mov rX,#n, three-operand add/sub with an
// immediate, ror) in M0 mode; false with o.error set when a line has no valid form.
bool lower_m0_forms(Opt &);
// M0 mode: jumps that pools and lowered lines pushed out of reach become bl (error where lr is
// not saved); false with o.error set.
bool keep_branches_in_reach(Opt &);

void parse_disable_codes(Opt &);
bool rule_disabled(const Opt &, const char *code);
int read_function(Opt &, const std::vector<std::string_view> &lines, size_t *pos);
bool optimize_function(Opt &);
void write_function(Opt &);
void write_option_info(Opt &, std::string *out);
// The whole run on a text in memory: false with o.error set on a fatal condition.
bool optimize_text(Opt &, std::string_view input);

}  // namespace kyopt
