// Segment lookup and creation, interned space names and the byte span of bit ranges.
#include "linker/linker.h"

namespace kylink {

// Only the first 14 characters of a name count, and closed segments are passed over. Closing a
// segment and calling this again therefore appends a second one of the same name, which is how
// parse_seg_directive starts afresh.
Segment *find_or_create_segment(Linker &lk, std::string_view name) {
  if (name.size() > 14) name = name.substr(0, 14);
  for (auto &seg : lk.segments)
    if (!seg->has(kSegClosed) && seg->name == name) return seg.get();
  auto seg = std::make_unique<Segment>();
  seg->name = std::string(name);
  seg->flags = kSegPlaceable;
  if (name == ".data" || name == ".bsct") seg->flags |= kSegInitialized;
  if (name == ".text") seg->flags |= kSegText;
  // Numbers are list positions counted from 1, and segment_by_number indexes by them, so entries
  // must not be removed or reordered singly.
  seg->number = static_cast<int>(lk.segments.size()) + 1;
  lk.segments.push_back(std::move(seg));
  return lk.segments.back().get();
}

Segment *find_named_segment(Linker &lk, std::string_view seg_name) {
  for (auto &seg : lk.segments)
    if (!seg->seg_name.empty() && seg->seg_name == seg_name) return seg.get();
  return nullptr;
}

Segment *segment_by_number(Linker &lk, int number) {
  if (number < 1 || number > static_cast<int>(lk.segments.size())) return nullptr;
  return lk.segments[number - 1].get();
}

const std::string *intern_space(Linker &lk, const std::string &name) {
  for (auto &s : lk.space_names)
    if (*s == name) return s.get();
  lk.space_names.push_back(std::make_unique<std::string>(name));
  return lk.space_names.back().get();
}

// With bit offset 5 and count 10, three bits fill the first byte and the other seven take one
// more, giving 2.
uint32_t bit_bytes(uint32_t first_bit_address, uint32_t count) {
  uint32_t b = first_bit_address == kUnset ? 0 : (first_bit_address & 7);
  auto ceil8 = [](uint64_t n) { return static_cast<uint32_t>((n + 7) / 8); };
  if (b == 0) return ceil8(count);
  uint64_t rest = count > 8 - b ? count - (8 - b) : 0;
  return 1 + ceil8(rest);
}

}  // namespace kylink
