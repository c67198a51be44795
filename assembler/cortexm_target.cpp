// The Cortex-M target as the assembler core sees it: start-up, per-pass reset and the
// encoding of one instruction statement (see cpu.h).
#include <cctype>
#include <string>

#include "assembler/cpu.h"
#include "assembler/cortexm_target.h"

namespace {

constexpr const char *kUnknownExtension = "unknown extension";
constexpr const char *kBadAddressingMode = "bad addressing mode";

void add_register_symbol(AsmState &as, std::string_view name, int number) {
  AsmSymbol *sym = lookup_symbol(as, name);
  sym->kind |= symk_register;
  sym->flags |= objfile::sym_defined | objfile::sym_abs;
  sym->value = number;
  sym->section = 0;
}

// True when nothing but a comment follows on the line. Looked at directly so that the first
// operand is still unread (an operand word must not be entered into the symbol table).
bool operands_absent(AsmState &as) {
  if (as.lex.pushed_count != 0) return false;
  const char *p = as.lex.p;
  while (*p == ' ' || *p == '\t') p++;
  return *p == 0 || *p == '\n' || *p == '\r' || *p == ';' || (p[0] == '/' && p[1] == '/');
}

// The width a suffix asks for: 0 any, 'w' 32-bit rows only, 'n' 16-bit rows only; -1 unknown.
int width_suffix(const AsmState &as) {
  const char c = char(std::tolower(static_cast<unsigned char>(as.suffix[0])));
  if (c == 0 || c == 'w' || c == 'n') return c;
  return -1;
}

// Branch kinds per mnemonic: sized by the distance, and able to take the long form.
constexpr uint8_t kSizedFixed = 1;
constexpr uint8_t kSizedGrowable = 2;

// A conditional branch to a label of its own section, for the settling between passes.
void record_growable_branch(AsmState &as, size_t site, const EncodeRequest &req, const ExprValue &target,
                            int size) {
  AsmSymbol *label = target.symbol;
  if (req.count != 1 || !req.ops[0].expr.local || !label || label->label_pass < 0 ||
      label->label_home != as.current->id)
    return;
  // The value the operand was judged by: the label's, corrected for a label ahead as the
  // expression evaluator does.
  int64_t label_value = label->value;
  if (label->label_pass != as.pass) label_value += as.current->shift;
  // The short conditional branch: 8-bit halfword offset; the long form is two halfwords.
  static constexpr LayoutBranchRule kConditional{2, 4, 4, -256, 255};
  record_layout_branch(as, uint32_t(site), req.here, uint8_t(size), label,
                       int32_t(int64_t(target.value) - label_value), kConditional);
}

// The jump-table directives, then every mnemonic as an instruction keyword whose row is its number.
constexpr KeywordRow kTargetKeywords[] = {
    {"do", directive_do, -1, 0, kw_directive},
    {"do.b", directive_do, -1, 0, kw_directive},
    {"do.w", directive_do, -1, 1, kw_directive},
};
constexpr int kTargetKeywordCount = int(sizeof kTargetKeywords / sizeof kTargetKeywords[0]);

KeywordRow target_keyword(int i) {
  if (i < kTargetKeywordCount) return kTargetKeywords[i];
  const int m = i - kTargetKeywordCount;
  return {kMnemonics[m].name, nullptr, m, 0, kw_instruction};
}

}  // namespace

void init_target(AsmState &as) {
  as.processor_type = uint8_t(kCpuProcessorType);
  as.processor_variant = uint8_t(kCpuProcessorVariant);
  as.listing_bytes = kCpuListingBytes;
  as.default_section_attributes = objfile::sec_even;
  for (int i = 0; i < kRegisterNameCount; i++) {
    const RegisterName &r = kRegisterNames[i];
    std::string upper(r.name);
    for (char &c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    add_register_symbol(as, r.name, r.number);
    add_register_symbol(as, upper, r.number);
  }
  add_keyword_source(as, {kTargetKeywordCount + kMnemonicCount, target_keyword});
}

void cpu_begin_pass(AsmState &as) { reset_literal_pool(as); }

void encode_instruction(AsmState &as, int mnemonic) {
  if (mnemonic < 0 || mnemonic >= kMnemonicCount) return;
  const int width = width_suffix(as);
  if (width < 0) {
    report_error(as, kUnknownExtension);
    return;
  }

  ParsedOperand ops[5];
  ExprValue exprs[5];
  int count = 0;
  if (!operands_absent(as)) {
    for (;;) {
      if (count == 5) {
        report_error(as, kBadAddressingMode);
        return;
      }
      if (!parse_operand(as, &ops[count], &exprs[count])) return;
      count++;
      const Token t = next_token(as);
      if (t != tok_comma) {
        push_back_token(as, t);
        break;
      }
    }
  }

  EncodeRequest req;
  req.mnemonic = mnemonic;
  req.suffix = char(width);
  req.ops = ops;
  req.count = count;
  req.here = current_address(as);
  req.pass = as.pass;
  // Branch forms follow the distances, and the distances the forms: to settle, a branch's form
  // only ever grows from pass 1 on (short, long, out of reach), so the passes end on the
  // smallest layout in which every branch that can reach its target does.
  CortexmState &cs = cortexm_state(as);
  if (cs.branch_kind.empty()) {
    cs.branch_kind.resize(kMnemonicCount);
    for (int i = 0; i < kMnemonicCount; i++)
      cs.branch_kind[size_t(i)] = has_long_form(i) ? kSizedGrowable : is_sized_branch(i) ? kSizedFixed : 0;
  }
  const bool sized = cs.branch_kind[size_t(mnemonic)] != 0;
  const size_t site = cs.next_branch;
  uint8_t before = kBranchNew;
  if (sized) {
    ++cs.next_branch;
    if (as.pass >= 2 && site < cs.branch_forms.size()) before = cs.branch_forms[site];
    // An out-of-reach branch emits nothing, which can bring it back into reach; it stays out.
    if (before == kBranchRefused) {
      report_error(as, kBadAddressingMode);
      return;
    }
    // -b: the long form of every conditional branch, so no branch size depends on a distance.
    req.keep_long =
        before == kBranchLong || (as.opt.no_branch_opt && cs.branch_kind[size_t(mnemonic)] == kSizedGrowable);
  }
  const Encoding enc = encode_operands(req);
  if (sized && as.pass >= 1) {
    if (site >= cs.branch_forms.size()) cs.branch_forms.resize(site + 1, kBranchNew);
    cs.branch_forms[site] = !enc.emitted ? kBranchRefused : enc.long_branch ? kBranchLong : kBranchShort;
  }
  if (enc.error) report_error(as, enc.error);
  if (enc.label_moved) set_label_moved(as);
  if (!enc.emitted) return;
  if (cs.branch_kind[size_t(mnemonic)] == kSizedGrowable && !as.opt.no_branch_opt && as.pass >= 1)
    record_growable_branch(as, site, req, exprs[0], enc.halfwords * 2);
  if (enc.reloc_operand >= 0) {
    ExprValue target = exprs[enc.reloc_operand];
    target.value = enc.reloc_value;
    put_relocation(as, objfile::rc_extended, true, objfile::rc_thumb_bl, target);
  }
  as.list_instruction = true;
  for (int i = 0; i < enc.halfwords; i++) emit_halfword(as, enc.hw[i]);
  // The relocated field is the whole 32-bit instruction.
  if (enc.reloc_operand >= 0 && as.current->reloc_position < as.current->location)
    as.current->reloc_position = as.current->location;
  if (enc.place_pool) dump_literal_pool(as);
}
