// The keyword table: directives, instruction mnemonics and macros, looked up case-insensitively.
// A later entry of a name hides the earlier one (a macro replacing an instruction), which stays
// reachable through `hidden`. The built-in keywords are entered only when a source names them.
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

KeywordRow source_row(const KeywordTable &t, uint32_t ref) {
  return t.sources[(ref - 1) >> 16].row_at(int((ref - 1) & 0xFFFF));
}

// Every row in order, a later row of a name taking the earlier one's place.
void index_source_rows(KeywordTable &t) {
  size_t rows = 0;
  for (const KeywordSource &s : t.sources) rows += size_t(s.count);
  t.source_rows.assign(std::bit_ceil(2 * rows + 2), 0);
  const size_t mask = t.source_rows.size() - 1;
  for (size_t s = 0; s < t.sources.size(); ++s)
    for (int r = 0; r < t.sources[s].count; ++r) {
      const std::string_view name = t.sources[s].row_at(r).name;
      size_t i = std::hash<std::string_view>{}(name) & mask;
      while (t.source_rows[i] && source_row(t, t.source_rows[i]).name != name) i = (i + 1) & mask;
      t.source_rows[i] = uint32_t(s << 16 | size_t(r)) + 1;
    }
}

// The built-in keyword of a lower-case name, entered into the table now; null when none.
Keyword *enter_builtin(KeywordTable &t, std::string_view name) {
  if (t.sources.empty()) return nullptr;
  if (t.source_rows.empty()) index_source_rows(t);
  const size_t mask = t.source_rows.size() - 1;
  for (size_t i = std::hash<std::string_view>{}(name) & mask; t.source_rows[i]; i = (i + 1) & mask) {
    const KeywordRow r = source_row(t, t.source_rows[i]);
    if (r.name != name) continue;
    Keyword *k = &t.storage.emplace_back();
    k->name = r.name;
    k->type = r.type;
    k->flags = r.flags;
    k->handler = r.handler;
    k->row = r.row;
    // It was visible before it was entered: a cached answer about its name stays true.
    t.index.emplace(k->name, k);
    return k;
  }
  return nullptr;
}

// The visible keyword of a lower-case name.
Keyword *visible_keyword(KeywordTable &t, std::string_view name) {
  auto it = t.index.find(name);
  return it != t.index.end() ? it->second : enter_builtin(t, name);
}
}  // namespace

void add_keyword_source(AsmState &as, KeywordSource source) {
  as.keywords.sources.push_back(source);
  as.keywords.source_rows.clear();
  ++as.keywords.generation;
}

Keyword *add_keyword(AsmState &as, std::string_view name, uint8_t type, uint8_t flags,
                     DirectiveHandler handler, int row) {
  // A built-in keyword of the name stays reachable behind the new entry.
  visible_keyword(as.keywords, lower(name));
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
    k = visible_keyword(t, std::string_view(buf, name.size()));
    if (slot) *slot = {key, t.generation, k};
  }
  if (!k) return nullptr;
  // A macro line with a doubled backslash reaches the keyword the macro replaced.
  if (as.doubled_backslash && (k->flags & kw_macro) && k->type == 1 && k->hidden) return k->hidden;
  return k;
}
