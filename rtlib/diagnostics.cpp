// A run's messages and its end: the message head every program writes, the error file, and the
// one way a run ends (error file kept and named or removed, outputs put in place or dropped),
// also when a pass deep inside the program cannot go on.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rtlib/rtlib.h"

namespace {

// Set while run_program runs a body: abort_run may unwind to it.
bool body_running = false;

}  // namespace

std::string message_head(bool eclipse, const char *file, long line, const char *end, bool warning) {
  char number[24];
  std::string out;
  if (eclipse) {
    std::snprintf(number, sizeof number, ":%ld:1:", line);
    if (file) out += file;
    out += number;
    if (warning) out += " warning:";
    out += ' ';
    return out;
  }
  out += warning ? "#warning " : "#error ";
  out += program_name;
  if (file) {
    out += ' ';
    out += file;
  }
  std::snprintf(number, sizeof number, ":%ld", line);
  out += number;
  out += end;
  return out;
}

[[noreturn]] void abort_run(int status) {
  if (body_running) throw RunAborted{status};
  std::exit(run_report().finish(status));
}

RunReport &run_report() {
  // Never destroyed: a run may end from an exit hook after static destructors ran.
  static RunReport *const report = new RunReport;
  return *report;
}

std::string RunReport::head_for(const char *name) const {
  if (file_head) return file_head(name);
  return std::string(name ? name : program_name) + ": ";
}

OutputStatus RunReport::open_error_file(const char *path) {
  OutputStatus status = OutputStatus::ok;
  std::FILE *f = ::open_error_file(path, &status);
  if (!f) return status;
  stream_ = f;
  error_path_ = path;
  return OutputStatus::ok;
}

OutputStatus RunReport::close_error_file(bool keep, bool announce) {
  if (!stream_) return OutputStatus::ok;
  stream_ = nullptr;
  const std::string path = error_path_;
  OutputStatus status = ::close_error_file(keep);
  if (status != OutputStatus::ok) {
    std::string text = head_for(path.c_str()) + output_failure_text(status, path.c_str()) + "\n";
    std::fputs(text.c_str(), stderr);
    return status;
  }
  if (keep && announce && !outputs_refused()) std::fprintf(stderr, "errors reported in %s\n", path.c_str());
  return OutputStatus::ok;
}

int RunReport::finish(int status, bool keep_messages) {
  if (status != 0 && status != 2) status = 1;
  // A failed run keeps an error file that received messages and names it; an empty one goes.
  // (A device or FIFO, whose position is unknown, counts as written.) A run that ends as on an
  // interrupt leaves the file as it is, unnamed.
  bool written = false;
  if (stream_) {
    std::fflush(stream_);
    written = std::ftell(stream_) != 0;
  }
  if (status == 2) {
    close_error_file(written, false);
  } else if (close_error_file(status != 0 ? written : keep_messages, status != 0) != OutputStatus::ok) {
    status = 1;
  }
  std::fflush(stderr);
  if (status != 0) {
    discard_outputs();
    return status;
  }
  std::string failed;
  if (OutputStatus s = commit_outputs(&failed); s != OutputStatus::ok) {
    std::string text = head_for(nullptr) + output_failure_text(s, failed.c_str()) + "\n";
    std::fputs(text.c_str(), stderr);
    return 1;
  }
  return 0;
}

int run_program(int argc, char **argv, int (*body)(int, char **)) {
  body_running = true;
  try {
    int status = body(argc, argv);
    body_running = false;
    return status;
  } catch (const RunAborted &aborted) {
    body_running = false;
    return run_report().finish(aborted.status);
  }
}
