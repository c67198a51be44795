// The link command interpreter: the word loop, '@' operands and the directive dispatch.
#include <cstring>

#include "linker/link_commands.h"

namespace kylink {

// An early return from the interpreter can leave +inc files open. lk.include_stack holds raw
// pointers to the entries owned here, so both lists shrink together and no pointer outlives its
// entry.
CommandCursor::~CommandCursor() {
  while (!includes.empty()) {
    includes.pop_back();
    lk.include_stack.pop_back();
  }
}

const CommandWord *CommandCursor::next_word() {
  // A loop, because the including file may be used up too, and an empty one is dropped at once.
  // Popping waits until the next word is wanted, which keeps the last word's storage and the
  // file's place on lk.include_stack while its directive runs.
  while (!includes.empty() && includes.back()->next >= includes.back()->words.size()) {
    includes.pop_back();
    lk.include_stack.pop_back();
  }
  return next_operand();
}

const CommandWord *CommandCursor::next_operand() {
  if (!includes.empty()) {
    IncludeEntry &e = *includes.back();
    return e.next < e.words.size() ? &e.words[e.next++] : nullptr;
  }
  return top_next < top.size() ? &top[top_next++] : nullptr;
}

// The pointer leads into the current file's own word list, so it holds only while that file stays
// open. consume() does not check its argument, which must not exceed this count.
const CommandWord *CommandCursor::remaining(size_t *count) {
  if (!includes.empty()) {
    IncludeEntry &e = *includes.back();
    *count = e.words.size() - e.next;
    return e.words.data() + e.next;
  }
  *count = top.size() - top_next;
  return top.data() + top_next;
}

void CommandCursor::consume(size_t count) {
  if (!includes.empty())
    includes.back()->next += count;
  else
    top_next += count;
}

void CommandCursor::push_include(std::unique_ptr<IncludeEntry> entry) {
  // The raw pointer is taken before the move empties entry; the heap object itself stays put.
  lk.include_stack.push_back(entry.get());
  includes.push_back(std::move(entry));
}

namespace {

enum class Directive { Seg, New, Pri, Pub, Def, Dep, Grp, Spc, Inc };

struct DirectiveRow {
  const char *name;
  Directive directive;
  const char *incomplete;  // message when its operand is missing, null when it takes none
};

constexpr DirectiveRow kDirectives[] = {
    {"seg", Directive::Seg, "incomplete +seg directive\n"},
    {"new", Directive::New, nullptr},
    {"pri", Directive::Pri, nullptr},
    {"pub", Directive::Pub, nullptr},
    {"def", Directive::Def, "incomplete +def directive\n"},
    {"dep", Directive::Dep, "incomplete +dep directive\n"},
    {"grp", Directive::Grp, "incomplete +grp directive\n"},
    {"spc", Directive::Spc, "incomplete +spc directive\n"},
    {"inc", Directive::Inc, "incomplete +inc directive\n"},
};

// Loads the operands an '@' word names; false when the word is invalid (the run stops).
bool load_at_word(Linker &lk, const CommandWord &word) {
  const char *rest = word.text.c_str() + 1;
  size_t first = 0, last = lk.operands.size();
  if (std::strcmp(rest, "*") != 0) {
    int n = 0;
    const char *end = parse_number(rest, &n, 10);
    // The digit test turns away an empty number and a sign. With two operands, "@2" gives first =
    // 1 and last = 2, while "@0", "@3" and "@2x" are invalid.
    if (*rest < '0' || *rest > '9' || *end || n <= 0 ||
        static_cast<size_t>(n) > lk.operands.size()) {
      report_error(lk, &word, "invalid @ argument\n");
      return false;
    }
    first = static_cast<size_t>(n) - 1;
    last = first + 1;
  }
  for (size_t i = first; i < last; ++i) {
    // The operand takes the line of the '@' word, the place in the command file that asked for it.
    CommandWord operand{lk.operands[i], word.line};
    load_input_file(lk, operand);
  }
  return true;
}

}  // namespace

bool interpret_link_commands(Linker &lk) {
  // Errors counted before this run must not make it fail, so only growth matters at the end.
  int errors_before = lk.errors;
  lk.group = 0;
  lk.private_mode = false;
  CommandCursor cursor(lk, lk.command_words);
  while (const CommandWord *word = cursor.next_word()) {
    const std::string &text = word->text;
    if (!text.empty() && text[0] == '@') {
      if (!load_at_word(lk, *word)) return false;
      continue;
    }
    if (text.empty() || text[0] != '+') {
      load_input_file(lk, *word);
      continue;
    }
    const DirectiveRow *row = nullptr;
    for (const DirectiveRow &r : kDirectives)
      if (text.compare(1, std::string::npos, r.name) == 0) row = &r;
    // The run goes on so that later errors are reported too; a word meant as this directive's
    // operand is then handled as a word of its own.
    if (!row) {
      report_error(lk, word, "unknown directive +%s\n", text.c_str() + 1);
      continue;
    }
    const CommandWord *operand = nullptr;
    // +seg takes its words through the cursor itself. For the other rows with a message, operand
    // is non-null from here on, as the switch relies on.
    if (row->incomplete && row->directive != Directive::Seg) {
      operand = cursor.next_operand();
      if (!operand) {
        report_error(lk, word, "%s", row->incomplete);
        return false;
      }
    }
    switch (row->directive) {
      case Directive::Seg:
        if (!parse_seg_directive(lk, cursor, *word)) return false;
        break;
      case Directive::New:
        ++lk.group;
        lk.private_mode = false;
        break;
      case Directive::Pri:
        lk.private_mode = true;
        break;
      case Directive::Pub:
        lk.private_mode = false;
        break;
      case Directive::Def:
        parse_def_directive(lk, *operand);
        break;
      case Directive::Dep:
        parse_dep_directive(lk, *operand);
        break;
      case Directive::Grp:
        parse_grp_directive(lk, *operand);
        break;
      case Directive::Spc:
        parse_spc_directive(lk, *operand);
        break;
      case Directive::Inc:
        // A file pushed here is read before the words that follow the directive.
        parse_inc_directive(lk, cursor, *operand);
        break;
    }
  }
  return lk.errors == errors_before;
}

}  // namespace kylink
