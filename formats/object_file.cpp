// Reader and writer of the relocatable object layout (see object_file.h).
#include "formats/object_file.h"

#include <algorithm>

namespace objfile {

namespace {

// Generic field widths by RelocationCode; 0 marks an unassigned code.
constexpr uint8_t generic_width[16] = {1, 2, 4, 0, 1, 0, 1, 2, 2, 3, 1, 2, 4, 0, 0, 0};

// The processors (type, variant) whose extended forms 0 and 1 check a bank and change no field.
struct ProcessorId {
  uint8_t type;
  uint8_t variant;
};
constexpr ProcessorId bank_check_processors[] = {{1, 5}, {1, 7}, {6, 2}, {6, 3}, {9, 1}};

// Width of the generic xref forms that only code 15 reaches.
constexpr uint32_t xref_width(uint8_t ext) { return ext == rc_xref5 ? 1 : 2; }

}  // namespace

// Masking to the low four bits keeps the index inside the 16-entry table, so a whole first byte
// may be passed: 0x97 looks up code 7 and gives 2.
uint32_t generic_field_width(uint8_t code) { return generic_width[code & 0x0F]; }

// Type and variant must match as a pair: (1, 5) is in the table, while (1, 6) is not, although its
// type is.
bool is_bank_check(uint8_t type, uint8_t variant) {
  for (const ProcessorId &p : bank_check_processors)
    if (p.type == type && p.variant == variant) return true;
  return false;
}

// The variant plays no part. For type 14 each extension from 18 up to 255 gets width 4, so
// record_width never reports such a code as unknown on that processor.
uint32_t cortex_m_field_width(uint8_t processor_type, uint8_t, uint8_t ext) {
  // On Cortex-M a processor field is one 32-bit Thumb instruction.
  return processor_type == processor_cortex_m && ext >= first_processor_ext ? 4 : 0;
}

namespace {

// The width a record moves p by, and whether its code is one the format or processor defines.
uint32_t record_width(uint8_t code, uint8_t ext, uint8_t type, uint8_t variant,
                      ProcessorFieldWidth processor_width, bool *known) {
  *known = true;
  // Code must already be in 0..15 here, since it indexes the table unmasked; both callers mask it
  // first.
  if (code != rc_extended) {
    if (generic_width[code]) return generic_width[code];
    *known = false;
    return 1;  // an unassigned code still stands for a one-byte field
  }
  // A bank check returns width 0 with known still true, so callers must read known, not a zero
  // width, to find a bad code. Elsewhere form 0 is 1 byte wide and form 1 is 2.
  if (ext <= 1) return is_bank_check(type, variant) ? 0 : generic_width[ext];
  // Forms 16 and 17 must be taken before the table lookup below: they are under
  // first_processor_ext but past the last table index, 15.
  if (ext == rc_xref5 || ext == rc_xref9) return xref_width(ext);
  if (ext < first_processor_ext && generic_width[ext]) return generic_width[ext];
  // What arrives here is an unassigned form below 16 or one from 18 on. A null function counts as
  // width 0. A form below 18 stays unknown whatever the function answers, but the width it gave is
  // still returned.
  uint32_t width = processor_width ? processor_width(type, variant, ext) : 0;
  *known = ext >= first_processor_ext && width != 0;
  return width;
}

}  // namespace

uint32_t relocation_field_width(uint8_t code, uint8_t ext, uint8_t processor_type,
                                uint8_t processor_variant) {
  bool known = false;
  // An unknown code yields 0 here, unlike in RelocationReader: code 3 moves the reader's p by one
  // byte, yet this function answers 0 for it.
  uint32_t width = record_width(code & 0x0F, ext, processor_type, processor_variant, cortex_m_field_width, &known);
  return known ? width : 0;
}

// Within 4..11 even codes carry three bytes and odd codes two, so code 4 gives 3 and code 7 gives
// 2. The unassigned code 5 also gives 2, which lets its record be framed although its width is not
// defined.
int relocation_extra_count(uint8_t code) {
  code &= 0x0F;
  if (code < 4 || code > 11) return 0;
  return (code & 1) ? 2 : 3;
}

// A distance of 0x5000 goes out as 7F FF (0x3FFF) and then 50 01 (the remaining 0x1001). Distance
// 0 appends nothing.
void put_relocation_skip(std::string &stream, uint32_t distance) {
  while (distance >= 0x40) {
    uint32_t d = distance > 0x3FFF ? 0x3FFF : distance;
    // The cap of 0x3FFF leaves at most six bits in d >> 8, so bit 7 stays clear. With bit 7 set
    // the reader would take the byte for the start of a record.
    stream.push_back(char(0x40 | (d >> 8)));
    stream.push_back(char(d & 0xFF));
    distance -= d;
  }
  if (distance) stream.push_back(char(distance));
}

void put_relocation_record(std::string &stream, uint8_t code, bool pcrel, uint16_t index,
                           uint8_t ext, int32_t addend, uint32_t full_value) {
  // The wide-index bit must follow the same test as the index bytes written below, because the
  // reader picks one or two bytes by that bit alone. Index 255 takes one byte; 256 sets the bit
  // and is stored as 01 00.
  uint8_t first = uint8_t(reloc_record | (code & 0x0F) | (pcrel ? reloc_pcrel : 0) |
                          (index > 255 ? reloc_wide_index : 0));
  stream.push_back(char(first));
  if (index > 255) put_u16be(stream, index);
  else put_u8(stream, index);
  code &= 0x0F;
  if (code == rc_extended) {
    // Form 0 has no addend bytes in the stream, so a nonzero addend has to be stored as form 1 or
    // it would be lost.
    if (ext == 0 && addend != 0) ext = 1;
    put_u8(stream, ext);
    if (ext != 0) put_u32be(stream, uint32_t(addend));
  } else if (int n = relocation_extra_count(code); n == 3) {
    // For full_value 0x12345678 the three bytes are 12 34 56; the lowest eight bits are not part
    // of the record.
    put_u8(stream, full_value >> 24);
    put_u16be(stream, full_value >> 8);
  } else if (n == 2) {
    // Only the upper half is stored here: 0x12345678 gives 12 34.
    put_u16be(stream, full_value >> 16);
  }
}

// The reader holds a view of the stream and not a copy, so the bytes must outlive it and whatever
// rest() returns.
RelocationReader::RelocationReader(std::string_view stream, uint8_t processor_type, uint8_t processor_variant,
                                   ProcessorFieldWidth processor_width)
    : stream_(stream), cur_(stream), type_(processor_type), variant_(processor_variant),
      processor_width_(processor_width) {}

RelocationReader::Step RelocationReader::next() {
  // The width of the last record is added only now, so that position() still names its field while
  // the caller works on it. Clearing pending_ afterwards keeps a further call at the end of the
  // stream from moving p again.
  p_ += pending_;
  pending_ = 0;
  skipped_ = 0;
  item_ = cur_.offset();
  if (cur_.at_end()) return step_end;
  uint8_t b = cur_.u8();
  // The top bits of the first byte select the item: below 0x40 a one-byte skip, 0x40 to 0x7F a
  // two-byte skip, from 0x80 a record.
  if (b < 0x40) {
    skipped_ = b;
    p_ += b;
    return step_skip;
  }
  if (b < reloc_record) {
    uint8_t lo = cur_.u8();
    if (cur_.failed()) return step_truncated_skip;
    // The first byte gives the upper six bits and the second the lower eight: 50 01 is a skip of
    // 0x1001. The failure test comes first, so a truncated skip leaves p where it was.
    skipped_ = (uint32_t(b & 0x3F) << 8) | lo;
    p_ += skipped_;
    return step_skip;
  }
  Relocation &r = record_;
  // The record is reused between calls. Without this reset an old ext or addend would show
  // through, and extra, which is built by shifting, would start from the previous value.
  r = Relocation{};
  r.offset = uint32_t(p_);
  r.first = b;
  r.code = b & 0x0F;
  r.pcrel = (b & reloc_pcrel) != 0;
  r.index = (b & reloc_wide_index) ? cur_.u16be() : cur_.u8();
  if (r.code == rc_extended) {
    r.ext = cur_.u8();
    if (r.ext != 0) {
      // Each extension except 0 is followed by a four-byte addend, whether or not the code is
      // known. The bytes FF FF FF FC become -4.
      r.has_addend = true;
      r.addend = int32_t(cur_.u32be());
    }
  } else {
    r.extra_count = relocation_extra_count(r.code);
    for (int i = 0; i < r.extra_count; ++i) r.extra = (r.extra << 8) | cur_.u8();
  }
  // One test covers all the reads above. It stands before the width is set, so a truncated record
  // never moves p.
  if (cur_.failed()) return step_truncated_record;
  r.width = record_width(r.code, r.ext, type_, variant_, processor_width_, &r.known);
  pending_ = r.width;
  return step_record;
}

bool decode_relocations(std::string_view stream, uint8_t processor_type,
                        uint8_t processor_variant, uint32_t data_size,
                        std::vector<Relocation> *out, std::string *error) {
  RelocationReader reader(stream, processor_type, processor_variant);
  // The vector is emptied first and then filled as records pass, so after a failure it holds the
  // records decoded before the bad one.
  out->clear();
  for (;;) {
    switch (reader.next()) {
      case RelocationReader::step_end:
        return true;
      case RelocationReader::step_skip:
        continue;
      case RelocationReader::step_truncated_skip:
        *error = "truncated skip in relocation stream at byte " + std::to_string(reader.item_offset());
        return false;
      case RelocationReader::step_truncated_record:
        *error = "truncated relocation record at byte " + std::to_string(reader.item_offset());
        return false;
      case RelocationReader::step_record:
        // This leaves the switch and goes on to the checks below, whereas the skip case restarts
        // the loop.
        break;
    }
    const Relocation &r = reader.record();
    const std::string at = std::to_string(reader.item_offset());
    // The reader carries on past unknown codes; it is this function that turns them into an error.
    if (!r.known) {
      *error = "bad relocation code " + std::to_string(r.code) + " at byte " + at;
      return false;
    }
    // The sum is 64-bit and cannot wrap. With data_size 8, a four-byte field at position 4 ends
    // exactly at the limit and passes, while one at 6 ends at 10 and fails. A data_size of 0 turns
    // the check off.
    if (data_size != 0 && reader.position() + r.width > data_size) {
      *error = "relocation past the section data at byte " + at;
      return false;
    }
    out->push_back(r);
  }
}

// The order of the reads is the layout: four single bytes and six 32-bit words make the 28 bytes.
// It must stay in step with write_header.
bool read_header(ByteCursor &cur, ObjectHeader *h) {
  h->magic = cur.u8();
  h->processor_type = cur.u8();
  h->processor_variant = cur.u8();
  h->section_count = cur.u8();
  h->symbol_count = cur.u32be();
  h->symbol_offset = cur.u32be();
  h->symbol_size = cur.u32be();
  h->debug_count = cur.u32be();
  h->debug_offset = cur.u32be();
  h->debug_size = cur.u32be();
  return !cur.failed();
}

bool read_descriptor(ByteCursor &cur, SectionDescriptor *d) {
  d->attributes = cur.u8();
  uint8_t len = cur.u8();
  // All 14 name bytes are consumed whatever the length says, so the words behind them stay at
  // fixed places: 1 + 1 + 14 + 24 = 40.
  std::string name = cur.bytes(section_name_max);
  d->data_offset = cur.u32be();
  d->data_size = cur.u32be();
  d->reloc_offset = cur.u32be();
  d->reloc_size = cur.u32be();
  d->physical_address = cur.u32be();
  d->logical_address = cur.u32be();
  // A length byte carrying flag bits is refused as well: a four-character name written with flag
  // 0x80 stores 0x84, which is above 14.
  if (cur.failed() || len > section_name_max) return false;
  d->name = name.substr(0, len);
  return true;
}

bool read_symbol(ByteCursor &cur, SymbolRecord *s) {
  s->value = cur.u32be();
  s->flags = cur.u8();
  s->section = cur.u8();
  uint8_t len = cur.u8();
  s->name = cur.bytes(len);
  return !cur.failed();
}

bool read_debug_record_fields(ByteCursor &cur, DebugRecordFields *r) {
  r->value = cur.u32be();
  r->kind = cur.u8();
  r->section = cur.u8();
  const uint8_t len = cur.u8();
  const uint8_t *text = cur.view(len);
  // The text points into the cursor's bytes and is valid only as long as they are. A null view
  // becomes an empty text, and the return value tells whether the read failed.
  r->text = text ? std::string_view(reinterpret_cast<const char *>(text), len) : std::string_view();
  return !cur.failed();
}

// Copies the text so that the record can outlive the bytes read. On failure the caller's record is
// left untouched.
bool read_debug_record(ByteCursor &cur, DebugRecord *r) {
  DebugRecordFields f;
  if (!read_debug_record_fields(cur, &f)) return false;
  r->value = f.value;
  r->kind = f.kind;
  r->section = f.section;
  r->text.assign(f.text);
  return true;
}

std::string overlapping_parts(std::vector<FilePart> &parts) {
  // Empty parts go first, since an offset with size 0 claims no byte and could otherwise land
  // inside another part and look like a clash.
  std::erase_if(parts, [](const FilePart &p) { return p.size == 0; });
  std::sort(parts.begin(), parts.end(), [](const FilePart &a, const FilePart &b) { return a.offset < b.offset; });
  // With the parts sorted by offset and none empty, comparing neighbours is enough: if two parts
  // share a byte, some adjacent pair does too. A part at 0 of size 108 clashes with one at 100,
  // but not with one at 108.
  for (size_t i = 1; i < parts.size(); ++i)
    if (parts[i - 1].offset + parts[i - 1].size > parts[i].offset) return parts[i - 1].what + " and " + parts[i].what;
  return {};
}

std::string part_before_gap(const std::vector<FilePart> &parts) {
  for (size_t i = 1; i < parts.size(); ++i) {
    // The subtraction is unsigned and relies on sorted parts that do not overlap; otherwise it
    // would wrap to a huge gap. A gap must equal the trailer exactly, so a trailer of 8 allows 0
    // or 8 bytes but not 4.
    const uint64_t gap = parts[i].offset - (parts[i - 1].offset + parts[i - 1].size);
    if (gap != 0 && gap != parts[i - 1].trailer) return parts[i - 1].what;
  }
  return {};
}

// Sections, symbols and records are cleared at the start and filled along the way, so the object
// is complete only when this returns true.
bool read_object(std::string_view bytes, ObjectFile *out, std::string *error) {
  ByteCursor cur(bytes);
  ObjectHeader &h = out->header;
  out->sections.clear();
  out->symbols.clear();
  out->debug_records.clear();
  if (!read_header(cur, &h)) {
    *error = "truncated object header";
    return false;
  }
  if (h.magic != object_magic) {
    *error = "not an object file";
    return false;
  }
  if (!cur.contains(header_size, uint64_t(h.section_count) * descriptor_size)) {
    *error = "truncated section descriptors";
    return false;
  }
  // Each part is noted here and checked against the others at the end. With two sections the first
  // one covers bytes 0 to 107, since 28 + 2 * 40 = 108.
  std::vector<FilePart> parts{{0, header_size + uint64_t(h.section_count) * descriptor_size, "the header and descriptors"}};
  for (unsigned i = 0; i < h.section_count; ++i) {
    ObjectSection s;
    if (!read_descriptor(cur, &s.descriptor)) {
      *error = "bad section descriptor " + std::to_string(i + 1);
      return false;
    }
    const SectionDescriptor &d = s.descriptor;
    // A bss section has no bytes in the file, so its offsets are not checked and it adds no parts;
    // its data_size is only a size.
    if (!(d.attributes & sec_bss)) {
      if (!cur.contains(d.data_offset, d.data_size) || !cur.contains(d.reloc_offset, d.reloc_size)) {
        *error = "section " + std::to_string(i + 1) + " lies outside the file";
        return false;
      }
      parts.push_back({d.data_offset, d.data_size, "section " + std::to_string(i + 1) + " data"});
      parts.push_back({d.reloc_offset, d.reloc_size, "section " + std::to_string(i + 1) + " relocations"});
      s.data.assign(bytes.substr(d.data_offset, d.data_size));
      s.relocations.assign(bytes.substr(d.reloc_offset, d.reloc_size));
      std::vector<Relocation> relocs;
      std::string why;
      // The decoded list is thrown away: this call only validates the stream, and the section
      // keeps the encoded bytes.
      if (!decode_relocations(s.relocations, h.processor_type, h.processor_variant, d.data_size, &relocs,
                              &why)) {
        *error = "section " + std::to_string(i + 1) + ": " + why;
        return false;
      }
    }
    out->sections.push_back(std::move(s));
  }
  // Each symbol and record takes at least its fixed bytes, so the counts are bounded by the
  // sizes before anything is reserved.
  if (!cur.contains(h.symbol_offset, h.symbol_size) ||
      uint64_t(h.symbol_count) * symbol_fixed_size > h.symbol_size) {
    *error = "bad symbol table bounds";
    return false;
  }
  // The cursor sees the symbol table alone, so a name whose length runs too far fails instead of
  // reading into the next part.
  ByteCursor syms(bytes.substr(h.symbol_offset, h.symbol_size));
  out->symbols.reserve(h.symbol_count);
  for (uint32_t i = 0; i < h.symbol_count; ++i) {
    SymbolRecord s;
    if (!read_symbol(syms, &s)) {
      *error = "truncated symbol " + std::to_string(i + 1);
      return false;
    }
    out->symbols.push_back(std::move(s));
  }
  // The count and the size describe the same records: bytes left over mean one of them is wrong.
  if (syms.offset() != h.symbol_size) {
    *error = "symbol table size does not match its records";
    return false;
  }
  parts.push_back({h.symbol_offset, h.symbol_size, "the symbol table"});
  if (!cur.contains(h.debug_offset, h.debug_size) || uint64_t(h.debug_count) * debug_fixed_size > h.debug_size) {
    *error = "bad debug record table bounds";
    return false;
  }
  ByteCursor dbg(bytes.substr(h.debug_offset, h.debug_size));
  out->debug_records.reserve(h.debug_count);
  for (uint32_t i = 0; i < h.debug_count; ++i) {
    DebugRecord r;
    if (!read_debug_record(dbg, &r)) {
      *error = "truncated debug record " + std::to_string(i + 1);
      return false;
    }
    out->debug_records.push_back(std::move(r));
  }
  if (dbg.offset() != h.debug_size) {
    *error = "debug record table size does not match its records";
    return false;
  }
  parts.push_back({h.debug_offset, h.debug_size, "the debug records"});
  // This must run before the gap test, which needs the parts sorted and without the empty ones.
  if (std::string both = overlapping_parts(parts); !both.empty()) {
    *error = both + " overlap";
    return false;
  }
  // The writer leaves no bytes between the parts: a gap means a size that was made smaller.
  if (std::string part = part_before_gap(parts); !part.empty()) {
    *error = "unused bytes behind " + part;
    return false;
  }
  return true;
}

bool encode_object(const ObjectFile &object, std::string *bytes, std::string *error) {
  const size_t count = object.sections.size();
  if (count > max_sections) {
    *error = "too many sections";
    return false;
  }
  std::string body;  // everything after the descriptors
  // The descriptors' total size is known from the count alone, so the body can be built first and
  // each file offset is start plus the body's size so far. Two sections give a start of 108.
  const uint64_t start = header_size + descriptor_size * count;
  std::vector<SectionDescriptor> descs;
  for (const ObjectSection &s : object.sections) {
    SectionDescriptor d = s.descriptor;
    if (d.name.size() > section_name_max) {
      *error = "section name " + d.name + " too long";
      return false;
    }
    if (d.attributes & sec_bss) {
      // The caller's data_size is kept, as it is the only record of how large a bss section is.
      d.data_offset = d.reloc_offset = d.reloc_size = 0;
    } else {
      // Each offset must be taken before its bytes are appended. Three data bytes in the first of
      // two sections put its data at 108 and its relocations at 111.
      d.data_offset = uint32_t(start + body.size());
      d.data_size = uint32_t(s.data.size());
      body += s.data;
      d.reloc_offset = uint32_t(start + body.size());
      d.reloc_size = uint32_t(s.relocations.size());
      body += s.relocations;
    }
    descs.push_back(d);
  }
  ObjectHeader h = object.header;
  h.section_count = uint8_t(count);
  h.symbol_offset = uint32_t(start + body.size());
  h.symbol_count = uint32_t(object.symbols.size());
  size_t before = body.size();
  for (const SymbolRecord &s : object.symbols) {
    // The length is stored in one byte, so a longer name could not be framed.
    if (s.name.size() > 255) {
      *error = "symbol name " + s.name.substr(0, 40) + "... too long";
      return false;
    }
    write_symbol(body, s);
  }
  // The size is measured from what was written, so it matches the records exactly, as read_object
  // demands.
  h.symbol_size = uint32_t(body.size() - before);
  h.debug_offset = uint32_t(start + body.size());
  h.debug_count = uint32_t(object.debug_records.size());
  before = body.size();
  for (const DebugRecord &r : object.debug_records) {
    if (r.text.size() > 255) {
      *error = "debug record text too long";
      return false;
    }
    write_debug_record(body, r);
  }
  h.debug_size = uint32_t(body.size() - before);
  // Offsets and sizes were narrowed to 32 bits above; a file too large for them is refused here,
  // before anything is written to the output.
  if (start + body.size() > 0xFFFFFFFFull) {
    *error = "object larger than 4 GB";
    return false;
  }
  std::string &out = *bytes;
  // The output is touched only after the last check, so a failed call leaves the caller's bytes as
  // they were.
  out.clear();
  out.reserve(start + body.size());
  write_header(out, h);
  for (const SectionDescriptor &d : descs) write_descriptor(out, d);
  out += body;
  return true;
}

void write_header(std::string &out, const ObjectHeader &h) {
  put_u8(out, h.magic);
  put_u8(out, h.processor_type);
  put_u8(out, h.processor_variant);
  put_u8(out, h.section_count);
  for (uint32_t w : {h.symbol_count, h.symbol_offset, h.symbol_size, h.debug_count, h.debug_offset,
                     h.debug_size})
    put_u32be(out, w);
}

void write_name_field(std::string &out, uint8_t flags, const std::string &name) {
  // Flags must keep clear of the low four bits, which hold a length of up to 14. The name "abc"
  // with flag 0x80 gives 0x83, the three characters and eleven zero bytes.
  put_u8(out, flags | uint8_t(name.size()));
  std::string padded = name;
  padded.resize(section_name_max, '\0');
  out += padded;
}

void write_descriptor(std::string &out, const SectionDescriptor &d, uint8_t name_flags) {
  put_u8(out, d.attributes);
  write_name_field(out, name_flags, d.name);
  for (uint32_t w : {d.data_offset, d.data_size, d.reloc_offset, d.reloc_size, d.physical_address,
                     d.logical_address})
    put_u32be(out, w);
}

// The field order mirrors read_symbol: seven fixed bytes, then the name without padding, so a
// three-character name takes ten bytes.
void write_symbol(std::string &out, const SymbolRecord &s) {
  put_u32be(out, s.value);
  put_u8(out, s.flags);
  put_u8(out, s.section);
  put_u8(out, uint32_t(s.name.size()));
  out += s.name;
}

// Must match the order in read_debug_record_fields; the length byte is all that marks where the
// text ends and the next record starts.
void write_debug_record(std::string &out, const DebugRecord &r) {
  put_u32be(out, r.value);
  put_u8(out, r.kind);
  put_u8(out, r.section);
  put_u8(out, uint32_t(r.text.size()));
  out += r.text;
}

}  // namespace objfile
