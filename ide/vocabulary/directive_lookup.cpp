// isADirective and getDirectives: the directive table as the editor uses it.
#include <string>
#include <string_view>

#include "ide/vocabulary/directive_table.h"
#include "ide/vocabulary/vocabulary.h"
#include "ide/vocabulary/word_list.h"
#include "platform/ui_services.h"

namespace {

using vocabulary::DirectiveRow;
using vocabulary::directive_table;

constexpr auto name_of_directive = [](const DirectiveRow &row) { return row.name; };
constexpr auto directive_list =
    vocabulary::join_words<vocabulary::joined_length(directive_table, name_of_directive)>(
        directive_table, name_of_directive);

// Full help for the topic when Ctrl is held, otherwise the short pop-up. The pop-up help file
// is named without a directory, so it is opened from help_dir and the caller's current
// directory is put back afterwards (the kernel resolves its own relative paths against it).
void show_directive_help(const DirectiveRow &row, void *window, const char *help_dir) {
  bool ctrl_down = (platform::key_state(platform::vk_control) & 0x8000) != 0;
  if (ctrl_down) {
    if (row.help_context != 0)
      platform::win_help(window, "ASMHELP.HLP", platform::help_context, row.help_context);
    return;
  }
  if (row.popup_context == 0) return;
  std::string remembered;
  bool have_remembered = platform::get_current_directory(&remembered);
  bool moved = have_remembered && help_dir != nullptr && platform::set_current_directory(help_dir);
  platform::win_help(window, "ASMPOPUP.HLP", platform::help_context_popup, row.popup_context);
  if (moved) platform::set_current_directory(remembered.c_str());
}

}  // namespace

int isADirective(const char *word, void *window, int show_help, const char *help_dir) {
  if (word == nullptr) return 0;
  // Rows are ordered by first character (compared as signed bytes), so the walk stops at the
  // first row that starts beyond the word.
  const signed char first = static_cast<signed char>(word[0]);
  for (const DirectiveRow *row = directive_table; row->name != nullptr; ++row) {
    if (static_cast<signed char>(row->name[0]) > first) return 0;
    if (std::string_view(row->name) != word) continue;
    if (show_help != 0) show_directive_help(*row, window, help_dir);
    return static_cast<int>(vocabulary::text_length(row->name));
  }
  return 0;
}

const char *getDirectives() { return directive_list.data(); }
