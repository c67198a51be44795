// kyparse: the C parser. Reads one C source with its headers and writes the intermediate file,
// or, with -e, the preprocessed text, or, with -md, the dependency line.
#include "parser/driver.h"
#include "parser/preprocessor.h"
#include "parser/writer.h"
#include "platform/platform.h"

namespace {

int kyparse_main(int argc, char **argv) {
  version_text = "V4.10.14";
  build_date = "19 Dec 2012";
  // Ctrl-C removes the output being written and ends with status 2.
  platform::catch_interrupt();

  // The state stays reachable to the end of the process: the option lists and search paths
  // point at texts that live as long as the run.
  static ParserState *state = new ParserState;
  ParserState &ps = *state;
  if (!parse_command_line(ps, argc, argv)) return 0;
  apply_output_implications(ps);
  if (!open_outputs(ps)) return 1;
  apply_option_implications(ps);
  build_search_list(ps);

  // -d symbols are defined before any source is open: their messages carry line 0.
  define_option_symbols(ps);
  if (!open_inputs(ps)) return finish(ps, 1);
  front_start(ps);

  if (ps.opt.e) {
    // Preprocessing alone (also for -md, which writes only the dependency line).
    write_preprocessed(ps);
    check_open_conditionals(ps);
  } else {
    begin_intermediate_file(ps);
    front_translation_unit(ps);
    finish_intermediate_file(ps);
  }
  write_outputs(ps);
  return finish(ps, ps.error_count);
}

}  // namespace

int main(int argc, char **argv) { return run_program(argc, argv, kyparse_main); }
