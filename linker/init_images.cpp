// After relocation: the ROM images of initialized segments follow the initialization
// descriptor in ".init", and their range must not overlap other segments of that space.
#include "linker/linker.h"

namespace kylink {

namespace {

// Bytes a segment holds once relocated (its size field is the running address by then).
uint32_t image_bytes(const Segment *s) {
  uint32_t count = s->size - s->logical_start;
  return (s->attributes & kAttrBit) ? bit_bytes(s->logical_start, count) : count;
}

}  // namespace

// Needs the final descriptor size, since the images are laid out from the descriptor's end in
// segment order. Returns false after reporting a wrap or the first overlap.
bool place_init_images(Linker &lk) {
  Segment *init = lk.init_segment;
  if (!lk.idesc_symbol || !init) return true;
  init->flags |= kSegInitHost;
  // Kept in 64 bits so that running past 4 GB is still visible to the check after the loop.
  uint64_t phys = uint64_t(init->physical_start) + lk.init_descriptor_size;
  uint64_t logical = uint64_t(init->logical_start) + lk.init_descriptor_size;
  const uint64_t first = phys;
  Segment *last = nullptr;
  for (auto &sp : lk.segments) {
    Segment *s = sp.get();
    if (!s->has(kSegInitialized) || !s->has(kSegHasData)) continue;
    // Taken before the fields below change, because image_bytes reads both size and logical_start.
    uint32_t bytes = image_bytes(s);
    s->physical_start = static_cast<uint32_t>(phys);
    // Size is an end address, so it must be rebased while logical_start is still the old one:
    // 0x20000000-0x20000040 moved to 0x8100 ends at 0x8140.
    s->size = s->size - s->logical_start + static_cast<uint32_t>(logical);
    s->logical_start = static_cast<uint32_t>(logical);
    s->fill = 0;
    phys += bytes;
    logical += bytes;
    last = s;
  }
  // The fill moves to the last image, which now ends the region, with the limit reduced by the
  // distance: 0x1000 from 0x8000 becomes 0xF00 for an image at 0x8100.
  if (last && init->fill && init->max_size != kUnset) {
    last->fill = init->fill;
    last->max_size = init->logical_start + init->max_size - last->logical_start;
    init->fill = 0;
  }
  // phys is one past the last byte, so ending exactly at 0x100000000 is allowed.
  if (phys > 0x100000000ull) {
    report_error(lk, nullptr, "initialization image (0x%lx-0x%llx) wraps past the end of memory\n",
                 static_cast<unsigned long>(first), static_cast<unsigned long long>(phys));
    return false;
  }
  if (init->has(kSegNoVerify) || !last) return true;
  for (auto &sp : lk.segments) {
    const Segment *s = sp.get();
    if (s->space != init->space || !s->has(kSegHasData) || s->has(kSegInitialized) ||
        s->has(kSegNoVerify) || (s->attributes & kAttrBit))
      continue;
    uint64_t start = s->physical_start;
    // A filled segment with a limit occupies its whole limit, not just its contents.
    uint64_t extent = (s->fill && s->max_size != kUnset) ? s->max_size : image_bytes(s);
    uint64_t end = start + extent;
    // An end-placed segment is filled below its contents: 0x100 bytes at 0x9F00 with a limit of
    // 0x1000 occupy 0x9000-0xA000. The start stops at 0 instead of wrapping.
    if (s->has(kSegEndPlaced) && s->fill && s->max_size != kUnset) {
      end = start + image_bytes(s);
      start = end > s->max_size ? end - s->max_size : 0;
    }
    // Both ranges exclude their end, so segments that merely touch do not overlap.
    if (first < end && start < phys) {
      print_diagnostic_prefix(lk, nullptr);
      std::fprintf(lk.error_stream, "initialization image (0x%lx-0x%lx) and segment ",
                   static_cast<unsigned long>(first), static_cast<unsigned long>(phys));
      if (!s->seg_name.empty())
        std::fprintf(lk.error_stream, "%s", s->seg_name.c_str());
      else
        std::fprintf(lk.error_stream, "%.*s", static_cast<int>(s->name.size()), s->name.c_str());
      std::fprintf(lk.error_stream, " (0x%lx-0x%lx) overlap\n", static_cast<unsigned long>(start),
                   static_cast<unsigned long>(end));
      // Counted by hand because the message is printed in pieces, without report_error.
      ++lk.errors;
      return false;
    }
  }
  return true;
}

}  // namespace kylink
