// The C front end of kyparse: names, constants, symbols, types and expression trees, and the
// interfaces between the lexer, the declaration and expression parsers, the typing and folding
// operations, initializers and known values.
//
// All front-end state lives in one `Front` record. The preprocessor side of the parser owns
// the options and the diagnostic stream; it fills `Front::opt` and the hooks before parsing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "parser/parser.h"

struct type_node;
struct symbol_node;
struct tree_node;
struct Front;
struct FunctionState;

// ---------------------------------------------------------------------------------------------
// Type codes (bit 0 unsigned, bit 1 bit-field, high nibble the kind)

enum : int {
  T_CHAR = 0x10, T_UCHAR = 0x11, T_CHARBF = 0x13,
  T_SHORT = 0x20, T_USHORT = 0x21, T_SHORTBF = 0x23,
  T_INT = 0x30, T_UINT = 0x31, T_INTBF = 0x33,
  T_LONG = 0x40, T_ULONG = 0x41, T_LONGBF = 0x43,
  T_FLOAT = 0x58, T_DOUBLE = 0x5C,
  T_STRUCT = 0x60, T_UNION = 0x64, T_ENUM = 0x68, T_VOID = 0x70,
  T_POINTER = 0x80, T_ARRAY = 0x84, T_FUNCTION = 0x88,
  T_PERMANENT = 0x100,  // new_type: allocate outside the recycled chain
};

inline bool is_integer_code(int c) { return c <= 0x4B; }
inline bool is_floating_code(int c) { return c >= 0x50 && c <= 0x5F; }
inline bool is_bitfield_code(int c) { return c <= 0x4B && (c & 2); }
inline bool is_unsigned_code(int c) { return c <= 0x4B && (c & 1); }

// Space word bits
enum : unsigned {
  SP_CONST = 0x8000, SP_VOLATILE = 0x4000, SP_CLASS = 0x3000,
  SP_TINY = 0x1000, SP_NEAR = 0x2000, SP_FAR = 0x3000,
  SP_FUNCTION = 0x0800, SP_NOSTACK = 0x0400, SP_INLINE = 0x0200, SP_PACKED = 0x0100,
  SP_USER = 0x00FF,
};

// ---------------------------------------------------------------------------------------------
// Interned names: one copy per distinct identifier, so names compare by identity.

struct Name {
  std::string text;
  bool declared = false;  // a symbol of this name was made at least once
  // The newest file-scope symbol of this name: lookups at file scope go straight to it
  // instead of walking every global (see find_global).
  mutable symbol_node *global = nullptr;
  int length() const { return static_cast<int>(text.size()); }
};

// Constant pool entry: string literal bytes or an 8-byte double.
struct PoolEntry {
  const std::string *owner = nullptr;  // constant section in force when made (null: default)
  int use_count = 0;
  int label = 0;
  std::string bytes;
};

using Position = PositionRecord;

// ---------------------------------------------------------------------------------------------
// Types

struct type_node {
  type_node *link = nullptr;
  type_node *subtype = nullptr;
  int code = 0;
  unsigned extra = 0;           // declarator bookkeeping; bit 1 = function has a prototype
  unsigned space = 0;           // pointer: its space word
  uint32_t count = 0;           // array: element count (0 unknown)
  int bit_offset = 0;           // bit-field
  int bit_width = 0;            // bit-field
  symbol_node *params = nullptr;  // function: parameter list
  symbol_node *tag = nullptr;     // structure, union, enumeration: tag symbol
  symbol_node *members = nullptr; // structure, union, enumeration: members (null: incomplete)
  uint32_t size = 0;              // structure or union: size in bytes
  bool flexible = false;          // structure ends in a flexible array member
};

enum : unsigned { TX_PROTOTYPE = 1, TX_OLD_STYLE = 2, TX_FROM_TYPEDEF = 4, TX_DEFINING = 8 };

// ---------------------------------------------------------------------------------------------
// Symbols

enum : int {
  SC_NONE = 0, SC_ALIAS = 5, SC_AUTO = 128, SC_EXTERN = 139, SC_REGISTER = 146, SC_STATIC = 151,
  SC_TYPEDEF = 154, SC_INLINE = 93,
  SC_MEMBER = 200, SC_ENUMERATOR = 201, SC_TAG = 202, SC_PARAMETER = 203, SC_SPACE = 204,
  SC_LABEL = 205,
};

enum : uint32_t {
  SF_USED = 0x02, SF_FILE_SCOPE = 0x04, SF_ADDRESS_INTERNAL = 0x10, SF_WRITTEN = 0x20,
  SF_HIDDEN = 0x40, SF_SHARED = 0x80, SF_IMPLICIT = 0x100, SF_HAS_INIT = 0x200,
  SF_ADDRESS_TAKEN = 0x400, SF_UNDECLARED = 0x800, SF_ASSIGNED = 0x4000,
  SF_EXPLICIT_SIGNED = 0x8000,
  // Use marks for the debug tables' used-name lists: a function body named the symbol (first:
  // an object or a local; second: a file-scope function). The writer clears them.
  SF_USE_FIRST = 0x1000000, SF_USE_SECOND = 0x2000000,
};

struct symbol_node {
  symbol_node *next = nullptr;
  symbol_node *file_next = nullptr;
  type_node *type = nullptr;
  const Name *name = nullptr;
  int storage = 0;
  uint32_t flags = 0;
  unsigned space = 0;
  int label = 0;
  long line = 0;
  long use_line = 0;
  int use_column = 0;
  int32_t value = 0;
  uint32_t assign_stamp = 0;
  uint32_t previous_assign_stamp = 0;
  uint32_t declared_stamp = 0;  // the assignment stamp when it was declared
  tree_node *init_list = nullptr;  // const object: its folded initializer values
  // Function bodies (statements.h)
  uint32_t use_count = 0;           // uses weighted by loop depth (1 + 2 x depth each)
  symbol_node *reg_copy = nullptr;  // register copy <-> the symbol it copies
  void *data = nullptr;             // label: its statement; case cell: the labelled statement
};

// ---------------------------------------------------------------------------------------------
// Expression trees

enum : int {
  OP_LEAF = 0, OP_COMMA = 1, OP_COND = 9, OP_POSTINC = 14, OP_POSTDEC = 15, OP_ARG = 25,
  OP_CAST = 26, OP_CALL = 27, OP_NEG = 34, OP_DEREF = 35, OP_ADDR = 40, OP_NOT = 61,
  OP_COMPL = 62, OP_DIV = 68, OP_MOD = 69, OP_SHL = 70, OP_SHR = 71, OP_XOR = 73, OP_OR = 74,
  OP_LT = 75, OP_GE = 76, OP_GT = 77, OP_LE = 78, OP_EQ = 79, OP_NE = 80,
  OP_ADD_ASSIGN = 81, OP_SUB_ASSIGN = 82, OP_MUL_ASSIGN = 83, OP_DIV_ASSIGN = 84,
  OP_MOD_ASSIGN = 85, OP_SHL_ASSIGN = 86, OP_SHR_ASSIGN = 87, OP_AND_ASSIGN = 88,
  OP_XOR_ASSIGN = 89, OP_OR_ASSIGN = 90, OP_ANDAND = 91, OP_OROR = 92, OP_ASSIGN = 95,
  OP_ADD = 97, OP_SUB = 98, OP_MUL = 99, OP_AND = 104,
  // Initializer value lists only
  OP_GROUP = 132, OP_PAD = 112,
};

enum : uint8_t {
  LF_OBJECT = 0x01, LF_SYMBOL = 0x02, LF_POOLED = 0x04, LF_INIT_STORE = 0x08,
  LF_ZERO_DIVIDE = 0x20, LF_ZERO_MODULUS = 0x40,
};

enum : uint16_t {
  NF_CONVERTED = 0x01, NF_TRUE_ON_ENTRY = 0x02, NF_VALUE_ONLY = 0x04, NF_UNION_MEMBER = 0x08,
  NF_VARARGS = 0x10, NF_OVERLAID = 0x20, NF_TAIL_CALL = 0x40, NF_NOT_CONSTANT = 0x80,
  // a constant that stands for what an object holds (a const object's initializer, a string's
  // character, a variable's known value): a comparison treats it as it would the object
  NF_OBJECT_VALUE = 0x100,
};

struct tree_node {
  tree_node *link = nullptr;
  type_node *type = nullptr;
  uint32_t use_set = 0;
  uint32_t def_set = 0;
  tree_node *left = nullptr;       // first operand
  symbol_node *sym = nullptr;      // symbol leaf
  PoolEntry *pool = nullptr;       // pooled-constant leaf
  Position *pos = nullptr;         // marked zero divisor: where the division was built
  int32_t value = 0;               // leaf value or offset
  tree_node *middle = nullptr;     // ?: the operand used when true; known-value list: next cell
  tree_node *right = nullptr;      // second operand
  uint8_t leaf_flags = 0;
  uint32_t extent = 0;             // initializer lists: byte size of a group / pad / string
  uint16_t node_flags = 0;
  int op = 0;
};

inline bool has_right_operand(int op) { return (op & 0x40) != 0; }
inline bool is_unary_code(int op) { return (op & 0x60) == 0x20; }
inline bool is_relation(int op) { return op >= OP_LT && op <= OP_NE; }
inline bool is_compound_assignment(int op) { return op >= OP_ADD_ASSIGN && op <= OP_OR_ASSIGN; }
inline int negated_relation(int op) { return ((op - 1) ^ 1) + 1; }
inline int compound_of(int op) { return (op & ~0x20) | 0x10; }
inline int binary_of_compound(int op) {
  // inverse of compound_of for the ten compound assignments
  static const int table[10] = {OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD,
                                OP_SHL, OP_SHR, OP_AND, OP_XOR, OP_OR};
  return table[op - OP_ADD_ASSIGN];
}

// ---------------------------------------------------------------------------------------------
// Recycling pool: nodes handed out since the last keep are reused after release.

// Nodes are allocated (and zeroed) a block at a time: a pool made anew for every function takes
// small blocks, since zeroing 256 nodes per function cost more than parsing a small one.
template <typename T, size_t BlockSize = 256>
struct NodePool {
  static constexpr size_t block_size = BlockSize;
  std::vector<std::unique_ptr<T[]>> blocks;
  size_t count = 0;   // nodes allocated so far
  size_t cursor = 0;  // next node to hand out
  size_t kept = 0;
  std::vector<std::unique_ptr<T>> permanent;

  T *take() {
    if (cursor == count) {
      if (count % block_size == 0) blocks.push_back(std::make_unique<T[]>(block_size));
      ++count;
    }
    T *n = &blocks[cursor / block_size][cursor % block_size];
    ++cursor;
    *n = T{};
    return n;
  }
  T *take_permanent() {
    permanent.push_back(std::make_unique<T>());
    return permanent.back().get();
  }
  void release() { cursor = kept; }
  void keep() { kept = cursor; }
};

// ---------------------------------------------------------------------------------------------
// Options the front end reads (filled by the driver from its option table).

struct FrontOptions {
  int c99 = 0, cc = 0, cp = 0, csb = 0, f = 0, ku = 0, nc = 0, ne = 0, np = 0, p = 0, rb = 0;
  int sa = 0, u = 0, x = 0, xx = 0, an = 0;
  int model = 0;          // -m
  int warning_level = 0;  // 0 none, 1..7, negative: every warning an error
};

// Parser tokens (the ring of the last three read)
struct Token {
  int code = 0;
  long line = 0;
  int column = 0;
  int width = 0;
  int32_t value = 0;
  const Name *name = nullptr;
  PoolEntry *pool = nullptr;
  const char *text = nullptr;  // assembly line
};

enum : int {
  TK_COMMA = 1, TK_COLON = 2, TK_SEMI = 3, TK_STRING = 4, TK_AT = 5, TK_DOT = 6,
  TK_ELLIPSIS = 7, TK_ARROW = 8, TK_QUESTION = 9, TK_LPAREN = 10, TK_RPAREN = 11,
  TK_LBRACKET = 12, TK_RBRACKET = 13, TK_INC = 14, TK_DEC = 15, TK_LBRACE = 16,
  TK_RBRACE = 17, TK_NAME = 18, TK_NUMBER = 19, TK_HASH = 20, TK_CHARCONST = 22,
  TK_EOL = 23, TK_OTHER = 24, TK_ASM = 31, TK_INLINE = 93,
  KW_AUTO = 128, KW_BREAK, KW_CASE, KW_CHAR, KW_CONST, KW_CONTINUE, KW_DEFAULT, KW_DO,
  KW_DOUBLE, KW_ELSE, KW_ENUM, KW_EXTERN, KW_FLOAT, KW_FOR, KW_GOTO, KW_IF, KW_INT, KW_LONG,
  KW_REGISTER, KW_RETURN, KW_SHORT, KW_SIGNED, KW_SIZEOF, KW_STATIC, KW_STRUCT, KW_SWITCH,
  KW_TYPEDEF, KW_UNION, KW_UNSIGNED, KW_VOID, KW_VOLATILE, KW_WHILE,
  TK_INT_CONST = 160, TK_UINT_CONST = 161, TK_LONG_CONST = 162, TK_ULONG_CONST = 163,
  TK_FLOAT_CONST = 166, TK_DOUBLE_CONST = 167, TK_END = 255,
};

// Saved lexer input while a pragma or `#if` list is read (set_token_source).
struct LexerInput {
  PpToken *line = nullptr;    // the logical line being read (released when used up)
  PpToken *cursor = nullptr;  // next token of it
  bool from_list = false;     // reading a caller's list: never fetch further lines
  bool at_end = false;
};

struct SavedLexer {
  LexerInput input;
  Token ring[4];
  int ring_index = 0;
  int pushed_back = 0;
  Position position;
};

// Name trie node
struct TrieNode {
  TrieNode *sibling = nullptr;
  TrieNode *child = nullptr;
  Name *payload = nullptr;
  unsigned char ch = 0;
};

// Attribute entry of `#pragma attribute`
struct AttributeEntry {
  const Name *name;
  int storage;
  type_node *type;
  unsigned space;
  uint32_t flags;
};

// A data record handed on by initializers and the end-of-unit pass. The intermediate writer
// is not part of this front end; records are kept in memory and can be listed for tests.
struct DataRecord {
  enum Kind { ObjectStart, Integer, Real, String, Zeros, Address, PoolObject, ObjectEnd,
              Public, External, Equate, Section, SpaceName } kind;
  int size = 0;
  int64_t value = 0;
  double real = 0;
  std::string text;  // name, string bytes
  int32_t offset = 0;
  symbol_node *sym = nullptr;  // the object, alias or declared name (for the writer)
  PoolEntry *pool = nullptr;   // Address of a pooled constant
};

// ---------------------------------------------------------------------------------------------
// The front end's state

struct Front {
  FrontOptions opt;

  ParserState *ps = nullptr;
  Position position;  // current position record (the last token read)

  // Lexer
  LexerInput input;
  std::vector<SavedLexer> saved_inputs;
  Token ring[4];
  int ring_index = 0;
  int pushed_back = 0;
  int resync_mode = 0;
  TrieNode name_trie;
  std::vector<std::unique_ptr<TrieNode>> trie_nodes;
  std::vector<std::unique_ptr<Name>> names;
  std::vector<std::unique_ptr<PoolEntry>> pool;
  std::unordered_map<std::string, PoolEntry *> pool_index;
  std::vector<std::unique_ptr<std::string>> texts;
  const std::string *constant_section = nullptr;
  const Name *keyword_inline = nullptr;

  // Pools
  NodePool<type_node> type_pool;
  NodePool<tree_node> tree_pool;
  NodePool<symbol_node> symbol_store;  // never released: freed symbols go to free_symbols
  symbol_node *free_symbols = nullptr;
  std::vector<std::unique_ptr<Position>> positions;
  int label_counter = 1;

  // Scopes
  symbol_node *globals = nullptr;
  symbol_node *locals = nullptr;
  symbol_node *tags = nullptr;         // tags of the current scope chain
  symbol_node *tag_block_start = nullptr;  // tags before this belong to enclosing blocks
  symbol_node *space_modifiers = nullptr;
  int block_depth = 0;
  bool have_object = false;

  // Basic types
  type_node t_char, t_uchar, t_short, t_ushort, t_int, t_uint, t_long, t_ulong, t_float,
      t_double, t_void;
  type_node *plain_char = &t_char;

  // Memory spaces
  unsigned data_spaces[4] = {0, 0, 0, 0};
  unsigned function_spaces[4] = {0, 0, 0, 0};
  unsigned own_constant_spaces[4] = {0, 0, 0, 0};
  unsigned *constant_spaces = function_spaces;
  unsigned next_user_bit = 0x80;
  int user_space_count = 0;
  std::vector<symbol_node *> pending_space_names;
  std::vector<AttributeEntry> attributes;
  std::vector<std::unique_ptr<std::string>> section_names;

  // Expression parser counters
  int conditional_depth = 0;
  int question_depth = 0;
  int operator_count = 0;
  bool internal_address = false;
  bool in_initializer = false;
  // While a local aggregate's static copy is written: the addresses of automatic variables met
  // in its initializer (the copy holds zeros there; the local is given each one after the copy).
  struct FrameAddress {
    uint32_t offset;
    type_node *type;
    symbol_node *sym;
    int32_t value;
  };
  std::vector<FrameAddress> *frame_addresses = nullptr;
  int nesting = 0;               // open expression and declarator levels
  bool nesting_reported = false;
  uint32_t assign_stamp = 0;

  // Known values
  tree_node *known = nullptr;

  // Function bodies (statements.h): the function being defined, null outside one
  std::shared_ptr<FunctionState> function;
  int loop_depth = 0;
  int call_count = 0, tail_call_count = 0;
  bool folding_walk = false;  // the function-level walk runs: no constant propagation

  // Inline functions (inline_expansion.cpp): recorded bodies, the expansion in progress; the
  // lexer records or replays tokens while these are set.
  std::shared_ptr<struct InlineState> inline_state;
  bool token_recording = false;
  bool token_replaying = false;

  // Records handed on (kept in memory); the intermediate writer turns them into the file
  std::vector<DataRecord> records;
  std::shared_ptr<struct IntermediateWriter> writer;
  uint32_t written_size = 0;
};

// ----- inline_expansion.cpp: the lexer's record and replay hook -----
void inline_record_token(Front &f, const Token &t);
void inline_replay_token(Front &f, Token &t);

// ----- front.cpp / pools and scopes -----
void init_front(Front &f, ParserState *ps);
int error_count(const Front &f);
void report(Front &f, const char *text);
void report_name(Front &f, const char *text, const Name *name);
void report_char(Front &f, const char *text, int c);
Position *current_position(Front &f);
symbol_node *new_symbol(Front &f, symbol_node **list, const Name *name, int storage,
                        type_node *type);
symbol_node *find_symbol(const Name *name, symbol_node *list, symbol_node *stop);
// find_symbol(name, f.globals, nullptr) without the walk; every symbol made in f.globals is
// entered with enter_global.
symbol_node *find_global(Front &f, const Name *name);
void enter_global(symbol_node *s);
symbol_node *release_symbols(Front &f, symbol_node **list, symbol_node *stop);
type_node *new_type(Front &f, int code, type_node *subtype);
type_node *basic_type(Front &f, int code);
void keep_types(Front &f);
void release_types(Front &f);
void release_tree_nodes(Front &f);
tree_node *new_tree_node(Front &f, int op);
int new_label(Front &f);
void register_space_modifiers(Front &f);
void check_unit_end(Front &f, int at_end);
void add_record(Front &f, DataRecord::Kind kind, int size = 0, int64_t value = 0,
                const std::string &text = "");

// ----- lexer -----
const Name *intern_name(Front &f, const char *text, int length);
TrieNode *trie_find(Front &f, TrieNode *root, const char *text, int length);
PoolEntry *pool_constant(Front &f, const std::string &bytes);
Token &get_token(Front &f);
void unget_token(Front &f);

// Bounds the nesting of recursive constructs (expressions, declarators) so that hostile input
// cannot exhaust the stack: past the limit the message is reported once and the rest of the
// construct is skipped up to the next ';' or '}', which every open level then meets.
struct NestingGuard {
  Front &f;
  bool ok;
  NestingGuard(Front &fr, const char *message);
  ~NestingGuard();
};
Token &expect_token(Front &f, int code);
Token &current_token(Front &f);
void set_token_source(Front &f, PpToken *list);
int restore_token_source(Front &f);
int convert_number(Front &f, const std::string &text, Token &t);
int32_t convert_character(Front &f, const std::string &text);
std::string convert_string(Front &f, const std::string &text);
const char *token_name(int code);

// ----- types -----
uint32_t size_of_type(Front &f, const type_node *t);
int alignment_class(const type_node *t);
int32_t align_offset(int32_t offset, const type_node *t);
bool types_equal(Front &f, const type_node *a, const type_node *b);
bool assignable(Front &f, const type_node *target, const type_node *source);
void merge_declaration_type(Front &f, type_node *existing, const type_node *incoming);
bool lower_rank(int first, int second);
int rank_of(int code);
void check_assignment_range(Front &f, int op, const type_node *target, const tree_node *source);
type_node *base_type(type_node *t);
unsigned pointer_class(unsigned space);
type_node *pointer_to(Front &f, type_node *pointed, unsigned space);
type_node *unsigned_of_size(Front &f, int size);
uint32_t type_width_bits(Front &f, const type_node *t);

// ----- trees -----
bool is_int_constant(const tree_node *e);
// An operator node of code op that no cast has narrowed in place: a cast to a narrower type
// retypes an operator instead of wrapping it (marked converted), so a rewrite that reaches
// through such a node to its operands would drop the narrowing.
inline bool is_plain_operator(const tree_node *e, int op) {
  return e && e->op == op && !(e->node_flags & NF_CONVERTED);
}
// An operator that a cast narrowed in place to fewer bytes than t: an object of type t that
// stores it must store the narrowed value, not the operator's own result.
bool narrowed_below(Front &f, const tree_node *e, const type_node *t);
bool is_int_or_pointer_constant(const tree_node *e);
bool is_float_constant(const tree_node *e);
bool is_address_constant(const tree_node *e);
bool is_constant(const tree_node *e);
tree_node *make_int_constant(Front &f, tree_node *e, int32_t v);
tree_node *make_leaf_constant(Front &f, int32_t v, type_node *t);
tree_node *make_float_constant(Front &f, double v, type_node *t);
double float_value(const tree_node *e);
// The value of an integer or floating constant as a conversion to a floating type sees it.
double constant_real_value(const tree_node *e);
tree_node *negate_condition(Front &f, tree_node *e);
bool trees_equal(Front &f, const tree_node *a, const tree_node *b, bool strict);
bool reads_volatile(const tree_node *e);  // e accesses a volatile object
bool is_pure(Front &f, const tree_node *e);
tree_node *convert_to_type(Front &f, tree_node *e, type_node *t);
type_node *decay_to_pointer(Front &f, tree_node *e);
type_node *promote_type(Front &f, type_node *t, bool for_argument);
// What a node of type t yields when its value is used: a bit-field gives its promoted type (a
// comma or ?: ending in a field must not keep the field's type, which no code reads as a value).
type_node *value_type(Front &f, type_node *t);
type_node *common_type(Front &f, type_node *l, type_node *r);
tree_node *truncate_constant(Front &f, tree_node *e, const type_node *t);
int32_t truncate_value(Front &f, int32_t v, const type_node *t);
tree_node *build_unary(Front &f, tree_node *n);
tree_node *build_cast(Front &f, tree_node *n);
tree_node *narrowed(Front &f, tree_node *e, type_node *t);
void drop_pool_use(tree_node *e);

// ----- folding -----
tree_node *build_assignment(Front &f, tree_node *n);
tree_node *build_binary(Front &f, tree_node *n);
tree_node *make_binary(Front &f, int op, tree_node *l, tree_node *r);

// ----- known values -----
void record_known_value(Front &f, tree_node *assignment, tree_node *v);
void forget_aliases(Front &f, tree_node *x);
tree_node *find_known_value(Front &f, tree_node *x);
tree_node *replace_known_value(Front &f, tree_node *e);
void clear_known_values(Front &f);

// ----- expressions -----
tree_node *parse_expression(Front &f, int mode);
tree_node *parse_assignment_expression(Front &f);
tree_node *parse_unary(Front &f, int enclosing);
type_node *parse_type_name(Front &f);
int eval_constant_expression(Front &f, int32_t *result, int mode);
tree_node *parse_test(Front &f, tree_node *e);
tree_node *test_conversion(Front &f, tree_node *e);

// ----- declarations -----
struct Declaration {
  int storage = 0;
  type_node *type = nullptr;
  const Name *name = nullptr;
  unsigned space = 0;
  uint32_t flags = 0;
  int32_t value = 0;
  unsigned specifiers = 0;
  bool implicit_int = false;
  bool typedef_type = false;
};
enum : unsigned { ALLOW_FILE = 1, ALLOW_PARAM = 2, ALLOW_MEMBER = 4, ALLOW_ALL = 8,
                  ALLOW_BLOCK = 16 };
void parse_external_declaration(Front &f);
int parse_decl_specifiers(Front &f, Declaration &d, unsigned allowed);
int parse_declarator(Front &f, Declaration &d);
type_node *parse_tag_type(Front &f, int keyword, unsigned space);
void parse_translation_unit(Front &f);
bool is_type_start(Front &f, const Token &t);

// ----- spaces -----
unsigned parse_space_modifier(Front &f, unsigned space);
void set_model_spaces(Front &f, int value);
unsigned apply_default_space(Front &f, unsigned space, int storage, int type_code,
                             bool pointer_level, bool is_const);
bool pragma_space(Front &f);
bool pragma_section(Front &f);
bool pragma_attribute(Front &f);
void write_pending_space_names(Front &f);
void check_pragma_attribute(Front &f, symbol_node *s);

// ----- initializers -----
int define_object(Front &f, symbol_node *s);
tree_node *declare_local_with_initializer(Front &f, symbol_node *s);
