// Miscellaneous directives: fail, messg, .info, include, end, tabs, base, #line and .sfile,
// and .source.
#include <cstring>

#include "assembler/core.h"
#include "assembler/directives.h"

// A string operand is itself the message. Any other operand is evaluated as an expression, which
// must be absolute, and its value is converted to decimal for the report.
void directive_fail(AsmState &as, const Keyword &, const char *, int) {
  std::string text;
  if (parse_string_operand(as, &text)) {
    // The text goes in as an argument and not as the format, so a '%' in the source string is not
    // interpreted.
    report_error(as, "%.*s", int(text.size()), text.c_str());
    return;
  }
  ExprValue v;
  eval_expression(as, &v);
  if (v.relocatable()) {
    report_error(as, "relocatable expression not allowed");
    return;
  }
  std::string number = std::to_string(v.value);
  report_error(as, "fail %s", 0, number.c_str());
}

void directive_messg(AsmState &as, const Keyword &, const char *, int) {
  std::string text;
  if (!parse_string_operand(as, &text)) {
    report_error(as, "syntax error");
    return;
  }
  // The source is read again in later passes, so without this test the message would be repeated.
  if (as.pass == 0) std::printf("%.*s\n", int(text.size()), text.c_str());
}

void directive_info(AsmState &as, const Keyword &, const char *, int) {
  std::string text;
  if (parse_string_operand(as, &text)) {
    info_text(as, text);
    return;
  }
  if (at_statement_end(as)) {
    // info_text stores a newline as a zero byte, so `.info` without an operand adds one zero to
    // the section.
    info_text(as, "\n");
    return;
  }
  report_error(as, "syntax error");
}

void directive_include(AsmState &as, const Keyword &, const char *, int) {
  std::string name;
  if (!parse_string_operand(as, &name)) {
    report_error(as, "bad file name");
    return;
  }
  // The counter moves only when the file opens. assemble_pass sets it back to 0, so the numbering
  // starts afresh in each pass.
  if (open_input_file(as, name.c_str())) ++as.local_scope;
}

void directive_end(AsmState &as, const Keyword &, const char *, int) {
  if (as.current_file) as.end_requested = true;
}

void directive_tabs(AsmState &as, const Keyword &, const char *, int) {
  as.lex.p += std::strlen(as.lex.p);
  // Pushed-back tokens come from the text just skipped and would otherwise be read after it.
  as.lex.pushed_count = 0;
}

void directive_base(AsmState &as, const Keyword &, const char *, int) {
  ExprValue v;
  eval_expression(as, &v);
  if (v.relocatable()) {
    report_error(as, "relocatable expression not allowed");
    return;
  }
  if (v.value != 2 && v.value != 8 && v.value != 10 && v.value != 16) {
    report_error(as, "invalid base");
    return;
  }
  // The operand was evaluated under the previous radix. The new one holds until another `base` or
  // the start of the next pass, which restores 10.
  as.lex.radix = v.value;
}

namespace {
void set_mapping(AsmState &as, const std::string &file, int32_t line) {
  // Messages print line numbers as signed longs: a number past the signed 32-bit range would
  // come out negative, so it is refused and the position stays as it was.
  if (line < 0) {
    report_error(as, "value too large");
    return;
  }
  as.mapping_set = true;
  if (!file.empty()) as.mapped_file = file;
  else if (as.mapped_file.empty()) as.mapped_file = current_file_name(as);
  // The next line counts as `line`.
  as.mapped_offset = int64_t(as.running_lines) + 1 - line;
}
}  // namespace

void directive_position(AsmState &as, const Keyword &kw, const char *, int) {
  ExprValue n;
  std::string file;
  if (kw.type == 1) {  // #line n ["file"]
    eval_expression(as, &n);
    if (n.relocatable()) {
      report_error(as, "relocatable expression not allowed");
      as.mapping_set = false;
      return;
    }
    // The name is optional here, so the result is ignored; `file` then stays empty and set_mapping
    // keeps the name in force.
    parse_string_operand(as, &file);
    set_mapping(as, file, n.value);
    return;
  }
  // .sfile ["file", n]
  if (!parse_string_operand(as, &file)) {
    // Without a string the mapping ends and its name is forgotten, so a later #line without a name
    // starts from the current file again.
    as.mapping_set = false;
    as.mapped_file.clear();
    return;
  }
  if (!require_token(as, tok_comma)) {
    as.mapping_set = false;
    return;
  }
  eval_expression(as, &n);
  if (n.relocatable()) {
    report_error(as, "relocatable expression not allowed");
    as.mapping_set = false;
    return;
  }
  set_mapping(as, file, n.value);
}

void directive_source(AsmState &as, const Keyword &, const char *, int) {
  std::string text;
  if (!parse_string_operand(as, &text)) {
    report_error(as, "missing string");
    return;
  }
  // Searching from the right lets the path contain colons: "C:/a.c:10-12" splits into "C:/a.c", 10
  // and 12.
  size_t colon = text.rfind(':');
  long first = 0, last = 0;
  bool ok = colon != std::string::npos && colon + 1 < text.size();
  if (ok) {
    char *end = nullptr;
    first = std::strtol(text.c_str() + colon + 1, &end, 10);
    // strtol leaves `end` at its start when it finds no number, which is how "a.c:x" and "a.c:5-"
    // are refused.
    ok = end != text.c_str() + colon + 1;
    if (ok && *end == '-') {
      const char *p = end + 1;
      last = std::strtol(p, &end, 10);
      ok = end != p;
    } else {
      last = first;
    }
    ok = ok && *end == '\0';
  }
  if (!ok) {
    report_error(as, "bad .source directive");
    return;
  }
  as.listing_state |= listing_suppress;
  if (!(as.listing_state & listing_open)) return;
  std::string path = text.substr(0, colon);
  if (path != as.source_path || !as.source_file) {
    close_source_interleave(as);
    as.source_file = open_input_file(path.c_str());
    if (!as.source_file) {
      report_error(as, "can't open source %s", 0, path.c_str());
      return;
    }
    // Recorded only after a successful open. After a failure source_file is null, so the next
    // directive tries to open again.
    as.source_path = path;
    as.source_lines_read = 0;
    as.source_last_first = as.source_last_last = -1;
  }
  if (first == as.source_last_first && last == as.source_last_last) return;
  // A single line equal to the count of lines read is the one read last: after 10-12, a request
  // for 12 adds nothing.
  if (first == as.source_lines_read && first == last) return;
  as.source_last_first = first;
  as.source_last_last = last;
  // Reading goes forward, so a range at or before the last line read needs a restart from the top.
  if (first <= as.source_lines_read) {
    std::rewind(as.source_file);
    as.source_lines_read = 0;
  }
  if (last < first) last = first;
  as.source_next = first;
  as.source_remaining = last - first + 1;
}
