// The initialization descriptor: sized during placement (".init" must be placed with room for
// the descriptor and every ROM image behind it), written at the end of placement.
#include "linker/init_tables.h"

namespace kylink {

namespace {

bool is_bit(const Segment *s) { return (s->attributes & kAttrBit) != 0; }

bool holds_data(const Segment *s) { return s->has(kSegHasData); }

// Bytes of a segment's image during placement (a bit segment counts the bytes its bits span).
uint32_t image_size_at_placement(const Segment *s) {
  return is_bit(s) ? bit_bytes(s->physical_start, s->size) : s->size;
}

// Entry layout pieces that depend on the processor: Cortex-M and type 3 variant 8 keep the
// RAM addresses word aligned behind two padding bytes and store physical RAM starts.
bool word_aligned_entries(const Linker &lk) { return lk.facts->word_aligned_entries; }

// The page field of an entry as written, decided on the segment's own physical start.
bool entry_page(const Linker &lk, const Segment *s, const Segment *init, uint32_t *page) {
  if (s->has(kSegPhysReloc) || init->has(kSegPhysReloc)) {
    *page = s->physical_start >> 16;
    return true;
  }
  if (s->address_shift) {
    *page = s->physical_start >> s->address_shift;
    return true;
  }
  if (lk.bank_shift && (s->physical_start >> lk.bank_shift) != 0) {
    *page = s->physical_start >> lk.bank_shift;
    return true;
  }
  return false;
}

// The first segment of the placement chain that a segment belongs to.
const Segment *chain_first(const Linker &lk, const Segment *s) {
  size_t guard = 0;
  while (s->predecessor && guard++ <= lk.segments.size()) s = s->predecessor;
  return s;
}

// The page condition used for sizing: known before placement gives the final addresses.
bool entry_page_for_size(const Linker &lk, const Segment *s, const Segment *init) {
  if (s->address_shift || init->has(kSegPhysReloc)) return true;
  const Segment *first = chain_first(lk, s);
  return lk.bank_shift && first->physical_start != kUnset && (first->physical_start >> lk.bank_shift) != 0;
}

unsigned entry_size(const Linker &lk, const Segment *host, bool page, unsigned w) {
  unsigned size = 1 + ((host->attributes & kAttrEven) ? 1 : 0) + (word_aligned_entries(lk) ? 2 : 0);
  return size + (page ? w : 0) + 2 * w;
}

unsigned descriptor_size(const Linker &lk, const Segment *host, unsigned entries_size, unsigned w) {
  unsigned size = w + entries_size + 1 + ((host->attributes & kAttrEven) ? 1 : 0) + (word_aligned_entries(lk) ? 2 : 0);
  if (host->align_mask > 0 && (size & 1)) ++size;
  return size;
}

uint8_t entry_flag(const Segment *s) {
  const std::string &n = s->seg_name.empty() ? s->name : s->seg_name;
  uint8_t letter = 0;
  if (!n.empty()) letter = uint8_t(n[0] == '.' && n.size() > 1 ? n[1] : n[0]);
  if (s->has(kSegReducedLetter)) letter &= 0x1F;
  return letter;
}

}  // namespace

unsigned table_value_width(const Segment *segment) { return (segment->attributes & kAttrLong) ? 4 : 2; }

void put_table_value(std::vector<uint8_t> &out, uint32_t value, unsigned width, bool hilo) {
  for (unsigned i = 0; i < width; ++i) {
    unsigned byte = hilo ? width - 1 - i : i;
    out.push_back(uint8_t(value >> (8 * byte)));
  }
}

const InitEntry *init_entry_of(const Linker &lk, const Segment *segment) {
  if (!lk.init_tables) return nullptr;
  for (const InitEntry &e : lk.init_tables->entries)
    if (e.segment == segment) return &e;
  return nullptr;
}

bool build_init_table(Linker &lk, Symbol *) {
  Segment *host = nullptr;
  for (auto &s : lk.segments)
    if (s->has(kSegInitHost)) {
      host = s.get();
      break;
    }
  if (!host)
    for (auto &s : lk.segments)
      if (s->name == ".text") {
        host = s.get();
        break;
      }
  if (!host) {
    report_error(lk, nullptr, "can't locate .text segment for initialization\n");
    return false;
  }
  if (host->has(kSegInitialized)) {
    report_error(lk, nullptr, "init segment cannot be initialized\n");
    return false;
  }
  if (!holds_data(host)) {
    host->attributes = 0;
    for (auto &s : lk.segments)
      if (s.get() != host && s->name == ".text" && holds_data(s.get())) {
        host->attributes = s->attributes;
        break;
      }
  }

  auto init_owner = std::make_unique<Segment>();
  Segment *init = init_owner.get();
  init->name = ".init";
  init->number = int(lk.segments.size()) + 1;
  init->attributes = host->attributes;
  init->space = host->space;
  init->count_space = host->count_space;
  init->address_shift = host->address_shift;
  init->align_mask = host->align_mask;
  // The start-up code reads the descriptor with word loads: on Cortex-M an unaligned table
  // would fault, so ".init" is aligned to 4 whatever the host's end.
  if (lk.facts->thumb && init->align_mask < 3) init->align_mask = 3;
  // ".init" is not marked as holding data: its range includes the images placed behind the
  // descriptor, so the images' own overlap check must not meet ".init" itself.
  init->flags = kSegPlaceable | kSegInitHost | kSegReferenced;
  if (lk.facts->init_physical) init->flags |= kSegPhysReloc;
  if (host->has(kSegChecksummed)) init->flags |= kSegChecksummed;
  // ".init" follows the host directly: whatever was chained after the host now follows it.
  for (auto &s : lk.segments)
    if (s->predecessor == host) s->predecessor = init;
  init->predecessor = host;

  const unsigned w = table_value_width(host);
  unsigned entries = 0;
  uint64_t images = 0;
  for (auto &sp : lk.segments) {
    Segment *s = sp.get();
    s->flags &= ~kSegInitHost;
    if (!s->has(kSegInitialized)) continue;
    if (!holds_data(s)) {
      s->flags &= ~kSegInitialized;
      continue;
    }
    if (s->attributes & kAttrBss) {
      report_error(lk, nullptr, "cannot initialize bss segment %.*s\n", int(s->display_name().size()),
                   s->display_name().c_str());
      return false;
    }
    entries += entry_size(lk, host, entry_page_for_size(lk, s, init), w);
    images += image_size_at_placement(s);
  }
  init->flags |= kSegInitHost;
  const unsigned dsize = descriptor_size(lk, host, entries, w);
  if (dsize + images > 0xFFFFFFFFull) {
    report_error(lk, nullptr, "initialization images too large\n");
    return false;
  }
  init->size = uint32_t(dsize + images);
  lk.segments.push_back(std::move(init_owner));
  lk.init_segment = init;
  lk.init_descriptor_size = dsize;
  if (!lk.init_tables) lk.init_tables = std::make_shared<InitTableState>();
  lk.init_tables->host = host;
  return true;
}

bool fill_init_table(Linker &lk, Symbol *table) {
  Segment *init = lk.init_segment;
  if (!init || !lk.init_tables) return false;
  const Segment *host = lk.init_tables->host;

  table->flags |= kSymDefined | kSymPublic;
  table->definer = "linker";
  table->segment = init->number;
  table->value = 0;
  table->section = nullptr;
  if (lk.private_mode) table->marks |= kMarkPrivate;

  const unsigned w = table_value_width(init);
  // An entry's page was sized on its chain's first segment, before placement; it is written
  // for the segment's own final address. Where the two differ (a chained segment that landed
  // in another bank), the descriptor takes the room of what is written, and the images behind
  // it move with its end.
  unsigned written = 0;
  for (auto &sp : lk.segments) {
    const Segment *s = sp.get();
    if (!s->has(kSegInitialized) || !holds_data(s)) continue;
    uint32_t unused_page;
    written += entry_size(lk, host, entry_page(lk, s, init, &unused_page), w);
  }
  const unsigned dsize = descriptor_size(lk, host, written, w);
  if (dsize != lk.init_descriptor_size) {
    init->size = init->size - lk.init_descriptor_size + dsize;
    lk.init_descriptor_size = dsize;
  }
  const bool hilo = init->attributes & kAttrHilo;
  const bool even = host->attributes & kAttrEven;
  const bool t12 = lk.facts->word_addressed;
  auto half12 = [&](uint32_t v) { return t12 ? v / 2 : v; };
  std::vector<uint8_t> d;
  uint32_t image_end = init->logical_start + lk.init_descriptor_size;
  put_table_value(d, half12(image_end), w, hilo);
  auto &entries = lk.init_tables->entries;
  entries.clear();
  for (auto &sp : lk.segments) {
    Segment *s = sp.get();
    if (!s->has(kSegInitialized) || !holds_data(s)) continue;
    uint32_t page = 0;
    const bool has_page = entry_page(lk, s, init, &page);
    d.push_back(entry_flag(s) | (has_page ? 0x80 : 0));
    if (even) d.push_back(0);
    if (word_aligned_entries(lk)) d.insert(d.end(), 2, 0);
    if (has_page) put_table_value(d, page, w, hilo);
    uint32_t ram;
    if (s->has(kSegPhysReloc) || init->has(kSegPhysReloc) || word_aligned_entries(lk)) ram = s->physical_start;
    else if (t12) ram = s->logical_start / 2;
    else if (is_bit(s)) ram = s->logical_start / 8;
    else ram = s->logical_start;
    put_table_value(d, ram, w, hilo);
    image_end += image_size_at_placement(s);
    put_table_value(d, half12(image_end), w, hilo);
    entries.push_back({s, s->physical_start, s->logical_start});
    if (init->has(kSegChecksummed)) s->flags |= kSegChecksummed;
    if (t12) s->attributes |= init->attributes & kAttrCode;
  }
  d.push_back(0);
  d.resize(lk.init_descriptor_size, 0);
  init->image.bytes = std::move(d);
  return true;
}

uint32_t init_image_address(Linker &lk, const Segment *segment) {
  if (!lk.idesc_symbol || !lk.init_segment) return 0;
  uint32_t address = lk.init_segment->physical_start + lk.init_descriptor_size;
  for (auto &sp : lk.segments) {
    const Segment *s = sp.get();
    if (s == segment) break;
    if (s->has(kSegInitialized) && holds_data(s)) address += image_size_at_placement(s);
  }
  return address;
}

}  // namespace kylink
