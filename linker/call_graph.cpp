// Call graph: built from the call records during placement; stack depths for stack frames,
// overlaid static frames for processors whose compilers give functions static areas.
#include "linker/call_graph.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace kylink {

namespace {

// Turns call and frame records into function nodes and edges, then computes stack needs and prints
// them. analyse_call_graph builds the graph, spreads interrupt context, and hands over to
// compute_stack_depths when there are no static frames, otherwise to overlay_static_frames, which
// also defines the frame symbols. The results stay in the CallGraphState held by the Linker, where
// node indexes address the call rows and the list carries the current order. write_stack_usage
// must run before write_call_tree, because it regroups that list and fills the .T list the tree
// reads.
bool ends_with(const std::string &s, const char *suffix) {
  size_t n = std::strlen(suffix);
  return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

// Needs at least one character after the two-character prefix, so "c_" alone does not count. The
// unknown-function check exempts these names, and the call tree leaves them out together with the
// calls below them.
bool is_runtime_routine(const std::string &name) {
  return name.size() > 2 && (name[0] == 'c' || name[0] == 'd' || name[0] == 'x') && name[1] == '_';
}

// Creates nodes on first mention, so records may name a function before its frame record arrives.
// The state owns the nodes through unique_ptr, which keeps the raw pointers in the map, edges and
// lists valid while the vector grows.
struct Graph {
  Linker &lk;
  CallGraphState &st;
  std::map<std::string, FunctionNode *> by_name;

  FunctionNode *node(const std::string &name) {
    auto it = by_name.find(name);
    if (it != by_name.end()) return it->second;
    auto n = std::make_unique<FunctionNode>();
    n->name = name;
    n->t_name = ends_with(name, ".T");
    // The index is the position in st.nodes and later selects the column in each caller's row;
    // reordering st.list does not change it.
    n->index = int(st.nodes.size());
    FunctionNode *p = n.get();
    st.nodes.push_back(std::move(n));
    by_name[name] = p;
    return p;
  }
};

// A frame record "N,M<sep>name": true with its parts.
bool parse_frame(const std::string &text, long *n, long *m, char *sep, std::string *name) {
  size_t i = 0;
  auto number = [&](long *out) {
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    long v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      // Digits past this limit are consumed but dropped, so a value never exceeds 999999999 and
      // cannot overflow a 32-bit long.
      if (v < 100000000) v = v * 10 + (text[i] - '0');
      ++i;
    }
    *out = v;
    return true;
  };
  // For "12,4;foo" this yields n 12, m 4, separator ';' and name "foo". A call record such as
  // "foo:bar" fails at its first character and is left for the caller to read as a call. The
  // outputs may be partly written on failure.
  if (!number(n) || i >= text.size() || text[i] != ',') return false;
  ++i;
  if (!number(m) || i >= text.size()) return false;
  if (text[i] != ',' && text[i] != ';' && text[i] != ':') return false;
  *sep = text[i];
  *name = text.substr(i + 1);
  return !name->empty();
}

// "name.X" / "name$X" label a static area; ".T" and ".J" are name marks, not areas.
bool is_static_label(const std::string &name) {
  // Looks at the next-to-last character: "f.L" and "f$T" are areas, while "f.T" is not. At least
  // one character must precede the suffix.
  if (name.size() <= 2) return false;
  char c = name[name.size() - 2], last = name.back();
  return c == '$' || (c == '.' && last != 'T' && last != 'J');
}

// Stack bytes charged for the call itself, added by OverlayWalk on each edge on top of the
// callee's own frame. DepthWalk does not use it.
long stack_call_cost(const Linker &lk, const FunctionNode *f) {
  if (lk.prefix_letter && f->name.size() > 1 && f->name[0] == lk.prefix_letter && f->name[1] == '_') return 3;
  return 2;
}

// ---- Stack depths (stack frames).

struct DepthWalk {
  CallGraphState &st;
  bool used_unfinished = false;

  // Depth is the function's own frame plus the deepest callee, remembered through depth_done so
  // shared callees are computed once per pass. Meeting a function still on the path closes a
  // cycle: it is marked recursive and its current depth is returned instead of descending forever.
  long depth(FunctionNode *f) {
    if (f->depth_done) return f->depth;
    if (f->on_path) {
      f->recursive = true;
      used_unfinished = true;
      return f->depth;
    }
    f->on_path = true;
    long best = 0;
    for (FunctionNode *c : st.list)
      if (f->row[c->index]) best = std::max(best, depth(c));
    f->depth = f->frame + best;
    f->on_path = false;
    f->depth_done = true;
    return f->depth;
  }
};

void compute_stack_depths(CallGraphState &st) {
  DepthWalk walk{st};
  for (FunctionNode *f : st.list) walk.depth(f);
  if (walk.used_unfinished) {
    // Depths read while their function was still on the path were partial: once more.
    for (FunctionNode *f : st.list) f->depth_done = false;
    // The old depths are kept, so a cycle now reads first-pass values instead of zero. With a
    // (frame 10) and b (frame 4) calling each other, the first pass gives 14 and 4, the second 28
    // and 18.
    for (FunctionNode *f : st.list) walk.depth(f);
  }
  // Whoever calls a recursive function cannot be bounded either.
  for (bool changed = true; changed;) {
    changed = false;
    for (FunctionNode *f : st.list) {
      if (f->recursive) continue;
      for (FunctionNode *c : st.list)
        if (f->row[c->index] && c->recursive) {
          f->recursive = changed = true;
          break;
        }
    }
  }
}

// ---- Static frames overlaid in the shared areas.

struct OverlayWalk {
  Linker &lk;
  CallGraphState &st;
  long area_size[2] = {0, 0};
  long max_stack = 0;

  void walk(FunctionNode *f, long off0, long off1, long stack) {
    long off[2] = {off0, off1};
    const int a = f->page_zero ? 1 : 0;
    if (f->visited) {
      // A function already placed is walked again when either offset has grown, since its callees
      // may then have to move up too. Otherwise this path adds nothing to the placement and ends
      // here.
      bool again = off[a] > f->visit_offset[a] || off[1 - a] > f->visit_offset[1 - a];
      if (!again) return;
      if (off[a] <= f->visit_offset[a]) off[a] = f->visit_offset[a];  // its own offset stays
    }
    // Reaching a function on the current path with a larger offset means its static frame would be
    // needed twice at once, which is an error, reported once per function. A function with its
    // frame on the stack may recurse without this error, but the walk still has to stop.
    if (f->on_path) {
      if (!f->stack_frame && !f->reported) {
        report_error(lk, nullptr, "function %.*s is recursive\n", int(f->name.size()), f->name.c_str());
        f->reported = true;
      }
      return;
    }
    f->visited = true;
    f->visit_offset[0] = off[0];
    f->visit_offset[1] = off[1];
    if (f->stack_frame) {
      stack += f->frame;
    } else {
      // The frame starts at the largest offset seen so far and never moves down; callees begin
      // right after its last byte.
      f->depth = std::max(f->depth, off[a]);
      off[a] = f->depth + f->frame;
      area_size[a] = std::max(area_size[a], off[a]);
    }
    max_stack = std::max(max_stack, stack);
    f->stack_depth = std::max(f->stack_depth, stack);
    f->on_path = true;
    for (FunctionNode *c : st.list)
      if (f->row[c->index]) walk(c, off[0], off[1], stack + stack_call_cost(lk, c));
    f->on_path = false;
  }
};

long interrupt_entry_cost(const Linker &lk) { return lk.facts->interrupt_entry; }

// The last matching segment wins. write_stack_usage picks its segments by the same rule, so the
// addresses it prints belong to the segment used here.
Segment *last_with(Linker &lk, uint32_t flag) {
  Segment *found = nullptr;
  for (auto &s : lk.segments)
    if (s->has(flag)) found = s.get();
  return found;
}

// Lays out the static frames in the shared segments and defines their symbols. The segments must
// exist and be empty beforehand, because their contents are decided here alone; afterwards they
// are marked as holding data, so a second run on the same segments would be refused.
bool overlay_static_frames(Linker &lk, CallGraphState &st) {
  const int errors_before = lk.errors;
  Segment *standard = last_with(lk, kSegShared);
  Segment *zero = last_with(lk, kSegPageZeroShared);
  if (!standard && !zero) {
    report_error(lk, nullptr, "can't locate shared segment\n");
    return false;
  }
  if ((standard && standard->has(kSegHasData)) || (zero && zero->has(kSegHasData))) {
    report_error(lk, nullptr, "shared segment not empty\n");
    return false;
  }
  if (standard) standard->attributes |= kAttrBss;
  if (zero) zero->attributes |= kAttrBss;

  OverlayWalk w{lk, st};
  for (FunctionNode *f : st.list)
    if (!f->called && !f->t_name && !f->interrupt) w.walk(f, 0, 0, f->stack_frame ? 0 : 0);
  // Taken before the interrupt roots are walked, so each of them starts from the stack of the main
  // program and not from that of an earlier interrupt root.
  const long main_stack = w.max_stack;
  // An interrupt can strike while main-program frames are live, so its frames start after
  // everything placed so far. The area sizes are read anew for each root, which puts a later
  // interrupt root behind the earlier ones as well.
  for (FunctionNode *f : st.list)
    if (!f->called && !f->t_name && f->interrupt)
      w.walk(f, w.area_size[0], w.area_size[1], main_stack + (f->stack_frame ? 0 : interrupt_entry_cost(lk)));

  bool need[2] = {false, false};
  for (FunctionNode *f : st.list)
    if (!f->stack_frame && f->frame_symbol) need[f->page_zero ? 1 : 0] = true;
  // When one kind of shared segment is absent, the other stands in for it. That works for a single
  // kind of frame; if both kinds are needed, both segments must exist, or two layouts that each
  // start at offset 0 would collide.
  Segment *area_segment[2] = {standard ? standard : zero, zero ? zero : standard};
  if (need[0] && need[1] && (!standard || !zero)) {
    report_error(lk, nullptr, standard ? "missing page zero shared segment\n" : "missing standard shared segment\n");
    return false;
  }
  for (FunctionNode *f : st.list) {
    if (f->stack_frame || !f->frame_symbol) continue;
    Segment *seg = area_segment[f->page_zero ? 1 : 0];
    Symbol *sym = f->frame_symbol;
    sym->flags |= kSymDefined | kSymPublic;
    sym->definer = "linker";
    sym->segment = seg->number;
    sym->section = nullptr;
    // The symbol points N bytes into the frame. With depth 6, N 3 and M 2 the frame covers offsets
    // 6 to 10 and the symbol is at 9.
    sym->value = uint32_t(f->depth + f->n);
  }
  for (int a = 0; a < 2; ++a) {
    if (!need[a] || !area_segment[a]) continue;
    area_segment[a]->size += uint32_t(w.area_size[a]);
    area_segment[a]->flags |= kSegHasData;
  }
  // Recursion errors from the walk do not stop the layout, so they are turned into a failure here.
  return lk.errors == errors_before;
}

}  // namespace

// Returns false if this analysis reported an error. The state is replaced at the start, so
// lk.call_graph is set even on failure.
bool analyse_call_graph(Linker &lk) {
  lk.call_graph = std::make_shared<CallGraphState>();
  CallGraphState &st = *lk.call_graph;
  Graph g{lk, st, {}};
  const int errors_before = lk.errors;

  // 1. +dep edges remove or add call records.
  std::vector<const CallRecordEntry *> records;
  std::vector<CallRecordEntry> added;
  // The records list keeps pointers into this vector, so it must not reallocate. Each edge adds at
  // most one entry, which makes this capacity sufficient.
  added.reserve(lk.dep_edges.size());
  for (const CallRecordEntry &r : lk.call_records) records.push_back(&r);
  // Edges apply in order, each seeing the effect of those before it. Removal drops all records
  // with exactly this text; adding does nothing if the text is already there.
  for (const DepEdge &e : lk.dep_edges) {
    if (e.remove) {
      records.erase(std::remove_if(records.begin(), records.end(),
                                   [&](const CallRecordEntry *r) { return r->text == e.text; }),
                    records.end());
    } else if (std::none_of(records.begin(), records.end(), [&](const CallRecordEntry *r) { return r->text == e.text; })) {
      added.push_back(CallRecordEntry{0, e.text, "", 0});
      records.push_back(&added.back());
    }
  }

  // 2. Nodes and edges.
  struct Edge {
    FunctionNode *caller, *callee;  // callee null: a call through pointers
  };
  std::vector<Edge> edges;
  int static_count = 0;
  for (const CallRecordEntry *r : records) {
    const std::string &text = r->text;
    if (text.size() <= 1) continue;
    long n = 0, m = 0;
    char sep = 0;
    std::string name;
    if (parse_frame(text, &n, &m, &sep, &name)) {
      const bool is_static = is_static_label(name);
      // The two-character suffix is cut so that "f.L" lands on node "f", the name call records
      // use.
      FunctionNode *f = g.node(is_static ? name.substr(0, name.size() - 2) : name);
      f->module = r->module_name;
      f->has_frame_record = true;
      f->frame = n + m;
      f->n = n;
      f->tail_target = false;
      if (sep == ';') f->interrupt = true;
      // Second-stack functions count as interrupts too, so later code that separates the two must
      // test second_stack first.
      if (sep == ':') f->interrupt = f->second_stack = true;
      if (!is_static) {
        f->stack_frame = true;
      } else {
        ++static_count;
        const bool saved = lk.lookup_only;
        // The symbol is used below without a null check, so the lookup must run with lookup_only
        // off. The previous setting is restored because other code shares the flag.
        lk.lookup_only = false;
        f->frame_symbol = find_symbol(lk, name);
        lk.lookup_only = saved;
        // A frame nobody refers to takes no room in the overlay; its label still gets a value.
        if (f->frame_symbol->users.empty()) f->frame = 0;
        if (f->frame_symbol->flags & kSymZpage) f->page_zero = true;
      }
      continue;
    }
    // The remaining forms are ":f" for a function whose address is taken, "f" or "f:" for a call
    // through a pointer, "f:g" for a call, and "f:g.J" for a tail call to g.
    size_t colon = text.find(':');
    if (colon == 0) {
      g.node(text.substr(1))->address_taken = true;
      continue;
    }
    FunctionNode *caller = g.node(colon == std::string::npos ? text : text.substr(0, colon));
    std::string callee_name = colon == std::string::npos ? "" : text.substr(colon + 1);
    if (callee_name.empty()) {
      caller->pointer_calls = true;
      edges.push_back({caller, nullptr});
      continue;
    }
    bool tail = ends_with(callee_name, ".J");
    if (tail) callee_name.resize(callee_name.size() - 2);
    FunctionNode *callee = g.node(callee_name);
    // Calls from a .T function do not count here, so a function called from nowhere else remains a
    // root.
    if (!caller->t_name) callee->called = true;
    // Provisional: a later frame record clears the mark, and so does an outgoing call in step 5.
    // What stays marked is left out of the listing and tree.
    if (tail && !callee->has_frame_record) callee->tail_target = true;
    edges.push_back({caller, callee});
  }
  st.static_frames = static_count;

  // 3. Indexes; the unknown-function check of the processors whose call records name labels.
  const size_t count = st.nodes.size();
  for (auto &n : st.nodes) {
    // Rows are sized once all nodes exist; a node created later would have an index beyond the end
    // of the rows.
    n->row.assign(count, 0);
    st.list.push_back(n.get());
  }
  if (lk.facts->call_labels && !lk.opt.cd) {
    // With lookup_only on, a null result from find_symbol stands for an unknown name.
    const bool saved = lk.lookup_only;
    lk.lookup_only = true;
    for (FunctionNode *f : st.list) {
      const std::string &s = f->name;
      if (ends_with(s, ".T") || ends_with(s, ".J") || f->t_name || f->tail_target || (!s.empty() && s[0] == 'L') ||
          is_runtime_routine(s) || find_symbol(lk, s))
        continue;
      report_error(lk, nullptr, "unknown function %.*s in .dcall\n", int(s.size()), s.c_str());
    }
    lk.lookup_only = saved;
  }

  // 4. Callers before callees.
  auto position = [&](FunctionNode *f) {
    return size_t(std::find(st.list.begin(), st.list.end(), f) - st.list.begin());
  };
  // A cycle can never be put in order, so the number of passes is limited to the node count
  // instead of waiting for a pass without moves.
  for (size_t pass = 0; pass < count; ++pass) {
    bool moved = false;
    for (const Edge &e : edges) {
      if (!e.callee) continue;
      size_t pc = position(e.caller), pe = position(e.callee);
      if (pe >= pc) continue;
      st.list.erase(st.list.begin() + long(pe));
      // The caller's position is looked up again because the erase shifted it. For the list b, x,
      // a and the edge a to b, erasing b leaves a at 1, and b goes in at 2.
      st.list.insert(st.list.begin() + long(position(e.caller)) + 1, e.callee);
      moved = true;
    }
    if (!moved) break;
  }

  // 5. Rows.
  for (const Edge &e : edges) {
    e.caller->tail_target = false;
    if (e.callee) {
      e.caller->row[e.callee->index] = kCallDirect;
      continue;
    }
    // The target of a pointer call is unknown, so it is linked to each address-taken function not
    // declared as an interrupt. This must precede step 6, which sets the interrupt flag on
    // ordinary callees too.
    for (FunctionNode *f : st.list)
      if (f->address_taken && !f->interrupt) {
        e.caller->row[f->index] = kCallPointer;
        f->called = true;
      }
  }

  // 6. Interrupt context reaches everything an interrupt root calls.
  for (bool changed = true; changed;) {
    changed = false;
    for (FunctionNode *f : st.list) {
      if (!f->interrupt) continue;
      for (FunctionNode *c : st.list)
        if (f->row[c->index] && !c->interrupt) c->interrupt = changed = true;
    }
  }

  // 7. A static frame used from both sides of an interrupt would be overwritten.
  if (static_count) {
    for (bool changed = true; changed;) {
      changed = false;
      for (FunctionNode *f : st.list) {
        if (!f->interrupt || f->reentrant) continue;
        for (FunctionNode *c : st.list) {
          // Only two kinds of caller make f reentrant: one outside interrupt context, or one
          // already found reentrant. The mark therefore travels down the calls until a round
          // changes nothing. The error is limited to static frames that occupy bytes.
          if (!c->row[f->index] || (c->interrupt && !c->reentrant) || c->t_name) continue;
          f->reentrant = changed = true;
          if (!f->stack_frame && f->frame) {
            report_error(lk, nullptr, "function %.*s is reentrant\n", int(f->name.size()), f->name.c_str());
          }
          break;
        }
      }
    }
  }

  if (lk.errors != errors_before) return false;
  if (!static_count) {
    compute_stack_depths(st);
    return true;
  }
  return overlay_static_frames(lk, st);
}

// Gives the frame label of a dropped record a definition, absolute zero, unless it already has
// one. From "3,2,f.L" it takes "f.L", the text after the last separator; text not ending in ".L"
// or "$L" is ignored.
void removed_frame(Linker &lk, const std::string &text, const LinkSection *section) {
  if (text.size() < 2) return;
  char c = text[text.size() - 2];
  if (!((c == '.' || c == '$') && text.back() == 'L')) return;
  size_t cut = text.find_last_of(",;:");
  if (cut == std::string::npos) return;
  const bool saved = lk.lookup_only;
  lk.lookup_only = false;
  Symbol *sym = find_symbol(lk, text.substr(cut + 1));
  lk.lookup_only = saved;
  if (sym->defined()) return;
  sym->flags |= kSymDefined | kSymAbs;
  sym->definer = "linker";
  sym->section = section;
  sym->segment = 0;
  sym->value = 0;
}

// ---- Map sections.

void write_heading(std::FILE *out, const char *title, int before, int after) {
  static const char dashes[] = "------------------------------";
  int len = int(std::strlen(title));
  // Centres the title around column 35, with an odd length shifted one further left: the 11
  // letters of "Stack usage" give an indent of 29.
  int indent = 35 - len / 2 - (len & 1);
  for (int i = 0; i < before; ++i) std::fputc('\n', out);
  int dash_len = std::min<int>(len, int(sizeof dashes - 1));
  std::fprintf(out, "%*s%.*s\n", indent, "", dash_len, dashes);
  std::fprintf(out, "%*s%.*s\n", indent, "", len, title);
  std::fprintf(out, "%*s%.*s\n", indent, "", dash_len, dashes);
  for (int i = 0; i < after; ++i) std::fputc('\n', out);
}

namespace {

bool is_member_module(const std::string &module) { return !module.empty() && module[0] == '('; }

// Expects a member name in the form "(lib)member" and returns "lib"; without a closing parenthesis
// the whole name comes back.
std::string library_of(const std::string &module) {
  size_t close = module.find(')');
  return close == std::string::npos ? module : module.substr(1, close - 1);
}

// Objects before library members, then module name, then function name (a prefix first).
bool listing_order(const FunctionNode *a, const FunctionNode *b) {
  bool ma = is_member_module(a->module), mb = is_member_module(b->module);
  if (ma != mb) return !ma;
  if (a->module != b->module) return a->module < b->module;
  return a->name < b->name;
}

// Writes the module line when the module changes. The line belongs to the module's first
// function: when that one is left out of the listing, the module goes without a line.
struct ModuleLines {
  std::FILE *map;
  std::string previous;
  bool first = true;
  // Must be called in listing order, also for functions that are not printed, since it compares
  // with the previous module. Successive members of one library share a single heading.
  void before(const std::string &module, bool write) {
    if (!first && module == previous) return;
    if (!write) {
      previous = module;
      first = false;
      return;
    }
    const bool member = is_member_module(module);
    const bool same_library = !first && member && is_member_module(previous) && library_of(previous) == library_of(module);
    if (!same_library) {
      if (member) {
        std::string lib = library_of(module);
        std::fprintf(map, "\n%.*s:\n", int(lib.size()), lib.c_str());
      } else {
        std::fprintf(map, "\n%s:\n", module.c_str());
      }
    }
    previous = module;
    first = false;
  }
};

// Names starting with 'c' are left out of the printed rows, the column width and the root maxima
// of the stack report.
bool listed(const FunctionNode *f) { return f->name.empty() || f->name[0] != 'c'; }

}  // namespace

// Prints one of two reports, depending on whether static frames exist, and regroups st.list for
// the call tree that follows.
void write_stack_usage(Linker &lk, std::FILE *map) {
  if (!lk.call_graph) return;
  CallGraphState &st = *lk.call_graph;
  std::vector<FunctionNode *> with_frame, without_frame;
  st.t_list.clear();
  for (FunctionNode *f : st.list) {
    if (f->has_frame_record) with_frame.push_back(f);
    else if (f->t_name) st.t_list.push_back(f);
    else without_frame.push_back(f);
  }
  std::stable_sort(with_frame.begin(), with_frame.end(), listing_order);

  size_t width = 0;
  for (FunctionNode *f : with_frame)
    if (!f->module.empty() && !f->tail_target && listed(f)) width = std::max(width, f->name.size());

  ModuleLines lines{map, {}, true};
  if (!st.static_frames) {
    write_heading(map, "Stack usage", 2, 1);
    long main_root = 0, interrupt_root = 0, second_root = 0;
    for (FunctionNode *f : with_frame) {
      if (f->module.empty() || f->tail_target) continue;
      lines.before(f->module, listed(f));
      if (!listed(f)) continue;
      const char *mark = f->called ? " " : f->second_stack ? "<" : ">";
      long depth = f->depth ? f->depth : f->frame;
      std::fprintf(map, "%-*.*s  %s ", int(width), int(f->name.size()), f->name.c_str(), mark);
      std::fprintf(map, f->recursive ? "%4ld   (%ld) *** Recursive ***" : "%4ld   (%ld)", depth, f->frame);
      if (f->pointer_calls) std::fputs(" *** pointer() ***", map);
      std::fputc('\n', map);
      if (f->called) continue;
      if (f->second_stack) second_root = std::max(second_root, f->depth);
      else if (f->interrupt) interrupt_root = std::max(interrupt_root, f->depth);
      else main_root = std::max(main_root, f->depth);
    }
    // Assumes the deepest interrupt root strikes at the deepest point of the main program: a main
    // depth of 40 with interrupt roots of 12 and 20 gives 60. The second stack is reported
    // separately.
    long total = main_root + interrupt_root;
    if (second_root > 0) {
      if (lk.facts->split_stack_report)
        std::fprintf(map, "\nStack size:\n   s12x:  %3ld\n   xgate: %3ld\n", total, second_root);
      else
        std::fprintf(map, "\nStack size: %ld + %ld\n", total, second_root);
    } else {
      std::fprintf(map, "\nStack size: %ld\n", total);
    }
    st.list = with_frame;  // functions without frame record stay out of the call tree
    return;
  }

  write_heading(map, "Shared areas", 2, 1);
  Segment *standard = nullptr, *zero = nullptr;
  for (auto &s : lk.segments) {
    if (s->has(kSegShared)) standard = s.get();
    if (s->has(kSegPageZeroShared)) zero = s.get();
  }
  for (FunctionNode *f : with_frame) {
    if (!f->frame || f->module.empty() || f->tail_target) continue;
    lines.before(f->module, listed(f));
    if (!listed(f)) continue;
    std::fprintf(map, "%-*.*s %s   ", int(width), int(f->name.size()), f->name.c_str(), f->called ? " " : ">");
    if (f->stack_frame) {
      std::fprintf(map, "on stack (%ld)\n", f->frame);
      continue;
    }
    const Segment *seg = f->page_zero ? (zero ? zero : standard) : (standard ? standard : zero);
    // Same offsets as in the overlay, now based on the segment's physical start: start 0x100,
    // depth 6 and frame 5 print 00000106-0000010a. Empty frames were skipped above, so the end
    // never precedes the start.
    unsigned long first = (seg ? seg->physical_start : 0) + f->depth;
    std::fprintf(map, "%08lx-%08lx (%ld,%ld) [%ld]\n", first, first + f->frame - 1, f->n, f->frame - f->n,
                 long(f->frame_symbol ? f->frame_symbol->reference_count : 0));
  }
  long stack = 0;
  for (FunctionNode *f : st.list) stack = std::max(stack, f->stack_depth);
  std::fprintf(map, "\nStack size: %ld\n", stack);
  without_frame.insert(without_frame.end(), with_frame.begin(), with_frame.end());
  st.list = without_frame;
}

namespace {

// Prints the graph depth first with numbered entries. A function's calls are expanded once; later
// mentions refer to the number of that entry.
struct TreeWriter {
  Linker &lk;
  CallGraphState &st;
  std::FILE *map;
  int next_number = 1;

  // Returns true when it printed an entry.
  bool entry(FunctionNode *f, int depth, uint8_t kind) {
    if (is_runtime_routine(f->name) || f->tail_target) return false;
    const int number = next_number++;
    std::fprintf(map, "%4d %s ", number, depth == 0 && !f->called ? ">" : " ");
    for (int i = 1; i < depth; ++i) std::fputs("   | ", map);
    if (depth > 0) std::fputs("   + ", map);
    const int len = int(f->name.size());
    if (kind & kCallPointer) std::fprintf(map, "(%.*s)", len, f->name.c_str());
    else if (kind & kCallThroughT) std::fprintf(map, "[%.*s]", len, f->name.c_str());
    else std::fprintf(map, "%.*s", len, f->name.c_str());
    if (f->printed) {
      std::fprintf(map, " --> %ld\n", long(f->line_number));
      if (depth == 0) std::fputc('\n', map);
      return true;
    }
    // Calls through pointers or .T functions are not expanded, nor are entries whose indented line
    // would pass 256 characters. The function is not marked as printed, so it can still be
    // expanded elsewhere.
    if ((kind & (kCallPointer | kCallThroughT)) || f->name.size() + 5 * size_t(depth) + 5 > 256) {
      std::fputs(" ...\n", map);
      return true;
    }
    if (st.static_frames && !f->stack_frame) std::fprintf(map, ": (%ld,%ld)\n", f->n, f->frame - f->n);
    else std::fprintf(map, ": (%ld)\n", f->frame);
    f->line_number = number;
    // Set before descending, so a recursive call further down finds the mark and prints a
    // reference instead of looping.
    f->printed = true;
    bool any = false;
    for (FunctionNode *c : st.list)
      if (f->row[c->index] && entry(c, depth + 1, f->row[c->index])) any = true;
    if (any) {
      std::fputs("       ", map);
      for (int i = 0; i < depth; ++i) std::fputs("   | ", map);
      std::fputc('\n', map);
    } else if (depth == 0) {
      std::fputc('\n', map);
    }
    return true;
  }
};

}  // namespace

void write_call_tree(Linker &lk, std::FILE *map) {
  if (!lk.call_graph) return;
  CallGraphState &st = *lk.call_graph;
  // Roots come first so that functions are expanded beneath their callers; when the loop below
  // reaches a called function itself, it usually prints just a reference.
  std::stable_sort(st.list.begin(), st.list.end(), [](const FunctionNode *a, const FunctionNode *b) {
    if (a->called != b->called) return !a->called;
    return a->name < b->name;
  });
  // Calls made by a .T function count as calls of the functions that call it.
  for (FunctionNode *t : st.t_list)
    for (auto &caller : st.nodes)
      if (caller->row[t->index])
        for (auto &callee : st.nodes)
          if (t->row[callee->index]) caller->row[callee->index] |= kCallThroughT;
  write_heading(map, "Call tree", 2, 1);
  TreeWriter w{lk, st, map};
  for (FunctionNode *f : st.list) w.entry(f, 0, kCallDirect);
}

}  // namespace kylink
