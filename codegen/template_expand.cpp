// The template interpreter: turns a template text into lines of the function's text buffer in
// the writer's internal form (blank = field separator, ';' = end of line, control codes for
// mnemonics and calls, '>' for the leading L of generated labels).
#include <cstring>
#include <vector>

#include "expr.h"
#include "templates.h"

namespace {

// Control codes of the writer's mnemonic table.
constexpr char cc_call = 7;
constexpr char cc_mov = 11;
constexpr char cc_p = 12;
constexpr char cc_clr = 13;
constexpr char cc_cmp = 14;

bool is_pair(int key) { return key >= key_pair0 && key <= key_pair_last; }

// A key with the request bit (other than "any register") stands for the register it asks for.
int plain_key(int key) { return key == key_any ? key : (key & ~0x40); }

bool has_name(const expr_node *x) { return !x->place_name.empty(); }

std::string number_text(int64_t v) { return std::to_string(v); }

void add_lines(int n) { kg.line_count += n; }

const char *load_mnemonic(const expr_node *x) {
  switch (x->place_type & 15) {
    case 1: return x->place_index ? " ldrsb " : " ldrb ";
    case 2:
    case 13: return " ldrb ";
    case 3: return x->place_index ? " ldrsh " : " ldrh ";
    case 4:
    case 5: return " ldrh ";
    default: return " ldr ";
  }
}

const char *store_mnemonic(const expr_node *x) {
  switch (x->place_type & 15) {
    case 1:
    case 2:
    case 13: return " strb ";
    case 3:
    case 4:
    case 5: return " strh ";
    default: return " str ";
  }
}

// The text of an operand as the interpreter prints it, without touching the buffer.
std::string operand_text(expr_node *x, int adjust, int mode) {
  std::string t;
  int reg = x->place_reg;
  const bool frame = reg == key_frame;
  if (is_pair(reg)) reg = adjust == 0 ? reg - 48 : reg - 47;

  int64_t value = x->place_offset;
  if (frame)
    value += kg.push_depth;
  else if (x->place_attr & 0x800)
    value += x->place_base;

  const bool indirect = x->place_indirect > 0;
  const bool named = has_name(x);
  if (indirect) {
    value += adjust & 7;
  } else if (!named) {
    if (adjust) value = uint32_t(x->place_offset) >> 16;
    switch (mode) {
      case 1: value &= 0xFFFF; break;
      case 2: value = int16_t(uint16_t(value)); break;
      case 0:
        // A negative char constant keeps its sign so that an 8-bit operation sees its own bits.
        if ((x->place_type & 15) == tc_char && value < 0)
          value = int8_t(uint8_t(value));
        else
          value &= 0xFF;
        break;
      default: break;
    }
  }
  const bool unsigned_value = indirect && !named && reg == 0 && !(x->place_attr & 0x800);
  std::string digits = unsigned_value ? number_text(uint32_t(value)) : number_text(int32_t(value));
  const bool value_part = value != 0 || named || frame;

  auto index_part = [&] {
    t += ',';
    t += reg_name(x->place_index);
    if (x->place_shift) {
      t += ",lsl#";
      t += number_text(x->place_shift);
    }
  };

  if (!indirect) {
    if (reg) {
      t += reg_name(reg);
      if (x->place_index)
        index_part();
      else if (value_part)
        t += ",#";
    } else {
      t += '#';
    }
  } else if (reg) {
    t += '[';
    t += reg_name(reg);
    if (x->place_index)
      index_part();
    else if (value_part)
      t += ',';
  }
  if (named) {
    if (x->place_attr & 0x04) t += '.';
    t += x->place_name;
    if (value > 0) t += '+';
  } else if (frame) {
    t += ((kg.param_area != 0 || kg.struct_return) && x->place_offset >= kg.reg_param_end) ? "OFSTA" : "OFST";
    if (value >= 0) t += '+';
  }
  if (value != 0 || (!named && !reg) || frame) t += digits;
  if (indirect && reg) t += ']';
  return t;
}

// One expansion: the state that lives for one template text.
struct Expansion {
  expr_node *node;
  reg_set avail;
  const char *p = nullptr;
  expr_node *cur = nullptr;
  int adjust = 0;
  int mode = 3;
  int g = 0;
  uint32_t label_dd = 0;
  uint32_t label_t = 0;
  bool t_pending = false;
  bool volatile_pending = false;
  int cond = 0;

  expr_node *operand_for(char c) const {
    if (c == 'L') return node->left;
    if (c == 'R') return node->right;
    return nullptr;
  }

  void put(char c) { kg.fn_text += c; }
  void put(std::string_view s) { kg.fn_text += s; }

  void end_line() {
    add_lines(1);
    put(';');
    if (volatile_pending) {
      put("VL:;");
      volatile_pending = false;
    }
  }

  void print(expr_node *x) {
    print_operand(x, adjust, mode);
    adjust = 0;
    if (x->place_indirect && (x->place_attr & attr_vol)) volatile_pending = true;
  }

  // The scratch register G: taken on its first use, above the argument registers in use when
  // one is free there.
  bool take_g(char excl) {
    reg_set cand = avail;
    auto exclude = [&](const expr_node *x, bool with_index) {
      if (!x) return;
      if (x->place_reg) reg_set_remove(cand, plain_key(x->place_reg));
      if (with_index && x->place_index) reg_set_remove(cand, plain_key(x->place_index));
    };
    if (excl == 'G') {
      exclude(node->right, false);
      exclude(node->left, true);
    } else if (excl == 'L') {
      exclude(node->left, true);
    } else if (excl == 'R') {
      exclude(node->right, true);
    }
    int k = 0;
    for (int r = kg.highest_arg + 1; r <= key_r3 && !k; ++r)
      if (r >= key_r0 && reg_set_has(cand, r)) k = r;
    for (int r = key_r0; r <= key_r3 && !k; ++r)
      if (reg_set_has(cand, r)) k = r;
    if (!k) return false;
    g = k;
    reg_set_remove(kg.free_regs, k);
    reg_set_remove(avail, k);
    return true;
  }

  // Skips to just past the next '?'.
  void skip_part() {
    while (*p && *p != '?') ++p;
    if (*p) ++p;
  }

  // At the start of an ELSE part: follows a chain of "!c" conditions and leaves the cursor at
  // the text to expand (cond 1 for a chained THEN, 2 for the last ELSE).
  void enter_else() {
    while (*p == '!' && p[1]) {
      const char c = p[1];
      p += 2;
      if (test_condition(node, c)) {
        cond = 1;
        return;
      }
      skip_part();
    }
    cond = 2;
  }

  // After a THEN part: passes over the rest of the section, chained parts included.
  void skip_else() {
    for (;;) {
      if (*p == '!' && p[1]) {
        p += 2;
        skip_part();
        continue;
      }
      skip_part();
      return;
    }
  }

  int run(const char *text) {
    p = text;
    const bool empty = *text == 0;
    while (*p) {
      const char c = *p;
      cur = operand_for(p[1]);
      ++p;
      switch (c) {
        case 'L':
        case 'R': {
          expr_node *x = operand_for(c);
          if (c == 'L' && *p == 'R') {
            if (node->left->place_reg != node->right->place_reg) {
              print(x);
              put(',');
            }
            break;
          }
          print(x);
          break;
        }
        case 'M':
          if (cur) {
            put(load_mnemonic(cur));
            ++p;
          } else {
            put(cc_mov);
          }
          break;
        case 'C':
          if (cur) {
            put(store_mnemonic(cur));
            ++p;
            record_store(cur);
          }
          break;
        case 'D':
        case 'F':
        case 'N':
        case 'Z': {
          const int base = c == 'D' ? 18 : c == 'F' ? 14 : c == 'N' ? 23 : 27;
          if (*p >= '1' && *p <= '4') put(char(base + (*p++ - '0')));
          break;
        }
        case 'X': put(cc_cmp); break;
        case 'Q': put(cc_clr); break;
        case 'P': put(cc_p); break;
        case 'E': {
          const int nt = node->type & 15;
          if (*p == 'u' || (*p == 'E' && (nt == tc_uchar || nt == tc_ushort))) {
            put(" uxt");
            ++p;
          } else {
            put(" sxt");
            if (*p == 's' || *p == 'E') ++p;
          }
          break;
        }
        case 'G': {
          const char excl = (*p == 'G' || *p == 'L' || *p == 'R') ? *p : 0;
          if (!g && !take_g(excl)) return 0;
          if (excl) ++p;
          put(reg_name(g));
          break;
        }
        case '&': {
          expr_node *x = operand_for(*p);
          if (*p) ++p;
          if (!x) break;
          avail = load_call_argument(x, avail);
          if (!reg_set_ok(avail)) return 0;
          break;
        }
        case 'O':
          avail = load_call_arguments(node, avail);
          if (!reg_set_ok(avail)) return 0;
          break;
        case 'K': {
          const char *start = p;
          while (*p && *p != ';' && *p != '?') ++p;
          std::string name(start, p);
          emit_routine_call(name.c_str());
          add_lines(1);
          if (node->op != op_compare) take_call_result(node->left);
          break;
        }
        case 'A': {
          expr_node *x = operand_for(*p);
          if (*p) ++p;
          if (x) fold_index(x);
          break;
        }
        case 'J':
          if (cur) cur->place_offset = ~cur->place_offset;
          break;
        case '{':
          if (cur) {
            const int32_t count = cur->place_offset;
            cur->place_offset &= 31;
            if (cur->place_offset == 0) right_shift_by_zero(count);
          }
          break;
        case 'B': mode = 0; break;
        case 'V': mode = 1; break;
        case 'W': mode = 2; break;
        case 'S': mode = 3; break;
        case 'H': adjust += 1; break;
        case 'U': adjust += 2; break;
        case 'I': add_lines(1); break;
        case ';': end_line(); break;
        case '$':
          if (*p == '$') {
            ++p;
            if (!label_dd) label_dd = new_gen_label();
            put(local_label(label_dd));
            add_lines(1);
          } else {
            add_lines(1);
            put('$');
            if (volatile_pending) {
              put("VL:;");
              volatile_pending = false;
            }
          }
          break;
        case 'T':
          if (!label_t) {
            label_t = new_gen_label();
            t_pending = true;
          }
          if (*p == ':') {
            ++p;
            put(local_label(label_t));
            put(":;");
            t_pending = false;
            if (*p == ':') {
              ++p;
              label_t = 0;
            }
          } else {
            put(local_label(label_t));
            add_lines(1);
          }
          break;
        case '"': {
          const char *start = p;
          while (*p && *p != '"') ++p;
          put(std::string_view(start, size_t(p - start)));
          if (*p) ++p;
          break;
        }
        case '?':
          if (cond == 0) {
            const char d = *p;
            if (*p) ++p;
            if (test_condition(node, d)) {
              cond = 1;
            } else {
              skip_part();
              enter_else();
            }
          } else if (cond == 1) {
            skip_else();
            cond = 0;
          } else {
            cond = 0;
          }
          break;
        case '`':
        case '}': break;
        default: put(c); break;
      }
    }
    if (!empty) end_line();
    if (volatile_pending) put("VL:;");
    if (t_pending) {
      put(local_label(label_t));
      put(":;");
    }
    if (label_dd) {
      put(local_label(label_dd));
      put(":;");
    }
    return 1;
  }

  // A store written by the template: the register content tracking learns that the stored
  // word now sits in the register named right after the mnemonic. Only whole-word stores are
  // recorded: after a byte or halfword store the register may hold bits the memory does not.
  void record_store(const expr_node *dest) {
    if ((node->place_type & 15) == tc_double) return;
    if (std::strcmp(store_mnemonic(dest), " str ") != 0) return;
    int key = 0;
    if (*p == 'R' && node->right)
      key = node->right->place_reg;
    else if (*p == 'G')
      key = g;
    if (key < key_r0 || key > key_r9 || !node->left) return;
    reg_lookup(&avail, node->left, key);
  }

  // asrs and lsrs have no encoding for a count of 0 (the field means 32): a count of 32 or more
  // becomes 32, which gives what the shift does with such counts, and a count of 0 turns the
  // shift of this line into lsls #0, a plain move.
  void right_shift_by_zero(int32_t count) {
    const size_t line = kg.fn_text.find_last_of(';');
    const size_t from = line == std::string::npos ? 0 : line + 1;
    for (size_t i = kg.fn_text.size(); i-- > from;) {
      const char code = kg.fn_text[i];
      if (code != 19 && code != 20) continue;
      if (count != 0)
        cur->place_offset = 32;
      else
        kg.fn_text[i] = 21;
      return;
    }
  }

  // Folds an indexed operand into one register, reusing whichever of the two the value holds.
  void fold_index(expr_node *x) {
    if (!x->place_reg || !x->place_index) return;
    if (x->node_flags & nf_holds_reg) {
      put(" add ");
      put(reg_name(x->place_reg));
      put(',');
      put(reg_name(x->place_index));
      put(';');
      add_lines(1);
      if (x->node_flags & nf_holds_index) {
        reg_set_add(avail, x->place_index);
        x->node_flags &= ~nf_holds_index;
      }
      x->place_index = 0;
    } else if (x->node_flags & nf_holds_index) {
      put(" add ");
      put(reg_name(x->place_index));
      put(',');
      put(reg_name(x->place_reg));
      put(';');
      add_lines(1);
      x->place_reg = x->place_index;
      x->place_index = 0;
      x->node_flags = (x->node_flags & ~nf_holds_index) | nf_holds_reg;
    }
  }
};

}  // namespace

std::string reg_name(int key) {
  switch (key) {
    case key_r0: return "r0";
    case key_r1: return "r1";
    case key_r2: return "r2";
    case key_r3: return "r3";
    case key_r9: return "r9";
    case key_r12: return "r12";
    case key_push:
    case key_frame:
    case key_sp: return "sp";
    default: break;
  }
  int slot = 0;
  if (key >= key_v1 && key <= key_v5) slot = key - key_v1 + 1;
  if (key == key_v6 || key == key_v7) slot = key - key_v6 + 6;
  if (!slot) return "?";
  return std::string{char(5), char(slot)};
}

void print_operand(expr_node *opnd, int adjust, int mode) { kg.fn_text += operand_text(opnd, adjust, mode); }

bool test_condition(expr_node *node, char digit) {
  const expr_node *l = node->left;
  const expr_node *r = node->right;
  switch (digit) {
    case '1': return l && r && l->place_reg - 48 == r->place_reg;
    case '2': return l && r && r->place_reg - 47 == l->place_reg;
    case '4': return r && (r->place_offset < 0 || r->place_offset > 32767);
    case '5': return l && r && r->place_reg < l->place_reg;
    case '6': return l && ((l->type & 15) == tc_uchar || (l->type & 15) == tc_ushort);
    case '7': return (node->type & 15) == tc_uchar || (node->type & 15) == tc_ushort;
    case '8': return r && r->place_index == 0;
    default: return false;
  }
}

int expand_template(expr_node *node, const char *text, reg_set avail) {
  Expansion x{node, avail};
  return x.run(text ? text : "");
}

void emit_routine_call(const char *name) {
  size_t n = 0;
  while (name[n] && name[n] != ';' && name[n] != '?') ++n;
  std::string routine(name, n);
  use_routine(routine.c_str());
  kg.fn_text += cc_call;
  kg.fn_text += "c~";
  kg.fn_text += routine;
  kg.line_count += 2;
  kg.frame_flags |= frame_save_lr | frame_no_mapping;
}

void take_call_result(expr_node *left) {
  if (!left) return;
  if ((left->place_type & 15) == tc_double) {
    if (left->place_reg == key_pair0) return;
    kg.fn_text += "; mov " + operand_text(left, 4, 3) + ",r1; mov " + operand_text(left, 0, 3) + ",r0";
    kg.line_count += 2;
    return;
  }
  if (left->place_reg == key_r0) return;
  kg.fn_text += "; mov " + operand_text(left, 0, 2) + ",r0";
  kg.line_count += 1;
}

reg_set load_call_argument(expr_node *x, reg_set avail) {
  if ((x->place_type & 15) == tc_double) {
    if (x->place_reg == key_pair0) return avail;
    if (x->place_reg == key_pair0 + 1 && reg_set_has(avail, key_r0)) {
      kg.fn_text += " mov r0,r1; mov r1,r2;";
    } else {
      if (!reg_set_has(avail, key_pair0)) return reg_set{};
      kg.fn_text += " mov r0," + operand_text(x, 0, 2) + "; mov r1," + operand_text(x, 4, 2) + ";";
    }
    kg.line_count += 2;
    reg_set_remove(kg.free_regs, key_pair0);
    return avail;
  }
  if (x->place_reg == key_r0) return avail;
  if (!reg_set_has(avail, key_r0)) return reg_set{};
  kg.fn_text += " mov r0," + operand_text(x, 0, 2) + ";";
  kg.line_count += 1;
  reg_set_remove(kg.free_regs, key_r0);
  return avail;
}

namespace {

// Register moves done as one parallel assignment: a move waits while its destination is still
// the source of another pending move, and a cycle is broken with an exclusive-or swap. A pair
// argument in r1:r2 or r3:r4 overlaps the argument registers, so the order matters.
void parallel_moves(std::vector<std::pair<int, int>> moves) {  // (destination, source) keys
  std::erase_if(moves, [](auto &m) { return m.first == m.second; });
  while (!moves.empty()) {
    bool done = false;
    for (size_t i = 0; i < moves.size(); ++i) {
      int d = moves[i].first;
      bool blocked = false;
      for (size_t j = 0; j < moves.size(); ++j)
        if (j != i && moves[j].second == d) blocked = true;
      if (blocked) continue;
      kg.fn_text += " mov " + reg_name(d) + "," + reg_name(moves[i].second) + ";";
      kg.line_count += 1;
      moves.erase(moves.begin() + long(i));
      done = true;
      break;
    }
    if (done) continue;
    // Every destination is still read: swap the first move's two registers.
    auto [d, s] = moves.front();
    std::string a = reg_name(d), b = reg_name(s);
    kg.fn_text += " eors " + a + "," + b + "; eors " + b + "," + a + "; eors " + a + "," + b + ";";
    kg.line_count += 3;
    moves.erase(moves.begin());
    for (auto &m : moves) {
      if (m.second == d)
        m.second = s;
      else if (m.second == s)
        m.second = d;
    }
    std::erase_if(moves, [](auto &m) { return m.first == m.second; });
  }
}

}  // namespace

reg_set load_call_arguments(expr_node *node, reg_set avail) {
  expr_node *l = node->left;
  expr_node *r = node->right;
  const bool commutative = node->op == op_mul || node->op == op_add || node->op == op_mul_assign ||
                           node->op == op_add_assign;
  const bool dbl = (l->place_type & 15) == tc_double;
  const int first = dbl ? key_pair0 : key_r0;       // where the left operand goes
  const int second = dbl ? key_pair0 + 2 : key_r1;  // where the right operand goes
  const int a = l->place_reg, b = r->place_reg;
  // The registers an operand holds as its own are free for the moves: the operand is moved out
  // of them (a double converted into r1:r2 goes to r0:r1 and overlaps both argument pairs).
  reg_set usable = avail;
  for (const expr_node *x : {l, r})
    if ((x->node_flags & nf_holds_reg) && x->place_indirect == 0 && x->place_reg && !(x->place_reg & 0x40))
      reg_set_add(usable, x->place_reg);
  auto need = [&](int key) { return reg_set_has(usable, key); };

  // Moves of whole operands, register by register.
  auto regs_of = [&](int key, int which) {
    if (!dbl) return key;
    return which == 0 ? key - 48 : key - 47;
  };
  auto move_operand = [&](int dest, expr_node *x) {
    if (dbl) {
      kg.fn_text += " mov " + reg_name(dest - 48) + "," + operand_text(x, 0, 2) + "; mov " + reg_name(dest - 47) + "," +
                    operand_text(x, 4, 2) + ";";
      kg.line_count += 2;
    } else {
      kg.fn_text += " mov " + reg_name(dest) + "," + operand_text(x, 0, 2) + ";";
      kg.line_count += 1;
    }
  };
  auto move_reg = [&](int dest, int src) {
    std::vector<std::pair<int, int>> m;
    for (int w = 0; w < (dbl ? 2 : 1); ++w) m.push_back({regs_of(dest, w), regs_of(src, w)});
    parallel_moves(m);
  };

  if (a == first && b == second) return avail;
  if (a == second && b == first) {
    // Swapped operands of a routine that cares about their order: exchange in place.
    if (!commutative) {
      if (dbl)
        parallel_moves({{1, 3}, {3, 1}, {2, 4}, {4, 2}});
      else
        parallel_moves({{1, 2}, {2, 1}});
    }
    return avail;
  }
  if (a == first) {
    if (!need(second)) return reg_set{};
    move_operand(second, r);
    reg_set_remove(kg.free_regs, second);
    return avail;
  }
  if (b == second) {
    if (!need(first)) return reg_set{};
    move_operand(first, l);
    reg_set_remove(kg.free_regs, first);
    return avail;
  }
  if (b == first) {
    if (!need(second)) return reg_set{};
    if (commutative) {
      move_operand(second, l);
    } else {
      move_reg(second, first);
      move_operand(first, l);
    }
    reg_set_remove(kg.free_regs, second);
    return avail;
  }
  if (a == second) {
    if (!need(first)) return reg_set{};
    if (commutative) {
      move_operand(first, r);
    } else {
      move_reg(first, second);
      move_operand(second, r);
    }
    reg_set_remove(kg.free_regs, first);
    return avail;
  }
  if (!need(first) || !need(second)) return reg_set{};
  if (dbl && is_pair(a) && is_pair(b)) {
    parallel_moves({{1, a - 48}, {2, a - 47}, {3, b - 48}, {4, b - 47}});
  } else {
    move_operand(first, l);
    move_operand(second, r);
  }
  reg_set_remove(kg.free_regs, first);
  reg_set_remove(kg.free_regs, second);
  return avail;
}

expr_node *address_of(expr_node *n) {
  if (n->op == op_deref) return n->left;
  if (n->op != op_leaf) panic("ADDROF2");
  if (n->indirect == 0) panic("ADDROF1");
  n->indirect -= 1;
  n->type = tc_ulong;
  n->ptr_attr = n->attributes;
  n->attributes = 0;  // the default pointer carries no space attributes, still indirect or not
  return n;
}

void emit_alignment(unsigned k) {
  if (k == 0) return;
  if (k == 1) {
    emit(" even;");
    return;
  }
  emit(" align %u;", {1u << k});
}
