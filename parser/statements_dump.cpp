// A readable listing of a walked function: one line per statement, indented by nesting, and
// the locals of each block with the storage the layout gave them. Trees print in prefix form:
// leaves as a name (with +offset and "@" for the address form), "#value" for constants.
#include <cstdio>
#include <string>

#include "parser/statements.h"

namespace {

// Turns a walked function into text for reading. dump_function writes a header line and hands the
// body to dump_statement, which appends one line per statement to a shared output string and
// recurses into nested bodies one level deeper. Expressions on those lines come from dump_tree,
// which builds and returns its own string. The name tables translate numeric codes for both. Trees
// and statements are taken as const, so a dump can be placed between passes without changing what
// the next one sees.
struct KindName {
  int kind;
  const char *name;
};

constexpr KindName kind_names[] = {
    {ST_EXPRESSION, "expr"}, {ST_BLOCK_WITH_END, "block-end"}, {ST_BLOCK, "block"},
    {ST_REGISTER_LOAD, "regload"}, {ST_ASM, "asm"}, {ST_BREAK, "break"}, {ST_CONTINUE, "continue"},
    {ST_DO, "do"}, {ST_FOR, "for"}, {ST_GOTO, "goto"}, {ST_IF, "if"}, {ST_RETURN, "return"},
    {ST_SWITCH, "switch"}, {ST_WHILE, "while"}, {ST_UNROLLED, "unrolled"},
};

struct OpName {
  int op;
  const char *name;
};

// Two spellings occur twice: "*" is both OP_DEREF and OP_MUL, "&" both OP_ADDR and OP_AND. The
// operand count tells them apart in the output: (* p) against (* a b).
constexpr OpName op_names[] = {
    {OP_COMMA, ","}, {OP_COND, "?:"}, {OP_POSTINC, "post++"}, {OP_POSTDEC, "post--"},
    {OP_ARG, "arg"}, {OP_CAST, "cast"}, {OP_CALL, "call"}, {OP_NEG, "neg"}, {OP_DEREF, "*"},
    {OP_ADDR, "&"}, {OP_NOT, "!"}, {OP_COMPL, "~"}, {OP_DIV, "/"}, {OP_MOD, "%"}, {OP_SHL, "<<"},
    {OP_SHR, ">>"}, {OP_XOR, "^"}, {OP_OR, "|"}, {OP_LT, "<"}, {OP_GE, ">="}, {OP_GT, ">"},
    {OP_LE, "<="}, {OP_EQ, "=="}, {OP_NE, "!="}, {OP_ADD_ASSIGN, "+="}, {OP_SUB_ASSIGN, "-="},
    {OP_MUL_ASSIGN, "*="}, {OP_DIV_ASSIGN, "/="}, {OP_MOD_ASSIGN, "%="}, {OP_SHL_ASSIGN, "<<="},
    {OP_SHR_ASSIGN, ">>="}, {OP_AND_ASSIGN, "&="}, {OP_XOR_ASSIGN, "^="}, {OP_OR_ASSIGN, "|="},
    {OP_ANDAND, "&&"}, {OP_OROR, "||"}, {OP_ASSIGN, "="}, {OP_ADD, "+"}, {OP_SUB, "-"},
    {OP_MUL, "*"}, {OP_AND, "&"},
};

const char *kind_name(int kind) {
  for (const KindName &k : kind_names)
    if (k.kind == kind) return k.name;
  // A code missing from the table prints as "?", so an unlisted kind still gets its line.
  return "?";
}

const char *op_name(int op) {
  for (const OpName &o : op_names)
    if (o.op == op) return o.name;
  return "?";
}

struct StorageName {
  int storage;
  const char *name;
};

constexpr StorageName storage_names[] = {
    {SC_AUTO, "auto"}, {SC_REGISTER, "reg"}, {SC_EXTERN, "extern"}, {SC_STATIC, "static"},
    {SC_TYPEDEF, "typedef"}, {SC_PARAMETER, "param"}, {SC_REGISTER_PARAMETER, "regparam"},
    {SC_REG_COPY, "regcopy"}, {SC_PARAMETER_ALIAS, "alias"}, {SC_ENUMERATOR, "enum"},
};

const char *storage_name(int storage) {
  for (const StorageName &s : storage_names)
    if (s.storage == storage) return s.name;
  return "?";
}

// Gives no 0x prefix, so 0x41 prints as "41".
std::string hex(unsigned v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", v);
  return b;
}

// Declared ahead because dump_list and dump_statement call each other.
void dump_statement(std::string &out, const statement_node *s, int depth);

// Only this loop follows the next chain. dump_statement prints the single statement it is given,
// so a chain passed straight to it would lose everything after the first.
void dump_list(std::string &out, const statement_node *s, int depth) {
  for (; s; s = s->next) dump_statement(out, s, depth);
}

void dump_statement(std::string &out, const statement_node *s, int depth) {
  if (!s) return;
  out.append(size_t(depth) * 2, ' ');
  out += kind_name(s->kind);
  if (s->label) out.append(" L").append(std::to_string(s->label));
  if (s->flags) out.append(" f").append(hex(s->flags));
  if (s->kind == ST_GOTO) {
    // A goto finds its destination through the data of its target symbol or, without one, through
    // its own body pointer. That body is a jump destination, not a nested statement, so it is not
    // dumped below; following a backward jump there could recurse forever.
    const statement_node *to = s->target ? static_cast<const statement_node *>(s->target->data) : s->body;
    out.append(" ->L").append(std::to_string(to ? to->label : 0));
  }
  if (s->kind == ST_FOR && s->first) out.append(" first=").append(dump_tree(s->first));
  if (s->expr) out.append(" ").append(dump_tree(s->expr));
  if (s->kind == ST_FOR && s->step) out.append(" step=").append(dump_tree(s->step));
  if (s->kind == ST_SWITCH) {
    out += " cases";
    // Each case prints its value or "default", then the label it jumps to when case_target finds a
    // statement, as in " cases 1:L4 default:L5".
    for (const symbol_node *c = s->cases; c; c = c->next) {
      if (c->storage == KW_DEFAULT)
        out += " default";
      else
        out.append(" ").append(std::to_string(c->value));
      if (case_target(c)) out.append(":L").append(std::to_string(case_target(c)->label));
    }
  }
  if (s->kind == ST_REGISTER_LOAD && s->target) out.append(" into=reg").append(std::to_string(s->target->space));
  out += '\n';
  // Locals get a line of their own, indented like the block's statements and placed before them.
  if (s->kind == ST_BLOCK && s->locals) {
    out.append(size_t(depth + 1) * 2, ' ');
    out += "locals";
    for (const symbol_node *l = s->locals; l; l = l->next) {
      out += ' ';
      out += l->name ? l->name->text : "?";
      out += ':';
      // Without storage there is no place to show, so the use count is skipped as well.
      if (l->flags & SF_NO_STORAGE) {
        out += "none";
        continue;
      }
      out += storage_name(l->storage);
      // The place comes from a different field per class: space is the register number, value the
      // position of an auto or parameter. A register local with space 3 and five uses prints
      // "reg3/u5"; an auto with value 4 and two uses prints "auto4/u2".
      if (l->storage == SC_REGISTER || l->storage == SC_REGISTER_PARAMETER) out += std::to_string(l->space);
      else if (l->storage == SC_AUTO || l->storage == SC_PARAMETER) out += std::to_string(l->value);
      out.append("/u").append(std::to_string(l->use_count));
    }
    out += '\n';
  }
  switch (s->kind) {
    case ST_BLOCK:
      dump_list(out, s->body, depth + 1);
      break;
    case ST_IF:
      dump_statement(out, s->body, depth + 1);
      // The else line sits at the depth of the if itself, not of its branches.
      if (s->other) {
        out.append(size_t(depth) * 2, ' ');
        out += "else\n";
        dump_statement(out, s->other, depth + 1);
      }
      break;
    case ST_BLOCK_WITH_END:
    case ST_DO:
    case ST_FOR:
    case ST_WHILE:
    case ST_SWITCH:
    case ST_UNROLLED:
      dump_statement(out, s->body, depth + 1);
      break;
    default:
      break;
  }
}

}  // namespace

// Recurses over the operands. An OP_ADD of type code 0x31 over an object x and the constant 2,
// both of that type, prints "(+:31 x:31 #2:31)".
std::string dump_tree(const tree_node *e) {
  if (!e) return "null";
  if (e->op == OP_LEAF) {
    std::string t;
    if (e->type) t.append(":").append(hex(unsigned(e->type->code)));
    if (e->sym) {
      std::string name = e->sym->name ? e->sym->name->text : "?";
      if (!(e->leaf_flags & LF_OBJECT)) name.insert(name.begin(), '@');
      if (e->value) name.append("+").append(std::to_string(e->value));
      return name + t;
    }
    if (e->pool) return std::string(1, '"').append(e->pool->bytes).append(1, '"').append(t);
    return std::string(1, '#').append(std::to_string(e->value)).append(t);
  }
  std::string out = "(";
  out += op_name(e->op);
  if (e->type) out.append(":").append(hex(unsigned(e->type->code)));
  if (e->node_flags & NF_VARARGS) out += "!varargs";
  if (e->node_flags & NF_TAIL_CALL) out += "!tail";
  if (e->node_flags & NF_TRUE_ON_ENTRY) out += "!entry";
  if (e->left) out.append(" ").append(dump_tree(e->left));
  // A conditional always shows its middle operand, as "null" if absent, while a missing left or
  // right operand is simply left out.
  if (e->op == OP_COND) out.append(" ").append(dump_tree(e->middle));
  if (e->right) out.append(" ").append(dump_tree(e->right));
  return out + ")";
}

std::string dump_function(Front &f, const FunctionState &fn) {
  std::string out = "function ";
  out += fn.function && fn.function->name ? fn.function->name->text : "?";
  out.append(" frame=").append(std::to_string(fn.lowest_offset));
  out.append(" free=").append(hex(fn.function_int_mask));
  // This answer comes from the front end's current state, not from fn, so the dump must run while
  // that state still belongs to the same function.
  out.append(" calls=").append(makes_calls(f) ? "1" : "0");
  out += " params";
  for (const symbol_node *p : fn.params) {
    out += ' ';
    out += p->name ? p->name->text : "?";
    if (p->flags & SF_IN_ARG_REGISTER) out += "(r)";
  }
  out += '\n';
  dump_statement(out, fn.body, 0);
  return out;
}
