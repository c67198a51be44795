// The per-source driver and the pass loop: pass 0 collects symbols and sections, later passes
// recompute addresses until no label moves, and an optional last pass writes the listing.
#include <cstring>

#include "assembler/core.h"
#include "assembler/cpu.h"
#include "assembler/macro.h"
#include "platform/platform.h"

namespace {

// Label sizes that keep flipping (code whose size depends on values it moves itself) would
// otherwise make the loop run for ever.
constexpr int max_passes = 50;

std::string strip_extension(const std::string &path) {
  // Only a '.' of the file name itself starts an extension: "dir.v2/file" keeps its name.
  size_t dot = path.rfind('.');
  size_t sep = path.find_last_of("/\\");
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return path;
  return path.substr(0, dot);
}

void set_names(AsmState &as) {
  as.object_name = as.opt.output_file ? as.opt.output_file : strip_extension(as.source_name) + ".o";
  as.listing_name = as.opt.listing_file ? as.opt.listing_file : strip_extension(as.object_name) + ".ls";
  if (as.date_text.empty()) {
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t = platform::local_time();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%2d %s %04d %02d:%02d", t.tm_mday, months[t.tm_mon % 12], t.tm_year + 1900,
                  t.tm_hour, t.tm_min);
    as.date_text = buf;
  }
}

void read_all_lines(AsmState &as) {
  std::string line;
  while (read_source_line(as, &line)) process_statement(as, line.c_str());
}

}  // namespace

bool assemble_pass(AsmState &as) {
  as.label_moved = false;
  as.clist = as.dlist = as.mlist = false;
  as.last_label = nullptr;
  as.local_scope = 0;
  as.lex.radix = 10;
  begin_pass_diagnostics(as);
  rewind_sections(as);
  begin_layout_record(as);
  reset_input(as);
  info_text(as, "> " + as.object_name + ": " + as.date_text + "\n");
  reset_macro_state(as);
  cpu_begin_pass(as);

  if (!open_input_file(as, as.source_name.c_str())) {
    as.error_pending = false;
    ++as.pass;
    if (as.pass == 1 && !as.opt.make_deps) return false;
    // Written directly, always in the #error form (also with -ge), like the undefined symbols.
    std::fprintf(as.error_stream, "#error %s %s:0 can't open %s\n", program_name, as.source_name.c_str(),
                 as.source_name.c_str());
    ++as.error_count;
    if (as.deferred_listing) {
      as.deferred_listing = false;
      as.opt.listing = 1;
    }
    return false;
  }
  const int main_record = as.current_record;
  open_listing(as);
  if (as.opt.header_file && !open_input_file(as, as.opt.header_file)) {
    as.error_pending = false;
    if (as.pass == 0) {
      report_error_now(as, "can't open %s", 0, as.opt.header_file);
      flush_error(as);
    }
  }
  debug_begin_pass(as);
  read_all_lines(as);
  // What the source left open is reported at its last line, where the reader sees it.
  as.current_record = main_record;
  macro_end_pass(as);
  if (as.conditionals.close_all() > 0) {
    report_error(as, "unclosed if");
    flush_error(as);
  }
  as.lines_previous_pass = as.running_lines + as.hidden_lines;
  if (as.opt.debug_lines) debug_end_pass(as);
  if (as.pass != 0) pad_even_sections(as);
  reset_input(as);
  // Pass 0's messages wait until it is certain that pass 0 is not run again (section-count
  // rule); assemble_file writes them.
  if (as.pass != 0) end_pass_diagnostics(as);
  ++as.pass;
  return as.label_moved;
}

void write_info_options(AsmState &as) {
  std::string line = std::string(program_name) + " " + (version_text ? version_text : "") + ":";
  if (as.opt.absolute) line += " -a";
  if (as.opt.no_branch_opt) line += " -b";
  if (as.opt.header_file) line += std::string(" -h ") + as.opt.header_file;
  for (int i = 0; i < as.opt.definitions.count(); ++i) line += std::string(" -d ") + as.opt.definitions.entry(i);
  if (as.opt.keep_locals) line += " -pl";
  if (as.opt.debug_no_path) line += " -xp";
  if (as.opt.debug_full) line += " -xx";
  else if (as.opt.debug_lines) line += " -x";
  line += "\n";
  info_text(as, line);
}

void apply_section_count_rule(AsmState &as) {
  int sections = int(as.sections.size());
  int n = as.new_requests;
  int r = 255 - (sections - n);
  if (n > sections - 255) {
    int k = 2;
    while (!(k > n || (r > 0 && n / k < r))) ++k;
    reset_symbols(as);
    reset_file_records(as);
    reset_sections(as);
    as.group_divisor = k;
    as.pass = 0;
    assemble_pass(as);
  }
  if (as.sections.size() >= 256) {
    std::fprintf(as.error_stream, "#error %s %s:%ld\t%s\n", program_name, as.source_name.c_str(), current_line(as),
                 "too many sections");
    ++as.error_count;
  }
}

int assemble_file(AsmState &as) {
  set_names(as);
  if (as.opt.make_deps) dependency_start(as);
  else if (!reserve_source_outputs(as)) return as.error_count = 1;
  size_t dot = as.source_name.rfind('.');
  if (dot != std::string::npos && as.source_name.compare(dot, 3, ".ky") == 0) as.opt.debug_lines = 0;
  reset_file_records(as);
  reset_sections(as);
  as.pass = 0;
  as.error_count = 0;
  as.group_divisor = 0;
  as.symbols_numbered = false;
  const int want_listing = as.opt.listing;
  as.deferred_listing = want_listing && !as.opt.no_branch_opt;
  if (as.deferred_listing) as.opt.listing = 0;

  assemble_pass(as);
  if (as.opt.make_deps) {
    end_pass_diagnostics(as);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    as.opt.listing = want_listing;
    return as.error_count;
  }
  if (as.sections.size() >= 256) apply_section_count_rule(as);
  end_pass_diagnostics(as);
  number_symbols(as);
  bool settled = false;
  while (as.pass < max_passes) {
    if (!assemble_pass(as)) {
      settled = true;
      break;
    }
    settle_layout(as);
  }
  if (!settled) {
    print_file_prefix(as, as.source_name.c_str());
    std::fprintf(as.error_stream, "labels still move after %d passes\n", max_passes);
    ++as.error_count;
  }
  if (as.deferred_listing) {
    as.opt.listing = 1;
    assemble_pass(as);
  }
  if (as.error_count == 0) {
    write_info_options(as);
    write_object(as);
  }
  close_listing(as);
  close_source_interleave(as);
  as.source_remaining = 0;
  as.opt.listing = want_listing;
  return as.error_count;
}
