// Macros and repeat loops of kyasm.
//
// A macro body is recorded once (pass 0) and replayed by every call in every pass; a repeat
// body (repeat, irp, repeatl) is recorded where it stands and expanded at once. Expansion is
// textual: each body line is copied with its parameter references replaced and handed back to
// the line reader, which passes it to the statement processor like a source line.
//
// macro_expand.cpp holds the text work (argument splitting and line expansion) and depends on
// nothing else, so it can be checked on its own; macro_directives.cpp ties it to the
// assembler's state, keyword table and input stack.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/conditional.h"

// An expanded line holds at most this many characters; a longer one is reported, not cut
// silently.
constexpr size_t kMaxExpandedLine = 240;
// A call takes at most this many arguments (62 commas).
constexpr size_t kMaxMacroArguments = 63;
// Macro calls and repeats nest at most this deep; deeper means runaway recursion.
constexpr size_t kMaxMacroNesting = 256;
// Lines that macro and repeat expansions may give one pass: a macro that calls itself twice
// under a condition, or a huge repeat count, would otherwise run for ever. A table of a
// million entries made by repeat still fits.
constexpr uint64_t kMaxExpandedLines = uint64_t(1) << 20;

// A recorded body. Bodies are shared: the keyword that names a macro and every call that is
// replaying it hold it, so a body freed with its keyword (between sources) cannot leave a
// running expansion with a dangling body.
struct MacroBody {
  bool named = false;               // the body has named parameters
  std::vector<std::string> params;  // their names, in order
  std::vector<std::string> lines;   // body lines without their newline
};

// ----- Argument splitting -------------------------------------------------------------------

struct MacroArguments {
  std::vector<std::string> items;
  bool too_many = false;  // more than 62 commas: the rest was ignored
};

// Splits the text after a macro keyword (or an irp list) into arguments: ',' separates
// (blanks around it dropped), ';' or a newline ends the list. Without old syntax an argument
// that begins with a quote runs to the same quote and loses the quotes, so it may hold commas;
// a second quoted string right after it starts a further argument.
MacroArguments split_macro_arguments(std::string_view text, bool old_syntax);

// ----- Line expansion -------------------------------------------------------------------------

struct ExpandInput {
  const MacroBody *body = nullptr;                // for named parameters (may be null)
  const std::vector<std::string> *args = nullptr;  // may be null: no arguments
  uint32_t call_number = 0;
  char suffix = 0;          // the keyword's suffix character for \0 (0: none)
  bool old_syntax = false;  // -m: a missing argument is not reported
  bool skipping = false;    // lines are being skipped: copy the text unchanged
};

enum class ExpandProblem { none, bad_argument_number, unknown_argument, line_too_long };

struct ExpandOutput {
  std::string line;  // the expanded line, without newline
  bool doubled_backslash = false;
  ExpandProblem problem = ExpandProblem::none;  // the first problem met
  std::string problem_name;                     // the unknown argument's name
};

// Expands one body line. \@ gives '.' and the call number; when the character that follows
// the number in the result is a digit, a '_' is put between them, so labels of different calls
// can never spell the same name (".1" + "1" of call 1 against ".11" of call 11).
void expand_macro_line_text(std::string_view body_line, const ExpandInput &in, ExpandOutput *out);

// Parses the named parameter list of a `macro` line or an irp/repeatl header: "\a, \b".
// Returns false (with the position of the offending text) for an empty name.
bool parse_parameter_names(std::string_view text, std::vector<std::string> *names,
                           size_t *consumed);

// ----- Calls ---------------------------------------------------------------------------------

// One running expansion: a macro call or a repeat.
struct MacroCall {
  std::shared_ptr<const MacroBody> body;
  bool is_repeat = false;
  bool list_mode = false;           // irp/repeatl: one repetition per list item
  uint32_t call_number = 0;
  uint64_t repetitions_left = 0;     // repeats only
  size_t next_line = 0;
  std::vector<std::string> args;     // list mode: the items not yet used, current first
  char suffix = 0;
  IfMark frame;                      // conditional frame current at the call
  bool restore_mlist = false;        // repeats: put mlist back when the repeat ends
  bool saved_mlist = false;
  bool ended = false;                // mexit: deliver no more lines
  bool stop_after_repetition = false;  // rexit: end after the current repetition
};

// What the expander keeps between lines of one pass and while a body is recorded.
struct MacroState {
  // Recording. A body is being recorded while `recording` is set; in passes after pass 0 a
  // macro body is skipped, not stored (store_macro false).
  bool recording = false;
  bool recording_repeat = false;  // repeat body (else macro body)
  std::shared_ptr<MacroBody> record_body;
  bool store_macro = false;
  int macro_depth = 0;   // nested `macro` lines inside the recorded macro body
  int repeat_depth = 0;  // nested repeat lines inside the recorded repeat body
  bool repeat_list = false;
  int64_t repeat_count = 0;
  bool repeat_count_bad = false;
  std::string repeat_list_text;

  uint32_t call_counter = 0;
  uint64_t expanded_lines = 0;  // given by expansions in this pass
  // Running expansions, innermost last (mirrors the macro frames of the input stack).
  std::vector<std::unique_ptr<MacroCall>> calls;

  // The automatic file macro of -x; built once per run, never freed between sources.
  std::shared_ptr<MacroBody> file_macro;
};

// Starts a call or repeat: gives it the next call number. The caller pushes it on the input
// stack.
MacroCall *start_macro_call(MacroState &ms, std::unique_ptr<MacroCall> call);

// Next line of the innermost running expansion (the one `call` points to). Returns false when
// the expansion is over; the call is then removed from `ms.calls` and freed, and the caller pops
// its input frame. `mlist` is the listing switch that a repeat restores when it ends.
struct ExpandNeeds {
  bool old_syntax = false;
  bool skipping = false;
  bool *mlist = nullptr;
};
bool next_macro_line(MacroState &ms, MacroCall *call, const ExpandNeeds &needs, ExpandOutput *out);

// Frees every running call and any recording in progress (start of a pass).
void reset_macro_calls(MacroState &ms);

// The automatic file macro of -x (body lines as written; with old syntax the ':' after each
// label becomes a blank).
std::shared_ptr<MacroBody> make_file_macro_body(bool old_syntax);

// ----- Hooks beyond those declared in asm.h ---------------------------------------------------

struct AsmState;
// The -x file macro call at the start of a pass (argument 1 the source name, argument 2 the
// number of lines the previous pass read).
void call_file_macro(AsmState &as, const std::string &file, long lines_previous_pass);
// End of a pass: a macro or repeat body still being recorded swallowed the rest of the source;
// reports "missing endm" or "missing endr". To be called by the pass loop after the last line.
void macro_end_pass(AsmState &as);
// The private part of the debug record list (debug_directives.h), kept with the macro state:
// AsmState has one slot for the private state of this code.
struct DebugListPrivate;
DebugListPrivate &debug_list_private(AsmState &as);
