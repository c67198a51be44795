// The keyword table: directives, instruction mnemonics and macros, looked up case-insensitively.
// A later entry of a name hides the earlier one (a macro replacing an instruction), which stays
// reachable through `hidden`.
#include <cctype>
#include <cstring>

#include "assembler/core.h"

namespace {
constexpr int keyword_cache_bits = 12;

std::string lower(std::string_view name) {
  std::string s(name);
  for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

Keyword *add_keyword(AsmState &as, std::string_view name, uint8_t type, uint8_t flags,
                     DirectiveHandler handler, int row) {
  as.keywords.storage.emplace_back();
  Keyword *k = &as.keywords.storage.back();
  k->name = lower(name);
  k->type = type;
  k->flags = flags;
  k->handler = handler;
  k->row = row;
  Keyword *&slot = as.keywords.index[k->name];
  k->hidden = slot;
  slot = k;
  ++as.keywords.generation;
  return k;
}

Keyword *find_keyword(AsmState &as, std::string_view name) {
  if (name.empty() || name.size() > 255) return nullptr;
  char buf[256];
  // Keywords are ASCII; every statement comes here, so no locale call per character.
  for (size_t i = 0; i < name.size(); ++i) buf[i] = name[i] >= 'A' && name[i] <= 'Z' ? char(name[i] + 32) : name[i];
  KeywordTable &t = as.keywords;
  KeywordTable::CachedName *slot = nullptr;
  uint64_t key = 0;
  if (name.size() <= 8) {
    // Names hold no NUL, so the zero padding keeps lengths apart.
    std::memcpy(&key, buf, name.size());
    if (t.cache.empty()) t.cache.resize(size_t(1) << keyword_cache_bits);
    slot = &t.cache[size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - keyword_cache_bits))];
  }
  Keyword *k = nullptr;
  if (slot && slot->key == key && slot->generation == t.generation) {
    k = slot->keyword;
  } else {
    auto it = t.index.find(std::string_view(buf, name.size()));
    if (it != t.index.end()) k = it->second;
    if (slot) *slot = {key, t.generation, k};
  }
  if (!k) return nullptr;
  // A macro line with a doubled backslash reaches the keyword the macro replaced.
  if (as.doubled_backslash && (k->flags & kw_macro) && k->type == 1 && k->hidden) return k->hidden;
  return k;
}
