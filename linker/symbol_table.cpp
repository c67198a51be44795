// The public symbol table: 256 hash buckets whose symbols stand together as runs in one list.
//
// The list order (newest bucket first, creation order inside a bucket) is the order of the
// public symbols in the linked file and of the unsorted map, so it is kept exactly; a name index
// beside it keeps lookups from walking long runs.
#include "linker/linker.h"

namespace kylink {

namespace {

unsigned symbol_hash(std::string_view name) {
  unsigned h = 0;
  for (unsigned char c : name) h = (c + 8 * h) & 0xFF;
  return h;
}

bool visible(const Linker &lk, const Symbol *sym) {
  return !(sym->marks & kMarkPrivate) || sym->group == lk.group;
}

}  // namespace

uint64_t SymbolIndex::hash(std::string_view name) {
  // FNV-1a, then mixed so that the low bits that pick a slot depend on every byte.
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : name) h = (h ^ c) * 0x100000001b3ull;
  return h ^ (h >> 29);
}

Symbol *SymbolIndex::find(std::string_view name, uint64_t hash) const {
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot &slot = slots_[i];
    if (!slot.symbol) return nullptr;
    if (slot.hash == hash && slot.symbol->name == name) return slot.symbol;
  }
}

void SymbolIndex::insert(Symbol *sym, uint64_t hash) {
  if ((count_ + 1) * 4 > slots_.size() * 3) grow();
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].symbol) i = (i + 1) & mask;
  slots_[i] = {hash, sym};
  ++count_;
}

void SymbolIndex::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
  const size_t mask = slots_.size() - 1;
  for (const Slot &slot : old) {
    if (!slot.symbol) continue;
    size_t i = slot.hash & mask;
    while (slots_[i].symbol) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void SymbolIndex::clear() {
  slots_.clear();
  count_ = 0;
}

Symbol *find_symbol(Linker &lk, std::string_view name) {
  const uint64_t hash = SymbolIndex::hash(name);
  Symbol *first = lk.symbol_index.find(name, hash);
  Symbol *last = nullptr;
  for (Symbol *sym = first; sym; sym = sym->same_name) {
    if (visible(lk, sym)) return sym;
    last = sym;
  }
  if (lk.lookup_only) return nullptr;

  Symbol *sym = &lk.symbol_store.emplace_back();
  sym->name = name;
  unsigned h = symbol_hash(name);
  if (!lk.bucket_first[h]) {
    sym->link = lk.symbol_list;
    lk.symbol_list = sym;
    lk.bucket_first[h] = sym;
  } else {
    Symbol *bucket_last = lk.bucket_last[h];
    sym->link = bucket_last->link;
    bucket_last->link = sym;
    bucket_last->marks &= ~kMarkRunEnd;
  }
  sym->marks |= kMarkRunEnd;
  lk.bucket_last[h] = sym;
  if (last) last->same_name = sym;
  else lk.symbol_index.insert(sym, hash);
  return sym;
}

Symbol *find_defined_symbol(Linker &lk, std::string_view name) {
  for (Symbol *sym = lk.symbol_index.find(name, SymbolIndex::hash(name)); sym; sym = sym->same_name)
    if (sym->defined() && !sym->is_alias()) return sym;
  return nullptr;
}

Symbol *find_table_symbol(Linker &lk, std::string_view name) {
  bool saved = lk.lookup_only;
  lk.lookup_only = true;
  Symbol *sym = find_symbol(lk, name);
  lk.lookup_only = saved;
  if (!sym || sym->defined() || sym->is_alias()) return nullptr;
  return sym;
}

void add_user(Symbol *sym, const Module *module) {
  std::vector<const Module *> &users = sym->users;
  const std::string &name = module->name.text;
  // A module adds itself once per record that refers to the symbol: the last entry catches that.
  if (!users.empty() && (users.back() == module || users.back()->name.text == name)) return;
  constexpr size_t kScanLimit = 32;
  if (!sym->user_names) {
    for (const Module *m : users)
      if (m->name.text == name) return;
    users.push_back(module);
    if (users.size() > kScanLimit) {
      sym->user_names = std::make_unique<std::unordered_set<std::string>>();
      for (const Module *m : users) sym->user_names->insert(m->name.text);
    }
    return;
  }
  if (sym->user_names->insert(name).second) users.push_back(module);
}

void reset_symbols(Linker &lk) {
  lk.symbol_store.clear();
  lk.symbol_index.clear();
  lk.symbol_list = nullptr;
  for (int i = 0; i < 256; ++i) lk.bucket_first[i] = lk.bucket_last[i] = nullptr;
  lk.segment_functions.clear();
}

Symbol *alias_end(Symbol *sym) {
  // A chain cannot loop (+def refuses one that ends at itself), but a bound keeps a damaged one
  // from hanging the linker.
  for (size_t steps = 0; sym && sym->is_alias() && sym->alias_target && steps < 1000000; ++steps)
    sym = sym->alias_target;
  return sym;
}

}  // namespace kylink
