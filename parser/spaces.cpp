// Memory spaces: '@' modifiers, the default space words of the memory model and of
// `#pragma space`, section switches, and the per-name `#pragma attribute` declarations.
#include "front.h"

unsigned parse_space_modifier(Front &f, unsigned space) {
  Token &t = get_token(f);
  if (t.code == TK_INLINE) return space | SP_INLINE;
  if (t.code != TK_NAME) {
    report(f, "bad space modifier");
    return space;
  }
  symbol_node *m = find_symbol(t.name, f.space_modifiers, nullptr);
  if (!m) {
    if (f.user_space_count >= 8) {
      report(f, "too many space modifiers");
      return space;
    }
    m = new_symbol(f, &f.space_modifiers, t.name, SC_SPACE, nullptr);
    // A new word takes the current bit and the next word the one below it, so 0x80 would be
    // followed by 0x40.
    m->space = f.next_user_bit;
    f.next_user_bit >>= 1;
    ++f.user_space_count;
    f.pending_space_names.push_back(m);
  }
  // The test asks only whether both sides carry a class bit, so naming the same class twice is
  // refused too.
  if ((m->space & SP_CLASS) && (space & SP_CLASS)) {
    report(f, "ambiguous space modifier");
    return space;
  }
  return space | m->space;
}

// The low byte goes to the function table, moved up to bits 8 to 15, and the high byte to the data
// table in place. For 0x0201 functions get 0x0100 and data 0x0200. A zero low byte leaves the
// function table alone, and a value below 256 the data table.
void set_model_spaces(Front &f, int value) {
  if (value & 0xFF) {
    for (unsigned &e : f.function_spaces) e = unsigned(value & 0xFF) << 8;
  }
  if (value >= 256) {
    for (unsigned &e : f.data_spaces) e = unsigned(value) & 0xFF00;
  }
}

static int entry_for_storage(int storage, bool pointer_level) {
  if (pointer_level) return 3;
  switch (storage) {
    case SC_STATIC: return 1;
    case SC_AUTO: case SC_REGISTER: case SC_PARAMETER: return 2;
    default: return 0;
  }
}

// What the declaration says wins. The default supplies class bits when the word has none, and the
// remaining bits when nothing under 0x04FF is set; the two halves are decided separately.
unsigned apply_default_space(Front &f, unsigned space, int storage, int type_code,
                             bool pointer_level, bool is_const) {
  const unsigned *table;
  int entry = entry_for_storage(storage, pointer_level);
  if (type_code == T_FUNCTION) table = f.function_spaces;
  else if (is_const && entry != 2 && !pointer_level) table = f.constant_spaces;
  else table = f.data_spaces;
  unsigned word = table[entry] & 0xFFFF;
  if (!(space & SP_CLASS)) space |= word & SP_CLASS;
  if (!(space & 0x04FF)) space |= word & ~unsigned(SP_CLASS);
  return space & 0xFFFF;
}

// Writes the user space names not announced yet, oldest first.
void write_pending_space_names(Front &f) {
  for (symbol_node *s : f.pending_space_names)
    add_record(f, DataRecord::SpaceName, 0, s->space, s->name->text);
  f.pending_space_names.clear();
}

static unsigned parse_modifiers(Front &f, unsigned word) {
  for (;;) {
    Token &t = get_token(f);
    if (t.code == TK_AT) word = parse_space_modifier(f, word);
    else if (t.code == KW_VOLATILE) word |= SP_VOLATILE;
    else {
      unget_token(f);
      return word;
    }
  }
}

// No default changes until the whole line has been accepted; a malformed line returns false. With
// "extern []" one entry changes, data_spaces[0]; without brackets both tables change, and without
// a storage word all four entries do.
bool pragma_space(Front &f) {
  Token &first = get_token(f);
  int which = -1;  // -1 all, else entry index; 4 = const
  switch (first.code) {
    case KW_EXTERN: which = 0; break;
    case KW_STATIC: which = 1; break;
    case KW_AUTO: which = 2; break;
    case OP_MUL: which = 3; break;
    case KW_CONST: which = 4; break;
    default: unget_token(f);
  }
  bool data = true, function = true, bracket = false;
  Token &b = get_token(f);
  if (b.code == TK_LBRACKET) {
    if (get_token(f).code != TK_RBRACKET) return false;
    function = false;
    bracket = true;
  } else if (b.code == TK_LPAREN) {
    if (get_token(f).code != TK_RPAREN) return false;
    data = false;
    bracket = true;
  } else {
    unget_token(f);
  }
  unsigned word = parse_modifiers(f, 0);
  if (get_token(f).code != TK_SEMI) return false;
  if (which == 4) {
    if (!bracket) {
      for (unsigned &e : f.own_constant_spaces) e = word;
      f.constant_spaces = f.own_constant_spaces;
    } else {
      f.constant_spaces = data ? f.data_spaces : f.function_spaces;
    }
    return true;
  }
  for (int i = 0; i < 4; ++i) {
    if (which >= 0 && i != which) continue;
    if (data) f.data_spaces[i] = word;
    if (function) f.function_spaces[i] = word;
  }
  return true;
}

// Parentheses choose a function section, square brackets or braces a data section, and square
// brackets also set SP_VOLATILE. No record is written before the closing bracket and the semicolon
// have been seen.
bool pragma_section(Front &f) {
  unsigned word = 0;
  bool is_const = false;
  for (;;) {
    Token &t = get_token(f);
    if (t.code == KW_CONST) {
      is_const = true;
      word |= SP_CONST;
    } else if (t.code == TK_AT) {
      word = parse_space_modifier(f, word);
    } else {
      unget_token(f);
      break;
    }
  }
  Token &open = get_token(f);
  int close;
  switch (open.code) {
    case TK_LPAREN: close = TK_RPAREN; break;
    case TK_LBRACKET: close = TK_RBRACKET; break;
    case TK_LBRACE: close = TK_RBRACE; break;
    default: unget_token(f); return false;
  }
  int kind = open.code;
  std::string name;
  Token &n = get_token(f);
  if (n.code == TK_NAME) {
    name = n.name->text;
    if (get_token(f).code != close) return false;
  } else if (n.code != close) {
    return false;
  }
  if (get_token(f).code != TK_SEMI) return false;
  if (kind == TK_LPAREN) {
    word = apply_default_space(f, word, SC_NONE, T_FUNCTION, false, false) | SP_FUNCTION;
  } else {
    word = apply_default_space(f, word, SC_NONE, T_INT, false, is_const);
    if (kind == TK_LBRACKET) word |= SP_VOLATILE;
  }
  write_pending_space_names(f);
  // Objects still pending have to be written before the section record, or they would land in the
  // new section.
  if (kind == TK_LBRACKET && !is_const) check_unit_end(f, 0);
  if (is_const) {
    add_record(f, DataRecord::PoolObject, 0, 0, "constant pool");
    // Each name has its own heap string, so the pointer kept in constant_section stays valid when
    // the vector grows.
    f.section_names.push_back(std::make_unique<std::string>(name));
    f.constant_section = name.empty() ? nullptr : f.section_names.back().get();
  }
  add_record(f, DataRecord::Section, 0, word, name);
  return true;
}

// Returns true even after reporting an error; false means that the closing semicolon was missing.
bool pragma_attribute(Front &f) {
  Declaration d;
  if (!parse_decl_specifiers(f, d, ALLOW_ALL)) {
    report(f, "invalid #pragma attribute syntax");
    return true;
  }
  parse_declarator(f, d);
  if (!d.name) {
    report(f, "missing #pragma attribute name");
    return true;
  }
  if (get_token(f).code != TK_SEMI) return false;
  for (const AttributeEntry &a : f.attributes) {
    if (a.name == d.name) {
      report_name(f, "duplicate #pragma attribute name %.*s", d.name);
      return true;
    }
  }
  // The attribute has to come before the name's declaration, because it is applied when that
  // declaration is checked.
  if (find_symbol(d.name, f.globals, nullptr)) {
    report_name(f, "redeclared #pragma attribute name %.*s", d.name);
    return true;
  }
  f.attributes.push_back(AttributeEntry{d.name, d.storage, d.type, d.space, d.flags});
  return true;
}

static bool compare_levels(Front &f, const type_node *entry, type_node *decl, const Name *name,
                           bool quiet);

static bool compare_parameters(Front &f, const type_node *entry, type_node *decl, const Name *name,
                               bool quiet) {
  if (!(entry->extra & TX_PROTOTYPE)) return true;
  if (!(decl->extra & TX_PROTOTYPE)) {
    if (!quiet) report(f, "missing prototype for #pragma attribute usage");
    return false;
  }
  const symbol_node *a = entry->params;
  symbol_node *b = decl->params;
  for (; a && b; a = a->next, b = b->next) {
    if (!compare_levels(f, a->type, b->type, name, quiet)) return false;
  }
  // The lists are walked in step, so a node left on either side means that the parameter counts
  // differ.
  if (a || b) {
    if (!quiet) report_name(f, "argument mismatch in #pragma attribute for %.*s", name);
    return false;
  }
  return true;
}

// Walks both type chains level by level from the outside. Two types that are not array, pointer or
// function end the walk as a match without being compared, so an entry for int* accepts a char*. A
// null on one side alone is a mismatch.
static bool compare_levels(Front &f, const type_node *entry, type_node *decl, const Name *name,
                           bool quiet) {
  while (entry && decl) {
    if (entry->code == T_ARRAY || decl->code == T_ARRAY) {
      if (entry->code != decl->code) break;
    } else if (entry->code == T_POINTER || decl->code == T_POINTER) {
      if (entry->code != decl->code) break;
      if ((entry->space & SP_CLASS) && (decl->space & SP_CLASS) &&
          pointer_class(entry->space) != pointer_class(decl->space)) {
        if (!quiet) report_name(f, "pointer space conflict with #pragma attribute for %.*s", name);
        return false;
      }
      // The comparison also edits the declaration: the entry's space bits are merged into each
      // matching pointer level, and stay there if a deeper level fails.
      decl->space |= entry->space;
    } else if (entry->code == T_FUNCTION || decl->code == T_FUNCTION) {
      if (entry->code != decl->code) break;
      if (!compare_parameters(f, entry, decl, name, quiet)) return false;
    } else {
      return true;
    }
    entry = entry->subtype;
    decl = decl->subtype;
  }
  if (!entry && !decl) return true;
  if (!quiet) report_name(f, "type mismatch with #pragma attribute for %.*s", name);
  return false;
}

void check_pragma_attribute(Front &f, symbol_node *s) {
  for (const AttributeEntry &a : f.attributes) {
    if (a.name != s->name) continue;
    bool quiet = s->storage == SC_STATIC;
    if (quiet) return;  // a static declaration keeps its own word
    if ((a.space & SP_CLASS) && (s->space & SP_CLASS) &&
        (a.space & SP_CLASS) != (s->space & SP_CLASS)) {
      report_name(f, "space conflict with #pragma attribute for %.*s", s->name);
      return;
    }
    if (compare_levels(f, a.type, s->type, s->name, quiet)) s->space |= a.space;
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// Entries for the pragma handler: each reads the rest of the pragma line as a token list.

static bool run_pragma(ParserState &ps, PpToken *tokens, bool (*handler)(Front &)) {
  Front &f = *ps.front;
  set_token_source(f, tokens);
  bool ok = handler(f);
  // The token source is put back whether or not the handler accepted the line.
  restore_token_source(f);
  return ok;
}

bool front_pragma_space(ParserState &ps, PpToken *tokens) { return run_pragma(ps, tokens, pragma_space); }
bool front_pragma_section(ParserState &ps, PpToken *tokens) {
  return run_pragma(ps, tokens, pragma_section);
}
bool front_pragma_attribute(ParserState &ps, PpToken *tokens) {
  return run_pragma(ps, tokens, pragma_attribute);
}
