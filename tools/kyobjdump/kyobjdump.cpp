// kyobjdump [-d] file...: prints what a relocatable object holds, one fact per line, for tests
// and for people reading objects: the header, each section descriptor with its decoded
// relocation stream (and with -d its data bytes), the symbol table and the debug records.
#include <cstdio>
#include <cstring>
#include <string>

#include "formats/object_file.h"
#include "rtlib/rtlib.h"

namespace {

// Turns each object file named on the command line into text on standard output, with failures
// reported on standard error. main hands the paths one by one to dump, which reads the whole file,
// parses it into an ObjectFile and then walks that structure in a fixed order. print_bytes and
// print_text render raw content so that each byte stays visible.
void print_bytes(const std::string &data) {
  for (size_t i = 0; i < data.size(); i += 16) {
    std::printf("    %08zx:", i);
    // The second bound cuts the last row short: 20 bytes give a row of 16 and a row of 4. Without
    // the cast, a byte such as 0x80 would print as ffffff80 where char is signed.
    for (size_t j = i; j < data.size() && j < i + 16; ++j) std::printf(" %02x", static_cast<unsigned char>(data[j]));
    std::printf("\n");
  }
}

void print_text(const std::string &text) {
  std::putchar('"');
  for (unsigned char c : text) {
    // Quote and backslash are escaped too, so the closing quote is unambiguous; a newline becomes
    // \x0a and the record stays on one line.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') std::putchar(c);
    else std::printf("\\x%02x", c);
  }
  std::putchar('"');
}

int dump(const char *path, bool with_data) {
  std::string bytes;
  if (!read_whole_file(path, &bytes)) {
    std::fprintf(stderr, "kyobjdump: can't open %s\n", path);
    return 1;
  }
  objfile::ObjectFile obj;
  std::string error;
  if (!objfile::read_object(bytes, &obj, &error)) {
    std::fprintf(stderr, "kyobjdump: %s: %s\n", path, error.c_str());
    return 1;
  }
  const objfile::ObjectHeader &h = obj.header;
  std::printf("header magic 0x%02x processor %u variant %u sections %u\n", h.magic, h.processor_type,
              h.processor_variant, h.section_count);
  std::printf("symbols %u offset 0x%08x size %u\n", h.symbol_count, h.symbol_offset, h.symbol_size);
  std::printf("debug %u offset 0x%08x size %u\n", h.debug_count, h.debug_offset, h.debug_size);
  int n = 0;
  for (const objfile::ObjectSection &s : obj.sections) {
    const objfile::SectionDescriptor &d = s.descriptor;
    std::printf("section %d %s attributes 0x%02x data 0x%08x size %u relocs 0x%08x size %u address 0x%08x 0x%08x\n",
                ++n, d.name.c_str(), d.attributes, d.data_offset, d.data_size, d.reloc_offset, d.reloc_size,
                d.physical_address, d.logical_address);
    if (with_data && !s.data.empty()) print_bytes(s.data);
    std::vector<objfile::Relocation> relocs;
    // Decoding depends on the header's processor type and variant as well as on this section's
    // data size.
    objfile::decode_relocations(s.relocations, h.processor_type, h.processor_variant, d.data_size, &relocs, &error);
    for (const objfile::Relocation &r : relocs) {
      std::printf("  reloc 0x%08x byte 0x%02x code %u%s index %u", r.offset, r.first, r.code, r.pcrel ? " pcrel" : "",
                  r.index);
      if (r.code == objfile::rc_extended) {
        std::printf(" ext 0x%02x", r.ext);
        if (r.has_addend) std::printf(" addend %d", r.addend);
      }
      // The width is two hex digits per unit of extra_count, keeping leading zeros: count 2 with
      // value 0x1a prints 0x001a.
      if (r.extra_count) std::printf(" extra 0x%0*x", r.extra_count * 2, r.extra);
      std::printf(" width %u\n", r.width);
    }
  }
  n = 0;
  for (const objfile::SymbolRecord &s : obj.symbols) {
    std::printf("symbol %d %s value 0x%08x flags 0x%02x section %u\n", ++n, s.name.c_str(), s.value, s.flags,
                s.section);
  }
  n = 0;
  for (const objfile::DebugRecord &r : obj.debug_records) {
    std::printf("record %d kind 0x%02x section %u value 0x%08x text ", ++n, r.kind, r.section, r.value);
    print_text(r.text);
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  bool with_data = false;
  int i = 1;
  // Only the first argument is tested, so a later -d is taken as a file name.
  if (i < argc && std::strcmp(argv[i], "-d") == 0) {
    with_data = true;
    ++i;
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: kyobjdump [-d] file...\n");
    return 1;
  }
  int status = 0;
  // A file that fails does not stop the rest; one failure makes the final status 1.
  for (; i < argc; ++i) status |= dump(argv[i], with_data);
  return status;
}
