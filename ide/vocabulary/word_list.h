// Blank-separated word lists built at compile time from the tables, so the lists the editor
// receives can never disagree with the tables the lookups walk.
#pragma once

#include <array>
#include <cstddef>

namespace vocabulary {

constexpr size_t text_length(const char *s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

// Length of the words of `table` (ended by a row whose name is null) joined by single blanks.
template <class Row, size_t N, class NameOf>
constexpr size_t joined_length(const Row (&table)[N], NameOf name_of) {
  size_t length = 0;
  for (size_t i = 0; i < N && name_of(table[i]) != nullptr; ++i)
    length += text_length(name_of(table[i])) + (i > 0 ? 1 : 0);
  return length;
}

// The joined text with its terminating NUL.
template <size_t Length, class Row, size_t N, class NameOf>
constexpr std::array<char, Length + 1> join_words(const Row (&table)[N], NameOf name_of) {
  std::array<char, Length + 1> text{};
  size_t at = 0;
  for (size_t i = 0; i < N && name_of(table[i]) != nullptr; ++i) {
    if (i > 0) text[at++] = ' ';
    for (const char *p = name_of(table[i]); *p != '\0'; ++p) text[at++] = *p;
  }
  text[at] = '\0';
  return text;
}

}  // namespace vocabulary
