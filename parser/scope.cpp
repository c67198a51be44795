// Symbols and scopes: making and finding symbols in scope lists, returning runs of them to the
// free list, the built-in space modifiers, label numbers, and the end-of-unit pass over the
// file-scope symbols.
#include "front.h"

// Makes symbols, links them at the head of singly linked lists, and takes them back onto a free
// list that is drained before new storage is drawn. Because lists run newest first, a lookup meets
// a newer symbol before an older one of the same name. The pass at the unit's end reverses that
// order: it writes storage for file-scope objects, then reports names used but not declared, then
// adds the public and external records. The SF_WRITTEN flag is shared between these steps and
// keeps an object from being laid out twice.
symbol_node *new_symbol(Front &f, symbol_node **list, const Name *name, int storage,
                        type_node *type) {
  symbol_node *s;
  if (f.free_symbols) {
    s = f.free_symbols;
    // The free list is threaded through next, so its head has to move on before the node is reset
    // and the link is lost.
    f.free_symbols = s->next;
    *s = symbol_node{};
  } else {
    s = f.symbol_store.take();
  }
  s->name = name;
  s->storage = storage;
  s->type = type;
  s->line = f.ps ? current_line(*f.ps) : 0;
  s->declared_stamp = f.assign_stamp;
  if (name) const_cast<Name *>(name)->declared = true;
  if (list) {
    s->next = *list;
    *list = s;
  }
  return s;
}

// Names are compared by pointer, so name has to be the interned one. The walk ends before stop,
// which lets a caller search just the symbols added since a scope opened; a null stop searches the
// whole list.
symbol_node *find_symbol(const Name *name, symbol_node *list, symbol_node *stop) {
  if (!name || !name->declared) return nullptr;  // never declared: nothing to walk
  for (symbol_node *s = list; s && s != stop; s = s->next) {
    if (s->name == name && !(s->flags & SF_HIDDEN)) return s;
  }
  return nullptr;
}

// stop has to be on the list or null, since *list is set to it regardless. Pointers still held to
// the released nodes will see them reused by a later new_symbol.
symbol_node *release_symbols(Front &f, symbol_node **list, symbol_node *stop) {
  symbol_node *s = *list;
  while (s && s != stop) {
    symbol_node *next = s->next;
    s->next = f.free_symbols;
    f.free_symbols = s;
    s = next;
  }
  *list = stop;
  return stop;
}

// Numbers go up in steps of two: after 10 come 12 and 14. Statement labels are kept in 16 bits, so
// 65534 + 2 is reported.
int new_label(Front &f) {
  f.label_counter += 2;
  if (f.label_counter > 0xFFFF) report(f, "file too large for label information");
  return f.label_counter;
}

struct BuiltinSpace {
  const char *name;
  unsigned bits;
};

static constexpr BuiltinSpace builtin_spaces[] = {
    {"tiny", SP_TINY},       {"near", SP_NEAR},     {"far", SP_FAR},
    {"nostack", SP_NOSTACK}, {"inline", SP_INLINE}, {"packed", SP_PACKED},
};

// Has to run before an '@' word is parsed: parse_space_modifier searches this list and would
// otherwise enter "near" as a new user modifier.
void register_space_modifiers(Front &f) {
  for (const BuiltinSpace &b : builtin_spaces) {
    const Name *n = intern_name(f, b.name, int(std::char_traits<char>::length(b.name)));
    symbol_node *s = new_symbol(f, &f.space_modifiers, n, SC_SPACE, nullptr);
    s->space = b.bits;
  }
  if (f.opt.f) f.t_double.code = T_FLOAT;  // every double is single precision
}

static bool is_function(const symbol_node *s) { return s->type && s->type->code == T_FUNCTION; }

// Moves the next pending size-1 object behind an odd-sized one, so that the odd byte is used.
static symbol_node *pending_byte_object(Front &f, symbol_node *after) {
  for (symbol_node *s = after; s; s = s->next) {
    if (!(s->flags & SF_FILE_SCOPE) || (s->flags & SF_WRITTEN) || is_function(s)) continue;
    if (s->storage != SC_NONE && s->storage != SC_STATIC) continue;
    if (s->storage == SC_STATIC && !(s->flags & SF_USED) && !f.opt.ku) continue;
    if (s->type && s->type->code != T_ARRAY && s->type->code != T_VOID &&
        size_of_type(f, s->type) == 1)
      return s;
  }
  return nullptr;
}

static uint32_t write_uninitialized(Front &f, symbol_node *s) {
  uint32_t size = s->type && s->type->code != T_VOID ? size_of_type(f, s->type) : 0;
  add_record(f, DataRecord::ObjectStart, 0, s->label, s->name ? s->name->text : "");
  // The symbol goes on the ObjectStart record, so this has to come before the next add_record.
  f.records.back().sym = s;
  add_record(f, DataRecord::Zeros, int(size));
  add_record(f, DataRecord::ObjectEnd);
  s->flags |= SF_WRITTEN;
  f.written_size += size;
  return size;
}

void check_unit_end(Front &f, int at_end) {
  // at the end of the unit there is no current token: the record is cleared, so the
  // messages carry no column and none of them hides another
  if (at_end) {
    f.position = Position{};
    if (f.ps) f.ps->position = nullptr;
  }
  // file-scope symbols are listed newest first; storage is written in declaration order
  std::vector<symbol_node *> order;
  for (symbol_node *s = f.globals; s; s = s->next) order.push_back(s);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    symbol_node *s = *it;
    if (!(s->flags & SF_FILE_SCOPE) || (s->flags & SF_WRITTEN)) continue;
    if (s->storage != SC_NONE && s->storage != SC_STATIC) continue;
    if (s->flags & SF_UNDECLARED) continue;
    if (is_function(s)) {
      if (at_end && (s->flags & SF_USED) && s->storage == SC_STATIC)
        report_name(f, "static function %.*s undefined", s->name);
      continue;
    }
    if (s->type && s->type->code == T_ARRAY && s->type->count == 0) {
      // Setting the count to 1 keeps the linkage pass below from reporting the same array again.
      report_name(f, "array size unknown %.*s", s->name);
      s->type->count = 1;
      s->flags |= SF_WRITTEN;
      continue;
    }
    if (at_end && s->storage == SC_STATIC && !(s->flags & SF_USED) && !f.opt.ku) continue;
    uint32_t size = write_uninitialized(f, s);
    // A total of 4 plus a 3-byte object gives 7; a pending one-byte object written next makes it
    // 8.
    if ((f.written_size & 1) && size != 0) {
      if (symbol_node *b = pending_byte_object(f, f.globals)) write_uninitialized(f, b);
    }
  }
  if (!at_end) return;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    symbol_node *s = *it;
    if ((s->flags & SF_UNDECLARED) && (s->flags & SF_USED)) {
      Position p;
      p.kind = 1;
      p.line = int32_t(s->use_line);
      p.column = s->use_column;
      p.width = s->name ? s->name->length() : 0;
      f.position = p;
      if (f.ps) f.ps->position = &f.position;
      report_name(f, "%.*s undefined", s->name);
      f.position = Position{};
      if (f.ps) f.ps->position = nullptr;
    }
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    symbol_node *s = *it;
    if (!(s->flags & SF_FILE_SCOPE) || (s->flags & SF_UNDECLARED)) continue;
    const std::string name = s->name ? s->name->text : "";
    // The count tells whether a branch below added a record; without it the symbol could be put on
    // an earlier symbol's record.
    size_t before = f.records.size();
    if (s->storage == SC_EXTERN) {
      if (is_function(s) && (s->flags & SF_WRITTEN)) add_record(f, DataRecord::Public, 0, 0, name);
      else if (s->flags & SF_USED) add_record(f, DataRecord::External, 0, 0, name);
    } else if (s->storage == SC_NONE) {
      if (s->type && s->type->code == T_ARRAY && s->type->count == 0)
        report_name(f, "array %.*s size unknown", s->name);
      else if (!is_function(s) || (s->flags & SF_WRITTEN))
        add_record(f, DataRecord::Public, 0, 0, name);
      else if (s->flags & SF_USED)
        add_record(f, DataRecord::External, 0, 0, name);
    }
    if (f.records.size() > before) f.records.back().sym = s;
  }
}
