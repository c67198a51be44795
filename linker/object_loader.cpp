// Loading objects: sections into segments, public symbols into the table, local symbols, debug
// and call records. Every count, offset and section number is checked against the file.
#include <algorithm>
#include <fstream>

#include "formats/library_file.h"
#include "formats/object_file.h"
#include "linker/loader.h"
#include "platform/platform.h"

namespace kylink {

namespace {

// The first bytes a module file may start with; any other file is refused after its first byte.
constexpr char kModuleMagics[] = {char(objfile::object_magic), char(libfile::library_magic),
                                  char(objfile::linked_magic), '\0'};

// A directory is refused before the open, because on some platforms a stream opens one without
// complaint and the failure would show only at the first read.
bool can_open(const std::string &path) {
  if (platform::file_kind(path) == platform::FileKind::Directory) return false;
  std::ifstream f(path, std::ios::binary);
  return f.good();
}

// Bank shift a processor needs when the command line gave none.
int default_bank_shift(const Linker &lk) {
  const ProcessorFacts &f = *lk.facts;
  // The && binds tighter than the conditional, so the shift is zero only when both flags hold.
  // lk.facts must already be set, which merge_processor does just before it calls this.
  return lk.zero_bank && f.zero_bank_clears_shift ? 0 : f.default_bank_shift;
}

// The first object fixes the processor type and, if still zero, the bank shift. Later objects must
// have the same type and can change only the variant, after which the facts are looked up again. A
// mismatch is reported without stopping the load, so the rest of the object is still read.
void merge_processor(Linker &lk, const Module &module, const objfile::ObjectHeader &h) {
  if (lk.processor_type == 0) {
    lk.processor_type = h.processor_type;
    lk.processor_variant = h.processor_variant;
    lk.facts = &processor_facts(lk.processor_type, lk.processor_variant);
    if (lk.bank_shift == 0) lk.bank_shift = default_bank_shift(lk);
    return;
  }
  if (h.processor_type != lk.processor_type) {
    report_error(lk, &module.name, "bad processor type\n");
    return;
  }
  lk.processor_variant = uint8_t(merged_variant(lk.processor_type, lk.processor_variant, h.processor_variant));
  lk.facts = &processor_facts(lk.processor_type, lk.processor_variant);
}

// An empty segment without alignment may take one over from the default placement chain.
void inherit_default_alignment(Linker &lk, Segment *seg) {
  // A negative mask means that no alignment was chosen. Zero counts as a choice and is kept.
  if (seg->has(kSegHasData) || seg->size != 0 || seg->align_mask >= 0) return;
  Segment *first = seg;
  for (size_t guard = 0; first->predecessor && guard < lk.segments.size(); ++guard)
    first = first->predecessor;
  // Only a chain whose head still awaits placement can end up behind a default segment; a head
  // with a fixed address has nothing to inherit.
  if (!first->has(kSegPlaceable)) return;
  static const char *const order[] = {".bsct", ".ubsct", ".data", ".bss"};
  // Several segments can share a name once banks have been opened, so the search runs backwards
  // and yields the newest one.
  auto last_named = [&](const char *name) -> Segment * {
    for (auto it = lk.segments.rbegin(); it != lk.segments.rend(); ++it)
      if ((*it)->name == name) return it->get();
    return nullptr;
  };
  int at = -1;
  for (int i = 1; i < 4; ++i)
    if (first->name == order[i] && last_named(order[i]) == first) at = i;
  // The nearest earlier name with a fixed address wins. For a head named .bss, at is 3 and the
  // loop tries .data, .ubsct, then .bsct. With at still -1 the loop starts at -2 and does not run.
  for (int i = at - 1; i >= 0; --i) {
    Segment *s = last_named(order[i]);
    if (s && !s->has(kSegPlaceable)) {
      seg->align_mask = s->align_mask;
      return;
    }
  }
}

// Opens the next bank of a windowed segment: same options, physical start one window higher.
Segment *next_bank(Linker &lk, Segment *old) {
  // The old bank is closed before the lookup by the same name, which must not hand it back: the
  // copies below would then move the old bank itself.
  old->flags |= kSegClosed;
  Segment *seg = find_or_create_segment(lk, old->name);
  seg->attributes = old->attributes;
  // Only the physical address moves. With a window of 0x4000, a bank at physical 0x10000 and
  // logical 0x8000 is followed by one at physical 0x14000, still logical 0x8000.
  seg->physical_start = old->physical_start + old->window;
  seg->logical_start = old->logical_start;
  // The new bank gets what the old limit leaves after one window: 0xC000 with a window of 0x4000
  // leaves 0x8000. This must be computed before the old limit is cut down at the end.
  if (old->max_size == kUnset)
    seg->max_size = kUnset;
  else
    seg->max_size = old->max_size > old->window ? old->max_size - old->window : 0;
  seg->window = old->window;
  seg->seg_name = old->seg_name;
  seg->page = old->page;
  seg->align_mask = old->align_mask;
  seg->fill = old->fill;
  seg->address_shift = old->address_shift;
  seg->space = old->space;
  seg->count_space = old->count_space;
  seg->expansion = old->expansion;
  seg->flags = old->flags & ~(kSegClosed | kSegPlaceable);
  // The overlap check counts a filled segment as max_size long. Cutting the old bank to one window
  // keeps its filled range from running into the bank just opened behind it.
  if (old->fill && old->max_size != kUnset && old->max_size != 0) old->max_size = old->window;
  return seg;
}

// Places one section into its segment (its size, banks, expansion, absolute sections, base).
void place_section(Linker &lk, Module &module, LinkSection &sec) {
  // The name is copied because a group may replace it for the segment lookup, while sec.name stays
  // the section's own name for the messages.
  std::string name = sec.name;
  auto group = lk.group_of_member.find(name);
  if (group != lk.group_of_member.end()) name = lk.groups[group->second].name;
  Segment *seg = find_or_create_segment(lk, name);
  inherit_default_alignment(lk, seg);
  bool debug_or_info = sec.is_debug_or_info();
  if (debug_or_info && lk.facts->debug_physical) seg->flags |= kSegPhysReloc;
  if (seg->has(kSegRoot)) {
    sec.marks |= kSectionPending;
    ++lk.root_sections;
  }
  uint64_t size = sec.data_size;
  // The size is rounded up so that the next section starts aligned: size 5 with mask 3 becomes 8.
  // The sum is kept in 64 bits, so 0xFFFFFFFE becomes 0x100000000 and meets the overflow check
  // below instead of wrapping to 0.
  if (seg->align_mask > 0 && (size & uint32_t(seg->align_mask)))
    size = (size + uint32_t(seg->align_mask)) & ~uint64_t(uint32_t(seg->align_mask));

  // A section is not split across banks. With a window of 0x4000 and 0x3F00 bytes used, a section
  // of 0x200 goes whole into a new bank, unless the expansion chain below is to take it.
  if (seg->window != kUnset && seg->size + size > seg->window) {
    bool expand = seg->has(kSegExpandable) && seg->expansion && seg->max_size <= seg->window;
    if (expand) {
      if (seg->fill && seg->max_size != 0 && seg->max_size != kUnset) seg->max_size = seg->window;
    } else {
      seg = next_bank(lk, seg);
    }
  }
  for (size_t guard = 0; seg->has(kSegExpandable) && seg->expansion &&
                         seg->size + size > seg->max_size && guard < lk.segments.size();
       ++guard) {
    // The closed flag moves along the chain, so the segment that takes this section is the open
    // one. If even the last has no room, the section stays there and the size check during
    // placement reports it.
    seg->flags |= kSegClosed;
    seg = seg->expansion;
    seg->flags &= ~kSegClosed;
  }
  int len = static_cast<int>(sec.name.size());
  if (seg->window != kUnset && seg->window < size)
    report_error(lk, &module.name, "section %.*s larger than bank size\n", len, sec.name.c_str());
  // An absolute section may fix the address of a segment that is still placeable. It conflicts
  // with a segment that is already absolute, or with one fixed at another logical address.
  if (sec.attributes & kAttrAbs) {
    if ((seg->attributes & kAttrAbs) ||
        (!seg->has(kSegPlaceable) && seg->logical_start != sec.logical_address))
      report_error(lk, &module.name, "allocation conflict for absolute section %.*s\n", len,
                   sec.name.c_str());
    if (seg->has(kSegPlaceable)) {
      seg->physical_start = sec.physical_address;
      seg->logical_start = sec.logical_address;
      seg->flags &= ~kSegPlaceable;
    }
  }
  // A segment's bytes are addressed with 32 bits: growing past that would wrap silently.
  if (seg->size + size > 0xFFFFFFFFull) {
    report_error(lk, &module.name, "%s: section %.*s overflows segment %s\n",
                 module.name.text.c_str(), len, sec.name.c_str(), seg->name.c_str());
    // With size zero the segment does not grow, so later sections are measured against its true
    // size.
    size = 0;
  }
  sec.segment = seg;
  sec.base = seg->size;
  // Bases count words on a word-addressed processor, so byte offset 0x10 becomes 8. Debug, info
  // and bit sections keep the undivided offset, and seg->size itself is not halved.
  if (lk.facts->word_addressed && !debug_or_info && !(seg->attributes & kAttrBit)) sec.base /= 2;
  seg->size += static_cast<uint32_t>(size);
  if (!seg->has(kSegHasData)) {
    // Attributes gather until the first section with bytes arrives. Empty sections add theirs
    // without marking the segment as holding data.
    seg->attributes |= sec.attributes;
    if (size) seg->flags |= kSegHasData;
  }
}

}  // namespace

// The module joins lk.modules before its contents are read, so it stays in the list even when
// loading fails and false is returned.
bool load_input_file(Linker &lk, const CommandWord &word) {
  if (lk.opt.v) std::fprintf(stderr, "- %s\n", word.text.c_str());
  std::string path = word.text;
  bool opened = can_open(path);
  // The name as given is tried first. Only a relative name is then looked up in the search
  // directories, where the first one with a file that opens wins.
  if (!opened && !path.empty() && path[0] != '\\' && path[0] != '/') {
    for (const std::string &dir : lk.search_dirs) {
      std::string joined = dir + "/" + word.text;
      if (can_open(joined)) {
        path = joined;
        opened = true;
        break;
      }
    }
  }
  if (!opened) {
    report_error(lk, &word, "can't open file %s\n", word.text.c_str());
    return false;
  }
  const Module *saved = nullptr;
  // Saved modules are matched by position, not by name, so the second run must load its files in
  // the order of the first. Reservations have no input file and are stepped over.
  if (lk.second_run) {
    while (lk.saved_position < lk.saved_modules.size() &&
           lk.saved_modules[lk.saved_position]->kind == ModuleKind::Reservation)
      ++lk.saved_position;
    if (lk.saved_position < lk.saved_modules.size())
      saved = lk.saved_modules[lk.saved_position++].get();
  }
  auto owned = std::make_unique<Module>();
  Module &module = *owned;
  lk.modules.push_back(std::move(owned));
  module.name = CommandWord{path, word.line};
  module.path = path;

  std::string file;
  if (read_binary_file(path.c_str(), &file, kModuleMagics) != ReadStatus::ok) read_error(lk, module, 1);
  if (file.empty()) read_error(lk, module, 1);
  // The size is capped before the cast, which would otherwise turn a file of exactly 4 GiB into
  // size 0.
  module.object_size = static_cast<uint32_t>(std::min<size_t>(file.size(), 0xFFFFFFFFu));
  // Plain char may be signed, so without the cast a first byte of 0x80 or more would compare as
  // negative and match no case.
  switch (static_cast<uint8_t>(file[0])) {
    case objfile::object_magic:
      module.kind = ModuleKind::Object;
      return read_object(lk, module, file, saved);
    case libfile::library_magic:
      module.kind = ModuleKind::Library;
      return read_library(lk, module, file, saved);
    case objfile::linked_magic:
      report_error(lk, &module.name, "%s: file already linked\n", module.name.text.c_str());
      return false;
    default:
      report_error(lk, &module.name, "%s: bad file format\n", module.name.text.c_str());
      return false;
  }
}

// Sections are placed before symbols and debug records are read, because both need the segment and
// base of their section. Most errors are only reported and reading goes on; comparing the error
// count at the end then decides the result.
bool read_object(Linker &lk, Module &module, const std::string &file, const Module *saved) {
  int errors_before = lk.errors;
  const char *mname = module.name.text.c_str();
  // The object's own bytes: offsets inside it count from its first byte.
  ByteCursor cur(reinterpret_cast<const uint8_t *>(file.data()) + module.member_base,
                 module.object_size);
  objfile::ObjectHeader h;
  if (!objfile::read_header(cur, &h)) read_error(lk, module, long(objfile::header_size));
  if (h.magic != objfile::object_magic) {
    report_error(lk, &module.name, "%s: bad file format\n", mname);
    return false;
  }
  merge_processor(lk, module, h);
  // Where the offsets place each part: no two may share a byte (checked once all are read).
  std::vector<objfile::FilePart> parts{
      {0, objfile::header_size + uint64_t(h.section_count) * objfile::descriptor_size, "the descriptors"}};

  // Section descriptors.
  const bool from_saved = saved && saved->sections.size() == h.section_count;
  if (from_saved) {
    // The copy brings the marks of the first run, which are tested below, and offsets that already
    // include member_base. The cursor stays in front of the descriptors, which does no harm
    // because the later tables are reached by seek.
    module.sections = saved->sections;
  } else {
    module.sections.resize(h.section_count);
    for (LinkSection &sec : module.sections) {
      objfile::SectionDescriptor d;
      if (!objfile::read_descriptor(cur, &d)) {
        // A failed cursor means the bytes ran out; otherwise the descriptor was there but
        // malformed.
        if (cur.failed()) read_error(lk, module, long(objfile::descriptor_size));
        report_error(lk, &module.name, "%s: bad section descriptor\n", mname);
        module.failed = true;
        return false;
      }
      sec.attributes = d.attributes;
      sec.name = d.name;
      sec.data_offset = d.data_offset;
      sec.data_size = d.data_size;
      sec.reloc_offset = d.reloc_offset;
      sec.reloc_size = d.reloc_size;
      sec.physical_address = d.physical_address;
      sec.logical_address = d.logical_address;
      // The relocation pass reads data and stream from these ranges: they must lie in the file.
      bool bss = d.attributes & kAttrBss;
      if ((!bss && !cur.contains(d.data_offset, d.data_size)) ||
          !cur.contains(d.reloc_offset, d.reloc_size)) {
        report_error(lk, &module.name, "%s: section %s outside the file\n", mname,
                     d.name.c_str());
        sec.data_size = sec.reloc_size = 0;
      }
      // A bss section has no bytes in the file, so its data offset claims no part.
      if (!bss) parts.push_back({d.data_offset, sec.data_size, "section " + d.name + " data"});
      parts.push_back({d.reloc_offset, sec.reloc_size, "section " + d.name + " relocations"});
      // The checks above use offsets inside the object; from here on they count from the start of
      // the whole file. For a member at 0x200, offset 0x40 becomes 0x240.
      sec.data_offset += module.member_base;
      sec.reloc_offset += module.member_base;
    }
  }
  lk.total_sections += h.section_count;
  for (LinkSection &sec : module.sections) {
    if (saved) {
      // Second run: what the reachability scan did not reach is left out.
      sec.segment = nullptr;
      sec.marks &= ~kSectionPending;
      if (!(sec.marks & kSectionReached) && !sec.is_debug_or_info()) {
        sec.marks |= kSectionRemoved;
        sec.data_size = sec.reloc_size = 0;
      }
    }
    // Removed sections are placed too, with size zero. Section numbers keep their meaning, and a
    // public symbol defined in one can still follow sec->segment below.
    place_section(lk, module, sec);
  }
  auto section_of = [&](uint8_t number) -> LinkSection * {
    // Section numbers start at 1 and 0 means no section. With three sections, number 3 gives index
    // 2 and number 4 gives null.
    return number == 0 || number > module.sections.size() ? nullptr
                                                          : &module.sections[number - 1];
  };
  auto removed = [](const LinkSection *s) { return s && (s->marks & kSectionRemoved); };

  // Symbols.
  if (!cur.seek(h.symbol_offset)) read_error(lk, module, long(objfile::symbol_fixed_size));
  // The product is formed in 64 bits and tested before the reserve, so a damaged count cannot wrap
  // past the test or ask for a huge amount of memory.
  if (uint64_t(h.symbol_count) * objfile::symbol_fixed_size > cur.remaining())
    read_error(lk, module, long(objfile::symbol_fixed_size));
  module.publics.reserve(h.symbol_count);
  for (uint32_t i = 0; i < h.symbol_count; ++i) {
    objfile::SymbolRecord r;
    if (!objfile::read_symbol(cur, &r)) read_error(lk, module, long(objfile::symbol_fixed_size));
    int len = static_cast<int>(r.name.size());
    if (r.section > module.sections.size()) {
      report_error(lk, &module.name, "%s: bad section number %u for symbol %.*s\n", mname,
                   r.section, len, r.name.c_str());
      // Without a usable section the symbol is handled as an undefined reference, so its value
      // does not enter the table.
      r.section = 0;
      r.flags &= ~kSymDefined;
    }
    LinkSection *sec = section_of(r.section);
    if (!(r.flags & kSymPublic)) {
      if (removed(sec)) continue;
      LocalSymbol local{r.name, r.flags, r.value, 0};
      if (sec) {
        local.value += sec->base;
        local.segment = sec->segment->number;
        sec->segment->flags |= kSegReferenced;
      }
      module.locals.push_back(std::move(local));
      continue;
    }
    Symbol *sym = find_symbol(lk, r.name);
    module.publics.push_back(sym);
    if (!(r.flags & kSymDefined)) {
      sym->flags |= r.flags & kSymZpage;
      // A reference from a removed section is not counted as a use of the symbol.
      if (!removed(sec)) add_user(sym, &module);
      continue;
    }
    if (sym->defined()) {
      // Two modules may define the same absolute symbol if the values agree: 0x20 twice passes,
      // 0x20 and 0x21 is reported.
      bool same_absolute = !sec && sym->segment == 0 && !sym->is_alias() && sym->value == r.value;
      if (!same_absolute)
        report_error(lk, &module.name, "%s: symbol %.*s multiply defined (%s)\n", mname, len,
                     r.name.c_str(), sym->definer.c_str());
    } else {
      // These fields are set by the first definition alone, so a message about a duplicate names
      // the module that defined the symbol first.
      sym->definer = module.name.text;
      sym->defining_module = &module;
      sym->section = sec;
      if (lk.private_mode) sym->marks |= kMarkPrivate;
      sym->group = static_cast<uint8_t>(lk.group);
    }
    sym->flags |= r.flags;
    if (sec) {
      sec->segment->flags |= kSegReferenced;
      sym->segment = sec->segment->number;
      // A bit symbol in a byte segment counts in bits, so the byte base is scaled first: base 4
      // and value 3 give 4 * 8 + 3 = 35.
      bool bit_in_bytes = (r.flags & kSymBit) && !(sec->segment->attributes & kAttrBit);
      sym->value = r.value + (bit_in_bytes ? sec->base * 8 : sec->base);
    } else {
      sym->segment = 0;
      sym->value = r.value;
    }
  }

  // The count and the size describe the same records: bytes left over mean one of them is wrong.
  if (cur.offset() - h.symbol_offset != h.symbol_size)
    report_error(lk, &module.name, "%s: symbol table size does not match its records\n", mname);
  parts.push_back({h.symbol_offset, h.symbol_size, "the symbol table"});

  // The local list runs most recent first: -sl writes it, and the map sorts it stably, in
  // that order.
  std::reverse(module.locals.begin(), module.locals.end());

  // Debug and call records.
  if (!cur.seek(h.debug_offset)) read_error(lk, module, long(objfile::debug_fixed_size));
  if (uint64_t(h.debug_count) * objfile::debug_fixed_size > cur.remaining())
    read_error(lk, module, long(objfile::debug_fixed_size));
  for (uint32_t i = 0; i < h.debug_count; ++i) {
    objfile::DebugRecord r;
    if (!objfile::read_debug_record(cur, &r))
      read_error(lk, module, long(objfile::debug_fixed_size));
    LinkSection *sec = section_of(r.section);
    if (r.kind == objfile::debug_call) {
      // Call records of a removed section are still passed to removed_frame, whereas its other
      // debug records are simply skipped.
      if (removed(sec)) {
        removed_frame(lk, r.text, sec);
        continue;
      }
      if (r.text.size() == 1) continue;
      lk.call_records.push_back(CallRecordEntry{r.value, r.text, module.name.text, 0});
      continue;
    }
    if (removed(sec)) continue;
    DebugRecordEntry entry{r.value, r.kind, 0, r.text};
    if (sec) {
      entry.segment = sec->segment->number;
      // The value moves from section to segment offset; a record without a section keeps its value
      // and segment 0.
      entry.value += sec->base;
    }
    lk.debug_records.add(entry);
  }
  if (cur.offset() - h.debug_offset != h.debug_size)
    report_error(lk, &module.name, "%s: debug record table size does not match its records\n", mname);
  parts.push_back({h.debug_offset, h.debug_size, "the debug records"});
  // Parts already found outside the file were emptied: they say nothing about the others. A
  // second run takes the sections from the first, which checked them.
  if (lk.errors != errors_before || from_saved) {
  } else if (std::string both = objfile::overlapping_parts(parts); !both.empty()) {
    report_error(lk, &module.name, "%s: %s overlap\n", mname, both.c_str());
  } else if (std::string part = objfile::part_before_gap(parts); !part.empty()) {
    // Gaps are looked for only when no parts overlap, so at most one of the two messages appears
    // for an object.
    report_error(lk, &module.name, "%s: unused bytes behind %s\n", mname, part.c_str());
  }
  module.failed = lk.errors != errors_before;
  return !module.failed;
}

}  // namespace kylink
