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

// The chunk whose label walk runs, if one does.
Chunk *walk_chunk = nullptr;

// Gives the labels of the chain their order for the walk's dirty set.
void number_walk_keys(Chunk &c) {
  double key = 0;
  for (Line *l = c.first_label; l; l = l->next_label) l->walk_key = ++key;
}

// Records the lines a label's rules read when they all answered 0: a change to any of them sends
// the label back into the walk. Entries of evaluations that no longer hold are dropped as a
// line's list fills up, so a list stays as long as the labels that read the line.
void record_walk_reads(Chunk &c, Line *label, const std::vector<const Line *> &reads) {
  Chunk::LabelWalk &w = c.walk;
  const uint64_t tag = uint64_t(label->walk_number) << 32 | label->walk_eval;
  for (const Line *r : reads) {
    Line *l = const_cast<Line *>(r);
    std::vector<uint64_t> &readers = l->walk_readers;
    if (readers.size() >= 8 && readers.size() == readers.capacity()) {
      auto stale = [&](uint64_t e) {
        const size_t n = e >> 32;
        const Line *x = n < w.labels.size() ? w.labels[n] : nullptr;
        return !x || x->walk_eval != uint32_t(e);
      };
      readers.erase(std::remove_if(readers.begin(), readers.end(), stale), readers.end());
    }
    readers.push_back(tag);
  }
}

// Records whether the rule that just ran without firing met a phase not open yet.
void note_phase_wait(const Chunk &c, Line *l, uint32_t bit) {
  l->phase_waits = c.phase_asked ? l->phase_waits | bit : l->phase_waits & ~bit;
}

}  // namespace

namespace detail {
std::vector<const Line *> *walk_reads = nullptr;
uint32_t walk_read_stamp = 0;
bool walk_watching = false;
}  // namespace detail

void Line::list_read() const {
  if (walk_stamp == detail::walk_read_stamp) return;
  walk_stamp = detail::walk_read_stamp;
  detail::walk_reads->push_back(this);
}

void note_walk_change(const Line *line) {
  if (!line || !walk_chunk) return;
  Chunk::LabelWalk &w = walk_chunk->walk;
  if (w.running) w.changed_while_running = true;
  Line *l = const_cast<Line *>(line);
  for (uint64_t e : l->walk_readers) {
    const size_t n = e >> 32;
    Line *label = n < w.labels.size() ? w.labels[n] : nullptr;
    if (label && label->walk_eval == uint32_t(e)) {
      label->walk_eval = 0;
      w.dirty.insert(label);
    }
  }
  l->walk_readers.clear();
}

void label_joins_walk(Chunk &c, Line *label) {
  Chunk::LabelWalk &w = c.walk;
  label->walk_number = static_cast<uint32_t>(w.labels.size());
  label->walk_eval = 0;
  w.labels.push_back(label);
  if (!detail::walk_watching) return;
  // its place in the order, between its neighbours in the chain; all are numbered again when
  // the room between two runs out (the order, and so the dirty set, stays as it was)
  const Line *p = label->prev_label, *n = label->next_label;
  double key = !p   ? (n ? n->walk_key - 1 : 1)
               : !n ? p->walk_key + 1
                    : (p->walk_key + n->walk_key) / 2;
  if ((p && !(key > p->walk_key)) || (n && !(key < n->walk_key))) {
    number_walk_keys(c);
  } else {
    label->walk_key = key;
  }
  w.dirty.insert(label);  // new: its rules have not run
}

void label_leaves_walk(Chunk &c, Line *label) {
  Chunk::LabelWalk &w = c.walk;
  if (detail::walk_watching) note_walk_change(label);
  if (label->walk_number < w.labels.size() && w.labels[label->walk_number] == label)
    w.labels[label->walk_number] = nullptr;
  w.dirty.erase(label);
  if (w.frontier == label) w.frontier = label->next_label;
}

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
  // The line rules that read addresses or the function's size: when addresses alone moved, the
  // others answer as they did.
  static const int kMeasure[] = {find_rule("B0"), find_rule("C4"), find_rule("T1"),
                                 find_rule("P3")};
  auto measures = [](int r) {
    return std::find(std::begin(kMeasure), std::end(kMeasure), r) != std::end(kMeasure);
  };
  // After a round that fired nothing and changed no line only a phase opened (and addresses may
  // have moved), and a rule that met no closed phase at its last run on a line answers as it did
  // then: until something fires again, only the rules that waited for a phase run
  // (Line::phase_waits), and those that measure distances when addresses moved.
  bool quiet = false;
  bool changed = true;
  while (changed && c.firings < bound && o.error.empty()) {
    // 1. label rules, from the first label again after every firing, until a whole walk fires
    // none. Walking again means asking again only the labels whose rules read a line that
    // changed since they last answered (Chunk::LabelWalk): the others answer 0 again. Walking
    // all of them made a function that is one long loop quadratic.
    bool skip = quiet;
    c.changed_unreported = false;
    c.track_merge_points = true;
    merge_adjacent_labels(o);
    changed = false;
    Chunk::LabelWalk &w = c.walk;
    number_walk_keys(c);
    w.dirty.clear();
    w.frontier = c.first_label;
    walk_chunk = &c;
    detail::walk_watching = true;
    std::vector<const Line *> reads;
    while (c.firings < bound && o.error.empty()) {
      Line *label = w.frontier;
      if (!w.dirty.empty() && (!label || (*w.dirty.begin())->walk_key < label->walk_key))
        label = *w.dirty.begin();
      if (!label) break;
      w.dirty.erase(label);
      const uint32_t number = label->walk_number;
      const bool skipping = skip;
      // whether the stack's address escapes, which every alias question reads
      const bool escapes = c.sp_copies > 0;
      bool fired_here = false;
      reads.clear();
      detail::walk_reads = &reads;
      detail::walk_read_stamp = ++w.stamps;
      label->note_read();
      w.running = true;
      w.changed_while_running = false;
      const std::vector<int> &rules = block_rules();
      for (size_t i = 0; i < rules.size(); i++) {
        const uint32_t bit = 1u << i;
        if (skip && !(label->phase_waits & bit)) continue;
        c.phase_asked = false;
        if (run_label_rule(o, rules[i], label)) {
          changed = fired_here = true;
          skip = false;
          c.firings++;
          break;
        }
        note_phase_wait(c, label, bit);
      }
      detail::walk_reads = nullptr;
      w.running = false;
      if (fired_here) {
        merge_labels_at_changes(o);
        // the label runs again, unless the rule or the merge took it out of the chain
        if (w.labels[number]) {
          label->walk_eval = 0;
          w.dirty.insert(label);
        }
        // the alias answers of every label may have changed: all run again, from the first
        if ((c.sp_copies > 0) != escapes) {
          w.dirty.clear();
          w.frontier = c.first_label;
        }
        continue;
      }
      // Rules that answer 0 change nothing; were one to, what the others read may be gone.
      if (!w.changed_while_running) {
        // the rules a quiet round skips answered at the label's last evaluation, which holds
        if (!skipping || !label->walk_eval) label->walk_eval = ++w.evaluations;
        record_walk_reads(c, label, reads);
      }
      if (label == w.frontier) w.frontier = label->next_label;
    }
    detail::walk_watching = false;
    walk_chunk = nullptr;
    w.dirty.clear();
    w.frontier = nullptr;
    c.track_merge_points = false;
    forget_merge_points(c);
    // 2. sizes for the rules that measure distances. A far branch made near changed a line,
    // which every rule may read; addresses that moved concern only the rules that measure.
    const int made_near = c.far_branches_made_near;
    const bool moved = estimate_addresses(o);
    const bool lines_changed = c.far_branches_made_near != made_near;
    if (lines_changed) skip = false;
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
        if (skip && !(l->phase_waits & bit) && !(moved && measures(r))) continue;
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
    quiet = !changed && !lines_changed && !c.changed_unreported;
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
