// Placement: -q image holders, fixed and end-placed segments, chaining after predecessors,
// default placement by name, alignment padding, size limits and the overlap check.
#include "linker/linker.h"

namespace kylink {

namespace {

bool is_bit(const Segment *s) { return (s->attributes & kAttrBit) != 0; }

// Reports a message naming a segment by its -n name or its own name.
void report_segment(Linker &lk, const Segment *s, const char *with_n, const char *with_name,
                    long value) {
  if (!s->seg_name.empty())
    report_error(lk, nullptr, with_n, s->seg_name.c_str(), value);
  else
    report_error(lk, nullptr, with_name, static_cast<int>(s->name.size()), s->name.c_str(), value);
}

Segment *last_named(Linker &lk, const char *name, const Segment *except) {
  for (auto it = lk.segments.rbegin(); it != lk.segments.rend(); ++it)
    if ((*it)->name == name && it->get() != except) return it->get();
  return nullptr;
}

void place_segment(Linker &lk, Segment *s, int depth);

void place_after(Linker &lk, Segment *s, Segment *p, int depth) {
  if (p->has(kSegPlaceable)) place_segment(lk, p, depth + 1);
  if (p->has(kSegExpandable)) {
    for (size_t guard = 0; guard < lk.segments.size(); ++guard) {
      Segment *next = p->expansion;
      if (!next) break;
      if (next->has(kSegHasData)) {
        p = next;
        continue;
      }
      if (uint64_t(p->size) + s->size > p->max_size) p = next;
      break;
    }
  }
  uint64_t phys = uint64_t(p->physical_start) + p->size;
  uint64_t logical = uint64_t(p->logical_start) + p->size;
  if (phys > 0xFFFFFFFFull || logical > 0xFFFFFFFFull) {
    // Reported here; kept out of the overlap check, where its wrapped start would be noise.
    report_error(lk, nullptr, "segment %s placed beyond the address space\n",
                 s->display_name().c_str());
    s->flags |= kSegNoVerify;
  }
  s->physical_start = static_cast<uint32_t>(phys);
  s->logical_start = s->logical_start == 0 ? s->physical_start : static_cast<uint32_t>(logical);

  if (p->max_size != kUnset) {
    if (s->max_size == kUnset) {
      s->max_size = p->max_size > p->size ? p->max_size - p->size : 0;
    } else if (!is_bit(s) && !is_bit(p)) {
      uint64_t used = 0;
      size_t guard = 0;
      for (Segment *q = p; q && guard <= lk.segments.size(); q = q->predecessor, ++guard)
        used += q->size;
      s->max_size = s->max_size > used ? static_cast<uint32_t>(s->max_size - used) : 0;
    }
  }
  if (!lk.facts->word_addressed && is_bit(s) != is_bit(p)) {
    bool t7 = lk.facts->paged_bit_addresses;
    auto to_bits = [&](uint32_t v) {
      return t7 ? (v & ~0xFFu) | ((v << 3) & 0xFF) : v * 8;
    };
    auto to_bytes = [&](uint32_t v) {
      if (t7) return (v & ~0xFFu) | ((v >> 3) & 0x1F);
      return (v & 7) ? v / 8 + 1 : v / 8;
    };
    if (is_bit(s)) {
      s->physical_start = to_bits(s->physical_start);
      s->logical_start = to_bits(s->logical_start);
      if (s->max_size != kUnset) s->max_size *= 8;
    } else {
      s->physical_start = to_bytes(s->physical_start);
      s->logical_start = to_bytes(s->logical_start);
      if (s->max_size != kUnset) s->max_size /= 8;
    }
  }
  if (s->align_mask < 0) s->align_mask = p->align_mask;
  if (s->address_shift == 0) s->address_shift = p->address_shift;
  if (s->page == kUnset) s->page = p->page;
  if (!s->space)
    s->space = p->space;
  else if (s->space != p->space)
    report_error(lk, nullptr, "invalid space for attached segment %.*s\n",
                 static_cast<int>(s->name.size()), s->name.c_str());
  if (!s->count_space) s->count_space = p->count_space;
  if (!s->fill) s->fill = p->fill;
  p->fill = 0;  // the fill moves to the last segment of a chain
  s->flags |= p->flags & (kSegChecksummed | kSegNoVerify);
}

void place_segment(Linker &lk, Segment *s, int depth) {
  if (!s->has(kSegPlaceable)) return;
  // Predecessors are named by -n names of segments that already existed, so a chain cannot
  // close on itself; the bound only protects against a damaged list.
  if (depth > static_cast<int>(lk.segments.size())) {
    report_error(lk, nullptr, "segment %s placed after itself\n", s->display_name().c_str());
    s->flags &= ~kSegPlaceable;
    return;
  }
  s->flags &= ~kSegPlaceable;  // placed from here on, even if a message follows
  Segment *p = s->predecessor;
  if (!p) {
    const std::string &n = s->name;
    if (n == ".text" || n == ".bsct" || n == ".info." || n == ".debug") {
      s->physical_start = s->logical_start = 0;
      if (n == ".info." || n == ".debug") s->flags |= kSegNoVerify;
    } else if (n == ".ubsct" || n == ".data" || n == ".bss") {
      static const char *const after_ubsct[] = {".bsct"};
      static const char *const after_data[] = {".ubsct", ".bsct", ".text"};
      static const char *const after_bss[] = {".data", ".ubsct", ".bsct"};
      struct Rule {
        const char *name;
        const char *const *after;
        size_t count;
      };
      static const Rule rules[] = {{".ubsct", after_ubsct, 1},
                                   {".data", after_data, 3},
                                   {".bss", after_bss, 3}};
      for (const Rule &r : rules) {
        if (n != r.name) continue;
        for (size_t i = 0; i < r.count && !p; ++i) p = last_named(lk, r.after[i], s);
      }
      if (p) s->predecessor = p;
      else s->physical_start = s->logical_start = 0;
    } else {
      report_error(lk, nullptr, "no default placement for segment %.*s\n",
                   static_cast<int>(n.size()), n.c_str());
      s->physical_start = s->logical_start = 0;
    }
  }
  // The fill moves on to S while chaining, but the predecessor's filled area still covers
  // the alignment gap in front of S.
  bool predecessor_filled = p && p->fill;
  if (p) {
    s->flags |= kSegPlaceable;  // lets a chain that comes back here be caught by the bound
    place_after(lk, s, p, depth);
    s->flags &= ~kSegPlaceable;
  }
  if (s->align_mask < 0) s->align_mask = 0;
  uint32_t mask = static_cast<uint32_t>(s->align_mask);
  if (mask && (s->physical_start & mask)) {
    uint32_t pad = mask + 1 - (s->physical_start & mask);
    if (uint64_t(s->physical_start) + pad > 0xFFFFFFFFull ||
        uint64_t(s->logical_start) + pad > 0xFFFFFFFFull) {
      report_error(lk, nullptr, "segment %s placed beyond the address space\n",
                   s->display_name().c_str());
      s->flags |= kSegNoVerify;
      return;
    }
    s->physical_start += pad;
    s->logical_start += pad;
    if (predecessor_filled && p->max_size != kUnset && p->max_size != 0)
      p->max_size = p->size + pad;
    if (s->max_size != kUnset) s->max_size = s->max_size > pad ? s->max_size - pad : 0;
  }
}

// The -q links: the holder takes the size (and later the contents) of the segment it holds.
void link_image_holders(Linker &lk) {
  std::vector<std::pair<Segment *, Segment *>> links;
  for (auto &s : lk.segments)
    if (s->image_link && !s->has(kSegImageHolder)) links.emplace_back(s.get(), s->image_link);
  for (auto [seg, holder] : links) {
    if (holder->has(kSegHasData)) {
      report_error(lk, nullptr, "init segment %s not empty\n", holder->seg_name.c_str());
      seg->image_link = nullptr;
      holder->flags &= ~kSegImageHolder;
    } else if (holder->image_link && holder->image_link != seg) {
      report_error(lk, nullptr, "init segment can't be initialized\n");
      holder->image_link->flags &= ~kSegImageHolder;
      holder->image_link = nullptr;
      seg->image_link = nullptr;
      holder->flags &= ~kSegImageHolder;
    } else {
      holder->image_link = seg;
      holder->size = seg->size;
    }
  }
}

void fix_addresses(Linker &lk) {
  for (auto &sp : lk.segments) {
    Segment *s = sp.get();
    if (s->has(kSegPlaceable)) continue;
    if (lk.facts->word_addressed) {
      s->physical_start *= 2;
      s->logical_start *= 2;
      if (s->max_size != kUnset) s->max_size *= 2;
    }
    if (s->has(kSegEndPlaced)) {
      // An end address below the size would wrap to the top of memory and hide any overlap.
      if (s->size > s->physical_start) {
        report_error(lk, nullptr, "segment %s larger than its end address (0x%lx)\n",
                     s->display_name().c_str(), static_cast<unsigned long>(s->physical_start));
        s->physical_start = s->logical_start = 0;  // reported once, not again as a wrap
      } else {
        s->physical_start = s->logical_start = s->physical_start - s->size;
      }
    }
    if (const uint32_t header = lk.facts->window_header;
        header && s->logical_start == 0x8000 && s->physical_start != 0x8000) {
      s->physical_start += header;
      s->logical_start += header;
      if (s->max_size != kUnset) s->max_size = s->max_size <= header ? 0 : s->max_size - header;
    }
  }
}

struct Range {
  uint64_t start, end;
};

bool qualifies(const Segment *s) {
  if (s->has(kSegNoVerify)) return false;
  return s->has(kSegHasData) || (s->fill && s->max_size != kUnset);
}

Range range_of(const Segment *s) {
  bool filled = s->fill && s->max_size != kUnset;
  uint64_t start = s->physical_start;
  if (s->has(kSegEndPlaced)) {
    uint64_t end = start + s->size;
    return {filled ? (end > s->max_size ? end - s->max_size : 0) : start, end};
  }
  return {start, start + (filled ? s->max_size : s->size)};
}

void print_range(Linker &lk, const Segment *s, Range r, bool bits) {
  if (!s->seg_name.empty())
    std::fprintf(lk.error_stream, "%s", s->seg_name.c_str());
  else
    std::fprintf(lk.error_stream, "%.*s", static_cast<int>(s->name.size()), s->name.c_str());
  if (bits)
    std::fprintf(lk.error_stream, " (0x%lx:%ld-0x%lx:%ld)", static_cast<unsigned long>(r.start >> 3),
                 static_cast<long>(r.start & 7), static_cast<unsigned long>(r.end >> 3),
                 static_cast<long>(r.end & 7));
  else
    std::fprintf(lk.error_stream, " (0x%lx-0x%lx)", static_cast<unsigned long>(r.start),
                 static_cast<unsigned long>(r.end));
}

void check_overlaps(Linker &lk) {
  size_t n = lk.segments.size();
  for (size_t i = 0; i < n; ++i) {
    Segment *a = lk.segments[i].get();
    if (!qualifies(a)) continue;
    Range ra = range_of(a);
    if (ra.end > 0x100000000ull && !(is_bit(a) && !lk.facts->word_addressed))
      report_error(lk, nullptr, "segment %s (0x%lx-0x%llx) wraps past the end of memory\n",
                   a->display_name().c_str(), static_cast<unsigned long>(ra.start),
                   static_cast<unsigned long long>(ra.end));
    for (size_t j = i + 1; j < n; ++j) {
      Segment *b = lk.segments[j].get();
      if (!qualifies(b) || a->space != b->space) continue;
      Range x = ra, y = range_of(b);
      if (!lk.facts->word_addressed && is_bit(a) != is_bit(b)) {
        Range &bytes = is_bit(a) ? y : x;
        bytes.start *= 8;
        bytes.end *= 8;
      }
      if (!(x.start < y.end && y.start < x.end)) continue;
      print_diagnostic_prefix(lk, nullptr);
      std::fputs("segments ", lk.error_stream);
      print_range(lk, a, ra, is_bit(a) && !lk.facts->word_addressed);
      std::fputs(" and ", lk.error_stream);
      print_range(lk, b, range_of(b), is_bit(b) && !lk.facts->word_addressed);
      std::fputs(" overlap\n", lk.error_stream);
      ++lk.errors;
    }
    if (a->has(kSegInitialized) && a->has(kSegChecksummed) && lk.init_segment)
      a->space = lk.init_segment->space;
  }
}

// Places every placeable segment, checks the size limits, writes the initialization descriptor
// and checks for overlaps.
void place_all(Linker &lk, int errors_before) {
  for (size_t i = 0; i < lk.segments.size(); ++i) {
    Segment *s = lk.segments[i].get();
    if (!lk.idesc_symbol) s->flags &= ~kSegInitHost;
    if (s->has(kSegPlaceable)) place_segment(lk, s, 0);
    if (s->max_size != kUnset && s->max_size < s->size)
      report_segment(lk, s, "segment %s size overflow (%ld)\n", "segment %.*s size overflow (%ld)\n",
                     static_cast<long>(s->size - s->max_size));
  }
  if (lk.idesc_symbol && !fill_init_table(lk, lk.idesc_symbol) && lk.errors == errors_before)
    ++lk.errors;
  check_overlaps(lk);
}

}  // namespace

bool place_segments(Linker &lk) {
  int errors_before = lk.errors;
  lk.prefix_letter = lk.facts->prefix_letter;

  link_image_holders(lk);
  fix_addresses(lk);
  if (!lk.call_records.empty() && !analyse_call_graph(lk)) return false;
  if (Symbol *idesc = find_table_symbol(lk, "__idesc__")) {
    lk.idesc_symbol = idesc;
    if (!build_init_table(lk, idesc)) return false;
  }
  if (Symbol *ckdesc = find_table_symbol(lk, "__ckdesc__")) {
    lk.ckdesc_symbol = ckdesc;
    if (!build_checksum_table(lk, ckdesc) && lk.errors == errors_before) ++lk.errors;
  }
  // The checksum table was sized on what was known before placement: a chain that an
  // alignment gap carries into another bank, or a default-placed segment after a checksummed
  // one, can need more entries or page fields than that. The segments as they were before
  // placement are kept, so that placement can run again with the room the table needs; a room
  // that keeps growing is given the most the table can need.
  std::vector<Segment> unplaced;
  if (lk.checksum_tables) {
    unplaced.reserve(lk.segments.size());
    for (auto &s : lk.segments) unplaced.push_back(*s);
  }
  place_all(lk, errors_before);
  for (int round = 0; lk.checksum_tables && lk.errors == errors_before; ++round) {
    if (checksum_table_needs(lk, false) <= checksum_table_room(lk)) break;
    const uint32_t room = checksum_table_needs(lk, round >= 2);
    for (size_t i = 0; i < unplaced.size(); ++i) *lk.segments[i] = unplaced[i];
    set_checksum_table_room(lk, room);
    place_all(lk, errors_before);
  }
  if (lk.segments.size() > kMaxSegments) {
    report_error(lk, nullptr, "too many segments\n");
    return false;
  }
  return lk.errors == errors_before;
}

}  // namespace kylink
