// Source files: opening with include search, the include stack, the list of every file read,
// the dependency line of -md, and physical lines for the line reader.
#include <cstdint>
#include <cstring>
#include <string>

#include "parser/preprocessor.h"
#include "platform/platform.h"

namespace {

// A path longer than this cannot be carried by the one-byte length of the file-name record
// (the byte counts the characters and one more).
constexpr size_t kLongestRecordedPath = 254;
constexpr size_t kLongestSearchPath = 510;
constexpr int kDependencyWidth = 78;

bool read_regular_file(const std::string &path, std::string *data) {
  if (platform::file_kind(path) != platform::FileKind::Regular) return false;
  return read_whole_file(path.c_str(), data);
}

// The source named on the command line may also be a pipe (a generator's output through a
// FIFO or a shell's process substitution); it is read whole like a file. Devices stay refused.
bool read_source_or_pipe(const std::string &path, std::string *data) {
  if (platform::is_pipe(path)) return read_whole_file(path.c_str(), data);
  return read_regular_file(path, data);
}

void add_dependency(ParserState &ps, const std::string &name) {
  for (SourceFile *f = ps.files; f; f = f->next)
    if (f->name == name) return;
  std::string shown = ps.opt.xp ? base_name(name) : name;
  int length = static_cast<int>(shown.size());
  ps.dependency_column += length + 1;
  if (ps.dependency_column > kDependencyWidth) {
    ps.output += " \\\n";
    ps.dependency_column = length + 1;
  }
  if (shown.find(' ') != std::string::npos) {
    ps.output += " \"" + shown + "\"";
    ps.dependency_column += 2;
  } else {
    ps.output += " " + shown;
  }
}

}  // namespace

std::string base_name(const std::string &path) {
  size_t i = path.size();
  while (i > 0 && !is_path_separator(path[i - 1])) --i;
  return path.substr(i);
}

OpenFile *current_open_file(ParserState &ps) {
  return ps.pp->open_files.empty() ? nullptr : ps.pp->open_files.back().get();
}

bool open_source(ParserState &ps, const char *name, bool search) {
  if (ps.pp->open_files.size() >= kIncludeDepthLimit) {
    report(ps, "include nesting too deep: %s", name);
    return false;
  }
  std::string path = name;
  std::string data;
  bool opened = search ? read_regular_file(path, &data) : read_source_or_pipe(path, &data);
  if (!opened && search && !is_path_separator(name[0])) {
    size_t name_length = std::strlen(name);
    for (const std::string &dir : ps.search_list) {
      if (dir.size() + name_length + 1 > kLongestSearchPath) {
        report(ps, "path too long: %.*s...", 40, dir.c_str());
        continue;
      }
      std::string candidate = platform::join_path(dir, name);
      if (read_regular_file(candidate, &data)) {
        path = candidate;
        opened = true;
        break;
      }
    }
  }
  if (!opened) {
    report(ps, "can't open %s", name);
    return false;
  }
  if (!ps.opt.e && path.size() > kLongestRecordedPath) {
    report(ps, "path too long: %.*s...", 40, path.c_str());
    return false;
  }

  if (ps.opt.md) add_dependency(ps, path);

  auto *file = new SourceFile;
  file->name = path;
  SourceFile **tail = &ps.files;
  while (*tail) tail = &(*tail)->next;
  *tail = file;

  auto of = std::make_unique<OpenFile>();
  of->file = file;
  of->data = std::move(data);
  ps.pp->open_files.push_back(std::move(of));
  ps.current_file = file;
  return true;
}

namespace {

// Copies one line of a plain file: up to and including '\n', at most room-1 characters. CR LF
// reads as LF. The rest of a line too long for the room is skipped, so that it is not read as
// a line of its own (which would also throw every later line number off).
char *read_plain_line(OpenFile &of, char *buffer, int room) {
  const std::string &d = of.data;
  if (of.position >= d.size()) return nullptr;
  char *out = buffer;
  char *limit = buffer + room - 1;
  while (of.position < d.size()) {
    char c = d[of.position];
    if (c == '\r' && of.position + 1 < d.size() && d[of.position + 1] == '\n') {
      ++of.position;
      continue;
    }
    if (out == limit) {
      while (of.position < d.size() && d[of.position] != '\n') ++of.position;
      if (of.position < d.size()) ++of.position;
      break;
    }
    *out++ = c;
    ++of.position;
    if (c == '\n') break;
  }
  *out = '\0';
  return out;
}

void end_of_file(ParserState &ps) {
  PpState &pp = *ps.pp;
  OpenFile &of = *pp.open_files.back();
  if (of.file->decoder) {
    if (of.file->decoder->stream) std::fclose(of.file->decoder->stream);
    of.file->decoder->stream = nullptr;
  }
  if (pp.in_comment) {
    report(ps, "unclosed comment at end of file");
    pp.in_comment = false;
  }
  if (ps.opt.x) front_end_of_file(ps, of.file);
  pp.open_files.pop_back();
  // After the last file the source stays current, so end-of-unit messages still name it.
  if (!pp.open_files.empty()) ps.current_file = pp.open_files.back()->file;
}

}  // namespace

char *read_physical_line(ParserState &ps, char *buffer, int room) {
  PpState &pp = *ps.pp;
  if (room < 2) return nullptr;
  while (!pp.open_files.empty()) {
    OpenFile &of = *pp.open_files.back();
    SourceFile *file = of.file;
    char *end;
    if (file->decoder) {
      end = read_encrypted_line(*file->decoder, buffer, room);
    } else {
      if (file->line == 0 && of.position == 0 && !of.data.empty() &&
          static_cast<unsigned char>(of.data[0]) == 0xFE) {
        start_encrypted_source(ps, of);
        continue;
      }
      end = read_plain_line(of, buffer, room);
    }
    if (end) {
      // Line numbers stop at the largest int (a "#line 2147483647" near the end of a file
      // would otherwise run them past it).
      if (file->line < INT32_MAX) ++file->line;
      if (of.line_override && of.override_line < INT32_MAX) ++of.override_line;
      // C text holds no NUL: one would cut a name or an include path short unseen and pass
      // into the preprocessed output. It is reported and read as a blank.
      if (std::memchr(buffer, '\0', size_t(end - buffer)) != nullptr) {
        report(ps, "NUL character in line");
        for (char *p = buffer; p < end; ++p)
          if (*p == '\0') *p = ' ';
      }
      return end;
    }
    end_of_file(ps);
  }
  return nullptr;
}
