// Command-line options, usage and release lines, program name, wildcard operands, numbers.
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "rtlib/rtlib.h"

namespace {
char g_name_buf[9];
// Capacity of the wildcard vector; it persists between calls once it has grown.
size_t g_wildcard_capacity = 256;

void put(const char *text) {
  if (text && *text) (void)!write(2, text, std::strlen(text));
}
void put(const std::string &text) { put(text.c_str()); }
}  // namespace

const char *program_name = "";
const char *version_text = nullptr;
const char *build_date = nullptr;

void set_program_name(const char *argv0) {
  // A program started with an empty argument vector has no argv[0] at all.
  if (!argv0) argv0 = "";
  const char *base = argv0;
  for (const char *p = argv0; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  size_t n = 0;
  // Longer base names keep their first eight characters.
  while (base[n] && base[n] != '.' && n < sizeof g_name_buf - 1) {
    g_name_buf[n] = char(std::tolower(static_cast<unsigned char>(base[n])));
    ++n;
  }
  g_name_buf[n] = '\0';
  program_name = g_name_buf;
}

std::string banner_line(const char *tool_title) {
  std::string s = "TAVLIN Software";
  if (tool_title) {
    if (tool_title[0] != ' ') s += ' ';
    s += tool_title;
  }
  if (version_text) {
    s += ' ';
    s += version_text;
  }
  return s;
}

void print_banner(const char *tool_title) { put(banner_line(tool_title)); }

const char *parse_number(const char *text, int *value, int base) {
  const char *p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (base == 1) {
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      base = 16;
      p += 2;
    } else if (p[0] == '0') {
      base = 8;
    } else {
      base = 10;
    }
  } else if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
  }
  uint32_t v = 0;  // wraps modulo 2^32 by design
  for (;; ++p) {
    int c = static_cast<unsigned char>(*p), digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';  // decimal digits count in every base: 09 reads 9
    else if (c >= 'a' && c <= 'z')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
      digit = c - 'A' + 10;
    else
      break;
    if (digit >= 10 && digit >= base) break;
    v = v * uint32_t(base) + uint32_t(digit);
  }
  if (negative) v = 0u - v;
  *value = static_cast<int>(v);
  return p;
}

[[noreturn]] void fatal_too_many_files() {
  put(program_name);
  put(": too many expanded filenames\n");
  std::exit(1);
}

void expand_wildcards(int *argc, char ***argv) {
  std::vector<char *> out;
  out.reserve(g_wildcard_capacity + 1);
  bool seen = false;
  for (int i = 0; i < *argc; ++i) {
    char *arg = (*argv)[i];
    if (!std::strpbrk(arg, "*?")) {
      out.push_back(arg);
      continue;
    }
    seen = true;
    std::string dir = platform::directory_part(arg);
    for (const std::string &name : platform::find_files(dir, arg)) {
      // Names stay as found: on a case-sensitive file system a lower-cased name would not exist.
      std::string full = dir + name;
      char *copy = static_cast<char *>(std::malloc(full.size() + 1));
      if (!copy) fatal_too_many_files();
      std::memcpy(copy, full.c_str(), full.size() + 1);
      out.push_back(copy);
    }
  }
  if (!seen) return;
  while (out.size() > g_wildcard_capacity) g_wildcard_capacity *= 2;
  // The vector lives for the rest of the run, as argv does.
  char **vec = static_cast<char **>(std::malloc((out.size() + 1) * sizeof(char *)));
  if (!vec) fatal_too_many_files();
  std::memcpy(vec, out.data(), out.size() * sizeof(char *));
  vec[out.size()] = nullptr;
  *argc = static_cast<int>(out.size());
  *argv = vec;
}

namespace {

bool ends_codes(char c) { return c == '\0' || c == ' ' || c == '\t'; }
bool is_code(char c) { return c == '#' || c == '*' || c == '>' || c == '?'; }

void print_usage(const char *tool_title, const char *operand_name,
                 std::initializer_list<OptionRow> rows) {
  if (operand_name) {
    print_banner(tool_title);
    put("\nusage: ");
    put(program_name);
    put(" [options] ");
    put(operand_name);
    put("\n");
  }
  for (const OptionRow &row : rows) {
    if (row.spec[0] == '<') continue;
    put("    ");
    if (row.spec[0] != '+') put("-");
    put(row.spec);
    put("\n");
  }
}

// Stores a finished row's value into its target.
void store(const OptionRow &row, bool double_hash, bool has_text, const char *text, int number) {
  switch (row.kind) {
    case OptionRow::Kind::Int:
      *static_cast<int *>(row.target) = number;
      break;
    case OptionRow::Kind::Text:
      *static_cast<const char **>(row.target) = has_text ? text : "";
      break;
    case OptionRow::Kind::TextOrNumber: {
      auto *t = static_cast<TextOrNumber *>(row.target);
      t->is_number = double_hash || !has_text;
      t->number = number;
      t->text = t->is_number ? nullptr : text;
      break;
    }
    case OptionRow::Kind::List: {
      auto *list = static_cast<StringList *>(row.target);
      if (!list->add(has_text ? text : "")) {
        put("argument list overflow\n");
        std::exit(1);
      }
      break;
    }
  }
}

// An operand that the user meant as an option: "-" and a letter, or the '+' spelling of one
// of the program's '+' options (a file name may begin with '+').
bool looks_like_option(const char *arg, std::initializer_list<OptionRow> rows) {
  if (arg[0] == '-') return arg[1] != '\0';
  if (arg[0] != '+') return false;
  for (const OptionRow &row : rows) {
    const char *s = row.spec;
    if (*s == '<') ++s;
    if (*s != '+') continue;
    size_t n = 0;
    while (s[n] && std::strchr(" \t#*>?", s[n]) == nullptr) ++n;
    if (std::strncmp(arg, s, n) == 0) return true;
  }
  return false;
}

}  // namespace

void parse_options(int *argc, char ***argv, const char *tool_title, const char *operand_name,
                   std::initializer_list<OptionRow> rows) {
  install_no_memory_handler();
  if (!*program_name) set_program_name((*argv)[0]);
  bool any_option = false;
  bool after_dashes = false;
  for (;;) {
    ++*argv;
    if (*argc) --*argc;
    if (*argc == 0) break;
    char *arg = **argv;
    const char *t;
    if (arg[0] == '-') {
      if (arg[1] == '\0') break;  // a lone "-" is the first operand
      if (arg[1] == '-' && arg[2] == '\0') {
        --*argc;
        ++*argv;
        after_dashes = true;
        break;
      }
      t = arg + 1;
    } else if (arg[0] == '+') {
      t = arg;
    } else {
      break;
    }
    any_option = true;
    if (std::strncmp(t, "help", 4) == 0) {
      print_usage(tool_title, operand_name, rows);
      std::exit(1);
    }
    if (std::strncmp(t, "vers", 4) == 0) {
      print_banner(tool_title);
      if (build_date) {
        put(" - ");
        put(build_date);
      }
      put(" - Win32\n");
      std::exit(1);
    }
    // Match T against the rows as long as it has characters (grouped flags).
    while (*t) {
      bool matched = false;
      for (const OptionRow &row : rows) {
        const char *s = row.spec;
        if (*s == '<') ++s;
        const char *rest = t;
        int number = 1;
        bool double_hash = false, has_text = false, done = false, ok = true;
        const char *text = nullptr;
        while (!done) {
          char c = *s;
          if (ends_codes(c)) {
            store(row, double_hash, has_text, text, number);
            done = true;
          } else if (c == '#') {
            const char *num = rest;
            if (!*num) {
              if (*argc) --*argc;
              if (*argc > 0) {
                ++*argv;
                num = **argv;
              }
            }
            const char *end = parse_number(num, &number, 1);
            if (*end) {
              put("invalid number: ");
              put(std::string(num, end + 1));
              put("\n");
              std::exit(1);
            }
            rest = num == rest ? end : rest + std::strlen(rest);
            ++s;
            if (*s == '#') {
              ++s;
              double_hash = true;
            }
          } else if (c == '*') {
            text = rest;
            if (!*rest) {
              if (*argc) --*argc;
              if (*argc > 0) {
                ++*argv;
                text = **argv;
              }
            }
            has_text = true;
            rest = rest + std::strlen(rest);
            ++s;
          } else if (c == '?') {
            number = static_cast<unsigned char>(*rest);
            if (*rest) ++rest;
            ++s;
          } else if (c == '>') {
            // Rows read "name*>": the text code took the value already.
            store(row, false, true, has_text ? text : rest, 0);
            done = true;
          } else if (!is_code(c) && *rest == c) {
            ++s;
            ++rest;
          } else {
            ok = false;
            break;
          }
        }
        if (ok) {
          t = rest;
          matched = true;
          break;
        }
      }
      if (!matched) {
        if (!operand_name) return;  // the caller takes over at this argument
        put(program_name);
        put(": unknown option ");
        if (t[0] != '+') put("-");
        put(t);
        put("\n");
        std::exit(1);
      }
    }
  }
  if (operand_name) {
    // Options end at the first operand; one written after it would be taken for a file name
    // and the option itself lost. After "--" every argument is a file name, and so is every
    // name a pattern expands to (checked before the expansion).
    if (!after_dashes)
      for (int k = 1; k < *argc; ++k)
        if (looks_like_option((*argv)[k], rows)) {
          put(program_name);
          put(": option ");
          put((*argv)[k]);
          put(" after file ");
          put((*argv)[0]);
          put(": options come first\n");
          std::exit(1);
        }
    expand_wildcards(argc, argv);
    if (!any_option && *argc == 0) {
      print_usage(tool_title, operand_name, rows);
      std::exit(1);
    }
  }
}

void check_operands(int argc, char **argv, int most) {
  if (argc == 0) {
    put(program_name);
    put(": missing input file\n");
    std::exit(1);
  }
  if (most > 0 && argc > most) {
    put(program_name);
    put(": extra operand ");
    put(argv[most]);
    put("\n");
    std::exit(1);
  }
}
