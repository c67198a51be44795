// Whole-function passes: flag-setting forms and the lowering of forms ARMv6-M lacks (S0), the
// static base register (G0), literal pools (F2) and load scheduling (P2).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>

#include "optimizer/kyopt.h"

namespace kyopt {

namespace {

bool in_function(const Opt &o) { return o.c.has_function; }

// Inserts the statements in place of the line when each of them is a line kyasm accepts on
// ARMv6-M (or, in Thumb-2 mode, any instruction). Returns the last new line or null.
Line *replace_with(Opt &o, Line *line, const std::vector<std::string> &statements) {
  std::vector<Line *> made;
  for (const std::string &s : statements) {
    Line *n = parse_line(o, s);
    if (!n->is_insn() || (o.m0_mode && !is_m0_form(n))) {
      delete n;
      for (Line *m : made) delete m;
      return nullptr;
    }
    made.push_back(n);
  }
  Line *after = line;
  for (Line *n : made) {
    n->address = line->address;
    n->flags |= line->flags & kKeep;
    n->extra |= line->extra & kExtraInIt;
    insert_line_after(o, after, n);
    if (n->defs & kEffBranchLabel) add_label_reference(o, n);
    after = n;
  }
  bool comments = o.opt.keep_comments;
  o.opt.keep_comments = 0;
  delete_line(o, line);
  o.opt.keep_comments = comments;
  return after;
}

std::string_view trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// Both read the liveness computed at the start of the pass (compute_liveness): the passes walk
// forward and change only the line they stand on, which leaves what is live after later lines
// as it was.
bool flags_dead_after(Opt &, Line *line, uint32_t mask) { return !(line->live_out & mask); }

// Registers a rewritten line may use for its own values: low registers the line does not touch,
// dead after it where possible; when none is dead, one is saved on the stack around the new lines
// (push and pop leave the flags alone), which only lines that do not use sp allow.
struct Scratch {
  Line *line;
  uint32_t taken = 0;
  uint32_t spilled = 0;
  const char *get(uint32_t exclude = 0) {
    uint32_t avoid = line->uses | line->defs | taken | exclude;
    for (uint32_t r = 1; r <= 0x80; r <<= 1)
      if (!(avoid & r) && !(line->live_out & r)) {
        taken |= r;
        return register_name(r);
      }
    if ((line->uses | line->defs) & kEffSp) return nullptr;
    for (uint32_t r = 1; r <= 0x80; r <<= 1)
      if (!(avoid & r)) {
        taken |= r;
        spilled |= r;
        return register_name(r);
      }
    return nullptr;
  }
};

std::string join(std::string_view mnemonic, std::initializer_list<std::string_view> ops) {
  std::string s(mnemonic);
  s += ' ';
  bool first = true;
  for (std::string_view x : ops) {
    if (!first) s += ',';
    s += x;
    first = false;
  }
  return s;
}

// Wraps statements that write flags so that live flags survive them.
bool keep_flags(Scratch *sc, std::vector<std::string> *seq) {
  const char *s = sc->get();
  if (!s) return false;
  seq->insert(seq->begin(), join("mrs", {s, "apsr"}));
  seq->push_back(join("msr", {"apsr_nzcvq", s}));
  return true;
}

bool statement_is_m0(Opt &o, const std::string &s) {
  Line *n = parse_line(o, s);
  bool ok = n->is_insn() && is_m0_form(n);
  delete n;
  return ok;
}

std::string number_text(long v) { return std::to_string(v); }

// One line kygen writes in a form ARMv6-M lacks, rewritten into forms kyasm accepts. Live
// flags are kept: by a form that leaves them alone, or saved in a dead register around the
// rewritten line. False when no valid form exists.
bool lower_line(Opt &o, Line *line) {
  const Opcodes &x = op();
  const ThumbInsn &row = *insn_row(line->row()).isa;
  std::vector<std::string_view> ops = split_operands(line->text);
  std::string_view mn = row.mnemonic;
  const uint32_t nz = kEffN | kEffZ, nzcv = kEffFlags;
  auto reg = [](std::string_view t) { return register_mask(t); };
  auto low = [&](std::string_view t) { uint32_t m = reg(t); return m && (m & 0xFF); };
  Scratch sc{line};
  auto flag_free = [&](std::vector<std::string> seq) {
    if (sc.spilled) {
      std::string list;
      for (uint32_t r = 1; r <= 0x80; r <<= 1)
        if (sc.spilled & r) list += std::string(list.empty() ? "" : ",") + register_name(r);
      seq.insert(seq.begin(), "push {" + list + "}");
      seq.push_back("pop {" + list + "}");
    }
    return replace_with(o, line, seq) != nullptr;
  };
  auto try_seq = [&](std::vector<std::string> seq, uint32_t flags_written) {
    if (!flags_dead_after(o, line, flags_written) && !keep_flags(&sc, &seq)) return false;
    return flag_free(seq);
  };

  // mov rd,#value
  if (line->row() == x.mov && ops.size() == 2 && !ops[1].empty() && ops[1][0] == '#') {
    std::string_view rd = ops[0];
    std::string value(ops[1].substr(1));
    long v = 0;
    size_t used = 0;
    bool known = read_number(value, &v, &used) && used == value.size();
    if (low(rd)) {
      if (known && v >= 0 && v <= 255 && flags_dead_after(o, line, nz))
        return flag_free({join("movs", {rd, ops[1]})});
      return flag_free({join("ldr", {rd, "=" + value})});
    }
    if (const char *s = sc.get())
      return flag_free({join("ldr", {s, "=" + value}), join("mov", {rd, s})});
    return false;
  }
  // add/sub with an immediate
  if ((line->row() == x.add || line->row() == x.sub || line->row() == x.adds ||
       line->row() == x.subs) && (ops.size() == 2 || ops.size() == 3) &&
      !ops.back().empty() && ops.back()[0] == '#') {
    bool is_sub = line->row() == x.sub || line->row() == x.subs;
    bool sets_flags = line->row() == x.adds || line->row() == x.subs;
    std::string_view rd = ops[0], rn = ops.size() == 3 ? ops[1] : ops[0];
    std::string value(ops.back().substr(1));
    long v = 0;
    size_t used = 0;
    bool known = read_number(value, &v, &used) && used == value.size();
    if (known && v < 0) {
      v = -v;
      is_sub = !is_sub;
      value = number_text(v);
    }
    if (known && v == 0 && reg(rd) && reg(rn) && !sets_flags) {
      if (reg(rd) == reg(rn)) return flag_free({});
      return flag_free({join("mov", {rd, rn})});
    }
    std::string_view smn = is_sub ? "subs" : "adds";
    std::string imm = "#" + value;
    if (low(rd) && low(rn)) {
      std::vector<std::string> seq;
      if (reg(rd) == reg(rn) && (!known || v <= 255)) seq = {join(smn, {rd, imm})};
      else if (known && v <= 7) seq = {join(smn, {rd, rn, imm})};
      else if (known && v <= 255 && reg(rd) != reg(rn))
        seq = {join("mov", {rd, rn}), join(smn, {rd, imm})};
      if (!seq.empty()) {
        if (sets_flags) return flag_free(seq);
        if (flags_dead_after(o, line, nzcv)) return flag_free(seq);
      }
      if (sets_flags) return false;
    }
    if (sets_flags) return false;
    // Flag-free: the constant through a register, then the register form of add.
    std::string neg_value = known ? number_text(is_sub ? -v : v) : (is_sub ? "-(" + value + ")" : value);
    if (reg(rd) != reg(rn) && low(rd))
      return flag_free({join("ldr", {rd, "=" + neg_value}), join("add", {rd, rn})});
    if (const char *s = sc.get()) {
      if (reg(rd) == reg(rn)) return flag_free({join("ldr", {s, "=" + neg_value}), join("add", {rd, s})});
      return flag_free({join("ldr", {s, "=" + neg_value}), join("mov", {rd, rn}), join("add", {rd, s})});
    }
    return false;
  }
  // rotation by an immediate: ARMv6-M rotates by a register only
  if ((line->row() == x.ror || line->row() == x.rors) && !ops.empty() && !ops.back().empty() &&
      ops.back()[0] == '#' && (ops.size() == 2 || ops.size() == 3)) {
    std::string_view rd = ops[0], rn = ops.size() == 3 ? ops[1] : ops[0];
    const char *s = sc.get(reg(rn));
    if (!s || !low(rd)) return false;
    std::vector<std::string> seq;
    seq.push_back(join("movs", {s, ops.back()}));
    if (reg(rd) != reg(rn)) seq.push_back(join("mov", {rd, rn}));
    seq.push_back(join("rors", {rd, s}));
    if (line->row() == x.rors) return flag_free(seq);
    // the count is set with movs, so both it and the rotation write flags
    return try_seq(seq, nzcv);
  }
  // A load or store whose base is a high register, or whose offset is out of the short forms'
  // reach: the address is formed in a register (flag-free: ldr = and the add of ARMv6-M) and the
  // access goes through it; sign-extending loads become a load and an extension.
  static const struct {
    const char *mnemonic, *plain, *extend;
    bool store;
  } kAccess[] = {{"ldr", "ldr", nullptr, false},     {"ldrb", "ldrb", nullptr, false},
                 {"ldrh", "ldrh", nullptr, false},   {"ldrsb", "ldrb", "sxtb", false},
                 {"ldrsh", "ldrh", "sxth", false},   {"str", "str", nullptr, true},
                 {"strb", "strb", nullptr, true},    {"strh", "strh", nullptr, true}};
  for (const auto &a : kAccess) {
    if (mn != a.mnemonic || ops.size() != 2 || !low(ops[0])) continue;
    std::string_view m = ops[1];
    if (m.size() < 3 || m.front() != '[' || m.back() != ']') return false;
    std::string_view inner = m.substr(1, m.size() - 2);
    size_t comma = inner.find(',');
    std::string_view base = trim(inner.substr(0, comma));
    std::string_view off = comma == std::string_view::npos ? "0" : trim(inner.substr(comma + 1));
    if (!off.empty() && off[0] == '#') off.remove_prefix(1);
    if (!reg(base) || reg(off) || off.empty() || off.find_first_of("[]!") != std::string_view::npos)
      return false;
    std::string_view rd = ops[0];
    // the address register: the loaded register itself when it is not the base, else a scratch
    const char *s = !a.store && reg(rd) != reg(base) ? nullptr : sc.get(reg(base));
    std::string addr = s ? std::string(s) : std::string(rd);
    if (addr.empty()) return false;
    std::vector<std::string> seq = {join("ldr", {addr, "=" + std::string(off)}),
                                    join("add", {addr, base}),
                                    join(a.plain, {rd, "[" + addr + "]"})};
    if (a.extend) seq.push_back(join(a.extend, {rd, rd}));
    return flag_free(seq);
  }
  // A form without flags whose flag-setting form ARMv6-M has (and r0,r1 -> ands r0,r1).
  if (row.form & kFormHasS) {
    const ThumbInsn &srow = kThumbInsns[line->row() + 1];
    uint32_t written = srow.defs & kEffFlags & ~srow.flags_kept;
    std::vector<std::string_view> v = ops;
    // three-operand forms of two-operand instructions
    if (v.size() == 3 && v[2][0] != '#' && reg(v[0]) && reg(v[1]) && reg(v[2]) &&
        !statement_is_m0(o, join(srow.mnemonic, {v[0], v[1], v[2]}))) {
      std::vector<std::string> seq;
      bool commutative = (row.form & kFormCommutative) || line->row() == x.mul;
      if (reg(v[0]) == reg(v[1])) seq = {join(srow.mnemonic, {v[0], v[2]})};
      else if (commutative && reg(v[0]) == reg(v[2])) seq = {join(srow.mnemonic, {v[0], v[1]})};
      else if (reg(v[0]) != reg(v[2])) seq = {join("mov", {v[0], v[1]}), join(srow.mnemonic, {v[0], v[2]})};
      if (!seq.empty()) return try_seq(seq, written);
    }
    std::string s(srow.mnemonic);
    s += ' ';
    s += line->text;
    if (row.mnemonic == "add" && v.size() == 3 && !flags_dead_after(o, line, nzcv)) {
      // three registers without flags: the two-operand add of ARMv6-M
      if (reg(v[0]) == reg(v[1])) return flag_free({join("add", {v[0], v[2]})});
      if (reg(v[0]) == reg(v[2])) return flag_free({join("add", {v[0], v[1]})});
      if (reg(v[0]) && reg(v[1]) && reg(v[2]))
        return flag_free({join("mov", {v[0], v[1]}), join("add", {v[0], v[2]})});
    }
    return try_seq({s}, written);
  }
  (void)mn;
  return false;
}

}  // namespace

bool lower_m0_forms(Opt &o) {
  if (!o.m0_mode || !in_function(o)) return true;
  const char *saved = o.rule_tag;
  o.rule_tag = "S0";
  bool live = false;  // liveness of the lines as they stand before the first one is lowered
  for (Line *l = o.c.head; l;) {
    Line *next = l->next;
    if (l->is_insn() && !(l->extra & kExtraOpaque) && !(insn_row(l->row()).isa->props & kPropPseudo) &&
        !is_m0_form(l)) {
      if (!live) compute_liveness(o);
      live = true;
      Line *prev = l->prev;
      if (!lower_line(o, l)) {
        if (o.error.empty()) o.error = "no ARMv6-M form for: " + line_statement(l);
        o.rule_tag = saved;
        return false;
      }
      o.modifications++;
      next = prev ? prev->next : o.c.head;  // the new lines, which are valid
    }
    l = next;
  }
  o.rule_tag = saved;
  return true;
}

// ---------------------------------------------------------------------------------------------
// S0

int pass_flag_forms(Opt &o) {
  o.rule_tag = "S0";
  if (rule_disabled(o, "S0") || !in_function(o)) return 0;
  const Opcodes &x = op();
  int changed = 0;
  compute_liveness(o);
  for (Line *l = o.c.head; l; l = l->next) {
    if (!l->is_insn() || is_kept(l)) continue;
    if (l->defs & (kEffCall | kEffBranchLabel | kEffNoFallThrough)) continue;
    if ((l->uses | l->defs) & kEffMemory) continue;
    const ThumbInsn &row = *insn_row(l->row()).isa;
    if (!(row.form & kFormHasS)) continue;
    if ((l->uses | l->defs) & 0xFF00) continue;  // r8-r15 have no flag-setting 16-bit forms
    bool imm = l->uses & kEffImmediate;
    std::vector<std::string_view> ops = split_operands(l->text);
    if (l->row() == x.mov) {
      long v = -1;
      if (!imm || ops.size() != 2 || !read_number(ops[1].substr(1), &v) || v < 0 || v > 255) continue;
    }
    if (l->row() == x.add && !imm && ops.size() != 3) continue;
    if (l->row() == x.mul && ops.size() == 3) continue;
    if ((l->row() == x.add || l->row() == x.sub) && imm) {
      long v = 0;
      if (!read_number(ops.back().substr(1), &v) || !is_thumb2_immediate(static_cast<uint32_t>(v)))
        continue;
    }
    const ThumbInsn &srow = kThumbInsns[l->row() + 1];
    uint32_t flags = srow.defs & kEffFlags;
    if (!flags_dead_after(o, l, flags)) continue;
    if (o.m0_mode && !statement_is_m0(o, std::string(srow.mnemonic) + " " + l->text)) continue;
    l->flags = static_cast<uint16_t>((l->flags & ~kRowMask) | (l->row() + 1));
    l->text_changed();
    l->defs |= flags;
    o.modifications++;
    changed = 1;
  }
  return changed;
}

// ---------------------------------------------------------------------------------------------
// G0

int pass_static_base(Opt &o) {
  o.rule_tag = "G0";
  // ARMv6-M has no r9-based loads of its own and no addw: nothing to gain or to write there.
  if (rule_disabled(o, "G0") || o.m0_mode || !in_function(o)) return 0;
  Chunk &c = o.c;
  Line *entry = nullptr;
  uint32_t touched = 0;
  bool uses_r9 = false;
  // A load moved to the prologue must read what every original load read: no line may write
  // memory (or have effects beyond it) in between, and r9 must hold one address throughout.
  bool memory_written = false;
  for (Line *l = c.head; l; l = l->next) {
    if (l->is_label() && (l->flags & kEntryLabel)) entry = l;
    if (!l->is_insn()) continue;
    if (l->defs & kEffCall) return 0;
    if (l->defs & kEffR9) return 0;
    // stores to the stack (push, [sp,...]) cannot reach static data
    bool stack_store = l->row() == op().push ||
                       std::string_view(l->text).find("[sp") != std::string_view::npos;
    if (((l->defs & kEffMemory) && !stack_store) || has_side_effect(l)) memory_written = true;
    if (l->uses & kEffR9) uses_r9 = true;
    if (!(l->defs & kEffNoFallThrough)) touched |= (l->uses | l->defs) & kEffArgRegs;
  }
  uint32_t free_regs = kEffArgRegs & ~touched;
  if (!entry || !uses_r9 || !free_regs) return 0;
  // insertion point: after the prologue's sp writes
  Line *at = entry;
  for (Line *n = next_instruction(o, entry, kNextNoFollow); n && (n->defs & kEffSp);
       n = next_instruction(o, n, kNextNoFollow))
    at = n;
  clear_pass_marks(o);
  struct Group {
    std::string symbol;
    std::vector<Line *> lines;
    int count = 0;
    bool same_load = true;
    int row = -1;
  };
  std::map<std::string, Group> groups;
  for (Line *l = c.head; l; l = l->next) {
    if (!l->is_insn() || !(l->uses & kEffR9) || (l->uses & kEffImmediate)) continue;
    std::string_view second = trim(operand(l->text, 1));
    if (second.substr(0, 4) != "[r9,") continue;
    std::string_view rest = second.substr(4);
    size_t e = rest.find_first_of("+-]");
    std::string symbol(rest.substr(0, e));
    Group &g = groups[symbol];
    g.symbol = symbol;
    bool has_offset = e != std::string_view::npos && rest[e] != ']';
    int size = l->width == 1 ? 1 : l->width == 2 ? 2 : 4;
    if (!has_offset) g.count++;
    else {
      long off = 0;
      if (read_number(rest.substr(e), &off) && off / size < 32) g.count++;
    }
    bool load = (l->uses & kEffMemory) && !(l->defs & kEffMemory);
    if (!load || has_offset || l->kept() || (g.row >= 0 && g.row != l->row())) g.same_load = false;
    g.row = l->row();
    g.lines.push_back(l);
  }
  std::vector<Group *> order;
  for (auto &kv : groups) order.push_back(&kv.second);
  std::stable_sort(order.begin(), order.end(), [](Group *a, Group *b) { return a->count > b->count; });
  int result = 0;
  for (Group *g : order) {
    if (!free_regs) break;
    uint32_t f = free_regs & -free_regs;
    const char *fname = register_name(f);
    if (g->same_load && g->count > 1 && !memory_written) {
      std::string load = std::string(insn_row(g->row).isa->mnemonic) + " " + fname + ",[r9," + g->symbol + "]";
      insert_line_after(o, at, parse_line(o, load));
      for (Line *l : g->lines) {
        std::string dest(trim(operand(l->text, 0)));
        replace_line(o, l, "mov " + dest + "," + fname);
      }
      result = 1;
    } else if (g->count > 3) {
      insert_line_after(o, at, parse_line(o, std::string("addw ") + fname + ",r9,#" + g->symbol));
      for (Line *l : g->lines) {
        std::string_view t = l->text;
        size_t open = t.find("[r9,");
        size_t close = t.find(']', open);
        std::string_view inner = t.substr(open + 4, close - open - 4);
        std::string_view offset = inner.substr(g->symbol.size());
        std::string mem = std::string("[") + fname;
        if (!offset.empty()) mem += std::string(",#") + std::string(offset.substr(offset[0] == '+' ? 1 : 0));
        mem += "]";
        std::string s = std::string(insn_row(l->row()).isa->mnemonic) + " " + std::string(t.substr(0, open)) + mem +
                        std::string(t.substr(close + 1));
        replace_line(o, l, s);
      }
    } else {
      continue;
    }
    o.modifications += static_cast<long>(g->lines.size());
    free_regs &= ~f;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// F2: literal pools

namespace {

struct Pool {
  Line *place;           // the pool's lines go after this line
  int32_t address;       // address of the first entry (aligned)
  std::vector<std::string> entries;
  long number = -1;
  int32_t pad = 0;       // bytes the alignment added before the first entry
  int32_t limit = -1;    // -1, or the size the pool may not grow beyond: a load behind it uses
                         // a farther pool, whose entries its growth would push out of reach
  int32_t size() const { return pad + 4 * static_cast<int32_t>(entries.size()); }
};

bool is_literal_load(const Line *l) {
  if (!l->is_insn() || l->row() != op().ldr) return false;
  std::string_view second = trim(operand(l->text, 1));
  return !second.empty() && second[0] == '=';
}

bool lr_saved(Opt &o) {
  for (Line *l = o.c.head; l; l = l->next)
    if (l->is_insn() && l->row() == op().push && (l->uses & kEffLr)) return true;
  return false;
}

const char *inverse_branch(std::string_view mnemonic) {
  static const char *const kPairs[][2] = {{"beq", "bne"}, {"bcs", "bcc"}, {"bhs", "blo"},
                                          {"bmi", "bpl"}, {"bvs", "bvc"}, {"bhi", "bls"},
                                          {"bge", "blt"}, {"bgt", "ble"}};
  for (const auto &p : kPairs) {
    if (mnemonic == p[0]) return p[1];
    if (mnemonic == p[1]) return p[0];
  }
  return nullptr;
}

// In M0 mode every branch must still reach after pools and lowered lines: far jumps become bl
// (which needs a saved lr), and a conditional branch beyond even kyasm's long form branches over
// a bl. Each change lengthens the code, so the check repeats until nothing moves out of reach.
bool fix_branch_reach_once(Opt &o, bool *changed) {
  estimate_addresses(o);
  bool saved = lr_saved(o);
  for (Line *l = o.c.head; l; l = l->next) {
    if (!l->is_insn() || !(l->defs & kEffBranchLabel) || !l->link || !l->link->address) continue;
    bool conditional = l->uses & kEffPc;
    if (l->row() == op().b && !branch_reaches(l->address, l->link->address, false)) {
      if (!saved) {
        o.error = "branch out of range in a function that does not save lr: b " + l->text;
        return false;
      }
      l->flags = static_cast<uint16_t>((l->flags & ~kRowMask) | op().bl);
      l->text_changed();
      l->defs |= kEffLr;
      o.modifications++;
      *changed = true;
    } else if (conditional && insn_row(l->row()).isa->size_class == 15 &&
               !branch_reaches(l->address + 2, l->link->address, false)) {
      const char *inv = inverse_branch(insn_row(l->row()).isa->mnemonic);
      if (!saved || !inv) {
        o.error = "branch out of range in a function that does not save lr: " + line_statement(l);
        return false;
      }
      Line *target = l->link;
      Line *skip = new_label_before(o, l->next, 1);
      Line *bl = insert_line_after(o, l, parse_line(o, "bl " + std::string(target->label_name())));
      add_label_reference(o, bl);
      replace_line(o, l, std::string(inv) + " " + std::string(skip->label_name()));
      o.modifications++;
      *changed = true;
      l = skip;
    }
  }
  return true;
}

}  // namespace

bool keep_branches_in_reach(Opt &o) {
  if (!o.m0_mode || !in_function(o)) return true;
  const char *saved = o.rule_tag;
  o.rule_tag = "F2";
  for (int round = 0; round < 64; round++) {
    bool changed = false;
    if (!fix_branch_reach_once(o, &changed)) return false;
    if (!changed) break;
  }
  estimate_addresses(o);
  o.rule_tag = saved;
  return true;
}

int pass_literal_pools(Opt &o) {
  o.rule_tag = "F2";
  if (rule_disabled(o, "F2") || !in_function(o) || o.c.branch_count == 0) return 0;
  Chunk &c = o.c;
  const bool m0 = o.m0_mode;
  const int32_t reach = m0 ? 1020 - 32 : 4095 - 64;
  estimate_addresses(o);
  // Places: after lines that end a run of code, unless a short forward jump crosses them.
  std::vector<Pool> places;
  int32_t pending_target = 0;
  for (Line *l = c.head; l; l = l->next) {
    bool short_jump = false;
    if (l->is_insn() && (l->uses & kEffPc) && !(l->uses & kEffFlags) && l->link) short_jump = true;
    if (l->is_text() && l->link && std::string_view(l->text).substr(0, 5) == "\tdo.b") short_jump = true;
    if (short_jump && l->link->address > pending_target) pending_target = l->link->address;
    if (!l->is_insn()) continue;
    bool ends = ((l->defs & kEffNoFallThrough) && trim(l->text).substr(0, 1) != "c") ||
                ((l->defs & kEffBranchLabel) && !(l->uses & (kEffLr | kEffPc)));
    if (!ends || pending_target > l->address) continue;
    // a jump table after the line (switch dispatch) must stay where it is
    if (l->next && l->next->is_text() && std::string_view(l->next->text).substr(0, 4) == "\tdo.") continue;
    int32_t next_address = l->next ? l->next->address : c.function_size + 4;
    Pool p{l, (next_address + 3) & ~3, {}, -1};
    p.pad = p.address - next_address;
    places.push_back(p);
  }
  // farthest first: the order in which the pools are tried
  auto pool_order = [](const Pool &a, const Pool &b) { return a.address > b.address; };
  std::sort(places.begin(), places.end(), pool_order);
  // The pools in that order, of pools at one address the earlier in it first; a pool made later
  // comes after the pools at its address. A load reaches only the pools within a few times the
  // reach around it and looks at those alone: the pools of a long function made it quadratic.
  using PoolKey = std::pair<int32_t, long>;  // (-address, order)
  std::map<PoolKey, Pool> pools;
  long pools_made = 0;
  auto add_pool = [&](Pool &&p) -> Pool & {
    return pools.emplace(PoolKey{-p.address, pools_made++}, std::move(p)).first->second;
  };
  for (Pool &p : places) add_pool(std::move(p));

  int replaced = 0;
  std::vector<Pool *> window;
  std::vector<int32_t> ahead_between;
  // Constants, from the last to the first.
  std::vector<Line *> loads;
  for (Line *l = c.head; l; l = l->next) {
    if (!l->is_insn()) continue;
    if (m0 && is_literal_load(l)) loads.push_back(l);
    // (a pair inside an IT block takes one slot less of it: its IT line is shortened below)
    if (!m0 && l->row() == op().movw && l->next && l->next->is_insn() && l->next->row() == op().movt &&
        l->next->kept() == l->kept() &&
        trim(operand(l->text, 0)) == trim(operand(l->next->text, 0)))
      loads.push_back(l);
  }
  for (size_t k = loads.size(); k-- > 0;) {
    Line *l = loads[k];
    std::string value;
    std::string_view dest = trim(operand(l->text, 0));
    if (m0) {
      value = std::string(trim(operand(l->text, 1)).substr(1));
    } else {
      std::string_view lo = trim(operand(l->text, 1)), hi = trim(operand(l->next->text, 1));
      if (!lo.empty() && lo[0] == '#') lo.remove_prefix(1);
      if (!hi.empty() && hi[0] == '#') hi.remove_prefix(1);
      long a = 0, b = 0;
      size_t ua = 0, ub = 0;
      if (read_number(lo, &a, &ua) && ua == lo.size() && read_number(hi, &b, &ub) && ub == hi.size())
        value = std::to_string(static_cast<long>(static_cast<int32_t>(
            (static_cast<uint32_t>(b) << 16) + (static_cast<uint32_t>(a) & 0xFFFF))));
      else if (lo == hi)
        value = std::string(lo);
      else
        continue;
      // movw/movt of a symbol name it with its half selection: #:lower16:x and #:upper16:x
      if (value.find(':') != std::string::npos) continue;
    }
    int32_t b = (l->address + 4) & ~3;
    // Pools are tried farthest first. One that already holds the value is taken at once when
    // the entry is in reach, counting what the pools in between add; a pool in between may then
    // grow only as far as keeps that entry in reach. Otherwise the nearest usable pool wins (in
    // Thumb-2 mode a pool behind the load only when none lies ahead), unless a pool at its limit
    // lies in the way.
    auto in_reach = [&](int32_t e) { return m0 ? e >= 0 && e <= reach : e >= -reach && e <= reach; };
    // The pools the load may reach: an entry lies at most the reach ahead of the load, and no
    // farther behind it than the reach plus what a pool may hold (the reach in M0 mode, where
    // only a pool ahead serves and its size counts from the load; twice the reach otherwise).
    // A pool outside these bounds fails every test below.
    window.clear();
    const int32_t farthest = b + reach, nearest_behind = b - (m0 ? 1 : 3) * reach - 8;
    for (auto it = pools.lower_bound(PoolKey{-farthest, std::numeric_limits<long>::min()});
         it != pools.end() && it->second.address >= nearest_behind; ++it)
      window.push_back(&it->second);
    // What the pools ahead of the load and nearer than pool i add to its distance (the places'
    // addresses predate every entry): ahead_between[i]. The pools stand farthest first.
    ahead_between.assign(window.size(), 0);
    for (size_t i = window.size(), sum = 0; i-- > 0;) {
      if (window[i]->address <= b) continue;
      ahead_between[i] = int32_t(sum);
      sum += size_t(window[i]->size() + 4);
    }
    Pool *chosen = nullptr;
    for (size_t i = 0; i < window.size(); i++) {
      Pool &p = *window[i];
      // where the pool stands: its place after the load or before it (the addresses alone can
      // meet when the pool goes right before the load's own line)
      const bool ahead = p.place->address >= l->address && p.place != l->prev;
      if (m0 && !ahead) continue;
      int32_t e = p.address - b;
      auto same = std::find(p.entries.begin(), p.entries.end(), value);
      if (same != p.entries.end()) {
        int32_t q = 4 * static_cast<int32_t>(same - p.entries.begin());
        int32_t between = 0;
        Pool *nearest = nullptr;
        // the pools between the load and this one: nearer ahead of it, or later behind it
        for (Pool *w : window) {
          bool in_between = ahead ? w->address > b && w->address < p.address
                                   : w->address > p.address && w->address < b;
          if (!in_between) continue;
          between += w->size() + 4;
          if (!nearest || std::abs(w->address - b) < std::abs(nearest->address - b)) nearest = w;
        }
        if (ahead) {
          e += q + p.pad + between;
          if (!in_reach(e)) continue;
        } else if (!in_reach(e + q) || !in_reach(e + q - between)) {
          continue;
        }
        chosen = &p;
        if (nearest && ahead) {
          int32_t room = nearest->size() + reach - e;
          nearest->limit = nearest->limit >= 0 ? std::min(nearest->limit, room) : room;
        }
        break;
      }
      // the pool's first entry and the new one both in reach, past the pools in between (a
      // farther pool that seemed in reach while a nearer one was full lay past the nearer one's
      // entries)
      if (ahead) e += ahead_between[i];
      if (!in_reach(e) || !in_reach(e + p.size())) continue;
      e += p.size();
      if (p.limit >= 0 && p.size() + 4 > p.limit) {
        chosen = nullptr;
        continue;
      }
      if (m0 || ahead || !chosen) chosen = &p;
    }
    if (!chosen) {
      if (!m0) continue;
      // A branch over a new pool right after the load.
      Line *label = new_label_before(o, l->next, 1);
      Line *jump = insert_line_after(o, l, parse_line(o, std::string("b ") + std::string(label->label_name())));
      jump->address = l->address + 2;
      attach_reference(label, jump);
      jump->flags |= kForwardRef;
      Pool np{jump, (l->address + 7) & ~3, {}, -1};
      np.pad = np.address - (l->address + 4);
      chosen = &add_pool(std::move(np));
    }
    size_t index;
    auto same = std::find(chosen->entries.begin(), chosen->entries.end(), value);
    if (same != chosen->entries.end()) {
      index = static_cast<size_t>(same - chosen->entries.begin());
    } else {
      if (chosen->number < 0) chosen->number = o.pool_counter++;
      chosen->entries.push_back(value);
      index = chosen->entries.size() - 1;
    }
    char ref[64];
    std::snprintf(ref, sizeof ref, "LD%ld+%ld", chosen->number, static_cast<long>(4 * index));
    Line *it = nullptr;
    int slot = 0;
    if (!m0 && (l->extra & kExtraInIt)) {
      // the IT line within the three instructions before; the pair's movt slot goes
      Line *p = l;
      for (int k = 0; k < 4 && p; k++) {
        p = p->prev;
        while (p && !p->is_insn()) p = p->prev;
        if (!p) break;
        if (is_it_kind(insn_row(p->row()).isa->kind)) {
          it = p;
          slot = k + 1;  // the movw's slot (1 = first after the IT line) is slot - 1
          break;
        }
      }
      std::string_view pattern = insn_row(it ? it->row() : 0).isa->mnemonic;
      if (!it || pattern.size() < static_cast<size_t>(slot + 2)) continue;
    }
    if (!m0) delete_line(o, l->next);
    bool in_it = l->extra & kExtraInIt;
    Line *n = replace_line(o, l, std::string("ldr ") + std::string(dest) + "," + ref);
    if (in_it) {
      n->extra |= kExtraInIt;
      std::string pattern(insn_row(it->row()).isa->mnemonic);
      pattern.erase(static_cast<size_t>(slot) + 1, 1);  // "i", then one letter per slot
      replace_line(o, it, pattern + " " + it->text);
    }
    replaced = 1;
    o.modifications++;
  }
  // The pools' lines.
  for (auto &[key, p] : pools) {
    if (p.entries.empty()) continue;
    Line *at = p.place;
    at = insert_line_after(o, at, parse_line(o, "\talign\t4"));
    char label[32];
    std::snprintf(label, sizeof label, "LD%ld:", p.number);
    Line *lab = parse_line(o, label);
    lab->flags = kText;  // a pool label is no label of the flow
    at = insert_line_after(o, at, lab);
    for (const std::string &e : p.entries) at = insert_line_after(o, at, parse_line(o, "\tdc.l\t" + e));
  }
  if (m0 && replaced && !keep_branches_in_reach(o)) return 0;
  estimate_addresses(o);
  return replaced;
}

// ---------------------------------------------------------------------------------------------
// P2: load scheduling

namespace {

bool movable(Opt &o, Line *l) {
  if (!l || !l->prev) return false;
  if (is_kept(l) || has_side_effect(l)) return false;
  if (l->defs & (kEffCall | kEffBranchLabel | kEffNoFallThrough | kEffPc | kEffSp)) return false;
  if (in_it_block(o, l)) return false;
  if (l->row() == op().ldr) {
    std::string_view second = trim(operand(l->text, 1));
    if (second.empty() || second[0] != '[') return false;
  }
  return true;
}

bool is_load(const Line *l) { return (l->uses & kEffMemory) && !(l->defs & kEffMemory); }
bool is_store(const Line *l) { return l->defs & kEffMemory; }

// Whether two adjacent instructions can trade places.
bool independent(Opt &o, Line *a, Line *b) {
  const uint32_t m = kEffRegs | kEffFlags | kEffQ;
  if ((a->defs & b->uses & m) || (a->uses & b->defs & m) || (a->defs & b->defs & m)) return false;
  if ((a->fp_defs & (b->fp_uses | b->fp_defs)) || (a->fp_uses & b->fp_defs)) return false;
  bool a_mem = (a->uses | a->defs) & kEffMemory, b_mem = (b->uses | b->defs) & kEffMemory;
  if (a_mem && b_mem && (is_store(a) || is_store(b)) && may_alias(o, a, b)) return false;
  return true;
}

bool label_between(const Line *a, const Line *b) {
  for (const Line *l = a->next; l && l != b; l = l->next)
    if (l->is_label()) return true;
  return false;
}

}  // namespace

void schedule_loads(Opt &o) {
  o.rule_tag = "P2";
  if (rule_disabled(o, "P2") || !in_function(o)) return;
  clear_pass_marks(o);
  Line *w[4] = {};
  for (Line *l = o.c.head; l; l = l->next) {
    if (!l->is_insn()) continue;
    w[0] = w[1], w[1] = w[2], w[2] = w[3], w[3] = l;
    Line *w0 = w[0], *w1 = w[1], *w2 = w[2], *w3 = w[3];
    if (!w1 || !w2 || !movable(o, w1) || !movable(o, w2) || label_between(w1, w2)) continue;
    if (!is_load(w1) || !((w2->uses | w2->defs) & kEffMemory)) continue;
    uint32_t read = w2->uses;
    if (is_store(w2)) read &= ~register_mask(trim(operand(w2->text, 0)));
    if (!(read & w1->defs & kEffRegs)) continue;
    if (w0 && movable(o, w0) && !label_between(w0, w1) && independent(o, w0, w1) &&
        !(is_load(w0) && (w0->defs & w2->uses & kEffRegs))) {
      move_line_after(o, w0, w1);
      w[0] = w[1] = w[2] = w[3] = nullptr;
      l = w2;
      continue;
    }
    if (w3 && movable(o, w3) && !label_between(w2, w3) && independent(o, w2, w3)) {
      move_line_after(o, w2, w3);
      w[0] = w[1] = w[2] = w[3] = nullptr;
      l = w2;
    }
  }
  clear_pass_marks(o);
}

}  // namespace kyopt
