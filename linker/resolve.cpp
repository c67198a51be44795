// Resolution: segment functions, running addresses, final symbol values with their checks, and
// the final values of debug records.
#include "linker/linker.h"

namespace kylink {

namespace {

// Only direct_if_sdirect needs a decision here: the presence of __sdirect selects the direct page
// check, its absence the zero page check. Other settings pass through unchanged.
PageCheck page_check_kind(Linker &lk) {
  const PageCheck check = lk.facts->page_check;
  if (check != PageCheck::direct_if_sdirect) return check;
  return find_symbol(lk, "__sdirect") ? PageCheck::direct_page : PageCheck::zero_page;
}

// Has to run while seg->size is still a length, because resolve_symbols then overwrites it with an
// address. Start and End yield offsets tied to the segment number, so the symbol loop adds the
// base later; the other codes leave segment 0 and their value is already final. With logical_start
// 0x8000 and size 0x120, byte addressed, End gives 0x120 here and 0x8120 in the symbol, while Size
// stays 0x120.
void resolve_segment_functions(Linker &lk) {
  for (auto &fp : lk.segment_functions) {
    SegmentFunction &f = *fp;
    Segment *seg = find_named_segment(lk, f.name);
    f.segment = 0;
    if (!seg) {
      report_error(lk, nullptr, "named segment %s not defined\n", f.name.c_str());
      continue;
    }
    seg->flags |= kSegReferenced;
    switch (f.code) {
      case SegmentFunctionCode::Start:
        f.value = 0;
        f.segment = seg->number;
        break;
      case SegmentFunctionCode::End:
        f.value = seg->size;
        f.segment = seg->number;
        break;
      case SegmentFunctionCode::Size:
        f.value = seg->size;
        break;
      case SegmentFunctionCode::PStart:
        f.value = seg->physical_start;
        break;
      case SegmentFunctionCode::PEnd:
        f.value = seg->physical_start + seg->size;
        break;
      case SegmentFunctionCode::Init:
        if (seg->has(kSegInitialized))
          f.value = init_image_address(lk, seg);
        else
          report_error(lk, nullptr, "segment %s not initialized\n", f.name.c_str());
        break;
    }
  }
}

bool filled_by_linker(const Linker &lk, const Segment *s) {
  return s->has(kSegImageHolder | kSegShared | kSegPageZeroShared) || s == lk.init_segment;
}

}  // namespace

bool resolve_symbols(Linker &lk) {
  int errors_before = lk.errors;
  resolve_segment_functions(lk);

  for (auto &sp : lk.segments) {
    Segment *s = sp.get();
    // From here on size is an address, not a length. With start 0x8000 and size 0x120, a segment
    // filled by the linker gets its end, 0x8120; another restarts at 0x8000.
    s->size = filled_by_linker(lk, s) ? s->logical_start + s->size : s->logical_start;
    if (!s->seg_name.empty()) s->name = s->seg_name.substr(0, 14);
  }

  lk.lookup_only = true;
  PageCheck kind = page_check_kind(lk);
  bool have_direct_page = false;
  uint32_t direct_page = 0;
  for (Symbol *sym = lk.symbol_list; sym; sym = sym->link) {
    int len = static_cast<int>(sym->name.size());
    if (sym->is_alias()) {
      if (sym->function) {
        sym->value = sym->function->value;
        sym->segment = sym->function->segment;
        sym->flags |= kSymDefined | kSymPublic;
        // Segment 0 means an absolute value, so no base may be added below.
        if (sym->segment == 0) sym->marks |= kMarkResolved;
      } else if (Symbol *t = alias_end(sym); t && t != sym) {
        // The target may stand later in the list: resolve its segment offset here.
        sym->value = t->value;
        sym->flags = t->flags;
        sym->segment = t->segment;
        // The mark travels with the value. A target handled earlier already includes its base, and
        // adding it again would count it twice; an unhandled one hands over a bare offset, which
        // is relocated below.
        sym->marks = (sym->marks & ~kMarkResolved) | (t->marks & kMarkResolved);
      }
    }
    if (sym->defined() && lk.prefix_letter && len > 2 && sym->name[0] == lk.prefix_letter &&
        sym->name[1] == '_') {
      // Only the letter is dropped, not the underscore: with prefix letter f, f_main is checked
      // against _main.
      if (Symbol *other = find_symbol(lk, std::string_view(sym->name).substr(1))) {
        const std::string &who =
            other->defined() || other->users.empty() ? other->definer : other->users[0]->name.text;
        report_error(lk, nullptr, "prefixed symbol %.*s in conflict (%s %s)\n", len,
                     sym->name.c_str(), sym->definer.c_str(), who.c_str());
      }
    }
    // One message names every module using the symbol and counts as one error. The symbol then
    // skips relocation and page checks.
    if (!sym->defined()) {
      print_diagnostic_prefix(lk, nullptr);
      std::fprintf(lk.error_stream, "symbol %.*s not defined (", len, sym->name.c_str());
      for (const Module *m : sym->users) std::fprintf(lk.error_stream, "%s ", m->name.text.c_str());
      std::fputs(")\n", lk.error_stream);
      ++lk.errors;
      continue;
    }
    Segment *seg = segment_by_number(lk, sym->segment);
    if (seg && !(sym->marks & kMarkResolved)) {
      uint32_t start = seg->logical_start;
      bool debug_or_info = seg->name == ".debug" || seg->name == ".info.";
      // Bit symbols count in bits, so a byte start is scaled by 8: start 0x20 and bit offset 3
      // give 0x103. In a kAttrBit segment the start is added unscaled.
      if ((sym->flags & kSymBit) && !(seg->attributes & kAttrBit))
        sym->value += start * 8;
      else if (lk.facts->word_addressed && !(sym->flags & kSymBit) && !debug_or_info)
        sym->value += start / 2;
      else
        sym->value += start;
      sym->marks |= kMarkResolved;
    }
    if (seg && seg->has(kSegNoVerify)) continue;
    if (!(sym->flags & kSymZpage)) continue;
    if (kind == PageCheck::zero_page) {
      bool bit = sym->flags & kSymBit;
      // 256 bytes hold 2048 bits. Bit value 0x803 is therefore out of range and is reported as
      // 0x100:3.
      if (sym->value >= (bit ? 2048u : 256u)) {
        if (bit)
          report_error(lk, nullptr, "bad address (0x%lx:%ld) for zero page symbol %.*s\n",
                       static_cast<unsigned long>(sym->value >> 3), static_cast<long>(sym->value & 7),
                       len, sym->name.c_str());
        else
          report_error(lk, nullptr, "bad address (0x%lx) for zero page symbol %.*s\n",
                       static_cast<unsigned long>(sym->value), len, sym->name.c_str());
      }
    } else if (kind == PageCheck::direct_page) {
      // The first symbol checked sets the page for the rest: after 0x1234, 0x12FF passes and
      // 0x1300 is reported.
      if (!have_direct_page) {
        have_direct_page = true;
        direct_page = sym->value & ~0xFFu;
      } else if ((sym->value & ~0xFFu) != direct_page) {
        report_error(lk, nullptr, "bad address (0x%lx) for direct page symbol %.*s\n",
                     static_cast<unsigned long>(sym->value), len, sym->name.c_str());
      }
    }
  }
  lk.lookup_only = false;

  // Records carry no resolved mark, so a second run would add the segment start again.
  lk.debug_records.update_each([&](DebugRecordEntry &r) {
    const Segment *seg = segment_by_number(lk, r.segment);
    if (seg && !(seg->attributes & kAttrAbs))
      r.value += lk.facts->word_addressed ? seg->logical_start / 2 : seg->logical_start;
  });
  // Comparing with the count at entry keeps errors from earlier steps from failing this one.
  return lk.errors == errors_before;
}

}  // namespace kylink
