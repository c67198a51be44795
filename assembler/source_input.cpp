// Source input: the stack of files and macro expansions that read_source_line draws from, the
// include search and the -md dependency line.
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "assembler/core.h"
#include "platform/platform.h"

// Lines are cut from a block of the file at a time rather than a character per call.
struct SourceStream {
  std::FILE *file = nullptr;
  size_t pos = 0, end = 0;
  char block[64 * 1024];
};

namespace {

SourceStream *make_stream(std::FILE *f) {
  SourceStream *s = new SourceStream;
  s->file = f;
  return s;
}

void close_stream(SourceStream *s) {
  std::fclose(s->file);
  delete s;
}

// True when a byte is waiting.
bool fill(SourceStream &s) {
  if (s.pos < s.end) return true;
  s.pos = 0;
  s.end = std::fread(s.block, 1, sizeof s.block, s.file);
  return s.end > 0;
}

// Deeper include nesting than this is taken for a file that includes itself.
constexpr int max_file_depth = 64;

// Noted as an input of the run: no output may replace it. A source that is no regular file (a
// FIFO, a device) is read whole up to the input bound first, so that one that never ends
// (/dev/zero) cannot hold the run: past the bound it cannot be opened. It is read once only:
// every later pass, and every later source that includes it, takes the text read the first time
// (a FIFO opened again would wait for a writer for ever).
std::FILE *open_readable(const std::string &path) {
  if (platform::file_kind(path) != platform::FileKind::Other) return open_input_file(path.c_str());
  // Known by identity, so that another spelling of the name finds the text too.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return nullptr;
  static auto *const read_once = new std::map<std::pair<dev_t, ino_t>, std::string>;
  auto known = read_once->find({st.st_dev, st.st_ino});
  if (known == read_once->end()) {
    std::string text;
    if (read_input_file(path.c_str(), &text) != ReadStatus::ok) return nullptr;
    known = read_once->emplace(std::pair{st.st_dev, st.st_ino}, std::move(text)).first;
  }
  const std::string &text = known->second;
  std::FILE *f = std::tmpfile();
  if (!f) return nullptr;
  if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

int file_depth(const AsmState &as) {
  int n = as.current_file ? 1 : 0;
  for (const InputFrame &f : as.input_stack)
    if (f.kind == 'F' && f.file) ++n;
  return n;
}

void add_dependency(AsmState &as, const std::string &name) {
  for (const std::string &n : as.dependency_names)
    if (n == name) return;
  as.dependency_names.push_back(name);
  int len = int(name.size());
  as.dependency_column += len + 1;
  if (as.dependency_column > 78) {
    std::fputs(" \\\n", stdout);
    as.dependency_column = len + 1;
  }
  if (name.find(' ') != std::string::npos) {
    std::printf(" \"%s\"", name.c_str());
    as.dependency_column += 2;
  } else {
    std::printf(" %s", name.c_str());
  }
}

void push_current(AsmState &as) {
  if (!as.current_file && !as.current_macro) return;
  InputFrame f;
  f.kind = as.current_macro ? 'M' : 'F';
  f.record = as.current_record;
  f.file = as.current_file;
  f.macro = as.current_macro;
  as.input_stack.push_back(f);
  as.current_file = nullptr;
  as.current_macro = nullptr;
}

// Makes the outer input current again; false when the stack is empty.
bool pop_input(AsmState &as) {
  if (as.input_stack.empty()) {
    as.current_record = -1;
    return false;
  }
  InputFrame f = as.input_stack.back();
  as.input_stack.pop_back();
  as.current_record = f.record;
  as.current_file = f.kind == 'F' ? f.file : nullptr;
  as.current_macro = f.kind == 'M' ? f.macro : nullptr;
  if (f.kind == 'F') {
    as.listing_state &= ~listing_expansion;
    as.line_from_macro = false;
  }
  return true;
}

// Reads one text line of at most 511 characters: LF, CR LF and a lone CR end it (the line is
// delivered with a single '\n'); a longer line comes in several pieces. False at the end.
bool read_text_line(SourceStream &s, std::string *line, bool *had_nul) {
  constexpr size_t room = 511;
  line->clear();
  *had_nul = false;
  if (!fill(s)) return false;
  for (;;) {
    if (!fill(s)) return true;  // the last line has no line end
    const char *from = s.block + s.pos;
    const char *stop = s.block + s.end;
    if (size_t(stop - from) > room - line->size()) stop = from + (room - line->size());
    const char *p = from;
    while (p < stop && *p != '\n' && *p != '\r' && *p != '\0') ++p;
    line->append(from, p);
    s.pos += size_t(p - from);
    if (line->size() == room) return true;
    if (p == stop) continue;  // the block is used up
    const char c = *p;
    ++s.pos;
    if (c == '\n') {
      line->push_back('\n');
      return true;
    }
    if (c == '\r') {
      if (fill(s) && s.block[s.pos] == '\n') ++s.pos;
      line->push_back('\n');
      return true;
    }
    *had_nul = true;
    line->push_back('\0');
    if (line->size() == room) return true;
  }
}

}  // namespace

bool open_input_file(AsmState &as, const char *name) {
  std::string opened = name;
  std::FILE *f = open_readable(opened);
  if (!f && name[0] != '\\' && name[0] != '/' && as.include_search) {
    for (int i = 0; i < as.include_search->count() && !f; ++i) {
      const char *dir = as.include_search->entry(i);
      size_t dl = std::strlen(dir);
      if (dl + std::strlen(name) + 1 > 510) {
        report_error(as, "path too long: %.*s...", int(dl < 40 ? dl : 40), dir);
        continue;
      }
      opened = platform::join_path(dir, name);
      f = open_readable(opened);
    }
  }
  if (!f) {
    // With -md only pass 0 runs: a file missing from the dependency line must not pass unseen.
    if (as.opt.make_deps) report_error_now(as, "can't open %s", 0, name);
    else report_error(as, "can't open %s", 0, name);
    return false;
  }
  if (file_depth(as) >= max_file_depth) {
    std::fclose(f);
    report_error_now(as, "include nesting too deep: %s", 0, name);
    return false;
  }
  push_current(as);
  as.current_file = make_stream(f);
  if (as.pass == 0) {
    if (as.opt.make_deps) add_dependency(as, opened);
    as.file_records.push_back(FileRecord{opened, 0});
    as.current_record = int(as.file_records.size() - 1);
  } else {
    // Later passes open the same files in the same order; find the record again.
    size_t i = as.record_cursor;
    if (i >= as.file_records.size() || as.file_records[i].name != opened) {
      i = as.file_records.size();
      for (size_t j = 0; j < as.file_records.size(); ++j)
        if (as.file_records[j].name == opened) {
          i = j;
          break;
        }
      if (i == as.file_records.size()) as.file_records.push_back(FileRecord{opened, 0});
    }
    as.record_cursor = i + 1;
    as.current_record = int(i);
  }
  as.file_records[size_t(as.current_record)].line = 0;
  return true;
}

void push_macro_input(AsmState &as, MacroCall *call) {
  push_current(as);
  as.current_macro = call;
}

namespace {

// The next wanted C line of a .source range, as a comment line: "; 12 text".
bool interleave_line(AsmState &as, std::string *line) {
  while (as.source_remaining > 0 && as.source_file) {
    char buf[502];
    if (!std::fgets(buf, sizeof buf, as.source_file)) {
      as.source_remaining = 0;
      return false;
    }
    size_t n = std::strlen(buf);
    if (n > 0 && buf[n - 1] != '\n') {
      // A longer line is cut; the rest is skipped.
      int c;
      while ((c = std::fgetc(as.source_file)) != EOF && c != '\n') {
      }
    } else if (n > 0) {
      buf[--n] = '\0';
    }
    if (n > 0 && buf[n - 1] == '\r') buf[--n] = '\0';
    ++as.source_lines_read;
    if (as.source_lines_read < as.source_next) continue;
    char num[32];
    std::snprintf(num, sizeof num, ";%6.6ld", as.source_lines_read);
    std::string digits = num + 1;
    size_t zeros = digits.find_first_not_of('0');
    if (zeros == std::string::npos) zeros = digits.size() - 1;
    *line = zeros ? "; " + digits.substr(zeros) : ";" + digits;
    *line += ' ';
    *line += buf;
    *line += '\n';
    ++as.source_next;
    --as.source_remaining;
    return true;
  }
  return false;
}

}  // namespace

bool read_source_line(AsmState &as, std::string *line) {
  if (as.source_remaining > 0 && interleave_line(as, line)) return true;
  for (;;) {
    if (as.current_macro) {
      if (!as.mlist) as.listing_state |= listing_expansion;
      if (macro_next_line(as, as.current_macro, line)) {
        if (as.current_macro == as.hidden_macro) ++as.hidden_lines;
        else ++as.running_lines;
        as.line_from_macro = true;
        return true;
      }
      if (as.current_macro == as.hidden_macro) as.hidden_macro = nullptr;
      as.current_macro = nullptr;
      if (!pop_input(as)) return false;
      continue;
    }
    if (as.current_file) {
      if (!as.end_requested) {
        if (read_text_line(*as.current_file, line, &as.line_has_nul)) {
          if (as.current_record >= 0) ++as.file_records[size_t(as.current_record)].line;
          ++as.running_lines;
          as.line_from_macro = false;
          return true;
        }
      }
      close_stream(as.current_file);
      as.current_file = nullptr;
      as.end_requested = false;
      if (!pop_input(as)) return false;
      continue;
    }
    if (!pop_input(as)) return false;
  }
}

void close_all_input(AsmState &as) {
  if (as.current_file) close_stream(as.current_file);
  as.current_file = nullptr;
  for (InputFrame &f : as.input_stack)
    if (f.kind == 'F' && f.file) close_stream(f.file);
  as.input_stack.clear();
  as.current_macro = nullptr;
}

void reset_input(AsmState &as) {
  close_all_input(as);
  as.current_record = -1;
  as.end_requested = false;
  as.running_lines = 0;
  as.hidden_lines = 0;
  as.hidden_macro = nullptr;
  as.record_cursor = 0;
  as.mapping_set = false;
}

void reset_file_records(AsmState &as) {
  as.file_records.clear();
  as.dependency_names.clear();
}

void dependency_start(AsmState &as) {
  std::printf("%s:", as.object_name.c_str());
  as.dependency_column = int(as.object_name.size()) + 1;
}

long current_line(const AsmState &as) {
  if (as.current_record < 0) return 0;
  return long(as.file_records[size_t(as.current_record)].line);
}

const char *current_file_name(const AsmState &as) {
  if (as.current_record < 0) return "command_line";
  return as.file_records[size_t(as.current_record)].name.c_str();
}

void close_source_interleave(AsmState &as) {
  if (as.source_file) std::fclose(as.source_file);
  as.source_file = nullptr;
  as.source_path.clear();
}
