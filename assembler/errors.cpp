// The error recorder: the first message of a statement is kept and written when the statement
// ends. Messages of a pass are held back until the pass ends: when a label moved in it another
// pass follows and repeats them, so writing them now would report an error twice.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string_view>

#include "assembler/core.h"

namespace {

// Valid code settles in a handful of passes (branch sizes only grow, and uses ahead are
// corrected by the shift so far); a source with messages that still moves after this many
// passes is made to settle so that its messages are reported.
constexpr int kLastCountingPassWithErrors = 16;

std::string format_message(const char *format, int length, const char *text) {
  const std::string_view f(format);
  size_t at = f.find("%.*s");
  std::string_view inserted;
  size_t width = 4;
  if (at != std::string_view::npos) {
    if (text && length > 0) inserted = std::string_view(text, size_t(length));
  } else {
    at = f.find("%s");
    width = 2;
    if (at == std::string_view::npos) return std::string(f);
    if (text) inserted = text;
  }
  std::string out;
  out.reserve(f.size() + inserted.size());
  out.append(f.substr(0, at));
  out.append(inserted);
  out.append(f.substr(at + width));
  return out;
}

void record(AsmState &as, const char *format, int length, const char *text) {
  if (as.error_pending) return;
  as.error_pending = true;
  as.pending_repeat = false;
  as.pending_message = format_message(format, length, text);
}

}  // namespace

void report_error(AsmState &as, const char *format, int length, const char *text) {
  if (as.pass == 0) return;
  record(as, format, length, text);
}

void report_error_now(AsmState &as, const char *format, int length, const char *text) {
  if (as.pass == 0) {
    record(as, format, length, text);
  } else if ((as.listing_state & listing_open) && !as.error_pending) {
    record(as, format, length, text);
    as.pending_repeat = true;
  }
}

void message_position(const AsmState &as, std::string *file, long *line) {
  if (as.mapping_set) {
    *file = as.mapped_file;
    *line = long(int64_t(as.running_lines) - as.mapped_offset);
    return;
  }
  *file = current_file_name(as);
  *line = current_line(as);
}

int flush_error(AsmState &as) {
  if (!as.error_pending) return 0;
  as.error_pending = false;
  if (as.label_moved) return 1;  // another pass follows and reports it
  const std::string &msg = as.pending_message;
  // Listed lines and unlisted macro lines carry their message into the listing; suppressed
  // lines and a stopped listing send it to the error stream.
  int st = as.listing_state;
  bool to_listing = (st & (listing_open | listing_stopped)) == listing_open &&
                    (!(st & listing_suppress) || (st & listing_expansion));
  if (to_listing) {
    if (as.line_from_macro && (as.listing_state & listing_expansion)) list_expanded_error(as, msg);
    else list_error(as, msg);
  }
  // The listing pass repeats what the last ordinary pass already reported, and so do the
  // pass-0 messages that later passes show in the listing.
  bool listing_pass = as.deferred_listing && (as.listing_state & listing_open);
  bool new_in_listing_pass =
      listing_pass && !std::binary_search(as.reported_error_lines.begin(), as.reported_error_lines.end(),
                                          as.running_lines);
  if ((listing_pass && !new_in_listing_pass) || as.pending_repeat) return 1;
  as.pass_error_lines.push_back(as.running_lines);
  if (!to_listing || as.opt.no_branch_opt || new_in_listing_pass) {
    std::string file;
    long line;
    message_position(as, &file, &line);
    char head[64];
    if (as.opt.eclipse) {
      as.pass_diagnostics += file;
      std::snprintf(head, sizeof head, ":%ld:1: ", line);
    } else {
      as.pass_diagnostics += "#error ";
      as.pass_diagnostics += program_name;
      as.pass_diagnostics += ' ';
      as.pass_diagnostics += file;
      std::snprintf(head, sizeof head, ":%ld\t", line);
    }
    as.pass_diagnostics += head;
    as.pass_diagnostics += msg;
    as.pass_diagnostics += '\n';
  }
  ++as.pass_errors;
  return 1;
}

void begin_pass_diagnostics(AsmState &as) {
  as.pass_diagnostics.clear();
  as.pass_error_lines.clear();
  as.pass_errors = 0;
  as.error_pending = false;
}

void end_pass_diagnostics(AsmState &as) {
  if (!as.label_moved) {
    std::fputs(as.pass_diagnostics.c_str(), as.error_stream);
    std::fflush(as.error_stream);
    as.error_count += as.pass_errors;
    // Running line counts only grow within a pass: the list is sorted.
    as.reported_error_lines = as.pass_error_lines;
  }
  as.pass_diagnostics.clear();
  as.pass_errors = 0;
}

bool label_moves_count(const AsmState &as) {
  // Pass 1 always goes on. After that a source with reported errors stops, as its object is
  // lost anyway. Messages held back in this pass do not stop it: they may come from addresses
  // that are still settling (a literal that looks misaligned, a branch that looks out of
  // reach), and only a pass in which nothing moved knows. A source whose messages keep the
  // labels moving (an instruction that fails at the edge of its reach emits nothing, which
  // brings it back into reach) settles by fiat once the pass count shows no progress.
  if (as.pass == 1) return true;
  if (as.error_count > 0) return false;
  return as.pass < kLastCountingPassWithErrors || as.pass_errors == 0;
}

void print_file_prefix(AsmState &as, const char *name) {
  if (as.opt.eclipse) std::fprintf(as.error_stream, "%s:1 ", name);
  else std::fprintf(as.error_stream, "#error %s %s:0 ", program_name, name);
}

void report_direct(AsmState &as, const std::string &file, long line, const std::string &message) {
  std::fprintf(as.error_stream, "#error %s %s:%ld\t%s\n", program_name, file.c_str(), line, message.c_str());
  std::fflush(as.error_stream);
  ++as.error_count;
}

void set_label_moved(AsmState &as) {
  // Pass 0 only collects: its positions are provisional by nature, and a flag set there
  // would drop the messages that only pass 0 reports.
  if (as.pass == 0) return;
  as.label_moved = true;
  as.listing_state |= listing_stopped;
}
