// The DWARF 2 numbers kyelf writes, and the LEB128 encoders.
#pragma once

#include <cstdint>
#include <vector>

namespace debugtools {

enum DwarfTag : uint8_t {
  DW_TAG_array_type = 0x01,
  DW_TAG_enumeration_type = 0x04,
  DW_TAG_formal_parameter = 0x05,
  DW_TAG_member = 0x0d,
  DW_TAG_pointer_type = 0x0f,
  DW_TAG_compile_unit = 0x11,
  DW_TAG_structure_type = 0x13,
  DW_TAG_subroutine_type = 0x15,
  DW_TAG_typedef = 0x16,
  DW_TAG_union_type = 0x17,
  DW_TAG_subrange_type = 0x21,
  DW_TAG_base_type = 0x24,
  DW_TAG_enumerator = 0x28,
  DW_TAG_subprogram = 0x2e,
  DW_TAG_variable = 0x34,
};

// Sixteen bits wide because the vendor value 0x3120 does not fit a byte; as ULEB128 it is written
// A0 62.
enum DwarfAttribute : uint16_t {
  DW_AT_location = 0x02,
  DW_AT_name = 0x03,
  DW_AT_byte_size = 0x0b,
  DW_AT_bit_offset = 0x0c,
  DW_AT_bit_size = 0x0d,
  DW_AT_stmt_list = 0x10,
  DW_AT_low_pc = 0x11,
  DW_AT_high_pc = 0x12,
  DW_AT_language = 0x13,
  DW_AT_const_value = 0x1c,
  DW_AT_lower_bound = 0x22,
  DW_AT_producer = 0x25,
  DW_AT_upper_bound = 0x2f,
  DW_AT_address_class = 0x33,
  DW_AT_calling_convention = 0x36,
  DW_AT_data_member_location = 0x38,
  DW_AT_encoding = 0x3e,
  DW_AT_external = 0x3f,
  DW_AT_frame_base = 0x40,
  DW_AT_type = 0x49,
  DW_AT_vendor_xgate = 0x3120,
};

enum DwarfForm : uint8_t {
  DW_FORM_addr = 0x01,
  DW_FORM_block2 = 0x03,
  DW_FORM_data4 = 0x06,
  DW_FORM_string = 0x08,
  DW_FORM_data1 = 0x0b,
  DW_FORM_flag = 0x0c,
  DW_FORM_sdata = 0x0d,
  DW_FORM_udata = 0x0f,
  DW_FORM_ref4 = 0x13,
};

// The op for a register from 0 to 31 is made by adding its number to the reg0 or breg0 value:
// register 13 gives 0x5D or 0x7D.
enum DwarfOp : uint8_t {
  DW_OP_addr = 0x03,
  DW_OP_plus_uconst = 0x23,
  DW_OP_reg0 = 0x50,
  DW_OP_reg2 = 0x52,
  DW_OP_reg3 = 0x53,
  DW_OP_reg7 = 0x57,
  DW_OP_breg0 = 0x70,
  DW_OP_regx = 0x90,
  DW_OP_fbreg = 0x91,
  DW_OP_bregx = 0x92,
  DW_OP_piece = 0x93,
};

// Two opcode spaces share these numbers: end_sequence equals copy, and is read as an extended
// opcode only after a zero byte and a length.
enum DwarfLine : uint8_t {
  DW_LNS_copy = 1,
  DW_LNS_advance_pc = 2,
  DW_LNS_advance_line = 3,
  DW_LNS_set_file = 4,
  DW_LNS_set_column = 5,
  DW_LNS_negate_stmt = 6,
  DW_LNE_end_sequence = 1,
};

enum DwarfCfa : uint8_t {
  // This and DW_CFA_offset carry an operand in the low six bits: an advance of 5 is 0x45. An
  // operand above 63 would spill into the opcode bits.
  DW_CFA_advance_loc = 0x40,
  DW_CFA_offset = 0x80,
  DW_CFA_advance_loc1 = 0x02,
  DW_CFA_advance_loc2 = 0x03,
  DW_CFA_advance_loc4 = 0x04,
  DW_CFA_undefined = 0x07,
  DW_CFA_def_cfa = 0x0c,
  DW_CFA_def_cfa_register = 0x0d,
  DW_CFA_def_cfa_offset = 0x0e,
};

// Seven bits a byte, lowest first, with the top bit set on all but the last: 300 gives AC 02.
// Testing after the push lets zero take one byte.
inline void append_uleb128(std::vector<uint8_t> &out, uint64_t v) {
  do {
    uint8_t b = v & 0x7F;
    v >>= 7;
    out.push_back(v ? (b | 0x80) : b);
  } while (v);
}
inline void append_sleb128(std::vector<uint8_t> &out, int64_t v) {
  for (;;) {
    uint8_t b = v & 0x7F;
    v >>= 7;  // arithmetic shift keeps the sign
    // Bit 6 of the last byte must agree with the sign, since a reader extends it: -4 ends at 7C,
    // but 64 needs C0 00.
    bool done = (v == 0 && !(b & 0x40)) || (v == -1 && (b & 0x40));
    out.push_back(done ? b : (b | 0x80));
    if (done) return;
  }
}
inline size_t uleb128_size(uint64_t v) {
  std::vector<uint8_t> b;
  append_uleb128(b, v);
  return b.size();
}
inline size_t sleb128_size(int64_t v) {
  std::vector<uint8_t> b;
  append_sleb128(b, v);
  return b.size();
}

}  // namespace debugtools
