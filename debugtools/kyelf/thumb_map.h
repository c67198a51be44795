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

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kyelf {

// Where instructions and data lie in one code segment, one flag per halfword: a large program
// has hundreds of thousands of stretches, which are read off the flags instead of being listed.
class ThumbMap {
 public:
  ThumbMap() = default;
  ThumbMap(uint32_t address, std::vector<bool> data) : address_(address), data_(std::move(data)) {}

  // Whether an address lies on instructions. The first stretch reaches down below the
  // segment and the last one on past its end; a segment without a map is code.
  bool names_code(uint32_t address) const {
    if (data_.empty() || address < address_) return true;
    size_t k = std::min(size_t((address - address_) / 2), data_.size() - 1);
    return !data_[k];
  }
  // The stretches in address order: f(start address, whether it holds data).
  template <typename F>
  void for_each_run(F f) const {
    for (size_t k = 0; k < data_.size(); ++k)
      if (k == 0 || data_[k] != data_[k - 1]) f(address_ + uint32_t(2 * k), bool(data_[k]));
  }

  std::unordered_set<uint32_t> call_targets;  // targets of `bl` found in the code

 private:
  uint32_t address_ = 0;
  std::vector<bool> data_;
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
