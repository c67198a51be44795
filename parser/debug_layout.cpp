// The .debug contents written by kyparse with -x: modules, functions, name blocks, aux
// sequences, structure descriptors and entry lists, carried as data records of the
// intermediate file (labels, 32-bit addresses, integers, strings). Offsets inside .debug are
// always label references, never plain integers: the linker rebases them.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "formats/debug_info.h"
#include "parser/preprocessor.h"
#include "parser/statements.h"
#include "parser/writer.h"

using namespace ifile;

namespace {

using Module = IntermediateWriter::DebugModule;

// The storage classes and the language byte are the debug format's own.
using debuginfo::lang_c;
using debuginfo::sc_static;
using debuginfo::sc_argument;
using debuginfo::sc_auto;
using debuginfo::sc_register;
using debuginfo::sc_register_arg;
using debuginfo::sc_global;
using debuginfo::sc_argument_in_reg;
using debuginfo::sc_absolute;
using debuginfo::sc_member;
using debuginfo::sc_struct_tag;
using debuginfo::sc_union_tag;
using debuginfo::sc_enum_member;
using debuginfo::sc_enum_tag;
using debuginfo::sc_typedef;
using debuginfo::sc_register_arg_in_reg;
using debuginfo::sc_label;

// The base code of a C label's type word.
constexpr uint32_t base_label = 88;

Writer &out(Front &f) { return writer_of(f).out; }

void def_label(Front &f, int label) {
  Writer &o = out(f);
  o.u8(rec_debug_label);
  o.u8(0);
  SymbolOperand s;
  s.value = uint16_t(label);
  o.symbol(s);
}

// A u32 holding the .debug offset of a label (0 for none).
void addr(Front &f, int label) {
  Writer &o = out(f);
  o.u8(rec_addr32);
  SymbolOperand s;
  s.value = uint16_t(label);
  o.symbol(s);
  o.u32(0);
}

void word(Front &f, uint32_t v) {
  Writer &o = out(f);
  o.u8(rec_int);
  o.u8(4);
  o.u32(v);
}

void byte(Front &f, uint32_t v) {
  Writer &o = out(f);
  o.u8(rec_int);
  o.u8(1);
  o.u32(v & 0xFF);
}

// A NUL-terminated text: the code generator adds the zero byte after the last chunk.
void text(Front &f, const std::string &t) {
  Writer &o = out(f);
  size_t p = 0;
  for (;;) {
    size_t k = std::min<size_t>(t.size() - p, max_text);
    o.u8(rec_string);
    o.text8(std::string_view(t).substr(p, k));
    p += k;
    if (k < max_text) break;
  }
}

std::string debug_path(Front &f, const std::string &file) {
  const ParserOptions &opt = f.ps->opt;
  if (opt.xf) return make_absolute_path(file.c_str());
  if (opt.xp) return base_name(file);
  return file;
}

uint32_t line_count(Front &f, const std::string *file) {
  for (SourceFile *s = f.ps->files; s; s = s->next)
    if (&s->name == file || s->name == *file) return uint32_t(s->line);
  return 0;
}

Module &module_for(Front &f, const std::string *file) {
  IntermediateWriter &w = writer_of(f);
  for (auto &m : w.modules)
    if (m->file == file && !m->closed) return *m;
  auto m = std::make_unique<Module>();
  m->file = file;
  m->label = uint16_t(new_label(f));
  m->next = uint16_t(new_label(f));
  Writer &o = out(f);
  std::string path = file ? debug_path(f, *file) : std::string();
  o.u8(rec_debug_file);
  o.u8(0);
  SymbolOperand s;
  s.named = true;
  if (path.size() + 1 > max_text) report(f, "path too long for the intermediate file");
  s.name = path.size() + 1 <= max_text ? path : std::string();
  o.symbol(s);
  int path_label = new_label(f);
  def_label(f, m->label);
  addr(f, path_label);
  addr(f, m->next);
  def_label(f, path_label);
  text(f, path);
  byte(f, lang_c);
  w.modules.push_back(std::move(m));
  return *w.modules.back();
}

// ----- Types ------------------------------------------------------------------------------------

uint8_t base_code(Front &f, const type_node *t) {
  if (!t) return 0;
  if (t->code == T_ENUM) {
    const type_node *u = t->subtype;
    uint32_t size = u ? size_of_type(f, u) : 4;
    if (size == 1) return 75;
    if (size == 2) return 76;
    return u && (u->code == T_LONG || u->code == T_ULONG) ? 78 : 77;
  }
  switch (t->code) {
    case T_CHAR: return 8;
    case T_UCHAR: return 10;
    case 0x12:
    case T_CHARBF: return 11;
    case T_SHORT: return 16;
    case T_USHORT: return 17;
    case 0x22:
    case T_SHORTBF: return 18;
    case T_INT: return 24;
    case T_UINT: return 26;
    case 0x32:
    case T_INTBF:
    case 0x42:
    case T_LONGBF: return 34;
    case T_LONG: return 32;
    case T_ULONG: return 33;
    case T_FLOAT: return 40;
    case T_DOUBLE: return 41;
    case T_STRUCT: return 72;
    case T_UNION: return 73;
    case T_VOID: return 80;
    default: return 0;
  }
}

struct TypeDescription {
  uint32_t type_word = 0;
  int aux_label = 0;  // 0: no aux sequence
};

TypeDescription describe_type(Front &f, Module &m, const type_node *t, unsigned space);

void name_block(Front &f, Module &m, symbol_node *s, uint8_t storage, TypeDescription *td,
                int *name_label, bool has_home, uint32_t home);

// The DebugStruct of a structure, union or enumeration, written once per module.
int describe_struct(Front &f, Module &m, const type_node *t) {
  auto found = m.descriptors.find(t);
  if (found != m.descriptors.end()) {
    addr(f, found->second);
    return found->second;
  }
  int d = new_label(f);
  m.descriptors[t] = uint16_t(d);
  addr(f, d);  // the aux word: the descriptor's offset
  bool is_enum = t->code == T_ENUM;
  struct Member {
    symbol_node *s;
    int name;
    TypeDescription td;
  };
  std::vector<Member> members;
  std::vector<symbol_node *> list;
  if (is_enum) {
    // Enumerators stand in their scope's list, newest first, with the enumeration as type.
    for (symbol_node *s = f.globals; s; s = s->next)
      if (s->storage == SC_ENUMERATOR && s->type == t) list.push_back(s);
    if (f.function)
      for (statement_node *b = f.function->blocks; b; b = b->next_block)
        for (symbol_node *s = b->locals; s; s = s->next)
          if (s->storage == SC_ENUMERATOR && s->type == t) list.push_back(s);
    std::reverse(list.begin(), list.end());
  } else {
    for (symbol_node *s = t->members; s; s = s->next) list.push_back(s);
  }
  for (symbol_node *s : list) {
    if (!s->name) continue;
    Member mb{s, 0, {}};
    if (is_enum) {
      name_block(f, m, s, sc_enum_member, nullptr, &mb.name, false, 0);
    } else {
      name_block(f, m, s, sc_member, &mb.td, &mb.name, false, 0);
    }
    members.push_back(mb);
  }
  int tag = 0;
  const symbol_node *tag_sym = t->tag;
  auto known = tag_sym ? m.tags.find(tag_sym) : m.tags.end();
  if (known != m.tags.end()) {
    tag = known->second;
  } else {
    tag = new_label(f);
    if (tag_sym) m.tags[tag_sym] = uint16_t(tag);
    def_label(f, tag);
    text(f, tag_sym && tag_sym->name ? tag_sym->name->text : std::string());
    byte(f, is_enum ? sc_enum_tag : t->code == T_UNION ? sc_union_tag : sc_struct_tag);
  }
  def_label(f, d);
  addr(f, tag);
  for (const Member &mb : members) {
    addr(f, mb.name);
    if (is_enum) {
      word(f, uint32_t(mb.s->value));
      word(f, base_code(f, t));
      word(f, 0);
    } else {
      word(f, uint32_t(mb.s->value));
      word(f, mb.td.type_word);
      if (mb.td.aux_label) addr(f, mb.td.aux_label);
      else word(f, 0);
    }
  }
  word(f, 0);
  if (!is_enum) word(f, size_of_type(f, t));
  return d;
}

// The type word, and the aux sequence written right here (space word, one word per pointer,
// function or array level, then the base word).
TypeDescription describe_type(Front &f, Module &m, const type_node *t, unsigned space) {
  TypeDescription d;
  std::vector<std::pair<int, uint32_t>> levels;  // code, aux word
  const type_node *b = t;
  while (b && (b->code == T_POINTER || b->code == T_FUNCTION || b->code == T_ARRAY)) {
    if (b->code == T_POINTER) levels.push_back({1, b->space & 0xFFFF});
    else if (b->code == T_FUNCTION) levels.push_back({2, 0});
    else levels.push_back({3, b->count});
    b = b->subtype;
  }
  if (levels.size() > 12) {
    report(f, "type too complex for debug");
    levels.resize(12);
  }
  for (size_t i = 0; i < levels.size(); ++i)
    d.type_word |= uint32_t(levels[i].first) << (30 - 2 * i);
  uint8_t code = base_code(f, b);
  d.type_word |= code;
  bool bit_field = b && is_bitfield_code(b->code);
  bool aggregate = b && (b->code == T_STRUCT || b->code == T_UNION || b->code == T_ENUM);
  bool need = !levels.empty() || bit_field || aggregate || (space & 0xFFFF) != 0;
  if (!need) return d;
  d.aux_label = new_label(f);
  def_label(f, d.aux_label);
  word(f, space & 0xFFFF);
  for (const auto &l : levels) word(f, l.second);
  if (bit_field) word(f, uint32_t(b->bit_offset) * 256 + uint32_t(b->bit_width));
  if (aggregate) describe_struct(f, m, b);
  return d;
}

// Name block: the text, its NUL and the class byte (a home offset for register arguments),
// then the aux sequence of its type.
void name_block(Front &f, Module &m, symbol_node *s, uint8_t storage, TypeDescription *td,
                int *name_label, bool has_home, uint32_t home) {
  *name_label = new_label(f);
  def_label(f, *name_label);
  text(f, s->name ? s->name->text : std::string());
  byte(f, storage);
  if (has_home) word(f, home);
  if (td) {
    bool reg = s->storage == SC_REGISTER || s->storage == SC_REGISTER_PARAMETER || s->storage == SC_REG_COPY;
    *td = describe_type(f, m, s->type, reg ? 0 : s->space);
  }
}

// ----- Names ------------------------------------------------------------------------------------

struct Entry {
  symbol_node *s;
  uint8_t storage;
  int name = 0;
  TypeDescription td;
  bool has_home = false;
  uint32_t home = 0;
  int code_label = 0;  // a C label: the label of its statement in the code
};

bool describable(Front &f, const symbol_node *s) {
  if (!s || !s->name || s->name->text.empty() || s->name->text[0] == '.') return false;
  if (s->flags & (SF_HIDDEN | SF_UNDECLARED)) return false;
  if (s->flags & SF_REG_COPY) return false;
  if (s->storage == SC_EXTERN || s->storage == SC_TAG || s->storage == SC_SPACE ||
      s->storage == SC_LABEL || s->storage == SC_MEMBER || s->storage == SC_ENUMERATOR)
    return false;
  if (s->storage == SC_TYPEDEF) return f.opt.xx != 0;
  if (s->type && s->type->code == T_FUNCTION) return false;
  return true;
}

// A nostack function keeps these classes too: the code generator of this target gives every
// function a stack frame, so the static-frame classes (their values based on the area symbol
// "name.L", which nothing would define) would describe places that do not exist.
uint8_t storage_class(Front &f, const symbol_node *s, bool *has_home, uint32_t *home) {
  (void)f;
  int reg = s->space >= 1 && s->space <= 7 ? int(s->space) : 0;
  switch (s->storage) {
    case SC_STATIC: return sc_static;
    case SC_ALIAS: return sc_absolute;
    case SC_TYPEDEF: return sc_typedef;
    case SC_AUTO:
    case SC_PARAMETER_ALIAS: return sc_auto;
    case SC_REGISTER: return reg ? sc_register : sc_auto;
    case SC_PARAMETER: return (s->flags & SF_IN_ARG_REGISTER) ? sc_argument_in_reg : sc_argument;
    case SC_REGISTER_PARAMETER:
      *has_home = true;
      *home = uint32_t(s->value < 0 ? -s->value : s->value);
      return (s->flags & SF_IN_ARG_REGISTER) ? sc_register_arg_in_reg : sc_register_arg;
    case SC_NONE: return (s->flags & SF_FILE_SCOPE) ? sc_global : sc_auto;
    default: return sc_auto;
  }
}

void entry_value(Front &f, const Entry &e) {
  symbol_node *s = e.s;
  switch (e.storage) {
    case sc_static:
    case sc_global:
    case sc_absolute: {
      Writer &o = out(f);
      o.u8(rec_addr32);
      o.symbol(symbol_operand(f, s));
      o.u32(0);
      return;
    }
    case sc_register:
    case sc_register_arg:
    case sc_register_arg_in_reg: word(f, uint32_t(s->space + 4)); return;
    case sc_typedef: word(f, 0); return;
    case sc_label: addr(f, e.code_label); return;
    default: word(f, uint32_t(s->value < 0 ? -s->value : s->value)); return;
  }
}

// Name blocks of every entry, then (at the list label) the DebugEntry list and its 0 word.
void write_list(Front &f, Module &m, std::vector<Entry> &entries, int list_label) {
  for (Entry &e : entries) {
    if (e.storage == sc_label) {
      // A label has no aux sequence: its type word is the label code alone.
      name_block(f, m, e.s, e.storage, nullptr, &e.name, false, 0);
      e.td = TypeDescription{base_label, 0};
      continue;
    }
    name_block(f, m, e.s, e.storage, &e.td, &e.name, e.has_home, e.home);
  }
  def_label(f, list_label);
  for (const Entry &e : entries) {
    addr(f, e.name);
    entry_value(f, e);
    word(f, e.td.type_word);
    if (e.td.aux_label) addr(f, e.td.aux_label);
    else word(f, 0);
  }
  word(f, 0);
}

std::vector<Entry> function_names(Front &f, FunctionState &fn) {
  std::vector<Entry> list;
  std::unordered_set<const symbol_node *> seen;
  for (statement_node *b = fn.blocks; b; b = b->next_block) {
    for (symbol_node *s = b->locals; s; s = s->next) {
      if (!seen.insert(s).second || !describable(f, s)) continue;
      // Automatic variables are described once they have a place.
      if ((s->storage == SC_AUTO || s->storage == SC_NONE) && !(s->flags & SF_ALLOCATED)) continue;
      Entry e{s, 0, 0, {}, false, 0};
      e.storage = storage_class(f, s, &e.has_home, &e.home);
      list.push_back(e);
    }
  }
  // Parameters that are not in a block's list (a body without own locals keeps them too).
  for (symbol_node *p : fn.params) {
    if (!p || !seen.insert(p).second || !describable(f, p)) continue;
    Entry e{p, 0, 0, {}, false, 0};
    e.storage = storage_class(f, p, &e.has_home, &e.home);
    list.push_back(e);
  }
  return list;
}

// -xx: the function's C labels, in the order they were met. Only labels a statement carries
// (a goto to a label that was never defined has no address), never the parser's own.
void add_labels(FunctionState &fn, std::vector<Entry> &list) {
  std::vector<Entry> labels;
  for (symbol_node *l = fn.labels; l; l = l->next) {
    if (!(l->flags & SF_LABEL_DEFINED) || !l->name || l->name->text.empty() || l->name->text[0] == '.')
      continue;
    auto *st = static_cast<const statement_node *>(l->data);
    if (!st || !st->label) continue;
    Entry e{l, sc_label, 0, {}, false, 0};
    e.code_label = st->label;
    labels.push_back(e);
  }
  list.insert(list.end(), labels.rbegin(), labels.rend());
}

// One used-name record per name carrying the mark (the function's globals, then its scopes'
// names for the first mark), then the count word. Each written name loses both marks. Names
// the parser made itself (a leading '.'), register copies and "_asm" are not the program's.
void write_used_names(Front &f, FunctionState &fn, uint32_t mark) {
  uint32_t count = 0;
  auto emit = [&](symbol_node *s) {
    if (!s || !(s->flags & mark)) return;
    s->flags &= ~(uint32_t(SF_USE_FIRST) | uint32_t(SF_USE_SECOND));
    if (!s->name || s->name->text.empty() || s->name->text[0] == '.' || s->name->text == "_asm") return;
    if (s->flags & SF_REG_COPY) return;
    if (s->name->text.size() > max_text) {
      report(f, "name too long for the intermediate file");
      return;
    }
    Writer &o = out(f);
    o.u8(rec_used_name);
    o.text8(s->name->text);
    ++count;
  };
  for (symbol_node *g : fn.used_globals) emit(g);
  if (mark == SF_USE_FIRST) {
    for (symbol_node *p : fn.params) emit(p);
    for (statement_node *b = fn.blocks; b; b = b->next_block)
      for (symbol_node *s = b->locals; s; s = s->next) emit(s);
  }
  word(f, count);
}

}  // namespace

void emit_debug_function(Front &f, FunctionState &fn) {
  const ParserOptions &opt = f.ps->opt;
  if (!(opt.x || opt.xx) || opt.xd || f.ps->error_count) return;
  Module &m = module_for(f, fn.file);
  symbol_node *fs = fn.function;
  // The function's name block, with the aux sequence of its return type.
  int name = new_label(f);
  def_label(f, name);
  text(f, fs->name ? fs->name->text : std::string());
  byte(f, fs->storage == SC_STATIC ? sc_static : sc_global);
  TypeDescription rt = describe_type(f, m, fn.return_type, 0);
  Writer &o = out(f);
  o.u8(rec_debug_function);
  o.u8(0);
  SymbolOperand s;
  s.named = true;
  s.name = (fn.file ? debug_path(f, *fn.file) : std::string()) + "~" + (fs->name ? fs->name->text : "");
  if (s.name.size() + 1 > max_text) {
    // The code generator names the function's debug table by this text: never cut it.
    report(f, "path and function name too long for the intermediate file");
    s.name.clear();
  }
  o.symbol(s);
  int here = m.next;
  m.next = uint16_t(new_label(f));
  def_label(f, here);
  addr(f, m.next);
  addr(f, m.label);
  addr(f, name);
  word(f, fn.first_line);
  word(f, fn.last_line);
  word(f, rt.type_word);
  // The aux offset is an offset into .debug like every other: a label reference.
  addr(f, rt.aux_label);
  std::vector<Entry> names = function_names(f, fn);
  if (opt.xx) add_labels(fn, names);
  int used = new_label(f);
  if (!names.empty()) {
    int list = new_label(f);
    addr(f, list);
    addr(f, used);
    write_list(f, m, names, list);
  } else {
    word(f, 0);
    addr(f, used);
  }
  // The two used-name groups, each closed by its count word.
  def_label(f, used);
  write_used_names(f, fn, SF_USE_FIRST);
  write_used_names(f, fn, SF_USE_SECOND);
}

void note_file_symbol(Front &f, symbol_node *s) {
  const ParserOptions &opt = f.ps->opt;
  if (!(opt.x || opt.xx || opt.xd) || !s || !f.ps->current_file) return;
  if (s->storage == SC_EXTERN || (s->type && s->type->code == T_FUNCTION)) return;
  writer_of(f).symbol_file.emplace(s, &f.ps->current_file->name);
}

void emit_debug_unit_end(Front &f) {
  const ParserOptions &opt = f.ps->opt;
  if (!(opt.x || opt.xx || opt.xd) || f.ps->error_count) return;
  IntermediateWriter &w = writer_of(f);
  const std::string *main_file = f.ps->files ? &f.ps->files->name : nullptr;
  // File-scope names, each in the module of the file that declared it (the main file's when
  // the declaration was not noted, as for a name used without any declaration).
  std::unordered_map<const std::string *, std::vector<Entry>> globals;
  std::vector<symbol_node *> order;
  for (symbol_node *s = f.globals; s; s = s->next) order.push_back(s);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    symbol_node *s = *it;
    if (!(s->flags & SF_FILE_SCOPE) || !describable(f, s)) continue;
    if (s->storage == SC_STATIC && !(s->flags & SF_USED) && !opt.ku) continue;
    if (s->storage == SC_ALIAS && opt.xu && !(s->flags & SF_USED)) continue;
    Entry e{s, 0, 0, {}, false, 0};
    e.storage = storage_class(f, s, &e.has_home, &e.home);
    auto noted = w.symbol_file.find(s);
    globals[noted != w.symbol_file.end() ? noted->second : main_file].push_back(e);
  }
  // Files with names to describe and no module yet open theirs now, in the order they were read.
  std::unordered_set<const std::string *> open;
  for (auto &m : w.modules)
    if (!m->closed) open.insert(m->file);
  for (SourceFile *sf = f.ps->files; sf; sf = sf->next)
    if (globals.count(&sf->name) && !open.count(&sf->name)) module_for(f, &sf->name);
  for (size_t i = 0; i < w.modules.size(); ++i) {
    Module &m = *w.modules[i];
    if (m.closed) continue;
    // The closing record: next 0, module, name 0, lines 1 to the file's count, type and aux 0,
    // then the file-scope list.
    def_label(f, m.next);
    word(f, 0);
    addr(f, m.label);
    word(f, 0);
    word(f, 1);
    word(f, m.file ? line_count(f, m.file) : 0);
    word(f, 0);
    word(f, 0);
    auto mine = globals.find(m.file);
    if (mine != globals.end() && !mine->second.empty()) {
      int list = new_label(f);
      addr(f, list);
      write_list(f, m, mine->second, list);
      globals.erase(mine);  // a file read twice has two modules: its names go in the first
    } else {
      word(f, 0);
    }
    m.closed = true;
  }
  // -xx: every macro expanded in the unit, as a used name and the text of its body's first token.
  if (opt.xx) {
    for (const UsedMacro &um : take_used_macros(*f.ps)) {
      std::string used = "#" + um.name;
      if (used.size() > max_text) {
        report(f, "name too long for the intermediate file");
        continue;
      }
      Writer &o = out(f);
      o.u8(rec_used_name);
      o.text8(used);
      text(f, um.first_token);
    }
  }
}
