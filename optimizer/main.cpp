// kyopt: the assembly optimizer between kygen and kyasm.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "optimizer/kyopt.h"
#include "platform/platform.h"
#include "rtlib/rtlib.h"

namespace {

// Assembly is text: printable ASCII, any byte above it (Latin-1 or UTF-8 in comments), and the
// controls text files hold (tab, line and page ends, bell, backspace, escape). Any other byte,
// NUL first of all, means the input is no assembly source (an object, an intermediate file,
// random data): the run stops rather than copy it through. Empty when the input is text, else
// the message, with the file and the line of the first such byte.
std::string text_fault(const char *name, std::string_view input) {
  auto not_text = [](unsigned char c) {
    return c < 0x07 || (c > 0x0D && c < 0x20 && c != 0x1B) || c == 0x7F;
  };
  auto bad = std::find_if(input.begin(), input.end(), [&](char c) { return not_text(static_cast<unsigned char>(c)); });
  if (bad == input.end()) return {};
  const long line = 1 + std::count(input.begin(), bad, '\n');
  char what[48];
  if (*bad == '\0') std::snprintf(what, sizeof what, "NUL character: not a text file");
  else std::snprintf(what, sizeof what, "byte 0x%02X: not a text file", unsigned(static_cast<unsigned char>(*bad)));
  return message_head(false, name, line, " ") + what;
}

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
  // The output is checked and reserved before the input is read: a run that fails leaves no
  // file of its name.
  defer_outputs();
  note_input_file(input_name);
  if (opt.output && names_input_file(opt.output))
    fatal_error("output file would replace the input: ", opt.output);
  if (opt.output && reserve_output(opt.output) != OutputStatus::ok) fatal_error("can't create ", opt.output);
  std::string input;
  if (!read_whole_file(input_name, &input)) fatal_error("can't open ", input_name);
  if (std::string fault = text_fault(input_name, input); !fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    return run_report().finish(1);
  }
  if (!kyopt::optimize_text(o, input)) {
    if (o.error.compare(0, 6, "#error") == 0) std::fprintf(stderr, "%s\n", o.error.c_str());
    else std::fprintf(stderr, "%s: %s\n", program_name, o.error.c_str());
    return run_report().finish(1);
  }
  if (opt.statistics)
    std::fprintf(stderr, "opt: %ld destructions, %ld modifications\n", o.destructions,
                 o.modifications);
  if (opt.output) {
    if (stage_output(opt.output, o.out) != OutputStatus::ok) fatal_error("can't create ", opt.output);
  } else {
    bool ok = std::fwrite(o.out.data(), 1, o.out.size(), stdout) == o.out.size();
    ok = std::fflush(stdout) == 0 && ok;
    if (!ok) fatal_error("can't write ", "standard output");
  }
  return run_report().finish(0);
}

}  // namespace

int main(int argc, char **argv) { return run_program(argc, argv, kyopt_main); }
