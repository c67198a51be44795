// Flow analysis of a function's locals: liveness of up to 32 tracked locals over a graph of
// expression-sized nodes, and what it gives: the used-before-set warning, removal of stores
// nobody reads, tail calls, and locals whose lifetimes never meet sharing one slot.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "parser/parser.h"
#include "parser/statements.h"

namespace {

constexpr size_t max_tracked = 32;
// The exact partition search stops after this many expansions and the greedy grouping is taken.
constexpr size_t max_search_states = 20000;
// Locals whose lives never overlap share one place: the layout gives each alias its host's
// register or frame slot.
constexpr bool apply_slot_sharing = true;

struct Tracked {
  symbol_node *sym;
  int block;  // index into the block table
};

struct BlockInfo {
  statement_node *block;
  int depth;
  int parent;
};

// Kept from one analysis to the next so that the register assignment can ask about the
// function being laid out.
struct FlowTable {
  const Front *owner = nullptr;
  // the function analysed: the register query answers only for it
  const FunctionState *fn = nullptr;
  const symbol_node *function = nullptr;
  uint32_t first_line = 0;
  std::vector<Tracked> tracked;  // sorted by use count, highest first
  std::unordered_map<const symbol_node *, uint32_t> bit_of;
  std::unordered_map<const symbol_node *, size_t> index_of;
  std::vector<BlockInfo> blocks;
  std::unordered_map<const statement_node *, int> block_index;
};
FlowTable table;

bool is_float_type(const type_node *t) { return t && (t->code == T_FLOAT || t->code == T_DOUBLE); }

bool is_parameter(const symbol_node *s) {
  return s->storage == SC_PARAMETER || s->storage == SC_REGISTER_PARAMETER;
}

bool candidate(const symbol_node *s) {
  if (s->storage != SC_AUTO && s->storage != SC_REGISTER && !is_parameter(s)) return false;
  if (!s->type || s->type->code == T_STRUCT || s->type->code == T_UNION ||
      s->type->code == T_ARRAY || s->type->code == T_FUNCTION)
    return false;
  if (s->use_count == 0 || (s->space & SP_VOLATILE)) return false;
  return !(s->flags & (uint32_t(SF_ADDRESS_TAKEN) | uint32_t(SF_INLINE_ARGUMENT) | uint32_t(SF_REG_COPY)));
}

struct FlowNode {
  tree_node *expr = nullptr;
  uint32_t def = 0, use = 0, live_in = 0, live_out = 0;
  bool action = false;  // does something even without sets (a statement after a call)
  bool is_call = false;
  statement_node *goto_target = nullptr;
  std::vector<int> succ;
};

class Builder {
 public:
  Builder(Front &f, FunctionState &fn) : f(f), fn(fn) {}

  Front &f;
  FunctionState &fn;
  std::vector<FlowNode> nodes;
  std::vector<int> dangling;  // nodes that continue with the next node created
  std::unordered_set<const tree_node *> owns_node;
  std::unordered_set<const statement_node *> labelled;
  std::unordered_map<const statement_node *, int> label_node;
  std::unordered_map<const statement_node *, std::vector<int>> case_from;  // statement -> switch nodes
  std::vector<int> gotos;
  bool has_call = false;

  int add_node(tree_node *e, uint32_t def, uint32_t use, bool falls_through = true) {
    int n = int(nodes.size());
    nodes.emplace_back();
    nodes[size_t(n)].expr = e;
    nodes[size_t(n)].def = def;
    nodes[size_t(n)].use = use;
    for (int d : dangling) nodes[size_t(d)].succ.push_back(n);
    dangling.clear();
    if (falls_through) dangling.push_back(n);
    if (e) owns_node.insert(e);
    return n;
  }
  void edge(int from, int to) { nodes[size_t(from)].succ.push_back(to); }

  uint32_t bit(const tree_node *e) const {
    if (e->op != OP_LEAF || !e->sym || !(e->leaf_flags & LF_OBJECT)) return 0;
    auto it = table.bit_of.find(e->sym);
    return it == table.bit_of.end() ? 0 : it->second;
  }

  struct Sets {
    uint32_t def = 0, use = 0;
  };

  // mode 0: value unused, 1: assignment target, 2: value used
  Sets walk(tree_node *e, int mode) {
    Sets r;
    if (!e) return r;
    switch (e->op) {
      case OP_LEAF: {
        uint32_t b = bit(e);
        if (mode == 1) r.def = b;
        else r.use = b;
        break;
      }
      case OP_COMMA: {
        Sets l = walk(e->left, 0);
        add_node(e->left, l.def, l.use);
        r = walk(e->right, mode);
        break;
      }
      case OP_ASSIGN: {
        Sets l = walk(e->left, 1);
        Sets rr = walk(e->right, 2);
        r.def = l.def | rr.def;
        r.use = l.use | rr.use;
        if (l.def && mode == 2) {
          add_node(e, r.def, r.use);
          r.use = l.def;
          r.def = 0;
        }
        break;
      }
      case OP_POSTINC: case OP_POSTDEC: {
        Sets l = walk(e->left, 1);
        Sets rr = walk(e->right, 2);
        r.def = l.def | rr.def;
        r.use = l.def | l.use | rr.use;
        break;
      }
      case OP_CALL: {
        has_call = true;
        Sets c = walk(e->left, 2);
        Sets a = walk(e->right, 2);
        r.def = c.def | a.def;
        r.use = c.use | a.use;
        break;
      }
      case OP_ANDAND: case OP_OROR: {
        Sets l = walk(e->left, 2);
        int ln = add_node(e->left, l.def, l.use, false);
        int join_from = ln;
        dangling.push_back(ln);
        Sets rr = walk(e->right, 2);
        add_node(e->right, rr.def, rr.use);
        dangling.push_back(join_from);
        add_node(nullptr, 0, 0);  // join
        break;
      }
      case OP_COND: {
        Sets c = walk(e->left, 2);
        int cn = add_node(e->left, c.def, c.use);
        Sets fl = walk(e->right, 2);
        int fn_ = add_node(e->right, fl.def, fl.use, false);
        dangling.push_back(cn);
        Sets tr = walk(e->middle, 2);
        add_node(e->middle, tr.def, tr.use);
        dangling.push_back(fn_);
        add_node(nullptr, 0, 0);  // join
        break;
      }
      default: {
        if (is_compound_assignment(e->op)) {
          Sets l = walk(e->left, 1);
          Sets rr = walk(e->right, 2);
          r.def = l.def | rr.def;
          r.use = l.def | l.use | rr.use;
          break;
        }
        Sets a = walk(e->left, 2);
        Sets b = walk(e->middle, 2);
        Sets c = walk(e->right, 2);
        r.def = a.def | b.def | c.def;
        r.use = a.use | b.use | c.use;
        break;
      }
    }
    e->def_set = r.def;
    e->use_set = r.use;
    return r;
  }

  static bool is_call_expr(const tree_node *e) {
    while (e && e->op == OP_CAST) e = e->left;
    return e && e->op == OP_CALL;
  }

  // The node of an expression statement or a returned value. Any such statement is an action
  // even when it touches no tracked local: a call before it is not the function's last action.
  void expression_node(tree_node *e) {
    Sets s = walk(e, 0);
    int n = add_node(e, s.def, s.use);
    nodes[size_t(n)].action = e != nullptr;
    nodes[size_t(n)].is_call = is_call_expr(e);
  }

  void statement_start(statement_node *s) {
    bool case_here = case_from.count(s) != 0;
    if (!case_here && !labelled.count(s)) return;
    int n = add_node(nullptr, 0, 0);
    if (case_here)
      for (int sw : case_from[s]) edge(sw, n);
    if (labelled.count(s)) label_node[s] = n;
  }

  struct Loop {
    std::vector<int> *breaks;
    std::vector<int> *continues;
  };

  void statement(statement_node *s, Loop loop, int depth, int parent) {
    for (; s; s = s->next) one(s, loop, depth, parent);
  }

  void one(statement_node *s, Loop loop, int depth, int parent) {
    statement_start(s);
    switch (s->kind) {
      case ST_EXPRESSION:
        if (s->expr) expression_node(s->expr);
        break;
      case ST_BLOCK: case ST_BLOCK_WITH_END: {
        int index = parent;
        auto it = table.block_index.find(s);
        if (it != table.block_index.end()) {
          index = it->second;
          table.blocks[size_t(index)].depth = depth;
          table.blocks[size_t(index)].parent = parent;
        }
        if (s->expr) expression_node(s->expr);
        if (!s->body) add_node(nullptr, 0, 0);
        statement(s->body, loop, depth + 1, index);
        break;
      }
      case ST_ASM: {
        int n = add_node(nullptr, 0, 0);
        nodes[size_t(n)].action = true;
        break;
      }
      case ST_BREAK: case ST_CONTINUE: {
        int n = add_node(nullptr, 0, 0, false);
        std::vector<int> *to = s->kind == ST_BREAK ? loop.breaks : loop.continues;
        if (to) to->push_back(n);
        break;
      }
      case ST_RETURN: {
        if (s->expr) expression_node(s->expr);
        int n = add_node(nullptr, 0, 0, false);  // exit: no successors
        (void)n;
        break;
      }
      case ST_GOTO: {
        Sets e = walk(s->expr, 0);
        int n = add_node(s->expr, e.def, e.use, false);
        if (s->target && s->target->data)
          nodes[size_t(n)].goto_target = static_cast<statement_node *>(s->target->data);
        else if (s->body)
          nodes[size_t(n)].goto_target = s->body;
        gotos.push_back(n);
        break;
      }
      case ST_IF: {
        Sets t = walk(s->expr, 2);
        int tn = add_node(s->expr, t.def, t.use);
        statement(s->body, loop, depth, parent);
        std::vector<int> after_then = dangling;
        dangling.assign(1, tn);
        if (s->other) statement(s->other, loop, depth, parent);
        dangling.insert(dangling.end(), after_then.begin(), after_then.end());
        add_node(nullptr, 0, 0);  // join
        break;
      }
      case ST_WHILE: {
        std::vector<int> breaks, continues;
        int head = add_node(nullptr, 0, 0);
        Sets t = walk(s->expr, 2);
        int tn = add_node(s->expr, t.def, t.use);
        statement(s->body, Loop{&breaks, &continues}, depth, parent);
        for (int d : dangling) edge(d, head);
        for (int c : continues) edge(c, head);
        dangling = breaks;
        dangling.push_back(tn);
        add_node(nullptr, 0, 0);  // exit
        break;
      }
      case ST_DO: {
        std::vector<int> breaks, continues;
        int head = add_node(nullptr, 0, 0);
        statement(s->body, Loop{&breaks, &continues}, depth, parent);
        dangling.insert(dangling.end(), continues.begin(), continues.end());
        add_node(nullptr, 0, 0);
        Sets t = walk(s->expr, 2);
        int tn = add_node(s->expr, t.def, t.use);
        edge(tn, head);
        dangling.insert(dangling.end(), breaks.begin(), breaks.end());
        add_node(nullptr, 0, 0);  // exit
        break;
      }
      case ST_FOR: case ST_UNROLLED: {
        std::vector<int> breaks, continues;
        if (s->first) expression_node(s->first);
        // An unrolled loop's expr is its count, not a test: it always has the way out.
        bool unrolled = s->kind == ST_UNROLLED;
        bool true_on_entry = !unrolled && s->expr && loop_test_at_entry(f, s->first, s->expr) == 2;
        // The graph lets the first expression skip the test; the mark keeps it so once that
        // expression's stores are gone (a store the test alone reads at entry is dead here),
        // or the later passes would test the variable at entry and read what it held before.
        if (true_on_entry) s->expr->node_flags |= NF_TRUE_ON_ENTRY;
        std::vector<int> into_body;
        if (true_on_entry) {
          into_body = dangling;
          dangling.clear();
        }
        int head = add_node(nullptr, 0, 0);
        int tn = head;
        if (s->expr) {
          Sets t = walk(s->expr, 2);
          tn = add_node(s->expr, t.def, t.use);
        }
        dangling.insert(dangling.end(), into_body.begin(), into_body.end());
        add_node(nullptr, 0, 0);  // body entry
        statement(s->body, Loop{&breaks, &continues}, depth, parent);
        dangling.insert(dangling.end(), continues.begin(), continues.end());
        add_node(nullptr, 0, 0);
        if (s->step) {
          Sets st = walk(s->step, 0);
          add_node(s->step, st.def, st.use);
        }
        for (int d : dangling) edge(d, head);
        dangling = breaks;
        if (unrolled || (s->expr && !(s->expr->op == OP_LEAF && !s->expr->sym && s->expr->value != 0 &&
                         s->expr->type && s->expr->type->code < T_FLOAT)))
          dangling.push_back(tn);
        add_node(nullptr, 0, 0);  // exit
        break;
      }
      case ST_SWITCH: {
        std::vector<int> breaks;
        Sets t = walk(s->expr, 2);
        int sn = add_node(s->expr, t.def, t.use, false);
        bool has_default = false;
        for (symbol_node *c = s->cases; c; c = c->next) {
          if (c->storage == KW_DEFAULT) has_default = true;
          if (statement_node *to = case_target(c)) case_from[to].push_back(sn);
        }
        add_node(nullptr, 0, 0, false);  // nothing runs before the first case label
        statement(s->body, Loop{&breaks, loop.continues}, depth, parent);
        dangling.insert(dangling.end(), breaks.begin(), breaks.end());
        if (!has_default) dangling.push_back(sn);
        add_node(nullptr, 0, 0);  // exit
        break;
      }
      default:
        // anything else: its expression, if any, as an action
        if (s->expr) expression_node(s->expr);
        if (s->body) statement(s->body, loop, depth, parent);
        break;
    }
  }
};

// Stores to `dead` locals inside the part of the tree this node stands for become commas: the
// value is still computed, nothing is stored.
void remove_dead_stores(tree_node *e, uint32_t dead, const Builder &b, bool root) {
  while (e) {
    if (!root && b.owns_node.count(e)) return;
    root = false;
    if (e->op == OP_ASSIGN) {
      if ((b.bit(e->left) & dead) != 0) e->op = OP_COMMA;
      e = e->right;
    } else if (e->op == OP_COMMA || (e->op == OP_CAST)) {
      e = e->op == OP_COMMA ? e->right : e->left;
    } else {
      return;
    }
  }
}

bool slot_compatible(const symbol_node *a, const symbol_node *b, Front &f) {
  if (is_parameter(a) && is_parameter(b)) return false;
  // a float sharing an integer's register would be read with the wrong kind of moves
  if (is_float_type(a->type) != is_float_type(b->type)) return false;
  if (is_float_type(a->type) && a->type->code != b->type->code) return false;
  uint32_t sa = size_of_type(f, a->type), sb = size_of_type(f, b->type);
  if (!is_parameter(a) && !is_parameter(b) && sa <= 4 && sb <= 4) return true;
  return sa == sb;
}

struct SearchState {
  size_t next;
  std::vector<uint32_t> groups;
};

std::vector<uint32_t> partition(Front &f, const std::vector<uint32_t> &interferes) {
  size_t n = table.tracked.size();
  auto fits = [&](uint32_t group, size_t local) {
    if (group & interferes[local]) return false;
    for (size_t j = 0; j < n; ++j)
      if ((group >> j) & 1)
        if (!slot_compatible(table.tracked[j].sym, table.tracked[local].sym, f)) return false;
    return true;
  };
  // greedy: the answer beyond the search cap
  std::vector<uint32_t> greedy;
  for (size_t i = 0; i < n; ++i) {
    bool placed = false;
    for (uint32_t &g : greedy)
      if (fits(g, i)) {
        g |= 1u << i;
        placed = true;
        break;
      }
    if (!placed) greedy.push_back(1u << i);
  }
  // best first over remaining + groups (the newest of equal states first)
  std::vector<std::vector<SearchState>> buckets(2 * n + 2);
  buckets[n - 1 + 1].push_back(SearchState{1, {1u}});
  size_t expanded = 0;
  for (size_t key = 0; key < buckets.size();) {
    if (buckets[key].empty()) {
      ++key;
      continue;
    }
    SearchState s = std::move(buckets[key].back());
    buckets[key].pop_back();
    if (s.next == n) return s.groups;
    if (++expanded > max_search_states) break;
    size_t remaining = n - s.next - 1;
    for (size_t g = 0; g < s.groups.size(); ++g) {
      if (!fits(s.groups[g], s.next)) continue;
      SearchState t{s.next + 1, s.groups};
      t.groups[g] |= 1u << s.next;
      size_t k = remaining + t.groups.size();
      buckets[k].push_back(std::move(t));
      key = std::min(key, k);
    }
    SearchState t{s.next + 1, s.groups};
    t.groups.push_back(1u << s.next);
    size_t k = remaining + t.groups.size();
    buckets[k].push_back(std::move(t));
    key = std::min(key, k);
  }
  return greedy;
}

bool inside(int block, int ancestor) {
  while (block >= 0 && block != ancestor) block = table.blocks[size_t(block)].parent;
  return block == ancestor && block >= 0;
}

void merge_group(Front &f, const std::vector<size_t> &members_in) {
  auto depth_of = [](size_t i) { return table.blocks[size_t(table.tracked[i].block)].depth; };
  size_t rep = members_in[0];
  for (size_t m : members_in)
    if (depth_of(m) < depth_of(rep)) rep = m;
  int depth = depth_of(rep);
  std::vector<size_t> members;
  if (depth != 0) {
    for (size_t m : members_in)
      if (m != rep && depth_of(m) == depth) return;  // the layout reuses sibling space already
    for (size_t m : members_in)
      if (inside(table.tracked[m].block, table.tracked[rep].block)) members.push_back(m);
  } else {
    members = members_in;
  }
  // A parameter's storage is decided apart from the other locals (argument registers, the
  // argument area), so it hosts no alias and becomes none.
  if (is_parameter(table.tracked[rep].sym)) return;
  // The host keeps its own storage and is laid out before its aliases (they sit in its block
  // or deeper); a member larger than it would not fit its slot, so it stays on its own.
  symbol_node *host = table.tracked[rep].sym;
  uint32_t host_size = size_of_type(f, host->type);
  std::vector<symbol_node *> aliases;
  for (size_t m : members) {
    symbol_node *s = table.tracked[m].sym;
    if (m == rep || size_of_type(f, s->type) > host_size) continue;
    if (is_parameter(s)) continue;
    aliases.push_back(s);
  }
  if (aliases.empty()) return;
  host->flags |= SF_USED;
  for (symbol_node *a : aliases) {
    a->storage = SC_PARAMETER_ALIAS;
    a->reg_copy = host;
    a->flags |= SF_USED;
    host->use_count += a->use_count;
  }
}

void sort_by_use(std::vector<Tracked> &v) {
  std::stable_sort(v.begin(), v.end(), [](const Tracked &a, const Tracked &b) {
    return a.sym->use_count > b.sym->use_count;
  });
}

}  // namespace

void analyse_locals(Front &f, FunctionState &fn, statement_node *body) {
  table = FlowTable{};
  table.owner = &f;
  table.fn = &fn;
  table.function = fn.function;
  table.first_line = fn.first_line;
  // select the tracked locals (the block table in the function's block order)
  for (statement_node *b = fn.blocks; b; b = b->next_block) {
    table.block_index[b] = int(table.blocks.size());
    table.blocks.push_back(BlockInfo{b, 0, -1});
  }
  if (!table.block_index.count(body)) {
    table.block_index[body] = int(table.blocks.size());
    table.blocks.push_back(BlockInfo{body, 0, -1});
  }
  for (size_t bi = 0; bi < table.blocks.size(); ++bi) {
    for (symbol_node *s = table.blocks[bi].block->locals; s; s = s->next) {
      if (!candidate(s)) continue;
      if (table.tracked.size() < max_tracked) {
        table.tracked.push_back(Tracked{s, int(bi)});
        continue;
      }
      size_t low = 0;
      for (size_t i = 1; i < table.tracked.size(); ++i)
        if (table.tracked[i].sym->use_count < table.tracked[low].sym->use_count) low = i;
      if (s->use_count > table.tracked[low].sym->use_count) table.tracked[low] = Tracked{s, int(bi)};
    }
  }
  sort_by_use(table.tracked);
  auto reindex = [] {
    table.bit_of.clear();
    table.index_of.clear();
    for (size_t i = 0; i < table.tracked.size(); ++i) {
      table.bit_of[table.tracked[i].sym] = 1u << i;
      table.index_of[table.tracked[i].sym] = i;
    }
  };
  reindex();

  Builder b(f, fn);
  for (symbol_node *l = fn.labels; l; l = l->next)
    if (l->data) b.labelled.insert(static_cast<statement_node *>(l->data));
  uint32_t params = 0;
  for (size_t i = 0; i < table.tracked.size(); ++i)
    if (is_parameter(table.tracked[i].sym)) params |= 1u << i;
  int entry = b.add_node(nullptr, params, 0);
  int body_index = table.block_index[body];
  b.statement(body->body, Builder::Loop{nullptr, nullptr}, 1, body_index);
  if (!body->body) b.add_node(nullptr, 0, 0, false);
  b.dangling.clear();  // the end of the body is an exit
  for (int g : b.gotos) {
    FlowNode &n = b.nodes[size_t(g)];
    auto it = n.goto_target ? b.label_node.find(n.goto_target) : b.label_node.end();
    if (it != b.label_node.end()) n.succ.push_back(it->second);
  }
  // fix block depths: blocks reached by the walk got theirs; the outermost is 0
  table.blocks[size_t(body_index)].depth = 0;
  table.blocks[size_t(body_index)].parent = -1;
  if (table.tracked.empty() && !b.has_call) return;

  // liveness by a worklist over predecessors
  size_t count = b.nodes.size();
  std::vector<std::vector<int>> preds(count);
  for (size_t i = 0; i < count; ++i)
    for (int s : b.nodes[i].succ) preds[size_t(s)].push_back(int(i));
  std::vector<int> work;
  std::vector<char> queued(count, 1);
  for (size_t i = count; i-- > 0;) work.push_back(int(i));
  while (!work.empty()) {
    int i = work.back();
    work.pop_back();
    queued[size_t(i)] = 0;
    FlowNode &n = b.nodes[size_t(i)];
    uint32_t out = 0;
    for (int s : n.succ) out |= b.nodes[size_t(s)].live_in;
    n.live_out = out;
    uint32_t in = (out & ~n.def) | n.use;
    if (in == n.live_in) continue;
    n.live_in = in;
    for (int p : preds[size_t(i)])
      if (!queued[size_t(p)]) {
        queued[size_t(p)] = 1;
        work.push_back(p);
      }
  }
  size_t nt = table.tracked.size();
  std::vector<uint32_t> interferes(nt, 0);
  for (const FlowNode &n : b.nodes) {
    uint32_t together = n.live_in | (n.live_out & n.def) | n.def;
    for (uint32_t m = together; m; m &= m - 1) interferes[size_t(__builtin_ctz(m))] |= together;
  }

  if (f.opt.warning_level) {
    uint32_t early = b.nodes[size_t(entry)].live_in;
    for (size_t i = 0; i < nt; ++i) {
      if (!((early >> i) & 1)) continue;
      symbol_node *s = table.tracked[i].sym;
      Position saved = f.position;
      Position p;
      p.kind = 1;
      p.line = int32_t(s->line);
      p.width = s->name ? s->name->length() : 0;
      f.position = p;
      if (f.ps) f.ps->position = &f.position;
      report_name(f, "W7%.*s used before set", s->name);
      f.position = saved;
      if (f.ps) f.ps->position = nullptr;
    }
  }

  // tail calls: nothing but empty nodes between the call and the function's end
  std::vector<signed char> quiet(count, -1);  // leads to the exit through empty nodes only
  for (size_t i = 0; i < count; ++i) {
    std::vector<size_t> path;
    size_t k = i;
    signed char answer = 0;
    while (true) {
      if (quiet[k] >= 0) {
        answer = quiet[k];
        break;
      }
      const FlowNode &n = b.nodes[k];
      bool empty = !n.action && !n.def && !n.use && !n.is_call && n.succ.size() <= 1 &&
                   !n.goto_target;
      if (!empty) {
        quiet[k] = 0;
        answer = 0;
        break;
      }
      if (n.succ.empty()) {
        quiet[k] = 1;
        answer = 1;
        break;
      }
      quiet[k] = 0;  // a cycle of empty nodes never reaches the end
      path.push_back(k);
      k = size_t(n.succ[0]);
    }
    for (size_t p : path) quiet[p] = answer;
  }
  for (size_t i = 0; i < count; ++i) {
    FlowNode &n = b.nodes[i];
    if (n.is_call && n.succ.size() <= 1 && (n.succ.empty() || quiet[size_t(n.succ[0])] == 1)) {
      tree_node *c = n.expr;
      while (c && c->op == OP_CAST) c = c->left;
      if (c && !(c->node_flags & NF_TAIL_CALL)) {
        c->node_flags |= NF_TAIL_CALL;
        ++f.tail_call_count;
      }
    }
    uint32_t dead = n.def & ~n.live_out;
    if (dead && n.expr) remove_dead_stores(n.expr, dead, b, true);
  }

  if (nt > 1 && apply_slot_sharing) {
    std::vector<uint32_t> groups = partition(f, interferes);
    if (groups.size() < nt) {
      for (uint32_t g : groups) {
        if ((g & (g - 1)) == 0) continue;
        std::vector<size_t> members;
        for (uint32_t m = g; m; m &= m - 1) members.push_back(size_t(__builtin_ctz(m)));
        merge_group(f, members);
      }
      sort_by_use(table.tracked);
      reindex();
    }
  }
}

int register_sharing_allows(Front &f, symbol_node *v, unsigned mask) {
  if (f.ps && f.ps->opt.ns) return 1;
  const FunctionState *fn = f.function.get();
  if (table.owner != &f || table.fn != fn || !fn || table.function != fn->function ||
      table.first_line != fn->first_line)
    return 1;
  auto it = table.index_of.find(v);
  if (it == table.index_of.end()) return 1;
  int vb = table.tracked[it->second].block;
  for (size_t i = 0; i < it->second; ++i) {
    symbol_node *w = table.tracked[i].sym;
    if (w->use_count == v->use_count) break;
    if ((w->flags & SF_ALLOCATED) || w->storage == SC_PARAMETER_ALIAS) continue;
    int wb = table.tracked[i].block;
    if (wb == vb || !inside(wb, vb)) continue;
    if (!mask) return 0;
    mask &= mask - 1;  // the lowest register stays for w
  }
  return mask != 0;
}
