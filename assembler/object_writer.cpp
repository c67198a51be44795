// write_object: lays the sections, symbols and debug records of an error-free source out in the
// object format and writes the file whole (never a half-written object).
#include "assembler/core.h"
#include "rtlib/rtlib.h"

namespace {

bool in_object(const AsmSymbol *s) { return !(s->kind & symk_alias) && s->number != 0 && s->is_public(); }

bool kept_local(const AsmSymbol *s) {
  return s->defined() && !s->is_public() && !(s->kind & (symk_register | symk_numeric_local | symk_debug |
                                                             symk_lit | symk_tested | symk_alias));
}

uint8_t object_section(AsmState &as, uint16_t id) {
  AsmSection *s = section_by_id(as, id);
  return s ? uint8_t(s->number) : 0;
}

}  // namespace

bool write_object(AsmState &as) {
  objfile::ObjectFile obj;
  obj.header.magic = objfile::object_magic;
  obj.header.processor_type = as.processor_type;
  obj.header.processor_variant = as.processor_variant;
  int problems = 0;
  for (auto &s : as.sections) {
    if (!(s->state & secst_written)) continue;
    if (s->number == 0) {
      // Bytes that appeared only after the sections were numbered have no place in the object.
      report_direct(as, as.source_name, 0, "section " + s->name + " has no number");
      ++problems;
      continue;
    }
    objfile::ObjectSection os;
    os.descriptor.attributes = s->attributes;
    os.descriptor.name = s->name;
    os.descriptor.physical_address = os.descriptor.logical_address = s->base;
    if (s->attributes & objfile::sec_bss) {
      os.descriptor.data_size = s->location;
    } else {
      os.data = s->data;
      os.relocations = s->relocations;
    }
    obj.sections.push_back(std::move(os));
  }
  std::vector<AsmSymbol *> order = symbols_in_order(as);
  auto add_symbol = [&](AsmSymbol *s, bool keep_public) {
    if (s->name.size() > 255) {
      report_direct(as, s->file.empty() ? as.source_name : s->file, s->def_line,
                    "symbol name too long: " + s->name.substr(0, 40) + "...");
      ++problems;
      return;
    }
    objfile::SymbolRecord r;
    r.value = uint32_t(s->value);
    r.flags = s->flags;
    if (s->kind & symk_bit) r.flags |= objfile::sym_bit;
    if (!keep_public) r.flags &= uint8_t(~objfile::sym_public);
    r.section = object_section(as, s->section);
    r.name = s->name;
    obj.symbols.push_back(std::move(r));
  };
  for (AsmSymbol *s : order)
    if (in_object(s)) add_symbol(s, true);
  if (as.opt.keep_locals)
    for (AsmSymbol *s : order)
      if (kept_local(s)) add_symbol(s, false);
  const auto &recs = as.debug_records;
  for (size_t i = 0; i < recs.size(); ++i) {
    const AsmDebugRecord &r = recs[i];
    // An empty code stretch (start directly followed by its end at the same place) is dropped.
    if (r.kind == objfile::debug_start && i + 1 < recs.size() && recs[i + 1].kind == objfile::debug_endfn &&
        recs[i + 1].section == r.section && recs[i + 1].value == r.value) {
      ++i;
      continue;
    }
    if (r.text.size() > 255) {
      report_direct(as, as.source_name, 0, "debug record text too long: " + r.text.substr(0, 40) + "...");
      ++problems;
      continue;
    }
    objfile::DebugRecord d;
    d.value = r.value;
    d.kind = r.kind;
    d.section = object_section(as, r.section);
    d.text = r.text;
    obj.debug_records.push_back(std::move(d));
  }
  std::string bytes, why;
  if (problems) return false;
  if (!objfile::encode_object(obj, &bytes, &why)) {
    report_direct(as, as.source_name, 0, why);
    return false;
  }
  // Staged with the run's other outputs; it is put in place when the whole run succeeded.
  OutputStatus status = stage_output(as.object_name.c_str(), bytes);
  if (status != OutputStatus::ok) {
    print_file_prefix(as, as.source_name.c_str());
    std::fprintf(as.error_stream, "%s\n", output_failure_text(status, as.object_name.c_str()).c_str());
    ++as.error_count;
    return false;
  }
  return true;
}
