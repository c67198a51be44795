// The predicates the rules are written against: kept lines, side effects, dead flags, memory
// aliasing and the ARMv6-M form of a line.
#include <cctype>
#include <unordered_map>
#include <vector>

#include "optimizer/kyopt.h"

namespace kyopt {

bool is_kept(const Line *line) { return line->kept() || (line->extra & (kExtraOpaque | kExtraInIt)); }

bool has_side_effect(const Line *line) {
  return line->is_insn() && ((line->extra & kExtraSideEffect) ||
                             (insn_row(line->row()).isa->props & kPropSideEffect));
}

bool flags_dead(Opt &o, Line *line, uint32_t flag_mask) {
  if (!line->next) return true;
  return registers_dead_after_clean(o, line->next, flag_mask & kEffFlags) != 0;
}

namespace {

struct Access {
  std::string_view base;   // register text of the base
  std::string_view symbol; // offset symbol (e.g. OFST), empty for a plain number
  long offset = 0;
  int size = 4;
  bool known = false;      // offset read
};

int access_size(int width) { return width == 1 ? 1 : width == 2 ? 2 : width == 3 ? 8 : 4; }

// The single memory operand of a load or store ("[base]" or "[base,#n]" or "[base,SYM+n]").
bool read_access(const Line *l, Access *a) {
  if (insn_row(l->row()).isa->props & kPropRegList) return false;
  std::string_view t = l->text;
  size_t open = t.find('['), close = t.find(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return false;
  std::string_view inner = t.substr(open + 1, close - open - 1);
  size_t comma = inner.find(',');
  a->base = inner.substr(0, comma);
  a->size = access_size(l->width);
  if (comma == std::string_view::npos) {
    a->known = true;
    return true;
  }
  std::string_view off = inner.substr(comma + 1);
  if (!off.empty() && off[0] == '#') off.remove_prefix(1);
  if (is_number(off)) {
    size_t used = 0;
    a->known = read_number(off, &a->offset, &used) && used == off.size();
    return true;
  }
  size_t k = 0;
  while (k < off.size() && (std::isalnum(static_cast<unsigned char>(off[k])) || off[k] == '_')) k++;
  a->symbol = off.substr(0, k);
  if (register_mask(a->symbol)) return false;  // a register index: address unknown
  if (k == off.size()) {
    a->known = true;
    return true;
  }
  size_t used = 0;
  a->known = (off[k] == '+' || off[k] == '-') && read_number(off.substr(k), &a->offset, &used) &&
             k + used == off.size();
  return true;
}

// Whether the stack's address leaves the function: some line copies sp (or an address computed
// from it) into another register. The chunk keeps the count of such lines as lines come and go,
// so the question costs nothing; a scan here after every firing made one long loop quadratic.
bool stack_address_escapes(const Opt &o) { return o.c.sp_copies > 0; }

// The lines between a and b when b follows a in the list without a label between; null when
// b is not reached that way.
bool straight_between(const Line *a, const Line *b, uint32_t base_mask, bool *rewritten) {
  *rewritten = false;
  for (const Line *l = a->next; l; l = l->next) {
    if (l == b) return true;
    if (l->is_label()) return false;
    if (l->is_insn() && (l->defs & base_mask)) *rewritten = true;
  }
  return false;
}

}  // namespace

bool may_alias(Opt &o, const Line *a, const Line *b) {
  if (!a->is_insn() || !b->is_insn()) return true;
  if ((a->defs | b->defs) & kEffCall) return true;
  if (has_side_effect(a) || has_side_effect(b)) return true;
  Access x, y;
  if (!read_access(a, &x) || !read_access(b, &y)) return true;
  uint32_t bx = register_mask(x.base), by = register_mask(y.base);
  if (!bx || !by) return true;
  if (bx == by) {
    bool rewritten = true;
    if (!straight_between(a, b, bx, &rewritten) && !straight_between(b, a, bx, &rewritten))
      return true;
    if (rewritten || x.symbol != y.symbol || !x.known || !y.known) return true;
    return x.offset < y.offset + y.size && y.offset < x.offset + x.size;
  }
  // A stack slot cannot be reached through another base while no address of the stack leaves
  // the function.
  if ((bx == kEffSp) != (by == kEffSp)) return stack_address_escapes(o);
  return true;
}

// ---------------------------------------------------------------------------------------------
// ARMv6-M form: the line's operands are matched against kyasm's encoding rows.

namespace {

enum class Cls { None, Low, High, Sp, Pc, Imm, ImmSym, List, Mem, Cond, Label, Other };

struct Parsed {
  Cls cls = Cls::Other;
  long value = 0;
  bool value_known = false;
  // memory operand
  Cls base = Cls::None, index = Cls::None;
  bool mem_imm = false, mem_other = false;
  long mem_value = 0;
  bool mem_known = false;
};

Cls register_class(std::string_view w) {
  const RegisterName *r = find_register(w);
  if (!r || r->floating || !r->mask) return Cls::None;
  if (r->mask == kEffSp) return Cls::Sp;
  if (r->mask == kEffPc) return Cls::Pc;
  return r->mask & 0xFF ? Cls::Low : Cls::High;
}

std::string_view trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

Parsed parse_one(std::string_view t) {
  Parsed p;
  t = trim(t);
  if (t.empty()) {
    p.cls = Cls::None;
    return p;
  }
  if (t[0] == '#') {
    size_t used = 0;
    p.value_known = read_number(t.substr(1), &p.value, &used) && used + 1 == t.size();
    p.cls = p.value_known ? Cls::Imm : Cls::ImmSym;
    return p;
  }
  if (t[0] == '{') {
    p.cls = Cls::List;
    return p;
  }
  if (t[0] == '[') {
    p.cls = Cls::Mem;
    size_t close = t.find(']');
    if (close == std::string_view::npos || close + 1 != t.size()) {
      p.mem_other = true;
      return p;
    }
    std::string_view inner = t.substr(1, close - 1);
    size_t comma = inner.find(',');
    p.base = register_class(trim(inner.substr(0, comma)));
    if (comma == std::string_view::npos) {
      p.mem_imm = true;
      p.mem_known = true;
      return p;
    }
    std::string_view off = trim(inner.substr(comma + 1));
    Cls idx = register_class(off);
    if (idx != Cls::None) {
      p.index = idx;
      return p;
    }
    if (off.find(',') != std::string_view::npos) {
      p.mem_other = true;
      return p;
    }
    if (!off.empty() && off[0] == '#') off.remove_prefix(1);
    p.mem_imm = true;
    size_t used = 0;
    p.mem_known = read_number(off, &p.mem_value, &used) && used == off.size();
    return p;
  }
  Cls r = register_class(t);
  if (r != Cls::None) {
    p.cls = r;
    return p;
  }
  if (t == "r0!" || (t.size() == 3 && t[0] == 'r' && t[2] == '!')) {
    p.cls = Cls::Low;
    return p;
  }
  p.cls = Cls::Label;  // a symbol or label (branch targets, literal addresses)
  return p;
}

bool imm_fits(const Parsed &p, uint8_t cls, uint16_t flags) {
  if (p.cls == Cls::ImmSym) return cls != kOpImmZero;  // kyasm decides once the value is known
  if (p.cls != Cls::Imm) return false;
  long v = p.value;
  switch (cls) {
    case kOpImmZero: return v == 0;
    case kOpImm0to7: return v >= 0 && v <= 7;
    case kOpImm0to15: return v >= 0 && v <= 15;
    case kOpImm0to31: return v >= 0 && v <= 31;
    case kOpImm1to32: return v >= 1 && v <= 32;
    case kOpImmSp: return v >= 0 && v <= 508 && v % 4 == 0;
    case kOpImm8:
      if (flags & kRowScale4) return v >= 0 && v <= 1020 && v % 4 == 0;
      return v >= 0 && v <= 255;
    default: return false;
  }
}

bool mem_fits(const Parsed &p, uint8_t cls, uint16_t flags) {
  if (p.cls != Cls::Mem || p.mem_other) return false;
  int scale = flags & kRowScale4 ? 4 : flags & kRowScale2 ? 2 : 1;
  switch (cls) {
    case kOpMemLowOffset:
      if (p.base != Cls::Low || !p.mem_imm) return false;
      if (!p.mem_known) return true;
      return p.mem_value >= 0 && p.mem_value % scale == 0 && p.mem_value / scale <= 31;
    case kOpMemSpOffset:
      if (p.base != Cls::Sp || !p.mem_imm) return false;
      if (!p.mem_known) return true;
      return p.mem_value >= 0 && p.mem_value <= 1020 && p.mem_value % 4 == 0;
    case kOpMemLowIndex:
      return p.base == Cls::Low && p.index == Cls::Low;
    default:
      return false;
  }
}

bool operand_fits(const Parsed &p, uint8_t cls, uint16_t flags) {
  switch (cls) {
    case kOpRegister: return p.cls == Cls::Low || p.cls == Cls::High || p.cls == Cls::Sp || p.cls == Cls::Pc;
    case kOpLowRegister: return p.cls == Cls::Low;
    case kOpSp: return p.cls == Cls::Sp;
    case kOpRegisterList: return p.cls == Cls::List;
    case kOpIrqFlags:
    case kOpSpecialRegister:
    case kOpCondition: return p.cls == Cls::Label;
    case kOpPcLiteral:
    case kOpBranchLink:
    case kOpBranch11:
    case kOpBranch8: return p.cls == Cls::Label;
    case kOpMemLowOffset:
    case kOpMemSpOffset:
    case kOpMemLowIndex: return mem_fits(p, cls, flags);
    default: return imm_fits(p, cls, flags);
  }
}

// The assembler's mnemonic for each instruction row, by exact spelling; built once per process
// through a name index, since every kyopt run pays for it (a scan of the mnemonic list per row
// cost half a million instructions, a noticeable share of a small unit's whole run).
std::vector<int> kyasm_mnemonic_by_row() {
  std::unordered_map<std::string_view, int> index;
  index.reserve(kMnemonicCount);
  for (int i = 0; i < kMnemonicCount; i++) index.emplace(kMnemonics[i].name, i);  // first wins
  std::vector<int> v(kThumbInsnCount, -1);
  for (int i = 0; i < kThumbInsnCount; i++) {
    auto it = index.find(kThumbInsns[i].mnemonic);
    if (it != index.end()) v[i] = it->second;
  }
  return v;
}

}  // namespace

namespace {
bool check_m0_form(const Line *line) {
  const ThumbInsn &row = *insn_row(line->row()).isa;
  if (row.props & kPropPseudo) return false;
  if (!(row.props & kPropArmv6m)) return false;
  static const std::vector<int> by_row = kyasm_mnemonic_by_row();
  int m = by_row[line->row()];
  if (m < 0) return false;
  std::string_view text = line->text;
  // "ldr rX,=value" is kyasm's literal form: any low register.
  if (row.mnemonic == "ldr") {
    std::string_view second = trim(operand(text, 1));
    if (!second.empty() && second[0] == '=') return parse_one(operand(text, 0)).cls == Cls::Low;
  }
  const OperandList operands = split_operands(text);
  if (operands.size() > 5) return false;
  Parsed ops[5];
  for (size_t k = 0; k < operands.size(); k++) ops[k] = parse_one(operands[k]);
  const Mnemonic &mn = kMnemonics[m];
  for (int r = mn.first_row; r < mn.first_row + mn.row_count; r++) {
    const MnemonicRow &row_enc = kRows[r];
    size_t n = 0;
    while (n < 5 && row_enc.cls[n] != kOpNone) n++;
    if (n != operands.size()) continue;
    bool ok = true;
    for (size_t k = 0; k < n && ok; k++) ok = operand_fits(ops[k], row_enc.cls[k], row_enc.flags);
    if (ok) return true;
  }
  return false;
}
}  // namespace

bool is_m0_form(const Line *line) {
  if (!line->is_insn()) return true;
  if (!line->m0_form) line->m0_form = check_m0_form(line) ? 2 : 1;
  return line->m0_form == 2;
}

}  // namespace kyopt
