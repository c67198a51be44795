// Function frames: what the records before a body say about parameters, the frame and the
// parser's register variables, and, once the body is generated, the prologue lines and the
// return sequence. The prologue is planned last because only the generated body tells which
// scratch and variable registers were used.
#include <algorithm>

#include "codegen/kygen.h"

namespace {

// Intermediate-file register codes 1-7 are the slots of r4, r5, r6, r7, r8, r10, r11.
constexpr int slot_key[8] = {0, key_v1, key_v2, key_v3, key_v4, key_v5, key_v6, key_v7};

int slot_of_key(int key) { return key <= key_v5 ? key - 4 : key - 5; }

// The register number a key names before any renaming (r4 for key 5, r10 for key 11).
int register_number(int key) { return key - 1; }

std::string reg_text(int key) { return std::string("r").append(std::to_string(register_number(key))); }

constexpr int class_float = 9, class_double = 10, class_pointer = 11, class_uint = 8;

int round_down4(int32_t v) { return int(v & ~int32_t(3)); }

}  // namespace

const char *extend_mnemonic(int type_class) {
  static constexpr const char *by_class[6] = {nullptr, "sxtb", "uxtb", "sxth", "sxth", "uxth"};
  return by_class[type_class];
}

void reset_function_frame() {
  kg.m0_mode &= ~Gen::kM0LargeFrame;
  kg.lowest_offset = 0;
  kg.frame_offset = 0;
  kg.push_depth = 0;
  kg.max_push_depth = 0;
  kg.params.clear();
  reg_set_clear(kg.arg_regs);
  reg_set_clear(kg.kept_params);
  kg.highest_arg = kg.highest_float_arg = kg.kept_top = 0;
  kg.reg_param_end = 0;
  kg.param_area = 0;
  kg.int_mask = 0x00FF;
  kg.float_mask = 0x00FF0000;
  reg_set_clear(kg.var_regs);
  kg.highest_var = 0;
  kg.calls_byte = 0;
  kg.frame_flags = 0;
  kg.far_jump_used = false;
  kg.epilogue_text.clear();
  kg.epilogue_lines = 1;
  kg.return_counter = 0;
  kg.free_regs = kg.scratch_regs;
  reg_set_fill(kg.free_regs, false, key_v1, key_v4);
  const int names[8] = {0, 4, 5, 6, 7, 8, 10, 11};
  std::copy(names, names + 8, kg.rename_table);
}

void note_frame(int32_t offset) {
  kg.frame_offset = offset;
  note_frame_extent(offset);
}

void note_frame_extent(int32_t offset) {
  if (offset < kg.lowest_offset) kg.lowest_offset = offset;
  if (kg.lowest_offset < -255) kg.m0_mode |= Gen::kM0LargeFrame;
}

namespace {

// The argument register of the next parameter: a double takes two adjacent registers (it may
// start at r1), anything else one.
int alloc_reg_var(int type_class) {
  if (type_class == class_double) {
    for (int i = 0; i < 7; ++i) {
      unsigned two = 3u << i;
      if ((kg.int_mask & two) == two) {
        kg.int_mask &= ~two;
        return key_pair0 + i;
      }
    }
    kg.int_mask = 0;
    return 0;
  }
  for (int i = 0; i < 8; ++i)
    if (kg.int_mask & (1u << i)) {
      kg.int_mask &= ~(1u << i);
      return i + 1;
    }
  kg.int_mask = 0;
  return 0;
}

}  // namespace

void add_parameter(int type_class, int32_t offset, int register_byte) {
  // The parameter table has room for the eight register-passed parameters the format can
  // describe; more means the file was not written by the parser.
  if (kg.params.size() >= 8) panic("BAD INPUT");
  // Classes 0, 12 (reserved floating kinds) and 15 name no type a parameter can have.
  if (type_class == 0 || type_class == 12 || type_class > 14) panic("BAD INPUT");
  // Register-passed parameters are the leading ones, a few words into the parameter area: an
  // offset outside the reach of a stack store is no file the parser writes (an offset of 1 GB
  // made a prologue of two million stack steps).
  if (offset < 0 || offset > 1020) panic("BAD INPUT");
  if (type_class == class_float && !kg.single_float) type_class = class_double;
  int size = kg.class_size[type_class & 15];
  kg.reg_param_end = round_down4(offset + size);
  int key = alloc_reg_var(type_class);
  int top = key >= key_pair0 ? key - 47 : key;
  if (top > kg.highest_arg) kg.highest_arg = top;
  if (type_class == class_pointer) type_class = class_uint;
  Param p;
  p.offset = offset;
  p.type_class = type_class;
  p.key = key;
  p.kept = register_byte != 0;
  kg.params.push_back(p);
  if (key) {
    reg_set_add(kg.arg_regs, key);
    if (p.kept) reg_set_add(kg.kept_params, key);
  }
}

void end_parameters(uint32_t size) {
  kg.param_area = size;
  kg.free_regs = kg.scratch_regs;
  reg_set_fill(kg.free_regs, false, key_v1, key_v4);
  while (kg.highest_arg > 0 && reg_set_has(kg.kept_params, kg.highest_arg)) {
    --kg.highest_arg;
    ++kg.kept_top;
  }
}

void note_registers(uint32_t free_int, uint32_t /*free_float*/, int calls) {
  kg.free_regs = kg.scratch_regs;
  reg_set_fill(kg.free_regs, false, key_v1, key_v4);
  reg_set_clear(kg.var_regs);
  kg.highest_var = 0;
  // Codes 5-7 (r8, r10, r11) are free only in a file written without the parser's reduced
  // register set; Cortex-M0 push and pop cannot name them, so such a file is refused. The
  // message waits for the function's first line record: none has come yet here.
  if ((free_int & 0x70) != 0) kg.reduced_set_missing = true;
  uint32_t used = ~free_int & 0x0F;
  for (int n = 1; n <= 4; ++n)
    if (used & (1u << (n - 1))) {
      reg_set_add(kg.var_regs, slot_key[n]);
      kg.highest_var = std::max(kg.highest_var, slot_key[n]);
    }
  kg.free_regs = reg_set_andnot(kg.free_regs, kg.var_regs);
  kg.calls_byte = calls;
}

void report_reduced_set_missing() {
  if (!kg.reduced_set_missing) return;
  kg.reduced_set_missing = false;
  gen_error("register variables above r7 for M0 target: parse with -rr", nullptr);
}

void emit_line_info(uint32_t line1, int col1, uint32_t line2, int col2) {
  std::string t = "%I";
  t += kg.line_only == 1 ? kg.plain_name : kg.debug_file;
  t += ':';
  t += std::to_string(line1);
  if (col1 != 0 || (line1 == line2 && col2 != 0)) t.append(".").append(std::to_string(col1));
  if (line1 != line2) t.append("-").append(std::to_string(line2));
  if (col1 != col2) t.append(".").append(std::to_string(col2));
  t += ';';
  text_append(t);
}

namespace {

// The lines of a stack-pointer adjustment (add/sub sp,#n take at most 508), the last one
// without its ";".
std::string adjust_text(int amount, int *lines) {
  const int limit = 508;
  const char *head = amount < 0 ? " sub sp,#" : " add sp,#";
  int rest = amount < 0 ? -amount : amount;
  std::string text;
  int n = 0;
  while (rest > limit) {
    text += head + std::to_string(limit) + ";";
    rest -= limit;
    ++n;
  }
  if (rest > 0) {
    text += head + std::to_string(rest);
    n += rest >= 128 ? 2 : 1;
  } else if (!text.empty()) {
    text.pop_back();  // the caller ends the last line
  }
  if (lines) *lines = n;
  return text;
}

// A frame larger than this many steps of 508 is made and freed through a register.
constexpr int max_adjust_steps = 4;

// The lines that make (amount < 0) or free a frame: the steps of adjust_text for a small
// frame; for a large one the amount goes into the register numbered `reg` and is added to sp
// (ARMv6-M has add sp,rm but no sub sp,rm, so a new frame's amount is loaded negative). With
// reg -1 no low register is free: r0 lends itself for the load, pushed into what becomes the
// frame and popped back, and the amount reaches sp through r12, which holds nothing between
// calls. A frame is never freed without a free register (r3 at a return, r2 and r3 after a
// call), so that case keeps the steps. The last line has no ";".
std::string frame_adjust_text(int amount, int reg, int *lines) {
  int magnitude = amount < 0 ? -amount : amount;
  if (magnitude <= max_adjust_steps * 508 || (reg < 0 && amount > 0)) return adjust_text(amount, lines);
  // built by appending: g++ 12 -O3 warns falsely of overlapping copies in a concatenation
  std::string text;
  if (reg < 0) {
    if (lines) *lines = 6;  // push, load, pool word, move, pop, add
    text = " push {r0}; ldr r0,=";
    text += std::to_string(amount);
    text += "; mov r12,r0; pop {r0}; add sp,r12";
    return text;
  }
  std::string r = "r";
  r += std::to_string(reg);
  if (lines) *lines = 4;  // the load, its pool word and the add
  text = " ldr ";
  text += r;
  text += ",=";
  text += std::to_string(amount);
  text += "; add sp,";
  text += r;
  return text;
}

}  // namespace

std::string stack_adjust(int amount, int *lines, int reg) {
  kg.push_depth -= amount;
  if (kg.push_depth > kg.max_push_depth) kg.max_push_depth = kg.push_depth;
  return frame_adjust_text(amount, reg, lines);
}

// ---------------------------------------------------------------------------------------------
// Prologue and epilogue

namespace {

// The frame as planned: everything gen_prologue writes, computed before anything is written,
// so that the layout can still ask for the return address to be saved.
struct FramePlan {
  int32_t F = 0, S = 0, H = 0;
  int P = 0;
  int rename_word = 0;
  int32_t stack_params = 0;
  bool push_lr_only = false;
  std::string push_list;  // "r4,r5" etc.
  bool split_home = false;  // parameters stored before the rest of the frame is made
};

FramePlan plan;

// What planning changes in the state, kept so that a second plan starts from the same place.
struct PlanInputs {
  reg_set free_regs, kept_params;
  int highest_var;
  int32_t reg_param_end;
  unsigned frame_flags;
  int rename_table[8];
};
PlanInputs saved_inputs;

void plan_frame() {
  FramePlan p;
  p.F = round_down4(kg.lowest_offset);
  p.S = p.F;
  kg.epilogue_lines = 1;
  const int names[8] = {0, 4, 5, 6, 7, 8, 10, 11};
  std::copy(names, names + 8, kg.rename_table);

  // Register mapping: the highest variable registers move onto scratch registers the body never
  // touched, which saves their push and pop.
  int floor_key = kg.highest_arg + 1 + kg.kept_top;
  int count = 0, K = 0;
  for (int k = key_r3; k >= 1 && k >= floor_key && reg_set_has(kg.free_regs, k); --k) {
    ++count;
    K = k;
  }
  // Every variable register the body or the parser used must be saved, wherever it lies.
  for (int k = key_v1; k <= key_v4; ++k)
    if (!reg_set_has(kg.free_regs, k)) kg.highest_var = std::max(kg.highest_var, k);
  int highest_before = kg.highest_var;
  int V = kg.highest_var == 0 ? 0 : kg.highest_var - 4 - (kg.highest_var > key_r9 ? 1 : 0);
  if (count > 0 && V > 0 && !(kg.frame_flags & frame_no_mapping)) {
    int N = std::min(count, V);
    for (int i = 0; i < N; ++i) {
      int slot = slot_of_key(kg.highest_var);
      int scratch = K + i;
      kg.rename_table[slot] = register_number(scratch);
      reg_set_remove(kg.free_regs, scratch);
      kg.highest_var -= kg.highest_var == key_v6 ? 2 : 1;
    }
    p.rename_word = ((highest_before - 1) << 8) | ((K - 1) << 4) | N;
  }
  if (kg.highest_var < key_v1) kg.highest_var = 0;

  for (int k = key_r0; k <= key_r3; ++k)
    if (reg_set_has(kg.free_regs, k)) reg_set_add(kg.kept_params, k);
  for (int k = key_v1; k <= key_v7; ++k) reg_set_remove(kg.free_regs, k);
  p.stack_params = int32_t(kg.param_area) - kg.reg_param_end;
  // A parameter that does not stay in its argument register is read from its frame slot, so
  // the slot must be filled on entry.
  for (const Param &q : kg.params)
    if (q.key && !q.kept) kg.frame_flags |= frame_store_params;
  // Callers pass a small integer argument as they have it (the parser converts only wider,
  // pointer, structure and floating arguments), while the body takes a char or short in a
  // register as already cut to its type: a parameter that stays in its register is extended
  // on entry (an int -4 passed to an unsigned char parameter is 252, not 0xFFFFFFFC).
  for (const Param &q : kg.params)
    if (q.key && q.kept && q.key < key_pair0 && q.type_class >= 1 && q.type_class <= 5)
      kg.frame_flags |= frame_extend_params;

  if (!(kg.frame_flags & frame_used)) {
    p.S = p.F = 0;
    if (!kg.params.empty() && (kg.frame_flags & frame_store_params) && !(kg.frame_flags & frame_stack_params)) {
      kg.reg_param_end = 0;
      for (size_t i = kg.params.size(); i-- > 0;)
        if (!kg.params[i].kept) {
          kg.reg_param_end = round_down4(kg.params[i].offset + kg.class_size[kg.params[i].type_class & 15]);
          break;
        }
    }
  }
  if (kg.frame_flags & frame_store_params) {
    p.H = 0;
  } else {
    p.H = -kg.reg_param_end;
    kg.reg_param_end = 0;
  }
  p.S = p.F - kg.reg_param_end;

  bool save_lr = (kg.frame_flags & frame_save_lr) || kg.far_jump_used;
  if (kg.highest_var) {
    p.push_list = "r4";
    int regs = 1;
    for (int k = key_v2; k <= kg.highest_var; ++k) {
      if (k == key_r9) continue;
      p.push_list.append(",").append(reg_text(k));
      ++regs;
    }
    p.P = 4 * regs + 4;
  } else if (save_lr) {
    p.push_lr_only = true;
    p.P = 4;
  }

  // Epilogue.
  std::string e;
  if (p.S != 0) {
    // r0 and r1 may hold the result; r3 holds nothing at a return
    int lines = 0;
    e = frame_adjust_text(-p.S, 3, &lines) + ";";
    kg.epilogue_lines += -p.S > max_adjust_steps * 508 ? lines : 2;
  }
  if (kg.highest_var) {
    e += " pop {" + p.push_list + ",pc}";
    kg.epilogue_lines += kg.highest_var > key_v4 || p.S != 0 ? 2 : 1;
  } else if (p.push_lr_only) {
    e += " pop {pc}";
  } else {
    e += " bx lr";
  }
  kg.epilogue_text = e;
  plan = p;
}

bool is_interrupt_function() { return (kg.fn_attributes & attr_interrupt) != 0; }

// A register the prologue may load the frame's size into: a scratch register that brings no
// argument (or only one already stored into its slot whose reads the body does not serve from
// the register), else a variable register it has just pushed; -1 when every one is taken.
int prologue_scratch(const FramePlan &p, bool stored) {
  reg_set busy;
  reg_set_clear(busy);
  for (const Param &q : kg.params)
    if (q.key && (q.kept || q.served || !stored)) reg_set_add(busy, q.key);
  for (int k = key_r3; k >= key_r0; --k)
    if (!reg_set_has(busy, k)) return register_number(k);
  if (!p.push_list.empty() && !reg_set_has(busy, key_v1)) return 4;
  return -1;
}

}  // namespace

void plan_prologue() {
  saved_inputs = {kg.free_regs, kg.kept_params, kg.highest_var, kg.reg_param_end, kg.frame_flags, {}};
  std::copy(kg.rename_table, kg.rename_table + 8, saved_inputs.rename_table);
  plan_frame();
}

void replan_prologue() {
  kg.free_regs = saved_inputs.free_regs;
  kg.kept_params = saved_inputs.kept_params;
  kg.highest_var = saved_inputs.highest_var;
  kg.reg_param_end = saved_inputs.reg_param_end;
  std::copy(saved_inputs.rename_table, saved_inputs.rename_table + 8, kg.rename_table);
  plan_frame();
}

bool prologue_saves_lr() { return plan.P > 0; }

std::string gen_prologue() {
  const FramePlan &p = plan;
  if (kg.opt.sf) kg.current_kind = kg.current_kind == kind_debug ? -2 : -1;
  select_section(kind_text);
  emit(" even;");
  emit("%p:;", {kg.function_name});
  if (!kg.opt.no) emit("FL:;");
  if (kg.line_only) {
    emit("%I%p:%l-%l;", {kg.line_only == 1 ? kg.plain_name : kg.debug_file, long(kg.range_first), long(kg.range_last)});
  } else if (kg.debug_on) {
    emit("%J%p%~%p:%l-%l;", {kg.debug_file, kg.plain_name, long(kg.range_first), long(kg.range_last)});
  }
  if (!p.push_list.empty()) emit(" push {%p,lr};", {p.push_list});
  else if (p.push_lr_only) emit(" push {lr};");

  // Parameter stores whose slot would lie beyond the reach of [sp,#imm] (1020) are made before
  // the rest of the frame, while the slots are still near sp.
  bool storing = !is_interrupt_function() && !kg.params.empty() && (kg.frame_flags & frame_store_params);
  int32_t far_slot = 0;
  if (storing)
    for (const Param &q : kg.params)
      if (!q.kept && q.key) far_slot = std::max(far_slot, -p.F + round_down4(q.offset) + (q.key >= key_pair0 ? 4 : 0));
  bool split = storing && far_slot > 1020 && kg.reg_param_end > 0;
  int32_t home = split ? kg.reg_param_end : 0;
  if (split) emit("%p;", {adjust_text(-home, nullptr)});
  else if (p.S != 0) emit("%p;", {frame_adjust_text(p.S, prologue_scratch(p, false), nullptr)});
  if (kg.frame_flags & 0x0F) {
    // 32-bit values: a frame may pass 32 KB
    emit("%p: set %l;", {"OFST", -p.F});
    emit("%p: set %l;", {"OFSTA", p.P + p.H - p.F});
  }

  if (!is_interrupt_function() && !kg.params.empty() && (kg.frame_flags & (frame_store_params | frame_extend_params))) {
    for (size_t i = kg.params.size(); i-- > 0;) {
      const Param &q = kg.params[i];
      if (!q.key) continue;
      if (q.kept) {
        if (!(kg.frame_flags & frame_extend_params) || q.type_class > 5 || q.key >= key_pair0) continue;
        emit(" %p %p,%p;", {extend_mnemonic(q.type_class), reg_text(q.key), reg_text(q.key)});
      } else if (kg.frame_flags & frame_store_params) {
        // The body read this char or short from its argument register before any store to it:
        // cut it there as a kept parameter is (char a read as 0x12345678, not 0x78), and the
        // slot gets the same word.
        if (q.served && q.type_class >= 1 && q.type_class <= 5 && q.key < key_pair0)
          emit(" %p %p,%p;", {extend_mnemonic(q.type_class), reg_text(q.key), reg_text(q.key)});
        int32_t off = round_down4(q.offset);
        bool pair = q.key >= key_pair0;
        int first = pair ? q.key - 48 : q.key;
        for (int w = 0; w < (pair ? 2 : 1); ++w) {
          if (split) emit(" str %p,[sp,#%l];", {reg_text(first + w), long(off + 4 * w)});
          else emit(" str %p,[sp,OFST+%l];", {reg_text(first + w), long(off + 4 * w)});
        }
      }
    }
  }
  if (split && p.S + home != 0) {
    // The rest of the frame, below the stored parameters.
    emit("%p;", {frame_adjust_text(p.S + home, prologue_scratch(p, true), nullptr)});
  }

  // (the sizes in full: a frame may pass 64 KB)
  if (kg.debug_on && !kg.line_only)
    emit("%E%p%~%p:-%l.%p%l.%u.%l;", {kg.debug_file, kg.plain_name, -p.F, is_interrupt_function() ? "+" : "",
                                     p.P - p.S, p.rename_word, p.F - p.S});
  // The frame record counts every byte the function takes from the stack: saved registers,
  // the frame and the deepest push of its expressions. An interrupt function is a root of its
  // own (';'), so the linker adds its depth to the main program's.
  long frame = long(-p.S) + p.P + kg.max_push_depth;
  emit(" .dcall \"%l,%l%p%p\";", {frame, is_interrupt_function() ? 0L : long(p.stack_params),
                                   is_interrupt_function() ? "\x06;\x06" : ",", kg.function_name});
  return kg.epilogue_text;
}
