// The template interpreter, the lists and the handlers on hand-built expression nodes. Texts
// are rendered through the code generator's own writer and compared as assembly lines; the
// table check hands every list text, expanded for representative operands, to llvm-mc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/expr.h"
#include "codegen/templates.h"
#include "tests/codegen-templates/template_nodes.h"

namespace {

expr_node *const_node(int32_t v, int type = tc_long) {
  expr_node *n = new_node();
  n->type = n->place_type = uint32_t(type);
  n->place_offset = n->value = v;
  return n;
}

expr_node *op_node(int op, int type, expr_node *l, expr_node *r) {
  expr_node *n = new_node();
  n->op = uint16_t(op);
  n->type = uint32_t(type);
  n->left = l;
  n->right = r;
  return n;
}

// The function text written so far, as the assembly source shows it.
std::string render() {
  kg.out.clear();
  const std::string text = kg.fn_text;
  emit(text.c_str());
  return kg.out;
}


bool have_llvm_mc() { return std::system("llvm-mc-14 --version > /dev/null 2>&1") == 0; }

// What llvm-mc says about the lines (one error message per refused line), or "" when it takes them all.
std::string llvm_mc_errors(const std::string &lines) {
  const std::string path = "codegen_templates_lines.s", err = "codegen_templates_lines.err";
  std::ofstream(path) << "\t.syntax unified\n\t.thumb\n\t.set OFST,0\n" << lines;
  const std::string cmd = "llvm-mc-14 -triple=thumbv6m-none-eabi -filetype=obj -o /dev/null " + path + " 2> " + err;
  const int rc = std::system(cmd.c_str());
  std::ifstream in(err);
  std::string line, report;
  while (std::getline(in, line))
    if (line.find("error:") != std::string::npos) report += line + "\n";
  std::remove(path.c_str());
  std::remove(err.c_str());
  if (rc != 0 && report.empty()) report = "llvm-mc failed";
  return report;
}

struct Templates : ::testing::Test {
  void SetUp() override {
    gen_reset();
    expr_reset();
    kg.free_regs = scratch_set();
  }
  std::string expand(expr_node *node, const std::string &text) {
    kg.fn_text.clear();
    kg.line_count = 0;
    EXPECT_EQ(expand_template(node, text.c_str(), scratch_set()), 1) << text;
    return render();
  }
};

// ---------------------------------------------------------------------------------------------
// Constants loaded into a register: at most two instructions, or a literal.

struct ConstantCase {
  int type;
  int64_t value;
  const char *lines;
};

TEST_F(Templates, ConstantLoadsUseTwoInstructionsOrALiteral) {
  const ConstantCase cases[] = {
      {tc_long, 300, "\tmovs\tr0,#45\n\tadds\tr0,#255\n"},
      {tc_long, 4096, "\tmovs\tr0,#1\n\tlsls\tr0,#12\n"},
      {tc_long, -5, "\tmovs\tr0,#5\n\tnegs\tr0\n"},
      {tc_long, 65537, "\tldr\tr0,=65537\n"},
      {tc_long, 0, "\tmovs\tr0,#0\n"},
      {tc_long, 255, "\tmovs\tr0,#255\n"},
      {tc_long, 256, "\tmovs\tr0,#1\n\tadds\tr0,#255\n"},
      {tc_long, 510, "\tmovs\tr0,#255\n\tadds\tr0,#255\n"},
      {tc_long, 511, "\tldr\tr0,=511\n"},
      {tc_long, 512, "\tmovs\tr0,#1\n\tlsls\tr0,#9\n"},
      {tc_long, -255, "\tmovs\tr0,#255\n\tnegs\tr0\n"},
      {tc_long, -256, "\tldr\tr0,=-256\n"},
      {tc_ulong, 0x80000000LL, "\tmovs\tr0,#1\n\tlsls\tr0,#31\n"},
      {tc_ulong, 0xFF000000LL, "\tmovs\tr0,#255\n\tlsls\tr0,#24\n"},
      {tc_char, 0xFF, "\tmovs\tr0,#1\n\tnegs\tr0\n"},   // cut to the char -1
      {tc_uchar, 0x1FF, "\tmovs\tr0,#255\n"},            // cut to 8 bits
      {tc_short, 0x18000, "\tldr\tr0,=-32768\n"},        // cut and sign-extended
      {tc_ushort, 0x10100, "\tmovs\tr0,#1\n\tadds\tr0,#255\n"},
  };
  for (const ConstantCase &c : cases) {
    expr_node *node = op_node(op_assign, c.type, reg_node(key_r0, c.type), const_node(int32_t(c.value)));
    const tmpl_entry load{0x48, 0x0F, 0x80, 5, ""};
    std::string text;
    reg_set regs = scratch_set();
    ASSERT_TRUE(run_special_handler(node, regs, load, text));
    EXPECT_EQ(expand(node, text), c.lines) << "type " << c.type << " value " << c.value;
    const std::string expected = c.lines;
    const int lines = int(std::count(expected.begin(), expected.end(), '\n'));
    EXPECT_EQ(kg.line_count, lines) << c.value;
  }
}

// ---------------------------------------------------------------------------------------------
// Letters, conditional sections and the operand printer.

TEST_F(Templates, ExtensionOfARegisterInPlaceNamesItOnce) {
  expr_node *same = op_node(op_assign, tc_uchar, reg_node(key_r0, tc_uchar), reg_node(key_r0, tc_long));
  EXPECT_EQ(expand(same, "Eub LR"), "\tuxtb\tr0\n");
  expr_node *other = op_node(op_assign, tc_uchar, reg_node(key_r0, tc_uchar), reg_node(key_r1, tc_long));
  EXPECT_EQ(expand(other, "Eub LR"), "\tuxtb\tr0,r1\n");
  // "EE" extends by the node's own signedness.
  expr_node *s = op_node(op_add, tc_short, reg_node(key_r2, tc_short), const_node(1));
  EXPECT_EQ(expand(s, "EEh L"), "\tsxth\tr2\n");
  expr_node *u = op_node(op_add, tc_ushort, reg_node(key_r2, tc_ushort), const_node(1));
  EXPECT_EQ(expand(u, "EEh L"), "\tuxth\tr2\n");
}

TEST_F(Templates, ConditionalSectionsFollowTheOperandTypes) {
  struct Case {
    const char *text;
    int left_type;
    const char *lines;
  } cases[] = {
      // A char loaded with ldrb is sign-extended only for a signed destination.
      {"MRL,R?6?;Esb L?", tc_uchar, "\tldrb\tr0,[r1]\n"},
      {"MRL,R?6?;Esb L?", tc_char, "\tldrb\tr0,[r1]\n\tsxtb\tr0\n"},
      {"?6Eub LR?M L,R?", tc_uchar, "\tuxtb\tr0,r1\n"},
      {"?6Eub LR?M L,R?", tc_char, "\tmov\tr0,r1\n"},
      // A chained condition: the THEN of the second test.
      {"?7A?!6B?C?", tc_uchar, "\tB\n"},
      {"?7A?!6B?C?", tc_long, "\tC\n"},
  };
  for (const Case &c : cases) {
    expr_node *right = c.text[0] == 'M' ? mem_node(key_r1, 0, tc_uchar) : reg_node(key_r1, tc_char);
    expr_node *node = op_node(op_assign, tc_long, reg_node(key_r0, c.left_type), right);
    std::string text = c.text;
    // The plain letters A, B and C stand for themselves only inside quotes.
    if (text[1] == '7') text = "?7\" A\"?!6\" B\"?\" C\"?";
    EXPECT_EQ(expand(node, text), c.lines) << c.text << " left type " << c.left_type;
  }
}

TEST_F(Templates, EmptyTextWritesNothingAndCountsNoLine) {
  expr_node *node = op_node(op_assign, tc_long, reg_node(key_r0, tc_long), reg_node(key_r1, tc_long));
  EXPECT_EQ(expand(node, ""), "");
  EXPECT_EQ(kg.line_count, 0);
}

TEST_F(Templates, OperandForms) {
  struct Case {
    const char *what;
    expr_node *opnd;
    int push_depth;
    const char *shown;
  };
  expr_node *frame = mem_node(key_frame, 4, tc_long);
  expr_node *indexed = mem_node(key_r1, 0, tc_long);
  indexed->place_index = key_r2;
  expr_node *scaled = mem_node(key_r1, 0, tc_long);
  scaled->place_index = key_r2;
  scaled->place_shift = 2;
  expr_node *named = mem_node(key_r9, 8, tc_long);
  named->place_name = "x";
  expr_node *addr = reg_node(key_r1, tc_ulong);
  addr->place_offset = 4;
  expr_node *negative_frame = mem_node(key_frame, -12, tc_long);
  Case cases[] = {
      {"constant", const_node(12), 0, "#12"},
      {"register", reg_node(key_r2, tc_long), 0, "r2"},
      {"word at r1+4", mem_node(key_r1, 4, tc_long), 0, "[r1,4]"},
      {"indexed", indexed, 0, "[r1,r2]"},
      {"scaled index", scaled, 0, "[r1,r2,lsl#2]"},
      {"frame slot with 8 bytes pushed", frame, 8, "[sp,OFST+12]"},
      {"frame slot below the frame symbol", negative_frame, 0, "[sp,OFST-12]"},
      {"name", named, 0, "[r9,x+8]"},
      {"register plus offset", addr, 0, "r1,#4"},
      {"variable register", reg_node(key_v2, tc_long), 0, "r5"},
  };
  for (Case &c : cases) {
    kg.fn_text.clear();
    kg.push_depth = c.push_depth;
    print_operand(c.opnd, 0, 3);
    EXPECT_EQ(render(), c.shown) << c.what;
  }
}

TEST_F(Templates, ConstantModesCutTheValue) {
  struct Case {
    const char *text;
    int32_t value;
    int type;
    const char *lines;
  } cases[] = {
      {"F1s L,WR", 0x1FFFF, tc_long, "\tadds\tr0,#-1\n"},   // signed 16 bits
      {"F1s L,VR", 0x1FFFF, tc_long, "\tadds\tr0,#65535\n"},
      {"F1s L,BR", 0x1FF, tc_long, "\tadds\tr0,#255\n"},     // low byte
      {"F1s L,BR", -3, tc_char, "\tadds\tr0,#-3\n"},         // a negative char keeps its sign
      {"F1s L,HR", 0x50000, tc_long, "\tadds\tr0,#5\n"},     // the high half
      {"D3s L,{R", 33, tc_long, "\tlsls\tr0,#1\n"},         // shift counts keep 5 bits
      {"D1s L,{R", 32, tc_long, "\tasrs\tr0,#32\n"},        // a right shift has no count 0
      {"D2s L,{R", 0, tc_long, "\tlsls\tr0,#0\n"},          // by 0: a plain move
      {"N1s L,JR", ~0x70, tc_long, "\tands\tr0,#112\n"},
  };
  for (const Case &c : cases) {
    expr_node *node = op_node(op_add, tc_long, reg_node(key_r0, tc_long), const_node(c.value, c.type));
    EXPECT_EQ(expand(node, c.text), c.lines) << c.text;
  }
}

TEST_F(Templates, DoublePairsMoveInOverlapOrder) {
  const char *pair_move = "?5M UL,UR;M L,R?M L,R;M UL,UR?";
  // r0:r1 into r1:r2 must copy r1 first; r1:r2 into r0:r1 must copy r1 last.
  expr_node *up = op_node(op_assign, tc_double, reg_node(key_pair0 + 1, tc_double), reg_node(key_pair0, tc_double));
  EXPECT_EQ(expand(up, pair_move), "\tmov\tr2,r1\n\tmov\tr1,r0\n");
  expr_node *down = op_node(op_assign, tc_double, reg_node(key_pair0, tc_double), reg_node(key_pair0 + 1, tc_double));
  EXPECT_EQ(expand(down, pair_move), "\tmov\tr0,r1\n\tmov\tr1,r2\n");

  // A load whose destination pair starts with the base register loads the second word first.
  const char *pair_load = "AR?1MRUL,UUR;MRL,R?MRL,R;MRUL,UUR?";
  expr_node *clobber = op_node(op_assign, tc_double, reg_node(key_pair0, tc_double), mem_node(key_r0, 0, tc_double));
  EXPECT_EQ(expand(clobber, pair_load), "\tldr\tr1,[r0,4]\n\tldr\tr0,[r0]\n");
  expr_node *plain = op_node(op_assign, tc_double, reg_node(key_pair0, tc_double), mem_node(key_r2, 8, tc_double));
  EXPECT_EQ(expand(plain, pair_load), "\tldr\tr0,[r2,8]\n\tldr\tr1,[r2,12]\n");
}

TEST_F(Templates, RuntimeCallsMoveOnlyWhatIsNotInPlace) {
  struct Case {
    int op;
    int left, right;
    const char *lines;
    int line_count;
  } cases[] = {
      {op_div, key_r0, key_r1, "\tbl\tc_ldiv\n", 4},
      {op_div, key_r2, key_r3, "\tmov\tr0,r2\n\tmov\tr1,r3\n\tbl\tc_ldiv\n\tmov\tr2,r0\n", 7},
      // Swapped operands of a division are exchanged; a multiplication takes them as they are.
      {op_div, key_r1, key_r0, "\teors\tr0,r1\n\teors\tr1,r0\n\teors\tr0,r1\n\tbl\tc_ldiv\n\tmov\tr1,r0\n", 8},
      {op_mul, key_r1, key_r0, "\tbl\tc_ldiv\n\tmov\tr1,r0\n", 5},
      {op_div, key_r3, key_r0, "\tmov\tr1,r0\n\tmov\tr0,r3\n\tbl\tc_ldiv\n\tmov\tr3,r0\n", 7},
  };
  for (const Case &c : cases) {
    expr_node *node = op_node(c.op, tc_long, reg_node(c.left, tc_long), reg_node(c.right, tc_long));
    EXPECT_EQ(expand(node, "OKldiv"), c.lines) << c.left << "," << c.right;
    EXPECT_EQ(kg.line_count, c.line_count) << c.left << "," << c.right;
  }
  // Double operands overlapping the argument registers are moved as one parallel assignment.
  expr_node *d = op_node(op_div, tc_double, reg_node(key_pair0 + 3, tc_double), reg_node(key_pair0 + 1, tc_double));
  EXPECT_EQ(expand(d, "OKddiv"),
            "\tmov\tr0,r3\n\tmov\tr3,r2\n\tmov\tr2,r1\n\tmov\tr1,r4\n\tbl\tc_ddiv\n\tmov\tr4,r1\n\tmov\tr3,r0\n");
}

TEST_F(Templates, LabelsAndVolatileMarks) {
  expr_node *node = op_node(op_assign, tc_long, reg_node(key_r0, tc_long), mem_node(key_r1, 0, tc_long));
  node->right->place_attr = attr_vol;
  const std::string out = expand(node, "T:MRL,R; bne T");
  EXPECT_TRUE(std::regex_match(out, std::regex("(L[0-7]+):\n\tldr\tr0,\\[r1\\]\nVL:\n\tbne\t\\1\n"))) << out;
  // A label used but never defined gets its definition at the end.
  const std::string fwd = expand(node, "\" beq \"T;M L,#0");
  EXPECT_TRUE(std::regex_match(fwd, std::regex("\tbeq\t(L[0-7]+)\n\tmov\tr0,#0\n\\1:\n"))) << fwd;
}

// ---------------------------------------------------------------------------------------------
// Bit-field loads, and the field mask.

TEST_F(Templates, BitfieldLoadsShiftTheFieldDown) {
  struct Case {
    unsigned offset, width;
    const char *lines;
  } cases[] = {
      {4, 3, "\tldr\tr0,[r1]\n\tlsls\tr0,#25\n\tlsrs\tr0,#29\n"},
      {29, 3, "\tldr\tr0,[r1]\n\tlsrs\tr0,#29\n"},  // at the top: one shift
      {0, 32, "\tldr\tr0,[r1]\n"},                  // a whole word: one ldr
  };
  for (const Case &c : cases) {
    const uint32_t type = tc_long_bits | (c.offset << 4) | (c.width << 10);
    expr_node *field = mem_node(key_r1, 0, tc_long_bits);
    field->type = type;
    expr_node *node = op_node(op_assign, tc_ulong, reg_node(key_r0, tc_ulong), field);
    std::string text;
    reg_set regs = scratch_set();
    ASSERT_TRUE(run_special_handler(node, regs, tmpl_entry{0x48, 0x87, 0x80, 3, ""}, text));
    EXPECT_EQ(expand(node, text), c.lines) << c.offset << "/" << c.width;
  }
  EXPECT_EQ(field_mask(tc_long_bits | (4 << 4) | (3 << 10)), 0x70u);
  EXPECT_EQ(field_mask(tc_long_bits | (0 << 4) | (32 << 10)), 0xFFFFFFFFu);
  EXPECT_EQ(field_mask(tc_long_bits | (31 << 4) | (1 << 10)), 0x80000000u);
}

// ---------------------------------------------------------------------------------------------
// Every list text, expanded for representative operands, is legal ARMv6-M for llvm-mc.

struct Operands {
  int left_reg, right_reg, left_base, right_base;
  bool flip_sign;
};

int flipped(int t) {
  switch (t) {
    case tc_char: return tc_uchar;
    case tc_uchar: return tc_char;
    case tc_short: return tc_ushort;
    case tc_ushort: return tc_short;
    default: return t;
  }
}

expr_node *operand_for_class(int cls, int reg, int base, bool flip) {
  static const uint32_t fixed[] = {0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0xFF, 0xFFFF, 9, 10, 11, 12, 13, 14, 15, 16};
  if (cls <= 0x08) return const_node(cls);
  if (cls == 0x0A) return const_node(100);
  if (cls == 0x0C) return const_node(200);
  if (cls == 0x0D) return const_node(-5);
  if (cls == 0x0E) return const_node(0x10000);
  if (cls == 0x0F) return const_node(3);
  if (cls >= 0x20 && cls <= 0x2F) return const_node(int32_t(fixed[cls & 15]));
  int t = cls & 15;
  if (flip) t = flipped(t);
  const bool dbl = t == tc_double;
  if ((cls >> 4) == 8) return mem_node(base, 4, t);
  return reg_node(dbl ? key_pair0 + reg - 1 : reg, t);
}

// The assembly lines in the syntax llvm-mc reads: one-operand forms get their operand twice,
// the optimizer marks go.
std::string for_llvm_mc(const std::string &lines) {
  static const std::regex one_operand("^\t(negs|uxtb|uxth|sxtb|sxth)\t(r[0-9]+)$");
  std::istringstream in(lines);
  std::string out, line;
  while (std::getline(in, line)) {
    if (line == "VL:") continue;
    out += std::regex_replace(line, one_operand, "\t$1\t$2,$2") + "\n";
  }
  return out;
}

TEST_F(Templates, EveryListTextIsLegalArmv6m) {
  if (!have_llvm_mc()) GTEST_SKIP() << "llvm-mc-14 not installed";
  const Operands configs[] = {
      {1, 2, 3, 4, false},  // left r0 (r0:r1), right r1 (r1:r2), memory at r2 / r3
      {2, 1, 1, 3, false},  // swapped registers; the right operand's memory based on the left's first register
      {1, 1, 3, 1, true},   // both in one register; the other signedness
      {3, 1, 1, 1, true},
  };
  std::string source = "\t.syntax unified\n\t.thumb\n\t.set OFST,0\n";
  std::vector<std::string> owners;  // source line -> entry name, for the failure message
  owners.resize(4);
  for (const op_list_row &row : op_template_lists) {
    for (size_t i = 0; i < row.list.size(); ++i) {
      const tmpl_entry &e = row.list[i];
      const bool own_text = !(e.flags & tmpl_has_extra) || e.extra == 7;
      if (!own_text || !e.text || !*e.text) continue;
      for (const Operands &o : configs) {
        expr_node *l = operand_for_class(e.left, o.left_reg, o.left_base, o.flip_sign);
        expr_node *r = operand_for_class(e.right, o.right_reg, o.right_base, false);
        expr_node *node = op_node(row.op, int(l->type), l, r);
        kg.fn_text.clear();
        kg.free_regs = scratch_set();
        if (!expand_template(node, e.text, scratch_set())) continue;  // registers ran out: no text
        const std::string lines = for_llvm_mc(render());
        source += lines;
        const std::string who = "op " + std::to_string(row.op) + " entry " + std::to_string(i) + " \"" + e.text + "\"";
        for (char ch : lines)
          if (ch == '\n') owners.push_back(who);
      }
    }
  }
  ASSERT_GT(owners.size(), 300u);  // the lists really were expanded
  const char *path = "codegen_templates_lines.s";
  std::ofstream(path) << source;
  const std::string cmd = std::string("llvm-mc-14 -triple=thumbv6m-none-eabi -filetype=obj -o /dev/null ") + path +
                          " 2> codegen_templates_lines.err";
  const int rc = std::system(cmd.c_str());
  std::ifstream err("codegen_templates_lines.err");
  std::string line, report;
  static const std::regex where(":([0-9]+):[0-9]+: error: (.*)");
  while (std::getline(err, line)) {
    std::smatch m;
    if (std::regex_search(line, m, where)) {
      const size_t n = std::stoul(m[1]);
      report += (n < owners.size() ? owners[n] : std::string("?")) + ": " + m[2].str() + "\n";
    }
  }
  EXPECT_EQ(rc, 0) << report;
  std::remove(path);
  std::remove("codegen_templates_lines.err");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Addresses computed into a register.

namespace {

struct AddressCase {
  const char *what;
  int base;       // base register key, 0 for a name or an absolute address
  int32_t offset;
  int index;      // index register key
  int shift;
  const char *name;
  int dest;
  const char *lines;
};

TEST_F(Templates, AddressForms) {
  const AddressCase cases[] = {
      {"base plus 300", key_r1, 300, 0, 0, "", key_r0, "\tldr\tr0,=300\n\tadds\tr0,r1\n"},
      {"base plus 258", key_r1, 258, 0, 0, "", key_r0, "\tadds\tr0,r1,#3\n\tadds\tr0,#255\n"},
      {"base minus 100", key_r1, -100, 0, 0, "", key_r0, "\tmovs\tr0,r1\n\tsubs\tr0,#100\n"},
      {"base plus 100", key_r1, 100, 0, 0, "", key_r0, "\tmovs\tr0,r1\n\tadds\tr0,#100\n"},
      {"base plus 4", key_r1, 4, 0, 0, "", key_r0, "\tadds\tr0,r1,#4\n"},
      {"base minus 5", key_r1, -5, 0, 0, "", key_r0, "\tsubs\tr0,r1,#5\n"},
      {"base minus 300", key_r1, -300, 0, 0, "", key_r0, "\tldr\tr0,=-300\n\tadds\tr0,r1\n"},
      {"in place plus 200", key_r1, 200, 0, 0, "", key_r1, "\tadds\tr1,#200\n"},
      {"in place plus 300", key_r1, 300, 0, 0, "", key_r1, "\tadds\tr1,#255\n\tadds\tr1,#45\n"},
      {"in place minus 7", key_r1, -7, 0, 0, "", key_r1, "\tsubs\tr1,#7\n"},
      {"base plus index", key_r1, 0, key_r2, 0, "", key_r0, "\tadds\tr0,r1,r2\n"},
      {"index in place", key_r1, 0, key_r2, 0, "", key_r1, "\tadd\tr1,r2\n"},
      {"scaled index", key_r1, 0, key_r2, 2, "", key_r0, "\tlsls\tr0,r2,#2\n\tadds\tr0,r1,r0\n"},
      {"frame slot", key_frame, 8, 0, 0, "", key_r0, "\tmovs\tr0,#OFST+8\n\tadd\tr0,sp\n"},
      {"name plus 4", 0, 4, 0, 0, "x", key_r0, "\tldr\tr0,=x+4\n"},
      {"name minus 8", 0, -8, 0, 0, "x", key_r0, "\tldr\tr0,=x\n\tsubs\tr0,#8\n"},
      {"absolute", 0, 0x40000000, 0, 0, "", key_r2, "\tldr\tr2,=1073741824\n"},
  };
  std::string all;
  for (const AddressCase &c : cases) {
    expr_node *x = reg_node(c.base, tc_ulong);
    x->place_offset = c.offset;
    x->place_index = uint8_t(c.index);
    x->place_shift = uint8_t(c.shift);
    x->place_name = c.name;
    x->node_flags = c.index ? uint32_t(nf_holds_reg | nf_holds_index) : uint32_t(nf_holds_reg);
    expr_node *dest = reg_node(c.dest, tc_ulong);
    kg.fn_text.clear();
    ASSERT_TRUE(reg_set_ok(load_address(dest, x, 0, scratch_set()))) << c.what;
    const std::string out = render();
    EXPECT_EQ(out, c.lines) << c.what;
    EXPECT_EQ(x->place_reg, c.dest) << c.what;
    EXPECT_EQ(x->place_offset, 0) << c.what;
    all += out;
  }
  // A frame of more than 255 bytes takes its offset from the literal pool.
  kg.m0_mode |= Gen::kM0LargeFrame;
  expr_node *slot = reg_node(key_frame, tc_ulong);
  slot->place_offset = 8;
  kg.push_depth = 4;
  kg.fn_text.clear();
  load_address(reg_node(key_r3, tc_ulong), slot, 0, scratch_set());
  EXPECT_EQ(render(), "\tldr\tr3,=OFST+12\n\tadd\tr3,sp\n");
  if (have_llvm_mc()) {
    EXPECT_EQ(llvm_mc_errors(all), "") << all;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Objects of the special-register space have no Cortex-M0 instructions: an error, no code.

namespace {

TEST_F(Templates, SpecialRegisterObjectsAreRefused) {
  for (bool write : {true, false}) {
    gen_reset();
    expr_reset();
    kg.free_regs = scratch_set();
    expr_node *spr = new_node();
    spr->type = tc_long;
    spr->name = "<@ctrl";
    spr->indirect = 1;
    spr->attributes = attr_interrupt;
    expr_node *var = reg_node(key_v1, tc_long);
    var->node_flags = 0;
    expr_node *node = write ? op_node(op_assign, tc_long, spr, var) : op_node(op_assign, tc_long, var, spr);
    testing::internal::CaptureStderr();
    const reg_set r = gen_assign(node, wish_effect, scratch_set(), wish_assign);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(kg.error_seen) << (write ? "write" : "read");
    EXPECT_NE(message.find("special register object not supported on Cortex-M0: ctrl"), std::string::npos) << message;
    EXPECT_EQ(kg.fn_text, "") << (write ? "write" : "read");
    EXPECT_TRUE(reg_set_equal(r, scratch_set()));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Entry selection: the first fitting entry, in the passes that relax the operands' form.

namespace {

expr_node *reg_leaf(int key, int type) {
  expr_node *n = new_node();
  n->type = uint32_t(type);
  n->storage = uint8_t(key);
  return n;
}

expr_node *const_leaf(int32_t v, int type = tc_long) {
  expr_node *n = new_node();
  n->type = uint32_t(type);
  n->value = v;
  return n;
}

struct SelectCase {
  const char *what;
  int op, node_type;
  expr_node *(*left)();
  expr_node *(*right)();
  const char *text;  // the chosen entry's text; "" for a handler entry without text
  int extra;         // the chosen entry's handler, 0 for none
};

TEST_F(Templates, SelectionPicksTheFirstFittingEntry) {
  const SelectCase cases[] = {
      {"x & 0xFF is one uxtb", op_and, tc_ulong, [] { return reg_leaf(key_r1, tc_ulong); },
       [] { return const_leaf(0xFF); }, "Eub L", 0},
      {"x & 0xFFFF is one uxth", op_and, tc_ulong, [] { return reg_leaf(key_r1, tc_ulong); },
       [] { return const_leaf(0xFFFF); }, "Euh L", 0},
      {"only the flags of x & y: tst", op_and, 0, [] { return reg_leaf(key_r1, tc_ulong); },
       [] { return reg_leaf(key_r2, tc_ulong); }, "N2 L,R", 0},
      {"the value of x & y: ands", op_and, tc_ulong, [] { return reg_leaf(key_r1, tc_ulong); },
       [] { return reg_leaf(key_r2, tc_ulong); }, "N1s L,R", 0},
      {"unsigned char + 5", op_add, tc_uchar, [] { return reg_leaf(key_r1, tc_uchar); },
       [] { return const_leaf(5); }, "F1s L,WR;EEb L", 0},
      {"x + 300 takes the register entry", op_add, tc_ulong, [] { return reg_leaf(key_r1, tc_ulong); },
       [] { return const_leaf(300); }, "F1s L,R", 0},
      // The skip entry keeps an unsigned char away from the bit-field handler rows.
      {"unsigned char & 3", op_and, tc_uchar, [] { return reg_leaf(key_r1, tc_uchar); },
       [] { return const_leaf(3); }, "N1s L,R;EEb L", 0},
      {"float compare calls c_fcmp", op_compare, tc_float, [] { return reg_leaf(key_r1, tc_float); },
       [] { return reg_leaf(key_r2, tc_float); }, "OKfcmp", 7},
      {"signed char /= divides signed", op_div_assign, tc_char, [] { return reg_leaf(key_r1, tc_char); },
       [] { return reg_leaf(key_r2, tc_char); }, "OKldiv;Esb L", 0},
      {"unsigned char /= divides unsigned", op_div_assign, tc_uchar, [] { return reg_leaf(key_r1, tc_uchar); },
       [] { return reg_leaf(key_r2, tc_uchar); }, "OKludv;Eub L", 0},
      {"a long loaded into a register from a constant", op_assign, tc_long, [] { return reg_leaf(key_r1, tc_long); },
       [] { return const_leaf(70000); }, "", 5},
  };
  for (const SelectCase &c : cases) {
    expr_node *node = op_node(c.op, c.node_type, c.left(), c.right());
    const tmpl_entry *e = find_template(node, false);
    ASSERT_NE(e, nullptr) << c.what;
    EXPECT_STREQ(e->text, c.text) << c.what;
    EXPECT_EQ((e->flags & tmpl_has_extra) ? e->extra : 0, c.extra) << c.what;
  }
  // A float against the constant 0 needs no call.
  expr_node *fz = op_node(op_compare, tc_float, reg_leaf(key_r1, tc_float), const_leaf(0));
  const tmpl_entry *e = find_template(fz, false);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::string(e->text).find('K'), std::string::npos) << e->text;
  EXPECT_NE(std::string(e->text).find("X G,#0"), std::string::npos) << e->text;
}

TEST_F(Templates, SkipEntriesAreNeverReturned) {
  for (const op_list_row &row : op_template_lists)
    for (const tmpl_entry &en : row.list)
      if ((en.flags & tmpl_has_extra) && (en.extra & 0x40)) {
        // Operands that fit the skip row exactly.
        expr_node *node = op_node(row.op, en.left & 15, reg_leaf(key_r1, en.left & 15), const_leaf(3));
        EXPECT_NE(find_template(node, false), &en) << "op " << row.op;
      }
}

// The bit-field logic rows load the field's unit, change it and store it back: as a value they
// serve only the test of an and (flags only). ~, | and ^ of a field wanted for its flags (a
// condition) read the field instead of writing it (they stopped with PANIC! ARG or X ? 0).
TEST_F(Templates, BitfieldLogicRowsServeOnlyAssignmentsAndTheAndTest) {
  auto field = [] {
    expr_node *n = new_node();
    n->type = uint32_t(tc_long_bits | (3 << 4) | (5 << 10));
    n->name = "<f";
    n->indirect = 1;
    return n;
  };
  struct Case {
    int op;
    int32_t k;
    bool logic_row;  // a bit-field logic row is right
  } cases[] = {{op_compl, 0, false}, {op_or, 4, false}, {op_xor, 3, false}, {op_and, 4, true},
               {op_compl_self, 0, true}, {op_or_assign, 4, true}, {op_xor_assign, 3, true}};
  for (const Case &c : cases) {
    expr_node *node = op_node(c.op, 0, field(), const_leaf(c.k));
    const tmpl_entry *e = find_template(node, false);
    ASSERT_NE(e, nullptr) << "op " << c.op;
    const bool logic = (e->flags & tmpl_has_extra) && e->extra == 6;
    EXPECT_EQ(logic, c.logic_row) << "op " << c.op;
    if (logic && !is_assign_op(c.op) && c.op != op_compl_self) {
      EXPECT_TRUE(e->flags & tmpl_flags_only) << "op " << c.op;
    }
  }
}

// A single-bit test becomes a shift into the carry flag. The shift is made on a copy: a
// condition generated again after a failed attempt (its lines rolled back) must find the and
// still there and branch on the carry again, not on the zero flag of the shift.
TEST_F(Templates, CarryBranchOfABitTestSurvivesARetry) {
  expr_node *x = reg_leaf(key_r1, tc_ulong);
  expr_node *test = op_node(op_and, tc_ulong, x, const_leaf(256));
  std::string first, second;
  for (std::string *out : {&first, &second}) {
    kg.fn_text.clear();
    kg.line_count = 0;
    gen_state st = save_state();
    reg_set a = gen_cond(false, jump_eq, 7, test, const_leaf(0), scratch_set(), nullptr);
    ASSERT_TRUE(reg_set_ok(a));
    *out = render();
    restore_state(st);
  }
  for (const std::string &text : {first, second}) {
    EXPECT_NE(text.find("lsrs\tr1,#9\n\tbhs\t"), std::string::npos) << text;
    EXPECT_EQ(text.find("beq"), std::string::npos) << text;
  }
}

}  // namespace
