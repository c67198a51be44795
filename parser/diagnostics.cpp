// The parser's one reporting operation: warning levels, the two prefix forms, suppression of
// repeated errors on one position, and the error count that decides the exit status.
#include <cstdarg>
#include <cstring>
#include <string>

#include "parser/preprocessor.h"

// Builds diagnostic lines and writes them to the stream held in the parser state. report formats
// its arguments and report_text takes finished text; both end in report_message, which filters
// warnings, takes the place from the token position or from current_line and current_file_name,
// drops repeats and counts errors. The last reported position and the error count are shared
// state, so earlier messages affect whether a later one appears. write_diagnostic ignores empty
// text and sets the written flag only when the stream is not stderr; the driver's finish hands
// that flag to the run report.
void write_diagnostic(ParserState &ps, const char *text, size_t length) {
  if (length == 0) return;
  std::fwrite(text, 1, length, ps.diagnostics);
  if (ps.diagnostics != stderr) ps.diagnostics_written = true;
}

static void write_diagnostic(ParserState &ps, const std::string &text) {
  write_diagnostic(ps, text.data(), text.size());
}

// A replayed position wins over a #line override, and the override wins over the file's own count;
// with no current file the line is 0.
int32_t current_line(const ParserState &ps) {
  if (ps.replaying) return ps.replay_line;
  if (ps.pp && !ps.pp->open_files.empty()) {
    const OpenFile &of = *ps.pp->open_files.back();
    if (of.line_override) return of.override_line;
  }
  return ps.current_file ? ps.current_file->line : 0;
}

const char *current_file_name(const ParserState &ps) {
  if (ps.replaying) return ps.replay_file.c_str();
  if (ps.pp && !ps.pp->open_files.empty()) {
    const OpenFile &of = *ps.pp->open_files.back();
    if (of.override_named) return of.override_name.c_str();
  }
  if (ps.current_file) return ps.current_file->name.c_str();
  return ps.source_name ? ps.source_name : "";
}

static std::string format_text(const char *format, va_list args) {
  va_list copy;
  // The measuring pass uses up its argument list, so it runs on a copy and the original stays
  // usable for the second pass. A failed measurement gives an empty string.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // The size passed includes the terminator, which lands on the string's own: for "abc" n is 3 and
  // 4 is passed.
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
  return out;
}

static std::string prefix_without_source(const ParserState &ps, const char *name, bool warning) {
  std::string out;
  if (ps.opt.ge) {
    out = std::string(name) + ":1:1:" + (warning ? " warning:" : "") + " ";
  } else {
    out = std::string("#") + (warning ? "warning" : "error") + " " + program_name + " " + name +
          ":0 ";
  }
  return out;
}

void report_without_source(ParserState &ps, FILE *stream, const char *name, bool warning) {
  std::string prefix = prefix_without_source(ps, name, warning);
  // Going through write_diagnostic keeps the written flag right for the diagnostics stream; text
  // sent to another stream must not set it. The error count is left to the caller.
  if (stream == ps.diagnostics) {
    write_diagnostic(ps, prefix);
  } else {
    std::fwrite(prefix.data(), 1, prefix.size(), stream);
  }
}

static void report_message(ParserState &ps, const char *text, bool may_warn) {
  bool warning = false;
  if (may_warn && text[0] == 'W' && text[1] >= '0' && text[1] <= '9') {
    int level = text[1] - '0';
    // Level 0 drops marked messages. At level 3 a W2 message is dropped and a W3 message is a
    // warning; at a negative level, which -ck sets, marked messages go out as errors and are
    // counted.
    if (ps.warning_level == 0) return;
    if (ps.warning_level > 0) {
      if (level < ps.warning_level) return;
      warning = true;
    }
    text += 2;
  }

  std::string line;
  if (!ps.current_file) {
    line = prefix_without_source(ps, ps.source_name ? ps.source_name : "", warning);
  } else {
    int32_t at_line = current_line(ps);
    int column = -1;
    int width = 0;
    if (ps.position && ps.position->kind != 0) {
      at_line = ps.position->line;
      column = ps.position->column;
      width = ps.position->width;
    }
    const char *file = current_file_name(ps);
    char buffer[64];
    if (column < 0) {
      // Without a token the same line would repeat every message of a broken construct.
      if (ps.position && ps.error_count > 0 && at_line == ps.last_line) return;
      std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(at_line));
      if (ps.opt.ge) {
        line = std::string(file) + ":" + buffer + ":1:" + (warning ? " warning:" : "") + " ";
      } else {
        line = std::string("#") + (warning ? "warning" : "error") + " " + program_name + " " +
               file + ":" + buffer + " ";
      }
    } else {
      // Returning here also skips the count, so a repeat on the same token does not raise the
      // error total.
      if (ps.error_count > 0 && at_line == ps.last_column_line && column == ps.last_column) return;
      if (ps.opt.ge) {
        std::snprintf(buffer, sizeof buffer, "%ld:%d:", static_cast<long>(at_line), column);
        line = std::string(file) + ":" + buffer + (warning ? " warning:" : "") + " ";
      } else {
        std::snprintf(buffer, sizeof buffer, "%ld(%d", static_cast<long>(at_line), column);
        line = std::string("#") + (warning ? "warning" : "error") + " " + program_name + " " +
               file + ":" + buffer;
        if (width >= 2) {
          std::snprintf(buffer, sizeof buffer, "+%d) ", width);
          line += buffer;
        } else {
          line += ") ";
        }
      }
      ps.last_column_line = at_line;
      ps.last_column = column;
    }
    ps.last_line = at_line;
  }
  line += text;
  line += '\n';
  write_diagnostic(ps, line);
  if (!warning) ++ps.error_count;
}

void report_text(ParserState &ps, const char *text) { report_message(ps, text, true); }

void report(ParserState &ps, const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  // The warning marker belongs to the format: a message whose argument happens to begin with
  // 'W' and a digit (an #error text, say) stays an error.
  bool may_warn = format[0] == 'W' && format[1] >= '0' && format[1] <= '9';
  report_message(ps, text.c_str(), may_warn);
}
