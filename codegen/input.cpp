// Record input: the intermediate file is read whole into memory and walked front to back by
// the checked reader of formats/, with one record of push-back (the bss check reads one record
// past an object's zeros).
#include "codegen/kygen.h"

bool next_record(ifile::Record *r) {
  if (kg.have_pending) {
    kg.have_pending = false;
    *r = std::move(kg.pending);
    return true;
  }
  return kg.reader->next(r);
}

void push_back_record(ifile::Record &&r) {
  if (kg.have_pending) panic("BACKCH");
  kg.pending = std::move(r);
  kg.have_pending = true;
}

namespace {
// Characters a C name may bring into the assembly text; anything else would be read by the
// format writer as a control character or break the line.
bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}
}  // namespace

std::string name_form(const ifile::SymbolOperand &s) {
  std::string form;
  if (s.value != 0) form = local_label(s.value);
  if (s.named) {
    for (char c : s.name)
      if (!name_char(c)) panic("BAD INPUT");
    form += '<';
    if (s.flags & 0x10) form += '\'';
    if (s.flags & 0x80) {
      int kind = s.flags & 7;
      if (kind == 4) form += '@';
      else if (kind == 5) form += '^';
      else if (kind == 6) form += '&';
      else if (s.flags & 0x20) form += '!';
    }
    form += s.name;
  }
  return form;
}
