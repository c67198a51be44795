// Allocation, search paths, command files, byte order and small helpers.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/platform.h"
#include "rtlib/rtlib.h"

int path_list_errors = 0;

bool StringList::add(const char *text) {
  if (free_count <= 0) return false;
  slot[--free_count] = text;
  return true;
}

// ----- Allocation ---------------------------------------------------------------------------

namespace {
[[noreturn]] void no_memory() {
  static const char msg[] = "no memory\n";
  (void)!write(2, msg, sizeof msg - 1);
  std::_Exit(1);
}

char *copy_text(const std::string &s) {
  char *p = static_cast<char *>(alloc_node(unsigned(s.size() + 1), nullptr));
  std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}
}  // namespace

void install_no_memory_handler() { std::set_new_handler(no_memory); }

void *alloc_node(unsigned size, void *link) {
  size_t n = size < sizeof(void *) ? sizeof(void *) : size;
  void *p = std::malloc(n);
  if (!p) no_memory();
  std::memcpy(p, &link, sizeof link);
  return p;
}

void *free_node(void *node, void *next) {
  std::free(node);
  return next;
}

// ----- Paths ----------------------------------------------------------------------------------

int is_path_separator(int c) { return c == '\\' || c == '/'; }

const char *last_path_separator(const char *text) {
  const char *last = nullptr;
  for (const char *p = text; *p; ++p)
    if (is_path_separator(*p)) last = p;
  return last;
}

void read_path_variable(StringList *list, const char *variable) {
  const char *value = platform::get_env(variable);
  if (!value) return;
  const char *p = value;
  while (*p) {
    if (list->full()) {
      write_stderr("too many pathnames\n");
      std::exit(1);
    }
    const char *end = std::strchr(p, ';');
    if (!end) end = p + std::strlen(p);
    std::string piece(p, end);
    if (!piece.empty() && piece.back() == '\\') piece.pop_back();
    list->add(copy_text(piece));
    p = *end ? end + 1 : end;
  }
}

StringList *grow_path_list(StringList *list, int *capacity) {
  auto *grown = new StringList(*capacity * 2);
  // The old entries keep their order in the upper half.
  for (int i = 0; i < *capacity; ++i) grown->slot[*capacity + i] = list->slot[i];
  grown->free_count = *capacity;
  delete list;
  *capacity *= 2;
  return grown;
}

StringList *add_command_file_paths(StringList *list, int *capacity, const char *path) {
  CommandWordList words;
  std::string missing = std::string("can't open file ") + path;
  std::string empty = std::string("no command found in ") + path;
  if (const char *error = read_command_file(path, &words)) {
    // A missing or empty path file is no error; anything else is reported and counted, on
    // standard error so that it never mixes with preprocessed output or dependency lines.
    if (missing != error && empty != error) {
      write_stderr(error);
      write_stderr("\n");
      ++path_list_errors;
    }
    return list;
  }
  for (const CommandWord &w : words) {
    if (list->full()) list = grow_path_list(list, capacity);
    list->add(copy_text(w.text));
  }
  return list;
}

StringList *expand_path_list(StringList *list, int *capacity) {
  auto *out = new StringList(*capacity);
  for (int i = 0; i < list->count(); ++i) {
    std::string entry = list->entry(i);
    if (!entry.empty() && is_path_separator(entry.back()) && entry.size() > 1) entry.pop_back();
    switch (platform::file_kind(entry)) {
      case platform::FileKind::Directory:
        if (out->full()) out = grow_path_list(out, capacity);
        out->add(copy_text(entry));
        break;
      case platform::FileKind::Regular:
        out = add_command_file_paths(out, capacity, entry.c_str());
        break;
      default:
        break;  // missing entries and other kinds are dropped
    }
  }
  return out;
}

const char *make_absolute_path(const char *path) {
  static std::string result;
  const char *p = path;
  int drive = 0;
  if (((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z')) && p[1] == ':') {
    drive = (p[0] | 0x20) - 'a' + 1;
    p += 2;
  }
  if (is_path_separator(*p)) return path;  // already rooted
  std::string dir;
  if (!platform::current_directory(drive, &dir)) return path;
  size_t end = dir.size();
  // Fold leading "./" and "../"; climbing above the start of the directory keeps the path as
  // written.
  while (*p == '.') {
    if (is_path_separator(p[1])) {
      p += 2;
    } else if (p[1] == '.' && is_path_separator(p[2])) {
      if (end == 0) return path;
      size_t cut = dir.find_last_of("/\\", end - 1);
      end = cut == std::string::npos ? 0 : cut;
      p += 3;
    } else {
      break;
    }
  }
  result = dir.substr(0, end);
  // The root directory already ends with its separator: "/" and "x" make "/x", not "//x".
  if (result.empty() || !is_path_separator(result.back())) result += '/';
  result += p;
  return result.c_str();
}

// ----- Command files --------------------------------------------------------------------------

const char *read_command_file(const char *path, CommandWordList *words) {
  // Error texts are built in a string of their own: a long path or line can never overrun a
  // fixed buffer.
  static std::string error;
  constexpr size_t kMaxLine = 10238;  // characters of a line, its line end included
  words->clear();
  FILE *f = open_input_file(path);
  if (!f) {
    error = std::string("can't open file ") + path;
    return error.c_str();
  }
  std::string line;
  int line_no = 0;
  bool eof = false;
  while (!eof) {
    line.clear();
    int c;
    bool had_end = false;
    while ((c = std::fgetc(f)) != EOF) {
      if (c == '\n') {
        had_end = true;
        break;
      }
      line.push_back(char(c));
      if (line.size() > kMaxLine + 1) break;  // far enough past the limit to refuse it
    }
    if (c == EOF) {
      eof = true;
      // A read error would silently cut the file short: refuse it as unreadable.
      if (std::ferror(f)) {
        std::fclose(f);
        error = std::string("can't open file ") + path;
        words->clear();
        return error.c_str();
      }
    }
    if (!had_end && line.empty() && eof) break;
    ++line_no;
    bool had_cr = !line.empty() && line.back() == '\r';
    if (had_cr) line.pop_back();
    // The limit counts the line end; the last line of a file may have none.
    if (line.size() + (had_end || had_cr ? 1 : 0) > kMaxLine) {
      std::fclose(f);
      error = "line " + std::to_string(line_no) + " too long in file " + path;
      words->clear();
      return error.c_str();
    }
    // A NUL is no text: the word holding it would name a shorter file than the one written.
    if (line.find('\0') != std::string::npos) {
      std::fclose(f);
      error = "NUL character in line " + std::to_string(line_no) + " of file " + path;
      words->clear();
      return error.c_str();
    }
    // Split the line into words.
    size_t i = 0, n = line.size();
    while (i < n) {
      while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\f' || line[i] == '\v' ||
                       line[i] == '\r'))
        ++i;
      if (i >= n) break;
      if (line[i] == '#') break;  // a comment only where a word begins
      if (line[i] == '"' || line[i] == '\'') {
        char q = line[i];
        size_t close = line.find(q, i + 1);
        if (close == std::string::npos) {
          std::fclose(f);
          error = std::string("unmatched ") + q + " in: " + line;
          words->clear();
          return error.c_str();
        }
        words->push_back({line.substr(i + 1, close - i - 1), line_no});
        i = close + 1;
      } else {
        size_t start = i;
        while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\f' && line[i] != '\v' &&
               line[i] != '\r')
          ++i;
        words->push_back({line.substr(start, i - start), line_no});
      }
    }
  }
  std::fclose(f);
  if (words->empty()) {
    error = std::string("no command found in ") + path;
    return error.c_str();
  }
  return nullptr;
}

// ----- Byte order -----------------------------------------------------------------------------

void words_from_big_endian(uint32_t *words, int count) {
  for (int i = 0; i < count; ++i) {
    unsigned char b[4];
    std::memcpy(b, &words[i], 4);
    words[i] = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  }
}

void words_to_big_endian(uint32_t *words, int count) {
  for (int i = 0; i < count; ++i) {
    uint32_t w = words[i];
    unsigned char b[4] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
    std::memcpy(&words[i], b, 4);
  }
}

// ----- Messages and strings -------------------------------------------------------------------

const char *write_stderr(const char *text) {
  if (text && *text) (void)!write(2, text, std::strlen(text));
  return text;
}

[[noreturn]] void fatal_error(const char *text1, const char *text2) {
  write_stderr(program_name);
  write_stderr(": ");
  write_stderr(text1);
  write_stderr(text2);
  write_stderr("\n");
  abort_run(1);
}

char *concat_strings(char *dst, std::initializer_list<const char *> texts) {
  for (const char *t : texts) {
    size_t n = std::strlen(t);
    std::memcpy(dst, t, n);
    dst += n;
  }
  *dst = '\0';
  return dst;
}

int char_index(const char *text, int c) {
  const char *p = std::strchr(text, c);
  return p && c ? int(p - text) : int(std::strlen(text));
}
