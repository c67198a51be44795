// The intermediate writer: header, data records, operands and the constant pool. Trees,
// conditions, statements, switch tables and functions are in writer_code.cpp.
#include "parser/writer.h"

#include <cstdio>
#include <cstring>

#include "parser/statements.h"

using namespace ifile;

namespace {

// Names, paths and option words travel with a one-byte length: a longer text is refused, never
// cut or wrapped into a wrong length.
void report_too_long(Front &f, const char *what, const std::string &text) {
  char b[128];
  std::snprintf(b, sizeof b, "%s too long for the intermediate file: %.40s...", what, text.c_str());
  report(f, b);
}

}  // namespace

// Creates the writer on first use and keeps it in Front, so functions here can be called in any
// order and share one output buffer and one set of counters.
IntermediateWriter &writer_of(Front &f) {
  if (!f.writer) f.writer = std::make_shared<IntermediateWriter>();
  return *f.writer;
}

// ----- Operands ---------------------------------------------------------------------------------

TypeOperand type_operand(Front &f, const type_node *t, unsigned space) {
  TypeOperand o;
  // Preset for a null type, which passes through every branch below unchanged.
  o.cls = cls_int;
  const type_node *b = t;
  while (b && b->code == T_ENUM) b = b->subtype;
  // An enum without an underlying type is written as an int, in line with the 4 bytes size_of_type
  // gives it.
  if (!b && t && t->code == T_ENUM) {
    o.cls = cls_int;
  } else if (b) {
    switch (b->code) {
      case T_CHAR: o.cls = cls_schar; break;
      case T_UCHAR: o.cls = cls_uchar; break;
      case 0x12:
      case T_CHARBF: o.cls = cls_char_bits; break;
      case T_SHORT: o.cls = cls_short; break;
      case T_USHORT: o.cls = cls_ushort; break;
      case 0x22:
      case T_SHORTBF: o.cls = cls_short_bits; break;
      case T_INT:
      case T_LONG: o.cls = cls_int; break;
      case T_UINT:
      case T_ULONG: o.cls = cls_uint; break;
      case 0x32:
      case T_INTBF:
      case 0x42:
      case T_LONGBF: o.cls = cls_int_bits; break;
      case T_FLOAT: o.cls = cls_float; break;
      case T_DOUBLE: o.cls = cls_double; break;
      case T_STRUCT:
      case T_UNION: o.cls = cls_struct; break;
      case T_VOID: o.cls = cls_uchar; break;
      case T_POINTER: o.cls = cls_pointer; break;
      // A whole array is a value only where a local array takes its initial contents from
      // a constant copy: it is copied as a block of its own size, like a structure.
      case T_ARRAY: o.cls = cls_struct; break;
      case T_FUNCTION: o.cls = cls_int; break;
      default: {
        char m[48];
        std::snprintf(m, sizeof m, "PANIC! bad type code: %x", unsigned(b->code));
        report(f, m);
        // A valid class is set even after the message, so the caller still gets a complete
        // operand.
        o.cls = cls_schar;
        break;
      }
    }
  }
  // Only the low 16 bits travel in the operand, and zero in them means that no space is written.
  if (space & 0xFFFF) {
    o.has_space = true;
    o.space = uint16_t(space);
  }
  // The space kept in a pointer node describes the data it points to. It is separate from the
  // space argument, which applies to the operand itself.
  if (o.cls == cls_pointer) o.pointee_space = uint16_t(b->space);
  if (o.is_bit_field()) {
    o.bit_offset = uint8_t(b->bit_offset);
    o.bit_width = uint8_t(b->bit_width);
  }
  if (o.cls == cls_struct) {
    o.size = size_of_type(f, b);
    // The code generator copies structures with the widest access their alignment allows.
    o.align_code = uint8_t(alignment_class(b) + 1);
  }
  return o;
}

// Compares the return type's code directly, without looking through enums. Anything that is not a
// function, or has no return type, gives false.
static bool returns(const symbol_node *s, int code) {
  const type_node *t = s->type;
  if (!t || t->code != T_FUNCTION || !t->subtype) return false;
  const type_node *r = t->subtype;
  return r->code == code;
}

// Not a pure query: it can draw a label for the symbol, so the order in which symbols are first
// named affects label numbers.
SymbolOperand symbol_operand(Front &f, symbol_node *s) {
  IntermediateWriter &w = writer_of(f);
  SymbolOperand o;
  o.named = true;
  o.name = s->name ? s->name->text : "";
  bool function = s->type && s->type->code == T_FUNCTION;
  if (s->storage == SC_STATIC) {
    // Functions with internal linkage get their label when first named.
    if (!s->label) s->label = new_label(f);
    o.value = uint16_t(s->label);
  } else if (s->storage == SC_ALIAS && !(s->flags & SF_FILE_SCOPE)) {
    o.value = w.alias_number;
  }
  if (function) {
    o.flags = name_function;
    if (returns(s, T_DOUBLE)) o.flags = name_function_double;
    // Overrides the plain function flag set above. A structure result and a double result exclude
    // each other, so the order of the two tests does not matter.
    if (returns(s, T_STRUCT) || returns(s, T_UNION)) o.flags = name_function_struct;
  } else {
    o.flags = name_object;
  }
  // The far and alias bits must be added last, since the branches above assign the flags as a
  // whole.
  if ((s->space & SP_CLASS) == SP_FAR) o.flags |= name_far;
  if (s->storage == SC_ALIAS) o.flags |= name_alias;
  if (o.name.size() + 1 > max_text) {
    report_too_long(f, "name", o.name);
    // The error is already reported; the emptied name keeps the operand within the one-byte
    // length.
    o.name.resize(0);
  }
  return o;
}

static void write_symbol(Front &f, symbol_node *s) { writer_of(f).out.symbol(symbol_operand(f, s)); }

// The operand stays unnamed and is identified by its number alone. Address records also pass label
// 0, for addresses that have no symbol.
static void write_label_symbol(Front &f, int label) {
  SymbolOperand o;
  o.value = uint16_t(label);
  writer_of(f).out.symbol(o);
}

// ----- Header -----------------------------------------------------------------------------------

static std::vector<std::string> option_words(const ParserOptions &o) {
  std::vector<std::string> w;
  char b[32];
  if (o.ad) w.push_back("ad");
  // Level 0 is left out, and level 2 becomes the word "a2".
  if (o.a) {
    std::snprintf(b, sizeof b, "a%d", o.a);
    w.push_back(b);
  }
  if (o.c99) w.push_back("c99");
  if (o.cc) w.push_back("cc");
  if (o.cp) w.push_back("cp");
  // Entries are taken from last to first. The comparison covers 8 characters, so any definition
  // that begins with __VERS__ is left out.
  for (int k = o.d.count() - 1; k >= 0; --k)
    if (std::strncmp(o.d.entry(k), "__VERS__", 8) != 0) w.push_back(std::string("d ") + o.d.entry(k));
  if (o.f) w.push_back("f");
  for (int k = o.h.count() - 1; k >= 0; --k) w.push_back(std::string("h ") + o.h.entry(k));
  if (o.m) {
    // At least four hexadecimal digits are written, so a value of 18 gives "m 0x0012".
    std::snprintf(b, sizeof b, "m 0x%04x", unsigned(o.m));
    w.push_back(b);
  }
  if (o.nc) w.push_back("nc");
  if (o.ne) w.push_back("ne");
  if (o.np) w.push_back("np");
  if (o.ns) w.push_back("ns");
  if (o.p) w.push_back("p");
  if (o.rb) w.push_back("rb");
  if (o.sa) w.push_back("sa");
  if (o.s) w.push_back("s");
  if (o.u) w.push_back("u");
  // At most one of the two words is written, and xx wins when both are set.
  if (o.xx) w.push_back("xx");
  else if (o.x) w.push_back("x");
  return w;
}

// Must run before records can be streamed, since the header has to come first in the output.
// Analyser output gets a short header without options or version texts.
void begin_intermediate_file(ParserState &ps) {
  Front &f = *ps.front;
  IntermediateWriter &w = writer_of(f);
  const ParserOptions &o = ps.opt;
  IntermediateHeader h;
  // From here on a flush also empties the record list, and stream_data_records may write early.
  w.started = true;
  if (o.an || o.asp) {
    w.analyser = true;
    h.analyser = true;
    h.magic = analyser_magic;
    h.flags = analyser_second;
    w.out.header(h);
    return;
  }
  // Option xd sets two bits, debug and data only, while x and xx set just the debug bit.
  h.option_bits = uint8_t((o.f ? opt_single_float : 0) | (o.x || o.xx || o.xd ? opt_debug : 0) |
                          (o.xd ? opt_debug_data_only : 0) | (o.fr ? opt_float_regs : 0));
  h.program_name = program_name;
  h.version_text = version_text;
  h.build_date = build_date;
  h.option_words = option_words(o);
  for (const std::string &word : h.option_words)
    if (counted_length(word) > max_text) report_too_long(f, "option word", word);
  w.out.header(h);
}

// ----- Data records -----------------------------------------------------------------------------

static void write_string_chunks(IntermediateWriter &w, const std::string &bytes, bool terminated) {
  // The reader appends a zero byte after every chunk shorter than 255 bytes; text that has no
  // terminator of its own ends in whole chunks and single bytes instead.
  size_t n = bytes.size();
  size_t p = 0;
  if (terminated) {
    // Ends only after a chunk shorter than max_text, because that chunk brings the terminating
    // zero. 300 bytes give chunks of 255 and 45; exactly 255 give a full chunk and then an empty
    // one.
    for (;;) {
      size_t k = std::min<size_t>(n - p, max_text);
      w.out.u8(rec_string);
      w.out.text8(std::string_view(bytes).substr(p, k));
      p += k;
      if (k < max_text) break;
    }
    return;
  }
  // Only full chunks are safe from the added zero, so the rest goes out as one-byte integers: 257
  // bytes give one chunk of 255 and two integers.
  while (n - p >= max_text) {
    w.out.u8(rec_string);
    w.out.text8(std::string_view(bytes).substr(p, max_text));
    p += max_text;
  }
  for (; p < n; ++p) {
    w.out.u8(rec_int);
    w.out.u8(1);
    // The cast keeps a byte such as 0xE9 from being sign-extended to 0xFFFFFFE9 where char is
    // signed.
    w.out.u32(uint8_t(bytes[p]));
  }
}

// The value travels as the 64 bits of a double, low word first, whatever the target size; size
// only states the width wanted. For 1.0 the words are 0 and 0x3FF00000.
static void write_real(IntermediateWriter &w, int size, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  w.out.u8(rec_real);
  w.out.u8(uint32_t(size));
  w.out.u32(uint32_t(bits));
  w.out.u32(uint32_t(bits >> 32));
}

// A label of zero means that the constant has not been referenced yet. Drawing one here is also
// what makes emit_constant_pool write the entry.
static uint16_t pool_label(Front &f, PoolEntry *p) {
  if (!p->label) p->label = new_label(f);
  return uint16_t(p->label);
}

static void write_file_name(Front &f, const std::string *file);

// Turns one queued record into output. The in_object flag set by ObjectStart and cleared by
// ObjectEnd decides how a String between or outside them is written, so records must be handled in
// their queued order.
static void write_data_record(Front &f, DataRecord &r) {
  IntermediateWriter &w = writer_of(f);
  Writer &o = w.out;
  switch (r.kind) {
    case DataRecord::ObjectStart: {
      symbol_node *s = r.sym;
      w.in_object = true;
      // An object without a symbol is named by the record's text and gets alignment code 0.
      if (!s) {
        o.u8(rec_object);
        o.u8(0);
        SymbolOperand so;
        so.named = true;
        so.flags = name_object;
        so.name = r.text;
        o.symbol(so);
        break;
      }
      int align = s->type ? alignment_class(s->type) : 0;
      if (align > 2) align = 2;
      // An object with a nonzero space needs a different record kind, which carries the space word
      // after the alignment.
      if (s->space & 0xFFFF) {
        o.u8(rec_space_object);
        o.u8(uint32_t(align));
        o.u16(s->space & 0xFFFF);
      } else {
        o.u8(rec_object);
        o.u8(uint32_t(align));
      }
      write_symbol(f, s);
      break;
    }
    case DataRecord::Integer:
      o.u8(rec_int);
      o.u8(uint32_t(r.size));
      // The value always takes 32 bits in the file; the size byte before it tells how many belong
      // to the object.
      o.u32(uint32_t(r.value));
      break;
    case DataRecord::Real: write_real(w, r.size, r.real); break;
    case DataRecord::String:
      if (!w.in_object) {
        // File-level assembly text.
        const std::string &t = r.text;
        for (size_t p = 0; p < t.size(); p += max_text) {
          o.u8(rec_asm_text);
          o.text8(std::string_view(t).substr(p, max_text));
        }
        break;
      }
      // A final zero is dropped because the terminated form gets it back from the reader: "ab"
      // plus zero is written as a chunk of "ab". The empty test must come first, as back() needs
      // at least one character.
      if (!r.text.empty() && r.text.back() == '\0')
        write_string_chunks(w, r.text.substr(0, r.text.size() - 1), true);
      else
        write_string_chunks(w, r.text, false);
      break;
    case DataRecord::Zeros:
      o.u8(rec_zeros);
      o.u32(uint32_t(r.size));
      break;
    case DataRecord::Address: {
      o.u8(r.size == 1 ? rec_addr8 : r.size == 2 ? rec_addr16 : rec_addr32);
      int32_t offset = r.offset;
      symbol_node *s = r.sym;
      // Symbols with a place of their own are written by name or label. One without a storage
      // class qualifies only at file scope.
      if (s && (s->storage == SC_STATIC || s->storage == SC_EXTERN || s->storage == SC_ALIAS ||
                (s->storage == SC_NONE && (s->flags & SF_FILE_SCOPE)))) {
        write_symbol(f, s);
      } else if (r.pool) {
        write_label_symbol(f, pool_label(f, r.pool));
        w.pool_use[r.pool].string_use = true;
      } else {
        // With neither such a symbol nor a constant the address is a plain number: label 0 and the
        // sum of offset and symbol value, so a value of 0x100 with offset 4 is written as 0x104.
        if (s) offset += s->value;
        write_label_symbol(f, 0);
      }
      o.u32(uint32_t(offset));
      break;
    }
    // Writes the constants referenced so far. The marks kept in pool_use stop the call at the end
    // of the unit from writing them again.
    case DataRecord::PoolObject: emit_constant_pool(f); break;
    case DataRecord::ObjectEnd:
      w.in_object = false;
      o.u8(rec_end_object);
      break;
    case DataRecord::Public:
    case DataRecord::External: {
      symbol_node *s = r.sym;
      if (!s) break;
      if (r.kind == DataRecord::External && r.text == "_asm") break;
      bool function = s->type && s->type->code == T_FUNCTION;
      // An inline function with a body is expanded where it is called: it has no symbol.
      if (function && (s->space & (SP_FUNCTION | SP_INLINE)) == (SP_FUNCTION | SP_INLINE) &&
          (s->flags & SF_WRITTEN))
        break;
      o.u8(r.kind == DataRecord::Public ? rec_public : rec_extern);
      write_symbol(f, s);
      o.u16(s->space & 0xFFFF);
      // Stays 0 for externals, void, arrays of unknown length and functions that do not return a
      // structure. Testing these cases first also keeps size_of_type from reporting an unknown
      // size for them.
      uint32_t size = 0;
      if (r.kind == DataRecord::Public && s->type) {
        if (function) {
          // For a function the size describes the structure it returns, not the function.
          const type_node *rt = s->type->subtype;
          if (rt && (rt->code == T_STRUCT || rt->code == T_UNION)) size = size_of_type(f, rt);
        } else if (s->type->code != T_VOID && !(s->type->code == T_ARRAY && s->type->count == 0)) {
          size = size_of_type(f, s->type);
        }
      }
      o.u32(size);
      break;
    }
    case DataRecord::Equate: {
      o.u8(rec_equate);
      o.u8(0);
      if (r.sym) {
        write_symbol(f, r.sym);
      } else {
        SymbolOperand so;
        so.named = true;
        so.flags = name_object | name_alias;
        so.name = r.text;
        o.symbol(so);
      }
      o.u32(uint32_t(r.value));
      break;
    }
    case DataRecord::Section: {
      // File name and line go out before the section record. The name is skipped when this file
      // was the last one written.
      if (f.ps && f.ps->current_file) write_file_name(f, &f.ps->current_file->name);
      o.u8(rec_line);
      o.u32(uint32_t(f.position.line));
      o.u8(rec_section);
      o.u16(uint32_t(r.value) & 0xFFFF);
      if (counted_length(r.text) > max_text) {
        report_too_long(f, "section name", r.text);
        // A zero length stands in for the refused name, so the record keeps its form.
        o.u8(0);
      } else {
        o.counted_string(r.text);
      }
      break;
    }
    case DataRecord::SpaceName: {
      o.u8(rec_space_name);
      SymbolOperand so;
      so.named = true;
      so.name = r.text;
      if (so.name.size() + 1 > max_text) {
        report_too_long(f, "space name", r.text);
        so.name.clear();
      }
      o.symbol(so);
      break;
    }
  }
}

// Before the header is written, records stay in the list and records_done remembers how far
// writing got, so a second flush does not repeat them. Once started, the list is emptied.
void flush_data_records(Front &f) {
  IntermediateWriter &w = writer_of(f);
  // After an error the file is not written at all; converting the rest would only repeat
  // messages about the same broken declarations.
  if (w.analyser || (f.ps && f.ps->error_count > 0)) {
    // Analyser output and failed units count the records as handled without writing them.
    w.records_done = f.records.size();
  } else {
    for (; w.records_done < f.records.size(); ++w.records_done) write_data_record(f, f.records[w.records_done]);
  }
  if (w.started) {
    f.records.clear();
    // Both counters are positions in the list just emptied, so they must go back to zero with it.
    // Clearing the block lets streaming resume with the next records.
    w.records_done = 0;
    w.stream_checked = 0;
    w.stream_blocked = false;
  }
}

// Writes queued records early when the result is the same as at a later flush. It is all or
// nothing: a single record that has to wait holds back the whole list, which keeps the order.
void stream_data_records(Front &f) {
  IntermediateWriter &w = writer_of(f);
  if (!w.started || w.stream_blocked) return;
  // Each record is looked at once: the scan goes on from where the last one stopped.
  for (; w.stream_checked < f.records.size(); ++w.stream_checked) {
    const DataRecord &r = f.records[w.stream_checked];
    // A pooled constant draws its label when first written: writing it early would renumber.
    if (r.kind == DataRecord::Section || r.kind == DataRecord::PoolObject ||
        (r.kind == DataRecord::Address && r.pool && !r.pool->label)) {
      // A section takes the current source line when it is written, and a pool record takes the
      // constants labelled by then, so both would change if written early. The block lasts until
      // the next full flush.
      w.stream_blocked = true;
      return;
    }
  }
  flush_data_records(f);
}

// Can be called repeatedly: each entry remembers what was written, so a later call adds only new
// constants and new number formats.
void emit_constant_pool(Front &f) {
  IntermediateWriter &w = writer_of(f);
  Writer &o = w.out;
  for (const std::unique_ptr<PoolEntry> &pe : f.pool) {
    PoolEntry *p = pe.get();
    // Nothing refers to a constant without a label, so it takes no room in the output.
    if (!p->label) continue;
    IntermediateWriter::PoolUse &u = w.pool_use[p];
    if (u.kinds) {
      double v = 0;
      // An entry with fewer than 8 bytes holds no full double and is written as zero.
      if (p->bytes.size() >= 8) std::memcpy(&v, p->bytes.data(), 8);
      static constexpr struct {
        uint8_t kind;
        int size;
        int label_add;
      } kinds[] = {{1, 2, 0}, {2, 2, 2}, {4, 4, 4}, {8, 8, 6}};
      // One constant can be needed in several formats, each an object with its own label at a
      // fixed distance from the first: with label 10, the formats 1, 2, 4 and 8 use 10, 12, 14 and
      // 16.
      for (const auto &k : kinds) {
        if (!(u.kinds & k.kind) || (u.written & k.kind)) continue;
        u.written |= k.kind;
        o.u8(rec_const_object);
        o.u8(k.kind == 8 ? alignment_class(&f.t_double) : alignment_class(&f.t_float));
        o.u16(0);
        write_label_symbol(f, p->label + k.label_add);
        // Going through float rounds the value to single precision before its double bits are
        // written, so 0.1 is stored as about 0.100000001.
        write_real(w, k.size, k.size == 4 ? double(float(v)) : v);
        o.u8(rec_end_object);
      }
      continue;
    }
    // This bit lies outside the format bits 1, 2, 4 and 8, so both kinds of mark fit in one field.
    if (u.written & 0x80) continue;
    u.written |= 0x80;
    o.u8(rec_const_object);
    o.u8(0);
    o.u16(0);
    write_label_symbol(f, p->label);
    // An empty entry is written as a single zero byte, so that its label has storage behind it.
    if (p->bytes.empty()) {
      o.u8(rec_int);
      o.u8(1);
      o.u32(0);
    } else {
      // Written as terminated text, so the reader's added zero closes the constant.
      write_string_chunks(w, p->bytes, true);
    }
    o.u8(rec_end_object);
  }
}

// ----- File names -------------------------------------------------------------------------------

static void write_file_name(Front &f, const std::string *file) {
  IntermediateWriter &w = writer_of(f);
  // Compares the address of the string, not its text: a repeated call with the same string object
  // writes nothing, while an equal text in another object is written again.
  if (!file || file == w.last_file) return;
  // Set before the length check, so a path that is too long is not reported again until another
  // file comes between.
  w.last_file = file;
  // Needs f.ps to be set, unlike the flush above, which also works without it.
  const ParserOptions &opt = f.ps->opt;
  std::string path = *file;
  // Option xf wins over xp when both are set.
  if (opt.xf) {
    path = make_absolute_path(file->c_str());
  } else if (opt.xp) {
    const char *sep = last_path_separator(file->c_str());
    if (sep) {
      // Moves the directory behind the file name with a zero byte between them: "src/a.c" is cut
      // at 4 and becomes "a.c", zero, "src/". A name without a separator is left alone.
      size_t cut = size_t(sep - file->c_str()) + 1;
      path = file->substr(cut);
      path.push_back('\0');
      path += file->substr(0, cut);
    }
  }
  // Checked after the rewriting, since an absolute path or the added zero can make the text longer
  // than the original name.
  if (path.size() + 1 > max_text) {
    report_too_long(f, "path", *file);
    return;
  }
  w.out.u8(rec_file_name);
  SymbolOperand so;
  so.named = true;
  so.name = path;
  w.out.symbol(so);
}

void writer_file_name(Front &f, const std::string *file) { write_file_name(f, file); }

// ----- The unit ---------------------------------------------------------------------------------

void finish_intermediate_file(ParserState &ps) {
  Front &f = *ps.front;
  IntermediateWriter &w = writer_of(f);
  // The records must go first: writing them can draw labels for constants, and the pool below
  // writes only labelled ones.
  flush_data_records(f);
  emit_debug_unit_end(f);
  if (!w.analyser && ps.error_count == 0) emit_constant_pool(f);
  ps.output = std::move(w.out.bytes());
  // A moved-from container has no guaranteed contents, so it is cleared to leave the writer empty.
  w.out.bytes().clear();
}
