// The line model: parsing a line into a node with its register and effect masks, the label
// chain with its reference tables, and the list operations every rule uses.
#include <cctype>
#include <cstring>

#include "optimizer/kyopt.h"

namespace kyopt {

std::string_view Line::label_name() const {
  std::string_view t = text;
  size_t colon = t.find(':');
  return colon == std::string_view::npos ? t : t.substr(0, colon);
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}
size_t skip_blanks(std::string_view t, size_t i) {
  while (i < t.size() && is_blank(t[i])) i++;
  return i;
}
std::string_view rtrim(std::string_view t) {
  while (!t.empty() && (is_blank(t.back()) || t.back() == '\r')) t.remove_suffix(1);
  return t;
}

// The masks found in one operand.
struct OperandMasks {
  uint32_t regs = 0, fp = 0;
};

// Scans one top-level operand: registers outside brackets go to `m`; address registers,
// write-back and the immediate and shift bits go straight into the line's masks.
bool scan_operand(Line *line, std::string_view t, OperandMasks *m, bool *cut) {
  bool any = false;
  int bracket = 0, brace = 0;
  uint32_t in_brackets = 0;
  uint32_t range_from = 0;  // register list: the register before a '-'
  size_t i = 0;
  while (i < t.size()) {
    char c = t[i];
    if (is_blank(c)) {
      i++;
      continue;
    }
    if (c == ';') {
      *cut = true;
      break;
    }
    if (c == '#') {
      any = true;
      if (bracket == 0) line->uses |= kEffImmediate;
      while (i < t.size() && t[i] != ',' && t[i] != ']') i++;
      continue;
    }
    if (c == '[') {
      bracket++, any = true, i++;
      continue;
    }
    if (c == '{') {
      brace++, any = true, i++;
      continue;
    }
    if (c == '}') {
      if (brace) brace--;
      i++;
      continue;
    }
    if (c == ']') {
      i++;
      if (bracket) bracket--;
      if (i < t.size() && (t[i] == '!' || t[i] == ',')) {
        line->defs |= in_brackets | kEffWriteBack;
        if (t[i] == ',') {
          // post-index: the rest of the operand is the increment
          i++;
          while (i < t.size() && t[i] != ',') {
            if (t[i] == ';') {
              *cut = true;
              break;
            }
            i++;
          }
          break;
        }
        i++;
      }
      continue;
    }
    if (c == '-' && brace) {
      i++;
      range_from = range_from ? range_from : 0;
      // the next register closes a range opened by the previous one
      size_t s = skip_blanks(t, i), e = s;
      while (e < t.size() && is_word_char(t[e])) e++;
      const RegisterName *r = find_register(t.substr(s, e - s));
      if (r && !r->floating && r->mask && range_from) {
        uint32_t lo = range_from < r->mask ? range_from : r->mask;
        uint32_t hi = range_from < r->mask ? r->mask : range_from;
        for (uint32_t b = lo; b && b <= hi; b <<= 1) m->regs |= b;
      } else {
        line->extra |= kExtraOpaque;
      }
      range_from = 0;
      i = e;
      continue;
    }
    size_t s = i;
    while (i < t.size() && t[i] != ',' && t[i] != ']' && t[i] != '}' && t[i] != '#' &&
           !is_blank(t[i]) && t[i] != ';' && !(brace && t[i] == '-') && t[i] != '!')
      i++;
    if (i == s) {  // a character no word starts with ('+', '(', '!', ...)
      if (t[i] == '!') {
        // base register write-back of a load or store multiple: "r0!"
        line->defs |= kEffWriteBack;
      }
      i++;
      any = true;
      continue;
    }
    std::string_view word = t.substr(s, i - s);
    any = true;
    const RegisterName *r = find_register(word);
    bool write_back = i < t.size() && t[i] == '!';
    if (!r) {
      // Inside a register list every word must be a register: anything else is an operand kyopt
      // cannot read, and such a line must never make a register look dead.
      if (brace) line->extra |= kExtraOpaque;
      continue;
    }
    if (r->floating) {
      m->fp |= r->mask;
      continue;
    }
    if (r->mask == 0) {  // a shift name; its amount follows
      line->uses |= kEffShifted;
      size_t k = skip_blanks(t, i);
      if (k < t.size() && t[k] == '#') {
        i = k;
        while (i < t.size() && t[i] != ',' && t[i] != ']') i++;
      }
      continue;
    }
    if (bracket) {
      line->uses |= r->mask;
      in_brackets |= r->mask;
    } else if (write_back) {
      line->uses |= r->mask;
      line->defs |= r->mask | kEffWriteBack;
    } else {
      m->regs |= r->mask;
      if (brace) range_from = r->mask;
    }
  }
  if (bracket || brace) line->extra |= kExtraOpaque;  // unbalanced: cannot be read
  return any;
}

// Top-level operands (commas outside brackets and braces), up to a comment. Kept inside the
// object: every instruction line read is split once.
OperandList split_raw_operands(std::string_view t) {
  OperandList out;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < t.size(); i++) {
    char c = t[i];
    if (c == '[' || c == '{') depth++;
    else if ((c == ']' || c == '}') && depth) depth--;
    else if (c == ',' && depth == 0) {
      out.push_back(t.substr(start, i - start));
      start = i + 1;
    } else if (c == ';' && depth == 0) {
      out.push_back(t.substr(start, i - start));
      return out;
    }
  }
  out.push_back(t.substr(start));
  return out;
}

void compute_masks(Opt &o, Line *line) {
  const ThumbInsn &row = *insn_row(line->row()).isa;
  std::string_view text = line->text;
  OperandList ops;
  if (!text.empty()) ops = split_raw_operands(text);
  OperandMasks first, others;
  int count = 0;
  bool cut = false;
  size_t cut_at = std::string::npos;
  for (size_t k = 0; k < ops.size() && !cut; k++) {
    OperandMasks *m = k == 0 ? &first : &others;
    if (scan_operand(line, ops[k], m, &cut)) count++;
    if (cut) {
      cut_at = static_cast<size_t>(ops[k].data() - text.data()) + ops[k].find(';');
      break;
    }
    std::string_view op_text = rtrim(ops[k]);
    if (k > 0 && k + 1 < ops.size() && !op_text.empty() && op_text.back() == ']' &&
        op_text.find('[') != std::string_view::npos) {
      // post-index "[r1],#4": the base is written back; the increment is no operand of its own
      OperandMasks base;
      Line probe;
      scan_operand(&probe, op_text.substr(op_text.find('[') + 1, op_text.size() - op_text.find('[') - 2), &base, &cut);
      line->defs |= base.regs | kEffWriteBack;
      k++;
      if (ops[k].find(';') != std::string_view::npos) {
        cut = true;
        cut_at = static_cast<size_t>(ops[k].data() - text.data()) + ops[k].find(';');
      }
    }
  }
  if (cut_at != std::string::npos) {
    line->text.resize(cut_at);
    line->text = std::string(rtrim(line->text));
  }
  if (line->row() == op().ldrd) {  // the register pair comes first
    first.regs |= others.regs;
    first.fp |= others.fp;
    others = {};
  }
  const int kind = row.kind;
  if (row.props & kPropRegList) {
    // Load and store multiple: the base register (first for ldm/stm) is read; the brace list is
    // written by loads and read by stores. The optimizer's vocabulary takes pop's and push's
    // list as their first operand.
    bool load = row.defs & kEffMemory ? false : true;
    bool list_first = line->row() == op().push || line->row() == op().pop;
    uint32_t list = list_first ? first.regs : others.regs;
    uint32_t base = list_first ? 0 : first.regs;
    line->uses |= base;
    if (load) line->defs |= list;
    else line->uses |= list;
  } else if (kind == kKindReadWrite) {
    line->uses |= first.regs | others.regs;
    line->fp_uses |= first.fp | others.fp;
    line->defs |= first.regs;
    line->fp_defs |= first.fp;
  } else if (kind == kKindReadAll || kind == kKindStore) {
    line->uses |= first.regs | others.regs;
    line->fp_uses |= first.fp | others.fp;
  } else if (kind >= kKindIt1 && kind <= kKindIt4) {
    o.c.it_keep_count = kind & 7;
    line->uses |= first.regs;
  } else {
    line->defs |= first.regs;
    line->fp_defs |= first.fp;
    line->uses |= others.regs;
    line->fp_uses |= others.fp;
  }
  auto add_implicit = [&] {
    if (row.form & kFormFloat) {
      line->fp_uses |= row.uses;
      line->fp_defs |= row.defs;
    } else {
      line->uses |= row.uses;
      line->defs |= row.defs;
    }
  };
  if (kind == kKindShortForm) {
    if (line->uses & kEffShifted) count--;
    bool long_form = ((row.form & kFormShortTwo) && count > 2) ||
                     ((row.form & kFormShortOne) && count > 1);
    if (!long_form) {
      line->uses |= first.regs;
      line->fp_uses |= first.fp;
    }
    add_implicit();
  } else if (kind == kKindDestFirst || kind == kKindReadWrite || kind == kKindReadAll ||
             kind == kKindStore) {
    add_implicit();
  }
  line->operand_count = static_cast<uint8_t>(count < 0 ? 0 : count > 255 ? 255 : count);
  line->width = row.form & kFormByte ? 1 : row.form & kFormHalf ? 2 : row.form & kFormDouble ? 3 : 0;

  // Branches, calls and returns.
  const bool calls = row.defs & kEffCall;
  const bool branch_like = calls || (row.defs & (kEffNoFallThrough | kEffBranchLabel));
  if (branch_like) {
    std::string_view last = ops.empty() ? std::string_view{} : ops.back();
    size_t s = skip_blanks(last, 0);
    last = rtrim(last.substr(s));
    // A branch through a register that ends the run (bx, bxj) is a return when it goes through lr.
    const bool register_branch = (row.props & kPropEndsRun) && kind == kKindReadAll;
    if (register_branch && (line->uses & kEffLr)) {
      line->defs ^= kEffBranchLabel | kEffNoFallThrough | kEffArgRegs | kEffFlags;  // a return
    } else if (last.size() > 2 && last.substr(0, 2) == "c_") {
      const RuntimeRoutine *r = find_runtime_routine(last.substr(2));
      if (r) {
        line->uses = (line->uses & ~kEffRegs) | r->uses;
        line->defs |= r->defs | kEffFlags;
      } else {
        // A routine the table does not know: what it reads and writes among the argument
        // registers is unknown, so take the whole calling convention.
        line->uses |= kEffArgRegs;
        line->defs |= kEffArgRegs | kEffFlags;
      }
    } else if (calls && last.size() > 1 && last[0] == 'L' &&
               last.find_first_not_of("0123456789", 1) == std::string_view::npos) {
      line->defs ^= kEffCall | kEffBranchLabel | kEffPc;  // a far branch to a local label
    } else if (row.defs & (kEffCall | kEffNoFallThrough)) {
      line->defs |= kEffArgRegs | kEffFlags;
    }
  }
  if (line->row() == op().pop && (line->defs & kEffPc))
    line->defs |= kEffNoFallThrough | kEffArgRegs | kEffFlags;
  if (row.props & kPropSideEffect) {
    // Effects beyond the registers: never deleted or moved, and no access moves across it.
    line->extra |= kExtraSideEffect;
    line->flags |= kKeep;
    line->uses |= kEffMemory;
    line->defs |= kEffMemory;
  }
  if (line->extra & kExtraOpaque) {
    line->flags |= kKeep;
    line->uses |= kEffRegs | kEffFlags | kEffMemory;
    line->defs |= kEffMemory;
  }
}

bool starts_with(std::string_view t, std::string_view p) { return t.substr(0, p.size()) == p; }

}  // namespace

Line *parse_line(Opt &o, std::string_view raw) {
  Line *line = new Line;
  std::string_view text = rtrim(raw);
  size_t i = skip_blanks(text, 0);
  auto make_text = [&](uint16_t extra_flags) {
    line->flags = kText | extra_flags;
    line->text = std::string(text);
    return line;
  };
  if (i >= text.size() || text[i] == ';' || text[i] == '/' || text[i] == '.') {
    // The first such line of the input (kygen's first header comment) names the target.
    if (!o.m0_decided) {
      size_t m = text.find('M');
      o.m0_mode = m != std::string_view::npos && m + 1 < text.size() && text[m + 1] == '0';
      o.m0_decided = true;
    }
    make_text(0);
  } else {
    size_t s = i;
    while (i < text.size() && is_word_char(text[i])) i++;
    std::string_view word = text.substr(s, i - s);
    size_t after = skip_blanks(text, i);
    if (after < text.size() && text[after] == ':' && !word.empty()) {
      if (starts_with(text, "OFST:\tset\t")) {
        long v = 0;
        if (read_number(text.substr(10), &v)) o.c.ofst = static_cast<int>(v);
        make_text(0);
      } else if (starts_with(text, "OFSTA:\tset")) {
        long v = 0;
        std::string_view rest = text.substr(10);
        rest = rest.substr(skip_blanks(rest, 0));
        if (read_number(rest, &v)) o.c.ofsta = static_cast<int>(v);
        make_text(0);
      } else {
        size_t k = skip_blanks(text, after + 1);
        if (k < text.size() && text[k] != ';') {
          make_text(kLabelStatement);
        } else {
          line->flags = kLabel;
          line->text = std::string(rtrim(text.substr(s, after + 1 - s)));
          if (after != i) line->text = std::string(word) + ":";
        }
      }
    } else {
      int row = word.empty() ? -1 : find_mnemonic(word);
      if (row < 0) {
        make_text(0);
      } else {
        line->flags = static_cast<uint16_t>(kInsn | row);
        line->text = std::string(text.substr(skip_blanks(text, i)));
        compute_masks(o, line);
      }
    }
  }
  if (line->is_text()) {
    size_t k = skip_blanks(line->text, 0);
    if (std::string_view(line->text).substr(k, 7) == ".dentry") o.c.dentry = line;
  }
  return line;
}

bool split_label_line(Opt &, Line *line, std::string *statement) {
  std::string_view t = line->text;
  size_t colon = t.find(':');
  size_t k = skip_blanks(t, colon + 1), e = k;
  while (e < t.size() && is_word_char(t[e])) e++;
  if (colon == std::string_view::npos || find_mnemonic(t.substr(k, e - k)) < 0) {
    line->flags &= static_cast<uint16_t>(~kLabelStatement);
    return false;
  }
  *statement = std::string(t.substr(colon + 1));
  size_t s = skip_blanks(t, 0);
  line->text = std::string(t.substr(s, colon + 1 - s));
  line->text_changed();
  line->flags = kLabel | kKeep;
  return true;
}

// ---------------------------------------------------------------------------------------------
// List operations

namespace {
// Lists a place where a label may now follow another with only text lines between.
void note_merge_point(Chunk &c, Line *line) {
  if (!c.track_merge_points) return;
  if (!line) {
    c.merge_at_head = true;
    return;
  }
  if (line->merge_slot >= 0) return;
  line->merge_slot = static_cast<int32_t>(c.merge_points.size());
  c.merge_points.push_back(line);
}

}  // namespace

bool hands_out_stack_address(const Line *l) {
  if (!l->is_insn() || !(l->uses & kEffSp)) return false;
  if (!(l->defs & kEffRegs & ~kEffSp & ~kEffPc)) return false;
  std::string_view t = l->text;
  size_t open = t.find('[');
  std::string_view outside = open == std::string_view::npos ? t : t.substr(0, open);
  if (outside.find("sp") != std::string_view::npos || outside.find("r13") != std::string_view::npos)
    return true;
  return (insn_row(l->row()).isa->props & kPropRegList) != 0;
}

namespace {
void uncount_line(Chunk &c, Line *line) {
  if (!line->counted_sp_copy) return;
  line->counted_sp_copy = false;
  c.sp_copies--;
}

void count_line(Chunk &c, Line *line) {
  if (line->counted_sp_copy || !hands_out_stack_address(line)) return;
  line->counted_sp_copy = true;
  c.sp_copies++;
}
}  // namespace

void recount_line(Chunk &c, Line *line) {
  uncount_line(c, line);
  count_line(c, line);
}

void append_line(Opt &o, Line *line) {
  Chunk &c = o.c;
  count_line(c, line);
  line->prev = c.tail;
  line->next = nullptr;
  if (c.tail) c.tail->next = line;
  else c.head = line;
  c.tail = line;
}

Line *insert_line_after(Opt &o, Line *after, Line *line) {
  Chunk &c = o.c;
  count_line(c, line);
  Line *next = after ? after->next : c.head;
  line->prev = after;
  line->next = next;
  if (after) after->next = line;
  else c.head = line;
  if (next) next->prev = line;
  else c.tail = line;
  if (line->is_label()) note_merge_point(c, line);
  if (detail::walk_watching) {
    note_walk_change(after);
    note_walk_change(line);
    note_walk_change(next);
  }
  return line;
}

namespace {
void unlink(Opt &o, Line *line) {
  Chunk &c = o.c;
  uncount_line(c, line);
  note_merge_point(c, line->prev);
  if (detail::walk_watching) {
    note_walk_change(line->prev);
    note_walk_change(line);
    note_walk_change(line->next);
  }
  if (line->prev) line->prev->next = line->next;
  else c.head = line->next;
  if (line->next) line->next->prev = line->prev;
  else c.tail = line->prev;
  line->next = line->prev = nullptr;
}
}  // namespace

Line *move_line_after(Opt &o, Line *line, Line *after) {
  Line *result = line->next ? line->next : line->prev;
  if (after == line) return result;
  unlink(o, line);
  insert_line_after(o, after, line);
  return result;
}

void append_label_to_chain(Opt &o, Line *label) {
  Chunk &c = o.c;
  label->prev_label = c.last_label;
  label->next_label = nullptr;
  if (c.last_label) c.last_label->next_label = label;
  else c.first_label = label;
  c.last_label = label;
  std::string name(label->label_name());
  c.label_by_name.emplace(name, label);
  label_joins_walk(c, label);
}

void unlink_label_from_chain(Opt &o, Line *label) {
  Chunk &c = o.c;
  bool in_chain = label->prev_label || label->next_label || c.first_label == label;
  if (!in_chain) return;
  label_leaves_walk(c, label);
  if (label->prev_label) label->prev_label->next_label = label->next_label;
  else c.first_label = label->next_label;
  if (label->next_label) label->next_label->prev_label = label->prev_label;
  else c.last_label = label->prev_label;
  label->next_label = label->prev_label = nullptr;
  auto it = c.label_by_name.find(std::string(label->label_name()));
  if (it != c.label_by_name.end() && it->second == label) c.label_by_name.erase(it);
}

namespace {
void add_ref(Line *label, Line *line);
}  // namespace

void attach_reference(Line *label, Line *line, bool link) {
  if (link) line->link = label;
  add_ref(label, line);
}

void insert_label_in_chain(Opt &o, Line *label, Line *after) {
  Chunk &c = o.c;
  Line *next = after ? after->next_label : c.first_label;
  label->prev_label = after;
  label->next_label = next;
  if (after) after->next_label = label;
  else c.first_label = label;
  if (next) next->prev_label = label;
  else c.last_label = label;
  c.label_by_name.emplace(std::string(label->label_name()), label);
  label_joins_walk(c, label);
}

namespace {
void add_ref(Line *label, Line *line) {
  if (detail::walk_watching) note_walk_change(label);
  if (!label->refs) label->refs = std::make_unique<LabelRefs>();
  line->ref_label = label;
  line->ref_slot = static_cast<int>(label->refs->refs.size());
  label->refs->refs.push_back(line);
}

// The last operand of an instruction (after the last top-level comma), blanks cut.
std::string_view last_operand(std::string_view t) {
  size_t comma = t.rfind(',');
  std::string_view last = comma == std::string_view::npos ? t : t.substr(comma + 1);
  return rtrim(last.substr(skip_blanks(last, 0)));
}

// The label a text line names when it is a reference kyopt tracks: "\tdc.l\tL5" (the whole
// word) or "\tdo.w\tL5-L3" / "\tdo.b\tL5-L3" (the case label first). `link` tells whether the
// line follows the label (a jump-table entry) or only names it (a data word).
std::string_view text_reference(std::string_view t, bool *link) {
  if (starts_with(t, "\tdc.l\tL")) {
    *link = false;
    return t.substr(6);
  }
  if (starts_with(t, "\tdo.w\tL") || starts_with(t, "\tdo.b\tL")) {
    std::string_view rest = t.substr(6);
    size_t dash = rest.find('-');
    if (dash == std::string_view::npos) return {};
    *link = true;
    return rest.substr(0, dash);
  }
  return {};
}

Line *find_label(Opt &o, std::string_view name) {
  auto it = o.c.label_by_name.find(std::string(name));
  return it == o.c.label_by_name.end() ? nullptr : it->second;
}

// Marks keep every label that a line names in a way kyopt does not track (adr, ldr =, dc.w
// differences, a jump table's base): such a label must survive even without tracked references.
void keep_labels_named_by(Opt &o, std::string_view t) {
  size_t i = 0;
  while (i < t.size()) {
    if (std::isalpha(static_cast<unsigned char>(t[i])) || t[i] == '_') {
      size_t s = i;
      while (i < t.size() && (std::isalnum(static_cast<unsigned char>(t[i])) || t[i] == '_')) i++;
      if (Line *l = find_label(o, t.substr(s, i - s))) l->flags |= kKeep;
    } else {
      i++;
    }
  }
}
}  // namespace

void add_label_reference(Opt &o, Line *line) {
  std::string_view name;
  bool link = true;
  if (line->is_insn()) name = last_operand(line->text);
  else name = text_reference(line->text, &link);
  Line *label = find_label(o, name);
  if (!label) return;
  if (link) line->link = label;
  add_ref(label, line);
}

void remove_label_reference(Opt &o, Line *line) {
  Line *label = line->ref_label;
  line->link = nullptr;
  line->ref_label = nullptr;
  if (!label || !label->refs || line->ref_slot < 0) return;
  if (detail::walk_watching) note_walk_change(label);
  auto &refs = label->refs->refs;
  int slot = line->ref_slot;
  if (slot >= static_cast<int>(refs.size()) || refs[slot] != line) return;
  refs[slot] = refs.back();
  refs[slot]->ref_slot = slot;
  refs.pop_back();
  line->ref_slot = -1;
  if (refs.empty()) {
    if (label->kept()) {
      unlink_label_from_chain(o, label);
      label->refs.reset();
      label->flags = static_cast<uint16_t>((label->flags & ~kLabel) | kText);
      note_merge_point(o.c, label);
    } else {
      delete_line(o, label);
    }
  }
}

void resolve_label_references(Opt &o) {
  Chunk &c = o.c;
  int position = 0;
  for (Line *l = c.head; l; l = l->next) {
    if (l->is_label()) l->read_number = position;
    l->flags &= static_cast<uint16_t>(~(kForwardRef | kBackwardRef));
    position++;
  }
  position = 0;
  for (Line *l = c.head; l; l = l->next, position++) {
    Line *label = nullptr;
    bool link = true;
    if (l->is_insn() && (l->defs & kEffBranchLabel)) {
      label = find_label(o, last_operand(l->text));
      if (!label) keep_labels_named_by(o, l->text);
    } else if (l->is_text()) {
      std::string_view t = l->text;
      std::string_view name = text_reference(t, &link);
      label = name.empty() ? nullptr : find_label(o, name);
      if (label && link) keep_labels_named_by(o, t.substr(6 + name.size()));  // a table's base
      else if (!label && t.substr(skip_blanks(t, 0), 1) != ";") keep_labels_named_by(o, t);
    } else if (l->is_insn()) {
      keep_labels_named_by(o, l->text);
    }
    if (!label) continue;
    if (link) l->link = label;
    l->flags |= position < label->read_number ? kForwardRef : kBackwardRef;
    add_ref(label, l);
  }
  for (Line *label = c.first_label; label;) {
    Line *next = label->next_label;
    if (!label->refs || label->refs->refs.empty()) {
      label->refs.reset();
      if (label->kept()) {
        unlink_label_from_chain(o, label);
        label->flags = static_cast<uint16_t>((label->flags & ~kLabel) | kText);
      } else {
        delete_line(o, label);
      }
    }
    label = next;
  }
  for (Line *l = c.head; l; l = l->next) {
    if (!l->is_insn() || !(l->defs & kEffBranchLabel) || l->link) continue;
    if (l->uses & kEffPc) {
      o.error = "bad branch label " + l->text;
      return;
    }
    // A jump or far branch to a name outside the function ends its run of code.
    l->defs ^= kEffBranchLabel | kEffNoFallThrough;
    Line *n = next_instruction(o, l, kNextNoFollow);
    if (n && !n->kept()) l->flags &= static_cast<uint16_t>(~kKeep);
  }
}

namespace {
// Gives a referring line the name of another label.
void rename_reference(Line *ref, std::string_view old_name, std::string_view new_name) {
  ref->text_changed();
  std::string &t = ref->text;
  if (ref->is_insn()) {
    size_t comma = t.rfind(',');
    size_t s = comma == std::string::npos ? 0 : comma + 1;
    while (s < t.size() && is_blank(t[s])) s++;
    t.replace(s, std::string::npos, new_name);
  } else {
    // "\tdc.l\t" or "\tdo.w\t": the name starts at the seventh character
    if (t.compare(6, old_name.size(), old_name) == 0) t.replace(6, old_name.size(), new_name);
  }
}
}  // namespace

namespace {
// Merges into l every label that follows it with only text lines between (until a kept label
// or a label without references).
void merge_following_labels(Opt &o, Line *l) {
  for (;;) {
    Line *m = l->next;
    while (m && m->is_text()) m = m->next;
    if (!m || !m->is_label() || m->kept() || !m->refs) break;
    std::string old_name(m->label_name());
    std::string new_name(l->label_name());
    if (!l->refs) l->refs = std::make_unique<LabelRefs>();
    if (detail::walk_watching) note_walk_change(l);
    for (Line *ref : m->refs->refs) {
      rename_reference(ref, old_name, new_name);
      if (ref->link == m) ref->link = l;
      ref->ref_label = l;
      ref->ref_slot = static_cast<int>(l->refs->refs.size());
      l->refs->refs.push_back(ref);
    }
    m->refs->refs.clear();
    delete_line(o, m);
  }
}

}  // namespace

void forget_merge_points(Chunk &c) {
  for (Line *p : c.merge_points)
    if (p) p->merge_slot = -1;
  c.merge_points.clear();
  c.merge_at_head = false;
}

namespace {
bool in_label_chain(const Chunk &c, const Line *l) {
  return l->prev_label || l->next_label || c.first_label == l;
}
}  // namespace

void merge_adjacent_labels(Opt &o) {
  forget_merge_points(o.c);
  for (Line *l = o.c.first_label; l; l = l->next_label)
    if (!l->kept()) merge_following_labels(o, l);
}

void merge_labels_at_changes(Opt &o) {
  Chunk &c = o.c;
  const bool tracking = c.track_merge_points;
  c.track_merge_points = false;  // the merge's own deletions need no second look
  // Each place lies in a run of labels and text lines; the run is merged as the whole merge
  // would, its labels in order.
  auto merge_run = [&](Line *start) {
    for (Line *q = start; q && !q->is_insn(); q = q->next)
      if (q->is_label() && !q->kept() && in_label_chain(c, q)) merge_following_labels(o, q);
  };
  if (c.merge_at_head) merge_run(c.head);
  for (size_t i = 0; i < c.merge_points.size(); i++) {
    Line *p = c.merge_points[i];
    if (!p) continue;  // deleted since
    Line *start = p;
    if (p->is_insn()) {
      start = p->next;
    } else {
      while (start->prev && !start->prev->is_insn()) start = start->prev;
    }
    merge_run(start);
  }
  forget_merge_points(c);
  c.track_merge_points = tracking;
}

Line *delete_line(Opt &o, Line *line) {
  // a label turned into text may still be listed as marked
  for (int k = 0; k < 2; k++)
    if (line->mark_slot[k] >= 0) o.c.marked[k][static_cast<size_t>(line->mark_slot[k])] = nullptr;
  if (line->is_label()) {
    unlink_label_from_chain(o, line);
    if (line->refs)
      for (Line *ref : line->refs->refs) {
        if (detail::walk_watching) note_walk_change(ref);
        ref->link = ref->ref_label = nullptr, ref->ref_slot = -1;
      }
    line->refs.reset();
  }
  if (line->ref_label) remove_label_reference(o, line);
  if (o.opt.keep_comments && line->is_insn()) {
    std::string t = ";***** ";
    t += insn_row(line->row()).isa->mnemonic;
    t += " ";
    t += line->text;
    if (*o.rule_tag) {
      t += " ***** ";
      t += o.rule_tag;
    }
    line->text = t;
    line->text_changed();
    line->flags = kText;
    line->extra = kExtraDeleted;
    uncount_line(o.c, line);
    line->uses = line->defs = line->fp_uses = line->fp_defs = 0;
    note_merge_point(o.c, line);
    return line;
  }
  if (o.c.dentry == line) o.c.dentry = nullptr;
  Line *result = line->next ? line->next : line->prev;
  // late: letting go of a reference above may delete the label after the line, which lists the
  // line as the place before it
  if (line->merge_slot >= 0) o.c.merge_points[static_cast<size_t>(line->merge_slot)] = nullptr;
  unlink(o, line);
  delete line;
  return result;
}

std::string line_statement(const Line *line) {
  std::string s(insn_row(line->row()).isa->mnemonic);
  s += ' ';
  s += line->text;
  return s;
}

void carry_declared_uses(const Line *from, Line *to) {
  const uint32_t regs = from->declared_uses;
  if (!regs || !to->is_insn() || !(to->defs & (kEffCall | kEffNoFallThrough))) return;
  to->declared_uses |= regs;
  to->uses |= regs;
  if (to->defs & kEffNoFallThrough) to->defs &= ~regs;
}

Line *replace_line(Opt &o, Line *line, std::string_view statement) {
  Line *n = parse_line(o, statement);
  n->address = line->address;
  carry_declared_uses(line, n);
  n->flags |= line->flags & kKeep;
  insert_line_after(o, line, n);
  // The new line takes its reference before the old one lets go of its own: a label whose last
  // reference goes is deleted, so the other order would lose a label both lines name.
  if (n->is_insn() && (n->defs & kEffBranchLabel)) add_label_reference(o, n);
  if (line->ref_label) remove_label_reference(o, line);
  bool comments = o.opt.keep_comments;
  o.opt.keep_comments = 0;  // a rewritten line leaves no comment
  delete_line(o, line);
  o.opt.keep_comments = comments;
  return n;
}

void write_line(Opt &, const Line *line, std::string *out) {
  if (line->is_insn()) {
    *out += '\t';
    *out += insn_row(line->row()).isa->mnemonic;
    *out += '\t';
    *out += line->text;
  } else {
    *out += line->text;
  }
  *out += '\n';
}

void free_chunk(Opt &o) {
  for (Line *l = o.c.head; l;) {
    Line *n = l->next;
    delete l;
    l = n;
  }
  o.c = Chunk{};
}

Opt::~Opt() { free_chunk(*this); }

}  // namespace kyopt
