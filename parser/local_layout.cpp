// Local layout: the order of a block's locals, register copies of much used addresses, and
// for each local whether it lives in a register, on the stack (with its frame offset) or
// nowhere at all.
#include <algorithm>
#include <vector>

#include "parser/statements.h"

namespace {

const ParserOptions *options(const Front &f) { return f.ps ? &f.ps->opt : nullptr; }
int allocation_mode(const Front &f) { return options(f) ? options(f)->a : 0; }
bool keep_order(const Front &f) { return options(f) && options(f)->s; }

std::vector<symbol_node *> to_vector(symbol_node *list) {
  std::vector<symbol_node *> v;
  for (symbol_node *s = list; s; s = s->next) v.push_back(s);
  return v;
}

symbol_node *to_list(const std::vector<symbol_node *> &v) {
  for (size_t i = 0; i + 1 < v.size(); ++i) v[i]->next = v[i + 1];
  if (!v.empty()) v.back()->next = nullptr;
  return v.empty() ? nullptr : v.front();
}

bool is_function_symbol(const symbol_node *s) { return s->type && s->type->code == T_FUNCTION; }

bool array_of_unfit(const type_node *t) {
  if (!t || t->code != T_ARRAY || !t->subtype) return false;
  int c = t->subtype->code;
  return c == T_ARRAY || c == T_STRUCT || c == T_UNION || c == T_DOUBLE;
}

bool is_parameter_class(int storage) {
  return storage == SC_PARAMETER || storage == SC_REGISTER_PARAMETER;
}

bool declared_register(const symbol_node *s) { return s->storage == SC_REGISTER; }

bool local_candidate(const symbol_node *s) {
  if (s->flags & SF_REG_COPY || is_function_symbol(s)) return false;
  if (s->storage == SC_EXTERN || s->storage == SC_STATIC) return s->type && !array_of_unfit(s->type) &&
                                                                 s->type->code != T_STRUCT &&
                                                                 s->type->code != T_UNION;
  return s->storage == SC_AUTO && s->type && s->type->code == T_ARRAY && !array_of_unfit(s->type);
}

bool global_candidate(const symbol_node *s) {
  switch (s->storage) {
    case SC_TYPEDEF: case SC_ENUMERATOR: case SC_TAG: case SC_SPACE: case SC_MEMBER: return false;
  }
  if (is_function_symbol(s) || (s->flags & SF_IMPLICIT) || (s->space & SP_INLINE)) return false;
  if (!s->type || s->type->code == T_STRUCT || s->type->code == T_UNION) return false;
  if (array_of_unfit(s->type)) return false;
  if (s->name && s->name->text == "_asm") return false;
  return true;
}

}  // namespace

void order_locals(Front &f, statement_node *block) {
  std::vector<symbol_node *> all = to_vector(block->locals);
  std::vector<symbol_node *> registers, rest;
  bool register_first = !(allocation_mode(f) & 0x1);
  for (symbol_node *s : all) {
    if (register_first && declared_register(s)) registers.push_back(s);
    else rest.push_back(s);
  }
  std::reverse(registers.begin(), registers.end());  // the first declared first
  // a stable sort keeps list order among equal counts, as exchanging neighbours would
  if (!keep_order(f))
    std::stable_sort(rest.begin(), rest.end(),
                     [](const symbol_node *a, const symbol_node *b) { return a->use_count > b->use_count; });
  registers.insert(registers.end(), rest.begin(), rest.end());
  block->locals = to_list(registers);
}

void choose_register_copies(Front &f, FunctionState &fn, statement_node *block) {
  if (!makes_calls(f) || (allocation_mode(f) & 0x4)) return;
  // Candidates in search order (the block's locals, then the file-scope symbols); the most
  // used first, the first found winning ties: one stable sort replaces seven searches.
  std::vector<symbol_node *> candidates;
  for (symbol_node *s = block->locals; s; s = s->next)
    if (local_candidate(s) && s->use_count >= 6) candidates.push_back(s);
  for (symbol_node *g : fn.used_globals)
    if (!g->reg_copy && global_candidate(g) && g->use_count >= 6) candidates.push_back(g);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const symbol_node *a, const symbol_node *b) { return a->use_count > b->use_count; });
  if (candidates.size() > 7) candidates.resize(7);
  if (candidates.empty()) return;

  std::vector<symbol_node *> locals = to_vector(block->locals);
  bool register_first = !(allocation_mode(f) & 0x1);
  for (symbol_node *c : candidates) {
    symbol_node *copy = new_symbol(f, nullptr, intern_name(f, "reg", 3), SC_REG_COPY,
                                   pointer_to(f, c->type, c->space));
    copy->flags |= uint32_t(SF_REG_COPY) | uint32_t(SF_USED) | uint32_t(SF_DECLARED);
    copy->reg_copy = c;
    c->reg_copy = copy;
    copy->use_count = c->use_count;
    // before the first local used less than the candidate (register locals stay ahead; a
    // local whose count moved to its copy is passed over)
    size_t at = 0;
    for (; at < locals.size(); ++at) {
      symbol_node *l = locals[at];
      if (register_first && declared_register(l)) continue;
      if (l->reg_copy && !(l->flags & SF_REG_COPY)) continue;
      if (l->use_count < copy->use_count) break;
    }
    locals.insert(locals.begin() + long(at), copy);
    c->use_count = 0;
  }
  block->locals = to_list(locals);
}

void layout_block_locals(Front &f, FunctionState &fn, statement_node *block) {
  if (block->locals) order_locals(f, block);
  choose_register_copies(f, fn, block);
  int mode = allocation_mode(f);
  std::vector<symbol_node *> aliases;
  for (symbol_node *v = block->locals; v; v = v->next) {
    if (v->flags & SF_ALLOCATED) continue;
    v->flags |= SF_ALLOCATED;
    if (v->storage == SC_TYPEDEF || v->storage == SC_ENUMERATOR) continue;
    // unused: no storage and nothing else
    if (!(v->flags & (uint32_t(SF_USED) | uint32_t(SF_IN_ARG_REGISTER))) || (v->flags & SF_INLINE_ARGUMENT)) {
      if (v->storage == SC_AUTO || v->storage == SC_REGISTER) v->storage = SC_EXTERN;
      v->flags |= SF_NO_STORAGE;
      continue;
    }
    if (v->storage == SC_PARAMETER_ALIAS) {
      aliases.push_back(v);
      continue;
    }
    if (v->storage == SC_REGISTER) {
      if (assign_local_register(f, fn, v)) continue;
      v->storage = SC_AUTO;
    } else if (v->storage == SC_AUTO) {
      if (!(mode & 0x2) && !(v->flags & SF_ADDRESS_TAKEN) && assign_local_register(f, fn, v)) continue;
    } else if (v->storage == SC_PARAMETER) {
      if (!(mode & 0x2) && !(v->flags & SF_ADDRESS_TAKEN)) keep_parameter_in_register(f, fn, block, v);
      continue;
    } else if (v->storage == SC_REGISTER_PARAMETER) {
      continue;
    } else if (v->storage == SC_REG_COPY) {
      symbol_node *copied = v->reg_copy;
      if (register_copy_possible(fn) && assign_local_register(f, fn, v)) {
        load_register_copy(f, fn, block, v);
      } else {
        if (copied) copied->reg_copy = nullptr;
        v->reg_copy = nullptr;
        v->flags |= SF_NO_STORAGE;
      }
      continue;
    }
    if (v->storage == SC_AUTO) {
      fn.frame_offset -= int32_t(size_of_type(f, v->type));
      fn.frame_offset = align_offset(fn.frame_offset, v->type);
      v->value = fn.frame_offset;
    } else if (v->storage == SC_EXTERN) {
      // the file-scope declaration carries the external record
      symbol_node *g = find_global(f, v->name);
      if (!g) {
        g = new_symbol(f, &f.globals, v->name, SC_EXTERN, v->type);
        enter_global(g);
        keep_types(f);  // the declaration outlives the function, and so does its type
        g->flags |= SF_FILE_SCOPE;
        g->space = v->space;
      }
      g->flags |= SF_USED;
    } else if (v->storage == SC_STATIC && !is_function_symbol(v) && !(v->flags & SF_WRITTEN)) {
      write_pending_space_names(f);
      add_record(f, DataRecord::ObjectStart, 0, v->label, v->name ? v->name->text : "");
      // Defined under the same local label, alignment and space its uses name.
      f.records.back().sym = v;
      add_record(f, DataRecord::Zeros, int(size_of_type(f, v->type)));
      add_record(f, DataRecord::ObjectEnd);
      v->flags |= SF_WRITTEN;
    }
  }
  for (symbol_node *a : aliases) {
    // An alias links to its host: a parameter, or a local whose life never overlaps its own
    // (slot sharing). The host's place is decided by now (same block, or an enclosing one),
    // and the alias takes it: register and register code, or frame offset.
    symbol_node *p = a->reg_copy;
    if (!p) continue;
    // From here on it is no register copy: its reads are of the place itself.
    a->reg_copy = nullptr;
    if (p->storage == SC_REGISTER_PARAMETER) {
      a->storage = SC_REGISTER;
      a->value = 0;
    } else if (p->storage == SC_PARAMETER) {
      a->storage = p->storage;
      a->value = p->value;
      a->flags |= (p->flags & SF_IN_ARG_REGISTER) | SF_FROM_PARAMETER;
    } else if (p->storage == SC_REGISTER || p->storage == SC_AUTO) {
      a->storage = p->storage;
      a->value = p->value;
    } else {
      // a host without a place of its own (none was needed): the alias is laid out alone
      a->storage = SC_AUTO;
      fn.frame_offset -= int32_t(size_of_type(f, a->type));
      fn.frame_offset = align_offset(fn.frame_offset, a->type);
      a->value = fn.frame_offset;
      continue;
    }
    a->space = p->space;
  }
  fn.lowest_offset = std::min(fn.lowest_offset, fn.frame_offset);
  if (!keep_order(f)) {
    std::vector<symbol_node *> all = to_vector(block->locals), locals, params;
    for (symbol_node *s : all) (is_parameter_class(s->storage) ? params : locals).push_back(s);
    std::stable_sort(params.begin(), params.end(),
                     [](const symbol_node *a, const symbol_node *b) { return a->value > b->value; });
    locals.insert(locals.end(), params.begin(), params.end());
    block->locals = to_list(locals);
  }
}
