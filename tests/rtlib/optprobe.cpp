// Prints every option variable and operand after parse_options, one per line.
#include <cstdio>
#include <string_view>

#include "rtlib/rtlib.h"

int main(int argc, char **argv) {
  version_text = "V1.2.3";
  build_date = "Dec 17 2026";
  // d starts at -1, so an option that was not given prints differently from one given as 0.
  int lx = 0, l = 0, x = 0, d = -1, c = 0, plus = 0, hidden = 0;
  const char *o = nullptr;
  StringList includes;
  int bp = 0;
  // Operands are not parsed when the first operand is "noops": the segment-option mode.
  bool segment_mode = argc > 1 && std::string_view(argv[1]) == "seg";
  // After the shift, slot 0 holds seg itself, and the null operand text below goes with this mode.
  if (segment_mode) {
    --argc;
    ++argv;
  }
  // argc and argv go in by address, so the loops below see what parse_options leaves. lx stands
  // ahead of l because l is a prefix of it.
  parse_options(&argc, &argv, "Option Probe", segment_mode ? nullptr : "files",
                {{"lx long flag before its prefix", &lx},
                 {"l flag l", &l},
                 {"x flag x", &x},
                 {"d# number", &d},
                 {"bp##   bank start address", &bp},
                 {"o* output file", &o},
                 {"c? one character", &c},
                 {"i*> include path", &includes},
                 {"+e plus flag", &plus},
                 {"<hid hidden flag", &hidden}});
  std::printf("lx=%d l=%d x=%d d=%d bp=%d o=%s c=%d plus=%d hid=%d\n", lx, l, x, d, bp,
              o ? o : "(null)", c, plus, hidden);
  for (int i = 0; i < includes.count(); ++i) std::printf("i[%d]=%s\n", i, includes.entry(i));
  // Counting starts at 0, so slot 0 is printed as an operand too.
  for (int i = 0; i < argc; ++i) std::printf("operand=%s\n", argv[i]);
  return 0;
}
