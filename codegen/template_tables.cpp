// The instruction vocabulary of the generator: one list of template entries per operator.
// Entries are tried in order and the first that fits wins, so the order of the rows is part of
// their meaning (a register entry behind a constant entry, a skip entry guarding handler rows).
#include "expr.h"
#include "templates.h"

// Operand classes (the `left` and `right` bytes of a row):
//   0x00-0x08  a plain constant of exactly that value
//   0x0A       a plain constant 0..4095      0x0C  a plain constant 0..255
//   0x0D       a plain constant -32768..32767  0x0E  a plain constant whose low halfword is 0
//   0x0F       any constant leaf, float-ness as the operand tested just before
//   0x20-0x2F  a plain constant of a fixed value: 0x20 0x40 0x80 0x100 0x200 0x400 0xFF 0xFFFF,
//              then 9..16
//   else       high nibble: the places the operand may be in (kind_masks in template_select.cpp),
//              low nibble: the type class (tc_*) the operand is loaded as, at least its own rank
//
// Pattern language of the texts (expanded by template_expand.cpp, one character at a time;
// a character not listed is copied as it is, ';' ends an output line):
//   L R        the left / right operand (in "LR" the left one with its comma only when the two
//              sit in different registers)
//   B V W S    how the next constant operands print: B low byte (a negative char keeps its
//              sign), V low halfword, W signed halfword, S the whole word (the default)
//   H U        the next operands print their second word / their upper halfword (adds up)
//   M, ML, MR  a move, or the load mnemonic fitting that operand's type and place
//   CL, CR     the store mnemonic fitting that operand, remembered for register tracking
//   F1-F4      add, sub, adc, sbc        D1-D4  asr, lsr, lsl, mul
//   N1-N4      and, tst, orr, eor        Z1-Z4  sdiv, udiv, neg, teq
//   X Q P      cmp, clr, the p control code
//   Eu Es EE   " uxt" / " sxt" / extension by the node's own signedness; a following b or h is
//              copied (uxtb, sxth, ...)
//   G GG GL GR a scratch register r0-r3, taken once per text (GL/GR: not the left / right one)
//   &L &R      load that operand into the next call argument register
//   O          load all the call's arguments      Kname  call the runtime routine `name`
//   AL AR      fold that operand's index into its address
//   J          complement the offset of the operand named next   {  reduce a shift count mod 32
//   I          count one more output line         $$  a local label at the end of the text
//   $          a '$' (and the pending volatile mark)
//   T T: T::   the text's local label: a reference; its definition here; definition and a new one
//   "..."      copied verbatim
//   ?dTHEN?ELSE?  conditional on test d (1 right is the pair's low word of the left, 2 the
//              reverse, 4 offset outside 0..32767, 5 right register below left, 6 left unsigned
//              char/short, 7 node unsigned char/short, 8 right without index); "?d...??" has an
//              empty ELSE, and ELSE may start with "!d" to chain another test
//   `  }       ignored

namespace {

// Shorthands for the extra byte: a handler number, or a skip over the next n rows.
constexpr uint8_t H(int n) { return static_cast<uint8_t>(n); }
constexpr uint8_t SKIP(int n) { return static_cast<uint8_t>(0x40 | n); }

constexpr tmpl_entry mul_list[] = {
    {0x42, 0x48, 0x00, 0, "D4s L,R;EEb L"},
    {0x45, 0x48, 0x00, 0, "D4s L,R;EEh L"},
    {0x48, 0x48, 0x04, 0, "D4s L,R"},
    {0x49, 0x49, 0x80, H(7), "OKfmul"},
    {0x4A, 0x4A, 0x00, 0, "OKdmul"},
};

// C divides as the promoted operands: an unsigned char or short by a signed char, short or int as
// two ints (c /= -3 is c / -3, not c / 0xFFFFFFFD), a signed char or short by an unsigned int as
// two unsigned ints (sc /= 100u divides 0xFFFFFFDF for -33, not 0xDF).
constexpr tmpl_entry div_list[] = {
    {0x41, 0x46, 0x00, 0, "OKldiv;Esb L"},
    {0x41, 0x48, 0x00, 0, "OKludv;Esb L"},
    {0x42, 0x46, 0x01, 0, "OKldiv;Eub L"},
    {0x42, 0x48, 0x00, 0, "OKludv;Eub L"},
    {0x43, 0x46, 0x00, 0, "OKldiv;Esh L"},
    {0x43, 0x48, 0x00, 0, "OKludv;Esh L"},
    {0x45, 0x46, 0x01, 0, "OKldiv;Euh L"},
    {0x45, 0x48, 0x00, 0, "OKludv;Euh L"},
    {0x46, 0x46, 0x00, 0, "OKldiv"},
    {0x48, 0x48, 0x00, 0, "OKludv"},
    {0x49, 0x49, 0x80, H(7), "OKfdiv"},
    {0x4A, 0x4A, 0x00, 0, "OKddiv"},
};

constexpr tmpl_entry mod_list[] = {
    {0x41, 0x46, 0x00, 0, "OKlmod"},
    {0x41, 0x48, 0x00, 0, "OKlumd;Esb L"},
    {0x42, 0x46, 0x01, 0, "OKlmod"},
    {0x42, 0x48, 0x00, 0, "OKlumd"},
    {0x43, 0x46, 0x00, 0, "OKlmod"},
    {0x43, 0x48, 0x00, 0, "OKlumd;Esh L"},
    {0x45, 0x46, 0x01, 0, "OKlmod"},
    {0x45, 0x48, 0x00, 0, "OKlumd"},
    {0x46, 0x46, 0x00, 0, "OKlmod"},
    {0x48, 0x48, 0x00, 0, "OKlumd"},
};

constexpr tmpl_entry add_list[] = {
    {0x42, 0x0C, 0x00, 0, "F1s L,WR;EEb L"},
    {0x42, 0x48, 0x00, 0, "F1s L,R;EEb L"},
    {0x45, 0x0C, 0x00, 0, "F1s L,WR;EEh L"},
    {0x45, 0x48, 0x00, 0, "F1s L,R;EEh L"},
    {0x48, 0x0C, 0x04, 0, "F1s L,R"},
    {0x48, 0x48, 0x04, 0, "F1s L,R"},
    {0x49, 0x49, 0x80, H(7), "OKfadd"},
    {0x4A, 0x4A, 0x00, 0, "OKdadd"},
};

constexpr tmpl_entry sub_list[] = {
    {0x42, 0x0C, 0x00, 0, "F2s L,R;EEb L"},
    {0x42, 0x48, 0x00, 0, "F2s L,R;EEb L"},
    {0x45, 0x0C, 0x00, 0, "F2s L,R;EEh L"},
    {0x45, 0x48, 0x00, 0, "F2s L,R;EEh L"},
    {0x48, 0x0C, 0x04, 0, "F2s L,R"},
    {0x48, 0x48, 0x04, 0, "F2s L,R"},
    {0x49, 0x49, 0x80, H(7), "OKfsub"},
    {0x4A, 0x4A, 0x00, 0, "OKdsub"},
};

constexpr tmpl_entry shl_list[] = {
    {0x42, 0x0F, 0x00, 0, "D3s L,{R;EEb L"},
    {0x42, 0x48, 0x00, 0, "D3s L,R;EEb L"},
    {0x45, 0x0F, 0x00, 0, "D3s L,{R;EEh L"},
    {0x45, 0x48, 0x00, 0, "D3s L,R;EEh L"},
    {0x48, 0x0F, 0x04, 0, "D3s L,{R"},
    {0x48, 0x48, 0x04, 0, "D3s L,R"},
};

constexpr tmpl_entry shr_list[] = {
    {0x41, 0x0F, 0x04, 0, "D1s L,{R"},
    {0x41, 0x48, 0x04, 0, "D1s L,R"},
    {0x42, 0x0F, 0x04, 0, "D2s L,{R"},
    {0x42, 0x48, 0x04, 0, "D2s L,R"},
    {0x43, 0x0F, 0x04, 0, "D1s L,{R"},
    {0x43, 0x48, 0x04, 0, "D1s L,R"},
    {0x45, 0x0F, 0x04, 0, "D2s L,{R"},
    {0x45, 0x48, 0x04, 0, "D2s L,R"},
    {0x46, 0x0F, 0x04, 0, "D1s L,{R"},
    {0x46, 0x48, 0x04, 0, "D1s L,R"},
    {0x48, 0x0F, 0x04, 0, "D2s L,{R"},
    {0x48, 0x48, 0x04, 0, "D2s L,R"},
};

// Selector texts read by the bit-field logic handler: 1 and, 2 orr, 3 eor, 4 not.
constexpr const char* sel_and = "\x01";
constexpr const char* sel_orr = "\x02";
constexpr const char* sel_eor = "\x03";
constexpr const char* sel_not = "\x04";

constexpr tmpl_entry and_list[] = {
    {0x8D, 0x0F, 0xC4, H(6), sel_and},
    {0x8D, 0x0F, 0x80, H(6), ""},
    {0x42, 0x48, 0x00, 0, "N1s L,R;EEb L"},
    {0x42, 0x0F, 0x80, SKIP(2), ""},
    {0x84, 0x0F, 0xC4, H(6), sel_and},
    {0x84, 0x0F, 0x80, H(6), ""},
    {0x45, 0x48, 0x00, 0, "N1s L,R;EEh L"},
    {0x45, 0x0F, 0x80, SKIP(2), ""},
    {0x87, 0x0F, 0xC4, H(6), sel_and},
    {0x87, 0x0F, 0x80, H(6), ""},
    {0x48, 0x26, 0x00, 0, "Eub L"},
    {0x48, 0x27, 0x00, 0, "Euh L"},
    {0x48, 0x48, 0x44, 0, "N2 L,R"},
    {0x48, 0x48, 0x04, 0, "N1s L,R"},
};

constexpr tmpl_entry xor_list[] = {
    {0x8D, 0x0F, 0x80, H(6), sel_eor},
    {0x42, 0x48, 0x00, 0, "N4s L,R;EEb L"},
    {0x42, 0x0F, 0x80, SKIP(1), ""},
    {0x84, 0x0F, 0x80, H(6), sel_eor},
    {0x45, 0x48, 0x00, 0, "N4s L,R;EEh L"},
    {0x45, 0x0F, 0x80, SKIP(1), ""},
    {0x87, 0x0F, 0x80, H(6), sel_eor},
    {0x48, 0x48, 0x04, 0, "N4s L,R"},
};

constexpr tmpl_entry or_list[] = {
    {0x8D, 0x0F, 0x80, H(6), sel_orr},
    {0x42, 0x48, 0x00, 0, "N3s L,R;EEb L"},
    {0x42, 0x0F, 0x80, SKIP(1), ""},
    {0x84, 0x0F, 0x80, H(6), sel_orr},
    {0x45, 0x48, 0x00, 0, "N3s L,R;EEh L"},
    {0x45, 0x0F, 0x80, SKIP(1), ""},
    {0x87, 0x0F, 0x80, H(6), sel_orr},
    {0x48, 0x48, 0x04, 0, "N3s L,R"},
};

constexpr tmpl_entry not_list[] = {
    {0x8D, 0x00, 0x80, H(6), sel_not},
    {0x42, 0x00, 0x00, 0, " mvns L,L;EEb L"},
    {0x84, 0x00, 0x80, H(6), sel_not},
    {0x45, 0x00, 0x00, 0, " mvns L,L;EEh L"},
    {0x87, 0x00, 0x80, H(6), sel_not},
    {0x48, 0x00, 0x00, 0, " mvns L,L"},
};

constexpr tmpl_entry neg_list[] = {
    {0x42, 0x00, 0x00, 0, "Z3s L;EEb L"},
    {0x45, 0x00, 0x00, 0, "Z3s L;EEh L"},
    {0x48, 0x00, 0x04, 0, "Z3s L"},
    {0x49, 0x00, 0x80, H(7), "&LKfneg"},
    {0x4A, 0x00, 0x00, 0, "&LKdneg"},
};

constexpr tmpl_entry cmp_list[] = {
    {0x41, 0x0C, 0x3C, 0, "X L,R"},
    {0x41, 0x41, 0x3C, 0, "X L,R"},
    {0x41, 0x43, 0x3C, 0, "X L,R"},
    {0x41, 0x46, 0x3C, 0, "X L,R"},
    {0x42, 0x0C, 0x3C, 0, "X L,R"},
    {0x42, 0x42, 0x3C, 0, "X L,R"},
    {0x42, 0x45, 0x3C, 0, "X L,R"},
    {0x42, 0x48, 0x3C, 0, "X L,R"},
    {0x43, 0x0C, 0x3C, 0, "X L,R"},
    {0x43, 0x41, 0x3C, 0, "X L,R"},
    {0x43, 0x43, 0x3C, 0, "X L,R"},
    {0x43, 0x46, 0x3C, 0, "X L,R"},
    {0x45, 0x0C, 0x3C, 0, "X L,R"},
    {0x45, 0x42, 0x3C, 0, "X L,R"},
    {0x45, 0x45, 0x3C, 0, "X L,R"},
    {0x45, 0x48, 0x3C, 0, "X L,R"},
    {0x46, 0x0C, 0x3C, 0, "X L,R"},
    {0x46, 0x41, 0x3C, 0, "X L,R"},
    {0x46, 0x43, 0x3C, 0, "X L,R"},
    {0x46, 0x46, 0x3C, 0, "X L,R"},
    {0x48, 0x0C, 0x3C, 0, "X L,R"},
    {0x48, 0x42, 0x3C, 0, "X L,R"},
    {0x48, 0x45, 0x3C, 0, "X L,R"},
    {0x48, 0x48, 0x3C, 0, "X L,R"},
    // A float or double against 0 compares a key with the float's order: 0 for +0 and -0 (the
    // double's low word counts too), else +1 or -1 by the sign, so NaN is unequal to 0.
    {0x49, 0x00, 0x3C, 0, " lsls GL,L,#1; beq T; asrs G,L,#31; lsls G,G,#1; adds G,#1;T:X G,#0"},
    {0x49, 0x49, 0xBC, H(7), "OKfcmp"},
    {0x4A, 0x00, 0x3C, 0, " lsls GL,L,#1; orrs G,UL; beq T; asrs G,L,#31; lsls G,G,#1; adds G,#1;T:X G,#0"},
    {0x4A, 0x4A, 0x3C, 0, "OKdcmp"},
};

constexpr tmpl_entry assign_list[] = {
    {0x8D, 0x0F, 0x80, H(1), ""},
    {0x8D, 0x42, 0x80, H(2), ""},
    {0x42, 0x0F, 0x80, H(5), ""},
    {0x42, 0x41, 0x00, 0, "?6Eub LR?M L,R?"},
    {0x42, 0x81, 0x00, 0, "MRL,R?6?;Esb L?"},
    {0x82, 0x41, 0x00, 0, "CLR,L"},
    {0x42, 0x8D, 0x80, H(3), ""},
    {0x42, 0x42, 0x00, 0, "?6M L,R?Esb LR?"},
    {0x42, 0x82, 0x00, 0, "MRL,R?6?;Esb L?"},
    {0x82, 0x42, 0x00, 0, "CLR,L"},
    {0x42, 0x45, 0x00, 0, "?6Eub LR?Esb LR?"},
    {0x82, 0x45, 0x00, 0, "CLR,L"},
    {0x42, 0x48, 0x00, 0, "?6Eub LR?Esb LR?"},
    {0x82, 0x48, 0x00, 0, "CLR,L"},
    {0x84, 0x0F, 0x80, H(1), ""},
    {0x84, 0x45, 0x80, H(2), ""},
    {0x45, 0x0F, 0x80, H(5), ""},
    {0x45, 0x41, 0x00, 0, "?6Euh LR?M L,R?"},
    {0x45, 0x81, 0x00, 0, "MRL,R;?6Esb L;Euh L?Esb L?"},
    {0x45, 0x8D, 0x80, H(3), ""},
    {0x45, 0x42, 0x00, 0, "M L,R"},
    {0x45, 0x82, 0x00, 0, "MRL,R"},
    {0x45, 0x43, 0x00, 0, "?6Euh LR?M L,R?"},
    {0x45, 0x83, 0x00, 0, "MRL,R?8;Esh L???6;Euh L??"},
    {0x85, 0x43, 0x00, 0, "CLR,L"},
    {0x45, 0x84, 0x80, H(3), ""},
    {0x45, 0x45, 0x00, 0, "?6M L,R?Esh LR?"},
    {0x45, 0x85, 0x00, 0, "MRL,R?6?;Esh L?"},
    {0x85, 0x45, 0x00, 0, "CLR,L"},
    {0x45, 0x48, 0x00, 0, "?6Euh LR?Esh LR?"},
    {0x85, 0x48, 0x00, 0, "CLR,L"},
    {0x87, 0x0F, 0x80, H(1), ""},
    {0x87, 0x48, 0x80, H(2), ""},
    {0x48, 0x0F, 0x80, H(5), ""},
    {0x48, 0x41, 0x00, 0, "M L,R"},
    {0x48, 0x81, 0x00, 0, "MRL,R?8;Esb L??"},
    {0x48, 0x8D, 0x80, H(3), ""},
    {0x48, 0x42, 0x00, 0, "M L,R"},
    {0x48, 0x82, 0x00, 0, "MRL,R"},
    {0x48, 0x43, 0x00, 0, "M L,R"},
    {0x48, 0x83, 0x00, 0, "MRL,R?8;Esh L??"},
    {0x48, 0x84, 0x80, H(3), ""},
    {0x48, 0x45, 0x00, 0, "M L,R"},
    {0x48, 0x85, 0x00, 0, "MRL,R"},
    {0x48, 0x46, 0x00, 0, "M L,R"},
    {0x48, 0x86, 0x00, 0, "MRL,R"},
    {0x88, 0x46, 0x00, 0, "CLR,L"},
    {0x48, 0x87, 0x80, H(3), ""},
    {0x48, 0x48, 0x00, 0, "M L,R"},
    {0x48, 0x88, 0x00, 0, "MRL,R"},
    {0x88, 0x48, 0x00, 0, "CLR,L"},
    {0x48, 0x49, 0x80, H(7), "&RKftol"},
    {0x48, 0x4A, 0x00, 0, "&RKdtol"},
    {0x49, 0x00, 0x00, 0, "M?8s?? L,#0"},
    {0x49, 0x46, 0x80, H(7), "&RKltof"},
    {0x49, 0x48, 0x80, H(7), "&RKultof"},
    {0x49, 0x49, 0x00, 0, "M L,R"},
    {0x49, 0x89, 0x00, 0, "MRL,R"},
    {0x89, 0x49, 0x00, 0, "CLR,L"},
    {0x49, 0x4A, 0x00, 0, "&RKdtof"},
    {0x4A, 0x00, 0x00, 0, "M?8s?? L,#0;M?8s?? UL,#0"},
    {0x4A, 0x46, 0x00, 0, "&RKltod"},
    {0x4A, 0x48, 0x00, 0, "&RKultod"},
    {0x4A, 0x49, 0x00, 0, "&RKftod"},
    {0x4A, 0x4A, 0x00, 0, "?5M UL,UR;M L,R?M L,R;M UL,UR?"},
    {0x4A, 0x8A, 0x00, 0, "AR?1MRUL,UUR;MRL,R?MRL,R;MRUL,UUR?"},
    {0x8A, 0x4A, 0x00, 0, "AL?2CLUR,UUL;CLR,L?CLR,L;CLUR,UUL?"},
};

constexpr tmpl_entry block_list[] = {
    {0xB8, 0xB8, 0x80, H(4), ""},
};

}  // namespace

// Operator code → list and operator flags (2: left and node types searched as unsigned,
// 1: right type searched as unsigned).
const op_list_row op_template_lists[29] = {
    {op_mul, 2, mul_list},
    {op_div, 0, div_list},
    {op_mod, 0, mod_list},
    {op_add, 3, add_list},
    {op_sub, 3, sub_list},
    {op_shl, 3, shl_list},
    {op_shr, 1, shr_list},
    {op_and, 3, and_list},
    {op_xor, 3, xor_list},
    {op_or, 3, or_list},
    {op_compl, 3, not_list},
    {op_neg, 3, neg_list},
    {op_compare, 0, cmp_list},
    {op_assign, 2, assign_list},
    {op_mul_assign, 2, mul_list},
    {op_div_assign, 0, div_list},
    {op_mod_assign, 0, mod_list},
    {op_add_assign, 3, add_list},
    {op_sub_assign, 3, sub_list},
    {op_neg_self, 2, neg_list},
    {op_compl_self, 2, not_list},
    {op_shl_assign, 3, shl_list},
    {op_shr_assign, 1, shr_list},
    {op_and_assign, 3, and_list},
    {op_xor_assign, 3, xor_list},
    {op_or_assign, 3, or_list},
    {op_incr, 3, add_list},
    {op_decr, 3, sub_list},
    {op_struct_copy, 0, block_list},
};
