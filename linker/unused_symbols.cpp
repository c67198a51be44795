// The -u report: defined symbols that nothing refers to, by class.
#include "linker/linker.h"

namespace kylink {

namespace {

enum : int {
  kUnusedData = 0x01,      // in a segment without the code attribute
  kUnusedCode = 0x02,      // in a segment with the code attribute
  kUnusedAbsolute = 0x04,  // absolute symbols of modules
  kUnusedLinker = 0x08,    // +def and linker symbols (definer names without a '.')
};

int unused_class(Linker &lk, const Symbol *sym) {
  if (sym->definer.find('.') == std::string::npos) return kUnusedLinker;
  const Segment *seg = segment_by_number(lk, sym->segment);
  if (!seg) return kUnusedAbsolute;
  return (seg->attributes & kAttrCode) ? kUnusedCode : kUnusedData;
}

}  // namespace

void report_unused_symbols(Linker &lk, std::FILE *out) {
  for (const Symbol *sym = lk.symbol_list; sym; sym = sym->link) {
    if (!sym->defined() || (sym->flags & kSymReferenced) || !sym->users.empty()) continue;
    if (sym->section && (sym->section->marks & kSectionRemoved)) continue;
    if (!(unused_class(lk, sym) & lk.opt.u)) continue;
    std::fprintf(out, "%.*s unused from %s", static_cast<int>(sym->name.size()), sym->name.c_str(),
                 sym->definer.c_str());
    if (const Segment *seg = segment_by_number(lk, sym->segment))
      std::fprintf(out, " (%.*s)", static_cast<int>(seg->name.size()), seg->name.c_str());
    std::fputc('\n', out);
  }
}

}  // namespace kylink
