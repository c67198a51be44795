// Relocation pass: each input is read again, each section's data appended to its segment image
// and the records of its relocation stream applied to the copied bytes.
#include "linker/relocation.h"

#include <cstring>

#include "formats/byte_cursor.h"
#include "formats/library_file.h"
#include "formats/object_file.h"

namespace kylink {

namespace {

// What one record's target stands for.
struct Target {
  // Addresses are kept twice because codes differ in which one they store. resolve_target may
  // replace logical by physical and then subtract the section's start for a pc-relative record, so
  // logical is the number to add to a field and not necessarily an address.
  uint32_t logical = 0;
  uint32_t physical = 0;
  // A page of 0 or more is written as it stands by the page fields; -1 makes them derive the
  // number by shifting the physical address.
  int64_t page = -1;  // -1: none
  int shift = 0;
  uint32_t physical_delta = 0;  // target segment's physical start - its logical start
  // For an alias this remains the symbol the record names, while the addresses come from the end
  // of the alias chain.
  Symbol *symbol = nullptr;     // the public symbol named by the index
  const Segment *segment = nullptr;
  bool valid = true;
};

// One section being relocated.
struct SectionRun {
  // The state shared by the steps for one section. A reported error clears ok but relocation goes
  // on, so a single link run can show several bad records.
  Linker &lk;
  Module &module;
  LinkSection &section;
  Segment &seg;
  size_t start = 0;  // the section's first byte in the segment image
  bool ok = true;
};

// Reports an error at an offset and marks the section as failed. It does not stop the record loop;
// a generic code does that through GenericField::stop.
void field_message(SectionRun &r, const char *text, long offset) {
  const std::string &seg = r.seg.display_name();
  report_error(r.lk, &r.module.name, "%s: %s (%.*s:%04lx)\n", r.module.name.text.c_str(), text,
               int(seg.size()), seg.data(), static_cast<unsigned long>(offset));
  r.ok = false;
}

bool is_debug_or_info(const std::string &name) { return name == ".debug" || name == ".info."; }

// With hilo the first byte is the most significant: bytes 12 34 read as 0x1234, and as 0x3412
// without it. put_field mirrors this, so reading and writing with the same flag keeps the value.
uint32_t get_field(const uint8_t *b, unsigned width, bool hilo) {
  uint32_t v = 0;
  for (unsigned i = 0; i < width; ++i) v |= uint32_t(b[hilo ? width - 1 - i : i]) << (8 * i);
  return v;
}

void put_field(uint8_t *b, unsigned width, bool hilo, uint32_t v) {
  for (unsigned i = 0; i < width; ++i) b[hilo ? width - 1 - i : i] = (v >> (8 * i)) & 0xFF;
}

// A shift by 32 or more is undefined in C++, so it is answered with 0, as is a negative one; bank
// comparisons then see bank 0 on both sides.
uint32_t shift_right(uint32_t v, int shift) { return shift >= 32 || shift < 0 ? 0 : v >> shift; }

// ---- Generic relocation codes.

struct GenericField {
  // What a generic encoder works with. Unlike the processor encoders it changes the image through
  // b directly, so a field that reports an error may already be overwritten; the failed section is
  // what keeps the link from succeeding.
  SectionRun &run;
  uint8_t *b;  // the field in the image
  unsigned width;
  bool hilo;
  uint32_t extra;  // the upper value bits carried by the record (3 or 2 bytes)
  const Target &t;
  uint32_t full;  // addend + target (code 15 forms)
  bool pcrel;
  const ProcessorFacts &facts;
  bool stop = false;  // the section's relocation ends here
};

using GenericApply = const char *(*)(GenericField &f);

// The field widths and upper-bit byte counts are the object format's; here is what each code
// does to its field.
struct GenericCode {
  uint8_t code;
  GenericApply apply;
};

const char *gen_byte(GenericField &f) {
  // The sum is cut to eight bits with no range check.
  f.b[0] = (f.b[0] + f.t.logical) & 0xFF;
  return nullptr;
}
const char *gen_high(GenericField &f) {
  // The field's own byte is the low byte of the addend and extra holds the bits above it, so a
  // carry out of the low byte counts: 0x01F0 + 0x1020 = 0x1210 stores 0x12.
  uint32_t x = ((f.extra << 8) | f.b[0]) + f.t.logical;
  f.b[0] = (x >> 8) & 0xFF;
  return nullptr;
}
const char *gen_page_byte(GenericField &f) {
  // A known page number wins, and the addend is then ignored. Otherwise the physical address is
  // shifted: 0x14010 with a shift of 14 gives page 5.
  f.b[0] = f.t.page >= 0 ? uint8_t(f.t.page)
                         : shift_right(((f.extra << 8) | f.b[0]) + f.t.physical, f.t.shift) & 0xFF;
  return nullptr;
}
const char *gen_word(GenericField &f) {
  uint32_t w = get_field(f.b, 2, f.hilo);
  const char *error = nullptr;
  if (f.pcrel && f.facts.pcrel_word == PcrelWord::branch11) {
    // An 11-bit branch: the top five bits are the opcode.
    int32_t off = int32_t(w & 0x7FF);
    if (off & 0x400) off -= 0x800;
    int32_t r = off + int32_t(f.t.logical);
    if ((r & 1) || r < -2047 || r > 2047) error = "relative branch out of range";
    w = (w & 0xF800) | (uint32_t(r / 2) & 0x7FF);
  } else if (f.pcrel) {
    // Sign extension matters for the checked form, which tests the whole result. The low sixteen
    // bits that get stored would be the same without it.
    int32_t base = (w & 0x8000) ? int32_t(int16_t(w)) : int32_t(w);
    int32_t r = base + int32_t(f.t.logical);
    if (f.facts.pcrel_word == PcrelWord::checked && (r < -0x8000 || r > 0x7FFF)) error = "relative branch out of range";
    w = uint32_t(r);
  } else {
    // An absolute word wraps at sixteen bits without a message.
    w += f.t.logical;
  }
  put_field(f.b, 2, f.hilo, w & 0xFFFF);
  return error;
}
const char *gen_page_word(GenericField &f) {
  uint32_t w = get_field(f.b, 2, f.hilo);
  uint32_t v = f.t.page >= 0 ? uint32_t(f.t.page) : shift_right(((f.extra << 16) | w) + f.t.physical, f.t.shift);
  put_field(f.b, 2, f.hilo, v & 0xFFFF);
  return nullptr;
}
const char *gen_plow(GenericField &f) {
  uint32_t w = get_field(f.b, 2, f.hilo);
  uint32_t v = f.t.page >= 0 ? uint32_t(f.t.page) : ((f.extra << 16) | w) + f.t.physical;
  put_field(f.b, 2, f.hilo, v & 0xFFFF);
  return nullptr;
}
const char *gen_long(GenericField &f) {
  // The addend is the full 32-bit field itself, so no extra bits from the record are needed, and
  // the sum wraps at 32 bits. gen_plong differs in adding the physical address.
  put_field(f.b, 4, f.hilo, get_field(f.b, 4, f.hilo) + f.t.logical);
  return nullptr;
}
const char *gen_plong(GenericField &f) {
  put_field(f.b, 4, f.hilo, get_field(f.b, 4, f.hilo) + f.t.physical);
  return nullptr;
}
const char *gen_bit(GenericField &f) {
  uint32_t value = ((f.extra << 8) | f.b[1]) + f.t.logical;
  // The value counts bits, eight to a byte: 0x123 is bit 3 of byte 0x24. With low_shift1 that ORs
  // 0x06 into the first byte and stores 0x24 in the second.
  uint32_t byte = value >> 3, bit = value & 7;
  switch (f.facts.bit_field) {
    case BitField::low_shift1:
      f.b[0] |= bit << 1;
      f.b[1] = byte & 0xFF;
      return byte > 0xFF ? "bit address out of range" : nullptr;
    case BitField::low_shift4:
      f.b[0] |= bit << 4;
      f.b[1] = byte & 0xFF;
      // The low byte alone is stored, which is unambiguous because the accepted range 0xFE20 to
      // 0xFF1F is exactly 256 bytes long.
      return byte > 0xFE1F && byte < 0xFF20 ? nullptr : "bit address out of range";
    case BitField::ignored:
      return nullptr;
    case BitField::unsupported:
      break;
  }
  // Reached for the unsupported case through the break above. The flag makes apply_generic return
  // false, which ends the section's record loop.
  f.stop = true;
  return "bit relocation not supported";
}
const char *gen_bit3(GenericField &f) {
  if (!f.facts.bit3_field) {
    f.stop = true;
    return "bit relocation not supported";
  }
  // The 16-bit part starts at b[1], behind the byte that receives the bit number. Together with
  // extra it forms a bit address that is divided as in gen_bit, but with room for a 16-bit byte
  // address.
  uint32_t value = ((f.extra << 16) | get_field(f.b + 1, 2, f.hilo)) + f.t.logical;
  uint32_t byte = value >> 3, bit = value & 7;
  f.b[0] |= bit << 1;
  put_field(f.b + 1, 2, f.hilo, byte & 0xFFFF);
  return byte > 0xFFFF ? "bit address out of range" : nullptr;
}
const char *gen_xref5(GenericField &f) {
  int32_t v = int32_t(f.full);
  const char *error = v < -16 || v > 15 ? "bad xref.5 value" : nullptr;
  // The masked value is ORed in, so the low five bits of the byte must be zero beforehand; the
  // upper three are kept. -3 ORs in 0x1D.
  f.b[0] |= v & 0x1F;
  return error;
}
const char *gen_xref9(GenericField &f) {
  int32_t v = int32_t(f.full);
  const char *error = v < -256 || v > 255 ? "bad xref.9 value" : nullptr;
  // The low eight bits replace the second byte, and bit 8, the sign, is ORed into bit 0 of the
  // first: -3 stores 0xFD and sets that bit.
  f.b[1] = v & 0xFF;
  f.b[0] |= (v >> 8) & 1;
  return error;
}

constexpr GenericCode generic_codes[] = {
    {objfile::rc_byte, gen_byte},       {objfile::rc_word, gen_word},         {objfile::rc_long, gen_long},
    {objfile::rc_high, gen_high},       {objfile::rc_page, gen_page_byte},    {objfile::rc_page_word, gen_page_word},
    {objfile::rc_bit, gen_bit},         {objfile::rc_bit3, gen_bit3},         {objfile::rc_phigh, gen_page_byte},
    {objfile::rc_plow, gen_plow},       {objfile::rc_plong, gen_plong},       {objfile::rc_xref5, gen_xref5},
    {objfile::rc_xref9, gen_xref9},
};

// The generic codes by number, up to the two that only code 15 reaches.
struct GenericIndex {
  // Entries without a row stay null, which is how find_generic reports an unassigned code. The
  // index is built at compile time, so a row with a code beyond the array would fail to compile.
  GenericApply by_code[objfile::first_processor_ext] = {};
  constexpr GenericIndex() {
    for (const GenericCode &g : generic_codes) by_code[g.code] = g.apply;
  }
};
constexpr GenericIndex generic_index;

// Null for the unassigned codes 3, 5, 13 and 14 (the processor handler answers them).
GenericApply find_generic(unsigned code) {
  return code < objfile::first_processor_ext ? generic_index.by_code[code] : nullptr;
}

// Codes whose target is taken at its physical address.
bool is_physical_code(unsigned code) {
  // These codes make resolve_target move a symbol's value to its segment's physical addresses and
  // look up its page. For other codes a symbol keeps page -1 unless the segment is relocated to
  // physical addresses.
  return code == objfile::rc_page || code == objfile::rc_page_word || code == objfile::rc_phigh ||
         code == objfile::rc_plow || code == objfile::rc_plong;
}

// The field widths of the processor tables, for the stream reader.
uint32_t linker_field_width(uint8_t type, uint8_t variant, uint8_t ext) {
  // Codes below the first processor code have no k. They get the invalid one, and with it the
  // table's width for an unknown field.
  const int k = ext >= objfile::first_processor_ext ? int(ext) - objfile::first_processor_ext : invalid_field_k;
  return processor_field_width(type, variant, k);
}

// ---- Targets.

// Where a section sits in its placed segment.
void final_section_addresses(const Linker &lk, const LinkSection &s, uint32_t &physical, uint32_t &logical) {
  uint32_t base = s.base;
  // On a word-addressed processor the section's base counts words and is doubled to bytes before
  // it is added to the segment's starts. Bit sections and debug or info sections keep their base
  // as it is.
  if (lk.facts->word_addressed && !(s.attributes & kAttrBit) && !s.is_debug_or_info()) base *= 2;
  physical = s.segment->physical_start + base;
  logical = s.segment->logical_start + base;
}

Target resolve_target(SectionRun &r, unsigned index, unsigned own_code, bool pcrel) {
  Linker &lk = r.lk;
  Target t;
  t.shift = lk.bank_shift;
  const size_t count = r.module.sections.size();
  const bool phys_reloc = r.seg.has(kSegPhysReloc);
  // Index 0 means no target, 1 to count are the module's sections, and higher ones its public
  // symbols: with 3 sections, index 5 is publics[1]. An index past the end or an empty slot makes
  // the target invalid.
  if (index > count) {
    size_t i = index - count - 1;
    if (i >= r.module.publics.size() || !r.module.publics[i]) {
      t.valid = false;
      return t;
    }
    t.symbol = r.module.publics[i];
    const Symbol *s = t.symbol->is_alias() && t.symbol->alias_target ? alias_end(t.symbol) : t.symbol;
    t.logical = t.physical = s->value;
    // Segment number 0 means the symbol has no segment; its value is then used as it is, with no
    // physical delta and no page.
    t.segment = s->segment ? segment_by_number(lk, s->segment) : nullptr;
    if (t.segment) {
      t.physical_delta = t.segment->physical_start - t.segment->logical_start;
      if (is_physical_code(own_code) || phys_reloc) {
        t.physical = s->value + t.physical_delta;
        t.page = t.segment->page == kUnset ? -1 : int64_t(t.segment->page);
        // A segment's own shift overrides the link's bank shift, and 0 means that it has none.
        if (t.segment->address_shift) t.shift = t.segment->address_shift;
      }
    }
  } else if (index > 0) {
    const LinkSection &s = r.module.sections[index - 1];
    if (!s.segment) {
      t.valid = false;
      return t;
    }
    // A removed section keeps its place (size 0) in its segment as its final address, so a
    // kept ".debug" or ".info." section that mentions it gets that place, never an error.
    uint32_t physical = s.physical_address, logical = s.logical_address;
    // The addresses were filled in by set_section_addresses for the whole module, so a record may
    // refer to a section that comes later in it.
    t.segment = s.segment;
    t.logical = logical;
    t.physical = physical;
    t.physical_delta = physical - logical;
    t.page = s.segment->page == kUnset ? -1 : int64_t(s.segment->page);
    if (s.segment->address_shift) t.shift = s.segment->address_shift;
    if (lk.facts->word_addressed && !s.is_debug_or_info() && !(s.attributes & kAttrBit)) t.logical /= 2;
  } else {
    // Without a target the page is 0, so the page fields get 0 and not a number shifted out of an
    // address.
    t.page = 0;
  }
  // From here the logical address is the physical one, and the shift of 16 makes a page field take
  // the bits above the low word.
  if (phys_reloc || own_code == objfile::rc_phigh || own_code == objfile::rc_plow) {
    t.logical = t.physical;
    t.shift = 16;
  }
  // A shift of 0 would make the address itself the page number; in zero-bank mode the page is
  // fixed at 0 to prevent that.
  if (lk.zero_bank && t.shift == 0) t.page = 0;
  // Must come after the physical address was copied above, or the subtraction would be lost. It
  // takes off the section's start and not the field's position inside the section.
  if (pcrel) t.logical -= r.section.logical_address;
  return t;
}

void lookup_page_bases(Linker &lk, PageBases &pages) {
  // The flag is set even when symbols are missing, so the lookup runs once per link state, and an
  // absent symbol leaves its base undeclared for the encoders to report.
  if (pages.looked_up) return;
  pages.looked_up = true;
  auto base = [&](const char *name, PageBase &out) {
    if (const Symbol *s = find_defined_symbol(lk, name)) out = {true, s->value};
  };
  base("__dp__", pages.direct);
  base("__ep__", pages.extra);
  base("__io__", pages.io);
  for (int i = 0; i < 8; ++i) base(("__fp" + std::to_string(i) + "__").c_str(), pages.far[i]);
}

// ---- Bank checks (extended codes 0 and 1 on banked processors); no field changes.

const char *bank_check(SectionRun &r, const Target &t0, size_t p, bool pcrel, uint32_t addend, bool with_addend,
                       const uint8_t *next_byte) {
  Linker &lk = r.lk;
  Target t = t0;
  // Extended code 1 checks target plus addend, code 0 the target alone. The sum is kept apart from
  // t.physical, which stays without the addend.
  uint32_t physical = t.physical + (with_addend ? addend : 0);
  const auto &img = r.seg.image.bytes;
  const uint32_t field_address = r.seg.physical_start + uint32_t(p);
  const ProcessorFacts &facts = *lk.facts;
  if (facts.bank_check == BankCheck::bank_64k) {
    // Two addresses lie in the same bank when they agree above the shift: with a shift of 16,
    // 0x1FFF0 and 0x20004 are banks 1 and 2 and are reported.
    return shift_right(physical, t.shift) == shift_right(field_address, t.shift) ? nullptr
                                                                                  : "64K bank boundary crossing";
  }
  if (facts.bank_check == BankCheck::section) {
    // Undoes the subtraction of resolve_target, because the tests below need the target's address
    // and not a distance. It changes the local copy of the target.
    if (pcrel) t.logical += r.section.logical_address;
    uint32_t adjust = 0;
    // The adjustment moves the field's address forward before its bank is compared: a field at
    // 0x1FFFF with an adjustment of 1 counts as bank 2 at a shift of 16. The bytes before the
    // field decide between 1 and 2.
    if (facts.bank_check_next_opcode && next_byte && (*next_byte & 0x8F) == 0x81) {
      uint8_t before = p >= 1 ? img[p - 1] : 0;
      // Fields at position 0 or 1 are answered first, so that img[p - 2] below does not read
      // before the image.
      if (p <= 1) adjust = 1;
      else if (before == 0xCC || before == 0xDC) adjust = 1;
      else if (before == 0xDD) adjust = 2;
      else adjust = img[p - 2] == 0x72 ? 2 : 1;
    }
    bool field_in_bank0 = shift_right(field_address, t.shift) == 0;
    // A target that resolves to zero with no page above 0 has no bank to compare. From a field
    // outside bank 0 it gets the separate message below; otherwise the banks must match.
    if (t.logical || physical || t.page > 0 || field_in_bank0)
      return shift_right(physical, t.shift) == shift_right(field_address + adjust, t.shift)
                 ? nullptr
                 : "section boundary crossing";
    return "section 0 expected";
  }
  // 16 KB banks behind the window 0x8000..0xBFFF.
  if (facts.bank_check != BankCheck::window) return nullptr;
  // The window check needs 16 KB banks, which is a shift of 14, and is off in zero-bank mode.
  if (t.shift != 14 || lk.zero_bank) return nullptr;
  if (pcrel) t.logical += r.section.logical_address;
  auto in_window = [](uint32_t a) { return a >= 0x8000 && a <= 0xBFFF; };
  const bool seg_in_window = in_window(r.seg.logical_start);
  if (seg_in_window && t.logical == 0 && physical == 0 && t.page <= 0) return "unexpected bank location";
  // A target outside the window can be called from any bank. A target without a symbol or segment
  // is not checked further either.
  if (!in_window(t.logical) || !t.symbol || !t.segment) return nullptr;
  if (seg_in_window) {
    // A page set on the segment names its bank; failing that, the physical address gives it:
    // logical 0x8100 with a delta of 0x10000 is 0x18100, which is bank 6.
    uint32_t own = r.seg.page != kUnset ? r.seg.page : shift_right(r.seg.physical_start, t.shift);
    uint32_t other = t.segment->page != kUnset
                         ? t.segment->page
                         : shift_right(t.logical + t.physical_delta, t.shift);
    if (own == other) return nullptr;
  }
  // Reached when the banks differ, and also for any checked call from outside the window into it,
  // since such a caller has no bank of its own there to match.
  return "bank crossing call";
}

// ---- One section.

// Copies the section's bytes behind the segment image (padded to the segment's alignment) and
// grows the segment. False, with the message given, when there is nothing to relocate.
bool copy_section_data(SectionRun &run, const std::string &file, uint32_t size) {
  Linker &lk = run.lk;
  Module &module = run.module;
  LinkSection &section = run.section;
  Segment &seg = run.seg;
  const std::string &seg_name = seg.display_name();
  const bool seg_bss = seg.attributes & kAttrBss;
  const bool sec_bss = section.attributes & kAttrBss;

  // A bss section has no bytes to copy and a bss segment has no image: mixing them would copy
  // header bytes into the image or drop data.
  if (seg_bss != sec_bss && section.data_size != 0) {
    if (sec_bss)
      report_error(lk, &module.name, "%s: bss section %s in segment %.*s with contents\n", module.name.text.c_str(),
                   section.name.c_str(), int(seg_name.size()), seg_name.data());
    else
      report_error(lk, &module.name, "%s: section %s with contents in bss segment %.*s\n", module.name.text.c_str(),
                   section.name.c_str(), int(seg_name.size()), seg_name.data());
    seg.size += size;
    run.ok = false;
    return false;
  }
  // Returns false with run.ok still true: a bss section is finished here without an error, and
  // relocate_section passes ok on as its result.
  if (seg_bss) {
    seg.size += size;
    return false;
  }

  // Thumb literal loads and word data assume the section starts on a word boundary: the
  // assembler resolved pc-relative loads inside the section from offset 0. Anywhere else the
  // program would load the wrong words, so it is refused rather than linked.
  if (lk.facts->thumb && (section.attributes & (kAttrCode | kAttrLong)) && !section.is_debug_or_info() &&
      section.data_size != 0 && (section.logical_address & 3) != 0) {
    report_error(lk, &module.name, "%s: section %s at %08lx is not word aligned (%.*s needs -r 2)\n",
                 module.name.text.c_str(), section.name.c_str(), static_cast<unsigned long>(section.logical_address),
                 int(seg_name.size()), seg_name.data());
    // No return here: the section is still copied and relocated, so that its other errors show in
    // the same run.
    run.ok = false;
  }

  ByteCursor file_cursor(file);
  // Both ranges must lie in the file before they are used: the copy below forms iterators from the
  // first, and relocate_section cuts its record stream from the second.
  if (!file_cursor.contains(section.data_offset, section.data_size) ||
      !file_cursor.contains(section.reloc_offset, section.reloc_size)) {
    report_error(lk, &module.name, "%s: section %s lies outside the file\n", module.name.text.c_str(),
                 section.name.c_str());
    seg.size += size;
    run.ok = false;
    return false;
  }

  auto &img = seg.image.bytes;
  // The position in the image, not in the file, is the base for the section's field positions. It
  // is taken before the bytes are appended.
  run.start = img.size();
  img.insert(img.end(), file.begin() + section.data_offset, file.begin() + section.data_offset + section.data_size);
  // Fill values 0 and 0xFFFF pad with zero bytes, others with their low byte. With an alignment
  // mask of 3, a section of 10 bytes gets two of them.
  const uint8_t pad = seg.fill == 0 || seg.fill == 0xFFFF ? 0 : uint8_t(seg.fill & 0xFF);
  img.insert(img.end(), size - section.data_size, pad);
  // The marker image grows along with the segment image, so a position in one is valid in the
  // other.
  if (lk.facts->code_markers && (seg.attributes & kAttrCode)) seg.marker_image.bytes.resize(img.size(), 0);
  seg.size += size;
  return true;
}

// One record of the stream and where its field lies in the segment image.
struct RecordAt {
  const objfile::Relocation &r;
  size_t p;           // the field's first byte in the segment image
  size_t end;         // the section's end in the segment image
  long offset;        // the field's offset in the section, for messages
  std::string_view rest;  // the stream after the record
};

void bad_index(SectionRun &run, const RecordAt &at) {
  const std::string &seg_name = run.seg.display_name();
  report_error(run.lk, &run.module.name, "%s: bad relocation index %u (%.*s:%04lx)\n", run.module.name.text.c_str(),
               unsigned(at.r.index), int(seg_name.size()), seg_name.data(), static_cast<unsigned long>(at.offset));
  run.ok = false;
}

void apply_bank_check(SectionRun &run, const RecordAt &at, const Target &t) {
  // The byte comes from the relocation stream behind this record, not from the image; null tells
  // bank_check that the stream has ended.
  const uint8_t *next = at.rest.empty() ? nullptr : reinterpret_cast<const uint8_t *>(at.rest.data());
  const char *text = bank_check(run, t, at.p, at.r.pcrel, uint32_t(at.r.addend), at.r.ext == 1, next);
  if (!text) return;
  const std::string &seg_name = run.seg.display_name();
  const std::string sym = t.symbol ? t.symbol->name : std::string();
  report_error(run.lk, &run.module.name, "%s: %s (%.*s:%04lx) %.*s\n", run.module.name.text.c_str(), text,
               int(seg_name.size()), seg_name.data(), static_cast<unsigned long>(at.offset), int(sym.size()),
               sym.data());
  run.ok = false;
}

// False when the record stops the section's relocation.
bool apply_generic(SectionRun &run, const RecordAt &at, const Target &t, GenericApply apply, unsigned gcode) {
  const objfile::Relocation &r = at.r;
  uint32_t extra = r.extra;
  // A code-15 form of a generic code carries its upper bits in the addend.
  if (r.code == objfile::rc_extended) {
    // The field still supplies the lowest bits: three extra bytes leave out the addend's low byte,
    // two its low word. An addend of 0x12345 gives extra = 0x123 in the first case. The limit on
    // gcode keeps the two codes that use the full value out of this.
    if (int n = objfile::relocation_extra_count(uint8_t(gcode)); n && gcode < objfile::rc_extended)
      extra = uint32_t(r.addend) >> (n == 3 ? 8 : 16);
  }
  const bool hilo = run.seg.attributes & kAttrHilo;
  const uint32_t full = uint32_t(r.addend) + t.logical;
  // The pointer into the image is taken anew for each record. It stays good while the encoder
  // runs, because applying records does not resize the image.
  GenericField f{run,  run.seg.image.bytes.data() + at.p, r.width, hilo, extra, t, full, r.pcrel,
                 *run.lk.facts};
  if (const char *text = apply(f)) field_message(run, text, at.offset);
  return !f.stop;
}

void apply_processor(SectionRun &run, const RecordAt &at, const Target &t) {
  Linker &lk = run.lk;
  const objfile::Relocation &r = at.r;
  if (lk.facts->page_bases) {
    // The state may not exist yet; it is shared with the file cache, and creating it here gives
    // the page bases a place that outlasts this record.
    if (!lk.relocation) lk.relocation = std::make_shared<RelocationState>();
    lookup_page_bases(lk, lk.relocation->pages);
  }
  ProcessorField pf;
  pf.processor_type = lk.processor_type;
  pf.processor_variant = lk.processor_variant;
  pf.k = r.code == objfile::rc_extended && r.ext >= objfile::first_processor_ext
             ? int(r.ext) - objfile::first_processor_ext
             : invalid_field_k;
  pf.image = run.seg.image.bytes.data();
  // Using the section's end and not the image's size also keeps a field out of the padding that
  // follows the section.
  pf.image_size = at.end;  // a field never reaches past its own section
  pf.p = at.p;
  pf.value = uint32_t(r.addend) + t.logical;
  // The delta is an unsigned difference and may stand for a negative distance; the sum wraps to
  // the right address.
  pf.physical = pf.value + t.physical_delta;
  pf.field_physical = run.seg.physical_start + uint32_t(at.p);
  pf.pages = lk.relocation ? &lk.relocation->pages : nullptr;
  FieldOutcome out = apply_processor_field(pf);
  if (!out.error) return;
  long offset = at.offset + out.message_offset;
  // The offset is halved after the row's own message offset was added, so the report shows words
  // where the processor counts words.
  if (lk.facts->word_addressed) offset /= 2;
  field_message(run, out.error, offset);
}

// Applies one record. False when it stops the section's relocation.
bool apply_record(SectionRun &run, const RecordAt &at) {
  Linker &lk = run.lk;
  const objfile::Relocation &r = at.r;
  const Target t = resolve_target(run, r.index, r.code, r.pcrel);
  if (!t.valid) {
    bad_index(run, at);
    return true;
  }
  // Runs before any encoder touches the field, since the generic ones index b without a check of
  // their own. It is a subtraction so that a large p cannot wrap. The record is skipped and the
  // next one tried.
  if (at.p > at.end || at.end - at.p < r.width) {
    field_message(run, "relocation field outside section", at.offset);
    return true;
  }
  // Only plain codes outside debug and info segments count as references, and the count goes to
  // the named symbol, not to the end of its alias chain.
  if (r.code < objfile::rc_extended && t.symbol && !is_debug_or_info(run.seg.name)) ++t.symbol->reference_count;

  const bool extended = r.code == objfile::rc_extended;
  // Extended codes 0 and 1 are bank checks on some processors. On the others they fall through and
  // are looked up as the generic codes of the same number.
  if (extended && r.ext <= 1 && objfile::is_bank_check(lk.processor_type, lk.processor_variant)) {
    apply_bank_check(run, at, t);
    return true;
  }
  const unsigned gcode = extended ? r.ext : r.code;
  if (GenericApply apply = find_generic(gcode)) return apply_generic(run, at, t, apply, gcode);
  apply_processor(run, at, t);
  return true;
}

bool relocate_section(Linker &lk, Module &module, LinkSection &section, const std::string &file) {
  Segment &seg = *section.segment;
  const uint32_t mask = seg.align_mask > 0 ? uint32_t(seg.align_mask) : 0;
  SectionRun run{lk, module, section, seg};
  // False covers both a finished bss section and a failed one; run.ok tells them apart. Rounding
  // with the mask turns 10 bytes into 12 for a mask of 3.
  if (!copy_section_data(run, file, (section.data_size + mask) & ~mask)) return run.ok;

  auto &markers = seg.marker_image.bytes;
  const bool marking = lk.facts->code_markers && (seg.attributes & kAttrCode);
  // The limit for fields leaves the padding out, although that already belongs to the image.
  const size_t end = run.start + section.data_size;
  // The reader works on a view into the cached file, so the cache entry must stay until the loop
  // ends; relocate_all erases it after the whole module.
  objfile::RelocationReader reader(std::string_view(file).substr(section.reloc_offset, section.reloc_size),
                                   lk.processor_type, lk.processor_variant, linker_field_width);
  for (;;) {
    const auto step = reader.next();
    const size_t p = run.start + reader.position();
    switch (step) {
      case objfile::RelocationReader::step_end:
        return run.ok;
      case objfile::RelocationReader::step_skip:
        // A skip of length zero moves nothing and serves as a marker for the current position. The
        // size test covers a marker at the very end of the image.
        if (reader.skipped() == 0 && marking && p < markers.size()) markers[p] = 1;
        continue;
      case objfile::RelocationReader::step_truncated_skip:
      case objfile::RelocationReader::step_truncated_record: {
        const std::string &seg_name = seg.display_name();
        report_error(lk, &module.name, "%s: truncated relocation stream (%.*s:%04lx)\n", module.name.text.c_str(),
                     int(seg_name.size()), seg_name.data(), static_cast<unsigned long>(p - run.start));
        // The end of the stream is lost, so no further record can be located and the section ends
        // here.
        return false;
      }
      case objfile::RelocationReader::step_record:
        break;
    }
    RecordAt at{reader.record(), p, end, long(p - run.start), reader.rest()};
    if (!apply_record(run, at)) return false;
  }
}

// Every section, removed ones too, gets its final place: the linked file records where each
// removed section would have started in its segment.
void set_section_addresses(Linker &lk, Module &module) {
  // Runs for the whole module before its first record is applied, because records refer to
  // sections in either direction.
  for (LinkSection &s : module.sections) {
    if (!s.segment) continue;
    final_section_addresses(lk, s, s.physical_address, s.logical_address);
  }
}

bool relocate_module(Linker &lk, Module &module) {
  if (lk.opt.v) std::fprintf(stderr, "%s:\n", module.name.text.c_str());
  const std::string *file = module_file_bytes(lk, module);
  if (!file) return false;
  set_section_addresses(lk, module);
  bool ok = true;
  for (LinkSection &s : module.sections) {
    // Removed sections have their addresses by now but add no bytes to the image.
    if (!s.segment || (s.marks & kSectionRemoved)) continue;
    if (!relocate_section(lk, module, s, *file)) ok = false;
  }
  return ok;
}

}  // namespace

const std::string *module_file_bytes(Linker &lk, const Module &module) {
  if (!lk.relocation) lk.relocation = std::make_shared<RelocationState>();
  auto &files = lk.relocation->files;
  // Files are cached by path, so modules that share a path are read from disk once. A failed read
  // is not remembered: asking again tries, and reports, again.
  auto it = files.find(module.path);
  if (it != files.end()) return &it->second;
  std::string bytes;
  // The two accepted magic bytes, one for objects and one for libraries, as a zero-terminated
  // string.
  const char magic[] = {char(objfile::object_magic), char(libfile::library_magic), '\0'};
  if (read_binary_file(module.path.c_str(), &bytes, magic) != ReadStatus::ok) {
    report_error(lk, &module.name, "can't open file %s\n", module.path.c_str());
    return nullptr;
  }
  return &files.emplace(module.path, std::move(bytes)).first->second;
}

namespace {

// Reserves each segment image at the size its sections will give it, so that copying the
// sections in moves no byte twice.
void reserve_images(Linker &lk) {
  // Sums are kept in 64 bits so that many large sections cannot wrap them, and are indexed by
  // segment number.
  std::vector<uint64_t> bytes(lk.segments.size() + 1, 0);
  auto count = [&](const Module &m) {
    for (const LinkSection &s : m.sections) {
      const Segment *seg = s.segment;
      if (!seg || (s.marks & kSectionRemoved) || (seg->attributes & kAttrBss) || size_t(seg->number) >= bytes.size())
        continue;
      // The same rounding as in relocate_section. The two should stay alike, though a difference
      // would cost just a reallocation, since reserve does not change the contents.
      const uint32_t mask = seg->align_mask > 0 ? uint32_t(seg->align_mask) : 0;
      bytes[seg->number] += (uint64_t(s.data_size) + mask) & ~uint64_t(mask);
    }
  };
  for (auto &mp : lk.modules) {
    if (mp->kind == ModuleKind::Object) count(*mp);
    if (mp->kind == ModuleKind::Library)
      for (auto &member : mp->members) count(*member);
    if (mp->kind == ModuleKind::Reservation && mp->reserve_segment &&
        size_t(mp->reserve_segment->number) < bytes.size())
      bytes[mp->reserve_segment->number] += mp->reserve_size;
  }
  for (auto &sp : lk.segments)
    if (bytes[sp->number] && bytes[sp->number] < 0xFFFFFFFFull)
      sp->image.bytes.reserve(sp->image.bytes.size() + size_t(bytes[sp->number]));
}

}  // namespace

bool relocate_all(Linker &lk) {
  const int errors_before = lk.errors;
  bool ok = true;
  reserve_images(lk);
  // Bytes are appended in module order, and the section addresses come from the bases set at
  // layout. Field positions and addresses agree only while both follow the same order.
  for (auto &mp : lk.modules) {
    Module &m = *mp;
    switch (m.kind) {
      case ModuleKind::Reservation:
        if (Segment *seg = m.reserve_segment) {
          // A reservation fills its bytes with 0xFF. In a bss segment, which has no image, it just
          // adds to the size.
          if (!(seg->attributes & kAttrBss)) seg->image.bytes.insert(seg->image.bytes.end(), m.reserve_size, 0xFF);
          seg->size += m.reserve_size;
        }
        break;
      case ModuleKind::Object:
        // A file that cannot be read ends the pass at once, while a module that fails to relocate
        // lets the others run and report their errors too.
        if (!module_file_bytes(lk, m)) return false;
        if (!relocate_module(lk, m)) ok = false;
        break;
      case ModuleKind::Library:
        for (auto &member : m.members) {
          if (!module_file_bytes(lk, *member)) return false;
          if (!relocate_module(lk, *member)) ok = false;
        }
        break;
    }
    // A file's bytes are done with once its module (or its library's members) is relocated.
    if (m.kind != ModuleKind::Reservation && lk.relocation) lk.relocation->files.erase(m.path);
  }
  if (lk.relocation) lk.relocation->files.clear();
  // The error count is compared as well, so an error reported without a false result still fails
  // the pass.
  return ok && lk.errors == errors_before;
}

// ---- Reachability scan for section removal.

bool scan_section_references(Linker &lk, Module &module, LinkSection &section) {
  // Moves the section from pending to reached before its records are read, so that a reference to
  // itself does not queue it again. The scan does not recurse: it marks what it finds as pending
  // and leaves the next step to the caller.
  section.marks = (section.marks & ~kSectionPending) | kSectionReached;
  // A bss section is taken to have no references, so its file is not even opened.
  if (section.attributes & kAttrBss) return true;
  const std::string *file = module_file_bytes(lk, module);
  if (!file) return false;
  ByteCursor fc(*file);
  if (!fc.contains(section.reloc_offset, section.reloc_size)) {
    report_error(lk, &module.name, "%s: section %s lies outside the file\n", module.name.text.c_str(),
                 section.name.c_str());
    return false;
  }
  auto reach = [](LinkSection *s) {
    // A section that is already pending or reached is left alone, which is what ends the scan when
    // sections refer to each other in a circle.
    if (s && !(s->marks & (kSectionPending | kSectionReached))) s->marks |= kSectionPending;
  };
  const size_t count = module.sections.size();
  objfile::RelocationReader reader(std::string_view(*file).substr(section.reloc_offset, section.reloc_size),
                                   lk.processor_type, lk.processor_variant, linker_field_width);
  for (;;) {
    const auto step = reader.next();
    if (step == objfile::RelocationReader::step_end) break;
    if (step == objfile::RelocationReader::step_skip) continue;
    if (step != objfile::RelocationReader::step_record) {
      report_error(lk, &module.name, "%s: truncated relocation stream (%s)\n", module.name.text.c_str(),
                   section.name.c_str());
      return false;
    }
    const unsigned index = reader.record().index;
    if (index > count) {
      size_t i = index - count - 1;
      // A bad index is passed over without a message here; apply_record reports it when the
      // section is relocated.
      if (i >= module.publics.size() || !module.publics[i]) continue;
      // Follows aliases to the symbol that has the section, because that is the section to keep.
      Symbol *s = alias_end(module.publics[i]);
      if (s && s->section) reach(const_cast<LinkSection *>(s->section));
    } else if (index > 0) {
      reach(&module.sections[index - 1]);
    }
  }
  return true;
}

}  // namespace kylink
