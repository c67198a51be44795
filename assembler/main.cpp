// kyasm: the macro assembler. Turns each assembly source named on the command line into one
// relocatable object.
#include <cstdio>
#include <string>

#include "assembler/core.h"
#include "assembler/cpu.h"
#include "assembler/directives.h"
#include "platform/platform.h"

namespace {

// Start-up check: -o and +l name one output, so they take one source.
bool single_source(AsmState &as, int argc, char **argv, bool given, const char *option) {
  if (!given || argc <= 1) return true;
  print_file_prefix(as, argv[0]);
  std::fprintf(as.error_stream, "only one source file with %s option\n", option);
  return false;
}

bool open_error_file(AsmState &as) {
  if (!as.opt.error_file) return true;
  OutputStatus status = run_report().open_error_file(as.opt.error_file);
  if (status == OutputStatus::cant_create) {
    std::fprintf(stderr, "can't create %s", as.opt.error_file);
    return false;
  }
  if (status != OutputStatus::ok) {
    print_file_prefix(as, as.opt.error_file);
    std::fprintf(stderr, "%s\n", output_failure_text(status, as.opt.error_file).c_str());
    return false;
  }
  as.error_stream = run_report().stream();
  return true;
}

// What one option brings with it, settled once after the command line is read: full debug
// information includes the line records, which keep symbols private; -mi accepts the old
// syntax too; the cross reference, a listing file name, -u and a verilog file each need the
// listing (a verilog file also absolute assembly); -md makes no listing.
void apply_option_implications(AsmOptions &o) {
  if (o.debug_full) o.debug_lines = 1;
  if (o.debug_lines) o.all_public = 0;
  if (o.label_public) o.old_syntax = 1;
  if (o.cross_reference || o.listing_file || o.undefined_in_listing) o.listing = 1;
  if (o.verilog_file) {
    o.listing = 1;
    o.absolute = 1;
  }
  if (o.make_deps) o.listing = 0;
}

int kyasm_main(int argc, char **argv) {
  platform::catch_interrupt();
  version_text = "V4.6.26";
  build_date = "22 Aug 2012";
  // Never destroyed: a run ended from a fatal message must not tear the state down under the
  // interrupt handler or leave lists unreachable.
  static AsmState *const state = new AsmState;
  AsmState &as = *state;
  AsmOptions &o = as.opt;
  parse_options(&argc, &argv, "CORTEX-M Macro-Assembler", "files",
                {
                    {"a   absolute assembler", &o.absolute},
                    {"b   do not optimize branches", &o.no_branch_opt},
                    {"c   output cross reference", &o.cross_reference},
                    {"d*> define symbol=value", &o.definitions},
                    {"+e*  error file name", &o.error_file},
                    {"ff  use formfeed in listing", &o.formfeed},
                    {"ft  force title in listing", &o.force_title},
                    {"f#  fill byte value", &o.fill_byte},
                    {"ge  eclipse error messages", &o.eclipse},
                    {"h*  include header", &o.header_file},
                    {"i*> include path", &o.include_dirs},
                    {"l   output a listing", &o.listing},
                    {"+l*  listing file name", &o.listing_file},
                    {"md  make dependencies", &o.make_deps},
                    {"mi  accept label syntax", &o.label_public},
                    {"m   accept old syntax", &o.old_syntax},
                    {"o*  output file name", &o.output_file},
                    {"pe  all equates public", &o.equates_public},
                    {"pl  keep local symbols", &o.keep_locals},
                    {"p   all symbols public", &o.all_public},
                    {"si  suppress .info. section", &o.suppress_info},
                    {"u   undefined in listing", &o.undefined_in_listing},
                    {"v   verbose", &o.verbose},
                    {"<+v*  verilog file name", &o.verilog_file},
                    {"xp  no path in debug info", &o.debug_no_path},
                    {"xx  include full debug info", &o.debug_full},
                    {"x   include line debug info", &o.debug_lines},
                });
  check_operands(argc, argv, 0);
  if (!single_source(as, argc, argv, o.output_file != nullptr, "-o") ||
      !single_source(as, argc, argv, o.listing_file != nullptr, "+l"))
    return 1;
  apply_option_implications(o);
  // The sources are known inputs before the error file is opened: it is never opened over one.
  defer_outputs();
  for (int i = 0; i < argc; ++i) note_input_file(argv[i]);
  if (o.header_file) note_input_file(o.header_file);
  // Messages about a whole file: the file concerned, else the source being assembled.
  run_report().file_head = [&as](const char *name) {
    if (!name) name = as.source_name.c_str();
    return as.opt.eclipse ? std::string(name) + ":1 " : message_head(false, name, 0, " ");
  };
  if (!open_error_file(as)) return 1;
  read_path_variable(&o.include_dirs, "KYLIB");
  int capacity = 128;
  const int path_errors_before = path_list_errors;
  as.include_search = expand_path_list(&o.include_dirs, &capacity);
  // A broken path file was reported on standard error; it still fails the run.
  const bool path_errors = path_list_errors != path_errors_before;
  add_directive_keywords(as);
  init_target(as);
  for (int i = 0; i < o.definitions.count(); ++i) apply_definition(as, o.definitions.entry(i));
  if (o.debug_lines) build_file_macro(as);
  int result = path_errors ? 1 : 0;
  for (int i = 0; i < argc; ++i) {
    if (o.verbose && !o.make_deps) std::fprintf(stderr, "%s:\n", argv[i]);
    as.source_name = argv[i];
    // An error file that turned out to be one of the source's includes fails it whole.
    const char *error_file = run_report().error_file();
    const bool failed = assemble_file(as) != 0 || path_errors || (error_file && names_input_file(error_file));
    // Each source is its own run: a source that assembled cleanly keeps its object whatever
    // the next one does, and a failed one leaves none.
    std::string failed_output;
    if (failed) {
      discard_outputs();
    } else if (OutputStatus status = commit_outputs(&failed_output); status != OutputStatus::ok) {
      print_file_prefix(as, argv[i]);
      std::fprintf(as.error_stream, "%s\n", output_failure_text(status, failed_output.c_str()).c_str());
      result = 1;
    }
    result |= failed;
    if (i + 1 < argc) reset_symbols(as);
  }
  as.error_stream = stderr;
  return run_report().finish(result);
}

}  // namespace

int main(int argc, char **argv) { return run_program(argc, argv, kyasm_main); }
