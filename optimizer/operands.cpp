// Operand helpers the rules share: stepping through operands, memory overlap, stack offsets,
// immediates, IT blocks and operand substitution.
#include <cctype>
#include <cstdint>

#include "optimizer/kyopt.h"

namespace kyopt {

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// Reads an optional sign, then hex after 0x, octal after a leading 0, or decimal, and stops at the
// first character that is no digit of that base: "12]" gives 12 with *used 2, while "08" gives 0
// with *used 1. Trailing text is not an error, so callers that care must look at *used, which
// counts the sign and prefix. On false neither output is written.
bool read_number(std::string_view t, long *value, size_t *used) {
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  if (i >= t.size() || !is_digit(t[i])) return false;
  unsigned long v = 0;
  int base = 10;
  if (t[i] == '0' && i + 1 < t.size() && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (t[i] == '0') {
    base = 8;
  }
  for (; i < t.size(); i++) {
    int d;
    char c = t[i];
    if (is_digit(c)) d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    if (d >= base) break;
    // Masking at each step keeps the low 32 bits however long the number is; 0xFFFFFFFF therefore
    // comes out as -1.
    v = (v * static_cast<unsigned>(base) + static_cast<unsigned>(d)) & 0xFFFFFFFFu;
  }
  // Values wrap to 32 bits, as kyasm reads them.
  int32_t r = static_cast<int32_t>(static_cast<uint32_t>(v));
  *value = negative ? -static_cast<long>(r) : static_cast<long>(r);
  if (used) *used = i;
  return true;
}

namespace {
// What a character means to the operand split: 1 opens a bracket or brace group, 2 closes one,
// 3 is a comma; the split looks each character up once instead of comparing it five times.
enum : uint8_t { kPlain = 0, kOpen = 1, kClose = 2, kComma = 3 };
constexpr struct SplitClasses {
  uint8_t c[256] = {};
  constexpr SplitClasses() {
    // Brackets and braces share one depth, so a comma in "[r1,#4]" or "{r4,r5}" does not split.
    // The index goes through unsigned char because plain char may be signed and bytes above 0x7F
    // would index below the table.
    c[static_cast<unsigned char>('[')] = c[static_cast<unsigned char>('{')] = kOpen;
    c[static_cast<unsigned char>(']')] = c[static_cast<unsigned char>('}')] = kClose;
    c[static_cast<unsigned char>(',')] = kComma;
  }
} kSplit;

// The index of the first comma outside brackets and braces at or after `from`, or the size.
size_t top_level_comma(std::string_view text, size_t from) {
  int depth = 0;
  for (size_t i = from; i < text.size(); i++) {
    switch (kSplit.c[static_cast<unsigned char>(text[i])]) {
      case kPlain: break;
      case kOpen: depth++; break;
      // A closing bracket without an opener is ignored; otherwise the unsplit depth would go
      // negative and hide later commas.
      case kClose: if (depth) depth--; break;
      default: if (depth == 0) return i;
    }
  }
  return text.size();
}

std::string_view trim_blanks(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}
}  // namespace

// Returns everything after the first top-level comma, less k further characters: "r0,r1,[r2]" with
// k 0 gives "r1,[r2]". Text without such a comma comes back whole, not empty.
std::string_view next_operand(std::string_view text, size_t k) {
  size_t i = top_level_comma(text, 0);
  if (i == text.size()) return text;
  size_t at = i + 1 + k;
  return at <= text.size() ? text.substr(at) : std::string_view{};
}

// Counts from 0 and keeps surrounding blanks, unlike split_operands. An index past the last
// operand gives an empty view.
std::string_view operand(std::string_view text, int index) {
  // A bracket left open runs to the end: the last operand is what remains.
  size_t start = 0;
  for (int n = 0;; n++) {
    size_t end = top_level_comma(text, start);
    if (n == index) return text.substr(start, end - start);
    if (end == text.size()) return {};
    start = end + 1;
  }
}

// Blank text gives an empty list, but a trailing comma adds an empty last entry. The entries are
// views into text, which must outlive the list.
OperandList split_operands(std::string_view text) {
  OperandList out;
  if (trim_blanks(text).empty()) return out;
  size_t start = 0;
  for (;;) {
    size_t end = top_level_comma(text, start);
    out.push_back(trim_blanks(text.substr(start, end - start)));
    if (end == text.size()) return out;
    start = end + 1;
  }
}

void OperandList::push_back(std::string_view s) {
  if (count_ < kInline) {
    inline_[count_++] = s;
    return;
  }
  // The first overflow copies the inline entries over, so from then on spill_ alone holds the full
  // list in order.
  if (count_ == kInline) spill_.assign(inline_, inline_ + kInline);
  spill_.push_back(s);
  count_++;
}

// Tests only the start: "4+x" passes too.
bool is_number(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) i++;
  return i < t.size() && is_digit(t[i]);
}

namespace {
int access_size(int width) { return width == 1 ? 1 : width == 2 ? 2 : width == 3 ? 8 : 4; }
bool stops(char c) { return c == ',' || c == ']'; }
}  // namespace

// Nonzero when the byte ranges of the two accesses can meet. Width codes are those of access_size,
// and the same base text is followed by a comparison of offsets.
int operands_overlap(std::string_view a, int width_a, std::string_view b, int width_b) {
  // An eight-byte access may still carry its leading data register, which is dropped to reach the
  // address.
  if (width_a == 3 && !a.empty() && a[0] != '[') a = next_operand(a);
  if (width_b == 3 && !b.empty() && b[0] != '[') b = next_operand(b);
  size_t i = 0, j = 0;
  auto at = [](std::string_view t, size_t k) { return k < t.size() ? t[k] : '\0'; };
  if (at(a, 0) == '[') {
    while (at(a, i) && at(a, i) == at(b, j) && !stops(at(a, i))) i++, j++;
    if (at(a, i) == ',' && at(b, j) == ',') {
      i++, j++;
      if (at(a, i) == '#') i++;
      if (at(b, j) == '#') j++;
    } else if (at(a, i) != at(b, j)) {
      // different base texts: accesses through different bases or symbols count as apart
      // when one has no offset and the other does, they still share the base: compare as 0
      bool a_end = at(a, i) == ']', b_end = at(b, j) == ']';
      if (!(a_end || b_end) || !(at(a, i) == ',' || at(b, j) == ',')) return 0;
      // "[r1]" against "[r1,#4]": offset 0 against the other's offset
      long off_a = 0, off_b = 0;
      if (at(a, i) == ',') {
        size_t k = i + 1 + (at(a, i + 1) == '#');
        // An offset that is no plain number, such as an index register, cannot be compared, so the
        // answer is overlap.
        if (!read_number(a.substr(k), &off_a)) return 1;
      }
      if (at(b, j) == ',') {
        size_t k = j + 1 + (at(b, j + 1) == '#');
        if (!read_number(b.substr(k), &off_b)) return 1;
      }
      long sa = access_size(width_a), sb = access_size(width_b);
      return off_a < off_b + sb && off_b < off_a + sa;
    }
  }
  char ca = at(a, i), cb = at(b, j);
  if (!(is_digit(ca) || ca == '-')) {
    // Symbolic operands: walk the shared name up to its offset. A '+' is then skipped, while a '-'
    // stays for read_number to take as the sign.
    while (at(a, i) && at(a, i) != ']' && at(a, i) != '+' && at(a, i) != '-' && at(a, i) == at(b, j))
      i++, j++;
    char ea = at(a, i), eb = at(b, j);
    bool a_stop = !ea || ea == ']' || ea == '+' || ea == '-';
    bool b_stop = !eb || eb == ']' || eb == '+' || eb == '-';
    if (!a_stop || !b_stop) return 0;
    if (ea == '+') i++;
    if (eb == '+') j++;
  } else if (!(is_digit(cb) || cb == '-')) {
    return 0;
  }
  long va = 0, vb = 0;
  size_t ua = 0, ub = 0;
  if (!read_number(a.substr(i), &va, &ua)) va = 0, ua = 0;
  if (!read_number(b.substr(j), &vb, &ub)) vb = 0, ub = 0;
  std::string_view ra = a.substr(i + ua), rb = b.substr(j + ub);
  size_t ea = 0;
  while (ea < ra.size() && ra[ea] != ']') ea++;
  // What follows the number, up to the bracket, must match as well; "tab+4+x" and "tab+4+y" count
  // as apart.
  if (ra.substr(0, ea) != rb.substr(0, ea) || (ea < rb.size() && rb[ea] != ']' && ea < ra.size()))
    return 0;
  long sa = access_size(width_a), sb = access_size(width_b);
  // Half-open ranges: a word at 4 and a halfword at 6 overlap (4 < 8 and 6 < 8), a word at 4 and
  // one at 8 do not.
  return va < vb + sb && vb < va + sa;
}

// Gives the offset written after the first comma, 0 for a bare "[base]", and -1 when none can be
// read. The base itself is not checked, so the caller must know it is a stack address.
long stack_offset(const Opt &o, std::string_view m) {
  if (m.empty() || m[0] != '[') return -1;
  size_t i = 1;
  while (i < m.size() && m[i] != ',' && m[i] != ']') i++;
  if (i >= m.size()) return -1;
  if (m[i] == ']') return 0;
  i++;
  if (i < m.size() && m[i] == '#') i++;
  std::string_view r = m.substr(i);
  long v = 0;
  // The sign stays in the text handed to read_number, so "OFSTA-4" yields o.c.ofsta - 4.
  if (r.substr(0, 5) == "OFSTA" && r.size() > 5 && (r[5] == '+' || r[5] == '-')) {
    if (!read_number(r.substr(5), &v)) return -1;
    return o.c.ofsta + v;
  }
  if (r.substr(0, 4) == "OFST" && r.size() > 4 && (r[4] == '+' || r[4] == '-')) {
    if (!read_number(r.substr(4), &v)) return -1;
    return o.c.ofst + v;
  }
  if (read_number(r, &v)) return v;
  return -1;
}

bool is_thumb2_immediate(uint32_t v) {
  // Also takes care of zero, on which the shift loop below would never end.
  if (v < 256) return true;
  uint32_t s = v;
  while (!(s & 1)) s >>= 1;
  // An 8-bit value shifted left: 0x3FC00 reduces to 0xFF and fits, 0x101 stays as it is and does
  // not.
  if (s < 256) return true;
  uint32_t lo = v & 0xFFFF, hi = v >> 16;
  if (lo != hi) return false;
  uint32_t b0 = lo & 0xFF, b1 = lo >> 8;
  // Equal halves fit as 0x00XY00XY, 0xXY00XY00 or 0xXYXYXYXY.
  return b0 == 0 || b1 == 0 || b0 == b1;
}

// Steps back over kept lines to the first instruction that is not kept; the line is in a block if
// that one is an IT and fewer than four instructions lie between, since an IT covers at most four.
bool in_it_block(Opt &o, Line *line) {
  if (!line->kept()) return false;
  int count = 0;
  Line *l = line;
  while ((l = previous_instruction(o, l, false)) != nullptr) {
    if (!l->kept()) {
      int kind = insn_row(l->row()).isa->kind;
      return is_it_kind(kind) && count < 4;
    }
    count++;
  }
  return false;
}

// Rebuilds the statement with every whole operand or address part equal to old_text replaced: r1
// to r3 turns "r0,[r1,#4]" into "r0,[r3,#4]" and leaves r10 alone. *statement is written even when
// nothing matched and the result is false.
bool substitute_operand(const Line *line, std::string_view old_text, std::string_view new_text,
                        std::string *statement) {
  std::string out(insn_row(line->row()).isa->mnemonic);
  out += ' ';
  std::string_view t = line->text;
  bool changed = false;
  size_t i = 0;
  while (i < t.size()) {
    bool starts = i == 0 || t[i - 1] == ',' || t[i - 1] == '[';
    if (starts && !old_text.empty() && t.substr(i, old_text.size()) == old_text) {
      size_t e = i + old_text.size();
      if (e == t.size() || t[e] == ']' || t[e] == ',') {
        out += new_text;
        i = e;
        changed = true;
        continue;
      }
    }
    out += t[i++];
  }
  *statement = out;
  return changed;
}

bool same_first_operand(std::string_view a, std::string_view b) {
  size_t comma = a.find(',');
  if (comma == std::string_view::npos) return a == b;
  // Comparing the comma too keeps "r1," from matching "r10,".
  return b.substr(0, comma + 1) == a.substr(0, comma + 1);
}

// Tries mask bits 0 to 3, lowest first, and returns the bit rather than the register number; 0
// means none is dead.
uint32_t first_dead_low_register(Opt &o, Line *line, uint32_t mask) {
  for (uint32_t r = 1; r <= 8; r <<= 1)
    if ((mask & r) && registers_dead_after_clean(o, line, r)) return r;
  return 0;
}

}  // namespace kyopt
