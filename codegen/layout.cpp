// Code layout. A function's code is collected as blocks (one per label) of code nodes; when the
// function is complete, jumps are threaded, blocks reached by one jump are moved behind it,
// branches get their short or far forms from size estimates, returns share one epilogue, and
// the lines are written. Also the dispatch code of switch statements.
#include <algorithm>

#include "codegen/kygen.h"

namespace {

// Branch reach in estimated lines. The estimate counts instruction lines; literal pools that
// kyopt places later and wider instructions take room the estimate does not see, so a branch is
// written short only well inside the 2 KB reach of b.
constexpr int64_t short_reach = 640;
// A function whose code comes this close to the reach saves lr, so that kyopt may turn a branch
// its pools pushed out of reach into bl.
constexpr int64_t lr_margin = 640;

struct BranchKind {
  int kind;
  int index;
  const char *mnemonic;
  int inverse;   // kind of the inverted condition (same size class)
  int short_kind;  // the short form of a far kind (itself for short kinds)
};

// Far conditional forms: the inverted short branch, then control code 4 (a bl to the target
// over which it skips, with a new label after it).
constexpr BranchKind branch_kinds[] = {
    {158, 0, "b", 0, 158},
    {152, 1, "blt", 155, 152},       {153, 2, "ble", 154, 153},       {154, 3, "bgt", 153, 154},
    {155, 4, "bge", 152, 155},       {156, 5, "beq", 157, 156},       {157, 6, "bne", 156, 157},
    {172, 7, "blo", 175, 172},       {173, 8, "bls", 174, 173},       {174, 9, "bhi", 173, 174},
    {175, 10, "bhs", 172, 175},
    {139, 11, "bl", 0, 158},
    {141, 12, "bge\x04", 135, 152},  {142, 13, "bgt\x04", 136, 153},  {136, 14, "ble\x04", 142, 154},
    {135, 15, "blt\x04", 141, 155},  {138, 16, "bne\x04", 143, 156},  {143, 17, "beq\x04", 138, 157},
    {168, 18, "bhs\x04", 171, 172},  {169, 19, "bhi\x04", 170, 173},  {170, 20, "bls\x04", 169, 174},
    {171, 21, "blo\x04", 168, 175},
};

const BranchKind *branch(int kind) {
  for (const BranchKind &b : branch_kinds)
    if (b.kind == kind) return &b;
  return nullptr;
}

bool is_jump_kind(int kind) { return kind == node_jump_short || kind == node_jump_far; }
bool is_branch(int kind) { return branch(kind) != nullptr; }
bool is_conditional(int kind) { return is_branch(kind) && !is_jump_kind(kind); }
bool is_far(int kind) {
  const BranchKind *b = branch(kind);
  return b && b->index >= 11;
}
int far_of_short(int short_kind) {
  for (const BranchKind &b : branch_kinds)
    if (b.index >= 11 && b.short_kind == short_kind) return b.kind;
  return short_kind;
}

Block *new_block(uint32_t label) {
  kg.block_store.push_back(std::make_unique<Block>());
  Block *b = kg.block_store.back().get();
  b->label = label;
  return b;
}

void link_at_end(Block *b) {
  b->next = nullptr;
  b->prev = kg.last_block;
  if (kg.last_block) kg.last_block->next = b;
  else kg.first_block = b;
  kg.last_block = b;
}

void move_block_to_end(Block *b) {
  if (kg.last_block == b) return;
  if (b->prev) b->prev->next = b->next;
  else kg.first_block = b->next;
  if (b->next) b->next->prev = b->prev;
  link_at_end(b);
}

void append_node(Block *b, CodeNode *n) {
  if (b->last) b->last->next = n;
  else b->code = n;
  b->last = n;
}

void far_jump_to(Block *target) {
  new_code_node(node_jump_far, target, 2);
  ++target->references;
}

// A block being defined: one created by a forward reference moves to the end of the list.
Block *define_block(uint32_t label) {
  Block *b = find_block(label);
  if (b->flags & block_forward) {
    b->flags &= ~block_forward;
    move_block_to_end(b);
  }
  return b;
}

}  // namespace

void reset_function_code() {
  kg.block_store.clear();
  kg.node_store.clear();
  kg.block_by_label.clear();
  kg.first_block = kg.last_block = nullptr;
  kg.insert = nullptr;
  kg.unreachable_depth = 0;
  kg.fn_text.clear();
  kg.last_node_mark = 0;
  kg.line_count = 0;
}

void start_function_code() {
  Block *b = define_block(new_gen_label());
  b->flags |= block_entry;
  b->line = kg.record_line;
  kg.insert = b;
}

CodeNode *new_code_node(int kind, Block *target, int size) {
  kg.node_store.push_back(std::make_unique<CodeNode>());
  CodeNode *n = kg.node_store.back().get();
  n->kind = kind;
  n->target = target;
  n->size = size;
  // Text written since the last node belongs to this node (a text node's own text; for a jump
  // or return the debug lines that precede it).
  if (int64_t(kg.fn_text.size()) > kg.last_node_mark || kind == node_text) {
    n->text_mark = kg.last_node_mark;
    kg.fn_text += '`';
    kg.last_node_mark = int64_t(kg.fn_text.size());
  }
  if (kg.insert) append_node(kg.insert, n);
  return n;
}

Block *find_block(uint32_t label) {
  auto it = kg.block_by_label.find(label);
  if (it != kg.block_by_label.end()) return it->second;
  Block *b = new_block(label);
  b->flags = block_forward;
  kg.block_by_label[label] = b;
  link_at_end(b);
  return b;
}

Block *define_label(uint32_t label, uint32_t line, int flag, bool case_label) {
  Block *b = define_block(label);
  if (kg.data_named_labels.erase(label)) {
    b->flags |= block_entry;
    ++b->references;
  }
  if (line != 0) {
    kg.record_line = line;
    b->line = line;
    if (flag) b->flags |= block_entry;
  }
  bool was_open = kg.insert != nullptr;
  if (was_open) far_jump_to(b);
  if (case_label) {
    bool unreachable = kg.unreachable_depth > 0;
    if (!unreachable) {
      b->flags |= block_entry;
      ++b->references;
    }
    if (!unreachable || was_open) kg.insert = b;
  } else {
    kg.insert = b;
  }
  return b;
}

void add_jump(uint32_t label) {
  if (!kg.insert) return;
  far_jump_to(find_block(label));
  kg.insert = nullptr;
}

void add_return() {
  if (!kg.insert) return;
  new_code_node(node_return, nullptr, 1);
  kg.insert = nullptr;
}

void close_open_code() { add_return(); }

void start_switch(uint32_t table_label) {
  if (kg.unreachable_depth > 0 || !kg.insert) ++kg.unreachable_depth;
  add_jump(table_label);
}

void end_switch() {
  if (kg.unreachable_depth > 0) --kg.unreachable_depth;
}

bool in_short_range(int64_t target, int64_t address) {
  int64_t d = target - address;
  return target != 0 && d >= -short_reach && d < short_reach;
}

// ---------------------------------------------------------------------------------------------
// Switch dispatch

namespace {

std::string label_text(uint32_t n) { return local_label(n); }

// Subtracts D = value - V from the selector in r0; returns the estimated lines.
int subtract(std::string &t, int64_t d) {
  if (d < -255 || d > 255) {
    int64_t m = d < 0 ? -d : d;
    t += " ldr r1,=" + std::to_string(m) + (d < 0 ? "; adds r0,r1;" : "; subs r0,r1;");
    return 2;
  }
  if (d > 0) t += " subs r0,#" + std::to_string(d) + ";";
  else if (d < 0) t += " adds r0,#" + std::to_string(-d) + ";";
  else return 0;
  return 1;
}

void case_jump(int kind, Block *target) {
  new_code_node(kind, target, 2);
  if (!(target->flags & block_taken_over)) {
    // The first dispatch jump takes over the reference its case label counted.
    target->flags |= block_taken_over;
    target->flags &= ~block_entry;
  } else {
    ++target->references;
    target->flags |= block_entry;
  }
}

void gen_switch(Block *default_block, bool unreachable) {
  int64_t v = 0;
  bool any_table = false;
  std::string t;
  int size = 0;
  ifile::Record r;
  bool more = next_record(&r);
  while (more && r.code == ifile::rec_case_table) {
    any_table = true;
    if (!unreachable) {
      int64_t first = r[0].first;
      size += subtract(t, first - v);
      v = first;
      uint32_t n = r[0].value;
      uint32_t out_label = new_gen_label();
      if (n < 256) {
        t += " cmp r0,#" + std::to_string(n);
        size += 2;
      } else {
        t += " ldr r1,=" + std::to_string(n) + "; cmp r0,r1";
        size += 3;
      }
      t += "; bhs " + label_text(out_label) + ";";
      t += "\x07" "c~jtab;";
      use_routine("jtab");
      kg.frame_flags |= frame_save_lr | frame_no_mapping;
      size += 2;
      uint32_t table = new_gen_label();
      t += label_text(table) + ":;";
      if (!kg.opt.no) t += "VL:;";
      for (uint16_t l : r[0].labels) {
        Block *b = find_block(l);
        ++b->references;
        t += " do.w " + label_text(l) + "-" + label_text(table) + ";";
        size += 2;
      }
      t += label_text(out_label) + ":;";
    }
    more = next_record(&r);
  }
  if (!t.empty()) {
    text_append(t);
    new_code_node(node_text, nullptr, size);
  }
  while (more && r.code == ifile::rec_case_range) {
    if (!unreachable) {
      std::string s;
      int64_t first = r[0].as_i32();
      subtract(s, first - v);
      v = first;
      uint32_t count = r[1].value;
      if (count > 255) s += " ldr r1,=" + std::to_string(count) + "; cmp r0,r1;";
      else s += " cmp r0,#" + std::to_string(count) + ";";
      text_append(s);
      new_code_node(node_text, nullptr, 4);
      case_jump(168, find_block(r[2].value));
    }
    more = next_record(&r);
  }
  if (more && r.code == ifile::rec_case_list) {
    if (!unreachable)
      for (const ifile::CaseEntry &e : r[0].entries) {
        std::string s;
        int64_t d = int64_t(e.value) - v;
        if (d < -255 || d > 255) subtract(s, d);
        else if (d < 0) s += " adds r0,#" + std::to_string(-d) + ";";
        else if (d > 0) s += " subs r0,#" + std::to_string(d) + ";";
        else s += " cmp r0,#0;";
        text_append(s);
        new_code_node(node_text, nullptr, 2);
        case_jump(138, find_block(e.label));
        v = e.value;
      }
    more = next_record(&r);
  }
  // The reader guarantees the table ends with rec_switch_end.
  if (more && r.code != ifile::rec_switch_end) push_back_record(std::move(r));
  if (unreachable) end_switch();
  if (!any_table) default_block->flags &= ~block_entry;
}

}  // namespace

void gen_switch_table() {
  Block *table = define_block(kg.switch_table_label);
  table->line = kg.record_line;
  Block *after = nullptr;
  if (kg.insert) {
    after = find_block(new_gen_label());
    far_jump_to(after);
  }
  bool unreachable = kg.unreachable_depth > 0;
  kg.insert = table;
  Block *default_block = find_block(kg.switch_default_label);
  gen_switch(default_block, unreachable);
  if (kg.insert) {
    far_jump_to(default_block);
    kg.insert = nullptr;
  }
  if (after) {
    define_block(after->label);
    kg.insert = after;
  }
}

// ---------------------------------------------------------------------------------------------
// Reachability, threading and moving

void mark_reachable() {
  int limit = int(kg.block_store.size());
  std::vector<CodeNode *> stack;
  for (Block *b = kg.first_block; b; b = b->next) {
    if (!(b->flags & block_entry) || (b->flags & block_visited)) continue;
    b->flags |= block_visited | block_live;
    stack.push_back(b->code);
    while (!stack.empty()) {
      CodeNode *n = stack.back();
      stack.pop_back();
      for (; n; n = n->next) {
        if (!is_branch(n->kind)) continue;
        // Thread through blocks that only jump on.
        for (int steps = 0; steps < limit; ++steps) {
          Block *t = n->target;
          if (!t->code || t->code->kind != node_jump_far || t->code->target == t) break;
          --t->references;
          n->target = t->code->target;
          ++n->target->references;
        }
        Block *t = n->target;
        if (n->kind == node_jump_far) {
          if (t->flags & (block_entry | block_placed)) break;
          // Reached by this one jump: the block's code moves right behind it.
          t->flags = (t->flags & ~block_live) | block_placed;
          --t->references;
          n->kind = node_include;
          if (t->code) {
            t->last->next = n->next;
            n->next = t->code;
            t->code = t->last = nullptr;
          }
          if (t->flags & block_visited) break;
          t->flags |= block_visited;
        } else if (is_conditional(n->kind) && !(t->flags & block_visited)) {
          t->flags |= block_visited | block_placed | block_live;
          stack.push_back(n->next);
          stack.push_back(t->code);
          break;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Layout passes

namespace {

Block *shared_return_block(uint32_t label) {
  Block *b = new_block(label);
  b->flags = block_placed;
  return b;
}

int64_t layout_addresses() {
  int64_t a = 3;
  for (Block *b = kg.first_block; b; b = b->next) {
    if (!(b->flags & block_live)) continue;
    b->address = a;
    for (CodeNode *n = b->code; n; n = n->next) {
      if ((n->kind == node_return || n->kind == node_include) && n->target) n->target->address = a;
      if (n->kind == node_return) n->size = kg.epilogue_lines;
      a += n->size;
    }
  }
  return a;
}

bool layout_pass() {
  bool changed = false;
  layout_addresses();
  int64_t a = 3;
  CodeNode *earlier_return = nullptr;
  int64_t earlier_address = 0;
  for (Block *b = kg.first_block; b; b = b->next) {
    if (!(b->flags & block_live)) continue;
    // Labels already passed take their address as this pass has shrunk the code so far: a
    // backward branch judged against the pass's starting addresses could see its loop head as
    // the next line (and vanish) or as nearer than it is.
    b->address = a;
    for (CodeNode *n = b->code; n; a += n->size, n = n->next) {
      if ((n->kind == node_return || n->kind == node_include) && n->target) n->target->address = a;
      if (is_conditional(n->kind) && n->next && is_jump_kind(n->next->kind)) {
        CodeNode *j = n->next;
        if (n->target->address == a + n->size + j->size) {
          bool far = j->kind == node_jump_far;
          int inv = branch(n->kind)->inverse;
          int short_inv = branch(inv)->short_kind;
          --n->target->references;
          n->kind = far ? far_of_short(short_inv) : short_inv;
          n->target = j->target;
          n->size = far ? 2 : 1;
          j->kind = node_nothing;
          j->size = 0;
          j->target = nullptr;
          changed = true;
        }
      }
      if (is_branch(n->kind) && (is_far(n->kind) || n->kind == node_jump_short) &&
          in_short_range(n->target->address, a)) {
        if (n->target->address - a == n->size) {
          --n->target->references;
          n->kind = node_nothing;
          n->size = 0;
          n->target = nullptr;
          changed = true;
        } else if (is_far(n->kind)) {
          n->kind = branch(n->kind)->short_kind;
          n->size = 1;
          changed = true;
        }
        continue;
      }
      if (n->kind == node_return) {
        if (kg.epilogue_lines > 1 && !n->target && earlier_return &&
            (in_short_range(earlier_address, a) || kg.epilogue_lines > 2)) {
          bool near = in_short_range(earlier_address, a);
          if (earlier_return->target) {
            n->kind = near ? node_jump_short : node_jump_far;
            n->target = earlier_return->target;
            n->size = near ? 1 : 2;
            ++n->target->references;
          } else {
            n->target = shared_return_block(new_gen_label());
            n->target->address = a;
            earlier_return->kind = near ? node_jump_short : node_jump_far;
            earlier_return->target = n->target;
            earlier_return->size = near ? 1 : 2;
            ++n->target->references;
            earlier_return = n;
            earlier_address = a;
          }
          changed = true;
          continue;
        }
        earlier_return = n;
        earlier_address = a;
      }
    }
  }
  return changed;
}

}  // namespace

void layout_code() {
  // Every change shrinks a node, so the passes end; the cap only guards against a fault.
  for (int pass = 0; pass < 1000 && layout_pass(); ++pass) {
  }
  int64_t size = layout_addresses();
  bool far = size >= lr_margin;
  for (Block *b = kg.first_block; b && !far; b = b->next)
    if (b->flags & block_live)
      for (CodeNode *n = b->code; n; n = n->next)
        if (is_far(n->kind)) far = true;
  // A bl to a label overwrites lr: the function must have saved it.
  if (far) kg.far_jump_used = true;
}

int branch_index(int kind) {
  const BranchKind *b = branch(kind);
  return b ? b->index : -1;
}

// ---------------------------------------------------------------------------------------------
// Writing the function

namespace {

void label_line(const Block *b) {
  if (kg.opt.v) emit("%n:  / line %l, offset %l;", {long(b->label), long(b->line), long(b->address)});
  else emit("%n:;", {long(b->label)});
}

void node_text_out(const CodeNode *n) {
  if (n->text_mark >= 0) emit(kg.fn_text.c_str() + n->text_mark);
}

}  // namespace

void flush_function() {
  const std::string &epilogue = kg.epilogue_text;
  for (Block *b = kg.first_block; b; b = b->next) {
    if (!(b->flags & block_live)) continue;
    if (b->references > 0) label_line(b);
    for (CodeNode *n = b->code; n; n = n->next) {
      if (kg.opt.l && n->list_first) list_source(n->list_first, n->list_last, n->list_file);
      switch (n->kind) {
        case node_text:
        case node_nothing: node_text_out(n); break;
        case node_include:
          if (n->target && n->target->references > 0) label_line(n->target);
          break;
        case node_return:
          if (n->target && n->target->references > 0) emit("%n:;", {long(n->target->label)});
          node_text_out(n);
          if (kg.debug_on && !kg.line_only)
            emit("%Q%p%~%p:%l;", {kg.debug_file, kg.plain_name, long(kg.return_counter++)});
          if (!kg.opt.no && kg.return_class != 0) emit(" use [%p];", {kg.return_class == 10 ? "r0,r1" : "r0"});
          emit("%p;", {epilogue});
          break;
        default:
          if (is_branch(n->kind)) {
            node_text_out(n);
            emit(" %p %n;", {branch(n->kind)->mnemonic, long(n->target->label)});
          }
          break;
      }
    }
  }
}
