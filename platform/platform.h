// The small operating-system layer the tool set runs on: everything the programs need from the
// host beyond the C++ standard library goes through here, so that the rest stays portable.
#pragma once

#include <csignal>
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

namespace platform {

// ----- Directory search (wildcard operands) -------------------------------------------------

// Names of the entries of `dir` (empty = current directory) that match `pattern` ('*' any run,
// '?' one character; matched against the name only), in the order the directory lists them.
// On a case-sensitive file system names are returned as found, since a changed case would name
// a file that does not exist.
std::vector<std::string> find_files(const std::string &dir, const std::string &pattern);

// True when `name` matches the '*'/'?' pattern.
bool wildcard_match(const char *pattern, const char *name);

// ----- Files and paths -------------------------------------------------------------------------

enum class FileKind { Missing, Directory, Regular, Other };
FileKind file_kind(const std::string &path);
// True for a named pipe (FIFO).
bool is_pipe(const std::string &path);

// The current directory of a drive: 0 is the current drive; there are no other drives here.
bool current_directory(int drive, std::string *out);

// Full path of the running executable ("" when unknown).
std::string executable_path();

// Paths: both '/' and '\\' separate components; components are joined with '/'.
bool is_separator(char c);
std::string directory_part(const std::string &path);  // up to and including the last separator
std::string join_path(const std::string &dir, const std::string &name);

// ----- Memory ----------------------------------------------------------------------------------

// Asks the system to back the whole large pages inside [data, data + size) with large pages:
// a buffer filled from end to end (a large input file) then costs a few page faults instead
// of one for every small page, which dominates reading a large file on some hosts. A hint
// only: where the system has no such pages nothing changes.
void prefer_large_pages(void *data, size_t size);

// ----- Environment and time ----------------------------------------------------------------

const char *get_env(const char *name);
std::tm local_time();

// ----- Interrupt ---------------------------------------------------------------------------

// Installs the interrupt handler for Ctrl-C (SIGINT), SIGTERM and SIGHUP (unless the caller
// ignores hangups, as nohup does): it removes the registered outputs and ends the program with exit
// status 2. Only async-signal-safe work is done in the handler.
void catch_interrupt();
// Holds back SIGINT, SIGTERM and SIGHUP while it lives: a signal that arrives meanwhile is
// handled when it ends. Around the creation of a temporary file and its registration for
// removal, so that no interrupt finds the file made but not yet registered.
class InterruptsDeferred {
 public:
  InterruptsDeferred();
  ~InterruptsDeferred();
  InterruptsDeferred(const InterruptsDeferred &) = delete;
  InterruptsDeferred &operator=(const InterruptsDeferred &) = delete;

 private:
  sigset_t saved_;
};
// Registers (or, with a null path, clears) slot `slot` for removal on interrupt. Slots 0..3 are
// the programs' own; the rest belong to the runtime library's temporary output files, so that
// an interrupt in the middle of a run leaves none of them behind.
void remove_on_interrupt(int slot, const char *path);
// The same for a temporary file that stands for an output: on interrupt the temporary file goes
// and so does a regular file named `stale` (never a device, FIFO or symbolic link, nor the file
// a link names), as after a failed run. With `keep_as`, a temporary file that holds anything is
// renamed to keep_as instead (an error file keeps the messages written so far).
void settle_on_interrupt(int slot, const char *temp, const char *keep_as, const char *stale);
constexpr int temp_output_slot = 4;
constexpr int interrupt_slots = 24;

// ----- Shared libraries ----------------------------------------------------------------------

// Loads a shared library by its full path only (never through a search path); null on failure.
void *load_library(const std::string &full_path);
void *find_symbol(void *library, const char *name);
void free_library(void *library);
// The last loader error text, for messages.
std::string library_error();

}  // namespace platform
