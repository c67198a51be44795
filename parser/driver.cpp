// The driver's steps: options and their implications, outputs, the include search list, the
// -d symbols, the source and -h headers, and the end of the run.
#include "parser/driver.h"

#include <cstring>
#include <string>
#include <vector>

#include "parser/front.h"
#include "parser/preprocessor.h"
#include "platform/platform.h"

namespace {

// Option words travel in the intermediate file's header as counted strings of at most 255
// characters.
constexpr size_t kLongestOptionWord = 255;

void write_stderr_line(ParserState &ps, const std::string &text) {
  report_without_source(ps, stderr, ps.source_name ? ps.source_name : "", false);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// One -d text: "NAME" defines NAME as 1, "NAME=" as empty, "NAME=value" as value.
void define_option_symbol(ParserState &ps, const char *text) {
  const char *p = text;
  while (is_name_char(*p)) ++p;
  std::string body(text, static_cast<size_t>(p - text));
  if (*p == '\0') {
    body += " 1";
  } else if (*p == '=') {
    body += ' ';
    body += p + 1;
  } else {
    report(ps, "bad symbol definition");
    return;
  }
  body += '\n';
  const char *stored = store_line_text(ps, body.data(), body.size());
  PpToken *list = tokenize_text(ps, stored, body.size());
  if (list->kind != PK_NAME) {
    report(ps, "bad #define syntax");
  } else {
    define_from_tokens(ps, list, list->next);
  }
  release_pp_tokens(ps, list);
}

bool check_option_word(ParserState &ps, const char *prefix, const char *text) {
  if (ps.opt.e) return true;  // no intermediate file carries it
  if (std::strlen(prefix) + std::strlen(text) <= kLongestOptionWord) return true;
  report(ps, "option word too long: %.*s...", 40, text);
  return false;
}

}  // namespace

bool parse_command_line(ParserState &ps, int argc, char **argv) {
  ParserOptions &o = ps.opt;
  parse_options(&argc, &argv, "CORTEX-M C Parser", "file",
                {
                    {"ad   expand defines in assembly", &o.ad},
                    {"<an   enable analyser output", &o.an},
                    {"<asp  enable analyser with stack info", &o.asp},
                    {"a#   register allocation mode", &o.a},
                    {"c99  c99 type behaviour", &o.c99},
                    {"cc   do not cast const exp", &o.cc},
                    {"ck   extra type checkings", &o.ck},
                    {"cp   no constant propagation", &o.cp},
                    {"<cq   comment removal for -e", &o.cq},
                    {"<cr   comment removal for -e", &o.cr},
                    {"csb  check signed bitfields", &o.csb},
                    {"d*>  define symbol=value", &o.d},
                    {"e    run preprocessor only", &o.e},
                    {"+e*   error file name", &o.error_file},
                    {"fr   enable float registers", &o.fr},
                    {"f    single precision floats", &o.f},
                    {"ge   eclipse error messages", &o.ge},
                    {"h*>  include header", &o.h},
                    {"i*>  include path", &o.i},
                    {"ku   keep unused statics", &o.ku},
                    {"l    output line information", &o.l},
                    {"md   make dependencies", &o.md},
                    {"m#   model configuration", &o.m},
                    {"nc   no const replacement", &o.nc},
                    {"ne   no enum optimization", &o.ne},
                    {"np   allow pointer narrowing", &o.np},
                    {"ns   do not share locals", &o.ns},
                    {"o*   output file name", &o.o},
                    {"p    need prototypes", &o.p},
                    {"rb   reverse bitfield order", &o.rb},
                    {"rr   reduce register set", &o.rr},
                    {"sa   strict ansi conformance", &o.sa},
                    {"sr   no strength reduction", &o.sr},
                    {"s    do not reorder locals", &o.s},
                    {"u    plain char is unsigned", &o.u},
                    {"w#   enable warnings", &o.w},
                    {"xd   debug info for data", &o.xd},
                    {"xf   full path in debug info", &o.xf},
                    {"xp   no path in debug info", &o.xp},
                    {"xu   no debug info if unused", &o.xu},
                    {"xx   extended debug info", &o.xx},
                    {"x    output debug info", &o.x},
                });
  check_operands(argc, argv, 1);
  ps.source_name = argv[0];
  return true;
}

void apply_output_implications(ParserState &ps) {
  ParserOptions &o = ps.opt;
  // The include variable's directories come after every -i directory.
  std::string variable = "KY";
  for (const char *p = program_name + (std::strlen(program_name) >= 2 ? 2 : 0); *p; ++p)
    variable += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
  read_path_variable(&o.i, variable.c_str());

  if (o.asp) o.an = 1;
  if (o.an) {
    o.md = o.e = o.xd = 0;
    o.x = o.sr = o.ns = 1;
  } else if (o.md) {
    o.e = 1;
  }
}

bool open_outputs(ParserState &ps) {
  ParserOptions &o = ps.opt;
  // The source and the headers named on the command line are inputs before any output is
  // opened: neither the error file nor the output may be one of them. Includes found later are
  // checked when the outputs are put in place.
  defer_outputs();
  note_input_file(ps.source_name);
  for (int k = 0; k < o.h.count(); ++k) note_input_file(o.h.entry(k));
  // Messages about a whole file name the source, in the form of a message without a position:
  // line 0, which the -ge form writes as line 1.
  run_report().file_head = [&ps](const char *) {
    return message_head(ps.opt.ge, ps.source_name ? ps.source_name : "", ps.opt.ge ? 1 : 0, " ");
  };
  if (o.error_file) {
    OutputStatus status = run_report().open_error_file(o.error_file);
    if (status != OutputStatus::ok) {
      write_stderr_line(ps, status == OutputStatus::cant_create
                                ? std::string("can't create ") + o.error_file + "\n"
                                : output_failure_text(status, o.error_file) + "\n");
      return false;
    }
    ps.diagnostics = run_report().stream();
  }
  if (!o.o || o.md) {
    if (!o.e) {
      write_stderr_line(ps, "missing output file name\n");
      return false;
    }
    ps.output_path = nullptr;
    if (o.md && o.o) {
      ps.output += o.o;
      ps.output += ':';
      ps.dependency_column = static_cast<int>(std::strlen(o.o)) + 1;
    }
    return true;
  }
  // Reserved now, so a name that cannot be written stops the run before anything is read; the
  // contents are staged whole at the end and put in place only when the run succeeds.
  if (OutputStatus status = reserve_output(o.o); status != OutputStatus::ok) {
    write_stderr_line(ps, status == OutputStatus::cant_create ? std::string("can't create ") + o.o + "\n"
                                                              : output_failure_text(status, o.o) + "\n");
    return false;
  }
  ps.output_path = o.o;
  return true;
}

void apply_option_implications(ParserState &ps) {
  ParserOptions &o = ps.opt;
  if (o.sa) o.ne = o.nc = 1;
  if (o.ck) {
    o.p = 1;
    ps.warning_level = -1;
  } else if (o.w != 0) {
    ps.warning_level = o.w & 7;
  }
  if (o.xx || o.xd) o.x = 1;
  if (o.x) o.l = 1;
  if (o.xf) o.xp = 0;
  if (o.nc) o.cp = 1;
  // The model word's low byte becomes every function's space word: with its inline bit every
  // function is expanded into its callers only and none is written, so the unit would come out
  // empty and the loss show only at link time (3030 typed for 0x3030 is 0x0bd6 and does this).
  if (o.m & (SP_INLINE >> 8))
    report(ps, "model word 0x%04x makes every function inline: no function is written", unsigned(o.m) & 0xFFFF);
}

void build_search_list(ParserState &ps) {
  ParserOptions &o = ps.opt;
  if (const char *sep = last_path_separator(ps.source_name); sep && !o.i.full()) {
    std::string dir(ps.source_name, static_cast<size_t>(sep - ps.source_name));
    o.i.add(strdup(dir.c_str()));
  }
  int capacity = o.i.capacity();
  int errors_before = path_list_errors;
  StringList *list = expand_path_list(&o.i, &capacity);
  ps.error_count += path_list_errors - errors_before;
  for (int k = 0; k < list->count(); ++k) ps.search_list.emplace_back(list->entry(k));
  // The expanded list is kept: its texts live to the end of the run.
  static auto *kept = new std::vector<StringList *>;
  kept->push_back(list);
}

void define_option_symbols(ParserState &ps) {
  const StringList &d = ps.opt.d;
  for (int k = d.count() - 1; k >= 0; --k) {
    if (std::strncmp(d.entry(k), "__VERS__", 8) != 0) check_option_word(ps, "d ", d.entry(k));
    define_option_symbol(ps, d.entry(k));
  }
  release_line_texts(ps);
}

bool open_inputs(ParserState &ps) {
  if (!open_source(ps, ps.source_name, false)) return false;
  const StringList &h = ps.opt.h;
  for (int k = h.count() - 1; k >= 0; --k) {
    if (!check_option_word(ps, "h ", h.entry(k))) return false;
    if (!open_source(ps, h.entry(k), true)) return false;
  }
  return true;
}

void write_outputs(ParserState &ps) {
  if (ps.opt.md) ps.output += '\n';
  // An intermediate file is written whole or not at all: after errors the code generator must
  // not meet a half-built unit. Nothing is staged: the failed run leaves no file of that name.
  if (ps.output_path && !ps.opt.e && ps.error_count > 0) return;
  if (ps.output_path) {
    if (OutputStatus status = stage_output(ps.output_path, ps.output); status != OutputStatus::ok) {
      report_without_source(ps, ps.diagnostics, ps.source_name, false);
      std::string text = (status == OutputStatus::cant_write || status == OutputStatus::cant_create
                              ? std::string("can't write ") + ps.output_path
                              : output_failure_text(status, ps.output_path)) +
                         "\n";
      write_diagnostic(ps, text.data(), text.size());
      ++ps.error_count;
    }
    return;
  }
  if (std::fwrite(ps.output.data(), 1, ps.output.size(), stdout) != ps.output.size() ||
      std::fflush(stdout) != 0) {
    report_without_source(ps, ps.diagnostics, ps.source_name, false);
    const char text[] = "can't write standard output\n";
    write_diagnostic(ps, text, sizeof text - 1);
    ++ps.error_count;
  }
}

int finish(ParserState &ps, int status) {
  ps.diagnostics = stderr;
  // Warnings and #pragma message lines are worth keeping even in a run without errors; the
  // output is put in place only by a run that succeeded.
  return run_report().finish(status != 0 ? 1 : 0, ps.diagnostics_written);
}
