// Tool runtime library: what every console program of the tool set starts with.
//
// Option parsing with the common usage and release lines, the program name used in every
// message, wildcard operands, numbers, never-failing allocation, search-path lists, command
// files, byte order and a few small string and message helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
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
// The row text reads: an optional "<" (hidden from the usage list), an optional "+" (the
// option is given with '+'), the name, value codes ("#" number, "##" number winning over "*", "*" text, "?" one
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

// For a program that reads `most` operands (0: any number), after parse_options: a command line
// with options but no operand, or with more operands than the program reads, would do nothing
// the user asked for. Either ends the run with a message and status 1.
void check_operands(int argc, char **argv, int most);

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

// Writes "<program>: " and the two texts, then ends the run with status 1 (abort_run).
[[noreturn]] void fatal_error(const char *text1, const char *text2);
const char *write_stderr(const char *text);
char *concat_strings(char *dst, std::initializer_list<const char *> texts);
int char_index(const char *text, int c);

// ---------------------------------------------------------------------------------------------
// The files of a run
//
// Every file a run reads is noted by its identity (device and inode, so that links and other
// spellings of its name count), and every file it writes goes through one opener:
// - an output that names a noted input is refused before anything is written;
// - a regular (or new) file is written under a temporary name beside it and renamed into place,
//   keeping the old file's permissions; a write-protected file is not replaced;
// - an existing device or FIFO is written in place;
// - a symbolic link is followed: the file it names is replaced, the link stays.
// A program that calls defer_outputs() keeps every output back until commit_outputs(); a run
// that ends any other way (exit from anywhere, an interrupt) leaves none of its products. Without it,
// write_output_file puts each file in place at once.

// Non-regular inputs (devices, FIFOs) are read no further than this by default.
constexpr size_t default_input_bound = size_t(16) << 20;

enum class ReadStatus { ok, cant_open, cant_read, too_large };
// Reads a whole file and notes it as an input. A file that is no regular file is read up to
// `bound` bytes: past it the result is too_large (and out is empty).
ReadStatus read_input_file(const char *path, std::string *out, size_t bound = default_input_bound);
// The same for a binary file whose first byte is one of `magics`: of a file that starts with any
// other byte no more than a header's worth is read (status ok), so that the caller's own header
// check refuses it at once, however long or endless the file is.
ReadStatus read_binary_file(const char *path, std::string *out, std::string_view magics,
                            size_t bound = default_input_bound);
// Reads a whole file (noted as an input, bounded as above); false when it cannot be opened,
// read, or is an endless device.
bool read_whole_file(const char *path, std::string *out);
// fopen(path, "rb") for readers that stream, noting the file as an input; null for a directory.
std::FILE *open_input_file(const char *path);
// Notes a file the run reads by other means (operands before the error file opens, files read
// through other calls). A missing file is ignored.
void note_input_file(const char *path);
void note_input_descriptor(int fd);
bool names_input_file(const char *path);
// True once an output was refused for naming an input or another output: such a run changes no
// file (its error file's messages go to standard error).
bool outputs_refused();
// Starts a new set of inputs, for a process that makes several runs: a file read by an earlier
// run may be gone and its inode number taken by a new file.
void forget_inputs();

enum class OutputStatus { ok, names_input, names_other_output, cant_create, cant_write };
// The message for a failed output, without program prefix or newline: "output file %s would
// overwrite the input", "output file %s would overwrite another output", "can't create %s",
// "can't write %s".
std::string output_failure_text(OutputStatus status, const char *path);

// From now on outputs wait for commit_outputs.
void defer_outputs();
// A product (object, linked file, map, converted file) exists only after a run that succeeded; a
// report (a listing, which shows the errors in place) is kept by a failed run as well, like the
// error file.
enum class OutputRole { product, report };
// Checks an output and makes its temporary file now, so that a name that cannot be written
// stops the run before any input is read. Two outputs of a run naming one file are refused.
OutputStatus reserve_output(const char *path, OutputRole role = OutputRole::product);
// Gives an output its contents (reserving it first where needed); staging one path again
// replaces its contents.
OutputStatus stage_output(const char *path, const std::string &bytes);
// Adds bytes behind what an output holds so far (reserving it first where needed), for a
// product too large to build whole in memory: the pieces go to its temporary file at once (a
// device or FIFO keeps them until the commit). The output is put in place or dropped like a
// staged one, so a run that fails half way leaves nothing.
OutputStatus append_output(const char *path, std::string_view bytes);
// Forgets a reserved or staged output (its temporary file goes).
void cancel_output(const char *path);
// Puts every staged output in place, after checking all of them against the inputs read since
// they were reserved. On failure returns why and names the output in *failed_path.
OutputStatus commit_outputs(std::string *failed_path);
// Ends a failed run's outputs: products are dropped, staged reports are put in place.
void discard_outputs();

// Writes an output through the opener above (at once, or staged after defer_outputs()).
// Returns false (and leaves no file) on any failure, including an output naming an input.
bool write_output_file(const char *path, const std::string &bytes);

// The error file: checked like an output (null with the reason in *status), written under a
// temporary name (in place for a device or FIFO). close_error_file(true) keeps it, checking it
// once more against the inputs (if it names one now, its text goes to standard error instead);
// close_error_file(false) removes it together with any error file an earlier run left there
// (and says names_input if the name turned out to be an input). Programs close it before they
// commit their outputs, so that such a run fails whole.
// A run that ends without closing it keeps it when something was written into it.
std::FILE *open_error_file(const char *path, OutputStatus *status);
OutputStatus close_error_file(bool keep);

// Errors met while reading path files (printed on standard error as they occur); programs add
// this count to their own error count.
extern int path_list_errors;

// ---------------------------------------------------------------------------------------------
// A run's messages and its end
//
// Messages go to the error file while one is open, else to standard error. A run ends one way:
// the error file is kept when the run failed (named on standard error as "errors reported in")
// and removed when it succeeded or stayed empty; the outputs are put in place only after a run
// that succeeded, and dropped otherwise. A pass that cannot go on ends the run with abort_run,
// which unwinds to run_program and ends the run the same way, rather than leaving the process
// from the middle.

// The head of a message about a place: "#error <program> <file>:<line>" followed by `end`; with
// -ge "<file>:<line>:1: ". A null file leaves out the blank and the name. A warning reads
// "#warning ..." and, with -ge, "...:1: warning: ".
std::string message_head(bool eclipse, const char *file, long line, const char *end,
                         bool warning = false);

// What abort_run throws; run_program catches it.
struct RunAborted {
  int status;
};

// Ends the run with `status`: 1 for a failed run (error file kept and named), 2 for a run that
// ends as on an interrupt (error file left as it is, not named). Outside run_program the run
// ends at once through run_report().finish.
[[noreturn]] void abort_run(int status);

class RunReport {
 public:
  // Where messages go now.
  std::FILE *stream() const { return stream_ ? stream_ : stderr; }
  // The error file's name while it is open, else null.
  const char *error_file() const { return stream_ ? error_path_.c_str() : nullptr; }

  // The head for a message about a whole file: `name` is the file concerned, null for the run's
  // own input. Each program gives its form; without one the name and ": " are written.
  std::function<std::string(const char *name)> file_head;

  // Opens the error file, checked like an output; messages go there from now on. On failure
  // the reason is returned and messages stay on standard error.
  OutputStatus open_error_file(const char *path);
  // Ends the error file: kept (and, when `announce`, named on standard error in "errors
  // reported in") or removed. A failure is written to standard error and returned.
  OutputStatus close_error_file(bool keep, bool announce);

  // Ends the run and returns its exit status (0, 1 or 2). With status 0 the error file is
  // removed (kept, unnamed, when `keep_messages`) and the outputs are put in place; a failure
  // there is reported and gives 1. Otherwise the outputs are dropped and an error file that
  // received messages is kept (named when the status is 1); an empty one is removed.
  int finish(int status, bool keep_messages = false);

 private:
  std::string head_for(const char *name) const;

  std::FILE *stream_ = nullptr;
  std::string error_path_;
};

// The one report of the running program.
RunReport &run_report();

// Runs a program's body: a run ended by abort_run (or fatal_error) returns its status here.
int run_program(int argc, char **argv, int (*body)(int, char **));
