// Reading a linked file for the ELF converter: segments with their address biases, modules and
// their sections, and the debug records sorted into line, start, end, frame and file lists.
#include "debugtools/linked_input.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unordered_set>

#include "platform/platform.h"

namespace debugtools {

namespace {

bool is_debug_or_info(const std::string &name) { return name == ".debug" || name == ".info."; }

// HCS12X global addresses: banked values are marked with bit 24 and mapped on output.
uint32_t map_global_address(uint32_t a, bool paged) {
  if (!paged) return a < 0x10000 ? a : (a | 0x1000000u);
  if (a >= 0x400000) return (a & 0x3FFF) + ((a >> 14) & 0xFF) * 65536 + 0x8000;
  if (a >= 0x140000) return a | 0x1000000u;
  if (a >= 0x100000) return (a & 0x3FF) + ((a >> 10) & 0xFF) * 65536 + 0x800;
  if (a < 0x10000) return a;
  return (a & 0xFFF) + ((a >> 12) & 0xFF) * 65536 + 0x1000;
}

bool global_address_target(const Target &t) {
  return t.target_code == tc_xgate || t.target_code == tc_68hcs12x;
}

// Logical address of a segment or section on the paged and banked targets; returns false when
// no transform applies (the address stays as read).
bool paged_logical(const LinkedInput &in, uint32_t physical, uint32_t logical, uint32_t *out) {
  const InputOptions &o = in.options;
  if (o.bank_shift > 0 && o.bank_shift < 32 && physical >= o.bank_start &&
      uint64_t(physical) < uint64_t(o.bank_start) + (uint64_t(1) << o.bank_shift)) {
    *out = (logical >> o.bank_shift) * 65536 + physical;
    return true;
  }
  if (o.page == 0) return false;
  if (o.page & 8) {
    if (logical > 0xFFFF || (logical >> 14) == 2)
      *out = (logical >> 14) * 65536 + (physical & 0x3FFF) + 0x8000;
    else
      *out = physical;
  } else if ((o.page & 1) && physical >= 0x8000 && physical < 0xC000) {
    *out = (logical >> 14) * 65536 + physical;
  } else if ((o.page & 2) && physical >= 0x7000 && physical < 0x8000) {
    *out = (logical >> 12) * 65536 + physical;
  } else {
    *out = physical;
  }
  return true;
}

// Applies the transforms to a segment's addresses and sets its bias.
void place_segment(const LinkedInput &in, Segment &s, uint32_t physical, uint32_t logical) {
  s.physical = physical;
  s.logical = logical;
  s.bias = physical - logical;
  if (global_address_target(in.target) && s.copied) {
    s.physical = map_global_address(physical, in.options.page != 0);
    s.bias = (physical - logical) | 0x1000000u;
    return;
  }
  uint32_t banked;
  if (paged_logical(in, physical, logical, &banked)) {
    s.bias = banked - logical;
    s.logical = banked;
  }
}

void read_segments(LinkedInput &in) {
  const linkfile::LinkedFile &f = in.file;
  int elf_index = 0;
  for (const linkfile::LinkedSegment &ls : f.segments) {
    Segment s;
    s.name = ls.descriptor.name;
    s.attributes = ls.descriptor.attributes;
    s.initialized = ls.initialized;
    s.copied = !is_debug_or_info(s.name);
    s.descriptor_logical = ls.descriptor.logical_address;
    s.data_offset = ls.descriptor.data_offset;
    s.data_size = ls.descriptor.data_size;
    s.data = ls.view;
    if (s.copied) s.elf_index = ++elf_index;
    place_segment(in, s, ls.descriptor.physical_address, ls.descriptor.logical_address);
    // An initialized segment's descriptor holds its ROM image; its RAM place comes from its
    // init record, and until then its values are taken as they are.
    if (s.initialized) s.bias = 0;
    if (s.loaded()) ++in.program_header_count;
    in.segments.push_back(std::move(s));
  }
  if (f.init_records.empty()) {
    for (Segment &s : in.segments)
      if (s.initialized) s.logical = s.physical;
    return;
  }
  for (const linkfile::InitRecord &r : f.init_records) {
    Segment &s = in.segments[r.segment - 1];  // checked by the file reader
    place_segment(in, s, r.ram_physical, r.ram_logical);
    if (!global_address_target(in.target)) s.bias = r.ram_logical - r.ram_physical;
  }
}

void read_modules(LinkedInput &in) {
  for (const linkfile::ModuleRecord &mr : in.file.modules) {
    Module m;
    m.name = mr.name;
    for (const linkfile::ModuleSectionRecord &r : mr.sections) {
      if (is_debug_or_info(r.name)) continue;
      ModuleSection ms{r.segment, r.name, r.physical_address, r.logical_address, 0};
      in.segments[r.segment - 1].sections.push_back(ms);
      m.sections.push_back(ms);
    }
    in.modules.push_back(std::move(m));
  }
  // By physical address; of sections at the same address the one read last comes first.
  for (Segment &s : in.segments) {
    std::reverse(s.sections.begin(), s.sections.end());
    std::stable_sort(s.sections.begin(), s.sections.end(),
                     [](const ModuleSection &a, const ModuleSection &b) { return a.physical < b.physical; });
  }
  // Sizes: up to the next section of the segment, the last one up to the segment's end.
  for (Segment &s : in.segments) {
    for (size_t i = 0; i < s.sections.size(); ++i) {
      ModuleSection &ms = s.sections[i];
      ms.size = i + 1 < s.sections.size() ? s.sections[i + 1].physical - ms.physical
                                          : s.physical + s.data_size - ms.logical;
    }
  }
  for (Module &m : in.modules) {
    for (ModuleSection &ms : m.sections) {
      const std::vector<ModuleSection> &placed = in.segments[ms.segment - 1].sections;
      auto at = std::lower_bound(placed.begin(), placed.end(), ms.physical,
                                 [](const ModuleSection &o, uint32_t a) { return o.physical < a; });
      for (; at != placed.end() && at->physical == ms.physical; ++at)
        if (at->name == ms.name) ms.size = at->size;
      uint32_t banked;
      if (paged_logical(in, ms.physical, ms.logical, &banked)) ms.logical = banked;
    }
  }
  // On the global-address targets a section's physical address is a global address like its
  // segment's (its values reach the output through the segment's marked bias).
  if (global_address_target(in.target)) {
    for (Segment &s : in.segments)
      for (ModuleSection &ms : s.sections) ms.physical = map_global_address(ms.physical, in.options.page != 0);
    for (Module &m : in.modules)
      for (ModuleSection &ms : m.sections) ms.physical = map_global_address(ms.physical, in.options.page != 0);
  }
}

uint32_t decimal_at(std::string_view text, size_t *pos) {
  uint32_t v = 0;
  while (*pos < text.size() && text[*pos] >= '0' && text[*pos] <= '9')
    v = v * 10 + uint32_t(text[(*pos)++] - '0');
  return v;
}

// Text before and after the last ':' (all of it and nothing when there is none).
void split_at_last_colon(std::string_view text, std::string_view *head, std::string_view *tail) {
  size_t colon = text.rfind(':');
  *head = colon == std::string_view::npos ? text : text.substr(0, colon);
  *tail = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
}

// "file:12.5-14" -> line 12, column 5.
void parse_line_text(std::string_view text, LineFields *r) {
  std::string_view tail;
  split_at_last_colon(text, &r->file, &tail);
  size_t pos = 0;
  r->line = decimal_at(tail, &pos);
  if (pos < tail.size() && tail[pos] == '.') {
    ++pos;
    r->column = decimal_at(tail, &pos);
  }
}

// "file~name:[+]first-last".
FunctionMark parse_start(uint32_t address, std::string_view text, uint32_t *first_line) {
  FunctionMark m;
  m.address = address;
  size_t tilde = text.find('~');
  m.file = text.substr(0, tilde);
  std::string_view rest = tilde == std::string_view::npos ? std::string_view() : text.substr(tilde + 1);
  size_t colon = rest.find(':');
  m.name = rest.substr(0, colon);
  size_t pos = colon == std::string_view::npos ? rest.size() : colon + 1;
  if (pos < rest.size() && rest[pos] == '+') {
    m.plus = true;
    ++pos;
  }
  std::string_view numbers = rest.substr(std::min(pos, rest.size()));
  size_t p = 0;
  *first_line = decimal_at(numbers, &p);
  return m;
}

// A number in automatic base (0x hexadecimal, leading 0 octal, else decimal) at text[*pos].
uint32_t auto_number(std::string_view text, size_t *pos) {
  size_t p = *pos;
  int base = 10;
  if (p + 1 < text.size() && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X')) {
    base = 16;
    p += 2;
  } else if (p < text.size() && text[p] == '0') {
    base = 8;
  }
  uint32_t v = 0;
  for (; p < text.size(); ++p) {
    int d;
    char c = text[p];
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    if (d >= base) break;
    v = v * uint32_t(base) + uint32_t(d);
  }
  *pos = p;
  return v;
}

// "file~name:-frame.[+]size[.map.adjust]".
FrameRecord parse_frame(uint32_t address, std::string_view text) {
  FrameRecord f;
  f.address = address;
  size_t tilde = text.find('~');
  std::string_view head, tail;
  split_at_last_colon(text, &head, &tail);
  if (tilde != std::string_view::npos && tilde < head.size()) f.name = head.substr(tilde + 1);
  size_t p = 0;
  if (p < tail.size() && tail[p] == '-') ++p;
  f.frame_offset = int32_t(auto_number(tail, &p));
  if (p < tail.size() && tail[p] == '.') {
    ++p;
    if (p < tail.size() && tail[p] == '+') {
      f.size_plus = true;
      ++p;
    }
    f.frame_size = auto_number(tail, &p);
  }
  if (p < tail.size() && tail[p] == '.') {
    ++p;
    f.reg_map = auto_number(tail, &p);
  }
  if (p < tail.size() && tail[p] == '.') {
    ++p;
    f.arg_adjust = auto_number(tail, &p);
  }
  return f;
}

bool is_row_kind(uint8_t kind) {
  return kind == objfile::debug_line || kind == objfile::debug_endfn || kind == objfile::debug_start;
}

template <class T>
void sort_by_address(std::vector<T> &list) {
  auto by_address = [](const T &a, const T &b) { return a.address < b.address; };
  // Records mostly arrive in address order already; a sorted list needs no merge buffer.
  if (!std::is_sorted(list.begin(), list.end(), by_address))
    std::stable_sort(list.begin(), list.end(), by_address);
}

// Rows are stable-sorted by address. Record offsets rise in reading order, so ordering by
// address and then offset gives that order. Rows arrive as long ascending runs (a module's
// lines, then a function end that may lie in another segment): a few runs are merged a stretch
// at a time, anything else is sorted.
void sort_rows(std::vector<LineRecord> &rows) {
  auto row_order = [](const LineRecord &a, const LineRecord &b) {
    return a.address != b.address ? a.address < b.address : a.record < b.record;
  };
  struct Run {
    size_t at, end;
  };
  std::vector<Run> runs;
  for (size_t i = 0; i < rows.size();) {
    size_t j = i + 1;
    while (j < rows.size() && row_order(rows[j - 1], rows[j])) ++j;
    runs.push_back({i, j});
    if (runs.size() > 64 + rows.size() / 64) {
      std::sort(rows.begin(), rows.end(), row_order);
      return;
    }
    i = j;
  }
  if (runs.size() <= 1) return;
  // A heap of runs by their next row; the least run gives every row below the next run's.
  auto later = [&](const Run &a, const Run &b) { return row_order(rows[b.at], rows[a.at]); };
  std::make_heap(runs.begin(), runs.end(), later);
  std::vector<LineRecord> merged;
  merged.reserve(rows.size());
  while (!runs.empty()) {
    std::pop_heap(runs.begin(), runs.end(), later);
    Run &r = runs.back();
    size_t stop = r.end;
    if (runs.size() > 1) {
      const LineRecord &next = rows[runs.front().at];
      stop = size_t(std::lower_bound(rows.begin() + long(r.at), rows.begin() + long(r.end), next, row_order) -
                    rows.begin());
    }
    merged.insert(merged.end(), rows.begin() + long(r.at), rows.begin() + long(stop));
    r.at = stop;
    if (r.at == r.end) runs.pop_back();
    else std::push_heap(runs.begin(), runs.end(), later);
  }
  rows.swap(merged);
}

// The line programs read the rows inside the modules' code sections, function ends up to one
// byte past a section: rows elsewhere (a function end placed in a data segment) are never
// read, and dropping them before the sort keeps the rows one ascending run.
void drop_unread_rows(LinkedInput &in) {
  struct Range {
    uint32_t low;
    uint64_t last;          // highest address read: the section's end, for function ends
    uint64_t reach_before;  // the highest `last` of the ranges below
  };
  std::vector<Range> ranges;
  for (const Module &m : in.modules)
    for (const ModuleSection &ms : m.sections) {
      if (!in.segments[ms.segment - 1].is_code()) continue;
      uint32_t low = biased_value(in, ms.segment, ms.logical);
      ranges.push_back({low, uint64_t(uint32_t(low + ms.size)), 0});
    }
  std::sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) { return a.low < b.low; });
  uint64_t reach = 0;
  for (Range &r : ranges) {
    r.reach_before = reach;
    reach = std::max(reach, r.last);
  }
  constexpr size_t none = SIZE_MAX;
  auto find = [&](uint32_t a) {
    auto k = std::upper_bound(ranges.begin(), ranges.end(), a, [](uint32_t v, const Range &r) { return v < r.low; });
    while (k != ranges.begin()) {
      --k;
      if (a <= k->last) return size_t(k - ranges.begin());
      if (k->reach_before < a) break;
    }
    return none;
  };
  // Rows mostly follow each other inside one section: the last section found is tried first.
  size_t known = none;
  auto kept = std::remove_if(in.lines.begin(), in.lines.end(), [&](const LineRecord &r) {
    if (known != none && ranges[known].low <= r.address && r.address <= ranges[known].last) return false;
    size_t k = find(r.address);
    if (k == none) return true;
    known = k;
    return false;
  });
  in.lines.erase(kept, in.lines.end());
}

void read_debug_records(LinkedInput &in) {
  if (in.options.verbose) std::printf("Reading Debug Symbols ..\n");
  bool pending_opt = false;
  uint32_t opt_value = 0;
  std::unordered_set<std::string_view> file_paths;
  const std::string_view table = in.file.debug_table;
  linkfile::DebugRecordView r;
  // Every list is sized once to its records, so none is copied to grow (a large program has
  // millions of rows and hundreds of thousands of functions).
  size_t row_count = 0, start_count = 0, end_count = 0, frame_count = 0;
  for (linkfile::DebugRecordWalker walk(table); walk.next(&r);) {
    row_count += is_row_kind(r.kind);
    start_count += r.kind == objfile::debug_start;
    end_count += r.kind == objfile::debug_endfn;
    frame_count += r.kind == objfile::debug_entry || r.kind == objfile::debug_start;
  }
  in.lines.reserve(row_count);
  in.starts.reserve(start_count);
  in.ends.reserve(end_count);
  in.frames.reserve(frame_count);  // an upper bound: only unnamed starts have frames of their own
  // The lists of exactly known size are filled to their end.
  platform::prefer_large_pages(in.lines.data(), row_count * sizeof(LineRecord));
  platform::prefer_large_pages(in.starts.data(), start_count * sizeof(FunctionMark));
  platform::prefer_large_pages(in.ends.data(), end_count * sizeof(FunctionMark));
  for (linkfile::DebugRecordWalker walk(table); walk.next(&r);) {
    // Record texts become DWARF strings, which end at their first NUL: a text holding one
    // would misalign everything written after it.
    if (size_t nul = r.text.find('\0'); nul != std::string_view::npos)
      throw debuginfo::FormatError("debug record text \"" + std::string(r.text.substr(0, nul)) +
                                   "\" holds a NUL byte");
    uint32_t value = biased_value(in, r.section, r.value);
    switch (r.kind) {
      case objfile::debug_line:
        in.lines.push_back(LineRecord{value, r.offset});
        break;
      case objfile::debug_endfn: {
        // A function's end supersedes a line record at the same place.
        if (!in.lines.empty() && in.lines.back().address == value &&
            uint8_t(table[in.lines.back().record + 4]) == objfile::debug_line)
          in.lines.pop_back();
        FunctionMark end;
        end.address = value;
        std::string_view tail;
        split_at_last_colon(r.text, &end.file, &tail);
        in.ends.push_back(end);
        in.lines.push_back(LineRecord{value, r.offset});
        break;
      }
      case objfile::debug_start: {
        uint32_t first_line = 0;
        FunctionMark m = parse_start(value, r.text, &first_line);
        in.lines.push_back(LineRecord{value, r.offset});
        if (m.name.empty()) {
          FrameRecord f;
          f.address = value;
          in.frames.push_back(f);
        }
        in.starts.push_back(m);
        break;
      }
      case objfile::debug_entry:
        in.frames.push_back(parse_frame(value, r.text));
        break;
      case objfile::debug_opt:
        pending_opt = true;
        opt_value = r.value;
        break;
      case objfile::debug_file: {
        bool duplicate = !file_paths.insert(r.text).second;
        if (duplicate && !in.options.keep_duplicate_files) {
          pending_opt = false;
          break;
        }
        SourceFile f;
        f.module_offset = r.value;
        f.path = std::string(r.text);
        f.has_space_coding = pending_opt;
        f.space_coding = opt_value;
        pending_opt = false;
        if (in.options.verbose) std::printf("     For file: %s\n", f.path.c_str());
        in.files.push_back(std::move(f));
        break;
      }
      default:
        break;  // table, quit, string and call records say nothing to a debugger
    }
  }
  drop_unread_rows(in);
  sort_rows(in.lines);
  sort_by_address(in.starts);
  sort_by_address(in.ends);
  sort_by_address(in.frames);
  std::stable_sort(in.files.begin(), in.files.end(), [](const SourceFile &a, const SourceFile &b) {
    return a.module_offset < b.module_offset;
  });
}

}  // namespace

bool split_last_colon(const std::string &text, std::string *head, std::string *tail) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    *head = text;
    tail->clear();
    return false;
  }
  *head = text.substr(0, colon);
  *tail = text.substr(colon + 1);
  return true;
}

uint32_t leading_decimal(const std::string &text, size_t *pos) { return decimal_at(text, pos); }

void release_raw(LinkedInput &in) {
  for (Segment &s : in.segments) s.data = {};
  in.debug = {};
  in.file.debug_table = {};
  std::vector<LineRecord>().swap(in.lines);
  std::vector<FunctionMark>().swap(in.starts);
  std::vector<FunctionMark>().swap(in.ends);
  std::vector<FrameRecord>().swap(in.frames);
  std::string().swap(in.raw);
}

LineFields line_fields(const LinkedInput &in, const LineRecord &row) {
  linkfile::DebugRecordView r = linkfile::DebugRecordWalker::record_at(in.file.debug_table, row.record);
  LineFields f;
  f.kind = r.kind;
  if (r.kind == objfile::debug_start) {
    FunctionMark m = parse_start(row.address, r.text, &f.line);
    f.file = m.file;
  } else {
    parse_line_text(r.text, &f);
  }
  return f;
}

uint32_t biased_value(const LinkedInput &in, uint8_t segment, uint32_t value) {
  if (segment == 0 || segment > in.segments.size()) return value;
  const Segment &s = in.segments[segment - 1];
  if (global_address_target(in.target) && (s.bias & 0x1000000u))
    return map_global_address(value + (s.bias & 0xFFFFFFu), in.options.page != 0);
  return value + s.bias;
}

std::vector<uint16_t> read_space_coding(const LinkedInput &in, uint32_t offset) {
  if (in.options.verbose) std::printf("Getting SPACE CODING\n");
  uint32_t table = in.debug.word(offset);
  std::vector<uint16_t> masks;
  for (uint32_t i = 0; i < 16; ++i) masks.push_back(uint16_t(in.debug.word(table + 4 * i)));
  return masks;
}

namespace {

bool read_decoded_input(LinkedInput *in) {
  read_segments(*in);
  read_modules(*in);
  for (const Segment &s : in->segments) {
    if (s.name != ".debug") continue;
    in->debug = debuginfo::DebugSection(s.data, in->target.big_endian());
    in->has_debug = true;
  }
  read_debug_records(*in);
  return true;
}

}  // namespace

bool read_linked_input(const std::string &bytes, LinkedInput *in, std::string *error) {
  std::string copy = bytes;
  return read_linked_input(&copy, in, error);
}

bool read_linked_input(std::string *bytes, LinkedInput *in, std::string *error) {
  in->raw = std::move(*bytes);
  bytes->clear();
  linkfile::ReadOptions options;
  options.views = true;
  return linkfile::read_linked_file(in->raw, &in->file, error, options) && read_decoded_input(in);
}

}  // namespace debugtools
