// Special template handlers: texts that depend on an operand's value or shape (constants that
// need several instructions, bit-fields inside their storage unit, structure copies, float
// routines). Each builds the text that the interpreter then expands; operands a text needs in a
// register are loaded first with force_reg, so their code stands before the template's.
#include <bit>

#include "expr.h"
#include "templates.h"

namespace {

struct field_desc {
  unsigned offset;  // bit offset b
  unsigned width;   // width w
  int base;         // class of the storage unit: 4 short, 7 long, 13 char
  uint32_t mask;
};

field_desc bitfield_of(const expr_node *x) {
  uint32_t t = x->type;
  if (!is_bitfield_class(int(t & 15)) && is_bitfield_class(int(x->place_type & 15))) t = x->place_type;
  field_desc f;
  f.offset = (t >> 4) & 63;
  f.width = (t >> 10) & 63;
  f.base = int(t & 15);
  f.mask = field_mask(t);
  return f;
}

std::string num(int64_t v) { return std::to_string(int32_t(uint32_t(v))); }

bool is_bme(const expr_node *x) { return (x->place_attr & attr_bme) != 0; }

// The registers an operand still occupies: the handed-back set may list them (the template
// may reuse them), but a value loaded before the template must not land there.
reg_set without(reg_set avail, const expr_node *x) {
  if (x->place_reg && x->place_reg != key_frame && x->place_reg != key_any) reg_set_remove(avail, x->place_reg & ~0x40);
  if (x->place_index) reg_set_remove(avail, x->place_index & ~0x40);
  return avail;
}

// Makes the constant operand carry `v` and loads it into a scratch register. The tree keeps
// its own constant: when the attempt fails, the next one starts from the operand as it was.
bool constant_into_register(expr_node *x, uint32_t v, reg_set avail) {
  const int32_t own = x->value;
  x->place_offset = int32_t(v);
  x->value = int32_t(v);
  const bool ok = reg_set_ok(force_reg(x, wish_scratch, avail, tc_ulong));
  x->value = own;
  return ok;
}

// The constant of an operand still in its constant place. An attempt that moved it (kept on
// the stack while its partner was evaluated, or loaded into a register) leaves no constant to
// fold into the field: the handler declines and another attempt takes the node.
bool constant_in_place(const expr_node *x, uint32_t *c) {
  if (x->place_reg || x->place_indirect) return false;
  *c = uint32_t(x->place_offset);
  return true;
}

bool into_scratch(expr_node *x, reg_set avail) { return reg_set_ok(force_reg(x, wish_scratch, avail, 0)); }

// Constants a register is loaded with: at most two instructions without a literal.
std::string constant_text(int t, int32_t value) {
  int64_t v = value;
  switch (t) {
    case tc_char: v = int8_t(uint8_t(v)); break;
    case tc_uchar: v &= 0xFF; break;
    case tc_short: v = int16_t(uint16_t(v)); break;
    case tc_short_bits:
    case tc_ushort: v &= 0xFFFF; break;
    default: break;
  }
  const uint32_t u = uint32_t(v);
  if (u < 256) return " movs L,#" + std::to_string(u);
  if (int32_t(u) < 0 && -int64_t(int32_t(u)) < 256) return " movs L,#" + std::to_string(-int64_t(int32_t(u))) + ";Z3s L";
  if (u > 510) {
    const int z = std::countr_zero(u);
    const uint32_t c = u >> z;
    if (c < 256) return " movs L,#" + std::to_string(c) + ";D3s L,#" + std::to_string(z);
    return " ldr L,=" + num(u);
  }
  return " movs L,#" + std::to_string(u - 255) + ";F1s L,#255";
}

bool store_bitfield_constant(expr_node *node, reg_set avail, std::string &text) {
  expr_node *r = node->right;
  avail = without(avail, node->left);
  const field_desc f = bitfield_of(node->left);
  uint32_t c = 0;
  if (!constant_in_place(r, &c)) return false;
  const uint32_t v = f.width >= 32 ? c : (c << f.offset) & f.mask;
  // The value's register must not be the one that addresses the unit ("GL"): the unit is not
  // loaded first, so nothing else keeps them apart.
  if (f.width >= 32) {
    text = v < 256 ? " movs GL,#" + std::to_string(v) : " ldr GL,=" + num(v);
    text += ";CLG,L";
    return true;
  }
  if (f.width == 8 && f.base == tc_char_bits) {
    text = " movs GL,#" + std::to_string(v) + ";CLG,L";
    return true;
  }
  if (is_bme(node->left)) {
    if (!constant_into_register(r, v, avail)) return false;
    text = "CLR,L";
    return true;
  }
  if (v == 0) {
    if (!constant_into_register(r, f.mask, avail)) return false;
    text = "MLGG,L; bics G,R;CLG,L";
    return true;
  }
  if (v == f.mask) {
    if (!constant_into_register(r, f.mask, avail)) return false;
    text = "MLGG,L;N3s G,R;CLG,L";
    return true;
  }
  // R = field bits of (G xor v), isolated in place; G xor R is G with the field replaced.
  if (!constant_into_register(r, v, avail)) return false;
  text = "MLGG,L;N4s R,G";
  if (f.offset) text += ";D2s R,#" + std::to_string(f.offset);
  text += ";D3s R,#" + std::to_string(32 - f.width);
  if (f.offset + f.width != 32) text += ";D2s R,#" + std::to_string(32 - f.offset - f.width);
  text += ";N4s G,R;CLG,L";
  return true;
}

bool store_bitfield_register(expr_node *node, reg_set avail, std::string &text) {
  expr_node *r = node->right;
  avail = without(avail, node->left);
  const field_desc f = bitfield_of(node->left);
  if (f.width >= 32) {
    text = "CLR,L";
    return true;
  }
  if (!into_scratch(r, avail)) return false;
  if (is_bme(node->left)) {
    text = f.offset ? "D3s R,#" + std::to_string(f.offset) + ";CLR,L" : "CLR,L";
    return true;
  }
  text = "MLGG,L";
  if (f.offset) text += ";D3s R,#" + std::to_string(f.offset);
  text += ";N4s R,G";
  if (f.offset) text += ";D2s R,#" + std::to_string(f.offset);
  text += ";D3s R,#" + std::to_string(32 - f.width);
  if (f.offset + f.width != 32) text += ";D2s R,#" + std::to_string(32 - f.offset - f.width);
  text += ";N4s G,R;CLG,L";
  return true;
}

bool load_bitfield(expr_node *node, std::string &text) {
  const field_desc f = bitfield_of(node->right);
  text = "MRL,R";
  if (f.width >= 32 || is_bme(node->right)) return true;
  if (f.offset + f.width != 32) text += ";D3s L,#" + std::to_string(32 - f.offset - f.width);
  // A field exactly as wide as a signed char or short it is read into gives that type's value:
  // its top bit is the sign (an 8-bit field holding 250 read as a signed char is -6). A
  // narrower field fits either way; a wider one is cut by the conversion that follows.
  const int dt = node->type & 15;
  const bool as_signed = (dt == tc_char && f.width == 8) || (dt == tc_short && f.width == 16);
  text += (as_signed ? ";D1s L,#" : ";D2s L,#") + std::to_string(32 - f.width);
  return true;
}

// Halfword and word offsets that an ldrh/ldr immediate reaches.
bool offset_reaches(const expr_node *x, int32_t last, int unit) {
  if (x->place_index || x->place_reg == key_frame || !x->place_name.empty()) return false;
  const int32_t o = x->place_offset;
  const int32_t limit = unit == 2 ? 62 : 124;
  return o >= 0 && o % unit == 0 && o + last <= limit;
}

// The largest unit that both the size and the structure's alignment allow: an access wider
// than the alignment faults on Cortex-M0 when the structure sits at an odd address.
int copy_unit(uint32_t n, uint32_t align) {
  for (int unit : {4, 2})
    if (n % unit == 0 && align % unit == 0 && align >= uint32_t(unit)) return unit;
  return 1;
}

bool copy_structure(expr_node *node, reg_set &avail, std::string &text) {
  expr_node *l = node->left;
  expr_node *r = node->right;
  const uint32_t n = node->size;
  const uint32_t align = node->align ? node->align : 1;
  const int unit = copy_unit(n, align);
  const bool value_used = !(l->node_flags & nf_releasable);

  // Brings an operand into a scratch register of its own. What it held before (the base and
  // index of y[i]) goes back to the set once the sum is formed, and the other operand keeps
  // its registers; when the copy's value is used, it is the destination's address in the new
  // register (x = (y[i] = z) left the index held by nobody, and the statement ended short of r0).
  auto bring = [&](expr_node *x) {
    const expr_node *other = x == l ? r : l;
    reg_set held;
    release_held(x, held, true);
    const reg_set a = force_reg(x, wish_scratch, without(avail, other), tc_ulong);
    if (!reg_set_ok(a)) return false;
    const uint64_t other_regs = (other->place_reg == key_frame ? 0 : reg_key_bits(other->place_reg & ~0x40)) |
                                reg_key_bits(other->place_index & ~0x40);
    const uint64_t now = reg_key_bits(x->place_reg) | reg_key_bits(x->place_index);
    avail.bits = a.bits | (held.bits & ~now) | (avail.bits & other_regs);
    x->node_flags &= ~nf_holds_index;
    if (x == l && value_used) {
      copy_place_fields(node, l);
      node->node_flags = l->node_flags & nf_holds_reg;
    }
    return true;
  };

  // Short copies of two, four, six or eight bytes are straight moves through G.
  const bool short_form = (n == 2 && unit >= 2) || ((n == 4 || n == 6 || n == 8) && unit == 4);
  if (short_form) {
    const int32_t last = n == 2 ? 0 : n == 4 ? 0 : 4;
    for (expr_node *x : {l, r})
      if (x->place_reg == 0 || x->place_indirect || !offset_reaches(x, last, n == 2 || n == 6 ? 2 : 4))
        if (!bring(x)) return false;
    l->place_indirect += 1;
    r->place_indirect += 1;
    if (n == 2) {
      l->place_type = r->place_type = tc_ushort;
      text = "MRGG,R;CLG,L";
    } else if (n == 4) {
      l->place_type = r->place_type = tc_ulong;
      text = "MRGG,R;CLG,L";
    } else {
      l->place_type = tc_ushort;
      r->place_type = tc_ulong;
      text = n == 8 ? "MRGG,R;CRG,L;MRG,UUR;CRG,UUL" : "MRGG,R;CRG,L;MLG,UUR;CLG,UUL";
    }
    return true;
  }

  // A loop of single units.
  for (expr_node *x : {l, r})
    if (!(place_kind(x) & kind_scratch) || x->place_index || x->place_offset || !x->place_name.empty() ||
        x->place_indirect)
      if (!bring(x)) return false;
  reg_set pick = avail;
  for (expr_node *x : {l, r}) {
    if (x->place_reg) reg_set_remove(pick, x->place_reg & ~0x40);
    if (x->place_index) reg_set_remove(pick, x->place_index & ~0x40);
  }
  expr_node *data = new_node();
  const int d = choose_register(data, wish_scratch, pick, tc_ulong, nullptr);
  if (!d) return false;
  reg_set_remove(pick, d);
  expr_node *count = new_node();
  const int c = choose_register(count, wish_scratch, pick, tc_ulong, nullptr);
  if (!c) return false;

  const char *ld = unit == 4 ? " ldr " : unit == 2 ? " ldrh " : " ldrb ";
  const char *st = unit == 4 ? " str " : unit == 2 ? " strh " : " strb ";
  const std::string cr = reg_name(c), dr = reg_name(d), step = std::to_string(unit);
  const uint32_t times = n / uint32_t(unit);
  text = times < 256 ? " movs " + cr + ",#" + std::to_string(times) : " ldr " + cr + ",=" + num(times);
  text += ";T:";
  text += ld + dr + ",[R]; adds R,#" + step + ";" + st + dr + ",[L]; adds L,#" + step + "; subs " + cr +
          ",#1; bne T";
  if (value_used) {
    // The destination register is the node's result: point it back at the start.
    if (n < 256)
      text += "; subs L,#" + std::to_string(n);
    else
      text += "; ldr " + cr + ",=" + num(n) + "; subs L,L," + cr;
  }
  return true;
}

bool bitfield_logic(expr_node *node, reg_set avail, const tmpl_entry &e, std::string &text) {
  expr_node *l = node->left;
  expr_node *r = node->right;
  const int s = e.text && e.text[0] ? e.text[0] : 0;
  avail = without(avail, l);
  const field_desc f = bitfield_of(l);
  const bool bme = is_bme(l);
  uint32_t c = 0;
  if (!constant_in_place(r, &c)) return false;
  const uint32_t mask = bme ? f.mask >> f.offset : f.mask;
  uint32_t v = bme ? (c & mask) : f.width >= 32 ? c : (c << f.offset) & mask;
  std::string body = "MLGL,L";

  if (s == 1) {
    // Only the flags are wanted: test the field's bits of the constant alone, never the other
    // fields of the unit. A field that reaches bit 31 is shifted down first so that the sign
    // flag stays that of a non-negative field value.
    uint32_t t = v;
    std::string shift;
    if (!bme && f.width < 32 && f.offset && f.offset + f.width == 32) {
      t = v >> f.offset;
      shift = ";D2s G,#" + std::to_string(f.offset);
    }
    if (!constant_into_register(r, t, avail)) return false;
    text = "MLGG,L" + shift + ";N1s G,R";
    return true;
  }
  if (s == 0) {
    const uint32_t keep = ~mask | v;
    if (keep != 0xFFFFFFFFu) {
      if (!(bme ? into_scratch(r, avail) : constant_into_register(r, keep, avail))) return false;
      body = "MLGG,L;N1s G,R";
    }
  } else {
    if (s == 4) v = mask;
    if (v != 0) {
      if (!constant_into_register(r, v, avail)) return false;
      body = s == 2 ? "MLGG,L;N3s G,R" : "MLGG,L;N4s G,R";
    }
  }
  if (bme && f.offset) body += ";D3s G,#" + std::to_string(f.offset);
  text = body + ";CLG,L";
  return true;
}

bool float_call(const tmpl_entry &e, std::string &text) {
  text = e.text ? e.text : "";
  // The routine's name follows the K of "OKfmul" or "&RKftol".
  const size_t k = text.find('K');
  if (k != std::string::npos) use_routine(text.c_str() + k + 1);
  return true;
}

}  // namespace

std::string load_constant_text(int type_class, int32_t value) { return constant_text(type_class, value); }

bool run_special_handler(expr_node *node, reg_set &avail, const tmpl_entry &e, std::string &text) {
  text.clear();
  switch (e.extra) {
    case 1: return store_bitfield_constant(node, avail, text);
    case 2: return store_bitfield_register(node, avail, text);
    case 3: return load_bitfield(node, text);
    case 4: return copy_structure(node, avail, text);
    case 5: text = constant_text(int(node->left->place_type & 15), node->right->place_offset); return true;
    case 6: return bitfield_logic(node, avail, e, text);
    case 7: return float_call(e, text);
    default: return false;
  }
}

uint32_t field_mask(uint32_t type_word) {
  const unsigned b = (type_word >> 4) & 63, w = (type_word >> 10) & 63;
  if (w >= 32) return 0xFFFFFFFFu;
  if (b >= 32) return 0;
  return uint32_t(((uint64_t(1) << w) - 1) << b);
}

bool same_place(const expr_node *a, const expr_node *b) {
  return a->place_reg == b->place_reg && a->place_indirect == b->place_indirect && a->place_attr == b->place_attr &&
         !(a->place_attr & attr_vol) && unsigned_class(int(a->place_type & 15)) == unsigned_class(int(b->place_type & 15)) &&
         a->place_name == b->place_name && a->place_offset == b->place_offset;
}

int32_t alloc_frame_temp(int size) {
  // Aligned down to a word whatever the locals above it left: the parser's frame offset may be
  // odd (char locals, shared slots), and a word temporary off its boundary faults on the M0.
  kg.frame_offset = (kg.frame_offset - size) & ~int32_t(3);
  if (kg.frame_offset < kg.lowest_offset) kg.lowest_offset = kg.frame_offset;
  kg.frame_flags |= frame_used;
  return kg.frame_offset;
}
