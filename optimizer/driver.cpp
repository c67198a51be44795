// The optimizer's driver: cutting the input into function chunks, scheduling the rules on each
// and writing the chunks back with the optimizer's own .info group.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "optimizer/kyopt.h"
#include "rtlib/rtlib.h"

namespace kyopt {

namespace {
constexpr const char *kVersion = "V4.2.1";
constexpr const char *kDate = "30 Jan 2013";

bool starts_with(std::string_view t, std::string_view p) { return t.substr(0, p.size()) == p; }
}  // namespace

void parse_disable_codes(Opt &o) {
  const char *t = o.opt.disable;
  if (!t) return;
  for (size_t i = 0; t[i];) {
    char c = t[i];
    char l = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (l >= 'A' && l <= 'Z' && t[i + 1] >= '0' && t[i + 1] <= '7') {
      o.disable_table[l - 'A'] |= static_cast<uint8_t>(1u << (t[i + 1] - '0'));
      i += 2;
    } else {
      i++;
    }
  }
}

bool rule_disabled(const Opt &o, const char *code) {
  char l = code[0], d = code[1];
  if (l < 'A' || l > 'Z' || d < '0' || d > '7') return false;
  return o.disable_table[l - 'A'] & (1u << (d - '0'));
}

// ---------------------------------------------------------------------------------------------
// Reading one chunk

namespace {

void take_line(Opt &o, Line *l, int it_before) {
  Chunk &c = o.c;
  append_line(o, l);
  if (l->is_insn() && it_before) {
    l->flags |= kKeep;
    l->extra |= kExtraInIt;
    c.it_keep_count = it_before - 1;
  }
  if (l->is_insn() && !c.has_function) l->flags |= kKeep;  // code outside functions is data
}

void remove_line(Opt &o, Line *l) {
  Chunk &c = o.c;
  if (l->prev) l->prev->next = l->next;
  else c.head = l->next;
  if (l->next) l->next->prev = l->prev;
  else c.tail = l->prev;
  if (c.dentry == l) c.dentry = nullptr;
  delete l;
}

}  // namespace

int read_function(Opt &o, const std::vector<std::string_view> &lines, size_t *pos) {
  free_chunk(o);
  o.rule_tag = "";
  Chunk &c = o.c;
  int count = 0;
  while (*pos < lines.size()) {
    std::string_view raw = lines[(*pos)++];
    count++;
    int it_before = c.it_keep_count;
    Line *l = parse_line(o, raw);
    take_line(o, l, it_before);
    if (l->is_text() && o.banner_countdown) {
      if (--o.banner_countdown == 0 && !o.opt.tables_only) {
        std::string banner = std::string("; Optimizer ") + kVersion + " - " + kDate;
        append_line(o, parse_line(o, banner));
      }
    }
    if (l->is_label() && (l->text == "FL:" || l->text == "VL:")) {
      bool fl = l->text == "FL:";
      Line *prev = l->prev;
      remove_line(o, l);
      if (!fl) {
        if (prev) prev->flags |= kKeep;
      } else if (!c.has_function) {
        c.has_function = true;
        if (prev && prev->is_label()) prev->flags |= kEntryLabel;
      } else {
        c.closed = true;
        c.line_count = count;
        return count;
      }
      continue;
    }
    if (l->is_label() && c.has_function) {
      if (starts_with(l->text, "LL")) {
        l->flags = kText;
        Line *p = l->prev;
        while (p && !p->is_insn() && !p->is_label()) p = p->prev;
        if (p && p->is_insn()) p->defs &= ~kEffBranchLabel;
      } else if (starts_with(l->text, "XL")) {
        l->flags = kText;
      } else {
        l->read_number = count;
        append_label_to_chain(o, l);
      }
    }
    if (l->is_text() && (l->flags & kLabelStatement) == kLabelStatement) {
      std::string statement;
      if (split_label_line(o, l, &statement)) {
        if (c.has_function) append_label_to_chain(o, l);
        int before = c.it_keep_count;
        take_line(o, parse_line(o, statement), before);
      }
    }
  }
  c.line_count = count;
  return count;
}

// ---------------------------------------------------------------------------------------------
// Preparation: the debugger's registers, the argument copies after .dentry, and use lines

namespace {

void read_dentry(Opt &o) {
  Chunk &c = o.c;
  c.keep_set = 0;
  if (!c.dentry) return;
  c.keep_set = 0xdf0;  // r4-r8, r10, r11: the register variables
  std::string_view t = c.dentry->text;
  size_t colon = t.rfind(':');
  if (colon == std::string_view::npos) return;
  std::string_view rest = t.substr(colon + 1);
  long values[3] = {0, 0, 0};
  for (int k = 0; k < 3; k++) {
    size_t used = 0;
    if (!read_number(rest, &values[k], &used)) return;
    rest = rest.substr(used);
    if (k < 2) {
      if (rest.empty() || rest[0] != '.') return;
      rest.remove_prefix(1);
    }
  }
  long map = values[2];
  if (map <= 0 || map > 0xFFF) return;  // no pairs, or a map no register numbers fit
  int n = static_cast<int>(map & 0xF);
  int a = static_cast<int>((map >> 8) & 0xF), b = static_cast<int>((map >> 4) & 0xF);
  for (int i = 0; i < n; i++) {
    if (a < 0 || b > 15) break;
    c.keep_set ^= (1u << a) | (1u << b);
    b = b + 1 == 9 ? 10 : b + 1;
    a = a - 1 == 9 ? 8 : a - 1;
  }
}

void prologue_and_use_pass(Opt &o) {
  Chunk &c = o.c;
  read_dentry(o);
  if (c.dentry && c.has_function) {
    Line *n = next_instruction(o, c.dentry, 0);
    while (n && !n->kept() && (n->defs & c.keep_set)) {
      bool copy = n->row() == op().mov && (register_mask(operand(n->text, 1)) & kEffArgRegs);
      bool stack_load = (n->uses & kEffMemory) && (n->uses & kEffSp) && !(n->defs & kEffMemory);
      if (!copy && !stack_load) break;
      n->flags |= kKeep;
      n = next_instruction(o, n, 0);
    }
    if (n && c.dentry->next != n) move_line_after(o, c.dentry, n->prev);
    clear_pass_marks(o);
  }
  for (Line *l = c.head; l;) {
    Line *next = l->next;
    if (l->is_insn() && l->row() == op().use) {
      uint32_t regs = (l->uses | l->defs) & kEffRegs;
      for (Line *n = next_instruction(o, l, kNextStopAtLabel); n;
           n = next_instruction(o, n, kNextStopAtLabel)) {
        if (n->defs & (kEffCall | kEffNoFallThrough)) {
          n->declared_uses |= regs;
          carry_declared_uses(n, n);
          recount_line(c, n);
          break;
        }
      }
      clear_pass_marks(o);
      l->flags = kText;  // no longer an instruction: deleted without a comment
      next = delete_line(o, l) == next ? next : next;
    }
    l = next;
  }
}

// The rule table, fetched once per function rather than through its guarded accessor on each of
// the thousands of rule calls.
const RuleEntry *rule_rows = nullptr;

// Runs a line rule or label rule registered under index r; 0 when it is not written yet or
// disabled.
int run_line_rule(Opt &o, int r, Line *&cur) {
  const RuleEntry &e = rule_rows[r];
  if (!e.line || rule_disabled(o, e.code)) return 0;
  clear_pass_marks(o);
  o.rule_tag = e.code;
  return e.line(o, cur, insn_row(cur->row()));
}

int run_label_rule(Opt &o, int r, Line *label) {
  const RuleEntry &e = rule_rows[r];
  if (!e.label || rule_disabled(o, e.code)) return 0;
  clear_pass_marks(o);
  o.rule_tag = e.code;
  return e.label(o, label);
}

// Records whether the rule that just ran without firing met a phase not open yet.
void note_phase_wait(const Chunk &c, Line *l, uint32_t bit) {
  l->phase_waits = c.phase_asked ? l->phase_waits | bit : l->phase_waits & ~bit;
}

}  // namespace

bool optimize_function(Opt &o) {
  Chunk &c = o.c;
  rule_rows = rule_table().data();
  resolve_label_references(o);
  if (!o.error.empty()) return false;
  prologue_and_use_pass(o);
  if (!lower_m0_forms(o)) return false;
  if (o.opt.tables_only) {
    merge_adjacent_labels(o);
    estimate_addresses(o);
    pass_literal_pools(o);
    estimate_addresses(o);
    return o.error.empty() && keep_branches_in_reach(o);
  }
  // Every firing changes the code; the bound ends a run of rules that undo each other, keeping
  // the (correct) code reached so far.
  const long bound = 64L * (c.line_count + 16);
  c.phase_bits = c.pending_phase_bits = 0;
  static const int kI1 = find_rule("I1");
  // After a round that fired nothing and moved no address only a phase opened, and a rule that
  // met no closed phase at its last run on a line answers as it did then: until something fires
  // again, only the rules that waited for a phase run (Line::phase_waits).
  bool quiet = false;
  bool changed = true;
  while (changed && c.firings < bound && o.error.empty()) {
    // 1. label rules until a whole walk fires none. After a firing the walk goes on from the
    // label it fired on (from the one before it when the rule deleted it), not from the first
    // label: starting over made a function that is one long loop quadratic, every firing
    // walking again the labels before it. The labels before it are examined again by the next
    // whole walk.
    bool fired;
    bool skip = quiet;
    c.changed_unreported = false;
    c.track_merge_points = true;
    do {
      merge_adjacent_labels(o);
      changed = false;
      fired = false;
      for (Line *label = c.first_label; label && c.firings < bound && o.error.empty();) {
        bool fired_here = false;
        const std::vector<int> &rules = block_rules();
        for (size_t i = 0; i < rules.size(); i++) {
          const uint32_t bit = 1u << i;
          if (skip && !(label->phase_waits & bit)) continue;
          c.walk_resume = label;
          c.walk_from_head = false;
          c.phase_asked = false;
          if (run_label_rule(o, rules[i], label)) {
            fired = changed = fired_here = true;
            skip = false;
            c.firings++;
            break;
          }
          note_phase_wait(c, label, bit);
        }
        if (!fired_here) {
          label = label->next_label;
          continue;
        }
        // a rule may delete the label it was given, and the merge the one it stands on
        merge_labels_at_changes(o);
        label = c.walk_from_head ? c.first_label : c.walk_resume;
      }
    } while (fired && c.firings < bound && o.error.empty());
    c.track_merge_points = false;
    forget_merge_points(c);
    // 2. sizes for the rules that measure distances
    const bool moved = estimate_addresses(o);
    if (moved) skip = false;
    // 3. the instruction sweep
    for (Line *l = c.head; l && c.firings < bound && o.error.empty();) {
      if (!l->is_insn()) {
        l = l->next;
        continue;
      }
      const InsnRow &row = insn_row(l->row());
      bool fired_here = false;
      for (size_t i = 0; i < row.rules.size(); i++) {
        const int r = row.rules[i];
        const uint32_t bit = 1u << i;
        if (l->kept() && r != kI1) continue;
        if (skip && !(l->phase_waits & bit)) continue;
        Line *cur = l;
        c.phase_asked = false;
        if (run_line_rule(o, r, cur)) {
          changed = fired_here = true;
          skip = false;
          c.firings++;
          // The sweep goes on from the line before the change. The comments -c makes of deleted
          // lines are stepped over, so that -c adds comments and changes no instruction: without
          // them the line before is the instruction the rule may now apply to.
          l = cur && cur->prev ? cur->prev : c.head;
          while (l->prev && l->is_text() && (l->extra & kExtraDeleted)) l = l->prev;
          break;
        }
        note_phase_wait(c, l, bit);
        if (c.changed_unreported) skip = false;
      }
      if (!fired_here) l = l->next;
    }
    quiet = !changed && !moved && !c.changed_unreported;
    // 4. the next phase, once nothing else applies
    if (!changed && c.pending_phase_bits) {
      unsigned bit = c.pending_phase_bits & (0u - c.pending_phase_bits);
      c.pending_phase_bits &= ~bit;
      c.phase_bits |= bit;
      changed = true;
    }
    // 5. the whole-function passes
    if (!changed) {
      for (FunctionPass pass : {pass_flag_forms, pass_static_base, pass_literal_pools})
        if (pass(o)) {
          changed = true;
          quiet = false;
          c.firings++;
          break;
        }
    }
  }
  // Rules may have written forms only Thumb-2 has; lower them and pool their constants. A run
  // stopped by the bound never reached the whole-function passes: its constants are pooled
  // here, or kyasm's own pools behind far branches could push a branch out of its reach.
  long before = o.modifications;
  if (!lower_m0_forms(o)) return false;
  if (o.modifications != before || c.firings >= bound) pass_literal_pools(o);
  return o.error.empty() && keep_branches_in_reach(o);
}

// ---------------------------------------------------------------------------------------------
// Writing

void write_option_info(Opt &o, std::string *out) {
  *out += "\t.info\n";
  *out += std::string("\t.info\t\"") + program_name + " " + kVersion + ":\"\n";
  if (o.opt.keep_comments) *out += "\t.info\t\" -c\"\n";
  if (o.opt.disable) *out += std::string("\t.info\t\" -d ") + o.opt.disable + "\"\n";
  if (o.opt.keep_debug_registers) *out += "\t.info\t\" -x\"\n";
}

void write_function(Opt &o) {
  std::string text;
  for (Line *l = o.c.head; l; l = l->next) {
    if (l->is_text() && l->text == "\t.info" && o.info_countdown) {
      if (--o.info_countdown == 0) write_option_info(o, &o.out);
    }
    text.clear();
    write_line(o, l, &text);
    if (text.size() <= 1 || starts_with(text, "XL")) continue;
    o.out += text;
  }
  free_chunk(o);
}

bool optimize_text(Opt &o, std::string_view input) {
  // Both are sized once: grown by doubling they are copied about twice over, and every fresh
  // page costs a fault. The output is about as long as the input (lines go, few come).
  std::vector<std::string_view> lines;
  lines.reserve(size_t(std::count(input.begin(), input.end(), '\n')) + 1);
  o.out.reserve(o.out.size() + input.size() + input.size() / 8);
  size_t start = 0;
  while (start < input.size()) {
    size_t nl = input.find('\n', start);
    if (nl == std::string_view::npos) nl = input.size();
    lines.push_back(input.substr(start, nl - start));
    start = nl + 1;
  }
  parse_disable_codes(o);
  size_t pos = 0;
  while (pos < lines.size()) {
    if (read_function(o, lines, &pos) == 0) break;
    if (!optimize_function(o)) return false;
    schedule_loads(o);
    write_function(o);
  }
  return true;
}

}  // namespace kyopt
