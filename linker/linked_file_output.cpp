// Writing the linked file: segments with their fills and bank copies, the init and module
// records, the symbol table and the debug records, through the shared linked-file writer.
#include <algorithm>
#include <cstring>

#include "formats/linked_file.h"
#include "linker/init_tables.h"
#include "linker/linker.h"
#include "platform/platform.h"

namespace kylink {

namespace {

bool is_info(const Segment *s) { return s->name == ".info."; }

// Fill bytes: the low byte, or the high and low byte alternating from the high one.
void append_fill(std::string &out, uint16_t fill, size_t length) {
  uint8_t b = fill == 0xFFFF ? 0 : uint8_t(fill & 0xFF);
  uint8_t h = fill == 0xFFFF ? 0 : uint8_t(fill >> 8);
  if (h != 0 && length > 1) {
    for (size_t i = 0; i < length; ++i) out.push_back(char(i % 2 == 0 ? h : b));
  } else {
    out.append(length, char(b));
  }
}

// The identification line the linker adds to the ".info." segment.
void append_info_line(Linker &lk, Segment &info) {
  static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm = platform::local_time();
  char date[32];
  std::snprintf(date, sizeof date, "%2d %s %04d %02d:%02d", tm.tm_mday, months[tm.tm_mon % 12],
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
  std::string name = lk.opt.output_file;
  if (!name.empty() && name.back() == '\n') name.pop_back();
  std::string line = "> " + name + ": " + date;
  line.push_back('\0');
  line += std::string(program_name) + " V4.9.5:";
  if (lk.opt.bs >= 0) line += " -bs" + std::to_string(lk.opt.bs);
  line += " ";
  info.image.bytes.insert(info.image.bytes.end(), line.begin(), line.end());
  info.size += uint32_t(line.size());
}

// A filled, windowed segment larger than its window becomes one segment per bank.
bool split_banks(Linker &lk) {
  for (size_t i = 0; i < lk.segments.size(); ++i) {
    Segment *s = lk.segments[i].get();
    if (!s->fill || s->window == kUnset || s->max_size == kUnset) continue;
    if (s->window == 0) {
      report_error(lk, nullptr, "window size 0 for segment %s\n", s->display_name().c_str());
      return false;
    }
    if (s->max_size <= s->window) continue;
    if (lk.segments.size() >= kMaxSegments) {
      report_error(lk, nullptr, "too many segments\n");
      return false;
    }
    auto copy = std::make_unique<Segment>();
    Segment *c = copy.get();
    c->attributes = s->attributes;
    c->name = s->name;
    c->seg_name = s->seg_name;
    c->flags = s->flags & ~(kSegInitialized | kSegImageHolder);
    c->max_size = s->max_size - s->window;
    c->window = s->window;
    c->physical_start = s->physical_start + s->window;
    c->logical_start = s->logical_start;
    c->size = c->logical_start;  // no contents
    c->fill = s->fill;
    c->space = s->space;
    c->count_space = s->count_space;
    c->align_mask = s->align_mask;
    c->page = s->page;
    c->address_shift = s->address_shift;
    c->number = int(lk.segments.size()) + 1;
    s->max_size = s->window;
    lk.segments.push_back(std::move(copy));  // the loop reaches it and splits it again if needed
  }
  return true;
}

// Bytes of a segment's contents once relocated.
uint32_t segment_length(const Segment *s) { return s->size - s->logical_start; }

// One image byte per bit, packed least significant bit first from the segment's first bit.
std::string pack_bits(const std::vector<uint8_t> &image, uint32_t first_bit) {
  std::string out;
  unsigned bit = first_bit & 7;
  uint8_t acc = 0;
  for (uint8_t b : image) {
    if (b) acc |= uint8_t(1u << bit);
    if (++bit == 8) {
      out.push_back(char(acc));
      acc = 0;
      bit = 0;
    }
  }
  if (bit != 0 || out.empty()) out.push_back(char(acc));
  return out;
}

linkfile::LinkedSegment build_segment(Linker &lk, Segment *s) {
  linkfile::LinkedSegment out;
  objfile::SectionDescriptor &d = out.descriptor;
  d.attributes = s->attributes;
  d.name = s->display_name().substr(0, 14);
  d.physical_address = s->physical_start;
  d.logical_address = s->logical_start;
  out.initialized = lk.idesc_symbol && s->has(kSegInitialized) && s->has(kSegHasData);
  const bool no_output = s->has(kSegNoOutput) || (is_info(s) && lk.opt.si);
  if (no_output) {
    out.output = linkfile::SegmentOutput::none;
    return out;
  }
  if (s->attributes & kAttrBss) {
    out.output = linkfile::SegmentOutput::bss;
    d.data_size = segment_length(s);
    return out;
  }
  const Segment *source = s;
  if (s->has(kSegImageHolder) && s->image_link) {
    source = s->image_link;
    s->attributes = source->attributes;  // counts for the rest of the writing and for the map
  }
  std::string bytes(source->image.bytes.begin(), source->image.bytes.end());
  if (out.initialized && (s->attributes & kAttrBit)) {
    const InitEntry *e = init_entry_of(lk, s);
    bytes = pack_bits(source->image.bytes, e ? e->ram_physical : 0);
  }
  const bool filled = s->fill != 0;
  size_t lead = 0, trail = 0;
  if (filled && s->has(kSegEndPlaced) && s->max_size != kUnset) {
    lead = s->max_size > bytes.size() ? s->max_size - bytes.size() : 0;
    append_fill(out.data, s->fill, lead);
    d.physical_address -= uint32_t(lead);
    d.logical_address -= uint32_t(lead);
    out.data += bytes;
  } else {
    out.data = std::move(bytes);
    uint32_t target = s->window != kUnset ? s->window : s->max_size;
    if (filled && target != kUnset && target > out.data.size()) {
      trail = target - out.data.size();
      append_fill(out.data, s->fill, trail);
    }
  }
  // The instruction-start markers follow the data, lined up with it byte for byte.
  if (!source->marker_image.bytes.empty()) {
    out.trailer.assign(lead, '\0');
    out.trailer.append(source->marker_image.bytes.begin(), source->marker_image.bytes.end());
    out.trailer.append(trail, '\0');
  }
  return out;
}

bool removed_section(const LinkSection *s) { return s && (s->marks & kSectionRemoved); }

// The debug records close the linked file: they are appended to the encoding of the rest as the
// list holds them (already in their linked-file form), and the header counts them.
bool append_debug_records(Linker &lk, std::string *bytes, std::string *error) {
  DebugRecordList &records = lk.debug_records;
  if (records.size() == 0) return true;
  if (bytes->size() + records.byte_size() > 0xFFFFFFFFull) {
    *error = "linked file above 4 GB";
    return false;
  }
  ByteCursor cur(*bytes);
  objfile::ObjectHeader h;
  objfile::read_header(cur, &h);
  h.debug_offset = uint32_t(bytes->size());
  h.debug_count = uint32_t(records.size());
  h.debug_size = uint32_t(records.byte_size());
  std::string header;
  objfile::write_header(header, h);
  bytes->replace(0, header.size(), header);
  bytes->reserve(bytes->size() + size_t(records.byte_size()));
  records.move_to(bytes);
  return true;
}

}  // namespace

bool write_output(Linker &lk) {
  const char *path = lk.opt.output_file;
  for (auto &sp : lk.segments)
    if (is_info(sp.get()) && !lk.opt.si) append_info_line(lk, *sp);
  if (!split_banks(lk)) return false;

  linkfile::LinkedFile file;
  file.processor_type = lk.processor_type;
  file.processor_variant = lk.processor_variant;
  // Nothing after the output reads the images: each is released once the file's segment holds
  // its copy, unless a -q holder still has to copy it.
  std::vector<Segment *> held;
  for (auto &sp : lk.segments)
    if (sp->has(kSegImageHolder) && sp->image_link) held.push_back(sp->image_link);
  auto release = [&](Segment *s) {
    if (std::find(held.begin(), held.end(), s) != held.end()) return;
    std::vector<uint8_t>().swap(s->image.bytes);
    std::vector<uint8_t>().swap(s->marker_image.bytes);
  };
  file.segments.reserve(lk.segments.size());
  for (auto &sp : lk.segments) {
    file.segments.push_back(build_segment(lk, sp.get()));
    release(sp.get());
  }

  if (lk.idesc_symbol && lk.init_tables)
    for (const InitEntry &e : lk.init_tables->entries)
      file.init_records.push_back({uint8_t(e.segment->number), e.segment->display_name().substr(0, 14),
                                   e.ram_physical, e.ram_logical});

  bool names_ok = true;
  auto add_module = [&](const Module &m) {
    linkfile::ModuleRecord r;
    r.name = m.name.text;
    if (r.name.size() > linkfile::module_name_max) {
      report_error(lk, &m.name, "object pathname too long: %s\n", m.name.text.c_str());
      r.name.resize(linkfile::module_name_max);
      names_ok = false;
    }
    for (const LinkSection &s : m.sections)
      r.sections.push_back({uint8_t(s.segment ? s.segment->number : 0), removed_section(&s), s.name.substr(0, 14),
                            s.physical_address, s.logical_address});
    file.modules.push_back(std::move(r));
  };
  for (auto &mp : lk.modules) {
    if (mp->kind == ModuleKind::Object) add_module(*mp);
    else if (mp->kind == ModuleKind::Library)
      for (auto &member : mp->members) add_module(*member);
  }
  if (!names_ok) return false;

  for (Symbol *sym = lk.symbol_list; sym; sym = sym->link) {
    if (sym->marks & kMarkPrivate) continue;
    const Symbol *r = sym->is_alias() && sym->alias_target ? alias_end(sym) : sym;
    if (!r->defined() || removed_section(r->section) || removed_section(sym->section)) continue;
    file.symbols.push_back({r->value, r->flags, uint8_t(r->segment), sym->name});
  }
  if (lk.opt.sl) {
    for (auto &mp : lk.modules) {
      if (mp->kind != ModuleKind::Object) continue;
      for (const LocalSymbol &l : mp->locals) {
        std::string name = mp->name.text + ":" + l.name;
        if (name.size() >= 256) continue;
        uint32_t value = l.value;
        if (const Segment *seg = segment_by_number(lk, l.segment)) {
          const InitEntry *e = init_entry_of(lk, seg);
          uint32_t logical = e ? e->ram_logical : seg->logical_start;
          uint32_t physical = e ? e->ram_physical : seg->physical_start;
          value += lk.opt.p ? physical : logical;
        }
        file.symbols.push_back({value, l.flags, uint8_t(l.segment), name});
      }
    }
  }
  std::string bytes, error;
  const bool encoded = linkfile::encode_linked_file(file, &bytes, &error, size_t(lk.debug_records.byte_size()));
  file = linkfile::LinkedFile();  // its copies of the images are in the bytes now
  if (!encoded || !append_debug_records(lk, &bytes, &error)) {
    report_error(lk, nullptr, "%s\n", error.c_str());
    return false;
  }
  // Staged with the map; both are put in place when the run ends well.
  OutputStatus status = stage_output(path, bytes);
  if (status == OutputStatus::cant_create || status == OutputStatus::cant_write) {
    report_error(lk, nullptr, "can't create %s\n", path);
    return false;
  }
  if (status != OutputStatus::ok) {
    report_error(lk, nullptr, "%s\n", output_failure_text(status, path).c_str());
    return false;
  }
  return true;
}

}  // namespace kylink
