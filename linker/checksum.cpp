// Checksums for the target start-up code: the Cortex-M vector-table check word, and the
// checksum table at __ckdesc__.
#include <algorithm>

#include "linker/init_tables.h"
#include "linker/linker.h"

namespace kylink {

// The table's size fixed during placement (resolution turns segment sizes into running
// addresses, and nothing is relocated into this segment).
struct ChecksumState {
  uint32_t table_size = 0;
};

namespace {

// Some Cortex-M boot ROMs accept only a vector table whose first eight words sum to zero; a
// table that asks for the check word carries this marker in word 7.
constexpr uint32_t vector_check_marker = 0xC4E85011;

uint32_t load_le32(const uint8_t *b) { return b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24); }

void store_le32(uint8_t *b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(v >> (8 * i));
}

struct ChecksumKind {
  int type = 1;
  bool complemented = false;
  bool per_range() const { return type & 0x02; }
  bool wide() const { return type & 0x04; }
  bool lanes() const { return type >= 8 && type <= 15; }
};

bool holds_data(const Segment *s) { return s->has(kSegHasData); }

// What a checksum covers: segments holding data, and the initialization descriptor.
bool has_contents(const Linker &lk, const Segment *s) { return holds_data(s) || s == lk.init_segment; }

// The first segment of s's placement chain (the one whose address the chain grows from).
const Segment *chain_first(const Linker &lk, const Segment *s) {
  for (size_t guard = 0; s->predecessor && guard < lk.segments.size(); ++guard) s = s->predecessor;
  return s;
}

// How far a segment's logical start will lie from its physical start once placed: a fixed
// segment's own distance; a chained one keeps its predecessor's, unless it was chained with a
// logical start of 0, which ties its logical start to its physical one.
int64_t logical_offset(const Linker &lk, const Segment *s) {
  for (size_t guard = 0; guard <= lk.segments.size(); ++guard) {
    if (!s->has(kSegPlaceable)) return int64_t(s->logical_start) - int64_t(s->physical_start);
    if (s->logical_start == 0 || !s->predecessor) return 0;
    s = s->predecessor;
  }
  return 0;
}

// A checksummed segment placed right after another one that holds data continues that range
// unless an alignment could leave a gap between them, or the two lie apart in logical addresses
// (the range must be contiguous both ways: compute_checksums would split it, and the table
// would outgrow its size).
bool joins_previous(const Linker &lk, const Segment *s, const Segment *table) {
  const Segment *p = s->predecessor;
  return p && p != table && p->has(kSegChecksummed) && holds_data(p) && s->align_mask <= 0 && p->align_mask <= 0 &&
         logical_offset(lk, s) == logical_offset(lk, p);
}

bool has_page(const Linker &lk, const Segment *first) {
  if (first->address_shift) return true;
  return lk.bank_shift && first->physical_start != kUnset && (first->physical_start >> lk.bank_shift) != 0;
}

// The page decision while sizing, before chained segments have addresses: by the physical start
// of the chain's first segment (a chained segment lies at or above it).
bool sized_with_page(const Linker &lk, const Segment *s) {
  return s->address_shift || has_page(lk, chain_first(lk, s));
}

unsigned entry_bytes(const ChecksumKind &k, const Segment *table, bool page) {
  const unsigned w = table_value_width(table);
  const bool even = table->attributes & kAttrEven;
  unsigned n = 1 + 2 * w;
  if (k.per_range()) n += k.wide() ? 2 : 1;
  if (even) n += k.wide() ? 1 : k.per_range() ? 2 : 1;
  if (page) n += w;
  return n;
}

unsigned terminator_bytes(const ChecksumKind &k, const Segment *table) {
  const bool even = table->attributes & kAttrEven;
  unsigned n = 1 + (even ? 1 : 0);
  if (!k.per_range()) n += k.wide() ? 2 : 1 + (even ? 1 : 0);
  return n;
}

struct Range {
  const std::string *space;
  uint32_t logical_start, logical_end, physical_start, physical_end;
  const Segment *first;
  bool initialized;
  std::vector<const Segment *> segments;
};

// rotate-left-by-1 XOR byte, or lanes folded at the end of each range.
struct Summer {
  ChecksumKind kind;
  uint32_t sum = 0;
  uint32_t lane[16] = {};
  bool used[16] = {};
  uint64_t index = 0;

  uint32_t mask() const { return kind.wide() ? 0xFFFF : 0xFF; }
  void rotate_xor(uint32_t v) {
    const int bits = kind.wide() ? 16 : 8;
    sum = (((sum << 1) | (sum >> (bits - 1))) & mask()) ^ (v & mask());
  }
  void add(uint8_t b) {
    if (!kind.lanes()) {
      rotate_xor(b);
      return;
    }
    unsigned n = kind.wide() ? 16 : 8, i = unsigned(index++ % n);
    lane[i] ^= b;
    used[i] = true;
  }
  void end_range() {
    if (!kind.lanes()) return;
    for (unsigned i = 0; i < 16; ++i)
      if (used[i]) {
        sum ^= lane[i];
        sum &= mask();
        rotate_xor(0);
        lane[i] = 0;
        used[i] = false;
      }
    index = 0;
  }
};

ChecksumKind checksum_kind(Linker &lk) {
  ChecksumKind k;
  k.type = lk.opt.ck;
  if (const Symbol *t = find_defined_symbol(lk, "__cktype__")) {
    k.type = t->value ? int(t->value) : 1;
    k.complemented = true;
  }
  return k;
}

Segment *checksum_segment(Linker &lk) {
  for (auto &s : lk.segments)
    if (s->has(kSegChecksumTable)) return s.get();
  return nullptr;
}

// A segment the table covers: checksummed, with contents, not the table itself.
bool covered(const Linker &lk, const Segment *s, const Segment *table) {
  return s != table && s->has(kSegChecksummed) && has_contents(lk, s);
}

// Where a segment's bytes lie when the checksums are computed.
struct Place {
  uint32_t physical, logical, length;
};

// The places once placement is done: each segment where it is, except that an initialized
// segment is summed at its ROM image, which relocation will put behind the initialization
// descriptor (as place_init_images does: in segment order, from the descriptor's end).
std::vector<Place> positions_after_placement(const Linker &lk) {
  std::vector<Place> places;
  places.reserve(lk.segments.size());
  const Segment *init = lk.init_segment;
  uint32_t image_offset = lk.init_descriptor_size;
  for (auto &sp : lk.segments) {
    const Segment *s = sp.get();
    Place p{s->physical_start, s->logical_start, s->size};
    if (init && lk.idesc_symbol && s->has(kSegInitialized) && holds_data(s)) {
      p.physical = init->physical_start + image_offset;
      p.logical = init->logical_start + image_offset;
      image_offset += (s->attributes & kAttrBit) ? bit_bytes(s->logical_start, s->size) : s->size;
    }
    places.push_back(p);
  }
  return places;
}

// The ranges the table lists: the covered segments (places[i] for the segment numbered i + 1)
// by space in order of first appearance, then by physical start; a range goes on where the
// next one begins (logically and physically), and an initialized segment or ".init" always
// continues the range before it in its space.
std::vector<Range> checksum_ranges(const Linker &lk, const Segment *table, const std::vector<Place> &places) {
  const Segment *init_host = lk.init_tables ? lk.init_tables->host : nullptr;
  std::vector<const std::string *> spaces;
  std::vector<Range> ranges;
  for (size_t i = 0; i < lk.segments.size(); ++i) {
    const Segment *s = lk.segments[i].get();
    if (!covered(lk, s, table)) continue;
    const bool initialized = lk.idesc_symbol && init_entry_of(lk, s);
    const std::string *space = initialized && init_host ? init_host->space : s->space;
    if (std::find(spaces.begin(), spaces.end(), space) == spaces.end()) spaces.push_back(space);
    const Place &p = places[i];
    ranges.push_back({space, p.logical, p.logical + p.length, p.physical, p.physical + p.length, s, initialized, {s}});
  }
  std::stable_sort(ranges.begin(), ranges.end(), [&](const Range &a, const Range &b) {
    auto ia = std::find(spaces.begin(), spaces.end(), a.space), ib = std::find(spaces.begin(), spaces.end(), b.space);
    if (ia != ib) return ia < ib;
    return a.physical_start < b.physical_start;
  });
  std::vector<Range> merged;
  for (Range &r : ranges) {
    if (!merged.empty()) {
      Range &last = merged.back();
      // ".init" continues its host even across the alignment gap in front of it: the table
      // was sized without an entry of its own.
      const bool continues = r.initialized || r.first == lk.init_segment ||
                             (last.logical_end == r.logical_start && last.physical_end == r.physical_start);
      if (last.space == r.space && continues) {
        last.logical_end = r.logical_end;
        last.physical_end = r.physical_end;
        last.segments.insert(last.segments.end(), r.segments.begin(), r.segments.end());
        continue;
      }
    }
    merged.push_back(std::move(r));
  }
  return merged;
}

// The table's bytes (without the padding to its room), the sums taken over the segments'
// images: before relocation the images are empty, and the bytes still come out as many as
// they will be.
std::vector<uint8_t> table_bytes(const Linker &lk, const ChecksumKind &kind, const Segment *table,
                                 const std::vector<Range> &ranges) {
  const unsigned w = table_value_width(table);
  const bool hilo = table->attributes & kAttrHilo;
  const bool even = table->attributes & kAttrEven;
  auto put_sum = [&](std::vector<uint8_t> &out, uint32_t sum) {
    if (kind.complemented) sum = ~sum;
    if (kind.wide()) {
      out.push_back(uint8_t(sum >> 8));
      out.push_back(uint8_t(sum));
    } else {
      out.push_back(uint8_t(sum));
      if (even) out.push_back(0);
    }
  };
  std::vector<uint8_t> out;
  Summer summer{kind};
  for (const Range &r : ranges) {
    // The page is decided on where the range starts (an initialized segment's ROM image).
    const Segment *first = r.first;
    const bool page = first->address_shift ||
                      (lk.bank_shift && r.physical_start != kUnset && (r.physical_start >> lk.bank_shift) != 0);
    out.push_back(uint8_t(kind.type | (even ? 0x40 : 0) | (page ? 0x80 : 0)));
    if (even) out.push_back(0);
    if (page) {
      const uint32_t number = first->address_shift ? r.physical_start >> first->address_shift
                              : lk.bank_shift      ? r.physical_start >> lk.bank_shift
                                                   : 0;
      put_table_value(out, number, w, hilo);
    }
    put_table_value(out, r.logical_start, w, hilo);
    put_table_value(out, r.logical_end, w, hilo);
    for (const Segment *s : r.segments)
      for (uint8_t b : s->image.bytes) summer.add(b);
    summer.end_range();
    if (kind.per_range()) {
      put_sum(out, summer.sum);
      summer.sum = 0;
    }
  }
  out.push_back(0);
  if (even) out.push_back(0);
  if (!kind.per_range()) put_sum(out, summer.sum);
  return out;
}

}  // namespace

bool build_checksum_table(Linker &lk, Symbol *table_symbol) {
  Segment *table = checksum_segment(lk);
  if (!table) {
    report_error(lk, nullptr, "can't locate checksum segment\n");
    return false;
  }
  if (holds_data(table)) {
    report_error(lk, nullptr, "checksum segment not empty\n");
    return false;
  }
  table_symbol->flags |= kSymDefined | kSymPublic;
  table_symbol->definer = "linker";
  table_symbol->segment = table->number;
  table_symbol->section = nullptr;
  table_symbol->value = 0;
  if (lk.private_mode) table_symbol->marks |= kMarkPrivate;
  const ChecksumKind kind = checksum_kind(lk);

  // Checksummed marks pass from a segment to the ones chained after it.
  for (bool changed = true; changed;) {
    changed = false;
    for (auto &s : lk.segments)
      if (s->predecessor && s->predecessor->has(kSegChecksummed) && !s->has(kSegChecksummed)) {
        s->flags |= kSegChecksummed;
        changed = true;
      }
  }
  const Segment *init_host = lk.init_tables ? lk.init_tables->host : nullptr;
  unsigned size = 0;
  bool counted = false;
  for (auto &sp : lk.segments) {
    const Segment *s = sp.get();
    if (!covered(lk, s, table)) continue;
    if (s == lk.init_segment && init_host && holds_data(init_host)) continue;
    if (joins_previous(lk, s, table)) continue;
    if (!counted) table->attributes |= s->attributes & ~kAttrBss;
    counted = true;
    size += entry_bytes(kind, table, sized_with_page(lk, s));
  }
  if (!counted) {
    report_error(lk, nullptr, "no segment selected for checksum\n");
    return false;
  }
  size += terminator_bytes(kind, table);
  table->size = size;
  table->flags |= kSegHasData;
  lk.checksum_tables = std::make_shared<ChecksumState>();
  lk.checksum_tables->table_size = size;
  return true;
}

uint32_t checksum_table_room(const Linker &lk) { return lk.checksum_tables ? lk.checksum_tables->table_size : 0; }

uint32_t checksum_table_needs(Linker &lk, bool bound) {
  Segment *table = checksum_segment(lk);
  if (!table || !lk.checksum_tables) return 0;
  const ChecksumKind kind = checksum_kind(lk);
  if (bound) {
    uint32_t candidates = 0;
    for (auto &sp : lk.segments)
      if (covered(lk, sp.get(), table)) ++candidates;
    return candidates * entry_bytes(kind, table, true) + terminator_bytes(kind, table);
  }
  return uint32_t(table_bytes(lk, kind, table, checksum_ranges(lk, table, positions_after_placement(lk))).size());
}

void set_checksum_table_room(Linker &lk, uint32_t size) {
  Segment *table = checksum_segment(lk);
  if (!table || !lk.checksum_tables) return;
  table->size = size;
  lk.checksum_tables->table_size = size;
}

bool compute_checksums(Linker &lk) {
  Segment *table = checksum_segment(lk);
  if (!table) return true;
  const ChecksumKind kind = checksum_kind(lk);
  std::vector<Place> places;
  places.reserve(lk.segments.size());
  for (auto &sp : lk.segments)
    places.push_back({sp->physical_start, sp->logical_start, sp->size - sp->logical_start});
  std::vector<uint8_t> out = table_bytes(lk, kind, table, checksum_ranges(lk, table, places));
  const uint32_t room = checksum_table_room(lk);
  if (out.size() > room) {
    report_error(lk, nullptr, "PANIC! size error on checksum segment\n");
    return false;
  }
  out.resize(room, 0);
  table->image.bytes = std::move(out);
  table->size = table->logical_start + room;
  return true;
}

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
