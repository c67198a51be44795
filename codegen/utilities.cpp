// Small services every pass of the code generator uses: diagnostics and the internal error,
// register sets, labels, and number-to-text conversion.
#include <cstdlib>
#include <cstring>

#include "codegen/kygen.h"
#include "rtlib/rtlib.h"

Gen kg;

void gen_reset() {
  kg.~Gen();
  new (&kg) Gen();
}

// ---------------------------------------------------------------------------------------------
// Diagnostics

namespace {

// The function as messages show it: its read form with the static marker left out, so that the
// kind character stays in front of the name.
std::string message_function_name() {
  if (!kg.in_function) return {};
  const std::string &n = kg.function_name;
  if (!n.empty() && n[0] == '<') return n.substr(1);
  if (n.size() > 1 && n[1] == '<') return n.substr(2);
  return n;
}

}  // namespace

void gen_error(const char *message, const char *argument) {
  kg.error_seen = true;
  std::FILE *f = kg.error_stream ? kg.error_stream : stderr;
  std::string text = message_head(kg.opt.ge, kg.current_file.empty() && !kg.opt.ge ? nullptr : kg.current_file.c_str(),
                                  long(kg.record_line), "\t");
  text += message_function_name();
  if (kg.in_function) text += "() ";
  text += message;
  if (argument) text += argument;
  text += '\n';
  std::fputs(text.c_str(), f);
  std::fflush(f);
}

// An error the parser found, carried in the unit: the run fails and leaves no output, so its
// text, already formed by the parser, goes where this run's own messages go.
void carried_error(const std::string &text) {
  kg.error_seen = true;
  std::FILE *f = kg.error_stream ? kg.error_stream : stderr;
  std::fputs((text + '\n').c_str(), f);
  std::fflush(f);
}

void panic(const char *tag) {
  gen_error("PANIC! ", tag);
  // Nothing has been written: the output exists only in memory until a run completes. The
  // driver ends the run: the error file is closed and named.
  abort_run(1);
}

// ---------------------------------------------------------------------------------------------
// Register sets

void reg_set_fill(reg_set &s, bool clear, int first, int last) {
  if (clear) s.bits = 0;
  for (int k = first; k <= last; ++k) reg_set_add(s, k);
}

int reg_set_take(reg_set s, int first, int last) {
  for (int k = first; k <= last; ++k)
    if (reg_set_has(s, k)) {
      reg_set_remove(kg.free_regs, k);
      return k;
    }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Labels and numbers

uint32_t new_gen_label() {
  // Labels only ever appear as text, so the counter may run past 16 bits; it stops with an
  // error long before it could wrap onto a label already written.
  if (kg.label_counter >= 0x7FFFFFF0u) {
    gen_error("too many labels", nullptr);
    panic("LABELS");
  }
  kg.label_counter += 2;
  return kg.label_counter;
}

std::string local_label(uint32_t n) {
  std::string s = ">";
  while (n) {
    s += char('0' + (n & 7));
    n >>= 3;
  }
  return s;
}

namespace {
char number_buffer[40];

const char *to_text(int64_t value, int radix, bool is_signed, int bits) {
  bool negative = false;
  uint64_t mask = bits == 32 ? 0xFFFFFFFFu : 0xFFFFu;
  uint64_t v = uint64_t(value) & mask;
  if (is_signed && (v >> (bits - 1)) & 1) {
    negative = true;
    v = ((~v) + 1) & mask;
  }
  char *p = number_buffer + sizeof number_buffer - 1;
  *p = 0;
  do {
    int d = int(v % unsigned(radix));
    *--p = char(d < 10 ? '0' + d : 'a' + d - 10);
    v /= unsigned(radix);
  } while (v);
  if (negative) *--p = '-';
  return p;
}

int radix_of(int radix, bool *is_signed) {
  *is_signed = radix < 0;
  if (radix < 0) radix = -radix;
  if (radix == 0) radix = 10;
  if (radix < 2 || radix > 36) radix = 10;
  return radix;
}
}  // namespace

const char *long_to_text(int32_t value, int radix) {
  bool s;
  int r = radix_of(radix, &s);
  return to_text(value, r, s, 32);
}

const char *short_to_text(int16_t value, int radix) {
  bool s;
  int r = radix_of(radix, &s);
  return to_text(value, r, s, 16);
}

int unpack_double(const uint8_t in[8], uint8_t out[8]) {
  for (int i = 0; i < 8; ++i) out[i] = in[7 - i];
  if (out[0] == 0 && out[1] == 0) return 0;
  int exponent = ((out[0] & 0x7F) << 4) | (out[1] >> 4);
  out[0] &= 0x80;
  out[1] = uint8_t(0x10 | (out[1] & 0x0F));
  uint64_t m = 0;
  for (int i = 1; i < 8; ++i) m = (m << 8) | out[i];
  m <<= 3;
  for (int i = 7; i >= 1; --i) {
    out[i] = uint8_t(m & 0xFF);
    m >>= 8;
  }
  return exponent - 1022;
}
