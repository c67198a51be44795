// The keyword table: directives, instruction mnemonics and macros, looked up case-insensitively.
// A later entry of a name hides the earlier one (a macro replacing an instruction), which stays
// reachable through `hidden`.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>

#include "assembler/core.h"

namespace {
// The cache's size: at least two entries per keyword, and no fewer than this.
constexpr size_t keyword_cache_minimum = 256;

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
    if (t.cache.size() < 2 * t.index.size() || t.cache.empty()) {
      // Sized by the keywords there are (macros add to them) rather than for the most a source
      // could define: a small source should not pay for clearing a large cache.
      t.cache.assign(std::max(keyword_cache_minimum, std::bit_ceil(2 * t.index.size())), {});
      t.cache_shift = 64 - std::countr_zero(t.cache.size());
    }
    slot = &t.cache[size_t((key * 0x9E3779B97F4A7C15ull) >> t.cache_shift)];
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
