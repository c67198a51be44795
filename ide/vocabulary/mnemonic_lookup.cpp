// isMnemonic and getMnemonics: the instruction words as the editor uses them.
//
// The mnemonic lookup answers for the same words the editor receives from getMnemonics, and in
// any case, because kyasm accepts keywords in any case: a word the assembler takes as an
// instruction should be highlighted as one.
#include <string_view>

#include "ide/vocabulary/mnemonic_table.h"
#include "ide/vocabulary/vocabulary.h"
#include "ide/vocabulary/word_list.h"

namespace {

using vocabulary::mnemonic_table;

constexpr auto name_of_mnemonic = [](const char *word) { return word; };
constexpr auto mnemonic_list =
    vocabulary::join_words<vocabulary::joined_length(mnemonic_table, name_of_mnemonic)>(
        mnemonic_table, name_of_mnemonic);

bool equal_ignoring_case(std::string_view lower, const char *word) {
  size_t i = 0;
  for (; i < lower.size(); ++i) {
    char c = word[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;  // also stops at the word's NUL
  }
  return word[i] == '\0';
}

}  // namespace

int isMnemonic(const char *word) {
  if (word == nullptr) return 0;
  for (const char *const *row = mnemonic_table; *row != nullptr; ++row)
    if (equal_ignoring_case(*row, word)) return static_cast<int>(vocabulary::text_length(*row));
  return 0;
}

const char *getMnemonics() { return mnemonic_list.data(); }
