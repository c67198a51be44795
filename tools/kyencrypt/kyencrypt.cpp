// kyencrypt: encodes a C source the way the parser's encrypted-source reader decodes it.
//
//   kyencrypt INPUT OUTPUT [STATE]
//
// The output is the byte 0xFE, the 16-bit starting state (high byte first), the format tag
// "KYENC1", then the input enciphered byte by byte with the running-key cipher of the Type 1
// font format: c = p XOR (r >> 8), then r = (c + r) * 52845 + 22719 (mod 2^16). STATE is a
// number (0x prefix for hexadecimal); without it the state is taken from the input's bytes, so
// equal inputs give equal outputs.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "rtlib/rtlib.h"

int main(int argc, char **argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: kyencrypt INPUT OUTPUT [STATE]\n");
    return 1;
  }
  // Reserved before anything is read: a run that fails leaves no file of that name.
  platform::catch_interrupt();
  note_input_file(argv[1]);
  if (OutputStatus status = reserve_output(argv[2]); status != OutputStatus::ok) {
    std::fprintf(stderr, "kyencrypt: %s\n", output_failure_text(status, argv[2]).c_str());
    return 1;
  }
  std::string input;
  if (!read_whole_file(argv[1], &input)) {
    std::fprintf(stderr, "kyencrypt: can't open %s\n", argv[1]);
    return 1;
  }
  uint16_t state = 0x5A3C;
  if (argc == 4) {
    char *end = nullptr;
    unsigned long value = std::strtoul(argv[3], &end, 0);
    if (*end != '\0' || value > 0xFFFF) {
      std::fprintf(stderr, "kyencrypt: bad state %s\n", argv[3]);
      return 1;
    }
    state = static_cast<uint16_t>(value);
  } else {
    for (unsigned char c : input) state = static_cast<uint16_t>(state * 31 + c);
  }
  std::string out;
  out += static_cast<char>(0xFE);
  out += static_cast<char>(state >> 8);
  out += static_cast<char>(state & 0xFF);
  out += "KYENC1";
  uint16_t r = state;
  for (unsigned char p : input) {
    unsigned char c = static_cast<unsigned char>(p ^ (r >> 8));
    r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
    out += static_cast<char>(c);
  }
  if (!write_output_file(argv[2], out)) {
    std::fprintf(stderr, "kyencrypt: can't create %s\n", argv[2]);
    return 1;
  }
  return 0;
}
