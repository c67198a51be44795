// Logical lines: physical lines with trigraphs replaced and backslash-newline spliced, in one
// fixed line buffer (so token texts keep their addresses while a line is processed).
#include <cstring>

#include "parser/preprocessor.h"

namespace {

// "??" followed by one of these stands for the character at the same place in kTrigraphTo.
constexpr char kTrigraphFrom[] = "(/)'<!>-=";
constexpr char kTrigraphTo[] = "[\\]^{|}~#";

// Replaces the trigraphs of [start, end) in place; returns the new end.
char *replace_trigraphs(char *start, char *end) {
  char *out = start;
  for (char *in = start; in < end;) {
    if (in[0] == '?' && in + 2 < end && in[1] == '?') {
      if (const char *hit = std::strchr(kTrigraphFrom, in[2]); hit && in[2] != '\0') {
        *out++ = kTrigraphTo[hit - kTrigraphFrom];
        in += 3;
        continue;
      }
    }
    *out++ = *in++;
  }
  *out = '\0';
  return out;
}

}  // namespace

char *read_logical_line(ParserState &ps, bool continuation) {
  PpState &pp = *ps.pp;
  if (pp.has_pending && !continuation) {
    // A line read ahead and given back: it is already counted, spliced and checked.
    release_line_texts(ps);
    pp.has_pending = false;
    pp.line_length = static_cast<int>(pp.pending_line.size());
    std::memcpy(pp.line, pp.pending_line.data(), pp.pending_line.size());
    pp.line[pp.line_length] = '\0';
    pp.physical_starts = pp.pending_starts;
    return pp.line;
  }
  if (pp.input_ended || pp.has_pending) return nullptr;
  int start;
  if (!continuation) {
    release_line_texts(ps);
    pp.physical_starts.clear();
    pp.line_length = 0;
    start = 0;
  } else {
    start = pp.line_length;
  }
  // Room for characters behind `start`, one byte kept for the NUL and one for a line end that
  // a last line without '\n' gets.
  int room = kLineBufferSize - 1 - start;
  if (room < 2) return nullptr;

  char *begin = pp.line + start;
  char *end = begin;
  bool too_long = false;
  for (;;) {
    int left = static_cast<int>(pp.line + kLineBufferSize - 1 - end);
    if (left < 2) {
      too_long = true;
      break;
    }
    char *read_end = read_physical_line(ps, end, left);
    if (!read_end) {
      pp.input_ended = true;
      if (end == begin) return nullptr;
      break;
    }
    pp.physical_starts.push_back(static_cast<int>(end - pp.line));
    if (read_end == end + left - 1 && read_end[-1] != '\n') too_long = true;
    if (read_end == end || read_end[-1] != '\n') {
      *read_end++ = '\n';
      *read_end = '\0';
    }
    read_end = replace_trigraphs(end, read_end);
    end = read_end;
    if (too_long) break;
    if (end - begin >= 2 && end[-2] == '\\' && end[-1] == '\n') {
      end -= 2;
      *end = '\0';
      continue;
    }
    break;
  }
  if (end == begin || end[-1] != '\n') {
    *end++ = '\n';
  }
  *end = '\0';
  pp.line_length = static_cast<int>(end - pp.line);
  if (too_long) {
    report(ps, "line too long");
  } else if (end - begin > kLogicalLineLimit) {
    report(ps, "logical line too long");
  }
  return begin;
}
