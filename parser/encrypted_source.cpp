// Encrypted sources. A file whose first byte is 0xFE carries a 9-byte header and then the
// source text enciphered with the running-key cipher of the Type 1 font format: a 16-bit state
// r gives each plain byte as c XOR (r >> 8), and r then advances as (c + r) * 52845 + 22719
// (mod 2^16), using the enciphered byte c. The starting state is the header's bytes 1 and 2
// (high byte first), so every file carries its own key and the tool holds no secret. Bytes 3
// to 8 of the header are the format tag "KYENC1"; the reader skips them, as it skips the state
// bytes once read. tools/kyencrypt writes such files.
#include <cstdlib>
#include <cstring>

#include "parser/preprocessor.h"
#include "platform/platform.h"

namespace {

constexpr int kHeaderSize = 9;
constexpr uint16_t kMultiplier = 52845;
constexpr uint16_t kIncrement = 22719;

// Next enciphered byte, refilling the input buffer; -1 at the end of the data.
int next_byte(Decoder &d) {
  if (d.left == 0) {
    if (!d.stream) return -1;
    size_t n = std::fread(d.input, 1, sizeof d.input, d.stream);
    if (n == 0) return -1;
    d.left = static_cast<int>(n);
    d.position = 0;
  }
  --d.left;
  return d.input[d.position++];
}

int decode_byte(Decoder &d) {
  int c = next_byte(d);
  if (c < 0) return -1;
  int plain = c ^ (d.state >> 8);
  d.state = static_cast<uint16_t>((uint32_t(c) + d.state) * kMultiplier + kIncrement);  // wraps in 16 bits by design
  return plain;
}

}  // namespace

void start_encrypted_source(ParserState &ps, OpenFile &of) {
  if (ps.opt.e || ps.opt.l) {
    report(ps, "incompatible option for encrypted source");
    std::fflush(ps.diagnostics);
    // Ends like an interrupt: the output is never put in place, the error file stays.
    abort_run(2);
  }
  auto *d = new Decoder;
  const std::string &data = of.data;
  d->state = static_cast<uint16_t>(
      (data.size() > 1 ? static_cast<unsigned char>(data[1]) << 8 : 0) |
      (data.size() > 2 ? static_cast<unsigned char>(data[2]) : 0));
  d->stream = std::fopen(of.file->name.c_str(), "rb");
  if (d->stream) {
    unsigned char header[kHeaderSize];
    if (std::fread(header, 1, kHeaderSize, d->stream) != kHeaderSize) {
      // A file cut inside its header has lost its text: reading it as empty would hide that.
      report(ps, "truncated encrypted source header");
      std::fclose(d->stream);
      d->stream = nullptr;
    }
  } else {
    report(ps, "can't open %s", of.file->name.c_str());
  }
  of.file->decoder = d;
  of.data.clear();
  of.data.shrink_to_fit();
}

char *read_encrypted_line(Decoder &d, char *buffer, int room) {
  if (room < 2) return nullptr;
  char *out = buffer;
  char *limit = buffer + room - 1;  // one byte stays for the NUL
  for (;;) {
    int c = decode_byte(d);
    if (c < 0) return nullptr;  // the data ended inside a line: that part is dropped
    if (c == '\n') {
      if (out > buffer && out[-1] == '\r') --out;  // CR LF reads as LF
      *out++ = '\n';
      break;
    }
    if (out == limit) {
      // A line too long for the room: keep what fits, skip the rest of it.
      while (c >= 0 && c != '\n') c = decode_byte(d);
      break;
    }
    *out++ = static_cast<char>(c);
  }
  *out = '\0';
  return out;
}
