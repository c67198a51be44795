// kyparse: the state shared by the driver, the diagnostics, the source reader, the preprocessor
// and the C front end.
//
// One ParserState holds a run: the options as given and as implied, the diagnostic stream and
// error count, the output being built, the open source files and the preprocessor's tables.
// Every pass takes it by reference. The front end keeps its own record (`Front`, front.h) and
// meets this side through the `front_*` entries declared at the end of this header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "rtlib/rtlib.h"

struct Front;
struct PpState;
struct Decoder;

// ---------------------------------------------------------------------------------------------
// Token codes shared by preprocessor tokens, parser tokens and expression operators:
// punctuators keep their preprocessor kind, keywords are 128-159, constants 160-167, 255 ends
// the input. The preprocessor makes the kinds below; 0 and 31 are its own markers.

enum : int {
  PK_PARAMETER = 0,  // macro body: reference to a parameter (its index in `length`)
  PK_COMMA = 1, PK_COLON = 2, PK_SEMICOLON = 3, PK_STRING = 4, PK_AT = 5, PK_DOT = 6,
  PK_ELLIPSIS = 7, PK_ARROW = 8, PK_QUESTION = 9, PK_LPAREN = 10, PK_RPAREN = 11,
  PK_LBRACKET = 12, PK_RBRACKET = 13, PK_INCREMENT = 14, PK_DECREMENT = 15, PK_LBRACE = 16,
  PK_RBRACE = 17, PK_NAME = 18, PK_NUMBER = 19, PK_HASH = 20, PK_HASHHASH = 21, PK_CHAR = 22,
  PK_END_OF_LINE = 23, PK_OTHER = 24,
  PK_ASM_LINE = 31,  // one token of a line inside an assembly block
  PK_BACKSLASH_HASH = 52,
  PK_NOT = 61, PK_TILDE = 62, PK_SLASH = 68, PK_PERCENT = 69, PK_SHL = 70, PK_SHR = 71,
  PK_CARET = 73, PK_BAR = 74, PK_LT = 75, PK_GE = 76, PK_GT = 77, PK_LE = 78, PK_EQ = 79,
  PK_NE = 80, PK_ADD_ASSIGN = 81, PK_SUB_ASSIGN = 82, PK_MUL_ASSIGN = 83, PK_DIV_ASSIGN = 84,
  PK_MOD_ASSIGN = 85, PK_SHL_ASSIGN = 86, PK_SHR_ASSIGN = 87, PK_AND_ASSIGN = 88,
  PK_XOR_ASSIGN = 89, PK_OR_ASSIGN = 90, PK_ANDAND = 91, PK_OROR = 92, PK_ASSIGN = 95,
  PK_PLUS = 97, PK_MINUS = 98, PK_STAR = 99, PK_AMPERSAND = 104,
  PK_KEYWORD_FIRST = 128, PK_KEYWORD_LAST = 159,
  PK_CONSTANT_FIRST = 160, PK_CONSTANT_LAST = 167,
  PK_END_OF_INPUT = 255,
};

// ---------------------------------------------------------------------------------------------
// Preprocessor token. Texts point into the line buffer, the line text store or a macro body;
// all of them stay valid until the next fresh logical line is read, so a consumer converts a
// line's tokens before it asks for the next line.

enum : uint16_t { PF_NO_EXPAND = 1 };

struct PpToken {
  PpToken *next = nullptr;
  const char *white = nullptr;  // white space and comments before the token, as read
  const char *text = nullptr;
  int32_t white_length = 0;
  int32_t length = 0;  // text length; for PK_PARAMETER the parameter's index
  int32_t line = 0;
  int32_t column = 0;  // 0-based offset in its physical line
  int16_t kind = 0;
  uint16_t flags = 0;  // PF_NO_EXPAND on a name that must not be expanded again
};

// ---------------------------------------------------------------------------------------------
// Open files

struct SourceFile {
  SourceFile *next = nullptr;     // all files in opening order
  void *symbols = nullptr;        // file-scope symbols its debug module describes (front end)
  Decoder *decoder = nullptr;     // encrypted file: its decoder state
  int32_t line = 0;               // physical lines read so far
  uint16_t module_label = 0;      // debug module labels (0 while none is open)
  uint16_t function_label = 0;
  std::string name;               // the path as opened (after include search: the joined path)
};

// ---------------------------------------------------------------------------------------------
// Options: one field per row of the option table; flags are 0/1.

struct ParserOptions {
  int ad = 0, an = 0, asp = 0, a = 0, c99 = 0, cc = 0, ck = 0, cp = 0, cq = 0, cr = 0, csb = 0;
  StringList d{128};         // -d texts (entry 0 = first given)
  int e = 0;
  const char *error_file = nullptr;  // +e
  int fr = 0, f = 0, ge = 0;
  StringList h{128};         // -h headers
  StringList i{128};         // -i directories, then the variable's, then the source's
  int ku = 0, l = 0, md = 0, m = 0, nc = 0, ne = 0, np = 0, ns = 0;
  const char *o = nullptr;   // -o
  int p = 0, rb = 0, rr = 0, sa = 0, sr = 0, s = 0, u = 0, w = 0;
  int xd = 0, xf = 0, xp = 0, xu = 0, xx = 0, x = 0;
};

// Position of the token a message is about. kind 0 means "no token": messages then carry the
// current line and no column.
struct PositionRecord {
  int kind = 0;
  int32_t line = 0;
  int column = 0;
  int width = 0;
};

// ---------------------------------------------------------------------------------------------
// The run

struct ParserState {
  ParserOptions opt;
  const char *source_name = nullptr;  // the first operand, as given

  // Diagnostics
  FILE *diagnostics = stderr;          // the +e file or standard error
  bool diagnostics_written = false;    // something reached the +e file (it is kept then)
  int error_count = 0;
  int warning_level = 0;               // 0 none, 1..7 that level and above, < 0 all as errors
  const PositionRecord *position = nullptr;  // current position record (front end sets it)
  int32_t last_line = 0;               // line of the previous message
  int32_t last_column_line = 0;        // line and column of the previous message with a column
  int last_column = 0;

  // While an inline function body is replayed, messages take the stored token's place.
  bool replaying = false;
  int32_t replay_line = 0;
  std::string replay_file;

  // Output: the intermediate file, the -e text or the -md line, built in memory and written
  // whole at the end so that no half-written file is ever left under the output's name.
  std::string output;
  const char *output_path = nullptr;   // null: standard output
  std::vector<std::string> search_list;

  // Files
  SourceFile *files = nullptr;         // every file opened, in opening order
  SourceFile *current_file = nullptr;
  int dependency_column = 0;

  PpState *pp = nullptr;               // preprocessor tables (preprocessor.h)
  Front *front = nullptr;              // the C front end (front.h)

  ParserState();
  ~ParserState();
  ParserState(const ParserState &) = delete;
  ParserState &operator=(const ParserState &) = delete;
};

// ---------------------------------------------------------------------------------------------
// Diagnostics (diagnostics.cpp)

// Reports one message. A text that begins with 'W' and a digit is a warning of that level:
// shown, dropped or turned into an error by the warning level. Errors are counted.
void report(ParserState &ps, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The same for a text that is already formatted.
void report_text(ParserState &ps, const char *text);
// Prefix of a message written before any source is open.
void report_without_source(ParserState &ps, FILE *stream, const char *name, bool warning);
int32_t current_line(const ParserState &ps);
const char *current_file_name(const ParserState &ps);
// Writes to the diagnostic stream (and remembers that the error file received something).
void write_diagnostic(ParserState &ps, const char *text, size_t length);

// ---------------------------------------------------------------------------------------------
// Preprocessor entries the front end uses

// The next logical line that the directive handler hands on (directives carried out, skipped
// text dropped, macros expanded), as a token list ending with an end-of-line token; null at the
// end of all input. Release it with release_pp_tokens before asking for the next one.
PpToken *next_pp_line(ParserState &ps);
void release_pp_tokens(ParserState &ps, PpToken *list);
// "missing #endif directive" when a conditional is still open (end of the unit).
void check_open_conditionals(ParserState &ps);
// For the debug writer (-xx): every macro expanded since the last call, newest definition
// first, as its name and the text of its body's first token; their used marks are cleared.
struct UsedMacro {
  std::string name;
  std::string first_token;
};
std::vector<UsedMacro> take_used_macros(ParserState &ps);
// The unroll count of the last `#pragma unroll`.
int pragma_unroll_count(const ParserState &ps);
// 1 while the lines read are inside an assembly block.
int in_assembly_block(const ParserState &ps);

// ---------------------------------------------------------------------------------------------
// Where the preprocessor meets the C front end. The front end defines these; until it lands,
// pending_front.cpp holds stand-ins.

// Creates ps.front and enters the built-in space modifiers (before the first line is read).
void front_start(ParserState &ps);
// Parses the translation unit from next_pp_line to the end of input and runs the end-of-unit
// checks (calling check_open_conditionals among them).
void front_translation_unit(ParserState &ps);
// Evaluates a prepared `#if`/`#elif` line (names already numbers, the line end already ';').
// Returns false when no expression was found. *stop_code is the code of the token after the
// expression (PK_SEMICOLON when the line ended there). Reports "missing expression" and
// "invalid constant expression" itself.
bool front_if_expression(ParserState &ps, PpToken *tokens, int32_t *value, int *stop_code);
// The value of an enumeration constant named by the text, for `#if` lines.
bool front_enumeration_constant(ParserState &ps, const char *name, int length, int32_t *value);
// `#pragma space`, `section` and `attribute`: the tokens after the pragma word (the line end
// already ';'). Each returns true when the declaration ended with the line.
bool front_pragma_space(ParserState &ps, PpToken *tokens);
bool front_pragma_section(ParserState &ps, PpToken *tokens);
bool front_pragma_attribute(ParserState &ps, PpToken *tokens);
// Releases ps.front (called when the run's state goes).
void front_release(ParserState &ps);
// Called at the end of each source file with -x: pending space names and the file's debug
// module.
void front_end_of_file(ParserState &ps, SourceFile *file);
