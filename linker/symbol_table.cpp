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

Symbol *find_symbol(Linker &lk, std::string_view name) {
  std::string key(name);
  auto it = lk.symbol_index.find(key);
  if (it != lk.symbol_index.end())
    for (Symbol *sym : it->second)
      if (visible(lk, sym)) return sym;
  if (lk.lookup_only) return nullptr;

  auto owned = std::make_unique<Symbol>();
  Symbol *sym = owned.get();
  lk.symbol_store.push_back(std::move(owned));
  sym->name = key;
  unsigned h = symbol_hash(name);
  if (!lk.bucket_first[h]) {
    sym->link = lk.symbol_list;
    lk.symbol_list = sym;
    lk.bucket_first[h] = sym;
  } else {
    Symbol *last = lk.bucket_last[h];
    sym->link = last->link;
    last->link = sym;
    last->marks &= ~kMarkRunEnd;
  }
  sym->marks |= kMarkRunEnd;
  lk.bucket_last[h] = sym;
  lk.symbol_index[key].push_back(sym);
  return sym;
}

Symbol *find_defined_symbol(Linker &lk, std::string_view name) {
  auto it = lk.symbol_index.find(std::string(name));
  if (it == lk.symbol_index.end()) return nullptr;
  for (Symbol *sym : it->second)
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
