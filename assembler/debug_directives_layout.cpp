// The -xx description list of the closing .debug data: DebugEntry words and name blocks.
#include "assembler/debug_directives.h"

// Computes the description list as pieces without emitting anything. The value 3 in the top two
// bits of a type word marks an array, and the layout tests those bits to decide on an auxiliary
// pointer and a trailing size word, so both loops must agree on them.
uint32_t described_type_word(uint32_t size) {
  switch (size) {
    case 0: return 88;  // label
    case 1: return 10;  // unsigned char
    case 2: return 17;  // unsigned short
    case 4: return 33;  // unsigned long
    default: return 10u | (3u << 30);  // array of unsigned char
  }
}

uint8_t described_storage_class(uint32_t size, bool is_public) {
  if (size) return is_public ? 6 : 1;
  return is_public ? 19 : 18;
}

std::vector<DebugLayoutPiece> layout_symbol_descriptions(const std::vector<DescribedSymbol> &syms,
                                                         uint16_t debug_id, uint32_t start) {
  std::vector<DebugLayoutPiece> out;
  auto word = [&](bool reloc, uint16_t section, int32_t value) {
    DebugLayoutPiece p;
    p.word = {reloc, section, value};
    out.push_back(p);
  };
  const uint32_t list = start + 4;
  // The extra 4 is the closing 0 word: with start 0x100 and two symbols the list is at 0x104 and
  // the blocks at 0x104 + 32 + 4 = 0x128.
  const uint32_t blocks = list + 16 * uint32_t(syms.size()) + 4;
  word(true, debug_id, int32_t(list));
  uint32_t block = blocks;
  for (const DescribedSymbol &s : syms) {
    const uint32_t type = described_type_word(s.size);
    const bool array = (type >> 30) == 3;
    word(true, debug_id, int32_t(block));
    word(s.section != 0, s.section, s.value);
    word(false, 0, int32_t(type));
    // Skips the name, its NUL and the storage class byte. Array `buf` at 0x128 has its size word
    // at 0x12D and the next block at 0x131, with no alignment between.
    const uint32_t aux = block + uint32_t(s.name.size()) + 2;
    word(array, array ? debug_id : 0, array ? int32_t(aux) : 0);
    block = aux + (array ? 4 : 0);
  }
  word(false, 0, 0);
  // Must keep the order and lengths assumed above, as the entries already hold these addresses.
  for (const DescribedSymbol &s : syms) {
    DebugLayoutPiece p;
    p.is_word = false;
    p.bytes = s.name;
    p.bytes += '\0';
    p.bytes += char(described_storage_class(s.size, s.is_public));
    out.push_back(p);
    if ((described_type_word(s.size) >> 30) == 3) word(false, 0, int32_t(s.size));
  }
  return out;
}
