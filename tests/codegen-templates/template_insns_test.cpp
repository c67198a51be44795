// Every instruction the template lists can write is one the instruction library knows: the
// optimizer finds its properties, the assembler has rows for it on ARMv6-M, and one of those rows
// takes as many operands as the line has. The list texts (and the texts their special handlers
// build) are expanded for representative operands through the code generator's own writer.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/expr.h"
#include "codegen/templates.h"
#include "formats/thumb_isa.h"
#include "tests/codegen-templates/template_nodes.h"

namespace {

expr_node *const_node(int32_t v) {
  expr_node *n = new_node();
  n->type = n->place_type = uint32_t(tc_long);
  n->place_offset = n->value = v;
  return n;
}

// An operand of a template class: the constant classes get a value inside their range, the
// register and memory classes a node of the class's type.
expr_node *operand_for_class(int cls, int reg, int base) {
  static const uint32_t fixed[] = {0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0xFF, 0xFFFF,
                                   9,    10,   11,   12,    13,    14,    15,   16};
  if (cls <= 0x08) return const_node(cls);
  if (cls == 0x0A) return const_node(100);
  if (cls == 0x0C) return const_node(200);
  if (cls == 0x0D) return const_node(-5);
  if (cls == 0x0E) return const_node(0x10000);
  if (cls == 0x0F) return const_node(3);
  if (cls >= 0x20 && cls <= 0x2F) return const_node(int32_t(fixed[cls & 15]));
  const int t = cls & 15;
  if ((cls >> 4) == 8) return mem_node(base, 4, t);
  return reg_node(t == tc_double ? key_pair0 + reg - 1 : reg, t);
}

// Operands of an instruction line: commas outside brackets and braces separate them.
int operand_count(std::string_view operands) {
  if (operands.find_first_not_of(" \t") == std::string_view::npos) return 0;
  int count = 1, depth = 0;
  for (char c : operands) {
    if (c == '[' || c == '{') depth++;
    if (c == ']' || c == '}') depth--;
    if (c == ',' && depth == 0) count++;
  }
  return count;
}

// What is wrong with one written instruction line, or "" when the library takes it.
std::string library_verdict(std::string_view mnemonic, int operands) {
  const int insn = thumb::find_thumb_insn(mnemonic);
  if (insn < 0) return "unknown to the instruction properties";
  if (!(thumb::kThumbInsns[insn].props & thumb::kPropArmv6m)) return "not an ARMv6-M instruction";
  const int m = find_mnemonic(mnemonic);
  if (m < 0 || kMnemonics[m].row_count == 0) return "no encoding rows";
  const Mnemonic &mn = kMnemonics[m];
  for (int r = mn.first_row; r < mn.first_row + mn.row_count; r++) {
    int n = 0;
    while (n < 5 && kRows[r].cls[n] != kOpNone) n++;
    if (n == operands) return "";
  }
  return "no row takes " + std::to_string(operands) + " operands";
}

struct Config {
  int left_reg, right_reg, left_base, right_base;
};

TEST(TemplateInstructions, EveryWrittenInstructionIsKnownToTheLibrary) {
  const Config configs[] = {
      {1, 2, 3, 4},  // left r0 (r0:r1), right r1 (r1:r2), memory at r2 / r3
      {2, 1, 1, 3},  // swapped registers; the right operand's memory based on the left's register
      {1, 1, 3, 1},  // both in one register
  };
  std::map<std::string, std::string> faults;  // line -> what is wrong, and which entry wrote it
  std::map<std::string, int> seen;            // mnemonic -> lines
  int lines = 0;
  for (const op_list_row &row : op_template_lists) {
    for (size_t i = 0; i < row.list.size(); ++i) {
      const tmpl_entry &e = row.list[i];
      const bool skip_entry = (e.flags & tmpl_has_extra) && (e.extra & 0x40);
      if (skip_entry || !e.text) continue;
      for (const Config &c : configs) {
        gen_reset();
        expr_reset();
        kg.free_regs = scratch_set();
        expr_node *l = operand_for_class(e.left, c.left_reg, c.left_base);
        expr_node *r = operand_for_class(e.right, c.right_reg, c.right_base);
        expr_node *node = new_node();
        node->op = uint16_t(row.op);
        node->type = l->type;
        node->left = l;
        node->right = r;
        std::string text = e.text;
        kg.fn_text.clear();
        // A handler writes lines of its own and builds the text to expand; one that finds no
        // registers for these operands is passed over, as a text that runs out of them is.
        reg_set regs = scratch_set();
        if ((e.flags & tmpl_has_extra) && e.extra != 7 && !run_special_handler(node, regs, e, text)) continue;
        if (!text.empty() && !expand_template(node, text.c_str(), scratch_set())) continue;
        kg.out.clear();
        emit(kg.fn_text.c_str());
        std::istringstream in(kg.out);
        std::string line;
        while (std::getline(in, line)) {
          if (line.empty() || line[0] != '\t') continue;  // labels and the optimizer's marks
          const size_t tab = line.find('\t', 1);
          const std::string mnemonic = line.substr(1, tab == std::string::npos ? tab : tab - 1);
          const std::string_view operands =
              tab == std::string::npos ? std::string_view{} : std::string_view(line).substr(tab + 1);
          ++lines;
          ++seen[mnemonic];
          const std::string verdict = library_verdict(mnemonic, operand_count(operands));
          if (!verdict.empty())
            faults[line] = verdict + " (op " + std::to_string(row.op) + " entry " + std::to_string(i) + ")";
        }
      }
    }
  }
  std::string report;
  for (const auto &[line, why] : faults) report += line + ": " + why + "\n";
  EXPECT_TRUE(faults.empty()) << report;
  // The lists really were expanded: loads, stores, arithmetic, calls and compares.
  EXPECT_GT(lines, 300);
  for (const char *m : {"ldr", "str", "adds", "subs", "bl", "cmp", "movs", "lsls"})
    EXPECT_GT(seen[m], 0) << m;
}

// The verdict itself: a line the assembler or the optimizer could not take is reported.
TEST(TemplateInstructions, VerdictRefusesWhatTheLibraryLacks) {
  struct Case {
    const char *mnemonic;
    int operands;
    bool taken;
  };
  const Case cases[] = {
      {"adds", 3, true},  {"adds", 2, true},  {"negs", 1, true},  {"push", 1, true},
      {"bl", 1, true},    {"ldr", 2, true},   {"adds", 4, false}, {"add", 1, false},
      {"movw", 2, false},  // Thumb-2 only
      {"nop", 0, false},   // a keyword without rows
      {"ldm", 2, false},   // the assembler's spelling, unknown to the optimizer's properties
      {"addsx", 2, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(library_verdict(c.mnemonic, c.operands).empty(), c.taken) << c.mnemonic << "/" << c.operands;
}

}  // namespace
