// Tool runtime library: what every console program of the tool set starts with.
//
// Option parsing with the common usage and release lines, the program name used in every
// message, wildcard operands, numbers, never-failing allocation, search-path lists, command
// files, byte order and a few small string and message helpers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Program identity

// Base name of the running executable, lower case, no extension, at most 8 characters.
// Empty until set_program_name (or parse_options) ran.
extern const char *program_name;

// Per-program texts read by print_banner and the "vers" line; each program sets them at the
// start of main (null is allowed for both).
extern const char *version_text;
extern const char *build_date;

void set_program_name(const char *argv0);

// Writes "TAVLIN Software", the title and the release text to standard error, no newline.
void print_banner(const char *tool_title);

// The banner text itself, for programs that also write it into their outputs.
std::string banner_line(const char *tool_title);

// ---------------------------------------------------------------------------------------------
// StringList: repeatable option values and search paths.
//
// A count of free slots followed by the slots, filled from the last slot towards the first:
// each addition first lowers the free count and then stores into the slot of that index.
// Programs start their lists with 128 slots.
struct StringList {
  int free_count;
  std::vector<const char *> slot;

  explicit StringList(int capacity = 128) : free_count(capacity), slot(capacity, nullptr) {}

  int capacity() const { return static_cast<int>(slot.size()); }
  int count() const { return capacity() - free_count; }
  bool full() const { return free_count <= 0; }
  // The i-th entry in order of addition (0 = first added).
  const char *entry(int i) const { return slot[capacity() - 1 - i]; }
  // Adds one entry; false when the list is full (the caller reports it its own way).
  bool add(const char *text);
};

// ---------------------------------------------------------------------------------------------
// Options
//
// One row of a program's option table: the row text (name, value codes, help) and the variable it sets.
// Specification: optional "<" (hidden from the usage list), optional "+" (given with '+'),
// the name, value codes ("#" number, "##" number winning over "*", "*" text, "?" one
// character, ">" append to a StringList), a blank and the help text.
// Flags, "#", "##" and "?" rows set an int; "*" rows set a const char* pointing into the
// command line; ">" rows append to a StringList. A row mixing "#" and "*" ("##*") sets both an
// int and a text: give it a TextOrNumber target.
struct TextOrNumber {
  const char *text = nullptr;
  int number = 0;
  bool is_number = false;  // the value was given as a number ("##" won)
};

struct OptionRow {
  enum class Kind { Int, Text, List, TextOrNumber };
  const char *spec;
  Kind kind;
  void *target;

  OptionRow(const char *s, int *t) : spec(s), kind(Kind::Int), target(t) {}
  OptionRow(const char *s, const char **t) : spec(s), kind(Kind::Text), target(t) {}
  OptionRow(const char *s, StringList *t) : spec(s), kind(Kind::List), target(t) {}
  OptionRow(const char *s, TextOrNumber *t) : spec(s), kind(Kind::TextOrNumber), target(t) {}
};

// Takes the leading options off the command line. On return *argv points at the first operand
// and *argc counts the operands. Answers "help" (usage) and "vers" (release line), both with
// exit status 1. With operand_name null (the linker's segment options) no operand is parsed:
// it returns at the first argument that matches no row.
void parse_options(int *argc, char ***argv, const char *tool_title, const char *operand_name,
                   std::initializer_list<OptionRow> rows);

// Replaces each operand holding '*' or '?' by the matching file names, directory part kept.
void expand_wildcards(int *argc, char ***argv);

[[noreturn]] void fatal_too_many_files();

// Reads a signed number (base 1 = automatic: 0x hex, leading 0 octal, else decimal), wrapping
// modulo 2^32. Returns the first character not used.
const char *parse_number(const char *text, int *value, int base);

// ---------------------------------------------------------------------------------------------
// Allocation: never returns null; on failure "no memory" and exit status 1.
// install_no_memory_handler makes operator new behave the same way (parse_options calls it).
void *alloc_node(unsigned size, void *link);
void *free_node(void *node, void *next);
void install_no_memory_handler();

// ---------------------------------------------------------------------------------------------
// Paths and search lists

int is_path_separator(int c);
const char *last_path_separator(const char *text);

// Appends the ';'-separated pieces of an environment variable ("too many pathnames", exit 1,
// when the list is full).
void read_path_variable(StringList *list, const char *variable);

// A new list of the existing directories of list; entries naming a regular file are replaced
// by the words of that file (a path file).
StringList *expand_path_list(StringList *list, int *capacity);
StringList *grow_path_list(StringList *list, int *capacity);
StringList *add_command_file_paths(StringList *list, int *capacity, const char *path);

// The path resolved against the current directory (paths joined with '/'); valid until the
// next call.
const char *make_absolute_path(const char *path);

// ---------------------------------------------------------------------------------------------
// Command files

struct CommandWord {
  std::string text;
  int line;  // 1-based line the word stood on
};
using CommandWordList = std::vector<CommandWord>;

// Splits a text file into words ('#' starts a comment at the start of a word; quotes group a
// word). Returns null on success, else the error text ("can't open file %s", "line %d too long
// in file %s", "no command found in %s", "unmatched %c in: %s", and "NUL character in line %d
// of file %s" for a file that is no text), valid until the next call. A file that cannot be
// read to its end counts as one that cannot be opened.
const char *read_command_file(const char *path, CommandWordList *words);

// ---------------------------------------------------------------------------------------------
// Byte order of the object, linked and library files

void words_from_big_endian(uint32_t *words, int count);
void words_to_big_endian(uint32_t *words, int count);

// ---------------------------------------------------------------------------------------------
// Messages and strings

[[noreturn]] void fatal_error(const char *text1, const char *text2);
const char *write_stderr(const char *text);
char *concat_strings(char *dst, std::initializer_list<const char *> texts);
int char_index(const char *text, int c);

// ---------------------------------------------------------------------------------------------
// Whole-file helpers shared by the programs (not part of the classic library, but every reader
// and writer needs them the same way).

// Reads a whole file; false when it cannot be opened or read.
bool read_whole_file(const char *path, std::string *out);

// Writes an output file so that no half-written file is ever left under its name: the bytes go
// to a temporary file beside it, which is renamed over the target only when every write
// succeeded. Returns false (and leaves no file) on any failure.
bool write_output_file(const char *path, const std::string &bytes);

// Errors met while reading path files (printed on standard error as they occur); programs add
// this count to their own error count.
extern int path_list_errors;
