// Row matching and operand insertion for Cortex-M instructions (see cortexm_encode.h).
#include "assembler/cortexm_encode.h"

#include <climits>
#include <cstdint>
#include <string_view>

namespace {

constexpr const char *kBadAddressingMode = "bad addressing mode";
constexpr const char *kBadRegister = "bad register";
constexpr const char *kValueTooLarge = "value too large";
constexpr const char *kBadRelocatable = "bad relocatable expression";
constexpr const char *kBadAlignment = "bad address alignment";
constexpr const char *kRelocatableNotAllowed = "relocatable expression not allowed";

// From this pass on an out-of-range pc-relative literal is an error; before it, another pass
// may still move the pool or the instruction closer.
constexpr int kLastSettlingPass = 6;

bool is_low(int reg) { return reg >= 1 && reg <= 8; }
bool is_core_register(const ParsedOperand &op) {
  return op.cls == kOpRegister || op.cls == kOpLowRegister;
}
bool is_absolute_immediate(const ParsedOperand &op) {
  return op.cls == kOpImmediate && !op.expr.relocatable;
}
bool is_32bit(const MnemonicRow &row) { return row.opcode > 0xFFFF; }

// The long conditional branch is the only row that emits two instructions: the inverse
// conditional branch over one halfword, then an unconditional branch at the next halfword.
bool is_long_conditional(const MnemonicRow &row) {
  return (row.opcode & 0xF000) == 0xD000 && row.cls[0] == kOpBranch11;
}

// Address the branch offset of a row is counted from (the pc as the branch instruction reads it).
uint32_t branch_base(const MnemonicRow &row, uint32_t here) {
  return here + (is_long_conditional(row) ? 2 : 0) + 4;
}

// ARMv6-M defines only these special registers; the rest (basepri, faultmask, ...) are
// unpredictable to access on this core.
bool armv6m_special(int sysm) {
  return sysm <= 3 || (sysm >= 5 && sysm <= 9) || sysm == 16 || sysm == 20;
}

struct Matcher {
  const EncodeRequest &req;
  const Mnemonic &mn;
  int scale = 1;
};

bool offset_in(int64_t offset, int64_t low, int64_t high) { return offset >= low && offset <= high; }

bool check_operand_class(const Matcher &m, const MnemonicRow &row, const ParsedOperand &op,
                         uint8_t row_cls) {
  const int64_t value = op.expr.value;
  switch (row_cls) {
    case kOpSp: return is_core_register(op) && op.reg == kRegSp;
    case kOpRegister: return is_core_register(op);
    case kOpLowRegister: return op.cls == kOpLowRegister;
    case kOpRegisterList: return op.cls == kOpRegisterList;
    // ARMv6-M has PRIMASK only: the F flag of the interrupt-state change does not exist.
    case kOpIrqFlags: return op.cls == kOpIrqFlags && op.word == 2;
    case kOpSpecialRegister: return op.cls == kOpSpecialRegister;
    case kOpImmZero: return is_absolute_immediate(op) && value == 0;
    case kOpImm0to7: return is_absolute_immediate(op) && offset_in(value, 0, 7);
    case kOpImm0to15: return is_absolute_immediate(op) && offset_in(value, 0, 15);
    case kOpImm0to31: return is_absolute_immediate(op) && offset_in(value, 0, 31);
    case kOpImm1to32: return is_absolute_immediate(op) && offset_in(value, 1, 32);
    case kOpImmSp: return is_absolute_immediate(op) && offset_in(value, 0, 508) && value % 4 == 0;
    case kOpImm8:
      if (!is_absolute_immediate(op)) return false;
      if (m.scale == 4) return offset_in(value, 0, 1020) && value % 4 == 0;
      return offset_in(value, 0, 255);
    case kOpPcLiteral: return op.cls == kOpAddress && op.expr.local;
    case kOpBranchLink:
      if (op.cls != kOpAddress) return false;
      if (!op.expr.local) return true;
      return offset_in(value - int64_t(branch_base(row, m.req.here)), -16777216, 16777214);
    case kOpBranch11:
      return op.cls == kOpAddress && op.expr.local &&
             offset_in(value - int64_t(branch_base(row, m.req.here)), -2048, 2047);
    case kOpBranch8:
      return op.cls == kOpAddress && op.expr.local &&
             offset_in(value - int64_t(branch_base(row, m.req.here)), -256, 255);
    case kOpMemLowOffset:
      if (!is_low(op.reg)) return false;
      if (op.cls == kOpMemBase) return true;
      return op.cls == kOpMemOffset && !op.expr.relocatable && value % m.scale == 0 &&
             value < 32 * m.scale;
    case kOpMemSpOffset:
      if (op.reg != kRegSp) return false;
      if (op.cls == kOpMemBase) return true;
      return op.cls == kOpMemOffset && !op.expr.relocatable && value % 4 == 0 &&
             offset_in(value, 0, 1020);
    case kOpMemLowIndex: return op.cls == kOpMemLowIndex;
    default: return op.cls == row_cls;
  }
}

// Register lists hold what the mnemonic's 16-bit form has room for: low registers, and for
// push lr, for pop pc (the other combinations need 32-bit forms ARMv6-M lacks).
bool list_fits(const Matcher &m, uint16_t list) { return (list & ~m.mn.list_regs) == 0; }

// An instruction that moves a special register to or from a core register.
bool moves_special_register(const MnemonicRow &row) {
  for (uint8_t cls : row.cls)
    if (cls == kOpSpecialRegister) return true;
  return false;
}

bool row_matches(Matcher &m, const MnemonicRow &row) {
  if (!(row.flags & kRowArmv6m)) return false;
  // No accepted row opens an IT block, so every instruction stands outside one.
  if (!it_slot_allows(row, ItSlot::Outside)) return false;
  if (m.req.keep_long && (row.opcode & 0xF000) == 0xD000 && row.cls[0] == kOpBranch8) return false;
  if (m.req.suffix == 'w' && !is_32bit(row)) return false;
  if (m.req.suffix == 'n' && is_32bit(row)) return false;
  m.scale = (row.flags & kRowScale4) ? 4 : (row.flags & kRowScale2) ? 2 : 1;
  int i = 0;
  for (; i < m.req.count; i++) {
    if (i >= 5 || row.cls[i] == kOpNone) return false;
    const ParsedOperand &op = m.req.ops[i];
    if (!check_operand_class(m, row, op, row.cls[i])) return false;
    if (row.cls[i] == kOpRegisterList && !list_fits(m, op.list)) return false;
  }
  return i >= 5 || row.cls[i] == kOpNone;
}

struct Builder {
  const EncodeRequest &req;
  const MnemonicRow &row;
  int scale;
  Encoding &out;
  uint32_t opcode;

  void fail(const char *message) {
    if (!out.error) out.error = message;
  }

  void insert_register(const FieldPair &pos, int reg, bool high) {
    const uint32_t n = uint32_t(reg - 1);
    if (high && pos.bit == 0 && (row.flags & kRowHighRegs))
      opcode |= (n & 7) | ((n & 8) << 4);
    else
      opcode |= (high ? (n & 15) : (n & 7)) << pos.bit;
  }

  void insert_branch(const ParsedOperand &op, int field_bits) {
    const int64_t offset = int64_t(op.expr.value) - int64_t(branch_base(row, req.here));
    if (offset & 1) fail(kValueTooLarge);
    opcode |= uint32_t(offset >> 1) & ((1u << field_bits) - 1);
  }

  void insert_branch_link(int index, const ParsedOperand &op) {
    const int64_t offset = int64_t(op.expr.value) - int64_t(req.here + 4);
    if (!op.expr.local) {
      out.reloc_operand = index;
      out.reloc_value = int32_t(offset);
    } else if (offset & 1) {
      fail(kValueTooLarge);
    }
    const uint32_t h = uint32_t(offset >> 1);
    uint32_t j = h;
    if (!(h & (1u << 23))) j ^= (3u << 21);  // J1/J2 hold I1/I2 inverted unless S is set
    opcode |= (h & 0x7FF) | ((h >> 11) & 0x3FF) << 16 | ((j >> 21) & 1) << 11 |
              ((j >> 22) & 1) << 13 | ((h >> 23) & 1) << 26;
  }

  void insert_pc_literal(const ParsedOperand &op) {
    const int64_t offset = int64_t(op.expr.value) - int64_t((req.here + 4) & ~3u);
    if (!op.expr.local) {
      fail(kBadRelocatable);
      return;
    }
    if (offset % 4 != 0) {
      fail(kBadAlignment);
      return;
    }
    if (!offset_in(offset, 0, 1020)) {
      if (req.pass <= kLastSettlingPass) {
        if (req.pass > 0) out.label_moved = true;
      } else {
        fail(kValueTooLarge);
      }
      return;
    }
    opcode |= uint32_t(offset / 4) & 0xFF;
  }

  // A special register written (the destination, the first operand) takes the flags mask of the
  // apsr family; one that is read names no mask.
  void insert_special(int index, const ParsedOperand &op) {
    if (!armv6m_special(op.sysm)) fail(kBadRegister);
    opcode |= op.sysm;
    if (index == 0) {
      // The flags written by MSR to the APSR are N, Z, C, V and Q (mask 2); that is also what a
      // plain register name means. The GE flags (_g) exist only with the DSP extension.
      const int mask = op.psr_mask ? op.psr_mask : 2;
      if (mask != 2) fail(kBadRegister);
      opcode |= uint32_t(mask) << 10;
    } else if (op.psr_mask) {
      fail(kBadRegister);
    }
  }

  // Inserts operand `index` (row class cls) at the descriptor's pair `pair`; returns the pair
  // index of the next operand.
  int insert_operand(int index, int pair) {
    const OperandFieldDesc &desc = kOperandFieldDescs[row.field_desc];
    const ParsedOperand &op = req.ops[index];
    const uint8_t cls = row.cls[index];
    const FieldPair pos = desc.pair[pair < 5 ? pair : 4];
    switch (cls) {
      case kOpRegister:
      case kOpLowRegister: {
        int p = pair;
        for (;;) {
          insert_register(desc.pair[p], op.reg, cls == kOpRegister);
          if (!desc.pair[p].cont || p == 4) break;
          p++;
        }
        return p + 1;
      }
      case kOpRegisterList: {
        constexpr uint16_t kLrPc = (1u << (kRegLr - 1)) | (1u << (kRegPc - 1));
        opcode |= op.list & 0xFF;
        if (op.list & kLrPc) opcode |= 0x100;
        break;
      }
      case kOpIrqFlags: opcode |= op.word & 3; break;
      case kOpSpecialRegister: insert_special(index, op); break;
      case kOpImm0to7: opcode |= (uint32_t(op.expr.value) & 7) << pos.bit; break;
      case kOpImm0to15: opcode |= (uint32_t(op.expr.value) & 15) << pos.bit; break;
      case kOpImm0to31:
      case kOpImm1to32: opcode |= (uint32_t(op.expr.value) & 31) << pos.bit; break;
      case kOpImmSp: opcode |= (uint32_t(op.expr.value) / 4) & 0x7F; break;
      case kOpImm8: opcode |= (uint32_t(op.expr.value) / uint32_t(scale == 4 ? 4 : 1)) & 0xFF; break;
      case kOpPcLiteral: insert_pc_literal(op); break;
      case kOpBranchLink: insert_branch_link(index, op); break;
      case kOpBranch11: insert_branch(op, 11); break;
      case kOpBranch8: insert_branch(op, 8); break;
      case kOpMemLowOffset:
        opcode |= uint32_t(op.reg - 1) << 3;
        if (op.cls == kOpMemOffset) opcode |= (uint32_t(op.expr.value) / uint32_t(scale)) << 6;
        break;
      case kOpMemSpOffset:
        if (op.cls == kOpMemOffset) opcode |= (uint32_t(op.expr.value) / 4) & 0xFF;
        break;
      case kOpMemLowIndex:
        insert_register(pos, op.reg, false);
        insert_register(desc.pair[pair + 1 < 5 ? pair + 1 : 4], op.index_reg, false);
        return pair + 2;
      default: break;  // kOpSp and kOpImmZero carry nothing into the opcode
    }
    return pair + 1;
  }
};

// '!' placement on load/store multiple, as the hardware behaves: LDM writes the base back
// exactly when the base is not loaded, and STM always writes it back. Which of the two an
// instruction is, its properties say: a load multiple reads memory.
const char *writeback_error(const Mnemonic &mn, const MnemonicRow &row, const ParsedOperand *ops,
                            int count) {
  bool bang = false;
  for (int i = 0; i < count; i++) bang |= ops[i].writeback;
  if (!(row.flags & kRowWriteback)) return bang ? kBadAddressingMode : nullptr;
  const bool base_in_list = (ops[1].list >> (ops[0].reg - 1)) & 1;
  const bool loads = thumb::kThumbInsns[mn.insn].uses & thumb::kEffMemory;
  if (loads) return bang == !base_in_list ? nullptr : kBadAddressingMode;
  return bang ? nullptr : kBadAddressingMode;
}

// Pending literals may follow an instruction that ends a run of code (see PoolPlace).
bool places_pool(const Mnemonic &mn, const ParsedOperand *ops, int count) {
  switch (mn.pool) {
    case PoolPlace::Never: return false;
    case PoolPlace::Always: return true;
    case PoolPlace::RegisterIsLr: return count > 0 && ops[0].reg == kRegLr;
    case PoolPlace::ListHoldsPc: return count > 0 && (ops[0].list >> (kRegPc - 1)) & 1;
  }
  return false;
}

Encoding encode_with_rows(const EncodeRequest &req, bool *matched) {
  Encoding out;
  const Mnemonic &mn = kMnemonics[req.mnemonic];
  Matcher m{req, mn};
  *matched = false;
  for (int r = mn.first_row; r < mn.first_row + mn.row_count; r++) {
    const MnemonicRow &row = kRows[r];
    if (!row_matches(m, row)) continue;
    *matched = true;
    if (const char *e = writeback_error(mn, row, req.ops, req.count)) out.error = e;
    // Moving sp or pc to or from a special register is unpredictable on ARMv6-M.
    if (moves_special_register(row))
      for (int i = 0; i < req.count; i++)
        if (row.cls[i] == kOpRegister && (req.ops[i].reg == kRegSp || req.ops[i].reg == kRegPc))
          out.error = kBadRegister;
    Builder b{req, row, m.scale, out, row.opcode};
    if (is_long_conditional(row)) {
      out.hw[out.halfwords++] = uint16_t(row.opcode);
      b.opcode = 0xE000;
    }
    int pair = 0;
    for (int i = 0; i < req.count; i++) pair = b.insert_operand(i, pair);
    if (is_32bit(row)) {
      out.hw[out.halfwords++] = uint16_t(b.opcode >> 16);
      out.hw[out.halfwords++] = uint16_t(b.opcode);
    } else {
      out.hw[out.halfwords++] = uint16_t(b.opcode);
    }
    out.emitted = true;
    out.long_branch = is_long_conditional(row);
    out.place_pool = places_pool(mn, req.ops, req.count);
    return out;
  }
  return out;
}

}  // namespace

bool has_long_form(int mnemonic) {
  if (mnemonic < 0 || mnemonic >= kMnemonicCount) return false;
  const Mnemonic &mn = kMnemonics[mnemonic];
  for (int r = mn.first_row; r < mn.first_row + mn.row_count; r++)
    if (is_long_conditional(kRows[r])) return true;
  return false;
}

bool is_sized_branch(int mnemonic) {
  if (mnemonic < 0 || mnemonic >= kMnemonicCount) return false;
  const Mnemonic &mn = kMnemonics[mnemonic];
  for (int r = mn.first_row; r < mn.first_row + mn.row_count; r++)
    if (kRows[r].cls[0] == kOpBranch11 || kRows[r].cls[0] == kOpBranch8) return true;
  return false;
}

Encoding encode_operands(const EncodeRequest &request) {
  EncodeRequest req = request;
  const Mnemonic &mn = kMnemonics[req.mnemonic];
  if (req.count > 5) {
    Encoding none;
    none.error = kBadAddressingMode;
    return none;
  }

  // svc and bkpt take their number with or without '#'.
  ParsedOperand ops[5];
  for (int i = 0; i < req.count && i < 5; i++) ops[i] = req.ops[i];
  if ((mn.enc_flags & kEncBareImmediate) && req.count == 1 && ops[0].cls == kOpAddress)
    ops[0].cls = kOpImmediate;
  req.ops = ops;

  bool matched = false;
  Encoding out = encode_with_rows(req, &matched);
  if (matched) return out;

  // add with a negative immediate is the subtraction of its magnitude.
  if (mn.negated >= 0 && req.count > 0) {
    ParsedOperand &last = ops[req.count - 1];
    // (The most negative value has no positive counterpart, and would fit no row anyway.)
    if (last.cls == kOpImmediate && !last.half_constant && !last.expr.relocatable &&
        last.expr.value < 0 && last.expr.value != INT32_MIN) {
      last.expr.value = -last.expr.value;
      req.mnemonic = mn.negated;
      out = encode_with_rows(req, &matched);
      if (matched) return out;
      last.expr.value = -last.expr.value;
    }
  }

  // Nothing matched. An immediate or offset that is relocatable gets its own message: the
  // instruction fields have no relocation, so its value cannot be encoded as if it were absolute.
  out = Encoding{};
  out.error = kBadAddressingMode;
  for (int i = 0; i < req.count; i++)
    if ((ops[i].cls == kOpImmediate || ops[i].cls == kOpMemOffset) && ops[i].expr.relocatable)
      out.error = kRelocatableNotAllowed;
  return out;
}
