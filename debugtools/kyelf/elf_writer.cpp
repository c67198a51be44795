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

// Appends in the target's byte order to a small buffer that goes to the sink whenever it
// fills; large pieces pass straight through.
class Writer {
 public:
  Writer(bool big, const ElfSink &sink) : big_(big), sink_(sink) { buffer_.reserve(chunk); }
  void u8(uint32_t v) {
    buffer_.push_back(char(v));
    if (buffer_.size() >= chunk) flush();
  }
  void u16(uint32_t v) {
    const char b[2] = {char(big_ ? v >> 8 : v), char(big_ ? v : v >> 8)};
    bytes(std::string_view(b, 2));
  }
  void u32(uint32_t v) {
    const char b[4] = {char(big_ ? v >> 24 : v), char(big_ ? v >> 16 : v >> 8), char(big_ ? v >> 8 : v >> 16),
                       char(big_ ? v : v >> 24)};
    bytes(std::string_view(b, 4));
  }
  void bytes(std::string_view s) {
    if (s.size() >= chunk) {
      flush();
      sink_(s);
      written_ += s.size();
      return;
    }
    buffer_ += s;
    if (buffer_.size() >= chunk) flush();
  }
  void bytes(const std::vector<uint8_t> &b) {
    bytes(std::string_view(reinterpret_cast<const char *>(b.data()), b.size()));
  }
  void flush() {
    if (buffer_.empty()) return;
    sink_(buffer_);
    written_ += buffer_.size();
    buffer_.clear();
  }
  uint64_t pos() const { return written_ + buffer_.size(); }

 private:
  static constexpr size_t chunk = size_t(1) << 16;
  bool big_;
  const ElfSink &sink_;
  std::string buffer_;
  uint64_t written_ = 0;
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

void write_elf(LinkedInput &in, const debugtools::DwarfOptions &dwarf_options, const ElfOptions &options,
               const ElfSink &sink) {
  const uint8_t tc = in.target.target_code;
  auto say = [&](const char *line) {
    if (options.verbose) std::fputs(line, stdout);
  };

  // Function starts by address (the start list is sorted), each with the size of a named
  // function: from its start to the first function end of its file behind it.
  struct FunctionStart {
    uint32_t address;
    uint32_t size;
    bool sized;
  };
  std::vector<FunctionStart> function_starts;
  function_starts.reserve(in.starts.size());
  for (const debugtools::FunctionMark &m : in.starts) {
    if (function_starts.empty() || function_starts.back().address != m.address)
      function_starts.push_back(FunctionStart{m.address, 0, false});
    FunctionStart &f = function_starts.back();
    if (m.name.empty() || f.sized) continue;
    auto end = std::upper_bound(in.ends.begin(), in.ends.end(), m.address,
                                [](uint32_t a, const debugtools::FunctionMark &e) { return a < e.address; });
    for (; end != in.ends.end(); ++end)
      if (end->file == m.file) {
        f.size = end->address - m.address;
        f.sized = true;
        break;
      }
  }
  auto function_start = [&](uint32_t address) -> const FunctionStart * {
    auto at = std::lower_bound(function_starts.begin(), function_starts.end(), address,
                               [](const FunctionStart &f, uint32_t a) { return f.address < a; });
    return at != function_starts.end() && at->address == address ? &*at : nullptr;
  };
  // The debug information is made first, while only the input and its line rows are in memory.
  say("Outputing HEADER PART\n");
  say("Outputing PROGRAM HEADER PART\n");
  say("Outputing IMAGE LOAD PART\n");
  say("Outputing SYMBOLS TABLE PART\n");
  say("Outputing IMAGE DEBUG PART\n");
  debugtools::DwarfSections dwarf = debugtools::write_debug_parts(in, dwarf_options);
  std::vector<debugtools::LineRecord>().swap(in.lines);
  std::vector<uint8_t> *debug_parts[] = {&dwarf.line, &dwarf.info, &dwarf.abbrev, &dwarf.loc, &dwarf.frame};

  // Thumb code segments: where instructions and data lie, for the mapping symbols and for
  // telling functions from other labels in code.
  const bool thumb = tc == debugtools::tc_cortex_m;
  std::vector<ThumbMap> maps(in.segments.size());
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
      maps[i] = map_thumb_segment(ThumbSegment{s.data, s.descriptor_logical, s.descriptor_logical == 0},
                                  jump_table_routine, is_code_address);
    }
  }
  auto names_code = [&](uint8_t section, uint32_t address) { return maps[section - 1].names_code(address); };

  // A symbol of the table (without its name), or false for one that is left out. The table is
  // written in two passes over the symbols (locals first, then globals; sh_info names the first
  // global), so nothing is kept per symbol.
  auto listed = [](const objfile::SymbolRecord &s) { return !s.name.empty() && s.flags != 0; };
  auto elf_symbol = [&](const objfile::SymbolRecord &s, ElfSymbol *out, bool *global) {
    if (!listed(s)) return false;
    ElfSymbol e{0, debugtools::biased_value(in, s.section, s.value), 0, 0};
    if (tc == debugtools::tc_68hcs08 && in.options.page != 0 && s.value > 0xFFFF)
      e.value = s.value | 0x1000000u;
    *global = (s.flags & objfile::sym_public) != 0;
    // Only a label in code can name a function: a data symbol may share its address with a
    // function start of another segment. On Thumb a function is a debug function start, a call
    // target or a public label on instructions; other labels in code have no type, since tools
    // take object symbols for data and would show the code behind them as bytes.
    bool in_code = s.section != 0 && !(s.flags & objfile::sym_abs) && in.segments[s.section - 1].is_code();
    bool function = false;
    const FunctionStart *start = in_code ? function_start(e.value) : nullptr;
    if (in_code) {
      if (!thumb) {
        function = start != nullptr;
      } else if (names_code(s.section, e.value)) {
        function = start != nullptr || maps[s.section - 1].call_targets.count(e.value) != 0 || *global;
      }
    }
    uint8_t type = function ? 2 : in_code ? 0 : 1;
    if (function && start && start->sized) e.size = start->size;
    if (function && thumb) e.value |= 1;  // Thumb functions carry bit 0, as interworking calls need
    e.info = uint8_t((*global ? 0x10 : 0) | type);
    if (s.flags & objfile::sym_abs) e.shndx = shn_abs;
    else e.shndx = s.section ? uint16_t(in.segments[s.section - 1].elf_index) : 0;
    // Data symbols take their sizes from the debug information.
    if (type == 1 && e.shndx != shn_abs) {
      auto size = dwarf.object_sizes.find(e.value);
      if (size != dwarf.object_sizes.end()) e.size = size->second;
    }
    *out = e;
    return true;
  };

  // The string table: the names of the symbols in their order, then the mapping symbols' names
  // in the order they first occur.
  uint64_t strtab_size = 1;
  size_t symbol_count = 1, local_count = 1;
  for (const objfile::SymbolRecord &s : in.file.symbols) {
    if (!listed(s)) continue;
    strtab_size += s.name.size() + 1;
    ++symbol_count;
    local_count += !(s.flags & objfile::sym_public);
  }
  std::string mapping_names;
  uint32_t name_t = 0, name_d = 0;
  for (const ThumbMap &m : maps) {
    m.for_each_run([&](uint32_t, bool data) {
      ++symbol_count;
      ++local_count;
      uint32_t &name = data ? name_d : name_t;
      if (name != 0) return;
      name = uint32_t(strtab_size + mapping_names.size());
      mapping_names += data ? "$d" : "$t";
      mapping_names.push_back('\0');
    });
  }
  strtab_size += mapping_names.size();

  // The layout: header, program headers, images, symbols, the DWARF sections, the string
  // tables, the section headers.
  const uint32_t data_start = elf_header_size + program_header_size * uint32_t(in.program_header_count);
  uint64_t at = data_start;
  std::vector<uint32_t> data_offset(in.segments.size(), 0);
  for (size_t i = 0; i < in.segments.size(); ++i) {
    if (!in.segments[i].loaded()) continue;
    data_offset[i] = uint32_t(at);
    at += in.segments[i].data_size;
  }
  const uint32_t symtab_offset = uint32_t(at);
  const uint32_t symtab_size = uint32_t(symbol_size * symbol_count);
  at += symtab_size;
  uint32_t debug_offset[5], debug_size[5];
  for (int k = 0; k < 5; ++k) {
    debug_offset[k] = uint32_t(at);
    debug_size[k] = uint32_t(debug_parts[k]->size());
    at += debug_size[k];
  }
  const uint32_t strtab_offset = uint32_t(at);
  at += strtab_size;

  std::string shstrtab(1, '\0');
  auto add_name = [&](const std::string &name) {
    uint32_t name_at = uint32_t(shstrtab.size());
    shstrtab += name;
    shstrtab.push_back('\0');
    return name_at;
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
                                  strtab_index, uint32_t(local_count), symbol_size});
  const char *debug_names[] = {".debug_line", ".debug_info", ".debug_abbrev", ".debug_loc", ".debug_frame"};
  for (int k = 0; k < 5; ++k)
    headers.push_back(SectionHeader{add_name(debug_names[k]), sht_progbits, 0, 0, debug_offset[k],
                                    debug_size[k], strtab_index, 0, 0});
  uint32_t strtab_name = add_name(".strtab");
  uint32_t shstrtab_name = add_name(".shstrtab");
  headers.push_back(SectionHeader{strtab_name, sht_strtab, 0, 0, strtab_offset, uint32_t(strtab_size), 0, 0, 0});
  const uint32_t shstrtab_offset = uint32_t(at);
  headers.push_back(SectionHeader{shstrtab_name, sht_strtab, 0, 0, shstrtab_offset, uint32_t(shstrtab.size()), 0, 0, 0});
  const uint32_t shoff = uint32_t(at + shstrtab.size());

  Writer w(in.target.big_endian(), sink);
  w.bytes(std::string_view("\x7F" "ELF", 4));
  w.u8(1);
  w.u8(in.target.big_endian() ? 2 : 1);
  w.u8(1);
  w.u8(in.target.row->elf_osabi);
  w.bytes(std::string(8, '\0'));
  w.u16(2);
  w.u16(in.target.row->e_machine);
  w.u32(1);
  w.u32(entry_address(in, options.entry));
  w.u32(in.program_header_count ? elf_header_size : 0);  // no table, no offset
  w.u32(shoff);
  w.u32(in.target.row->elf_flags);
  w.u16(elf_header_size);
  w.u16(program_header_size);
  w.u16(uint32_t(in.program_header_count));
  w.u16(section_header_size);
  w.u16(uint32_t(headers.size()));
  w.u16(uint32_t(headers.size() - 1));

  for (size_t i = 0; i < in.segments.size(); ++i) {
    const Segment &s = in.segments[i];
    if (!s.loaded()) continue;
    w.u32(1);
    w.u32(data_offset[i]);
    w.u32(s.descriptor_logical);
    bool physical = options.physical_addresses || tc == 8 || tc == 11 || tc == 17;
    w.u32(physical ? s.descriptor_logical : 0);
    w.u32(s.data_size);
    w.u32(s.data_size);
    w.u32(s.is_code() ? 1 : 6);
    w.u32(0);
  }
  for (const Segment &s : in.segments)
    if (s.loaded()) w.bytes(s.data);
  // Only the symbols are read from here on.
  debugtools::release_raw(in);

  auto put_symbol = [&](const ElfSymbol &e) {
    w.u32(e.name);
    w.u32(e.value);
    w.u32(e.size);
    w.u8(e.info);
    w.u8(0);
    w.u16(e.shndx);
  };
  put_symbol(ElfSymbol{0, 0, 0, 0});
  for (bool globals : {false, true}) {
    uint32_t name = 1;
    for (const objfile::SymbolRecord &s : in.file.symbols) {
      if (!listed(s)) continue;
      const uint32_t name_at = name;
      name += uint32_t(s.name.size() + 1);
      if (((s.flags & objfile::sym_public) != 0) != globals) continue;
      ElfSymbol e;
      bool global;
      elf_symbol(s, &e, &global);
      e.name = name_at;
      put_symbol(e);
    }
    if (globals) break;
    // Mapping symbols: "$t" where Thumb instructions begin, "$d" where data begin.
    for (size_t i = 0; i < maps.size(); ++i)
      maps[i].for_each_run([&](uint32_t address, bool data) {
        put_symbol(ElfSymbol{data ? name_d : name_t, address, 0, uint16_t(in.segments[i].elf_index)});
      });
  }
  std::vector<ThumbMap>().swap(maps);

  for (std::vector<uint8_t> *part : debug_parts) {
    w.bytes(*part);
    std::vector<uint8_t>().swap(*part);
  }

  say("Outputing STRING TABLE PART\n");
  w.u8(0);
  for (const objfile::SymbolRecord &s : in.file.symbols)
    if (listed(s)) w.bytes(std::string_view(s.name.c_str(), s.name.size() + 1));
  w.bytes(mapping_names);

  say("Outputing SECTION NAME TABLE PART\n");
  w.bytes(shstrtab);

  say("Outputing SECTIONS TABLE PART\n");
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
  w.flush();
}

std::string build_elf(LinkedInput &in, const debugtools::DwarfOptions &dwarf_options, const ElfOptions &options) {
  std::string elf;
  write_elf(in, dwarf_options, options, [&elf](std::string_view piece) { elf += piece; });
  return elf;
}

}  // namespace kyelf
