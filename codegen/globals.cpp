// The global reader: every record that is not part of a function's code (data objects and
// their contents, declarations, equates, user spaces, sections, copied assembly, debug data and
// source positions) becomes assembly lines at once, in input order.
#include <cstring>

#include "codegen/expr.h"
#include "codegen/kygen.h"

namespace {

using namespace ifile;

struct SpaceRow {
  const char *name;
  unsigned mask;  // fixed rows; the user rows take kg.space_masks
  unsigned attribute;
};

// The first eight rows are the user '@' spaces, whose masks the parser assigns through
// rec_space_name; the rest are fixed qualifier bits and space classes.
constexpr SpaceRow space_table[15] = {
    {"builtin", 0, 0x0020}, {"interrupt", 0, 0x0010}, {"dir", 0, 0x0002},     {"ext", 0, 0x4000},
    {"bme", 0, 0x0400},     {"spr", 0, 0x0010},       {"vector", 0, 0x0008},  {"nested", 0, 0x4000},
    {"inline", 0x0200, 0x0020}, {"func", 0x0800, 0x0200}, {"vol", 0x4000, 0x0080},
    {"cons", 0x8000, 0x0100},   {"far", 0x3000, 0x0040},  {"near", 0x2000, 0x0001},
    {"packed", 0x0100, 0x0001},
};

bool writing_space_table = false;

std::string verbatim(const std::string &s) { return "\x06" + s + "\x06"; }

void emit_alignment_line(int a) {
  if (a == 0) return;
  if (a == 1) {
    emit(" even;");
    return;
  }
  // The parser writes 0, 1 or 2; anything larger is malformed input, not a request for a
  // 2^255 alignment.
  if (a > 15) panic("BAD INPUT");
  emit(" align %u;", {1 << a});
}

void emit_zeros(uint64_t n) {
  if (n > 0x7FFFFFFFu) panic("BAD INPUT");
  if (n & 1) emit(" ds.%p %l;", {"b", long(n)});
  else if (n % 4 != 0) emit(" ds.%p %l;", {"w", long(n / 2)});
  else emit(" ds.%p %l;", {"l", long(n / 4)});
}

// Reads ahead over rec_zeros; true (and the object written to bss) when nothing else follows
// before rec_end_object. Otherwise the zeros read so far are returned in *zeros and the record
// that ended them is pushed back.
bool bss_check(unsigned attributes, int alignment, const std::string &name, uint64_t *zeros) {
  *zeros = 0;
  if (kg.opt.bss) return false;
  Record r;
  bool more;
  while ((more = next_record(&r)) && r.code == rec_zeros) *zeros += r[0].value;
  if (more && r.code == rec_end_object) {
    select_section(attributes & attr_dir ? kind_sbss : kind_bss);
    emit_alignment_line(alignment);
    emit("%p:;", {name});
    emit_zeros(*zeros);
    return true;
  }
  if (more) push_back_record(std::move(r));
  return false;
}

void start_object(int kind, int alignment, const std::string &name, uint64_t zeros) {
  select_section(kind);
  emit_alignment_line(alignment);
  emit("%p:;", {name});
  if (zeros) emit_zeros(zeros);
}

void emit_string(const std::string &text) {
  const uint8_t *b = reinterpret_cast<const uint8_t *>(text.data());
  int n = int(text.size());
  if (n == 0) {
    emit("%p0;", {" dc.b "});
    return;
  }
  int i = 0;
  auto printable = [](int c) { return c >= 32 && c <= 126 && c != '"'; };
  while (i < n) {
    if (!printable(b[i])) {
      emit("%p%i", {" dc.b ", int(b[i])});
      ++i;
      for (int k = 0; k < 5 && i < n; ++k, ++i) emit(",%i", {int(b[i])});
    } else {
      std::string run(1, char(b[i++]));
      while (i < n && int(run.size()) < 18 && printable(b[i])) run += char(b[i++]);
      // A double quote cannot stand inside a quoted run (kyasm has no escapes): like any
      // byte that is not printable, it closes the run and ends the line as a number.
      emit(" dc.b \"%p\"", {verbatim(run)});
      if (i < n && !printable(b[i])) emit(",%i", {int(b[i++])});
    }
    emit(i >= n && n < 255 ? ",0;" : ";");
  }
}

// Float and double constants as words. Doubles are written as the bits they are; a float is
// rounded towards zero from the double, with zero, infinities, NaN, subnormals and values
// beyond the float range given their IEEE single forms.
void emit_real(int size, uint64_t d) {
  uint8_t be[8];
  if (size == 4) {
    uint32_t sign = uint32_t(d >> 63) << 31;
    int exp11 = int((d >> 52) & 0x7FF);
    uint64_t frac = d & ((uint64_t(1) << 52) - 1);
    uint32_t f;
    if (exp11 == 0x7FF) {
      uint32_t m = uint32_t(frac >> 29);
      if (frac != 0 && m == 0) m = 0x400000;  // a NaN stays a NaN
      f = sign | 0x7F800000u | m;
    } else if (exp11 == 0) {
      f = sign;  // zero or a double subnormal: far below the float range
    } else {
      int biased = exp11 - 1023 + 127;
      if (biased >= 255) f = sign | 0x7F800000u;
      else if (biased >= 1) f = sign | (uint32_t(biased) << 23) | uint32_t(frac >> 29);
      else {
        int shift = 30 - biased;  // value = (2^52 + frac) * 2^(e-52); as a subnormal m * 2^-149
        uint64_t m = (uint64_t(1) << 52) | frac;
        f = sign | (shift >= 64 ? 0 : uint32_t(m >> shift));
      }
    }
    for (int i = 0; i < 4; ++i) be[i] = uint8_t(f >> (24 - 8 * i));
    for (int i = 4; i < 8; ++i) be[i] = 0;
  } else {
    for (int i = 0; i < 8; ++i) be[i] = uint8_t(d >> (56 - 8 * i));
  }
  auto w = [&](int i) { return int(int16_t(be16(be + i))); };
  emit("%p%i,", {" dc.w ", w(2)});
  emit("%i;", {w(0)});
  if (size == 8) {
    emit("%p%i,", {" dc.w ", w(6)});
    emit("%i;", {w(4)});
  }
}

bool function_kind_char(const std::string &form) {
  size_t lt = form.find('<');
  if (lt == std::string::npos) return false;
  size_t k = lt + 1;
  while (k < form.size() && form[k] == '\'') ++k;
  return k < form.size() && (form[k] == '@' || form[k] == '^' || form[k] == '&');
}

void emit_address(const Record &r) {
  int code = r.code;
  std::string name = name_form(r[0].symbol);
  if (!r[0].symbol.named && r[0].symbol.value != 0) kg.data_named_labels.insert(r[0].symbol.value);
  int32_t offset = r[1].as_i32();
  const char *d = code == rec_addr8 ? " dc.b " : code == rec_addr16 ? " dc.w " : " dc.l ";
  if (function_kind_char(name)) {
    emit(" .dcall \":%p\";", {name});
    offset |= 1;  // a Thumb code address
  }
  // dc.b and dc.w carry the low 16 bits as a signed number: the sign is that number's.
  int32_t shown = code == rec_addr32 ? offset : int32_t(int16_t(offset));
  const char *sign = shown < 0 ? "" : "+";
  if (!name.empty() && offset != 0) {
    if (code == rec_addr32) emit("%p%p%p%l;", {d, name, sign, long(offset)});
    else emit("%p%p%p%i;", {d, name, sign, int(offset)});
  } else if (!name.empty()) {
    emit("%p%p;", {d, name});
  } else if (code == rec_addr32) {
    emit("%p%l;", {d, long(offset)});
  } else {
    emit("%p%i;", {d, int(offset)});
  }
}

void set_file_name(const std::string &chars) {
  size_t nul = chars.find('\0');
  std::string name = chars.substr(0, nul);
  std::string dir = nul == std::string::npos ? std::string() : chars.substr(nul + 1);
  // The name goes into quoted assembly texts, which have no escapes: a double quote or a
  // control character would end or break the line.
  auto clean = [](std::string &s) {
    bool bad = false;
    for (char &c : s)
      if (c == '"' || static_cast<unsigned char>(c) < 32 || c == 127) {
        c = '_';
        bad = true;
      }
    return bad;
  };
  bool bad = clean(name);
  bad = clean(dir) || bad;
  kg.current_file = name;
  kg.current_dir = dir;
  kg.have_dir = nul != std::string::npos;
  kg.debug_file = verbatim(name);
  if (bad) gen_error("bad file name: ", name.c_str());
}

void end_copied_text() {
  kg.asm_mode = false;
  int k = kg.current_kind;
  if (k > 0) {
    kg.current_kind = 0;
    select_section(k);
  }
  emit(" .sfile;");
}

}  // namespace

bool is_function_name(const std::string &read_form) { return function_kind_char(read_form); }

unsigned space_attributes(unsigned word) {
  if (word == 0) return 0;
  unsigned a = 0;
  bool matched = false;
  for (int i = 0; i < 15; ++i) {
    unsigned mask = i < 8 ? kg.space_masks[i] : space_table[i].mask;
    if (mask == 0) continue;
    bool hit = (mask & 0x3000) ? (word & 0x3000) == mask : (word & mask) == mask;
    if (hit) {
      a |= space_table[i].attribute;
      matched = true;
    }
  }
  if (!matched && !writing_space_table) gen_error("!unknown space modifier", nullptr);
  if (a & attr_ext) a &= ~(attr_near | attr_dir);
  else if (a & attr_dir) a &= ~(attr_near | attr_far);
  else a &= ~attr_near;
  return a;
}

unsigned default_attributes(unsigned attributes) {
  if (attributes & attr_builtin) return attributes & (attr_func | attr_vol | attr_builtin | attr_interrupt);
  return attributes;
}

int data_section(unsigned attributes) {
  if (!(attributes & attr_cons)) return attributes & attr_far ? kind_data : kind_sdata;
  return (attributes & attr_ext) || !(attributes & attr_dir) ? kind_const : kind_sconst;
}

void emit_space_coding(const char *path) {
  if (!kg.space_coding_label) kg.space_coding_label = new_gen_label();
  std::string label = local_label(kg.space_coding_label);
  if (path) {
    emit("%O%p:0\",%p;", {verbatim(path), label});
    return;
  }
  select_section(kind_debug);
  emit("%p:;", {label});
  writing_space_table = true;
  for (unsigned bit = 0x8000; bit; bit >>= 1)
    emit("%p%u;", {" dc.l ", space_attributes(bit == 0x2000 ? 0x3000 : bit)});
  writing_space_table = false;
  emit("%p0;", {" dc.l "});
}

int read_globals(bool in_function, Record *rec) {
  Record &r = *rec;
  for (;;) {
    bool more = next_record(&r);
    int c = more ? r.code : 0;
    if (kg.asm_mode && c != rec_asm_text && c != rec_line) end_copied_text();
    if (kg.listing_off && c != rec_equate) {
      emit(" list;");
      kg.listing_off = false;
    }
    if (!more || c == 0) return 0;
    switch (c) {
      case rec_file_name: set_file_name(r[0].symbol.name); break;
      case rec_line:
        kg.record_line = r[0].value;
        report_reduced_set_missing();
        break;
      case rec_object: {
        int a = int(r[0].value);
        std::string name = name_form(r[1].symbol);
        uint64_t zeros = 0;
        if (!bss_check(0, a, name, &zeros)) start_object(kind_data, a, name, zeros);
        break;
      }
      case rec_space_object: {
        int a = int(r[0].value);
        unsigned attrs = space_attributes(r[1].value);
        std::string name = name_form(r[2].symbol);
        uint64_t zeros = 0;
        if ((attrs & attr_cons) || !bss_check(attrs, a, name, &zeros)) {
          int kind;
          if ((attrs & attr_cons) && a == 0)
            kind = (attrs & attr_dir) && !(attrs & attr_ext) ? kind_sconst : kind_const;
          else kind = data_section(attrs);
          start_object(kind, a, name, zeros);
        }
        break;
      }
      case rec_const_object: start_object(kind_const, int(r[0].value), name_form(r[2].symbol), 0); break;
      case rec_end_object: break;
      case rec_int: {
        int size = int(r[0].value);
        uint32_t v = r[1].value;
        if (size == 1) emit("%p%i;", {" dc.b ", int(v & 0xFF)});
        else if (size == 2) emit("%p%i;", {" dc.w ", int(int16_t(v))});
        else emit("%p%l;", {" dc.l ", long(int32_t(v))});
        break;
      }
      case rec_real: emit_real(r[0].value == 4 ? 4 : 8, r[1].real_bits); break;
      case rec_zeros: emit_zeros(r[0].value); break;
      case rec_string: emit_string(r[0].text); break;
      case rec_addr8:
      case rec_addr16:
      case rec_addr32: emit_address(r); break;
      case rec_public: {
        std::string name = name_form(r[0].symbol);
        unsigned attrs = space_attributes(r[1].value);
        emit(" xdef %p;", {name});
        if ((attrs & attr_interrupt) && !(attrs & attr_func)) gen_error("bad @interrupt usage:", name.c_str());
        break;
      }
      case rec_extern: {
        std::string name = name_form(r[0].symbol);
        unsigned attrs = space_attributes(r[1].value);
        // A builtin coded inline needs no symbol; one that was called as an ordinary function
        // does (the externs follow the functions, so that is known here).
        if ((attrs & attr_builtin) && builtin_not_called(name.c_str())) break;
        emit(attrs & attr_dir ? " xref %p;" : " xref.l %p;", {name});
        break;
      }
      case rec_equate: {
        std::string name = name_form(r[1].symbol);
        if (kg.opt.l && !kg.opt.na && !kg.listing_off) {
          emit(" nolist;");
          kg.listing_off = true;
        }
        emit("%p: equ %l;", {name, long(r[2].as_i32())});
        if (!kg.opt.na && r[1].symbol.value == 0) emit(" xdef %p;", {name});
        break;
      }
      case rec_space_name: {
        const std::string &chars = r[0].symbol.name;
        int row = -1;
        for (int i = 0; i < 8; ++i)
          if (chars == space_table[i].name) row = i;
        if (row < 0) gen_error("unknown space: ", chars.c_str());
        else if (kg.space_masks[row]) gen_error("!redefined space: ", chars.c_str());
        else if (kg.next_space_mask > 1) {
          kg.next_space_mask >>= 1;
          kg.space_masks[row] = kg.next_space_mask;
        }
        break;
      }
      case rec_section: set_user_section(space_attributes(r[0].value), r[1].text); break;
      case rec_asm_text: {
        if (in_function) return c;
        if (!kg.asm_mode && kg.current_kind == kind_debug) {
          kg.current_kind = 0;
          select_section(kind_debug);
        }
        kg.asm_mode = true;
        emit(" .sfile \"%p%p\",%l;",
             {verbatim(kg.have_dir ? kg.current_dir : std::string()), verbatim(kg.current_file),
              long(int32_t(kg.record_line))});
        // Each record is one source line. The parser leaves its line end out: without one the
        // next record (or the section line after the block) would continue the line.
        const std::string &text = r[0].text;
        emit(!text.empty() && text.back() == '\n' ? "%p" : "%p;", {verbatim(text)});
        break;
      }
      case rec_used_name: emit("%S;", {verbatim(r[0].text)}); break;
      case rec_debug_label:
        select_section(kind_debug);
        emit("%p:;", {name_form(r[1].symbol)});
        break;
      case rec_debug_function:
        select_section(kind_debug);
        emit("%T%p;", {verbatim(r[1].symbol.name)});
        break;
      case rec_debug_file:
        select_section(kind_debug);
        emit_space_coding(r[1].symbol.name.c_str());
        emit("%G%p;", {verbatim(r[1].symbol.name)});
        break;
      case rec_line_range:
        kg.range_first = r[0].value;
        kg.range_last = r[1].value;
        kg.last_range_line = 0;
        break;
      case rec_error_text:
        carried_error(r[0].text);
        break;
      case rec_switch_table:
        kg.switch_table_label = r[1].value;
        kg.switch_default_label = r[2].value;
        kg.switch_size = int(r[4].value);
        return 191;
      default: return c;
    }
  }
}
