// Section removal: when root sections are marked (-k), sections that no root reaches are left
// out by reading the command file a second time.
#include "linker/linker.h"
#include "linker/relocation.h"

namespace kylink {

namespace {

template <class F>
void for_each_object(Linker &lk, F f) {
  for (auto &m : lk.modules) {
    if (m->kind == ModuleKind::Object) f(*m);
    for (auto &member : m->members) f(*member);
  }
}

}  // namespace

bool remove_unreferenced_sections(Linker &lk) {
  if (lk.root_sections == 0) return true;

  // Pending sections are scanned (and become reached) until none is left; the scan of one
  // section marks the sections its relocations refer to as pending unless already reached.
  bool ok = true, again = true;
  while (again && ok) {
    again = false;
    for_each_object(lk, [&](Module &m) {
      for (LinkSection &sec : m.sections) {
        if (!ok || !(sec.marks & kSectionPending)) continue;
        sec.marks = (sec.marks & ~kSectionPending) | kSectionReached;
        again = true;
        if (!scan_section_references(lk, m, sec)) ok = false;
      }
    });
  }
  // The inputs read for the scan are read again, one at a time, by the relocation pass: held
  // all together they would add the whole input to the link's peak memory.
  if (lk.relocation) lk.relocation->files.clear();
  if (!ok) return false;

  bool all_reached = true;
  for_each_object(lk, [&](Module &m) {
    for (const LinkSection &sec : m.sections)
      if (!(sec.marks & kSectionReached)) all_reached = false;
  });
  if (all_reached) return true;

  // Start over with the saved module list; everything else is rebuilt.
  lk.saved_modules = std::move(lk.modules);
  lk.modules.clear();
  lk.saved_position = 0;
  lk.second_run = true;
  lk.segments.clear();
  lk.groups.clear();
  lk.group_of_member.clear();
  reset_symbols(lk);
  lk.debug_records.clear();
  lk.call_records.clear();
  lk.total_sections = 0;
  lk.root_sections = 0;
  lk.group = 0;
  lk.private_mode = false;
  return interpret_link_commands(lk);
}

}  // namespace kylink
