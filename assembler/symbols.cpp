// The symbol table: one list in bucket runs (the object's symbol order) with a hash index.
#include <algorithm>
#include <bit>
#include <cstring>

#include "assembler/core.h"

namespace {

// Stores symbols once and reaches them in two ways: by name through a hash index with a cache for
// short names, and in object order through buckets. lookup_symbol finds or creates; the index,
// cache and buckets only point into the storage, so its elements must never move. number_symbols
// uses the bucket order to settle sections, aliases and object numbers once values are final.
// reset_symbols then starts a new table for the next source and carries over the option symbols,
// which apply_definition makes, and the registers.
uint8_t bucket_of(std::string_view name) {
  unsigned h = 0;
  // Only the last three characters count, since a fourth would be multiplied by 512 and vanish in
  // the mask. "ab" gives 97 * 8 + 98 = 874, masked 106. The result decides the object's symbol
  // order.
  for (unsigned char c : name) h = (h * 8 + c) & 0xFF;
  return uint8_t(h);
}

uint64_t index_hash(std::string_view name, bool numeric_local, uint32_t scope) {
  uint64_t h = std::hash<std::string_view>{}(name);
  // The scope is mixed in so that equal numeric names of different scopes spread out. Adding 1
  // keeps scope 0 from leaving the hash unchanged.
  if (numeric_local) h ^= (uint64_t(scope) + 1) * 0x9E3779B97F4A7C15ull;
  return h;
}

bool same_key(const AsmSymbol *s, std::string_view name, bool numeric_local, uint32_t scope) {
  return s->name == name && (!numeric_local || s->scope == scope);
}

// Adds without looking for an equal key, so the caller must have searched first. The index stays
// at most half full, which guarantees the empty slot that ends each probe: 1024 slots take 512
// symbols, and the next one doubles them.
void index_insert(SymbolTable &t, uint64_t hash, AsmSymbol *s) {
  if ((t.slots_used + 1) * 2 > t.slots.size()) {
    std::vector<SymbolTable::Slot> old = std::move(t.slots);
    t.slots.assign(old.empty() ? 1024 : old.size() * 2, SymbolTable::Slot{});
    // The short-name cache grows with the index, at least two entries per symbol: a fixed
    // size large enough for the largest source cost a small one more than its assembly
    // (every page of it touched at the start of every run).
    t.short_names.assign(t.slots.size(), SymbolTable::ShortName{});
    // Leaves just the top bits of the product as the cache index: 1024 entries give a shift of 54
    // and thus 10 bits. The size must be a power of two.
    t.short_shift = 64 - std::countr_zero(t.short_names.size());
    const size_t mask = t.slots.size() - 1;
    for (const SymbolTable::Slot &o : old) {
      if (!o.symbol) continue;
      size_t i = size_t(o.hash) & mask;
      while (t.slots[i].symbol) i = (i + 1) & mask;
      // The stored hash places the symbol again without reading its name.
      t.slots[i] = o;
    }
  }
  const size_t mask = t.slots.size() - 1;
  size_t i = size_t(hash) & mask;
  while (t.slots[i].symbol) i = (i + 1) & mask;
  t.slots[i] = {hash, s};
  ++t.slots_used;
}

// The first empty slot ends the search. This holds because single symbols are never taken out of
// the index.
AsmSymbol *index_find(const SymbolTable &t, std::string_view name, bool numeric_local, uint32_t scope) {
  if (t.slots.empty()) return nullptr;
  const uint64_t hash = index_hash(name, numeric_local, scope);
  const size_t mask = t.slots.size() - 1;
  for (size_t i = size_t(hash) & mask; t.slots[i].symbol; i = (i + 1) & mask)
    if (t.slots[i].hash == hash && same_key(t.slots[i].symbol, name, numeric_local, scope)) return t.slots[i].symbol;
  return nullptr;
}

AsmSymbol *create_symbol(AsmState &as, std::string_view name, bool numeric_local) {
  SymbolTable &t = as.symbols;
  if (t.buckets.empty()) t.buckets.resize(256);
  t.storage.emplace_back();
  AsmSymbol *s = &t.storage.back();
  s->name.assign(name);
  s->bucket = bucket_of(name);
  // Exactly one symbol of a bucket carries this mark, the newest; the previous holder loses it
  // below.
  s->kind = symk_bucket_last;
  // True for symbols created after number_symbols has run.
  s->late = as.symbols_numbered;
  if (numeric_local) {
    s->kind |= symk_numeric_local;
    s->scope = as.local_scope;
  }
  auto &run = t.buckets[s->bucket];
  // A bucket enters the order when its first symbol arrives, and keeps that place.
  if (run.empty()) t.bucket_order.push_back(s->bucket);
  else run.back()->kind &= uint16_t(~symk_bucket_last);
  run.push_back(s);
  index_insert(t, index_hash(name, numeric_local, s->scope), s);
  return s;
}

}  // namespace

AsmSymbol *find_symbol(AsmState &as, std::string_view name) {
  SymbolTable &t = as.symbols;
  // These bypass the cache, whose key has no room for the scope.
  if (is_numeric_local_name(name)) return index_find(t, name, true, as.local_scope);
  SymbolTable::ShortName *slot = nullptr;
  uint64_t key = 0;
  if (!name.empty() && name.size() <= 8 && !t.short_names.empty()) {
    // Names hold no NUL, so the zero padding keeps "r1" and "r1\0" apart.
    std::memcpy(&key, name.data(), name.size());
    slot = &t.short_names[size_t((key * 0x9E3779B97F4A7C15ull) >> t.short_shift)];
    if (slot->key == key) return slot->symbol;
  }
  AsmSymbol *found = index_find(t, name, false, 0);
  // Only hits are cached. A remembered miss would hide the symbol once create_symbol adds it,
  // since that does not touch the cache.
  if (found && slot) *slot = {key, found};
  return found;
}

AsmSymbol *lookup_symbol(AsmState &as, std::string_view name) {
  if (AsmSymbol *s = find_symbol(as, name)) return s;
  return create_symbol(as, name, is_numeric_local_name(name));
}

void record_use(AsmState &as, AsmSymbol *sym) {
  uint32_t line = as.running_lines;
  // Several uses on one line count once.
  if (!sym->uses.empty() && sym->uses.back() == line) return;
  if (sym->uses.empty() && sym->file.empty()) sym->file = current_file_name(as);
  // Uses are only collected for the cross reference; once per pass is enough, and a line
  // count below the last one means a new pass began.
  if (!sym->uses.empty() && line < sym->uses.back()) sym->uses.clear();
  sym->uses.push_back(line);
}

// Buckets come in reverse order of first use, symbols within one in order of creation. Created as
// "b", "ab", "j", they come out as "ab", "j", "b", because "ab" and "j" share bucket 106.
std::vector<AsmSymbol *> symbols_in_order(const AsmState &as) {
  std::vector<AsmSymbol *> out;
  out.reserve(as.symbols.storage.size());
  const SymbolTable &t = as.symbols;
  for (auto b = t.bucket_order.rbegin(); b != t.bucket_order.rend(); ++b)
    for (AsmSymbol *s : t.buckets[*b]) out.push_back(s);
  return out;
}

// Walks a copy of the order, so fn may create symbols; those are not visited.
void for_each_symbol(AsmState &as, void (*fn)(AsmState &, AsmSymbol *, void *), void *ctx) {
  for (AsmSymbol *s : symbols_in_order(as)) fn(as, s, ctx);
}

// Ids start at 1; 0 stands for no section and gives null.
AsmSection *section_by_id(AsmState &as, uint16_t id) {
  if (id == 0 || id > as.sections.size()) return nullptr;
  return as.sections[id - 1].get();
}

// Sections and public symbols share one number range: with 3 sections written, the first public
// symbol gets 4. Zero means that the item has no number.
void number_symbols(AsmState &as) {
  std::vector<AsmSymbol *> list = symbols_in_order(as);
  // 1. Sections: written ones and those a needed symbol lies in.
  std::vector<bool> needed(as.sections.size() + 1, false);
  for (AsmSymbol *s : list) {
    if (s->section == 0 || (s->kind & symk_register)) continue;
    // With keep_locals a defined symbol is enough to need its section; otherwise it must be
    // referenced or public.
    bool needs = as.opt.keep_locals ? s->defined() : (s->flags & (objfile::sym_referenced | objfile::sym_public));
    if (needs && s->section <= as.sections.size()) needed[s->section] = true;
  }
  uint16_t n = 0;
  for (auto &sec : as.sections) {
    if ((sec->state & secst_written) || needed[sec->id]) {
      sec->state |= secst_written;
      sec->number = ++n;
    } else {
      sec->number = 0;
    }
  }
  // 2. Symbols.
  uint32_t next = n;
  for (AsmSymbol *s : list) {
    if (!s->defined() && !s->is_public() && !(s->kind & symk_register)) {
      // A name that was merely tested and not otherwise referenced may stay undefined without an
      // error.
      if ((s->kind & symk_tested) && !(s->flags & objfile::sym_referenced)) {
        s->number = 0;
        continue;
      }
      if (!as.opt.undefined_in_listing) {
        // Falls back from the noted first use to the first collected one, then to the definition
        // line. The error is counted even when the option above keeps the message away.
        long line = s->first_use_line ? s->first_use_line : !s->uses.empty() ? long(s->uses.front()) : s->def_line;
        std::fprintf(as.error_stream, "#error %s %s:%ld\tsymbol %.*s not defined\n", program_name,
                     s->file.empty() ? as.source_name.c_str() : s->file.c_str(), line, int(s->name.size()),
                     s->name.c_str());
      }
      ++as.error_count;
      s->number = 0;
      continue;
    }
    if (s->kind & symk_alias) {
      AsmSymbol *t = s->target;
      // An alias takes over the target's section or, for an absolute target, just stops being an
      // alias. If neither is known it gets no number, which is an error only for a public symbol.
      if (t && t->section != 0) {
        s->section = t->section;
        s->kind &= uint16_t(~symk_alias);
      } else if (t && (t->flags & objfile::sym_abs)) {
        s->kind &= uint16_t(~symk_alias);
      } else {
        if (s->is_public()) {
          std::fprintf(as.error_stream, "#error %s %s:%ld\tbad relocatable expression\n", program_name,
                       s->file.empty() ? as.source_name.c_str() : s->file.c_str(), long(s->def_line));
          ++as.error_count;
        }
        s->number = 0;
        continue;
      }
    }
    // A name declared external but never used loses its public mark and so takes no number.
    if (!(s->flags & (objfile::sym_defined | objfile::sym_referenced))) s->flags &= uint8_t(~objfile::sym_public);
    else if (as.opt.all_public && !(s->kind & (symk_option | symk_set | symk_register | symk_numeric_local | symk_lit)))
      s->flags |= objfile::sym_public;
    s->number = s->is_public() ? ++next : 0;
  }
  std::fflush(as.error_stream);
  as.symbols_numbered = true;
}

// Copies the symbols to keep before the table is replaced, as the old pointers end with it.
void reset_symbols(AsmState &as) {
  std::vector<AsmSymbol> keep;
  for (AsmSymbol *s : symbols_in_order(as))
    if (s->kind & (symk_option | symk_register)) keep.push_back(*s);
  as.symbols = SymbolTable{};
  as.symbols_numbered = false;
  as.local_scope = 0;
  for (const AsmSymbol &k : keep) {
    AsmSymbol *s = lookup_symbol(as, k.name);
    // The bucket mark depends on the place in the new table, so it comes from the new symbol and
    // all other bits from the copy.
    s->kind = uint16_t((k.kind & ~symk_bucket_last) | (s->kind & symk_bucket_last));
    s->value = k.value;
    s->flags = uint8_t(k.flags & ~(objfile::sym_referenced));
    s->section = k.section;
    s->def_line = k.def_line;
  }
  // Macros of the previous source are forgotten: the keywords they replaced come back.
  for (auto &kw : as.keywords.storage) {
    if (!(kw.flags & kw_macro) || kw.name.empty()) continue;
    auto it = as.keywords.index.find(kw.name);
    // An entry the index no longer points to is only emptied, so that a newer keyword of that name
    // is not removed.
    if (it != as.keywords.index.end() && it->second == &kw) {
      if (kw.hidden) it->second = kw.hidden;
      else as.keywords.index.erase(it);
      ++as.keywords.generation;
    }
    kw.name.clear();
    kw.body.clear();
    kw.params.clear();
    kw.flags &= uint8_t(~kw_macro);
  }
}

// Accepts "name", which gives 1, or "name=expression" with an absolute value. Anything else ends
// the run with a message.
void apply_definition(AsmState &as, const char *text) {
  reset_lexer(as, text);
  const char *start = scan_name(as, false);
  bool ok = start != nullptr && !is_numeric_local_name(std::string_view(start, size_t(as.lex.p - start)));
  int32_t value = 1;
  std::string name;
  if (ok) {
    name.assign(start, size_t(as.lex.p - start));
    if (*as.lex.p == '=') {
      ++as.lex.p;
      // Diagnostics are not recorded before the first pass, so the checks are made here.
      int saved_pass = as.pass;
      as.pass = 1;
      // Serves as the evaluator's failure result, and is cleared again afterwards so that no error
      // is left pending for the first source line.
      as.error_pending = false;
      ExprValue v;
      eval_expression(as, &v);
      // The final NUL test refuses text that remains after tok_end.
      ok = !as.error_pending && v.absolute() && next_token(as) == tok_end && *as.lex.p == '\0';
      as.error_pending = false;
      as.pass = saved_pass;
      value = v.value;
    } else if (*as.lex.p != '\0') {
      ok = false;
    }
  }
  if (!ok) {
    print_file_prefix(as, "command_line");
    std::fprintf(as.error_stream, "bad -d option %s\n", text);
    abort_run(1);
  }
  AsmSymbol *s = lookup_symbol(as, name);
  if (s->kind & symk_register) {
    print_file_prefix(as, "command_line");
    std::fprintf(as.error_stream, "bad -d option %s\n", text);
    abort_run(1);
  }
  // Assigned, not or-ed, and without a duplicate check: of "x=1" and "x=2" the later one counts.
  s->flags = objfile::sym_defined | objfile::sym_abs;
  s->value = value;
  s->section = 0;
  s->kind |= symk_option;
}
