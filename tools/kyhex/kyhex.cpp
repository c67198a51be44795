// kyhex FILE [OFFSET [LENGTH]]: hex dump of a byte range, 16 bytes a line, for FileCheck.
// Offsets and lengths accept 0x and leading-0 forms; a range past the end is cut to the file.
#include <cstdio>
#include <string>

#include "rtlib/rtlib.h"

int main(int argc, char **argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: kyhex FILE [OFFSET [LENGTH]]\n");
    return 1;
  }
  std::string data;
  if (!read_whole_file(argv[1], &data)) {
    std::fprintf(stderr, "kyhex: can't read %s\n", argv[1]);
    return 1;
  }
  int offset = 0, length = -1;
  if (argc > 2 && *parse_number(argv[2], &offset, 1)) return 1;
  if (argc > 3 && *parse_number(argv[3], &length, 1)) return 1;
  size_t start = offset < 0 ? 0 : size_t(offset);
  if (start > data.size()) start = data.size();
  size_t end = length < 0 || start + size_t(length) > data.size() ? data.size() : start + size_t(length);
  for (size_t at = start; at < end; at += 16) {
    std::printf("%08zx:", at);
    for (size_t i = at; i < end && i < at + 16; ++i) std::printf(" %02x", (unsigned char)data[i]);
    std::printf("\n");
  }
  return 0;
}
