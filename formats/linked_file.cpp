// Writer and checked reader of the linked file.
#include "formats/linked_file.h"

#include <algorithm>
#include <cstring>

namespace linkfile {

namespace {

using objfile::descriptor_size;
using objfile::header_size;
using objfile::section_name_max;

using objfile::write_debug_record;
using objfile::write_descriptor;
using objfile::write_header;
using objfile::write_name_field;
using objfile::write_symbol;

// Sets the text and yields false, so a check can report and leave in one statement. error must
// point to a string.
bool fail(std::string *error, std::string text) {
  *error = std::move(text);
  return false;
}

}  // namespace

// Works in three stages: check what must fit a fixed field, compute offsets and descriptors, then
// append the parts in exactly the order the offsets assumed. *bytes is assigned only at the very
// end, so a failed call leaves it as it was.
bool encode_linked_file(const LinkedFile &file, std::string *bytes, std::string *error, size_t room_behind) {
  const size_t nseg = file.segments.size();
  // The header holds the segment count in one byte, see the cast to uint8_t below.
  if (nseg > objfile::max_sections) return fail(error, "too many segments");
  size_t nsections = 0;
  for (const ModuleRecord &m : file.modules) {
    if (m.name.size() > module_name_max) return fail(error, "object pathname too long: " + m.name);
    for (const ModuleSectionRecord &s : m.sections)
      if (s.name.size() > section_name_max) return fail(error, "section name too long: " + s.name);
    nsections += m.sections.size();
  }
  for (const LinkedSegment &s : file.segments)
    if (s.descriptor.name.size() > section_name_max)
      return fail(error, "segment name too long: " + s.descriptor.name);
  for (const InitRecord &r : file.init_records)
    if (r.name.size() > section_name_max) return fail(error, "segment name too long: " + r.name);
  // The number of init records travels in the one-byte section field of the InitModuleRecord,
  // hence the limit of 255.
  if (file.init_records.size() > 255) return fail(error, "too many initialized segments");
  for (const SymbolRecord &s : file.symbols)
    if (s.name.size() > 255) return fail(error, "symbol name too long: " + s.name);
  for (const DebugRecord &r : file.debug_records)
    if (r.text.size() > 255) return fail(error, "debug record text too long");

  // These three tables have sizes known from the counts alone. With 2 segments, 1 init record and
  // 3 module sections: init records at 28 + 80 = 108, module section records at 108 + 24 = 132,
  // data at 132 + 72 = 204.
  const uint64_t init_offset = header_size + descriptor_size * nseg;
  const uint64_t module_sections_offset = init_offset + init_record_size * file.init_records.size();
  const uint64_t data_offset = module_sections_offset + module_section_record_size * nsections;

  // Segment data and their descriptors. The file is written in one pass into one buffer (a
  // second copy of every image would double the peak of a large link); the header, whose
  // offsets are known only at the end, is written over its place last.
  uint64_t data_total = 0;
  std::vector<SectionDescriptor> descriptors;
  descriptors.reserve(nseg);
  for (const LinkedSegment &s : file.segments) {
    SectionDescriptor d = s.descriptor;
    // Whatever relocation fields the caller's descriptor carries are cleared in the copy; the copy
    // is what gets written, the input stays untouched.
    d.reloc_offset = 0;
    d.reloc_size = 0;
    switch (s.output) {
      case SegmentOutput::data:
        d.data_offset = uint32_t(data_offset + data_total);
        d.data_size = uint32_t(s.data.size());
        // The trailer takes up file space without showing in data_size: 100 data bytes and a
        // 13-byte trailer put the next data segment 113 bytes further on.
        data_total += s.data.size() + s.trailer.size();
        break;
      // data_size is deliberately left as the caller gave it, since it is the memory size of the
      // segment and no file bytes stand for it. It therefore does not enter data_total either.
      case SegmentOutput::bss:
        d.data_offset = 0;
        break;
      case SegmentOutput::none:
        d.data_offset = 0;
        d.data_size = 0;
        break;
    }
    descriptors.push_back(d);
  }
  // The sums are 64-bit, so an overlong file is noticed here even though the offsets above were
  // already cut to 32 bits; those descriptors are then discarded.
  if (data_offset + data_total > 0xFFFFFFFFull) return fail(error, "linked file above 4 GB");

  ObjectHeader h;
  h.magic = linked_magic;
  h.processor_type = file.processor_type;
  h.processor_variant = file.processor_variant;
  h.section_count = uint8_t(nseg);

  // Sized once for everything, the records a caller appends included: a buffer that grows is
  // copied, and for a moment held twice.
  uint64_t tables = objfile::symbol_fixed_size * (file.modules.size() + 1);
  // The sum started with one fixed-size symbol entry per module plus one for the InitModuleRecord;
  // the variable-length names and texts are added here.
  for (const ModuleRecord &m : file.modules) tables += m.name.size();
  for (const SymbolRecord &s : file.symbols) tables += objfile::symbol_fixed_size + s.name.size();
  for (const DebugRecord &r : file.debug_records) tables += objfile::debug_fixed_size + r.text.size();
  std::string out;
  // The cap bounds only the reservation, not the contents; the real size is tested again after the
  // tables are written.
  out.reserve(size_t(std::min<uint64_t>(data_offset + data_total + tables + room_behind, 0xFFFFFFFFull)));
  // At this point the header has no table offsets or counts yet. It holds the place, so that
  // everything appended after it lands at its computed offset.
  write_header(out, h);
  for (size_t i = 0; i < nseg; ++i) write_descriptor(out, descriptors[i], file.segments[i].initialized ? segment_initialized : 0);
  for (const InitRecord &r : file.init_records) {
    put_u8(out, r.segment);
    write_name_field(out, 0, r.name);
    put_u32be(out, r.ram_physical);
    put_u32be(out, r.ram_logical);
  }
  for (const ModuleRecord &m : file.modules)
    for (const ModuleSectionRecord &s : m.sections) {
      put_u8(out, s.segment);
      write_name_field(out, s.removed ? section_removed : 0, s.name);
      put_u32be(out, s.physical_address);
      put_u32be(out, s.logical_address);
    }
  // Must visit the same segments in the same order as the loop that assigned data_offset, trailer
  // included; otherwise the descriptors point at the wrong bytes.
  for (const LinkedSegment &s : file.segments)
    if (s.output == SegmentOutput::data) {
      out += s.data;
      out += s.trailer;
    }

  // Symbol table.
  h.symbol_offset = uint32_t(out.size());
  const size_t symbols_start = out.size();
  // Has to be the first entry of the table, with empty name and flags 0, because the reader looks
  // for it only there and recognizes it by these two properties.
  if (!file.init_records.empty())
    write_symbol(out, {uint32_t(init_offset), 0, uint8_t(file.init_records.size()), ""});
  // Running file offset of each module's first record. If the records start at 132 and the first
  // module has 2 sections, the second module gets 132 + 2 * 24 = 180. This matches the loop above
  // that wrote them module by module.
  uint64_t next_section_record = module_sections_offset;
  for (const ModuleRecord &m : file.modules) {
    write_symbol(out, {uint32_t(next_section_record), 0, uint8_t(m.sections.size()), m.name});
    next_section_record += module_section_record_size * m.sections.size();
  }
  for (const SymbolRecord &s : file.symbols) write_symbol(out, s);
  // The InitModuleRecord is left out of the count but is included in symbol_size. The reader
  // relies on this: it consumes that record before its counted loop.
  h.symbol_count = uint32_t(file.modules.size() + file.symbols.size());
  h.symbol_size = uint32_t(out.size() - symbols_start);

  // Debug records.
  const size_t debug_start = out.size();
  // Tested before the cast, so that debug_offset cannot be a truncated value.
  if (debug_start > 0xFFFFFFFFull) return fail(error, "linked file above 4 GB");
  h.debug_offset = uint32_t(debug_start);
  for (const DebugRecord &r : file.debug_records) write_debug_record(out, r);
  h.debug_count = uint32_t(file.debug_records.size());
  h.debug_size = uint32_t(out.size() - debug_start);
  if (out.size() > 0xFFFFFFFFull) return fail(error, "linked file above 4 GB");

  std::string header;
  write_header(header, h);
  // The header has a fixed length, so this overwrites the placeholder byte for byte and shifts
  // nothing behind it.
  out.replace(0, header.size(), header);
  *bytes = std::move(out);
  return true;
}

namespace {

// A 24-byte record's leading part: number byte, name-length byte with a flag bit, 14 name bytes.
bool read_named_record(ByteCursor &cur, uint8_t *number, bool *flag, std::string *name) {
  *number = cur.u8();
  // The byte carries both flag and length: 0x85 means flag set and 5 characters. The mask lets 15
  // through, which is more than the field holds, so it is rejected below.
  uint8_t len = cur.u8();
  // The whole field is consumed whatever the length says, which leaves the cursor at the two
  // 4-byte addresses that the callers read next.
  std::string field = cur.bytes(section_name_max);
  if (cur.failed() || (len & name_length_mask) > section_name_max) return false;
  *flag = (len & 0x80) != 0;
  *name = field.substr(0, len & name_length_mask);
  return true;
}

}  // namespace

// Reads in dependency order: header, descriptors, symbol table with the records it points to,
// debug records, then checks on the file as a whole. Each range is tested with contains before it
// is cut out of bytes. *out is reset first and filled along the way, so after a false return it
// may hold a partly read file.
bool read_linked_file(std::string_view bytes, LinkedFile *out, std::string *error, ReadOptions options) {
  *out = LinkedFile{};
  ByteCursor cur(bytes);
  ObjectHeader &h = out->header;
  std::vector<objfile::FilePart> parts;  // checked at the end: no two share a byte
  if (!objfile::read_header(cur, &h)) return fail(error, "truncated file header");
  if (h.magic == objfile::object_magic) return fail(error, "object file, not linked");
  if (h.magic != linked_magic) return fail(error, "not a linked file");
  out->processor_type = h.processor_type;
  out->processor_variant = h.processor_variant;
  const size_t nseg = h.section_count;
  // This also covers the memcpy in the loop below, which reads the descriptors straight from bytes
  // without a cursor.
  if (!cur.contains(header_size, descriptor_size * nseg)) return fail(error, "truncated segment descriptors");
  parts.push_back({0, header_size + descriptor_size * nseg, "the header and segment descriptors"});

  for (size_t i = 0; i < nseg; ++i) {
    // The initialized bit shares the name-length byte: take it off before the shared
    // descriptor reader checks the length.
    uint8_t raw[descriptor_size];
    std::memcpy(raw, bytes.data() + header_size + descriptor_size * i, descriptor_size);
    LinkedSegment s;
    s.initialized = (raw[1] & segment_initialized) != 0;
    raw[1] &= uint8_t(~segment_initialized);
    ByteCursor dc(raw, descriptor_size);
    if (!objfile::read_descriptor(dc, &s.descriptor))
      return fail(error, "bad segment descriptor " + std::to_string(i + 1));
    const SectionDescriptor &d = s.descriptor;
    // The attribute decides first: the data_size of a bss segment is a memory size and must not be
    // tested against the file.
    if (d.attributes & objfile::sec_bss) {
      s.output = SegmentOutput::bss;
    } else if (d.data_offset == 0 && d.data_size == 0) {
      // Both fields must be 0. An empty segment written as data has a nonzero offset, since the
      // header precedes it, and so still comes back as data.
      s.output = SegmentOutput::none;
    } else {
      if (!cur.contains(d.data_offset, d.data_size))
        return fail(error, "segment " + std::to_string(i + 1) + " data lie outside the file");
      parts.push_back({d.data_offset, d.data_size, "segment " + std::to_string(i + 1) + " data", d.data_size});
      if (options.views) s.view = bytes.substr(d.data_offset, d.data_size);
      else s.data.assign(bytes.substr(d.data_offset, d.data_size));
    }
    out->segments.push_back(std::move(s));
  }

  // Symbol table: counts are bounded by the table size before anything is reserved.
  if (!cur.contains(h.symbol_offset, h.symbol_size) ||
      uint64_t(h.symbol_count) * objfile::symbol_fixed_size > h.symbol_size)
    return fail(error, "bad symbol table bounds");
  ByteCursor syms(bytes.substr(h.symbol_offset, h.symbol_size));
  // For records that must name a real segment: numbers are 1-based and 0 is refused. Symbols and
  // debug records do not use it; they are tested only against the upper bound, so 0 passes there.
  auto check_segment = [&](uint8_t n, const char *what) {
    if (n == 0 || n > nseg) {
      *error = std::string("bad segment number in ") + what;
      return false;
    }
    return true;
  };

  if (h.symbol_size > 0) {
    SymbolRecord first;
    // Reads ahead on a copy. Only if the entry turns out to be the InitModuleRecord does syms move
    // past it; otherwise the main loop reads the same entry again as an ordinary one.
    ByteCursor peek = syms;
    if (!objfile::read_symbol(peek, &first)) return fail(error, "truncated first symbol");
    if (first.name.empty() && first.flags == 0) {
      syms = peek;
      // InitModuleRecord: value = offset of the InitRecords, section byte = their number.
      if (!cur.contains(first.value, uint64_t(init_record_size) * first.section))
        return fail(error, "init records lie outside the file");
      parts.push_back({first.value, uint64_t(init_record_size) * first.section, "the init records"});
      ByteCursor ic(bytes.substr(first.value, init_record_size * first.section));
      for (unsigned i = 0; i < first.section; ++i) {
        InitRecord r;
        // The flag bit has no meaning in an init record; it is read to satisfy the shared helper
        // and dropped.
        bool unused = false;
        if (!read_named_record(ic, &r.segment, &unused, &r.name))
          return fail(error, "bad init record " + std::to_string(i + 1));
        r.ram_physical = ic.u32be();
        r.ram_logical = ic.u32be();
        if (!check_segment(r.segment, "init record")) return false;
        out->init_records.push_back(std::move(r));
      }
    }
  }

  bool in_modules = true;
  out->symbols.reserve(h.symbol_count);  // bounded by the table's size above
  for (uint32_t i = 0; i < h.symbol_count; ++i) {
    SymbolRecord s;
    if (!objfile::read_symbol(syms, &s)) return fail(error, "truncated symbol " + std::to_string(i + 1));
    // Module records come first: flags 0 and a name; the first public symbol ends them.
    if (in_modules && s.flags == 0 && !s.name.empty()) {
      ModuleRecord m;
      m.name = std::move(s.name);
      m.sections_offset = s.value;
      // The product is at most 24 * 255 bytes, as the section field is a single byte. The test
      // precedes the substr below, which throws when its start lies beyond the end.
      if (!cur.contains(s.value, uint64_t(module_section_record_size) * s.section))
        return fail(error, "module section records of " + m.name + " lie outside the file");
      parts.push_back({s.value, uint64_t(module_section_record_size) * s.section, "module section records of " + m.name});
      ByteCursor mc(bytes.substr(s.value, module_section_record_size * s.section));
      for (unsigned k = 0; k < s.section; ++k) {
        ModuleSectionRecord r;
        if (!read_named_record(mc, &r.segment, &r.removed, &r.name))
          return fail(error, "bad module section record in " + m.name);
        r.physical_address = mc.u32be();
        r.logical_address = mc.u32be();
        if (!check_segment(r.segment, "module section record")) return false;
        m.sections.push_back(std::move(r));
      }
      out->modules.push_back(std::move(m));
      continue;
    }
    // Stays false from here on, so a later entry with flags 0 and a name is kept as a symbol
    // instead of being taken for a module.
    in_modules = false;
    if (s.section > nseg) return fail(error, "bad segment number of symbol " + s.name);
    out->symbols.push_back(std::move(s));
  }
  // The count and the size describe the same records: bytes left over mean one of them is wrong.
  if (syms.offset() != h.symbol_size) return fail(error, "symbol table size does not match its records");
  parts.push_back({h.symbol_offset, h.symbol_size, "the symbol table"});

  // Same guard as for the symbol table: the product is formed in 64 bits, and a count the table
  // cannot hold is refused before the reserve below could ask for a huge allocation.
  if (!cur.contains(h.debug_offset, h.debug_size) ||
      uint64_t(h.debug_count) * objfile::debug_fixed_size > h.debug_size)
    return fail(error, "bad debug record table bounds");
  ByteCursor dbg(bytes.substr(h.debug_offset, h.debug_size));
  if (options.views) {
    // Checked record by record as a decoding reader would, without keeping anything.
    for (uint32_t i = 0; i < h.debug_count; ++i) {
      objfile::DebugRecordFields r;
      if (!objfile::read_debug_record_fields(dbg, &r))
        return fail(error, "truncated debug record " + std::to_string(i + 1));
      if (r.section > nseg) return fail(error, "bad segment number of debug record " + std::to_string(i + 1));
    }
    // Covers exactly the records just walked. DebugRecordWalker ignores read failures, so this
    // table may be handed out only after every record has been read successfully.
    out->debug_table = bytes.substr(h.debug_offset, dbg.offset());
    out->debug_count = h.debug_count;
  } else {
    out->debug_records.reserve(h.debug_count);
    for (uint32_t i = 0; i < h.debug_count; ++i) {
      DebugRecord r;
      if (!objfile::read_debug_record(dbg, &r))
        return fail(error, "truncated debug record " + std::to_string(i + 1));
      if (r.section > nseg) return fail(error, "bad segment number of debug record " + std::to_string(i + 1));
      out->debug_records.push_back(std::move(r));
    }
  }

  // Applies to both branches, as each advances the same cursor over the table; leftover bytes mean
  // count and size disagree.
  if (dbg.offset() != h.debug_size) return fail(error, "debug record table size does not match its records");
  parts.push_back({h.debug_offset, h.debug_size, "the debug records"});
  if (std::string both = objfile::overlapping_parts(parts); !both.empty()) return fail(error, both + " overlap");
  // The writer leaves no bytes between the parts: a gap means a size that was made smaller.
  if (std::string part = objfile::part_before_gap(parts); !part.empty())
    return fail(error, "unused bytes behind " + part);

  // Every byte belongs to some part of the file: bytes behind the last part mean a damaged or
  // concatenated file, whose reading could not be trusted.
  uint64_t end = header_size + uint64_t(descriptor_size) * nseg;
  // Moves end forward only, so parts may come in any order, and empty parts are ignored whatever
  // their offset. With descriptors ending at 108, data at 108 to 208 and a 50-byte symbol table at
  // 208, end becomes 258; a 260-byte file is then reported with 2 bytes too many.
  auto reach = [&](uint64_t offset, uint64_t size) {
    if (size != 0 && offset + size > end) end = offset + size;
  };
  // Bss segments are passed over because their size does not stand for bytes in the file and would
  // push end too far, hiding surplus bytes.
  for (const LinkedSegment &s : out->segments)
    if (s.output == SegmentOutput::data) reach(s.descriptor.data_offset, s.descriptor.data_size);
  reach(h.symbol_offset, h.symbol_size);
  reach(h.debug_offset, h.debug_size);
  if (bytes.size() > end) return fail(error, std::to_string(bytes.size() - end) + " bytes past the last record");
  return true;
}

}  // namespace linkfile
