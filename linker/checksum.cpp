// Checksums for the target start-up code: the Cortex-M vector-table check word, and the
// checksum table at __ckdesc__.
#include "linker/linker.h"

namespace kylink {

namespace {

// The boot ROM of Cortex-M parts of this family accepts a vector table whose first eight words
// sum to zero; a table that asks for the check word carries this marker in word 7.
constexpr uint32_t vector_check_marker = 0xC4E85011;

uint32_t load_le32(const uint8_t *b) { return b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24); }

void store_le32(uint8_t *b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(v >> (8 * i));
}

}  // namespace

bool fix_vector_checksum(Linker &lk) {
  for (auto &sp : lk.segments) {
    Segment &s = *sp;
    if (s.name == ".debug" || s.name == ".info.") continue;
    if (s.physical_start != 0 || s.image.bytes.size() < 32) continue;
    uint8_t *words = s.image.bytes.data();
    if (load_le32(words + 28) == vector_check_marker) {
      uint32_t sum = 0;
      for (int i = 0; i < 7; ++i) sum += load_le32(words + 4 * i);
      store_le32(words + 28, 0u - sum);
    }
    return true;  // only the first such segment counts
  }
  return true;
}

}  // namespace kylink
