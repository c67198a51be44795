// The preprocessor's own tables and passes: source files and include search, logical lines
// and tokens, macros, directives and the preprocessed output. Only the parser's own files
// include this header; the front end sees the entries of parser.h.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "parser/parser.h"

// ---------------------------------------------------------------------------------------------
// Macros

struct MacroDef {
  MacroDef *next = nullptr;          // list of all macros, newest first
  MacroDef *active_next = nullptr;   // macros expanded during the current top-level expansion
  PpToken *body = nullptr;           // replacement; parameter references are PK_PARAMETER
  std::vector<PpToken *> arguments;  // per parameter: the argument of the call being expanded
  int parameter_count = 0;           // 0 object-like, -1 "()", n parameters
  uint8_t state = 0;                 // bit 0 while rescanned, 2 once finished (per expansion)
  uint8_t used = 0;
  uint8_t variadic = 0;
  std::string name;
  std::string texts;                 // every white and token text of the body, in one block
  std::vector<PpToken> body_tokens;  // the body's tokens (owned here, not on the free list)
};

// ---------------------------------------------------------------------------------------------
// Files

// Decoder of an encrypted source: the file's bytes pass through a 512-byte input buffer and a
// 16-bit running state (see encrypted_source.cpp for the cipher).
struct Decoder {
  FILE *stream = nullptr;
  int left = 0;                 // bytes left in the input buffer
  int position = 0;             // read position in the input buffer
  uint16_t state = 0;
  unsigned char input[512];
};

// One file being read: the source file on the bottom, the files it includes above it.
struct OpenFile {
  SourceFile *file = nullptr;
  std::string data;             // a plain file's whole contents
  size_t position = 0;          // next unread byte of `data`
  // `#line` override of this file: it counts on with the file's physical lines.
  bool line_override = false;
  int32_t override_line = 0;
  bool override_named = false;
  std::string override_name;
};

// ---------------------------------------------------------------------------------------------
// Conditionals

struct CondFrame {
  std::string file;   // file of its last directive
  int32_t line = 0;   // line of its last directive
  char state = 'I';   // 'I' if-part, 'E' after #else, 'i' skipping, 'e' #else while skipping
  bool taken = false;
};

// ---------------------------------------------------------------------------------------------
// The preprocessor's state

constexpr int kLineBufferSize = 20480;
constexpr int kLogicalLineLimit = 16384;
// Nested macro expansions recurse on the machine stack: past this depth a line's expansion is
// refused with a message instead of overflowing the stack. Real sources stay far below it.
constexpr int kExpansionDepthLimit = 256;
// Tokens one source line's expansion may copy: macros that double at every level would
// otherwise take all memory. Real sources copy a few thousand.
constexpr int64_t kExpansionTokenLimit = int64_t(1) << 18;
// Files open at once (each including the next). Only an include that never stops comes near.
constexpr size_t kIncludeDepthLimit = 1000;

struct PpState {
  // Logical line
  char line[kLineBufferSize];
  int line_length = 0;
  std::vector<int> physical_starts;   // buffer offset of each physical line of the logical line
  bool input_ended = false;
  // A logical line read ahead and given back (a directive met while looking for a call's '(').
  bool has_pending = false;
  std::string pending_line;
  std::vector<int> pending_starts;    // its physical line starts, relative to its beginning

  // Texts made while a line is processed; released when the next fresh line starts.
  std::vector<std::unique_ptr<char[]>> text_blocks;
  size_t block_room = 0;
  char *block_next = nullptr;
  // Macro bodies dropped by #undef or a redefinition stay alive until the line ends, since
  // tokens of the line may still point into them.
  std::vector<std::unique_ptr<MacroDef>> retired_macros;

  // Token free list
  PpToken *free_tokens = nullptr;
  std::vector<std::unique_ptr<PpToken[]>> token_blocks;

  bool in_comment = false;            // a /* comment runs on into the next line

  // Include stack (the current file on top)
  std::vector<std::unique_ptr<OpenFile>> open_files;

  // Macros
  std::unordered_map<std::string_view, MacroDef *> macros;  // keys view MacroDef::name
  std::vector<std::unique_ptr<MacroDef>> macro_store;
  MacroDef *all_macros = nullptr;
  MacroDef *active = nullptr;
  bool inside_directive = false;
  bool stop_expansion = false;        // an error ended the expansion of this line
  int expansion_depth = 0;            // nested rescans and argument expansions
  int64_t expansion_tokens = 0;       // tokens copied by the current line's expansion

  // Directives
  std::vector<CondFrame> conditionals;
  int assembly_mode = 0;
  int unroll = 0;

  // __DATE__ and __TIME__: the local time, taken once
  bool have_time = false;
  std::tm time{};

  // -e writer
  int written_since_newline = 0;
  int last_assembly_mode = 0;
  int32_t expected_line = 0;
  std::string expected_file;
  bool at_line_start = true;
};

// ---------------------------------------------------------------------------------------------
// source_files.cpp
bool open_source(ParserState &ps, const char *name, bool search);
// Reads the next physical line (at most room-1 characters and a NUL); returns the end of what
// was stored, or null at the end of all input.
char *read_physical_line(ParserState &ps, char *buffer, int room);
OpenFile *current_open_file(ParserState &ps);
std::string base_name(const std::string &path);

// encrypted_source.cpp
void start_encrypted_source(ParserState &ps, OpenFile &of);
char *read_encrypted_line(Decoder &d, char *buffer, int room);

// line_reader.cpp
char *read_logical_line(ParserState &ps, bool continuation);

// pp_tokens.cpp
PpToken *new_pp_token(ParserState &ps);
PpToken *copy_pp_token(ParserState &ps, const PpToken *from);
const char *store_line_text(ParserState &ps, const char *text, size_t length);
void release_line_texts(ParserState &ps);
// Cuts the logical line in the line buffer from `offset` on into tokens with positions.
PpToken *tokenize_line(ParserState &ps, int offset);
// Cuts any text into tokens (no positions, its own comment state).
PpToken *tokenize_text(ParserState &ps, const char *text, size_t length);
bool same_text(const PpToken *t, const char *text);
std::string_view token_text(const PpToken *t);

// macros.cpp
std::unique_ptr<MacroDef> parse_macro_definition(ParserState &ps, PpToken *name, PpToken *rest);
void enter_macro(ParserState &ps, std::unique_ptr<MacroDef> m);
void undefine_macro(ParserState &ps, const PpToken *name);
bool same_macro_definition(const MacroDef *a, const MacroDef *b);
MacroDef *find_macro(ParserState &ps, const PpToken *name);
int predefined_name_index(const PpToken *name);

// macro_expansion.cpp
// Expands the list in place (mode 0 a source line, 1 an argument or first rescan, 3 further
// rescans); 1 when anything was replaced.
int expand_macros(ParserState &ps, PpToken **list, int mode);
// Replaces the end-of-line token at the end of the line's list by the tokens of the next
// logical line (read as a continuation); false when no line could be read. With
// `directive_ends`, a next line that is a directive is not taken: it is kept for the next
// fresh read and false is returned.
bool append_continuation(ParserState &ps, PpToken *end_of_line, bool directive_ends = false);

// directives.cpp
PpToken *process_line(ParserState &ps, PpToken *list);
bool is_active(const ParserState &ps);
void define_from_tokens(ParserState &ps, PpToken *name, PpToken *rest);

// pragmas.cpp
void do_pragma(ParserState &ps, PpToken **link);

// preprocessed_output.cpp
void write_preprocessed(ParserState &ps);
