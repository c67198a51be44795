// Test fixture builder: writes a linked file or an object from a small text description, through
// the shared format writers, so the debug tools can be tested before (and beside) the real
// assembler and linker. One statement per line; '#' starts a comment.
//
//   linked | object                       kind of file (default linked)
//   processor TYPE VARIANT
//   segment NAME ATTR ADDR [LOGICAL] [initialized] [bss SIZE]   starts a segment (or section)
//     label NAME                         the current offset in the segment
//     byte V... | half V... | word V...  little-endian data (V: number, @label = offset of the
//     bword V...                         label in its segment, &label = its address)
//     hex XX XX ...                      raw bytes
//     text "chars"                       the characters and a NUL
//   init SEGMENT RAM_PHYSICAL RAM_LOGICAL
//   module NAME                          a module; its sections follow:
//     section SEGMENT NAME ADDR
//   symbol NAME VALUE FLAGS SEGMENT|-    a symbol record (SEGMENT by name, - for none)
//   debug KIND SEGMENT|- VALUE "text"    a debug record; KIND is a number or one of
//                                        line endfn start entry file opt string table quit
//   header FIELD VALUE                   forces a header field after layout (for bad files):
//                                        magic, section_count, symbol_count, debug_count,
//                                        symbol_offset, debug_offset
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formats/linked_file.h"
#include "formats/object_file.h"
#include "rtlib/rtlib.h"

namespace {

struct Item {
  std::string op;
  std::vector<std::string> args;
  int line;
};

struct SegmentDef {
  std::string name;
  uint8_t attributes = 0;
  uint32_t address = 0, logical = 0;
  bool initialized = false;
  bool bss = false;
  uint32_t bss_size = 0;
  std::vector<Item> items;
  std::string data;
};

struct Builder {
  bool object = false;
  uint8_t type = 14, variant = 0;
  std::vector<SegmentDef> segments;
  std::map<std::string, std::pair<int, uint32_t>> labels;  // segment index, offset
  std::vector<Item> top;
  std::vector<std::pair<std::string, uint32_t>> header_overrides;
};

[[noreturn]] void die(int line, const std::string &text) {
  std::fprintf(stderr, "mkdebugfile: line %d: %s\n", line, text.c_str());
  std::exit(1);
}

std::vector<std::string> split(const std::string &line, int number) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') { ++i; continue; }
    if (line[i] == '#') break;
    if (line[i] == '"') {
      std::string w;
      ++i;
      while (i < line.size() && line[i] != '"') {
        if (line[i] == '\\' && i + 1 < line.size()) {
          ++i;
          w += line[i] == 'n' ? '\n' : line[i];
        } else {
          w += line[i];
        }
        ++i;
      }
      if (i >= line.size()) die(number, "unended text");
      ++i;
      words.push_back("\"" + w);
      continue;
    }
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

uint32_t number(const std::string &w, int line) {
  int v = 0;
  const char *end = parse_number(w.c_str(), &v, 1);
  if (w.empty() || *end != '\0') die(line, "bad number " + w);
  return uint32_t(v);
}

uint32_t value(const Builder &b, const std::string &w, int line, bool final) {
  if (!w.empty() && (w[0] == '@' || w[0] == '&')) {
    auto it = b.labels.find(w.substr(1));
    if (it == b.labels.end()) {
      if (final) die(line, "unknown label " + w);
      return 0;
    }
    const SegmentDef &s = b.segments[size_t(it->second.first)];
    return w[0] == '@' ? it->second.second : s.address + it->second.second;
  }
  return number(w, line);
}

void put_le(std::string &out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char(v >> (8 * i)));
}

// Lays out one segment's data; labels are (re)defined as the offsets are reached.
void layout(Builder &b, int index, bool final) {
  SegmentDef &s = b.segments[size_t(index)];
  s.data.clear();
  for (const Item &it : s.items) {
    if (it.op == "label") {
      b.labels[it.args.at(0)] = {index, uint32_t(s.data.size())};
    } else if (it.op == "byte" || it.op == "half" || it.op == "word") {
      int width = it.op == "byte" ? 1 : it.op == "half" ? 2 : 4;
      for (const std::string &a : it.args) put_le(s.data, value(b, a, it.line, final), width);
    } else if (it.op == "bword") {
      for (const std::string &a : it.args) put_u32be(s.data, value(b, a, it.line, final));
    } else if (it.op == "hex") {
      for (const std::string &a : it.args) s.data.push_back(char(std::stoul(a, nullptr, 16)));
    } else if (it.op == "text") {
      s.data += it.args.at(0).substr(1);
      s.data.push_back('\0');
    } else {
      die(it.line, "unknown data statement " + it.op);
    }
  }
}

uint8_t segment_number(const Builder &b, const std::string &name, int line) {
  if (name == "-") return 0;
  for (size_t i = 0; i < b.segments.size(); ++i)
    if (b.segments[i].name == name) return uint8_t(i + 1);
  die(line, "unknown segment " + name);
}

uint8_t debug_kind(const std::string &w, int line) {
  static const std::map<std::string, uint8_t> kinds = {
      {"call", 0x00}, {"entry", 0x01}, {"table", 0x02}, {"quit", 0x04}, {"line", 0x08},
      {"endfn", 0x10}, {"start", 0x20}, {"file", 0x40}, {"string", 0x41}, {"opt", 0x80}};
  auto it = kinds.find(w);
  return it != kinds.end() ? it->second : uint8_t(number(w, line));
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkdebugfile description output\n");
    return 1;
  }
  std::ifstream in(argv[1]);
  if (!in) die(0, std::string("can't open ") + argv[1]);
  Builder b;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    std::vector<std::string> w = split(text, line);
    if (w.empty()) continue;
    Item it{w[0], std::vector<std::string>(w.begin() + 1, w.end()), line};
    if (it.op == "linked") b.object = false;
    else if (it.op == "object") b.object = true;
    else if (it.op == "processor") { b.type = uint8_t(number(it.args.at(0), line)); b.variant = uint8_t(number(it.args.at(1), line)); }
    else if (it.op == "segment") {
      SegmentDef s;
      s.name = it.args.at(0);
      s.attributes = uint8_t(number(it.args.at(1), line));
      s.address = s.logical = number(it.args.at(2), line);
      for (size_t k = 3; k < it.args.size(); ++k) {
        if (it.args[k] == "initialized") s.initialized = true;
        else if (it.args[k] == "bss") { s.bss = true; s.bss_size = number(it.args.at(++k), line); }
        else s.logical = number(it.args[k], line);
      }
      b.segments.push_back(s);
    } else if (it.op == "label" || it.op == "byte" || it.op == "half" || it.op == "word" ||
               it.op == "bword" || it.op == "hex" || it.op == "text") {
      if (b.segments.empty()) die(line, "data outside a segment");
      b.segments.back().items.push_back(it);
    } else if (it.op == "header") {
      b.header_overrides.push_back({it.args.at(0), number(it.args.at(1), line)});
    } else {
      b.top.push_back(it);
    }
  }
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < b.segments.size(); ++i) layout(b, int(i), pass == 1);

  std::vector<objfile::SymbolRecord> symbols;
  std::vector<objfile::DebugRecord> records;
  std::vector<linkfile::InitRecord> inits;
  std::vector<linkfile::ModuleRecord> modules;
  for (const Item &it : b.top) {
    if (it.op == "symbol") {
      symbols.push_back({value(b, it.args.at(1), it.line, true), uint8_t(number(it.args.at(2), it.line)),
                         segment_number(b, it.args.at(3), it.line), it.args.at(0)});
    } else if (it.op == "debug") {
      records.push_back({value(b, it.args.at(2), it.line, true), debug_kind(it.args.at(0), it.line),
                         segment_number(b, it.args.at(1), it.line), it.args.at(3).substr(1)});
    } else if (it.op == "init") {
      uint8_t n = segment_number(b, it.args.at(0), it.line);
      inits.push_back({n, b.segments[n - 1].name, number(it.args.at(1), it.line), number(it.args.at(2), it.line)});
    } else if (it.op == "module") {
      modules.push_back({it.args.at(0), {}, 0});
    } else if (it.op == "section") {
      if (modules.empty()) die(it.line, "section outside a module");
      modules.back().sections.push_back({segment_number(b, it.args.at(0), it.line), false, it.args.at(1),
                                         value(b, it.args.at(2), it.line, true), value(b, it.args.at(2), it.line, true)});
    } else {
      die(it.line, "unknown statement " + it.op);
    }
  }

  std::string bytes, error;
  if (b.object) {
    objfile::ObjectFile o;
    o.header.processor_type = b.type;
    o.header.processor_variant = b.variant;
    for (const SegmentDef &s : b.segments) {
      objfile::ObjectSection os;
      os.descriptor.attributes = s.attributes;
      os.descriptor.name = s.name;
      os.descriptor.physical_address = os.descriptor.logical_address = s.address;
      if (s.bss) os.descriptor.data_size = s.bss_size;
      else os.data = s.data;
      o.sections.push_back(os);
    }
    o.symbols = symbols;
    o.debug_records = records;
    if (!objfile::encode_object(o, &bytes, &error)) die(0, error);
  } else {
    linkfile::LinkedFile f;
    f.processor_type = b.type;
    f.processor_variant = b.variant;
    for (const SegmentDef &s : b.segments) {
      linkfile::LinkedSegment ls;
      ls.descriptor.attributes = s.attributes;
      ls.descriptor.name = s.name;
      ls.descriptor.physical_address = s.address;
      ls.descriptor.logical_address = s.logical;
      ls.initialized = s.initialized;
      if (s.bss) {
        ls.output = linkfile::SegmentOutput::bss;
        ls.descriptor.data_size = s.bss_size;
      } else {
        ls.data = s.data;
      }
      f.segments.push_back(ls);
    }
    f.init_records = inits;
    f.modules = modules;
    f.symbols = symbols;
    f.debug_records = records;
    if (!linkfile::encode_linked_file(f, &bytes, &error)) die(0, error);
  }
  for (const auto &[field, v] : b.header_overrides) {
    static const std::map<std::string, size_t> offsets = {{"magic", 0}, {"section_count", 3},
        {"symbol_count", 4}, {"symbol_offset", 8}, {"debug_count", 16}, {"debug_offset", 20}};
    size_t at = offsets.at(field);
    if (at < 4) bytes[at] = char(v);
    else patch_u32be(bytes, at, v);
  }
  if (!write_output_file(argv[2], bytes)) die(0, std::string("can't write ") + argv[2]);
  return 0;
}
