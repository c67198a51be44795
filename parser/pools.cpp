// Node pools of the front end and its link to the rest of the parser: the front-end record,
// messages through the parser's reporting operation, position copies, and the recycling pools
// of types and expression nodes.
#include <cstdio>
#include <cstring>
#include <string>

#include "front.h"

static void init_basic(type_node &t, int code) {
  t = type_node{};
  t.code = code;
}

void init_front(Front &f, ParserState *ps) {
  f.ps = ps;
  if (ps) {
    const ParserOptions &o = ps->opt;
    f.opt.c99 = o.c99;
    f.opt.cc = o.cc;
    f.opt.cp = o.cp;
    f.opt.csb = o.csb;
    f.opt.f = o.f;
    f.opt.ku = o.ku;
    f.opt.nc = o.nc;
    f.opt.ne = o.ne;
    f.opt.np = o.np;
    f.opt.p = o.p;
    f.opt.rb = o.rb;
    f.opt.sa = o.sa;
    f.opt.u = o.u;
    f.opt.x = o.x;
    f.opt.xx = o.xx;
    f.opt.an = o.an;
    f.opt.model = o.m;
    f.opt.warning_level = ps->warning_level;
    ps->position = &f.position;
  }
  init_basic(f.t_char, T_CHAR);
  init_basic(f.t_uchar, T_UCHAR);
  init_basic(f.t_short, T_SHORT);
  init_basic(f.t_ushort, T_USHORT);
  init_basic(f.t_int, T_INT);
  init_basic(f.t_uint, T_UINT);
  init_basic(f.t_long, T_LONG);
  init_basic(f.t_ulong, T_ULONG);
  init_basic(f.t_float, T_FLOAT);
  init_basic(f.t_double, T_DOUBLE);
  init_basic(f.t_void, T_VOID);
  f.plain_char = f.opt.u ? &f.t_uchar : &f.t_char;
  if (f.opt.model) set_model_spaces(f, f.opt.model);
}

int error_count(const Front &f) { return f.ps ? f.ps->error_count : 0; }

void report(Front &f, const char *text) {
  if (f.ps) report_text(*f.ps, text);
}

void report_name(Front &f, const char *text, const Name *name) {
  // texts with "%.*s": the name is printed with its length
  std::string out;
  const char *mark = std::strstr(text, "%.*s");
  if (!mark) {
    report(f, text);
    return;
  }
  out.assign(text, mark);
  out += name ? name->text : std::string();
  out += mark + 4;
  if (!f.ps) return;
  // keep the warning marker decision on the format, not on the name
  report_text(*f.ps, out.c_str());
}

void report_char(Front &f, const char *text, int c) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, text, c);
  report(f, buffer);
}

Position *current_position(Front &f) {
  f.positions.push_back(std::make_unique<Position>(f.position));
  return f.positions.back().get();
}

type_node *new_type(Front &f, int code, type_node *subtype) {
  type_node *t = (code & T_PERMANENT) ? f.type_pool.take_permanent() : f.type_pool.take();
  t->code = code & 0xFF;
  t->subtype = subtype;
  return t;
}

void keep_types(Front &f) { f.type_pool.keep(); }
void release_types(Front &f) { f.type_pool.release(); }
void release_tree_nodes(Front &f) { f.tree_pool.release(); }

tree_node *new_tree_node(Front &f, int op) {
  tree_node *n = f.tree_pool.take();
  n->op = op;
  return n;
}

void add_record(Front &f, DataRecord::Kind kind, int size, int64_t value, const std::string &text) {
  DataRecord r{};
  r.kind = kind;
  r.size = size;
  r.value = value;
  r.text = text;
  f.records.push_back(std::move(r));
}
