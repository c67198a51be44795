// kyopt: the assembly optimizer between kygen and kyasm.
#include <cstdio>

#include "optimizer/kyopt.h"
#include "platform/platform.h"
#include "rtlib/rtlib.h"

namespace {

int kyopt_main(int argc, char **argv) {
  // An interrupt ends the run with status 2; the output is written only at the end, by
  // write_output_file, which removes its temporary file on an interrupt.
  platform::catch_interrupt();
  version_text = "V4.2.1";
  build_date = "30 Jan 2013";
  static kyopt::Opt *const state = new kyopt::Opt;  // never destroyed: a fatal error may end the run at any point
  kyopt::Opt &o = *state;
  kyopt::Options &opt = o.opt;
  parse_options(&argc, &argv, "CORTEX-M Optimizer", "file",
                {
                    {"c   keep original lines as comments", &opt.keep_comments},
                    {"d*  disable specific optimizations", &opt.disable},
                    {"n   keep only tables build", &opt.tables_only},
                    {"o*  output file name", &opt.output},
                    {"v   print efficiency statistics", &opt.statistics},
                    {"x   keep registers for debug", &opt.keep_debug_registers},
                });
  check_operands(argc, argv, 1);
  const char *input_name = argv[0];
  std::string input;
  if (!read_whole_file(input_name, &input)) fatal_error("can't open ", input_name);
  if (opt.output && names_input_file(opt.output))
    fatal_error("output file would replace the input: ", opt.output);
  if (!kyopt::optimize_text(o, input)) {
    if (o.error.compare(0, 6, "#error") == 0) std::fprintf(stderr, "%s\n", o.error.c_str());
    else std::fprintf(stderr, "%s: %s\n", program_name, o.error.c_str());
    return 1;
  }
  if (opt.statistics)
    std::fprintf(stderr, "opt: %ld destructions, %ld modifications\n", o.destructions,
                 o.modifications);
  if (opt.output) {
    if (!write_output_file(opt.output, o.out)) fatal_error("can't create ", opt.output);
  } else {
    bool ok = std::fwrite(o.out.data(), 1, o.out.size(), stdout) == o.out.size();
    ok = std::fflush(stdout) == 0 && ok;
    if (!ok) fatal_error("can't write ", "standard output");
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) { return run_program(argc, argv, kyopt_main); }
