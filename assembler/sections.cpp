// Sections: the list with its defaults, emission of bytes and values in the section's byte
// order, and the relocation stream records built from expression values.
#include <cctype>
#include <cstring>

#include "assembler/core.h"

namespace {

// Largest section image kept in memory: far beyond any Cortex-M0 part, small enough that a
// runaway `ds`, `align` or `org` count is reported instead of exhausting memory.
constexpr uint64_t max_section_bytes = 64u << 20;

// `debug_like` entries get secst_debug and are left out when the absolute option adds sec_abs.
struct DefaultSection {
  const char *name;
  uint8_t attributes;
  bool debug_like;
};
// The order matters: the first entry becomes sections.front(), which is the current section at the
// start of a pass and the source of attributes for a `section` line without operands.
constexpr DefaultSection default_sections[] = {
    {".text", 0xC4, false}, {".data", 0x44, false}, {".bss", 0x45, false},
    {".debug", 0x40, true}, {".info.", 0x00, true},
};

// as.sections owns the object; the name index holds plain pointers, which stay valid when the
// vector grows because the objects are allocated separately. Several instances may share a name,
// and their index list is in creation order.
AsmSection *create_section(AsmState &as, std::string_view name, uint8_t attributes) {
  auto s = std::make_unique<AsmSection>();
  s->name.assign(name.substr(0, objfile::section_name_max));
  s->attributes = attributes;
  // Ids are creation numbers from 1, which leaves 0 free to mean no section in section_number_map.
  s->id = uint16_t(as.sections.size() + 1);
  as.section_index[s->name].push_back(s.get());
  as.sections.push_back(std::move(s));
  return as.sections.back().get();
}

// The first instance of a name that is not closed, at or after creation number `after` + 1.
AsmSection *first_open(AsmState &as, std::string_view name, uint16_t after = 0) {
  auto it = as.section_index.find(name);
  if (it == as.section_index.end()) return nullptr;
  const std::vector<AsmSection *> &list = it->second;
  auto from = as.section_open_from.find(name);
  // The remembered start is good for one pass, because instances are reopened only by
  // rewind_sections, which also clears this map.
  size_t i = from == as.section_open_from.end() ? 0 : from->second;
  // Instances before i are closed in this pass; skip further closed ones and remember where
  // the open ones start, so that many `new` instances do not make each lookup slower.
  while (i < list.size() && (list[i]->state & secst_closed)) ++i;
  if (from == as.section_open_from.end()) as.section_open_from.emplace(std::string(name), i);
  else from->second = i;
  // `after` skips open instances without moving the remembered start. With ids 4, 9 and 12, where
  // 4 is closed, `after` 9 returns 12 while the start stays at 9.
  for (; i < list.size(); ++i)
    if (!(list[i]->state & secst_closed) && list[i]->id > after) return list[i];
  return nullptr;
}

// Tests whether `count` more bytes fit and reports at once if not, changing nothing in the
// section. A bss section stores no bytes, so the memory limit does not apply to it. The address
// end is exclusive: base 0xFFFFFFF0 with location 0 accepts 16 bytes and refuses 17.
bool may_grow(AsmState &as, AsmSection *s, uint64_t count) {
  uint64_t limit = (s->attributes & objfile::sec_bss) ? 0xFFFFFFFFull : max_section_bytes;
  // An absolute section's bytes must also stay inside the 32-bit address space.
  if (uint64_t(s->location) + count <= limit && uint64_t(s->base) + s->location + count <= 0x100000000ull)
    return true;
  report_error_now(as, "section %.*s too large", int(s->name.size()), s->name.c_str());
  return false;
}

}  // namespace

bool is_debug_section(const AsmSection *s) { return s && (s->state & secst_debug); }

// Inside an offset block addresses come from offset_section, which is separate from as.sections;
// the emit functions go on using as.current.
AsmSection *active_section(AsmState &as) { return as.in_offset ? &as.offset_section : as.current; }

// `location` counts from the section's start, so the base must be added: base 0x100 and location 8
// give 0x108.
uint32_t current_address(AsmState &as) {
  AsmSection *s = active_section(as);
  return s->location + s->base;
}

// Starts the section list from nothing, unlike rewind_sections, which keeps the sections between
// passes. The index, the map of open starts and the pointers into the old list must go together
// with it, and as.current is set again at the end.
void reset_sections(AsmState &as) {
  as.sections.clear();
  as.section_index.clear();
  as.section_open_from.clear();
  as.save_stack.clear();
  // One entry for each section number from 0 to 255; an entry of 0 means not assigned.
  as.section_number_map.assign(256, 0);
  as.new_requests = 0;
  as.new_since_honoured = 0;
  as.in_offset = false;
  for (const DefaultSection &d : default_sections) {
    // With this section left out, info_text finds no target and drops its text.
    if (d.debug_like && std::strcmp(d.name, ".info.") == 0 && as.opt.suppress_info) continue;
    uint8_t attr = d.attributes;
    if (as.opt.absolute && !d.debug_like) attr |= objfile::sec_abs;
    AsmSection *s = create_section(as, d.name, attr);
    if (d.debug_like) s->state |= secst_debug;
  }
  as.current = as.sections.front().get();
}

// Prepares the existing sections for another pass. Ids, attributes, bases and section numbers
// survive, so a later pass meets the same instances; contents and locations are built again from
// zero, with the old size kept in saved_location.
void rewind_sections(AsmState &as) {
  for (auto &s : as.sections) {
    s->saved_location = s->location;
    s->data.clear();
    s->relocations.clear();
    s->location = 0;
    s->reloc_position = 0;
    s->shift = 0;
    // An instance reached by `new` in the last pass waits to be reached again. secst_written is
    // not cleared, so a section written in some pass stays marked for write_object.
    if (s->state & secst_reached) s->state = uint16_t((s->state & ~secst_reached) | secst_new);
    s->state &= uint16_t(~secst_closed);
  }
  as.new_requests = 0;
  as.new_since_honoured = 0;
  as.save_stack.clear();
  // Closed instances were just reopened, so the remembered starts would skip usable ones.
  as.section_open_from.clear();
  as.in_offset = false;
  as.current = as.sections.front().get();
}

AsmSection *find_section(AsmState &as, std::string_view name, bool create) {
  if (name.size() > objfile::section_name_max) {
    report_error_now(as, "section name %.*s too long", int(name.size()), name.data());
    name = name.substr(0, objfile::section_name_max);
  }
  if (AsmSection *s = first_open(as, name)) {
    if (create) return nullptr;
    as.current = s;
    return s;
  }
  if (!create) return nullptr;
  AsmSection *s = create_section(as, name, 0);
  as.current = s;
  return s;
}

void leave_offset_block(AsmState &as) {
  if (!as.in_offset) return;
  as.in_offset = false;
  if (as.offset_return) as.current = as.offset_return;
}

bool section_room(AsmState &as, uint64_t count) { return may_grow(as, as.current, count); }

// Adds the whole run or nothing: a refused count leaves the location where it was, unlike
// emit_byte.
void emit_fill(AsmState &as, uint8_t byte, uint64_t count) {
  AsmSection *s = as.current;
  if (!may_grow(as, s, count)) return;
  // Pass 0 measures sizes without keeping bytes, and bss has a size but no contents. The location
  // below advances in both cases.
  bool store = as.pass != 0 && !(s->attributes & objfile::sec_bss);
  if (store) s->data.append(size_t(count), char(byte));
  if ((as.listing_state & listing_open) && store)
    for (uint64_t i = 0; i < count && as.list_bytes.size() < 40; ++i) as.list_bytes.push_back(byte);
  s->location += uint32_t(count);
  s->state |= secst_written;
}

void emit_byte(AsmState &as, uint8_t byte) {
  AsmSection *s = as.current;
  // The same limits as may_grow with a count of 1, tested here first; may_grow is then called for
  // its message.
  if (s->location >= ((s->attributes & objfile::sec_bss) ? 0xFFFFFFFFull : max_section_bytes) ||
      uint64_t(s->base) + s->location >= 0x100000000ull) {
    // Refused, but the location still moves so that loops padding to a boundary end.
    may_grow(as, s, 1);
    ++s->location;
    return;
  }
  if (as.pass != 0 && !(s->attributes & objfile::sec_bss)) {
    s->data.push_back(char(byte));
    if ((as.listing_state & listing_open) && as.list_bytes.size() < 40) as.list_bytes.push_back(byte);
  }
  ++s->location;
  s->state |= secst_written;
}

// 0x1234 is written as 12 34 in a sec_hilo section and as 34 12 otherwise.
void emit_halfword(AsmState &as, uint16_t value) {
  if (as.current->attributes & objfile::sec_hilo) {
    emit_byte(as, uint8_t(value >> 8));
    emit_byte(as, uint8_t(value));
  } else {
    emit_byte(as, uint8_t(value));
    emit_byte(as, uint8_t(value >> 8));
  }
}

// Records the field that starts at the current location, so it must be called before the field's
// bytes are emitted. The index is a symbol number for undefined symbols and for some extended
// public ones, a section number for other section-relative values, and 0 when there is neither.
void put_relocation(AsmState &as, uint8_t code, bool pcrel, uint8_t ext, const ExprValue &v) {
  AsmSection *s = as.current;
  if (as.pass == 0 || (s->attributes & objfile::sec_bss)) return;
  uint32_t index = 0;
  int32_t addend = v.value;
  AsmSymbol *sym = v.symbol;
  if (sym && !sym->defined()) {
    if (sym->number == 0) {
      // Symbols met only after the numbering have no index: without this check the field would
      // silently become absolute.
      if (sym->late || sym->is_public())
        report_error(as, "symbol %.*s not defined", int(sym->name.size()), sym->name.c_str());
      return;
    }
    index = sym->number;
  } else if (code == objfile::rc_extended && ext == 0 && sym && sym->is_public() && sym->number) {
    index = sym->number;
    // The index already names the symbol, so just the distance from it remains: value 0x108 with
    // the symbol at 0x100 gives addend 8.
    addend = v.value - sym->value;
  } else if (v.section) {
    AsmSection *target = section_by_id(as, v.section);
    if (!target || target->number == 0) {
      report_error(as, "bad relocatable expression");
      return;
    }
    index = target->number;
  }
  if (index > 0xFFFF) {
    // A record holds at most a two-byte index; a cut one would name another symbol silently.
    report_error(as, "too many public symbols");
    return;
  }
  // The stream stores gaps, not positions. reloc_position is the end of the previous field, so a
  // 4-byte field at 0 followed by one at 10 gives a skip of 6.
  objfile::put_relocation_skip(s->relocations, s->location - s->reloc_position);
  objfile::put_relocation_record(s->relocations, code, pcrel, uint16_t(index), ext, addend, uint32_t(v.value));
  s->reloc_position = s->location + objfile::relocation_field_width(code, ext, as.processor_type, as.processor_variant);
}

// Picks the relocation code from the selection flags, tested in order: page first, then physical
// with high, then each alone. The bytes follow even after an error, so the section's size does not
// depend on whether the expression was accepted.
void emit_value16(AsmState &as, const ExprValue &v, bool byte_field) {
  if (v.relocatable()) {
    uint8_t code;
    if (v.flags & expr_page) code = byte_field ? objfile::rc_page : objfile::rc_page_word;
    else if ((v.flags & (expr_physical | expr_high)) == (expr_physical | expr_high)) code = byte_field ? objfile::rc_phigh : 0xFF;
    else if (v.flags & expr_high) code = byte_field ? objfile::rc_high : 0xFF;
    else if (v.flags & expr_physical) code = byte_field ? objfile::rc_byte : objfile::rc_plow;
    else code = byte_field ? objfile::rc_byte : objfile::rc_word;
    // The format has no 16-bit field code for a high-byte selection.
    if (code == 0xFF) report_error(as, "bad relocatable expression");
    else put_relocation(as, code, false, 0, v);
  }
  uint32_t value = uint32_t(v.value);
  // The low bits are kept: 0x1234 in a byte field emits 0x34.
  if (byte_field) emit_byte(as, uint8_t(value));
  else emit_halfword(as, uint16_t(value));
}

void emit_value32(AsmState &as, const ExprValue &v) {
  if (v.relocatable()) {
    if (v.flags & (expr_high | expr_page | expr_physical)) report_error(as, "bad relocatable expression");
    put_relocation(as, objfile::rc_plong, false, 0, v);
  }
  uint32_t value = uint32_t(v.value);
  // The halves must follow the same order as the bytes within them. 0x12345678 becomes 12 34 56 78
  // with sec_hilo and 78 56 34 12 without.
  if (as.current->attributes & objfile::sec_hilo) {
    emit_halfword(as, uint16_t(value >> 16));
    emit_halfword(as, uint16_t(value));
  } else {
    emit_halfword(as, uint16_t(value));
    emit_halfword(as, uint16_t(value >> 16));
  }
}

// Appends to the built-in .info. section, which secst_debug tells apart from a source section of
// that name. emit_byte writes to as.current, so that is switched for the loop and put back
// afterwards.
void info_text(AsmState &as, std::string_view text) {
  AsmSection *info = nullptr;
  for (auto &s : as.sections)
    if (s->name == ".info." && (s->state & secst_debug)) info = s.get();
  if (!info) return;
  AsmSection *saved = as.current;
  int saved_listing = as.listing_state;
  as.listing_state &= ~listing_open;  // .info. text is not shown as the line's bytes
  as.current = info;
  for (char c : text) emit_byte(as, c == '\n' ? 0 : uint8_t(c));
  as.current = saved;
  as.listing_state = saved_listing;
}

// Adds one unit where base plus location is odd: base 0x100 with location 5 ends at 0x105 and is
// padded to 0x106. For bss the size alone grows.
void pad_even_sections(AsmState &as) {
  AsmSection *saved = as.current;
  for (auto &s : as.sections) {
    if (!(s->attributes & objfile::sec_even) || ((s->location + s->base) & 1) == 0) continue;
    if (s->attributes & objfile::sec_bss) {
      ++s->location;
      continue;
    }
    as.current = s.get();
    emit_byte(as, uint8_t(as.opt.fill_byte));
  }
  as.current = saved;
}

// ----- section, switch, bsct -------------------------------------------------------------------

namespace {

struct AttributeWord {
  const char *name;
  uint8_t bit;  // 0: `new`
};
constexpr AttributeWord attribute_words[] = {
    {"abs", objfile::sec_abs}, {"bit", objfile::sec_bit}, {"bss", objfile::sec_bss}, {"new", 0},
    {"code", objfile::sec_code}, {"even", objfile::sec_even}, {"hilo", objfile::sec_hilo},
    {"long", objfile::sec_long}, {"zpage", objfile::sec_zpage},
};

void skip_blanks(AsmState &as) {
  while (*as.lex.p == ' ' || *as.lex.p == '\t') ++as.lex.p;
}

// Requests are counted even with divisor 0, since apply_section_count_rule needs the total. With
// divisor 3 the counter runs 0, 1, 2, 3, so requests 4, 7 and 10 open instances.
bool honour_new_request(AsmState &as) {
  ++as.new_requests;
  if (as.group_divisor == 0) return true;
  // The first k requests of a pass continue the instance; then every k-th opens one.
  const bool honoured = as.new_since_honoured >= as.group_divisor;
  if (honoured) as.new_since_honoured = 0;
  ++as.new_since_honoured;
  return honoured;
}


}  // namespace

// Reads the attribute list first, then chooses the instance by label. Pass 0 creates instances;
// later passes walk through them in the same order, using the new, reached and closed states to
// keep in step.
void directive_section(AsmState &as, const Keyword &, const char *label, int label_length) {
  if (as.opt.debug_lines) {
    leave_offset_block(as);
    debug_stretch_end(as);
  }
  as.last_label = nullptr;
  uint8_t attr = uint8_t(as.default_section_attributes | (as.opt.absolute ? objfile::sec_abs : 0));
  bool want_new = false;
  int number = -1;
  int items = 0;
  bool bad = false;
  skip_blanks(as);
  const char c0 = *as.lex.p;
  if (c0 == '\0' || c0 == '\n' || c0 == '\r' || c0 == ';' || (c0 == '/' && as.lex.p[1] == '/')) {
    attr = as.sections.front()->attributes;
  } else {
    for (;;) {
      skip_blanks(as);
      bool clear = false;
      if (*as.lex.p == '+' || *as.lex.p == '-') clear = *as.lex.p++ == '-';
      skip_blanks(as);
      if (std::isdigit(static_cast<unsigned char>(*as.lex.p))) {
        const char *p = as.lex.p;
        // The bound stops `n` before it can overflow; the next loop skips the remaining digits so
        // that parsing goes on after the whole number.
        long n = 0;
        while (std::isdigit(static_cast<unsigned char>(*p)) && n < 100000) n = n * 10 + (*p++ - '0');
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
        as.lex.p = p;
        if (!as.opt.old_syntax || number >= 0) {
          report_error_now(as, "syntax error");
          bad = true;
        } else if (n > 255) {
          report_error_now(as, "value too large");
          bad = true;
        } else {
          number = int(n);
        }
      } else {
        const char *start = scan_name(as, false);
        if (!start) {
          if (items > 0) report_error(as, "missing label");
          else report_error(as, "syntax error");
          bad = true;
          break;
        }
        std::string_view word(start, size_t(as.lex.p - start));
        const AttributeWord *aw = nullptr;
        for (const AttributeWord &w : attribute_words)
          if (word == w.name) aw = &w;
        if (aw && aw->bit == 0) {
          want_new = true;
        } else if (aw) {
          attr = clear ? uint8_t(attr & ~aw->bit) : uint8_t(attr | aw->bit);
        } else if (AsmSection *other = first_open(as, word)) {
          // A section name as the first item replaces the default attributes; in later places it
          // adds to those collected so far, or removes them after '-'.
          if (items == 0 && !clear) attr = 0;
          attr = clear ? uint8_t(attr & ~other->attributes) : uint8_t(attr | other->attributes);
        } else {
          report_error(as, "unknown attribute %.*s", int(word.size()), word.data());
        }
      }
      ++items;
      skip_blanks(as);
      if (*as.lex.p != ',') break;
      ++as.lex.p;
    }
  }
  (void)bad;
  if (!label || label_length == 0) {
    if (as.opt.old_syntax && number >= 0) {
      uint16_t id = as.section_number_map[size_t(number)];
      // Number 255 stands for .bsct without an entry in the map, which is why assigning it below
      // is refused.
      AsmSection *s = id ? section_by_id(as, id) : (number == 255 ? first_open(as, ".bsct") : nullptr);
      if (s) as.current = s;
      else report_error(as, "section number not assigned");
    } else {
      report_error_now(as, "missing label");
    }
    if (as.opt.debug_lines) debug_stretch_start(as);
    return;
  }
  std::string_view name(label, size_t(label_length));
  if (std::isdigit(static_cast<unsigned char>(name[0]))) {
    report_error_now(as, "bad symbol name: %.*s", label_length, label);
    return;
  }
  if (name.size() > objfile::section_name_max) {
    report_error_now(as, "section name %.*s too long", label_length, label);
    name = name.substr(0, objfile::section_name_max);
  }
  AsmSection *s = first_open(as, name);
  if (want_new) {
    bool honoured = honour_new_request(as);
    if (as.pass == 0) {
      if (!s) {
        // A name without an open instance gets one even if the request was not honoured, as there
        // is nothing to continue.
        s = create_section(as, name, attr);
        s->state |= secst_new;
      } else if (honoured) {
        s->state |= secst_closed;
        // A further instance takes its predecessor's attributes; those on this line are not used.
        s = create_section(as, name, s->attributes);
      }
    } else if (s) {
      // The first request that meets a waiting instance takes it over. Closing it here would put
      // this pass one instance ahead of pass 0.
      if (s->state & secst_new) {
        s->state = uint16_t((s->state & ~secst_new) | secst_reached);
      } else if (honoured) {
        s->state |= secst_closed;
        // Searching past the id just closed finds the next instance made in pass 0, so code lands
        // in the same section in each pass.
        AsmSection *n = first_open(as, name, s->id);
        if (!n) n = create_section(as, name, s->attributes);
        n->state = uint16_t((n->state & ~secst_new) | secst_reached);
        s = n;
      } else if (s->location > 0) {
        // The line only goes on with an instance that already has code: list it as such.
        as.replaced_line_text = "\tswitch\t" + std::string(name) + "\n";
        // This points into replaced_line_text, so that string must stay unchanged while line_text
        // is in use.
        as.line_text = as.replaced_line_text.c_str();
      }
    }
  } else if (as.pass == 0) {
    if (s) {
      // Repeating a name without `new` is an error in pass 0, unless the line also repeats the
      // number already mapped to that section.
      bool same_number = number >= 0 && as.section_number_map[size_t(number)] == s->id;
      if (!same_number) {
        report_error_now(as, "symbol %.*s multiply defined", label_length, label);
        return;
      }
    } else {
      s = create_section(as, name, attr);
    }
  }
  if (!s) {
    // Later passes always find what pass 0 created; be safe if the source changed meanwhile.
    s = create_section(as, name, attr);
  }
  // Numbers are assigned in pass 0 and kept by rewind_sections. Giving a section its own number
  // again is accepted.
  if (as.pass == 0 && number >= 0) {
    if (number == 255 || (as.section_number_map[size_t(number)] && as.section_number_map[size_t(number)] != s->id))
      report_error_now(as, "section number already assigned");
    else
      as.section_number_map[size_t(number)] = s->id;
  }
  // This must come before the assignment below, because leaving the block can set as.current to
  // offset_return and would undo the switch.
  leave_offset_block(as);
  as.current = s;
  if (as.opt.debug_lines) debug_stretch_start(as);
}

// Selects an existing open section and does not create one; keyword type 1 has the fixed name
// .bsct. On an error the current section stays, and the debug stretch ended at the top is started
// again there.
void directive_switch(AsmState &as, const Keyword &kw, const char *, int) {
  bool debug = as.opt.debug_lines;
  if (debug) debug_stretch_end(as);
  as.last_label = nullptr;
  std::string name;
  if (kw.type == 1) {
    name = ".bsct";
  } else {
    skip_blanks(as);
    const char *start = scan_name(as, false);
    if (!start) {
      report_error(as, "missing label");
      if (debug) debug_stretch_start(as);
      return;
    }
    name.assign(start, size_t(as.lex.p - start));
  }
  AsmSection *s = first_open(as, name);
  if (!s) {
    report_error(as, "symbol %.*s not defined", int(name.size()), name.c_str());
  } else {
    leave_offset_block(as);
    as.current = s;
  }
  if (debug) debug_stretch_start(as);
}
