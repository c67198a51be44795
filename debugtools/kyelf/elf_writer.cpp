#include "debugtools/kyelf/elf_writer.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "debugtools/kyelf/thumb_map.h"

#include "rtlib/rtlib.h"

namespace kyelf {

namespace {

using debugtools::LinkedInput;
using debugtools::Segment;

constexpr uint32_t elf_header_size = 52;
constexpr uint32_t program_header_size = 32;
constexpr uint32_t section_header_size = 40;
constexpr uint32_t symbol_size = 16;

constexpr uint16_t shn_abs = 0xFFF1;
enum : uint32_t { sht_progbits = 1, sht_symtab = 2, sht_strtab = 3, sht_nobits = 8 };

// Appends in the target's byte order.
struct Writer {
  bool big;
  std::string out;
  void u8(uint32_t v) { out.push_back(char(v)); }
  void u16(uint32_t v) {
    const char b[2] = {char(big ? v >> 8 : v), char(big ? v : v >> 8)};
    out.append(b, 2);
  }
  void u32(uint32_t v) {
    const char b[4] = {char(big ? v >> 24 : v), char(big ? v >> 16 : v >> 8), char(big ? v >> 8 : v >> 16),
                       char(big ? v : v >> 24)};
    out.append(b, 4);
  }
  void bytes(std::string_view s) { out += s; }
  void bytes(const std::vector<uint8_t> &b) { out.append(b.begin(), b.end()); }
  uint32_t pos() const { return uint32_t(out.size()); }
};

struct SectionHeader {
  uint32_t name, type, flags, addr, offset, size, link, info, entsize;
};

struct ElfSymbol {
  uint32_t name, value;
  uint8_t info;
  uint16_t shndx;
  uint32_t size = 0;
};

// The entry address: a number, or the first public symbol of that name in a code segment.
uint32_t entry_address(const LinkedInput &in, const char *entry) {
  const char *name = entry ? entry : "__stext";
  uint32_t address = 0;
  if (name[0] >= '0' && name[0] <= '9') {
    int value = 0;
    parse_number(name, &value, 1);
    address = uint32_t(value);
  } else {
    for (const objfile::SymbolRecord &s : in.file.symbols) {
      if (s.name != name || !(s.flags & objfile::sym_public)) continue;
      if (s.section == 0 || !in.segments[s.section - 1].is_code()) continue;
      address = debugtools::biased_value(in, s.section, s.value);
      break;
    }
  }
  if (in.target.target_code == debugtools::tc_cortex_m && address != 0) address |= 1;  // Thumb
  return address;
}

}  // namespace

std::string build_elf(LinkedInput &in, const debugtools::DwarfOptions &dwarf_options,
                      const ElfOptions &options) {
  const uint8_t tc = in.target.target_code;
  Writer w{in.target.big_endian(), {}};
  auto say = [&](const char *line) {
    if (options.verbose) std::fputs(line, stdout);
  };

  // Thumb code segments: where instructions and data lie, for the mapping symbols and for
  // telling functions from other labels in code.
  const bool thumb = tc == debugtools::tc_cortex_m;
  std::vector<ThumbMap> maps(in.segments.size());
  std::unordered_set<uint32_t> function_starts;
  for (const debugtools::FunctionMark &m : in.starts) function_starts.insert(m.address);
  // A named function's size runs from its start to the first function end of its file behind it.
  std::unordered_map<uint32_t, uint32_t> function_sizes;
  for (const debugtools::FunctionMark &m : in.starts) {
    if (m.name.empty()) continue;
    auto end = std::upper_bound(in.ends.begin(), in.ends.end(), m.address,
                                [](uint32_t a, const debugtools::FunctionMark &e) { return a < e.address; });
    for (; end != in.ends.end(); ++end)
      if (end->file == m.file) {
        function_sizes.emplace(m.address, end->address - m.address);
        break;
      }
  }
  // The debug information is made first, while only the input and its line rows are in memory;
  // the rows go before the symbols are made, and the file is sized once when it is laid out.
  say("Outputing HEADER PART\n");
  say("Outputing PROGRAM HEADER PART\n");
  say("Outputing IMAGE LOAD PART\n");
  say("Outputing SYMBOLS TABLE PART\n");
  say("Outputing IMAGE DEBUG PART\n");
  debugtools::DwarfSections dwarf = debugtools::write_debug_parts(in, dwarf_options);
  std::vector<debugtools::LineRecord>().swap(in.lines);
  std::vector<uint8_t> *debug_parts[] = {&dwarf.line, &dwarf.info, &dwarf.abbrev, &dwarf.loc, &dwarf.frame};
  // Only the loaded images are still read from the input: kept on their own, the rest of the
  // input goes before the symbols are made.
  std::vector<std::string> images(in.segments.size());
  for (size_t i = 0; i < in.segments.size(); ++i)
    if (in.segments[i].loaded()) images[i].assign(in.segments[i].data);
  debugtools::release_raw(in);
  if (thumb) {
    uint32_t jump_table_routine = 0;
    for (const objfile::SymbolRecord &s : in.file.symbols)
      if (s.name == "c_jtab" && (s.flags & objfile::sym_public) && s.section != 0 &&
          in.segments[s.section - 1].is_code())
        jump_table_routine = debugtools::biased_value(in, s.section, s.value);
    auto is_code_address = [&](uint32_t address) {
      for (const Segment &s : in.segments)
        if (s.is_code() && s.loaded() && address >= s.descriptor_logical &&
            address - s.descriptor_logical < s.data_size)
          return true;
      return false;
    };
    for (size_t i = 0; i < in.segments.size(); ++i) {
      const Segment &s = in.segments[i];
      if (!s.is_code() || !s.loaded()) continue;
      maps[i] = map_thumb_segment(ThumbSegment{&images[i], s.descriptor_logical, s.descriptor_logical == 0},
                                  jump_table_routine, is_code_address);
    }
  }
  auto names_code = [&](uint8_t section, uint32_t address) {
    const std::vector<CodeRun> &runs = maps[section - 1].runs;
    auto after = std::upper_bound(runs.begin(), runs.end(), address,
                                  [](uint32_t a, const CodeRun &r) { return a < r.address; });
    return after == runs.begin() || !std::prev(after)->data;
  };

  // Symbols: locals first, then globals; sh_info names the first global.
  std::string strtab(1, '\0');
  std::vector<ElfSymbol> locals, globals;
  {
    size_t mapping_symbols = 0;
    for (const ThumbMap &m : maps) mapping_symbols += m.runs.size();
    locals.reserve(in.file.symbols.size() + mapping_symbols);
  }
  for (const objfile::SymbolRecord &s : in.file.symbols) {
    if (s.name.empty() || s.flags == 0) continue;
    ElfSymbol e;
    e.name = uint32_t(strtab.size());
    strtab += s.name;
    strtab.push_back('\0');
    e.value = debugtools::biased_value(in, s.section, s.value);
    if (tc == debugtools::tc_68hcs08 && in.options.page != 0 && s.value > 0xFFFF)
      e.value = s.value | 0x1000000u;
    bool global = (s.flags & objfile::sym_public) != 0;
    // Only a label in code can name a function: a data symbol may share its address with a
    // function start of another segment. On Thumb a function is a debug function start, a call
    // target or a public label on instructions; other labels in code have no type, since tools
    // take object symbols for data and would show the code behind them as bytes.
    bool in_code = s.section != 0 && !(s.flags & objfile::sym_abs) && in.segments[s.section - 1].is_code();
    bool function = false;
    if (in_code) {
      if (!thumb) {
        function = function_starts.count(e.value) != 0;
      } else if (names_code(s.section, e.value)) {
        function = function_starts.count(e.value) != 0 || maps[s.section - 1].call_targets.count(e.value) != 0 ||
                   global;
      }
    }
    uint8_t type = function ? 2 : in_code ? 0 : 1;
    if (function) {
      auto size = function_sizes.find(e.value);
      if (size != function_sizes.end()) e.size = size->second;
    }
    if (function && thumb) e.value |= 1;  // Thumb functions carry bit 0, as interworking calls need
    e.info = uint8_t((global ? 0x10 : 0) | type);
    if (s.flags & objfile::sym_abs) e.shndx = shn_abs;
    else e.shndx = s.section ? uint16_t(in.segments[s.section - 1].elf_index) : 0;
    (global ? globals : locals).push_back(e);
  }
  // Mapping symbols: "$t" where Thumb instructions begin, "$d" where data begin.
  if (thumb) {
    uint32_t name_t = 0, name_d = 0;
    for (size_t i = 0; i < in.segments.size(); ++i) {
      for (const CodeRun &r : maps[i].runs) {
        uint32_t &name = r.data ? name_d : name_t;
        if (name == 0) {
          name = uint32_t(strtab.size());
          strtab += r.data ? "$d" : "$t";
          strtab.push_back('\0');
        }
        locals.push_back(ElfSymbol{name, r.address, 0, uint16_t(in.segments[i].elf_index)});
      }
    }
  }

  {
    uint64_t total = elf_header_size + program_header_size * uint64_t(in.program_header_count) +
                     symbol_size * (1 + locals.size() + globals.size()) + strtab.size();
    for (const Segment &s : in.segments)
      if (s.loaded()) total += s.data_size;
    for (const std::vector<uint8_t> *part : debug_parts) total += part->size();
    // The section names and headers are small; room for them is a guess that only saves a copy.
    total += 256 + section_header_size * (in.segments.size() + 9);
    w.out.reserve(size_t(total));
  }
  w.out.assign(elf_header_size, '\0');  // written last, when every offset is known

  const uint32_t data_start = elf_header_size + program_header_size * uint32_t(in.program_header_count);
  uint32_t data_at = data_start;
  std::vector<uint32_t> data_offset(in.segments.size(), 0);
  for (size_t i = 0; i < in.segments.size(); ++i) {
    const Segment &s = in.segments[i];
    if (!s.loaded()) continue;
    data_offset[i] = data_at;
    w.u32(1);
    w.u32(data_at);
    w.u32(s.descriptor_logical);
    bool physical = options.physical_addresses || tc == 8 || tc == 11 || tc == 17;
    w.u32(physical ? s.descriptor_logical : 0);
    w.u32(s.data_size);
    w.u32(s.data_size);
    w.u32(s.is_code() ? 1 : 6);
    w.u32(0);
    data_at += s.data_size;
  }

  for (std::string &image : images) {
    w.bytes(image);
    std::string().swap(image);
  }

  const uint32_t symtab_offset = w.pos();
  auto put_symbol = [&](const ElfSymbol &e) {
    w.u32(e.name);
    w.u32(e.value);
    w.u32(e.size);
    w.u8(e.info);
    w.u8(0);
    w.u16(e.shndx);
  };
  // Data symbols get their sizes from the debug information, which is made further on: their
  // size fields are filled in then.
  std::vector<std::pair<uint32_t, uint32_t>> object_size_fields;  // file offset, symbol value
  auto put_listed = [&](const ElfSymbol &e) {
    if ((e.info & 0xF) == 1 && e.shndx != shn_abs) object_size_fields.emplace_back(w.pos() + 8, e.value);
    put_symbol(e);
  };
  put_symbol(ElfSymbol{0, 0, 0, 0});
  for (const ElfSymbol &e : locals) put_listed(e);
  for (const ElfSymbol &e : globals) put_listed(e);
  const uint32_t symtab_size = w.pos() - symtab_offset;
  const uint32_t first_global = uint32_t(1 + locals.size());

  for (const auto &[at, value] : object_size_fields) {
    auto size = dwarf.object_sizes.find(value);
    if (size == dwarf.object_sizes.end()) continue;
    Writer field{w.big, {}};
    field.u32(size->second);
    w.out.replace(at, 4, field.out);
  }
  uint32_t debug_offset[5], debug_size[5];
  for (int k = 0; k < 5; ++k) {
    debug_offset[k] = w.pos();
    w.bytes(*debug_parts[k]);
    std::vector<uint8_t>().swap(*debug_parts[k]);
    debug_size[k] = w.pos() - debug_offset[k];
  }

  say("Outputing STRING TABLE PART\n");
  const uint32_t entry = entry_address(in, options.entry);
  const uint32_t strtab_offset = w.pos();
  w.bytes(strtab);

  say("Outputing SECTION NAME TABLE PART\n");
  std::string shstrtab(1, '\0');
  auto add_name = [&](const std::string &name) {
    uint32_t at = uint32_t(shstrtab.size());
    shstrtab += name;
    shstrtab.push_back('\0');
    return at;
  };
  std::vector<SectionHeader> headers;
  headers.push_back(SectionHeader{});
  for (size_t i = 0; i < in.segments.size(); ++i) {
    const Segment &s = in.segments[i];
    if (!s.copied) continue;
    SectionHeader h{};
    h.name = add_name(s.name);
    h.type = s.is_bss() ? sht_nobits : sht_progbits;
    h.flags = s.is_code() ? 6 : 3;
    if (tc == debugtools::tc_powerpc && s.is_code()) {
      for (const objfile::SymbolRecord &sym : in.file.symbols)
        if (sym.name == "__vle__" && s.descriptor_logical >= sym.value) h.flags |= 0x10000000u;
    }
    h.addr = s.descriptor_logical;
    h.offset = data_offset[i];
    h.size = s.data_size;
    headers.push_back(h);
  }
  const uint32_t strtab_index = uint32_t(headers.size() + 6);
  headers.push_back(SectionHeader{add_name(".symtab"), sht_symtab, 0, 0, symtab_offset, symtab_size,
                                  strtab_index, first_global, symbol_size});
  const char *debug_names[] = {".debug_line", ".debug_info", ".debug_abbrev", ".debug_loc", ".debug_frame"};
  for (int k = 0; k < 5; ++k)
    headers.push_back(SectionHeader{add_name(debug_names[k]), sht_progbits, 0, 0, debug_offset[k],
                                    debug_size[k], strtab_index, 0, 0});
  uint32_t strtab_name = add_name(".strtab");
  uint32_t shstrtab_name = add_name(".shstrtab");
  headers.push_back(SectionHeader{strtab_name, sht_strtab, 0, 0, strtab_offset, uint32_t(strtab.size()), 0, 0, 0});
  const uint32_t shstrtab_offset = w.pos();
  w.bytes(shstrtab);
  headers.push_back(SectionHeader{shstrtab_name, sht_strtab, 0, 0, shstrtab_offset, uint32_t(shstrtab.size()), 0, 0, 0});

  say("Outputing SECTIONS TABLE PART\n");
  const uint32_t shoff = w.pos();
  for (const SectionHeader &h : headers) {
    w.u32(h.name);
    w.u32(h.type);
    w.u32(h.flags);
    w.u32(h.addr);
    w.u32(h.offset);
    w.u32(h.size);
    w.u32(h.link);
    w.u32(h.info);
    w.u32(0);  // sh_addralign
    w.u32(h.entsize);
  }

  Writer head{in.target.big_endian(), {}};
  head.bytes(std::string("\x7F" "ELF", 4));
  head.u8(1);
  head.u8(in.target.big_endian() ? 2 : 1);
  head.u8(1);
  head.u8(8);
  head.bytes(std::string(8, '\0'));
  head.u16(2);
  head.u16(in.target.row->e_machine);
  head.u32(1);
  head.u32(entry);
  head.u32(in.program_header_count ? elf_header_size : 0);  // no table, no offset
  head.u32(shoff);
  head.u32(0);
  head.u16(elf_header_size);
  head.u16(program_header_size);
  head.u16(uint32_t(in.program_header_count));
  head.u16(section_header_size);
  head.u16(uint32_t(headers.size()));
  head.u16(uint32_t(headers.size() - 1));
  w.out.replace(0, elf_header_size, head.out);
  return std::move(w.out);
}

}  // namespace kyelf
