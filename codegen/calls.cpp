// Calls: argument passing (leading words in r0-r3 in argument order, the rest and every
// structure on the stack), the callee, the `use` hint for the optimizer, the branch, the
// call-graph line and the release of the stack arguments. Also the text of inline assembly.
#include <algorithm>

#include "codegen/expr.h"
#include "codegen/templates.h"

namespace {

reg_set fail() { return reg_set{}; }

void line(const std::string &text, int lines = 1) {
  text_append(text);
  kg.line_count += lines;
}

std::string reg_list(reg_set s, int first, int last) {
  std::string out;
  for (int k = first; k <= last; ++k) {
    if (!reg_set_has(s, k)) continue;
    if (!out.empty()) out += ',';
    out += reg_name(k);
  }
  return out;
}

int count_regs(reg_set s, int first, int last) {
  int n = 0;
  for (int k = first; k <= last; ++k)
    if (reg_set_has(s, k)) ++n;
  return n;
}

// Reserves (amount < 0) or releases stack arguments. An area past four steps of 508 bytes (a
// large structure argument) goes through a scratch register: before the arguments none is
// loaded yet, after the call r2 and r3 hold nothing (the result is in r0 or r0:r1), and neither
// ldr nor add sp,rX touches the flags an inline assembly result may be in.
void adjust_stack(int amount, reg_set avail) {
  if (amount == 0) return;
  int reg = -1;
  for (int k = key_r3; k >= key_r0 && reg < 0; --k)
    if (reg_set_has(avail, k)) reg = k;
  int lines = 0;
  std::string t = stack_adjust(amount, &lines, reg < 0 ? -1 : reg - 1);
  if (t.empty()) return;
  if (reg > 0 && t.find("add sp,r") != std::string::npos) {
    // the register now holds the amount: whatever the tracker knew of it is gone
    reg_lookup(&avail, nullptr, reg);
    reg_set_remove(kg.free_regs, reg);
  }
  text_append(t);
  text_append(";");
  kg.line_count += lines;
}

std::string imm(int64_t v) { return std::string("#").append(std::to_string(v)); }

// The register for an argument of class `cls` from the masks, in argument order; 0 when it goes
// to the stack. A double takes two adjacent registers.
int alloc_arg_reg(int cls, unsigned &int_mask) {
  if (cls == tc_double) {
    for (int k = 1; k + 1 <= 4; ++k) {
      unsigned bits = (1u << (k - 1)) | (1u << k);
      if ((int_mask & bits) == bits) {
        int_mask &= ~bits;
        return k + 48;
      }
    }
    int_mask = 0;
    return 0;
  }
  for (int k = 1; k <= 4; ++k) {
    unsigned bit = 1u << (k - 1);
    if (int_mask & bit) {
      int_mask &= ~bit;
      return k;
    }
  }
  int_mask = 0;
  return 0;
}

int first_free_other(reg_set avail, std::initializer_list<int> exclude) {
  for (int k = key_r0; k <= key_r3; ++k) {
    if (!reg_set_has(avail, k)) continue;
    if (std::find(exclude.begin(), exclude.end(), k) != exclude.end()) continue;
    return k;
  }
  return 0;
}

// Copies a structure whose address is in register `a` to the outgoing slot at sp + `off`.
// Units follow the structure's alignment, so no access is unaligned and nothing past its end is
// read; offsets and counts beyond the immediate ranges are loaded from the literal pool.
void copy_struct_arg(int a, uint32_t size, uint32_t align, int off, reg_set avail) {
  uint32_t unit = std::min<uint32_t>(align, 4);
  while (unit > 1 && (size % unit) != 0) unit /= 2;
  if (unit == 0) unit = 1;
  const char *ld = unit == 4 ? " ldr " : unit == 2 ? " ldrh " : " ldrb ";
  const char *st = unit == 4 ? " str " : unit == 2 ? " strh " : " strb ";
  std::string A = reg_name(a);
  uint32_t count = size / unit;
  int t = first_free_other(avail, {a});
  if (!t) panic("ARG");
  std::string T = reg_name(t);
  uint32_t max_ld = unit == 4 ? 124 : unit == 2 ? 62 : 31;
  if (unit == 4 && size <= 12 && size <= max_ld + 4 && off + int(size) <= 1024) {
    // A few words: straight loads and stores, the last word first.
    for (int i = int(count) - 1; i >= 0; --i) {
      uint32_t o = uint32_t(i) * 4;
      line(ld + T + ",[" + A + (o ? std::string(",").append(imm(o)) : std::string()) + "];");
      line(st + T + ",[sp" + ((off + int(o)) ? std::string(",").append(imm(off + int(o))) : std::string()) + "];");
    }
    return;
  }
  int d = first_free_other(avail, {a, t});
  int c = d ? first_free_other(avail, {a, t, d}) : 0;
  if (!d || !c) panic("ARG");
  std::string D = reg_name(d), C = reg_name(c);
  // D = sp + off
  if (off <= 1020 && off % 4 == 0) {
    line(" add " + D + ",sp," + imm(off) + ";");
  } else {
    line(" ldr " + D + ",=" + std::to_string(off) + ";");
    line(" add " + D + ",sp;");
  }
  if (count <= 255)
    line(" movs " + C + "," + imm(count) + ";");
  else
    line(" ldr " + C + ",=" + std::to_string(count) + ";");
  uint32_t label = new_gen_label();
  text_append(local_label(label) + ":;");
  line(ld + T + ",[" + A + "];");
  line(st + T + ",[" + D + "];");
  line(" adds " + A + "," + imm(unit) + ";");
  line(" adds " + D + "," + imm(unit) + ";");
  line(" subs " + C + ",#1;");
  line(" bne " + local_label(label) + ";");
}

}  // namespace

int pass_arguments(expr_node *chain, reg_set &avail, unsigned &int_mask, unsigned &float_mask, int offset) {
  expr_node *arg = chain->op == op_arg ? chain->left : chain;
  expr_node *rest = chain->op == op_arg ? chain->right : nullptr;
  // 1. size and register, in argument order (on the way down). The stack arguments lie where
  // the callee's parameters do: each at the running offset aligned for its type, a structure
  // taking its own size and alignment (a 3-byte structure after a 6-byte one starts at 6, not
  // at 8), every other argument a whole word or two at a word boundary.
  int size = 0, key = 0;
  int cls = arg->type & 15;
  bool is_struct = arg->size != 0;
  if (is_struct) {
    int align = int(std::clamp<uint32_t>(arg->align, 1, 4));
    offset = (offset + align - 1) & -align;
    size = int(arg->size);
    int_mask = 0;
    float_mask = 0;
  } else {
    if (cls == tc_float && !kg.single_float) cls = tc_double;
    int rc = kg.register_class[cls] ? kg.register_class[cls] : cls;
    if (cls == tc_double) rc = tc_double;
    cls = rc;
    size = kg.class_size[cls] ? kg.class_size[cls] : 4;
    if (size < 4) size = 4;
    key = alloc_arg_reg(cls, int_mask);
    if (key) size = 0;
    else offset = (offset + 3) & ~3;
  }
  // 2. the later arguments first (they are evaluated first, on the way back up); the area
  // keeps sp on a word boundary
  int total;
  if (rest) {
    total = pass_arguments(rest, avail, int_mask, float_mask, offset + size);
  } else {
    total = (offset + size + 3) & ~3;
    adjust_stack(-total, avail);
  }
  if (is_struct) {
    // 3. a structure: its address into a scratch register, then a copy into its slot
    reg_set a = gen_expr(arg, wish_scratch, avail, tc_ulong);
    if (!reg_set_ok(a) || !node_in_register(arg)) panic("ARG");
    copy_struct_arg(arg->place_reg, arg->size, arg->align, offset, a);
    release_held(arg, a, true);
    avail = a;
  } else if (key) {
    // 4. a register argument
    int saved_pref = ex.preferred_reg;
    ex.preferred_reg = (cls == tc_double && arg->op != op_leaf) ? key_pair0 : key;
    gen_state st = save_state();
    reg_set a = gen_expr(arg, wish_reg, avail, cls);
    reg_set pushed;
    if (!reg_set_ok(a)) {
      reg_set loaded = reg_set_and(ex.call_arg_regs, reg_set{0x1E});
      if (!reg_set_any(loaded)) panic("ARG");
      // The failed attempt may have written lines (and pushed a partial value): they go, as
      // its other effects do, before the loaded registers are pushed around the retry.
      restore_state(st);
      line(" push {" + reg_list(loaded, 1, 4) + "};");
      kg.push_depth += 4 * count_regs(loaded, 1, 4);
      kg.max_push_depth = std::max(kg.max_push_depth, kg.push_depth);
      pushed = loaded;
      a = gen_expr(arg, wish_reg, reg_set_or(avail, loaded), cls);
      if (!reg_set_ok(a)) panic("ARG");
    }
    ex.preferred_reg = saved_pref;
    int src = arg->place_reg;
    if (src != key) {
      if (key >= key_pair0) {
        int dl = key - 48, dh = key - 47, sl = src - 48, sh = src - 47;
        if (src < key_pair0) panic("ARG");
        if (sl > dl) {  // the source lies above: the low half first
          line(" mov " + reg_name(dl) + "," + reg_name(sl) + ";");
          line(" mov " + reg_name(dh) + "," + reg_name(sh) + ";");
        } else {
          line(" mov " + reg_name(dh) + "," + reg_name(sh) + ";");
          line(" mov " + reg_name(dl) + "," + reg_name(sl) + ";");
        }
      } else {
        line(" mov " + reg_name(key) + "," + reg_name(src) + ";");
      }
      release_held(arg, a, true);
      reg_set_remove(kg.free_regs, key);
    }
    if (reg_set_any(pushed)) {
      line(" pop {" + reg_list(pushed, 1, 4) + "};");
      kg.push_depth -= 4 * count_regs(pushed, 1, 4);
      a = reg_set_andnot(a, pushed);
    }
    reg_set_remove(a, key);
    reg_set_add(ex.call_arg_regs, key);
    avail = a;
  } else {
    // 5. a stack argument: a store into the outgoing slot
    expr_node *slot = new_node();
    slot->storage = key_sp;
    slot->indirect = 1;
    slot->value = offset;
    slot->type = uint32_t(cls);
    expr_node *as = new_node();
    as->op = op_assign;
    as->type = uint32_t(cls);
    as->left = slot;
    as->right = arg;
    gen_state st = save_state();
    reg_set a = gen_expr(as, wish_effect, avail, 0);
    if (!reg_set_ok(a)) {
      // The register arguments already loaded may leave no register for the value (the
      // address of a structure result place after four register arguments): they are pushed
      // around the store, which moves the outgoing slot by the pushed bytes.
      reg_set loaded = reg_set_and(ex.call_arg_regs, reg_set{0x1E});
      if (!reg_set_any(loaded)) panic("ARG");
      restore_state(st);
      int bytes = 4 * count_regs(loaded, 1, 4);
      line(" push {" + reg_list(loaded, 1, 4) + "};");
      kg.push_depth += bytes;
      kg.max_push_depth = std::max(kg.max_push_depth, kg.push_depth);
      slot->value = offset + bytes;
      a = gen_expr(as, wish_effect, reg_set_or(avail, loaded), 0);
      if (!reg_set_ok(a)) panic("ARG");
      line(" pop {" + reg_list(loaded, 1, 4) + "};");
      kg.push_depth -= bytes;
      a = reg_set_andnot(a, loaded);
    }
    avail = a;
  }
  // With r0-r3 loaded the set may hold no register at all; that is no failure here (the callee
  // of a direct call needs none, and one through a pointer pushes the arguments when it must).
  return total;
}

reg_set gen_call(expr_node *node, reg_set avail, uint32_t wish) {
  expr_node *callee = node->left;
  uint32_t builtin_bits = (callee->attributes | callee->ptr_attr) & attr_builtin;
  if (builtin_bits) {
    if (gen_builtin(node, wish, avail)) return avail;
  }
  uint32_t saved_attr = callee->attributes, saved_ptr = callee->ptr_attr;
  callee->attributes &= ~uint32_t(attr_builtin);
  callee->ptr_attr &= ~uint32_t(attr_builtin);
  struct restore_bits {
    expr_node *c;
    uint32_t a, p;
    ~restore_bits() {
      c->attributes = a;
      c->ptr_attr = p;
    }
  } restorer{callee, saved_attr, saved_ptr};
  bool is_asm = node->op == op_asm || node->op == op_asm_args;
  if (node->op != op_asm) {
    for (int k = key_r0; k <= key_r3; ++k)
      if (!reg_set_has(avail, k)) return fail();
  }
  reg_set saved_args = ex.call_arg_regs;
  ex.call_arg_regs = reg_set{};
  int stack_bytes = 0;
  reg_set a = avail;
  if (node->op == op_call_args || node->op == op_asm_args) {
    bool all_stack = (node->ptr_attr & call_beyond_prototype) != 0;
    unsigned im = all_stack ? 0 : 0x000F, fm = all_stack ? 0 : 0x00FF0000;
    stack_bytes = pass_arguments(node->right, a, im, fm, 0);
  }
  if (is_asm) {
    emit_inline_asm(node->name.c_str());
    int extra = call_result_place(node, wish);
    adjust_stack(stack_bytes + extra, reg_set{reg_key_bits(key_r2) | reg_key_bits(key_r3)});
    node->node_flags |= nf_flags_valid;
    ex.call_arg_regs = saved_args;
    reg_set_remove(a, node->place_reg);
    return a;
  }
  if (node->middle) {
    // The address of the structure result place goes below the arguments.
    unsigned im = 0, fm = 0;
    expr_node *address = copy_node(node->middle);
    address->size = 0;  // the address itself, one word
    address->type = tc_ulong;
    pass_arguments(address, a, im, fm, 0);  // released by the pop of the result, or below
  }
  // The callee: a named function is branched to directly; anything else goes into a register.
  bool direct = callee->op == op_leaf && is_constant(callee) && !callee->name.empty() &&
                !(saved_attr & attr_ext) && !(saved_ptr & attr_ext);
  bool svc = callee->op == op_leaf && is_pure_constant(callee) && ((saved_attr | saved_ptr) & attr_interrupt);
  // Through a pointer the callee is the function the pointer designates: its address goes into
  // a register for blx. The tree keeps its indirection: a caller that fails later generates this
  // call again from the same tree, and a second strip would call the pointer's own address.
  if (!direct && !svc && callee->op == op_deref) callee = callee->left;
  if (!direct && !svc) {
    reg_set c = gen_expr(callee, wish_scratch, a, tc_ulong);
    if (!reg_set_ok(c)) {
      reg_set loaded = reg_set_and(ex.call_arg_regs, reg_set{0x1E});
      if (!reg_set_any(loaded)) panic("FNCALL1");
      line(" push {" + reg_list(loaded, 1, 4) + "};");
      kg.push_depth += 4 * count_regs(loaded, 1, 4);
      kg.max_push_depth = std::max(kg.max_push_depth, kg.push_depth);
      c = gen_expr(callee, wish_scratch, reg_set_or(a, loaded), tc_ulong);
      if (!reg_set_ok(c)) panic("FNCALL2");
      if (!node_in_register(callee)) panic("FNFORCE");
      int from = callee->place_reg;
      int highest = 0;
      for (int k = 1; k <= 4; ++k)
        if (reg_set_has(loaded, k)) highest = k;
      int to = 0;
      for (int k = highest + 1; k <= 4 && !to; ++k)
        if (!reg_set_has(loaded, k) && k != from) to = k;
      if (!to) to = key_r12;
      line(" mov " + reg_name(to) + "," + reg_name(from) + ";");
      callee->place_reg = uint8_t(to);
      callee->node_flags &= ~nf_holds_reg;
      line(" pop {" + reg_list(loaded, 1, 4) + "};");
      kg.push_depth -= 4 * count_regs(loaded, 1, 4);
      c = reg_set_andnot(reg_set_or(c, reg_set{uint64_t(1) << from}), loaded);
    }
    if (!node_in_register(callee)) panic("FNFORCE");
    a = c;
  }
  if (svc) {
    line(" svc #" + std::to_string(uint32_t(callee->value) & 0xFF) + ";");
  } else {
    if (reg_set_any(reg_set_and(ex.call_arg_regs, reg_set{0x1E}))) {
      text_append(" use [" + reg_list(ex.call_arg_regs, 1, 4) + "];");
    }
    if (direct) {
      std::string target = callee->name;
      if (callee->value) target += (callee->value > 0 ? "+" : "") + std::to_string(callee->value);
      line(" bl " + target + ";", 2);
    } else {
      line(" blx " + reg_name(callee->place_reg) + ";");
    }
    kg.frame_flags |= frame_save_lr;
    if (!(node->ptr_attr & call_tail)) kg.frame_flags |= frame_no_mapping;
  }
  for (int k = key_r0; k <= key_r3; ++k) reg_lookup(&a, nullptr, k);
  // Call-graph line for the linker's stack analysis.
  std::string dcall = " .dcall \"" + kg.function_name + ":";
  if (direct) dcall += callee->name;
  text_append(dcall + "\";");
  if (!direct && !svc) release_held(callee, a, true);
  int extra = call_result_place(node, wish);
  adjust_stack(stack_bytes + extra, reg_set{reg_key_bits(key_r2) | reg_key_bits(key_r3)});
  ex.call_arg_regs = saved_args;
  kg.highest_arg = 0;
  kg.free_regs = reg_set_andnot(kg.free_regs, kg.arg_regs);
  // Everything the arguments and the callee held is free again; the result holds r0 (r0:r1).
  for (int k = key_r0; k <= key_r3; ++k)
    if (reg_set_has(avail, k)) reg_set_add(a, k);
  reg_set_remove(a, node->place_reg);
  return a;
}

void emit_inline_asm(const char *text) {
  std::string dir = kg.have_dir ? kg.current_dir : std::string();
  text_append(" .sfile \"\x06" + dir + kg.current_file + "\x06\"," + std::to_string(kg.record_line) + ";");
  std::string body = text ? text : "";
  size_t pos = 0;
  while (pos < body.size()) {
    size_t nl = body.find('\n', pos);
    std::string ln = body.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? body.size() : nl + 1;
    if (!ln.empty() && ln.back() == '\r') ln.pop_back();
    std::string out = "\x06";
    for (size_t i = 0; i < ln.size(); ++i) {
      char c = ln[i];
      if (c == '$' && i + 1 < ln.size() && (ln[i + 1] == 'L' || ln[i + 1] == 'N')) {
        if (ln[i + 1] == 'N' || ex.asm_label == 0) ex.asm_label = new_gen_label();
        out.append("\x06").append(local_label(ex.asm_label)).append("\x06");
        ++i;
        continue;
      }
      if (c == '\x06' || c == '\0') c = ' ';  // would end the verbatim run
      out += c;
    }
    out += "\x06;";
    text_append(out);
    kg.line_count += 2;
    if (!kg.opt.a && !kg.opt.no) text_append("VL:;");
  }
  text_append(" .sfile;");
}
