// kyasm: the assembler's state and the services its parts share.
//
// One AsmState holds everything of a run: options, the pass loop's flags, the lexer, the symbol
// table, the keyword table, the sections with their bytes and relocations, the input stack, the
// error recorder and the places where macros, conditionals, debug records and the listing keep
// their state. Every pass and handler takes it by reference.
//
// Section identities: a section is known by its creation number (`id`, 1, 2, ...) for the whole
// source; `ExprValue::section` and `AsmSymbol::section` hold that id (0 = absolute or undefined).
// The object's section numbers (`AsmSection::number`) are given after pass 0 and used only when
// relocation records and the object are written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assembler/conditional.h"
#include "formats/object_file.h"
#include "rtlib/rtlib.h"

struct AsmState;
struct Keyword;
struct MacroCall;  // one macro expansion or repeat (macro code)

// ---------------------------------------------------------------------------------------------
// Options (the command line; Int rows are 0 or 1 unless stated)

struct AsmOptions {
  int absolute = 0;           // -a
  int no_branch_opt = 0;      // -b
  int cross_reference = 0;    // -c
  StringList definitions;     // -d name[=value]
  const char *error_file = nullptr;    // +e
  int formfeed = 0;           // -ff
  int force_title = 0;        // -ft
  int fill_byte = 0;          // -f#
  int eclipse = 0;            // -ge
  const char *header_file = nullptr;   // -h
  StringList include_dirs;    // -i (then rebuilt with KYLIB into include_search)
  int listing = 0;            // -l
  const char *listing_file = nullptr;  // +l
  int make_deps = 0;          // -md
  int label_public = 0;       // -mi
  int old_syntax = 0;         // -m
  const char *output_file = nullptr;   // -o
  int equates_public = 0;     // -pe
  int keep_locals = 0;        // -pl
  int all_public = 0;         // -p
  int suppress_info = 0;      // -si
  int undefined_in_listing = 0;  // -u
  int verbose = 0;            // -v
  const char *verilog_file = nullptr;  // +v (hidden)
  int debug_no_path = 0;      // -xp
  int debug_full = 0;         // -xx
  int debug_lines = 0;        // -x
};

// ---------------------------------------------------------------------------------------------
// Expressions

enum ExprKind : uint8_t {
  expr_absolute = 0,
  expr_relocatable = 1,
  expr_byte = 2,  // relocatable byte (zero page)
  expr_long = 3,  // relocatable long
};
constexpr uint8_t expr_kind_mask = 0x03;
constexpr uint8_t expr_physical = 0x10;  // plow, phigh
constexpr uint8_t expr_high = 0x40;      // high, phigh
constexpr uint8_t expr_page = 0x80;      // page

struct AsmSymbol;

struct ExprValue {
  int32_t value = 0;
  AsmSymbol *symbol = nullptr;  // the symbol named (an alias's target), or none
  uint16_t section = 0;         // section id, 0 = absolute or undefined
  uint8_t flags = 0;            // kind | selections

  bool absolute() const { return (flags & expr_kind_mask) == expr_absolute; }
  bool relocatable() const { return !absolute(); }
};

// ---------------------------------------------------------------------------------------------
// Symbols

// AsmSymbol::kind bits.
enum SymbolKind : uint16_t {
  symk_option = 0x001,     // from -d, kept between sources
  symk_set = 0x002,        // set symbol (may be redefined)
  symk_register = 0x004,   // register name (value = register number)
  symk_tested = 0x008,     // tested by ifdef/ifndef while undefined
  symk_alias = 0x010,      // equ of a symbol whose section is not known yet
  symk_bucket_last = 0x020,
  symk_debug = 0x040,      // defined in a debug-like section
  symk_numeric_local = 0x080,  // 10$ and the like
  symk_bit = 0x100,        // value = byte address * 8 + bit
  symk_lit = 0x200,        // lit text (in `text`)
};

struct AsmSymbol {
  std::string name;
  AsmSymbol *target = nullptr;   // alias target
  std::string text;              // lit text
  std::vector<uint32_t> uses;    // running line counts of the uses (cross reference)
  std::string file;              // file of the definition or of the first use
  uint32_t number = 0;           // relocation index (publics: sections + 1, ...)
  uint32_t line_count = 0;       // running line count at the definition
  uint32_t size = 0;             // bytes reserved after the label (-x)
  int32_t def_line = 0;          // definition line, -1 after a multiple definition, 0 undefined
  int32_t first_use_line = 0;
  uint32_t scope = 0;            // numeric local labels: the scope they belong to
  uint16_t kind = 0;
  int32_t value = 0;
  uint8_t flags = 0;             // objfile::sym_* flags
  uint16_t section = 0;          // section id, 0 absolute or undefined
  uint8_t bucket = 0;            // hash bucket (object symbol order)
  bool late = false;             // created after the symbols were numbered (no index)
  // Labels: the pass that last defined it and the section instance it lies in (abs ones too),
  // so that a use ahead of its definition can be corrected by how far that section has moved.
  int label_pass = -1;
  uint16_t label_home = 0;
  // Labels: the layout event of its last definition, and the pass that recorded it.
  int layout_pass = -1;
  uint32_t layout_event = 0;

  bool defined() const { return flags & objfile::sym_defined; }
  bool is_public() const { return flags & objfile::sym_public; }
};

// Hash of names for the lookup indexes; transparent, so a lookup by string_view needs no copy.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct NameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

// Symbol table: one list whose order (bucket runs, newest bucket first, creation order inside
// a bucket) is the object's symbol order, and a hash index for lookups.
struct SymbolTable {
  std::deque<AsmSymbol> storage;                     // stable addresses
  std::vector<std::vector<AsmSymbol *>> buckets;     // 256 runs, in creation order
  std::vector<uint8_t> bucket_order;                 // buckets by first use, oldest first
  // Lookup index: open addressing with linear probing over a power-of-two table kept at most
  // half full; a slot holds the key's hash (numeric locals: name and scope) and the symbol.
  struct Slot {
    uint64_t hash = 0;
    AsmSymbol *symbol = nullptr;
  };
  std::vector<Slot> slots;
  size_t slots_used = 0;
  // Names of up to 8 characters (registers above all, and short labels) packed into a word, in
  // a small direct-mapped cache in front of the index: most operands are such names, and a
  // symbol, once made, keeps its name for the whole source. As many entries as index slots
  // (emptied when the index grows); an entry is picked by the top bits of the key's product.
  struct ShortName {
    uint64_t key = 0;
    AsmSymbol *symbol = nullptr;
  };
  std::vector<ShortName> short_names;
  int short_shift = 64;
};

// ---------------------------------------------------------------------------------------------
// Sections

enum SectionState : uint16_t {
  secst_debug = 0x01,     // debug-like: .debug, .info.
  secst_written = 0x02,   // received bytes or space, or a symbol needs it
  secst_closed = 0x04,    // replaced by a later `new` instance in this pass
  secst_new = 0x08,       // instance opened by `new` in pass 0, not yet reached in this pass
  secst_reached = 0x10,   // such an instance reached in this pass
};

struct AsmSection {
  uint8_t attributes = 0;      // objfile::sec_* bits
  std::string name;            // at most 14 characters
  uint16_t state = 0;
  uint16_t id = 0;             // creation number
  uint16_t number = 0;         // object section number (0 = not written)
  uint32_t location = 0;       // next offset; the size at the end of a pass
  uint32_t reloc_position = 0; // offset up to which the relocation stream has advanced
  uint32_t base = 0;           // org address of an abs section
  std::string data;
  std::string relocations;
  uint32_t saved_location = 0; // location of the previous pass (for listing/debug uses)
  // How far the labels defined so far in this pass moved from the previous pass (the last one's
  // move): a label not reached yet is most likely to have moved by as much.
  int32_t shift = 0;
};

// ---------------------------------------------------------------------------------------------
// Layout of a pass
//
// A pass records, per section in source order, the places whose size or address matters to
// the layout: labels, conditional branches that may still take their long form, alignment
// padding, `org`, and literal pool words. Between passes these events are settled in memory to
// a fixed point (the bytes between two events keep their size), so that the next full pass
// starts from the final addresses instead of growing a few branches per pass.

enum LayoutKind : uint8_t { layout_label, layout_branch, layout_align, layout_org, layout_literal };

// How a kind of growable branch is sized: the short form reaches reach_low..reach_high from its
// address plus pc_offset; out of reach it grows to grown_size bytes.
struct LayoutBranchRule {
  uint8_t short_size = 0;
  uint8_t grown_size = 0;
  uint8_t pc_offset = 0;
  int32_t reach_low = 0, reach_high = 0;
};

// One event; kept small, as a pass records one for about every fourth line of compiled code.
struct LayoutEvent {
  uint32_t start = 0;           // address (location plus base) before it, in the recording pass
  uint32_t position = 0;        // address before it in the layout being settled
  // align: the boundary; org: the address after it in the recording pass; branch: its site;
  // literal: its entry
  uint32_t arg = 0;
  int32_t addend = 0;           // branch: target address minus the label's
  AsmSymbol *symbol = nullptr;  // label; branch: its target label
  uint16_t section = 0;         // section id
  uint8_t kind = 0;             // LayoutKind
  uint8_t size = 0;             // literal: its bytes; branch: its bytes in the layout being settled
  uint8_t recorded = 0;         // branch: its bytes in the recording pass
  uint8_t rule = 0;             // branch: index into LayoutRecord::rules
};

struct LayoutRecord {
  std::vector<LayoutEvent> events;
  std::vector<LayoutBranchRule> rules;
  int pass = -1;  // the pass that recorded the events
};

// ---------------------------------------------------------------------------------------------
// Keywords: directives, instructions and macros

using DirectiveHandler = void (*)(AsmState &as, const Keyword &kw, const char *label,
                                  int label_length);

enum KeywordFlag : uint8_t {
  kw_directive = 0x01,
  kw_needs_label = 0x02,   // the label is the operand, not a symbol
  kw_instruction = 0x04,
  kw_macro = 0x08,
  kw_ends_body = 0x10,     // endm, endr
  kw_not_listed = 0x20,
  kw_while_skipping = 0x40,
  kw_debug = 0x80,
};

struct Keyword {
  std::string name;                  // lower case; empty once a macro is disabled
  DirectiveHandler handler = nullptr;  // directives
  int row = -1;                      // instructions: index of the first row (cpu)
  uint8_t type = 0;                  // passed to the handler; macros: 1 = replaced a keyword
  uint8_t flags = 0;
  Keyword *hidden = nullptr;         // macros: the keyword this one replaced
  // Macros: the recorded body lines (with their newline) and the named parameters.
  std::vector<std::string> body;
  std::vector<std::string> params;
  bool named_params = false;
};

// A keyword every source starts with (a directive, a target's mnemonic), as a table gives it.
struct KeywordRow {
  std::string_view name;  // lower case
  DirectiveHandler handler;
  int row;
  uint8_t type;
  uint8_t flags;
};

// A table of built-in keywords, read row by row through `row_at` (0 <= index < count).
struct KeywordSource {
  int count;
  KeywordRow (*row_at)(int index);
};

struct KeywordTable {
  std::deque<Keyword> storage;
  std::unordered_map<std::string, Keyword *, NameHash, NameEqual> index;  // the visible entry of each name
  // The built-in keywords stay in their tables: one enters `storage` and `index` when a source
  // first names it, so that a run pays for the keywords it uses rather than for the whole
  // language at every start. Their rows are found through an open-addressing index of row
  // references ((source << 16 | row) + 1; 0 is empty), made at the first lookup.
  std::vector<KeywordSource> sources;
  std::vector<uint32_t> source_rows;
  // Every statement looks its first word up: names of up to 8 characters, lowered and packed
  // into a word, are answered (found or not) from a direct-mapped cache. Any change of the
  // index starts a new generation, which empties the cache.
  struct CachedName {
    uint64_t key = 0;
    uint32_t generation = 0;
    Keyword *keyword = nullptr;
  };
  std::vector<CachedName> cache;  // a power of two of entries, picked by the top bits
  int cache_shift = 64;
  uint32_t generation = 1;
};

// ---------------------------------------------------------------------------------------------
// Lexer

enum Token : uint8_t {
  tok_end,        // end of statement: NUL, newline, CR, ';' or "//"
  tok_empty,      // nothing recognisable
  tok_comma, tok_colon, tok_hash, tok_lparen, tok_rparen, tok_lbracket, tok_rbracket,
  tok_lbrace, tok_rbrace, tok_at, tok_dollar, tok_percent, tok_star,
  tok_string, tok_number, tok_symbol, tok_register,
  tok_page, tok_high, tok_low, tok_strlen, tok_phigh, tok_plow,
  // operators
  tok_plus, tok_minus, tok_slash, tok_shl, tok_shr, tok_lt, tok_le, tok_gt, tok_ge,
  tok_eq,  // "==" or "="
  tok_ne,  // "!=" or "<>"
  tok_amp, tok_caret, tok_bar, tok_andand, tok_oror, tok_tilde, tok_not,
};

struct LexerState {
  const char *p = nullptr;         // the line pointer
  Token pushed[5];
  int pushed_count = 0;
  const char *literal_stack[5];    // saved line pointers of embedded lit texts
  int literal_depth = 0;
  std::string last_string;         // at most 256 characters
  int32_t last_number = 0;
  AsmSymbol *last_symbol = nullptr;
  int last_register = 0;
  int radix = 10;
  bool define_mode = false;        // skip C integer suffixes (#define values)
  int depth = 0;                   // nesting of primaries being evaluated
};

// ---------------------------------------------------------------------------------------------
// Source input

struct FileRecord {
  std::string name;    // as opened (after the include search)
  uint32_t line = 0;   // line counter
};

// An open source or include file, read in large blocks (source_input.cpp owns it).
struct SourceStream;
// State that only the macro code (macro_directives.cpp) and the listing code (listing.cpp)
// look into.
struct MacroPrivate;
struct ListingPrivate;

struct InputFrame {
  char kind = 'F';                 // 'F' file, 'M' macro expansion
  int record = -1;                 // file record to return to
  SourceStream *file = nullptr;
  MacroCall *macro = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Debug records (made by the debug directives and -x; written by the object writer)

struct AsmDebugRecord {
  uint32_t value = 0;
  uint8_t kind = 0;
  uint16_t section = 0;  // section id
  std::string text;
};

// ---------------------------------------------------------------------------------------------
// Listing line modes

enum ListMode : uint8_t { list_plain, list_address, list_value };

// Listing state bits.
enum ListingBits : uint8_t {
  listing_open = 1,       // the listing file is open and this pass writes it
  listing_expansion = 2,  // the current line comes from a macro expansion
  listing_suppress = 4,   // do not list this line
  listing_stopped = 8,    // nol, or a label moved in this pass
};

// ---------------------------------------------------------------------------------------------
// The state of a run

struct AsmState {
  AsmOptions opt;
  StringList *include_search = nullptr;  // -i then KYLIB directories (path files expanded)

  // Target (set by init_target)
  uint8_t processor_type = objfile::processor_cortex_m;
  uint8_t processor_variant = 0;
  int listing_bytes = 4;
  uint8_t default_section_attributes = 0;  // attributes every new `section` starts from

  // Pass loop
  int pass = 0;
  bool label_moved = false;
  int error_count = 0;        // of the current source
  bool deferred_listing = false;
  uint32_t lines_previous_pass = 0;

  // Names of the current source
  std::string source_name;
  std::string object_name;
  std::string listing_name;
  std::string date_text;      // 17 characters, set when the first source starts

  // Symbols and keywords
  SymbolTable symbols;
  KeywordTable keywords;
  uint32_t local_scope = 0;   // numeric local label scope
  bool symbols_numbered = false;

  // Sections
  std::vector<std::unique_ptr<AsmSection>> sections;  // creation order
  AsmSection *current = nullptr;
  std::vector<AsmSection *> save_stack;
  // Instances of each section name in creation order, and per name the position before which
  // every instance is closed in this pass (instances close front to back).
  std::unordered_map<std::string, std::vector<AsmSection *>, NameHash, NameEqual> section_index;
  std::unordered_map<std::string, size_t, NameHash, NameEqual> section_open_from;
  std::vector<uint16_t> section_number_map;  // -m: section number -> id (0 unassigned), 256
  int new_requests = 0;       // `new` requests in this pass
  int new_since_honoured = 0;
  int group_divisor = 0;      // honour every k-th `new` (0: every one)
  // offset block: a nameless bss+abs pseudo-section
  bool in_offset = false;
  AsmSection offset_section;
  AsmSection *offset_return = nullptr;

  // Lexer
  LexerState lex;

  // Statement state
  char suffix[3] = {0, 0, 0};  // keyword suffix ("w", "n", ...)
  const char *label = nullptr;
  int label_length = 0;
  bool label_public_mark = false;  // -mi ':' on this statement
  bool statement_in_debug = false;
  ListMode list_mode = list_plain;
  bool doubled_backslash = false;  // macro line with "\\": skip replacing macros in lookup
  AsmSymbol *last_label = nullptr;  // for ds/dc/do sizes with -x
  const char *line_text = nullptr;  // the statement's whole line
  std::string replaced_line_text;   // what the listing shows in place of the line, when not the source
  bool line_from_macro = false;

  // Source input
  std::vector<FileRecord> file_records;
  std::vector<InputFrame> input_stack;
  int current_record = -1;        // index into file_records, -1 none
  SourceStream *current_file = nullptr;
  MacroCall *current_macro = nullptr;
  bool end_requested = false;
  size_t record_cursor = 0;       // later passes: next file record to reuse
  bool line_has_nul = false;      // the line just read held a NUL byte
  uint32_t running_lines = 0;
  // The -x file macro's expansion: its lines are read but not counted, as the reader never
  // wrote them (listing and cross reference number the source's own lines).
  MacroCall *hidden_macro = nullptr;
  uint32_t hidden_lines = 0;
  std::string line_buffer;
  // #line / .sfile mapping
  bool mapping_set = false;
  std::string mapped_file;
  int64_t mapped_offset = 0;
  // -md
  std::vector<std::string> dependency_names;
  int dependency_column = 0;
  // .source interleave
  std::FILE *source_file = nullptr;
  std::string source_path;
  long source_lines_read = 0;
  long source_next = 0;
  long source_remaining = 0;
  long source_last_first = -1, source_last_last = -1;

  // Macros and conditionals (their code keeps its state here)
  bool recording_body = false;   // a macro or repeat body is being recorded
  bool expansion_active = false;
  ConditionalStack conditionals;
  std::shared_ptr<MacroPrivate> macro_state;           // private state of the macro code
  std::shared_ptr<ListingPrivate> listing_state_data;  // private state of the listing code

  // Debug records
  std::vector<AsmDebugRecord> debug_records;
  size_t debug_cursor = 0;
  int debug_state = 0;            // 0 compare, 1 difference seen, 2 rebuild

  // Listing
  int listing_state = 0;          // ListingBits
  bool clist = false, dlist = false, mlist = false;
  uint32_t list_address = 0;
  std::vector<uint8_t> list_bytes;
  bool list_instruction = false;  // bytes of this line are instruction halfwords
  std::FILE *listing = nullptr;
  std::FILE *verilog = nullptr;
  int page_length = 66;

  // Error recorder
  std::FILE *error_stream = stderr;
  bool error_pending = false;
  bool pending_repeat = false;   // a pass-0 message repeated into a later listing only
  std::string pending_message;
  std::string pass_diagnostics;  // this pass's messages, written when the pass is final
  int pass_errors = 0;           // errors recorded in this pass
  // Running line counts of this pass's messages, and of those of the last pass that reported:
  // the listing pass repeats those, and reports only what no earlier pass could find (a C
  // source for .source is only opened while the listing is written).
  std::vector<uint32_t> pass_error_lines;
  std::vector<uint32_t> reported_error_lines;

  // Layout events of the last pass (settled between passes)
  LayoutRecord layout;

  // Object contents
  std::string info_text;          // .info. lines are written into the .info. section
};

// ---------------------------------------------------------------------------------------------
// Services of the core

// Errors (error recorder). report_error keeps the first message of a statement (not in pass 0);
// report_error_now records in pass 0, for the messages that must be reported there; in later
// passes such a message only goes into the listing, so that it is reported once.
// `format` is one of the message texts; "%.*s" takes (length, text), "%s" takes text.
void report_error(AsmState &as, const char *format, int length = 0, const char *text = nullptr);
void report_error_now(AsmState &as, const char *format, int length = 0, const char *text = nullptr);
// Prints and counts the pending message (end of statement); 1 when one was pending.
int flush_error(AsmState &as);
// "#error kyasm name:0 " (or "name:1 " with -ge) for messages about a whole file.
void print_file_prefix(AsmState &as, const char *name);
// Writes a message directly in the "#error" form with a file and line, counting one error.
void report_direct(AsmState &as, const std::string &file, long line, const std::string &message);

// Marks that a label moved in this pass (never in pass 0); stops the listing for the pass.
void set_label_moved(AsmState &as);
// Whether a label (or relocatable equ, or literal) that changed in this pass asks for another.
bool label_moves_count(const AsmState &as);

// Lexer and expressions
void reset_lexer(AsmState &as, const char *line);
Token next_token(AsmState &as);
void push_back_token(AsmState &as, Token t);
bool require_token(AsmState &as, Token t);  // false (and "syntax error") when another came
const char *scan_name(AsmState &as, bool macro_mode);  // start or null; moves as.lex.p
void eval_expression(AsmState &as, ExprValue *out);
bool fits_byte(const ExprValue &v);
// True when the statement has ended (next token is tok_end; it stays pending).
bool at_statement_end(AsmState &as);

// Symbols
AsmSymbol *lookup_symbol(AsmState &as, std::string_view name);
AsmSymbol *find_symbol(AsmState &as, std::string_view name);  // no creation
void record_use(AsmState &as, AsmSymbol *sym);
void for_each_symbol(AsmState &as, void (*fn)(AsmState &, AsmSymbol *, void *), void *ctx);
std::vector<AsmSymbol *> symbols_in_order(const AsmState &as);
bool is_numeric_local_name(std::string_view name);

// Keywords
Keyword *add_keyword(AsmState &as, std::string_view name, uint8_t type, uint8_t flags,
                     DirectiveHandler handler, int row = -1);
// Adds a table of built-in keywords at start-up, before the first lookup. A later row of a name
// hides an earlier one, in one table and across tables, as entries of add_keyword would.
void add_keyword_source(AsmState &as, KeywordSource source);
Keyword *find_keyword(AsmState &as, std::string_view name);

// Sections and emission
AsmSection *section_by_id(AsmState &as, uint16_t id);
AsmSection *find_section(AsmState &as, std::string_view name, bool create);
bool is_debug_section(const AsmSection *s);
uint32_t current_address(AsmState &as);  // location + base of the current section
void emit_byte(AsmState &as, uint8_t byte);
void emit_halfword(AsmState &as, uint16_t value);
void emit_value16(AsmState &as, const ExprValue &v, bool byte_field);
void emit_value32(AsmState &as, const ExprValue &v);
// Appends skips and one record to the current section's relocation stream (passes > 0, not
// bss). code may be objfile::rc_extended with ext (and the addend taken from v.value).
void put_relocation(AsmState &as, uint8_t code, bool pcrel, uint8_t ext, const ExprValue &v);
void leave_offset_block(AsmState &as);
// Layout recording (passes after 0, outside offset blocks). layout_fill is called after an
// alignment (kind layout_align, arg the boundary) or `org` (layout_org) padded from `start`.
void record_layout_label(AsmState &as, AsmSymbol *sym, uint32_t address);
void record_layout_fill(AsmState &as, LayoutKind kind, uint32_t start, uint32_t arg);
void record_layout_literal(AsmState &as, uint32_t entry, uint32_t address, uint8_t size);
// A branch (its site) of `size` bytes at `address` to target + addend, sized by `rule`.
void record_layout_branch(AsmState &as, uint32_t site, uint32_t address, uint8_t size, AsmSymbol *target,
                          int32_t addend, const LayoutBranchRule &rule);
void info_text(AsmState &as, std::string_view text);  // appends to .info. ('\n' -> NUL)

// Source input
bool open_input_file(AsmState &as, const char *name);
bool read_source_line(AsmState &as, std::string *line);
void push_macro_input(AsmState &as, MacroCall *call);  // makes an expansion the current input
long current_line(const AsmState &as);
const char *current_file_name(const AsmState &as);
// File and line for messages (a #line/.sfile mapping applied).
void message_position(const AsmState &as, std::string *file, long *line);

// Statements
void process_statement(AsmState &as, const char *line);

// ---------------------------------------------------------------------------------------------
// Hooks the core calls into the macro, conditional, debug and listing code (defined in those
// parts' own files).

// Macros
bool macro_next_line(AsmState &as, MacroCall *call, std::string *line);  // false: expansion over
void call_macro(AsmState &as, const Keyword &kw);
void record_macro_line(AsmState &as, const Keyword *kw, const char *line);
void reset_macro_state(AsmState &as);   // start of every pass
void build_file_macro(AsmState &as);    // start-up with -x
// Debug records with -x and the record list
void debug_begin_pass(AsmState &as);    // every pass: record list; with -x the file macro call
void debug_line_record(AsmState &as);   // before every instruction with -x
void debug_stretch_end(AsmState &as);   // before a section change with -x
void debug_stretch_start(AsmState &as); // after a section change with -x
void debug_end_pass(AsmState &as);      // end of pass with -x
// Listing
bool reserve_source_outputs(AsmState &as);  // start of a source: object, listing, verilog file
void open_listing(AsmState &as);        // start of every pass
void close_listing(AsmState &as);       // end of a source (cross reference)
void list_line(AsmState &as, ListMode mode);
void list_expanded_error(AsmState &as, const std::string &message);  // "--- (expanded) ---"
void list_error(AsmState &as, const std::string &message);  // "******** ERROR:  " line
void write_verilog(AsmState &as, const char *text);
