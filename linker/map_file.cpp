// The map file: segments with fillers and initialization images, count totals, modules with
// their sections and local symbols, the stack listing and call tree, and the public symbols with
// their definers and users.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

#include "linker/call_graph.h"
#include "linker/init_tables.h"
#include "linker/linker.h"
#include "platform/platform.h"

namespace kylink {

namespace {

bool is_bit(const Segment *s) { return (s->attributes & kAttrBit) != 0; }

// The size field is read as a logical end address, not a length: a logical start of 0x8000 with a
// size of 0x8123 gives 0x123. With -si the .info. segment counts as empty.
uint32_t length_of(const Linker &lk, const Segment *s) {
  if (s->name == ".info." && lk.opt.si) return 0;
  return s->size - s->logical_start;
}

// A fill of 0 means no filler lines to write_segments, so a real zero fill arrives as 0xFFFF and
// is printed as (0x00). Values above one byte get four digits: 0x9D prints as (0x9d), 0x4E71 as
// (0x4e71).
void write_fill_value(std::FILE *m, uint16_t fill) {
  unsigned long v = fill == 0xFFFF ? 0 : fill;
  std::fprintf(m, v > 0xFF ? "(0x%04lx)\n" : "(0x%02lx)\n", v);
}

// The caller passes start, end and length already in the units of the map; nothing is scaled or
// cross-checked here.
void filler_line(std::FILE *m, uint32_t start, uint32_t end, long length, uint16_t fill) {
  std::fprintf(m, "start %08lx end %08lx length %5ld         filler ", static_cast<unsigned long>(start),
               static_cast<unsigned long>(end), length);
  write_fill_value(m, fill);
}

// Splits a bit address into the unit that holds it and the bit within: with a shift of 3, 0x123
// prints as 000024:3.
void bit_address(std::FILE *m, const char *label, uint32_t a, int shift) {
  std::fprintf(m, "%s %06lx:%ld ", label, static_cast<unsigned long>(a >> shift),
               static_cast<long>(a & ((1u << shift) - 1)));
}

int bit_shift(const Linker &lk) { return lk.facts->word_addressed ? 1 : 3; }

// Type 12 addresses its memory in 16-bit words: byte addresses and sizes of everything that is
// not a bit are shown halved.
uint32_t shown(const Linker &lk, uint32_t v, bool bit) { return lk.facts->word_addressed && !bit ? v / 2 : v; }

void write_segments(Linker &lk, std::FILE *m) {
  write_heading(m, "Segments", 1, 1);
  for (auto &sp : lk.segments) {
    const Segment *s = sp.get();
    const bool bit = is_bit(s);
    const uint32_t len = shown(lk, length_of(lk, s), bit);
    // A non-null entry means the segment runs in RAM but has its initial contents stored
    // elsewhere. Its start is then the RAM address, while physical_start is where the image lies.
    // Without idesc_symbol no segment is looked up.
    const InitEntry *init = lk.idesc_symbol ? init_entry_of(lk, s) : nullptr;
    const uint32_t physical = shown(lk, s->physical_start, bit);
    const uint32_t start = init ? shown(lk, init->ram_physical, bit) : physical;
    const uint32_t max_size = s->max_size == kUnset ? kUnset : shown(lk, s->max_size, bit);
    const bool filled = s->fill != 0;
    // A segment placed by its end has its unused room below it, so this filler is printed ahead of
    // the segment to keep addresses rising. With physical 0x1100, length 0x300 and a maximum of
    // 0x400, it runs from 0x1000 to 0x1100, length 256.
    if (filled && s->has(kSegEndPlaced) && max_size != kUnset && max_size != len)
      filler_line(m, physical - (max_size - len), physical, long(max_size) - long(len), s->fill);
    const std::string &name = s->display_name();
    if (is_bit(s)) {
      bit_address(m, "start", start, bit_shift(lk));
      bit_address(m, "end", start + len, bit_shift(lk));
      std::fprintf(m, "length %5ld segment %.*s", long(len), int(name.size()), name.c_str());
    } else {
      // The end is the first address past the segment, and lengths are decimal: start 0x1000 with
      // 0x20 bytes shows end 00001020 and length 32.
      std::fprintf(m, "start %08lx end %08lx length %5ld segment %.*s", static_cast<unsigned long>(start),
                   static_cast<unsigned long>(start + len), long(len), int(name.size()), name.c_str());
    }
    if (init) {
      // The image is stored as bytes, so a bit segment's length cannot be used directly: bit_bytes
      // converts it, and needs the start address as well as the count of bits.
      uint32_t image = bit ? bit_bytes(init->ram_physical, len) : len;
      std::fprintf(m, ", initialized\nstart %08lx end %08lx length %5ld segment %.*s, from\n",
                   static_cast<unsigned long>(physical), static_cast<unsigned long>(physical + image),
                   long(image), int(name.size()), name.c_str());
    } else if (s->has(kSegImageHolder) && s->image_link) {
      const std::string &held = s->image_link->display_name();
      std::fprintf(m, ", image of %.*s\n", int(held.size()), held.c_str());
    } else {
      std::fputc('\n', m);
    }
    // Otherwise the unused room follows the segment. A window that differs from the length decides
    // the filler, and max_size is consulted when it does not: at 0x2000 with length 0x300 and
    // window 0x400 the filler is 0x2300 to 0x2400.
    if (filled && !s->has(kSegEndPlaced)) {
      if (s->window != kUnset && s->window != len)
        filler_line(m, physical + len, physical + s->window, long(s->window) - long(len), s->fill);
      else if (max_size != kUnset && max_size != len)
        filler_line(m, physical + len, physical + max_size, long(max_size) - long(len), s->fill);
    }
  }
}

void write_counts(Linker &lk, std::FILE *m) {
  std::vector<const std::string *> order;  // newest name first
  // Totals are keyed by the address of the name, not its text, so count_space must point at the
  // string owned by space_names; a separate copy of the same name would never be printed.
  std::map<const std::string *, long> totals;
  for (auto &sp : lk.segments) {
    const Segment *s = sp.get();
    if (!s->count_space || !s->has(kSegHasData)) continue;
    long len = long(s->size - s->logical_start);
    totals[s->count_space] += len;
    // An initialized segment takes room twice, once where it runs and once as its image, so its
    // length is added to the space of init_segment too: 32 bytes of data add 32 to both totals.
    if (lk.idesc_symbol && s->has(kSegInitialized) && lk.init_segment && lk.init_segment->count_space)
      totals[lk.init_segment->count_space] += len;
  }
  // The map's pointer order varies from run to run, so the printed order is taken from
  // space_names. Spaces that total zero are dropped, and with none left the heading is omitted
  // too.
  for (auto it = lk.space_names.rbegin(); it != lk.space_names.rend(); ++it)
    if (totals.count(it->get()) && totals[it->get()] != 0) order.push_back(it->get());
  if (order.empty()) return;
  size_t width = 0;
  for (const std::string *n : order) width = std::max(width, n->size());
  write_heading(m, "Counts", 2, 1);
  // The number field grows as the name shrinks, so totals end in one column: with a longest name
  // of 4, a 4-letter name gets a field of 6 and a 3-letter name one of 7.
  for (const std::string *n : order)
    std::fprintf(m, "%s: %*ld\n", n->c_str(), int(width - n->size() + 6), totals[n]);
}

// The view borrows the symbol's string, so a key must not outlive its symbol; keys are made anew
// for each comparison.
struct SortKey {
  std::string_view name;  // the symbol's own name: a comparison copies nothing
  uint64_t address;
};

// Stable order by name (bytes unsigned, a prefix first) or, with -sa, by address; bit symbols
// keep their bit address and byte symbols are scaled to compare with them.
template <class T>
void sort_symbols(const Linker &lk, std::vector<T> &list, SortKey (*key)(const Linker &, const T &)) {
  // Equal keys keep the order they had in the list; with -sa, symbols at one address are not
  // ordered further by name.
  if (lk.opt.sa)
    std::stable_sort(list.begin(), list.end(), [&](const T &a, const T &b) { return key(lk, a).address < key(lk, b).address; });
  else
    std::stable_sort(list.begin(), list.end(), [&](const T &a, const T &b) { return key(lk, a).name < key(lk, b).name; });
}

// With a shift of 3, byte address 0x24 becomes 0x120 and sorts beside bits 0x120 to 0x127. The
// widening to 64 bits comes before the shift, so high addresses do not lose their top bits.
uint64_t sort_address(const Linker &lk, uint32_t value, uint8_t flags) {
  if (flags & kSymBit) return value;
  return uint64_t(value) << bit_shift(lk);
}

// Pairs a local symbol with its final address, so that sorting and printing leave the module
// untouched. The pointer goes into mod.locals, which must not change while the view is in use.
struct LocalView {
  const LocalSymbol *symbol;
  uint32_t value;
};

SortKey local_key(const Linker &lk, const LocalView &v) {
  return {v.symbol->name, sort_address(lk, v.value, v.symbol->flags)};
}

SortKey public_key(const Linker &lk, Symbol *const &s) { return {s->name, sort_address(lk, s->value, s->flags)}; }

// A module without sections counts as removed too. write_module and write_symbols share this test,
// so a module left out of the module list has no lines for its removed symbols either.
bool all_removed(const Module &mod) {
  if (mod.sections.empty()) return true;
  return std::all_of(mod.sections.begin(), mod.sections.end(),
                     [](const LinkSection &s) { return (s.marks & kSectionRemoved) != 0; });
}

void write_module(Linker &lk, std::FILE *m, const Module &mod) {
  if (all_removed(mod)) return;
  std::fprintf(m, "\n%s:\n", mod.name.text.c_str());
  for (const LinkSection &s : mod.sections) {
    // Sections are listed under the name of the segment that took them in, or under their own when
    // they have none. When the two differ, the section's own name follows in parentheses.
    const std::string &seg = s.segment ? s.segment->display_name() : s.name;
    if (s.marks & kSectionRemoved) {
      std::fprintf(m, "start ******** end ******** length     0 section %.*s *** removed ***\n", int(seg.size()),
                   seg.c_str());
      continue;
    }
    if (s.attributes & kAttrBit) {
      bit_address(m, "start", s.physical_address, bit_shift(lk));
      bit_address(m, "end", s.physical_address + s.data_size, bit_shift(lk));
      std::fprintf(m, "length %5ld section %.*s", long(s.data_size), int(seg.size()), seg.c_str());
    } else {
      const uint32_t address = shown(lk, s.physical_address, false), size = shown(lk, s.data_size, false);
      std::fprintf(m, "start %08lx end %08lx length %5ld section %.*s", static_cast<unsigned long>(address),
                   static_cast<unsigned long>(address + size), long(size), int(seg.size()), seg.c_str());
    }
    if (s.name != seg) std::fprintf(m, " (%.*s)\n", int(s.name.size()), s.name.c_str());
    else std::fputc('\n', m);
  }
  if (mod.locals.empty()) return;
  std::vector<LocalView> locals;
  size_t width = 0;
  for (const LocalSymbol &l : mod.locals) {
    // A local's value is an offset from its segment, so the start is added here: the RAM start for
    // an initialized segment, physical with -p and logical otherwise. Offset 0x10 with a logical
    // start of 0x100 shows 00000110. If no segment is found the value stands as it is. Note that
    // ram_logical is used unscaled, as in write_symbols.
    uint32_t value = l.value;
    if (const Segment *seg = segment_by_number(lk, l.segment)) {
      const InitEntry *e = lk.idesc_symbol ? init_entry_of(lk, seg) : nullptr;
      const bool bit = is_bit(seg);
      uint32_t logical = e ? e->ram_logical : shown(lk, seg->logical_start, bit);
      uint32_t physical = shown(lk, e ? e->ram_physical : seg->physical_start, bit);
      value += lk.opt.p ? physical : logical;
    }
    locals.push_back({&l, value});
    width = std::max(width, l.name.size());
  }
  sort_symbols<LocalView>(lk, locals, local_key);
  std::fputc('\n', m);
  for (const LocalView &v : locals) {
    std::fprintf(m, "%-*.*s %-10.08lx", int(width + 2), int(v.symbol->name.size()), v.symbol->name.c_str(),
                 static_cast<unsigned long>(v.value));
    if (const Segment *seg = segment_by_number(lk, v.symbol->segment)) {
      const std::string &n = seg->display_name();
      bool initialized = lk.idesc_symbol && init_entry_of(lk, seg);
      std::fprintf(m, " section %.*s%s", int(n.size()), n.c_str(), initialized ? ", initialized" : "");
    }
    std::fputc('\n', m);
  }
}

// A library gets no entry of its own; its members are listed in its place like objects.
void write_modules(Linker &lk, std::FILE *m) {
  write_heading(m, "Modules", 2, 0);
  for (auto &mp : lk.modules) {
    if (mp->kind == ModuleKind::Object) write_module(lk, m, *mp);
    else if (mp->kind == ModuleKind::Library)
      for (auto &member : mp->members) write_module(lk, m, *member);
  }
}

void write_symbols(Linker &lk, std::FILE *m) {
  write_heading(m, "Symbols", 2, 1);
  std::vector<Symbol *> list;
  for (Symbol *s = lk.symbol_list; s; s = s->link) list.push_back(s);
  sort_symbols<Symbol *>(lk, list, public_key);
  size_t longest = 0;
  for (Symbol *s : list) longest = std::max(longest, s->name.size());
  const int width = int(longest + 2);
  for (Symbol *s : list) {
    const int len = int(s->name.size());
    if (s->section && (s->section->marks & kSectionRemoved)) {
      // When the whole module is gone its symbols are left out; a removed symbol is reported only
      // if other sections of its module stayed.
      if (s->defining_module && all_removed(*s->defining_module)) continue;
      std::fprintf(m, "%-*.*s ********   *** removed from %s ***\n", width, len, s->name.c_str(), s->definer.c_str());
      continue;
    }
    const Segment *seg = s->segment ? segment_by_number(lk, s->segment) : nullptr;
    const InitEntry *init = seg && lk.idesc_symbol ? init_entry_of(lk, seg) : nullptr;
    uint32_t value = s->value;
    // Unlike a local's, a public value already includes the logical start, so -p adds the
    // difference between the physical and logical starts. Value 0x8010 with logical 0x8000 and
    // physical 0x100 gives 0x110; the unsigned difference wraps, and the addition wraps it back.
    if (lk.opt.p && seg) {
      const bool bit = is_bit(seg);
      value += init ? shown(lk, init->ram_physical, bit) - init->ram_logical
                    : shown(lk, seg->physical_start, bit) - shown(lk, seg->logical_start, bit);
    }
    if (s->flags & kSymBit)
      std::fprintf(m, "%-*.*s %6.06lx:%ld  ", width, len, s->name.c_str(),
                   static_cast<unsigned long>(value >> bit_shift(lk)),
                   static_cast<long>(value & ((1u << bit_shift(lk)) - 1)));
    else
      std::fprintf(m, "%-*.*s %-10.08lx", width, len, s->name.c_str(), static_cast<unsigned long>(value));
    if (s->defined()) std::fprintf(m, " defined in %s", s->definer.c_str());
    else std::fputs(" *** not defined", m);
    if (seg) {
      const std::string &n = seg->display_name();
      std::fprintf(m, " section %.*s", int(n.size()), n.c_str());
      if (s->section && s->section->name != n)
        std::fprintf(m, " (%.*s)", int(s->section->name.size()), s->section->name.c_str());
      if (init) std::fputs(", initialized", m);
    }
    if (!s->users.empty()) {
      // The widths here and for the unused note below make both texts start in the same column, 12
      // past the name field.
      std::fprintf(m, "\n%*s", width + 19, "used in");
      // Room left on the line for user names; only their lengths are counted, not the spaces
      // between. With width 12 and names of 20 characters it goes 29, 9, then -11, so the third
      // name starts a new line. The first name on a line is printed even if it is too long.
      long room = 61 - width - long(s->users.front()->name.text.size());
      bool first = true;
      for (const Module *u : s->users) {
        const std::string &name = u->name.text;
        if (!first) {
          room -= long(name.size());
          if (room <= 0) {
            std::fprintf(m, "\n%*s", width + 19, "");
            room = 61 - width - long(name.size());
          }
        }
        std::fprintf(m, " %s", name.c_str());
        first = false;
      }
    } else if (!(s->flags & kSymReferenced)) {
      std::fprintf(m, "\n%*s", width + 28, "*** not used ***");
    }
    std::fputc('\n', m);
  }
}

}  // namespace

bool write_map(Linker &lk) {
  const char *path = lk.opt.map_file;
  // The map is built in an anonymous temporary file and read back whole, then staged with the
  // linked file.
  std::FILE *m = std::tmpfile();
  if (!m) {
    print_diagnostic_prefix(lk, nullptr);
    std::fprintf(lk.error_stream, "can't create map file %s\n", path);
    return false;
  }
  std::tm tm = platform::local_time();
  // The date text ends with its own newline; the line then ends with another.
  std::fprintf(m, "\nMap of %s from link file %s - %s\n", lk.opt.output_file,
               lk.command_file.c_str(), std::asctime(&tm));
  write_segments(lk, m);
  write_counts(lk, m);
  write_modules(lk, m);
  if (lk.call_graph) {
    write_stack_usage(lk, m);
    write_call_tree(lk, m);
  }
  write_symbols(lk, m);
  std::string text;
  // Write errors must be checked before the rewind, which clears the stream's error flag. The
  // flush brings out errors still hidden in the buffer.
  bool ok = std::fflush(m) == 0 && !std::ferror(m);
  std::rewind(m);
  char buffer[65536];
  size_t n;
  while (ok && (n = std::fread(buffer, 1, sizeof buffer, m)) > 0) text.append(buffer, n);
  // A read error ends the loop just as the end of the file does, so it is told apart here.
  ok = ok && !std::ferror(m);
  std::fclose(m);
  // The map is staged only when all of its text was written and read back; otherwise the failure
  // is reported as a file that can't be written, with the same message as one that can't be
  // created.
  OutputStatus status = ok ? stage_output(path, text) : OutputStatus::cant_write;
  if (status != OutputStatus::ok) {
    print_diagnostic_prefix(lk, nullptr);
    if (status == OutputStatus::cant_create || status == OutputStatus::cant_write)
      std::fprintf(lk.error_stream, "can't create map file %s\n", path);
    else
      std::fprintf(lk.error_stream, "%s\n", output_failure_text(status, path).c_str());
    return false;
  }
  return true;
}

}  // namespace kylink
