// Tells code from data inside the Thumb code segments of a linked file, for the ARM ELF mapping
// symbols ($t, $d) and for telling functions from other labels.
//
// The linked file does not say which bytes of a code segment are instructions. Compiled and
// hand-written code put data there in three known shapes, which a forward sweep recognizes:
// literal pools (words that a pc-relative `ldr` names, always ahead of it), the jump tables
// behind a `bl c_jtab` (as many halfword entries as the `cmp` before it allows), and on
// Cortex-M the vector table at address 0 (the first eight words, then every word that is 0 or
// a Thumb address in code). Other data written into code with `dc.` stay classed as code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kyelf {

struct CodeRun {
  uint32_t address = 0;
  bool data = false;  // false: Thumb instructions from here on
};

struct ThumbMap {
  std::vector<CodeRun> runs;               // ascending; the first one starts the segment
  std::unordered_set<uint32_t> call_targets;  // targets of `bl` found in the code
};

struct ThumbSegment {
  std::string_view bytes;  // little-endian segment data
  uint32_t address = 0;                // where the bytes lie
  bool vector_table = false;           // the segment starts with the Cortex-M vector table
};

// jump_table_routine: the address of `c_jtab` (0 when the program has none).
// is_code_address: whether an address lies in a code segment of the program.
ThumbMap map_thumb_segment(const ThumbSegment &segment, uint32_t jump_table_routine,
                           const std::function<bool(uint32_t)> &is_code_address);

}  // namespace kyelf
