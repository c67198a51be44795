// kyopt's tables: the instruction table (the Thumb library's rows plus the rules run on each),
// the register table, the runtime-routine table and the rule registration table.
#include <array>
#include <cctype>
#include <cstring>

#include "optimizer/kyopt.h"
#include "optimizer/rules.h"

namespace kyopt {

// ---------------------------------------------------------------------------------------------
// Rules, as data. Each code is registered with the phase it needs; a rule that is not yet written
// has no function and counts as "no change". The rules of the line and label lists arrive by
// filling in the function of their entry.

namespace {

// Codes in the order of their families; phases as the rule needs them first.
std::vector<RuleEntry> make_rule_table() {
  return {
      // label rules
      {"B2", 0, nullptr, rule_b2, nullptr},
      {"F0", kPhaseBlock, nullptr, rule_f0, nullptr},
      {"L2", kPhaseBlock, nullptr, rule_l2, nullptr},
      {"L3", kPhaseBlock, nullptr, rule_l3, nullptr},
      {"L1", kPhaseHoist, nullptr, rule_l1, nullptr},
      {"S1", kPhaseBlock, nullptr, rule_s1, nullptr},
      {"I3", kPhaseBlock, nullptr, rule_i3, nullptr},
      // move and reload rules
      {"M0", 0, rule_m0, nullptr, nullptr},
      {"M1", kPhaseCopy, rule_m1, nullptr, nullptr},
      {"M2", kPhaseCopy, rule_m2, nullptr, nullptr},
      {"M3", kPhaseCopy, rule_m3, nullptr, nullptr},
      {"M4", 0, rule_m4, nullptr, nullptr},
      {"M5", kPhaseCopy, rule_m5, nullptr, nullptr},
      {"E7", 0, rule_e7, nullptr, nullptr},
      {"C5", kPhaseLate, rule_c5, nullptr, nullptr},
      {"T2", 0, rule_t2, nullptr, nullptr},
      // load, store and stack rules
      {"L0", 0, rule_l0, nullptr, nullptr},
      {"L5", 0, rule_l5, nullptr, nullptr},
      {"L7", 0, nullptr, nullptr, nullptr},
      {"I1", kPhaseLate, rule_i1, nullptr, nullptr},
      {"S2", 0, rule_s2, nullptr, nullptr},
      {"S3", 0, rule_s3, nullptr, nullptr},
      {"D0", kPhaseLate, rule_d0, nullptr, nullptr},
      {"P0", 0, rule_p0, nullptr, nullptr},
      {"P1", 0, rule_p1, nullptr, nullptr},
      {"P3", 0, rule_p3, nullptr, nullptr},
      {"P4", 0, rule_p4, nullptr, nullptr},
      {"P5", 0, rule_p5, nullptr, nullptr},
      {"A6", kPhaseLate, rule_a6, nullptr, nullptr},
      {"S5", 0, rule_s5, nullptr, nullptr},
      // arithmetic and logic rules
      {"T0", 0, rule_t0, nullptr, nullptr},
      {"A1", 0, rule_a1, nullptr, nullptr},
      {"A0", 0, rule_a0, nullptr, nullptr},
      {"O0", 0, rule_o0, nullptr, nullptr},
      {"X0", 0, rule_x0, nullptr, nullptr},
      {"X2", 0, rule_x2, nullptr, nullptr},
      {"X1", 0, rule_x1, nullptr, nullptr},
      {"X3", 0, rule_x3, nullptr, nullptr},
      {"A3", 0, rule_a3, nullptr, nullptr},
      {"A4", 0, rule_a4, nullptr, nullptr},
      {"N0", 0, rule_n0, nullptr, nullptr},
      {"S4", kPhaseLate, rule_s4, nullptr, nullptr},
      {"B3", 0, rule_b3, nullptr, nullptr},
      {"I2", 0, rule_i2, nullptr, nullptr},
      // compare and extension rules
      {"C0", 0, rule_c0, nullptr, nullptr},
      {"C1", kPhaseCompare, rule_c1, nullptr, nullptr},
      {"C3", 0, rule_c3, nullptr, nullptr},
      {"C4", kPhaseCompareZero, rule_c4, nullptr, nullptr},
      {"E0", 0, rule_e0, nullptr, nullptr},
      {"E1", 0, rule_e1, nullptr, nullptr},
      {"E2", 0, rule_e2, nullptr, nullptr},
      {"E4", kPhaseCopy, rule_e4, nullptr, nullptr},
      {"E5", 0, rule_e5, nullptr, nullptr},
      {"E6", 0, rule_e6, nullptr, nullptr},
      {"D1", 0, rule_d1, nullptr, nullptr},
      // branch rules
      {"B0", 0, rule_b0, nullptr, nullptr},
      {"B1", 0, rule_b1, nullptr, nullptr},
      {"I0", kPhaseLast, rule_i0, nullptr, nullptr},
      {"T1", 0, rule_t1, nullptr, nullptr},
      // whole-function passes, in the order they are tried
      {"S0", 0, nullptr, nullptr, pass_flag_forms},
      {"G0", 0, nullptr, nullptr, pass_static_base},
      {"F2", 0, nullptr, nullptr, pass_literal_pools},
      {"P2", 0, nullptr, nullptr, nullptr},  // schedule_loads runs after each function
  };
}

// The rule list of each row that has one, in the order the rules run.
struct RowRules {
  std::string_view mnemonic;
  std::string_view codes;
};
constexpr RowRules kRowRules[] = {
    {"adc", "E6 T0 S4"},
    {"adcs", "E6 T0 S4"},
    {"add", "A1 P0 P1 S2 E6 T0 S4 S5 A6"},
    {"adds", "A1 P0 P1 S2 E6 T0 S4 S5 A6"},
    {"addw", "A1 P0 P1 S2 E6 T0"},
    {"and", "A0 A3 A4 E6 T0 S4"},
    {"ands", "A0 A3 A4 E6 T0 S4"},
    {"asr", "T0"},
    {"asrs", "T0"},
    {"b", "B1 B0"},
    {"bal", "B1 B0"},
    {"bcc", "B0 I0"},
    {"bcs", "B0 I0"},
    {"beq", "B0 I0"},
    {"bfc", "B3"},
    {"bfi", "I2"},
    {"bge", "B0 I0"},
    {"bgt", "B0 I0"},
    {"bhi", "B0 I0"},
    {"bhs", "B0 I0"},
    {"bic", "S4"},
    {"bics", "S4"},
    {"ble", "B0 I0"},
    {"blo", "B0 I0"},
    {"bls", "B0 I0"},
    {"blt", "B0 I0"},
    {"bmi", "B0 I0"},
    {"bne", "B0 I0"},
    {"bpl", "B0 I0"},
    {"bvc", "B0 I0"},
    {"bvs", "B0 I0"},
    {"cmn", "C0 C1 C3 C4 S4"},
    {"cmp", "C0 C1 C3 C4 S4"},
    {"eor", "X0 X2 E6 T0 S4"},
    {"eors", "X0 X2 E6 T0 S4"},
    {"ldr", "L0 M0 M3 M1 M2 S2 L7 I1 D0 T2 P4"},
    {"ldrb", "L0 M0 M3 M1 M2 S2 L7 I1 D0 T2 P4"},
    {"ldrh", "L0 M0 M3 M1 M2 S2 L7 I1 D0 T2 P4"},
    {"ldrsb", "L0 M0 M3 M1 M2 S2 L7 I1 D0 T2 P4"},
    {"ldrsh", "L0 M0 M3 M1 M2 S2 L7 I1 D0 T2 P4"},
    {"lsl", "E6 T0"},
    {"lsls", "E6 T0"},
    {"lsr", "T0"},
    {"lsrs", "T0"},
    {"mov", "M0 M1 M2 M4 M5 E7 C5"},
    {"movs", "M0 M1 M2 M4 M5 E7 C5"},
    {"movw", "L5"},
    {"mul", "T0 X1"},
    {"mvn", "N0 E6 S4"},
    {"mvns", "N0 E6 S4"},
    {"orn", "S4"},
    {"orns", "S4"},
    {"orr", "O0 E6 T0 S4"},
    {"orrs", "O0 E6 T0 S4"},
    {"pop", "P3"},
    {"push", "P5"},
    {"ror", "T0"},
    {"rors", "T0"},
    {"rsb", "S4"},
    {"rsbs", "S4"},
    {"sbc", "E6 T0 S4"},
    {"sbcs", "E6 T0 S4"},
    {"str", "M3 S3 D0"},
    {"strb", "M3 S3 D0"},
    {"strh", "M3 S3 D0"},
    {"sub", "A1 P0 P1 S2 E6 T0 S4 S5 A6"},
    {"subs", "A1 P0 P1 S2 E6 T0 S4 S5 A6"},
    {"subw", "A1 P0 P1 S2 E6 T0"},
    {"sxtb", "E1 E2 E5 S4 D1"},
    {"sxth", "E1 E2 E5 S4 D1"},
    {"tbh", "T1"},
    {"teq", "S4"},
    {"tst", "S4"},
    {"ubfx", "X3"},
    {"uxtb", "E0 E4 E2 E5 S4 D1"},
    {"uxth", "E0 E4 E2 E5 S4 D1"},
};

constexpr std::string_view kBlockRules = "B2 F0 L2 L3 L1 S1 I3";

std::vector<int> rule_indices(std::string_view codes) {
  std::vector<int> out;
  for (size_t i = 0; i + 2 <= codes.size(); i += 3) {
    int r = find_rule(codes.substr(i, 2));
    if (r >= 0) out.push_back(r);
  }
  return out;
}

std::vector<InsnRow> build_insn_rows() {
  std::vector<InsnRow> rows(kThumbInsnCount);
  for (int i = 0; i < kThumbInsnCount; i++) rows[i].isa = &kThumbInsns[i];
  for (const RowRules &r : kRowRules) {
    int i = find_thumb_insn(r.mnemonic);
    if (i >= 0) rows[i].rules = rule_indices(r.codes);
  }
  return rows;
}

}  // namespace

const std::vector<RuleEntry> &rule_table() {
  static const std::vector<RuleEntry> table = make_rule_table();
  return table;
}

int find_rule(std::string_view code) {
  const auto &t = rule_table();
  for (size_t i = 0; i < t.size(); i++)
    if (code.size() == 2 && t[i].code[0] == code[0] && t[i].code[1] == code[1])
      return static_cast<int>(i);
  return -1;
}

const std::vector<int> &block_rules() {
  static const std::vector<int> list = rule_indices(kBlockRules);
  return list;
}

namespace detail {
const InsnRow *insn_rows = nullptr;
const Opcodes *opcodes = nullptr;

const InsnRow *make_insn_rows() {
  static const std::vector<InsnRow> rows = build_insn_rows();
  insn_rows = rows.data();
  return insn_rows;
}
}  // namespace detail

int find_mnemonic(std::string_view word) { return find_thumb_insn(word); }

const Opcodes *detail::make_opcodes() {
  static const Opcodes o = [] {
    auto f = [](const char *m) { return find_thumb_insn(m); };
    Opcodes x{};
    x.lsl = f("lsl"), x.mvn = f("mvn"), x.mov = f("mov"), x.movs = f("movs"), x.lsr = f("lsr");
    x.tbb = f("tbb"), x.tbh = f("tbh"), x.mul = f("mul"), x.sub = f("sub"), x.subs = f("subs");
    x.add = f("add"), x.adds = f("adds"), x.ldr = f("ldr"), x.cmp = f("cmp"), x.movw = f("movw");
    x.ldrd = f("ldrd"), x.ror = f("ror"), x.rors = f("rors"), x.addw = f("addw"), x.asr = f("asr");
    x.and_ = f("and"), x.bx = f("bx"), x.ubfx = f("ubfx"), x.orr = f("orr"), x.movt = f("movt");
    x.str = f("str"), x.push = f("push"), x.pop = f("pop"), x.b = f("b"), x.bl = f("bl");
    x.use = f("use"), x.ldrb = f("ldrb"), x.ldrh = f("ldrh"), x.ldrsb = f("ldrsb");
    x.ldrsh = f("ldrsh");
    return x;
  }();
  opcodes = &o;
  return opcodes;
}

// ---------------------------------------------------------------------------------------------
// Registers, shift and condition names. The usual aliases of r9-r12 are read too: an operand
// naming a register kyopt does not know would make that register look unused.

namespace {
std::vector<RegisterName> make_register_table() {
  std::vector<RegisterName> lower;
  static const char *const kCore[] = {"r0", "r1", "r2",  "r3",  "r4",  "r5",  "r6",  "r7",
                                      "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15"};
  for (int i = 0; i < 16; i++) lower.push_back({kCore[i], 1u << i, false});
  lower.push_back({"sp", kEffSp, false});
  lower.push_back({"lr", kEffLr, false});
  lower.push_back({"pc", kEffPc, false});
  for (const char *s : {"asr", "lsl", "lsr", "ror", "rrx"}) lower.push_back({s, 0, false});
  static const struct { const char *name; uint32_t mask; } kConditions[] = {
      {"eq", kEffZ}, {"ne", kEffZ}, {"cs", kEffC}, {"cc", kEffC}, {"mi", kEffN},
      {"pl", kEffN}, {"vs", kEffV}, {"vc", kEffV}, {"hi", kEffC | kEffZ}, {"ls", kEffC | kEffZ},
      {"ge", kEffN | kEffV}, {"lt", kEffN | kEffV}, {"gt", kEffN | kEffZ | kEffV},
      {"le", kEffN | kEffZ | kEffV}, {"hs", kEffC}, {"lo", kEffC}};
  for (const auto &c : kConditions) lower.push_back({c.name, c.mask, false});
  static const char *const kFloat[] = {
      "fr0",  "fr1",  "fr2",  "fr3",  "fr4",  "fr5",  "fr6",  "fr7",  "fr8",  "fr9",  "fr10",
      "fr11", "fr12", "fr13", "fr14", "fr15", "fr16", "fr17", "fr18", "fr19", "fr20", "fr21",
      "fr22", "fr23", "fr24", "fr25", "fr26", "fr27", "fr28", "fr29", "fr30", "fr31"};
  for (int i = 0; i < 32; i++) lower.push_back({kFloat[i], 1u << i, true});
  for (const auto &a : {RegisterName{"sb", kEffR9, false}, RegisterName{"sl", 0x400, false},
                        RegisterName{"fp", 0x800, false}, RegisterName{"ip", 0x1000, false}})
    lower.push_back(a);
  return lower;
}

// Every name is at most four characters: a word's bytes and its length packed into an integer
// are its key. The rules ask for the register of almost every operand they look at, labels and
// numbers included, so the lookup is a packing and a probe or two, and a longer word is refused
// at once.
constexpr size_t kLongestRegisterName = 4;

uint64_t register_key(std::string_view word) {
  uint64_t key = uint64_t(word.size()) << 32;
  for (size_t i = 0; i < word.size() && i < kLongestRegisterName; i++)
    key |= uint64_t(static_cast<unsigned char>(word[i])) << (8 * i);
  return key;
}

struct RegisterIndex {
  static constexpr size_t kSlots = 512;  // a power of two, over four times the spellings
  std::vector<RegisterName> rows;
  struct Slot {
    uint64_t key = 0;
    int16_t row = -1;
  };
  Slot slots[kSlots];

  static size_t first_slot(uint64_t key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 55); }

  // Lower case wins where an upper-case spelling equals another name.
  void add(uint64_t key, size_t row) {
    size_t i = first_slot(key);
    while (slots[i].row >= 0) {
      if (slots[i].key == key) return;
      i = (i + 1) % kSlots;
    }
    slots[i] = {key, int16_t(row)};
  }

  RegisterIndex() {
    rows = make_register_table();
    for (size_t i = 0; i < rows.size(); i++) add(register_key(rows[i].name), i);
    for (size_t i = 0; i < rows.size(); i++) {
      std::string u(rows[i].name);
      for (char &ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      add(register_key(u), i);
    }
  }

  const RegisterName *find(std::string_view word) const {
    if (word.empty() || word.size() > kLongestRegisterName) return nullptr;
    const uint64_t key = register_key(word);
    for (size_t i = first_slot(key); slots[i].row >= 0; i = (i + 1) % kSlots)
      if (slots[i].key == key) return &rows[size_t(slots[i].row)];
    return nullptr;
  }
};
const RegisterIndex &registers() {
  static const RegisterIndex r;
  return r;
}
}  // namespace

const RegisterName *find_register(std::string_view word) { return registers().find(word); }

uint32_t register_mask(std::string_view text) {
  size_t end = 0;
  while (end < text.size() && text[end] != ',' && text[end] != ']' && text[end] != '}') end++;
  const RegisterName *r = find_register(text.substr(0, end));
  return r && !r->floating ? r->mask : 0;
}

const char *register_name(uint32_t mask) {
  static const char *const kNames[] = {"r0", "r1", "r2",  "r3",  "r4",  "r5",  "r6",  "r7",
                                       "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15"};
  for (int i = 0; i < 16; i++)
    if (mask & (1u << i)) return kNames[i];
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Runtime routines of the target C library that generated code calls, with what each reads and
// writes (besides lr and the flags, which every call writes).

namespace {
constexpr uint32_t R0 = 0x1, R01 = 0x3, R03 = 0xF;
constexpr RuntimeRoutine kRoutines[] = {
    {"dadd", R03, R03}, {"dcmp", R03, 0},   {"ddiv", R03, R03}, {"dmul", R03, R03},
    {"dneg", R0, R0},   {"dsub", R03, R03}, {"dtof", R01, R01}, {"dtol", R01, R01},
    {"fadd", R01, R01}, {"fcmp", R01, 0},   {"fdiv", R01, R01}, {"fmul", R01, R01},
    {"fneg", R0, R0},   {"fsub", R01, R01}, {"ftod", R0, R01},  {"ftol", R0, R0},
    {"jtab", R0, R0 | kEffNoFallThrough},   {"ldiv", R01, R01}, {"lmod", R01, R01},
    {"ltod", R0, R01},  {"ltof", R0, R0},   {"ludv", R01, R01}, {"lumd", R01, R01},
    {"ultod", R0, R01}, {"ultof", R0, R0},
};
constexpr int kRoutineCount = sizeof kRoutines / sizeof kRoutines[0];
static_assert(kRoutineCount == 25);
constexpr bool routines_sorted() {
  for (int i = 1; i < kRoutineCount; i++)
    if (!(kRoutines[i - 1].name < kRoutines[i].name)) return false;
  return true;
}
static_assert(routines_sorted(), "bisection needs the routines in byte order");
}  // namespace

const RuntimeRoutine *find_runtime_routine(std::string_view name) {
  int lo = 0, hi = kRoutineCount - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (kRoutines[mid].name == name) return &kRoutines[mid];
    if (kRoutines[mid].name < name) lo = mid + 1;
    else hi = mid - 1;
  }
  return nullptr;
}

}  // namespace kyopt
