// Declarations: specifiers, structure, union and enumeration definitions with member layout
// and bit-field packing, declarators with their parameter lists, the '@' absolute-address
// form, and the external declarations of a translation unit with the redeclaration rules.
#include <cstring>

#include "front.h"
#include "parser/statements.h"
#include "parser/writer.h"

namespace {

// Each specifier keyword owns one bit, so the words of a declaration can come in any order and
// still give one number to look up: `unsigned long int` and `long int unsigned` both give 0x0080 |
// 0x0008 | 0x0004 = 0x008C. parse_external_declaration tests the S_TAG value as the literal
// 0x0800, so the two must stay equal.
enum : unsigned {
  S_CHAR = 0x0001, S_SHORT = 0x0002, S_INT = 0x0004, S_LONG = 0x0008, S_FLOAT = 0x0010,
  S_DOUBLE = 0x0020, S_SIGNED = 0x0040, S_UNSIGNED = 0x0080, S_CONST = 0x0100,
  S_VOLATILE = 0x0200, S_VOID = 0x0400, S_TAG = 0x0800, S_TYPEDEF = 0x1000,
  S_LONGLONG = 0x2000, S_LONG3 = 0x4000,
};

struct SpecifierRow {
  unsigned bits;
  int type;  // 0 plain char, -1 tag or typedef type, else a type code
};

// Every valid combination of type specifiers (qualifiers removed) and the type it names.
constexpr SpecifierRow specifier_table[] = {
    {S_CHAR, 0},
    {S_SIGNED | S_CHAR, T_CHAR},
    {S_UNSIGNED | S_CHAR, T_UCHAR},
    {S_SHORT, T_SHORT}, {S_SIGNED | S_SHORT, T_SHORT}, {S_SHORT | S_INT, T_SHORT},
    {S_SIGNED | S_SHORT | S_INT, T_SHORT},
    {S_UNSIGNED | S_SHORT, T_USHORT}, {S_UNSIGNED | S_SHORT | S_INT, T_USHORT},
    {S_INT, T_INT}, {S_SIGNED | S_INT, T_INT}, {S_SIGNED, T_INT},
    {S_UNSIGNED | S_INT, T_UINT}, {S_UNSIGNED, T_UINT},
    {S_LONG, T_LONG}, {S_SIGNED | S_LONG, T_LONG}, {S_LONG | S_INT, T_LONG},
    {S_SIGNED | S_LONG | S_INT, T_LONG},
    {S_UNSIGNED | S_LONG, T_ULONG}, {S_UNSIGNED | S_LONG | S_INT, T_ULONG},
    {S_LONG | S_LONGLONG, T_LONG}, {S_SIGNED | S_LONG | S_LONGLONG, T_LONG},
    {S_LONG | S_LONGLONG | S_INT, T_LONG}, {S_SIGNED | S_LONG | S_LONGLONG | S_INT, T_LONG},
    {S_UNSIGNED | S_LONG | S_LONGLONG, T_ULONG},
    {S_UNSIGNED | S_LONG | S_LONGLONG | S_INT, T_ULONG},
    {S_FLOAT, T_FLOAT},
    {S_DOUBLE, T_DOUBLE}, {S_LONG | S_DOUBLE, T_DOUBLE},
    {S_VOID, T_VOID},
    {S_TAG, -1},
    {S_TYPEDEF, -1},
};

struct KeywordBit {
  int keyword;
  unsigned bit;
};

constexpr KeywordBit type_keywords[] = {
    {KW_CHAR, S_CHAR},     {KW_SHORT, S_SHORT},   {KW_INT, S_INT},        {KW_LONG, S_LONG},
    {KW_FLOAT, S_FLOAT},   {KW_DOUBLE, S_DOUBLE}, {KW_SIGNED, S_SIGNED},  {KW_UNSIGNED, S_UNSIGNED},
    {KW_CONST, S_CONST},   {KW_VOLATILE, S_VOLATILE}, {KW_VOID, S_VOID},
};

// These token codes are stored unchanged as the storage class and later compared with the SC_
// constants, so both sets must agree. The inline token is not listed because it is recognised only
// at file level.
constexpr int storage_keywords[] = {KW_AUTO, KW_REGISTER, KW_STATIC, KW_EXTERN, KW_TYPEDEF};

// Returns 0 for a token outside the table, which callers use as "not a simple type keyword".
// struct, union, enum and typedef names need their own parsing and are tested separately.
unsigned keyword_bit(int code) {
  for (const KeywordBit &k : type_keywords)
    if (k.keyword == code) return k.bit;
  return 0;
}

bool is_storage_keyword(int code) {
  for (int k : storage_keywords)
    if (k == code) return true;
  return false;
}

// The file-level lookup runs only when no local symbol has the name. A local variable called T
// therefore hides a global typedef T, and the result is null even though the typedef exists.
symbol_node *typedef_named(Front &f, const Name *name) {
  symbol_node *s = find_symbol(name, f.locals, nullptr);
  if (!s) s = find_global(f, name);
  return s && s->storage == SC_TYPEDEF ? s : nullptr;
}

// Decides whether a storage class fits the place described by the ALLOW_ bits. A structure member
// matches none of the listed cases, so extern, static, typedef, inline, auto and register are all
// refused there unless ALLOW_ALL is set. inline also needs the c99 option.
bool storage_allowed(Front &f, int storage, unsigned allowed) {
  if (allowed & ALLOW_ALL) return true;
  switch (storage) {
    case SC_EXTERN: case SC_STATIC: case SC_TYPEDEF:
      return allowed & (ALLOW_FILE | ALLOW_BLOCK);
    case SC_INLINE:
      return (allowed & ALLOW_FILE) && f.opt.c99;
    case SC_AUTO:
      return allowed & ALLOW_BLOCK;
    case SC_REGISTER:
      return allowed & (ALLOW_PARAM | ALLOW_BLOCK);
  }
  return true;
}

}  // namespace

// The front end's own node for a basic type code; void for any other code.
type_node *basic_type(Front &f, int code) {
  switch (code) {
    case T_CHAR: return &f.t_char;
    case T_UCHAR: return &f.t_uchar;
    case T_SHORT: return &f.t_short;
    case T_USHORT: return &f.t_ushort;
    case T_INT: return &f.t_int;
    case T_UINT: return &f.t_uint;
    case T_LONG: return &f.t_long;
    case T_ULONG: return &f.t_ulong;
    case T_FLOAT: return &f.t_float;
    case T_DOUBLE: return &f.t_double;
    default: return &f.t_void;
  }
}

// Looks at the given token without reading further. Storage keywords are not counted, so a caller
// that accepts `register int a` or the like must also ask is_storage_keyword.
bool is_type_start(Front &f, const Token &t) {
  if (keyword_bit(t.code) || t.code == KW_STRUCT || t.code == KW_UNION || t.code == KW_ENUM ||
      t.code == TK_AT)
    return true;
  if (t.code == TK_NAME) return typedef_named(f, t.name) != nullptr;
  return false;
}

// Collects specifiers until a token cannot continue them, pushes that token back, and then maps
// the collected bits to a type. d.type is set on every path, even after an error. The result only
// says whether something was read, so a caller can tell `const x` (true, implicit int) from a bare
// `x` (false, implicit int).
int parse_decl_specifiers(Front &f, Declaration &d, unsigned allowed) {
  unsigned bits = 0;
  bool any = false;
  bool storage_given = false;
  type_node *tag_type = nullptr;
  for (;;) {
    Token &t = get_token(f);
    if (t.code == TK_AT) {
      d.space = parse_space_modifier(f, d.space);
      any = true;
      continue;
    }
    // Where ALLOW_FILE is absent the inline token falls through every test below and simply ends
    // the specifier list.
    if (is_storage_keyword(t.code) || (t.code == TK_INLINE && (allowed & ALLOW_FILE))) {
      any = true;
      int sc = t.code == TK_INLINE ? SC_INLINE : t.code;
      if (!storage_given) {
        d.storage = sc;
        storage_given = true;
      } else if (sc == SC_INLINE && d.storage == SC_STATIC) {
        // static followed by inline is held as SC_INLINE for now. parse_external_declaration turns
        // it back into static and adds SP_INLINE once it knows that the declarator is a function.
        d.storage = SC_INLINE;
      } else {
        report(f, "invalid storage class");
      }
      continue;
    }
    if (unsigned bit = keyword_bit(t.code)) {
      any = true;
      // A repeated long is counted rather than refused. `long long int` gives 0x0008 | 0x2000 |
      // 0x0004 = 0x200C, which has a row naming T_LONG; a third long adds S_LONG3, which appears
      // in no row, so the lookup at the end reports it.
      if (bit == S_LONG && (bits & S_LONG)) {
        bit = (bits & S_LONGLONG) ? S_LONG3 : S_LONGLONG;
      } else if (bits & bit) {
        report(f, "repeated type specification");
        continue;
      }
      // Qualifiers go into the bit set, where a repeat within this declaration is caught above,
      // and also into d.space, which travels with the type. The test here catches the other
      // repeat, where the typedef already supplied the qualifier; c99 permits that.
      if (bit == S_CONST) {
        if ((d.space & SP_CONST) && d.typedef_type && !f.opt.c99)
          report(f, "repeated qualifier specification");
        d.space |= SP_CONST;
      }
      if (bit == S_VOLATILE) {
        if ((d.space & SP_VOLATILE) && d.typedef_type && !f.opt.c99)
          report(f, "repeated qualifier specification");
        d.space |= SP_VOLATILE;
      }
      if (bit == S_SIGNED) d.flags |= SF_EXPLICIT_SIGNED;
      bits |= bit;
      continue;
    }
    if (t.code == KW_STRUCT || t.code == KW_UNION || t.code == KW_ENUM) {
      any = true;
      if (bits & S_TAG) report(f, "repeated type specification");
      bits |= S_TAG;
      // The modifiers gathered so far are handed over because parse_struct_body reads SP_PACKED
      // from them while it places the members. One written after the closing brace comes too late
      // to change the layout.
      tag_type = parse_tag_type(f, t.code, d.space);
      continue;
    }
    // A name can be a typedef only while no type specifier has been seen. After `typedef int T;`,
    // the T in `unsigned T;` is thus left for the declarator as the name being declared, and so is
    // the second T in `T T;`.
    if (t.code == TK_NAME && !(bits & ~(S_CONST | S_VOLATILE))) {
      if (symbol_node *td = typedef_named(f, t.name)) {
        any = true;
        bits |= S_TYPEDEF;
        tag_type = td->type;
        unsigned q = td->space & (SP_CONST | SP_VOLATILE);
        if ((q & d.space & (SP_CONST | SP_VOLATILE)) && !f.opt.c99)
          report(f, "repeated qualifier specification");
        // The typedef's space bits are merged in, so its qualifiers and modifiers apply as if they
        // had been written out here.
        d.space |= td->space;
        d.flags |= td->flags & SF_EXPLICIT_SIGNED;
        d.typedef_type = true;
        td->flags |= SF_USED;
        continue;
      }
    }
    unget_token(f);
    break;
  }
  // The check waits until the list is complete because static followed by inline changes the
  // class. A refused class becomes SC_NONE, so later code handles the declaration as if none had
  // been written.
  if (storage_given && !storage_allowed(f, d.storage, allowed)) {
    report(f, (allowed & ALLOW_MEMBER) ? "unexpected storage class" : "illegal storage class");
    d.storage = SC_NONE;
  }
  d.specifiers = bits;
  unsigned type_bits = bits & ~(S_CONST | S_VOLATILE);
  if (type_bits == 0) {
    d.type = &f.t_int;
    d.implicit_int = true;
    return any;
  }
  // The match is exact, not a subset test: `short double` gives 0x0022, equals no row, and falls
  // out of the loop to the error with int as the substitute type.
  for (const SpecifierRow &r : specifier_table) {
    if (r.bits != type_bits) continue;
    if (r.type == 0) d.type = f.plain_char;
    else if (r.type == -1) d.type = tag_type ? tag_type : &f.t_int;
    else d.type = basic_type(f, r.type);
    return any;
  }
  report(f, "illegal type specification");
  d.type = &f.t_int;
  return any;
}

// ---------------------------------------------------------------------------------------------
// Declarators

static void parse_parameter_list(Front &f, type_node *ft);

// One `(...)` or `[...]` that follows a declarator. They are collected first and applied later,
// because the type must be built from the last suffix back to the first.
struct Suffix {
  int kind;  // TK_LPAREN function, TK_LBRACKET array
  // Set for a function suffix, with its parameters already parsed and its return type still open;
  // null for an array.
  type_node *function = nullptr;
  // Zero stands for `[]` and also for a dimension that was refused or could not be evaluated.
  uint32_t count = 0;
};

// True for a structure that ends in an array without a size, or in another such structure. Its
// size does not cover that tail, so apply_suffixes refuses arrays of it under c99.
static bool flexible_struct(const type_node *t) {
  return t && (t->code == T_STRUCT || t->code == T_UNION) && t->flexible;
}

// Applies the declarator suffixes read left to right (innermost type last).
static type_node *apply_suffixes(Front &f, type_node *type, std::vector<Suffix> &suffixes,
                                 Declaration &d) {
  // For `int a[2][3]` the list holds 2, 3. Going backwards, int is first wrapped as an array of 3
  // and that as an array of 2, giving two rows of three. A forward walk would swap the dimensions.
  for (size_t i = suffixes.size(); i-- > 0;) {
    Suffix &s = suffixes[i];
    if (s.kind == TK_LPAREN) {
      if (type->code == T_FUNCTION || type->code == T_ARRAY) {
        report(f, "invalid function return type");
      }
      s.function->subtype = type;
      type = s.function;
      d.space |= SP_FUNCTION;
    } else {
      if (type->code == T_FUNCTION) report(f, "invalid array type");
      if (f.opt.c99 && flexible_struct(type)) report(f, "invalid flexible array combination");
      type_node *a = new_type(f, T_ARRAY, type);
      a->count = s.count;
      if (s.count && type->code != T_FUNCTION) {
        // a size that does not fit the target's 32 bits is not a size
        uint64_t element = 0;
        // A structure without members yet, or an inner array without a count, has no size to ask
        // for. The element size then stays 0 and the product passes the limit check.
        if ((type->code != T_STRUCT && type->code != T_UNION) || type->members)
          if (type->code != T_ARRAY || type->count) element = size_of_type(f, type);
        // The product is formed in 64 bits so that it cannot wrap before the test. For `char
        // a[70000][70000]` the row is 70000 bytes and the whole 4900000000, above 4294967295, so
        // it is reported and the outer count becomes 1.
        if (uint64_t(s.count) * element > 0xFFFFFFFFull) {
          report(f, "invalid array dimension");
          a->count = 1;
        }
      }
      type = a;
    }
  }
  return type;
}

// Parses one declarator level and calls itself for a parenthesised one. d.type enters as the type
// built so far and leaves as the complete type. The order is prefix stars, then the name or nested
// declarator, then suffixes. The result is nonzero when a declarator was recognised, which does
// not mean it had a name.
static int declarator_inner(Front &f, Declaration &d, bool *saw_pointer) {
  NestingGuard guard(f, "declaration too complex");
  if (!guard.ok) return 0;
  // pointer levels
  for (;;) {
    Token &t = get_token(f);
    if (t.code != OP_MUL) {
      unget_token(f);
      break;
    }
    *saw_pointer = true;
    // The current space describes what is pointed to, so it moves into the pointer type and a
    // fresh set starts for the pointer itself. In `const char *p` the const stays with the char;
    // in `char *const p` it is read after the star and ends up in d.space for p.
    d.type = pointer_to(f, d.type, d.space);
    unsigned next = 0;
    for (;;) {
      Token &q = get_token(f);
      if (q.code == TK_AT) {
        next = parse_space_modifier(f, next);
      } else if (q.code == KW_CONST || q.code == KW_VOLATILE) {
        unsigned bit = q.code == KW_CONST ? SP_CONST : SP_VOLATILE;
        if ((next & bit) && !f.opt.c99) report(f, "repeated qualifier specification");
        next |= bit;
      } else {
        unget_token(f);
        break;
      }
    }
    d.space = next;
  }
  bool found = false;
  type_node *hole = nullptr;
  Declaration inner;
  Token &t = get_token(f);
  if (t.code == TK_LPAREN) {
    // One more token decides what the parenthesis means. A star, another parenthesis, a space
    // modifier or an ordinary name opens a nested declarator. Everything else, including a typedef
    // name, is taken as a parameter list, so both tokens are pushed back for the suffix loop.
    Token &n = get_token(f);
    bool nested = n.code == OP_MUL || n.code == TK_LPAREN || n.code == TK_AT ||
                  (n.code == TK_NAME && !typedef_named(f, n.name));
    unget_token(f);
    if (nested) {
      // The nested part is read before the suffixes that follow it, so its base type is not known
      // yet. An empty type node stands in for it. For `int (*f)(int)` the inner call builds
      // pointer to hole, and the hole is replaced after the outer `(int)` has been read.
      hole = new_type(f, 0, nullptr);
      inner.type = hole;
      inner.space = d.space;
      bool inner_pointer = false;
      found = declarator_inner(f, inner, &inner_pointer) != 0;
      expect_token(f, TK_RPAREN);
      found = true;
    } else {
      unget_token(f);  // '(' starts a function suffix of an abstract declarator
    }
  } else if (t.code == TK_NAME) {
    d.name = t.name;
    found = true;
  } else {
    unget_token(f);
    Token &n = get_token(f);
    unget_token(f);
    // A declarator without a name, such as the `*` of a parameter `char *`, counts as found when a
    // pointer is followed by `)` or `[`.
    if (*saw_pointer && (n.code == TK_RPAREN || n.code == TK_LBRACKET)) found = true;
  }
  std::vector<Suffix> suffixes;
  for (;;) {
    Token &s = get_token(f);
    if (s.code == TK_LPAREN) {
      Suffix sf;
      sf.kind = TK_LPAREN;
      sf.function = new_type(f, T_FUNCTION, nullptr);
      parse_parameter_list(f, sf.function);
      expect_token(f, TK_RPAREN);
      suffixes.push_back(sf);
      found = found || *saw_pointer;
    } else if (s.code == TK_LBRACKET) {
      Suffix sf;
      sf.kind = TK_LBRACKET;
      Token &close = get_token(f);
      if (close.code != TK_RBRACKET) {
        unget_token(f);
        int32_t dim = 0;
        if (eval_constant_expression(f, &dim, 0)) {
          // Zero and negative sizes are reported and then stored as 0, the same value as `[]`, so
          // the type can still be built.
          if (dim < 1) {
            report(f, "invalid array dimension");
            dim = 0;
          }
          sf.count = uint32_t(dim);
        }
        expect_token(f, TK_RBRACKET);
      }
      suffixes.push_back(sf);
    } else {
      unget_token(f);
      break;
    }
  }
  d.type = apply_suffixes(f, d.type, suffixes, d);
  // Fills the hole. If the nested declarator added no level, it takes the outer type directly;
  // otherwise the walk finds the node whose subtype is the hole and links the outer type there.
  // For `int (*f)(int)` the result is pointer to function returning int.
  if (hole) {
    // the nested declarator wraps what the outer suffixes built
    type_node *p = inner.type;
    if (p == hole) {
      inner.type = d.type;
    } else {
      while (p && p->subtype != hole) p = p->subtype;
      if (p) p->subtype = d.type;
    }
    // The nested pointer was created while its target was still the hole, so it could not know
    // that it points to a function. It is marked now that the target is known.
    if (d.type->code == T_FUNCTION) {
      for (type_node *q = inner.type; q && q != d.type; q = q->subtype)
        if (q->subtype == d.type && q->code == T_POINTER) q->space |= SP_FUNCTION;
    }
    d.type = inner.type;
    // The name and the object's own space belong to the nested declarator. SP_FUNCTION is then set
    // afresh from the final type: f in `int (*f)(int)` is a pointer variable, so the bit is
    // cleared for it.
    d.name = inner.name;
    d.space = inner.space;
    if (d.type->code == T_FUNCTION) d.space |= SP_FUNCTION;
    else d.space &= ~unsigned(SP_FUNCTION);
  }
  return found;
}

// Gives every pointer level its default space for the type it points to.
static void default_pointer_spaces(Front &f, type_node *t) {
  // Follows the subtype chain one level at a time and enters parameter types by recursion. It
  // stops at a structure, union or enumeration, whose subtype is not a declarator level but a
  // flexible member's type or the underlying integer type. The step limit bounds the walk.
  for (int guard = 0; t && guard < 1000; t = t->subtype, ++guard) {
    if (t->code == T_POINTER && t->subtype) {
      int code = t->subtype->code == T_FUNCTION ? T_FUNCTION : t->subtype->code;
      if (code == T_FUNCTION) t->space |= SP_FUNCTION;
      t->space = apply_default_space(f, t->space, SC_NONE, code, true, false);
    }
    if (t->code == T_FUNCTION) {
      for (symbol_node *p = t->params; p; p = p->next) default_pointer_spaces(f, p->type);
    }
    if (t->code == T_STRUCT || t->code == T_UNION || t->code == T_ENUM) break;
  }
}

// Default spaces depend on what each pointer points to, so they are applied only after the whole
// declarator is built and its holes are filled. Since a nameless declarator can also return
// nonzero, callers that need a name must test d.name too.
int parse_declarator(Front &f, Declaration &d) {
  bool saw_pointer = false;
  int found = declarator_inner(f, d, &saw_pointer);
  default_pointer_spaces(f, d.type);
  return found;
}

// Turns a parameter's declared type into the type actually passed. `int a[5]` becomes a pointer to
// int and loses its count, with the space written on the array now describing the elements. A
// function becomes a pointer to that function, and other types come back unchanged.
static type_node *decay_parameter(Front &f, type_node *t, unsigned space) {
  if (t->code == T_ARRAY) return pointer_to(f, t->subtype, apply_default_space(f, space & 0xC0FF, SC_NONE, t->subtype->code, true, false));
  if (t->code == T_FUNCTION)
    return pointer_to(f, t, apply_default_space(f, SP_FUNCTION, SC_NONE, T_FUNCTION, true, false));
  return t;
}

// Reads what stands between the parentheses; the caller has taken the `(` and expects the `)`. The
// flags record the form: neither for `()`, TX_PROTOTYPE for typed parameters, TX_OLD_STYLE for a
// list of bare names.
static void parse_parameter_list(Front &f, type_node *ft) {
  Token &t = get_token(f);
  unget_token(f);
  if (t.code == TK_RPAREN) return;  // no parameter list: no prototype
  // Tags first declared inside the list go out of scope with it, so the tag chain is put back on
  // both ways out that may have parsed parameters.
  symbol_node *saved_tags = f.tags;
  std::vector<symbol_node *> params;
  // Parameters get no scope chain here. They are kept in the vector and linked into ft->params at
  // the end.
  auto add_param = [&](const Name *name, type_node *type, unsigned space, int storage) {
    symbol_node *p = new_symbol(f, nullptr, name, SC_PARAMETER, type);
    p->space = space;
    if (storage == SC_REGISTER) p->storage = SC_REGISTER;
    params.push_back(p);
    return p;
  };
  // A storage class starts specifiers too: `register int a` opens a prototype (and a class
  // other than register is refused there, not mistaken for an old-style name list).
  if (is_type_start(f, t) || is_storage_keyword(t.code)) {
    ft->extra |= TX_PROTOTYPE;
    bool variadic = false;
    bool first = true;
    for (;;) {
      Token &n = get_token(f);
      if (!first && n.code == TK_ELLIPSIS) {
        variadic = true;
        break;
      }
      unget_token(f);
      Declaration pd;
      if (!parse_decl_specifiers(f, pd, ALLOW_PARAM)) {
        report(f, "bad proto argument type");
      }
      parse_declarator(f, pd);
      if (pd.type->code == T_VOID && !pd.name) {
        if (!first || current_token(f).code == TK_COMMA) report(f, "bad void argument");
        Token &after = get_token(f);
        unget_token(f);
        // `(void)` is stored as a single unnamed void entry. It returns at once, because the code
        // after the loop would otherwise append a second void entry.
        if (first && after.code == TK_RPAREN) {
          add_param(nullptr, pd.type, 0, SC_NONE);
          f.tags = saved_tags;
          ft->params = params[0];
          return;
        }
        if (after.code == TK_COMMA || !first) report(f, "bad void argument");
      }
      if (pd.name) {
        for (symbol_node *p : params) {
          if (p->name == pd.name) {
            report_name(f, "redeclared proto argument %.*s", pd.name);
            break;
          }
        }
      }
      type_node *pt = decay_parameter(f, pd.type, pd.space);
      unsigned space = pd.space;
      if (pd.storage == SC_NONE || pd.storage == SC_REGISTER)
        space = apply_default_space(f, space, SC_PARAMETER, pt->code, false, false);
      add_param(pd.name, pt, space, pd.storage);
      first = false;
      Token &sep = get_token(f);
      if (sep.code != TK_COMMA) {
        unget_token(f);
        break;
      }
    }
    // A nameless void entry closes the list of a prototype with a fixed number of parameters:
    // `(int)` is stored as int, void, while `(int, ...)` is stored as int alone. The missing entry
    // is how a variadic list is told apart, so code that walks the list must keep that difference.
    if (!variadic) add_param(nullptr, &f.t_void, 0, SC_NONE);
  } else {
    ft->extra |= TX_OLD_STYLE;
    for (;;) {
      Token &n = get_token(f);
      if (n.code != TK_NAME) {
        unget_token(f);
        break;
      }
      for (symbol_node *p : params) {
        if (p->name == n.name) {
          report_name(f, "redeclared argument %.*s", n.name);
          break;
        }
      }
      // Old-style names are int until told otherwise. parse_external_declaration replaces the type
      // when it reads the declarations before the body, so in `f(a, b) char a; {` a becomes char
      // and b stays int.
      add_param(n.name, &f.t_int, 0, SC_NONE);
      Token &sep = get_token(f);
      if (sep.code != TK_COMMA) {
        unget_token(f);
        break;
      }
    }
  }
  // Written as i + 1 < size rather than i < size - 1, because size is unsigned and an empty list
  // would make the subtraction wrap.
  for (size_t i = 0; i + 1 < params.size(); ++i) params[i]->next = params[i + 1];
  ft->params = params.empty() ? nullptr : params[0];
  f.tags = saved_tags;
}

// ---------------------------------------------------------------------------------------------
// Structures, unions and enumerations

static void parse_enum_body(Front &f, type_node *et) {
  int32_t value = 0;
  int64_t lo = 0, hi = 0;
  bool first_member = true;
  symbol_node *first = nullptr;
  symbol_node **scope = f.block_depth ? &f.locals : &f.globals;
  for (;;) {
    Token &t = get_token(f);
    if (t.code == TK_RBRACE) {
      if (first_member || !f.opt.c99) report(f, "missing enumeration member");
      break;
    }
    if (t.code != TK_NAME) {
      report(f, "missing enumeration member");
      unget_token(f);
      break;
    }
    const Name *name = t.name;
    if (f.block_depth ? find_symbol(name, *scope, nullptr) : find_global(f, name))
      report_name(f, "redeclared enum member %.*s", name);
    Token &eq = get_token(f);
    if (eq.code == OP_ASSIGN) {
      eval_constant_expression(f, &value, 1);
    } else {
      unget_token(f);
      // One past the largest int has no int value: the member would silently turn negative.
      if (!first_member && value == INT32_MIN) report_name(f, "enum member %.*s overflows int", name);
    }
    symbol_node *s = new_symbol(f, scope, name, SC_ENUMERATOR, et);
    if (!f.block_depth) {
      s->flags |= SF_FILE_SCOPE;
      enter_global(s);
    }
    s->value = value;
    if (!first) first = s;
    if (first_member) {
      lo = hi = value;
    } else {
      lo = std::min<int64_t>(lo, value);
      hi = std::max<int64_t>(hi, value);
    }
    first_member = false;
    // The addition is done unsigned because adding 1 to 2147483647 as int would be undefined. It
    // wraps to INT32_MIN, which the next member without its own value is checked for; a last
    // member equal to 2147483647 is therefore accepted.
    value = int32_t(uint32_t(value) + 1u);
    Token &sep = get_token(f);
    if (sep.code == TK_COMMA) {
      // A comma before the closing brace ends the list quietly under c99. Otherwise the brace is
      // pushed back and the top of the loop reports the missing member.
      Token &n = get_token(f);
      if (n.code == TK_RBRACE && f.opt.c99) break;
      unget_token(f);
      continue;
    }
    if (sep.code == TK_RBRACE) break;
    report(f, "missing } in enum definition");
    unget_token(f);
    break;
  }
  // A null member list means that the enumeration is not yet defined, so an empty body still gets
  // a nameless entry to count as complete.
  et->members = first ? first : new_symbol(f, nullptr, nullptr, SC_ENUMERATOR, et);
  // Without the ne option the smallest type that holds both ends of the range is chosen. Values -1
  // and 200 fail the char test because 200 is above 127, so short is used; 0 to 200 fits unsigned
  // char, and 300 needs unsigned short.
  if (f.opt.ne) {
    et->subtype = &f.t_int;
  } else if (lo < 0) {
    et->subtype = lo >= -128 && hi <= 127 ? &f.t_char : lo >= -32768 && hi <= 32767 ? &f.t_short : &f.t_long;
  } else {
    et->subtype = hi <= 255 ? &f.t_uchar : hi <= 65535 ? &f.t_ushort : &f.t_ulong;
  }
}

namespace {

// Running state while a structure or union body is laid out. Offsets are 64 bits wide so that a
// result above 32 bits can be detected instead of wrapping. While a bit-field unit is open, offset
// does not yet include it; close_unit must run before anything else is placed.
struct Layout {
  bool is_union;
  bool packed;
  uint64_t offset = 0;      // bytes placed so far (structure)
  uint64_t largest = 0;     // union size
  int unit_size = 0;        // open bit-field unit: bytes (0 none)
  int unit_kind = 0;        // its kind (high nibble of the declared type)
  // Byte offset at which the open unit starts. Each bit-field packed into the unit gets this same
  // value.
  uint64_t unit_offset = 0;
  int bits_used = 0;
  // Set by a zero-width bit-field: the next bit-field must start a new unit even if the open one
  // has room.
  bool close_at_next = false;
  std::vector<symbol_node *> members;
};

// Charges the whole unit however few bits are in use: a 4-byte unit opened at 4 with 3 bits used
// moves the offset to 8. It does nothing when no unit is open, so it may be called before each
// ordinary member.
void close_unit(Layout &l) {
  if (l.unit_size) {
    l.offset = l.unit_offset + uint64_t(l.unit_size);
    l.unit_size = 0;
    l.bits_used = 0;
  }
}

// cls is a power of two exponent, not a byte count. With cls 2 the unit is 4, so 5 becomes (5 + 3)
// & ~3 = 8 and 8 stays 8.
uint64_t align_up(uint64_t v, int cls) {
  uint64_t unit = uint64_t(1) << cls;
  return (v + unit - 1) & ~(unit - 1);
}

}  // namespace

// Names are compared by pointer, and a null name does not clash with anything. A duplicate is
// reported and left out of the list, but its bytes remain reserved because the callers have
// already computed its place.
static bool add_member(Front &f, Layout &l, symbol_node *m, const Name *name, bool anonymous) {
  for (symbol_node *o : l.members) {
    if (name && o->name == name) {
      report_name(f, anonymous ? "redefined anonymous member %.*s" : "redefined member %.*s", name);
      return false;
    }
  }
  l.members.push_back(m);
  return true;
}

// Reads the members after the `{` and places each one as it is read. st->members and st->size are
// filled in at the very end, so until then the type counts as incomplete and cannot be embedded in
// itself.
static void parse_struct_body(Front &f, type_node *st, unsigned space) {
  Layout l;
  l.is_union = st->code == T_UNION;
  l.packed = (space & SP_PACKED) != 0;
  bool any_member = false;
  bool flexible_seen = false;
  for (;;) {
    Token &t = get_token(f);
    if (t.code == TK_RBRACE) break;
    if (t.code == TK_END) {
      report(f, "missing } in struct/union definition");
      unget_token(f);
      break;
    }
    unget_token(f);
    Declaration d;
    bool any = parse_decl_specifiers(f, d, ALLOW_MEMBER);
    if (!any) {
      Token &bad = get_token(f);
      // A colon with no type before it is an unnamed int bit-field such as `: 3;`, so it goes on
      // to the declarator loop. Other tokens cannot start a member.
      if (bad.code != TK_COLON) {
        report(f, "missing } in struct/union definition");
        // skip to the end of this body
        unget_token(f);
        f.resync_mode = TK_RBRACE;
        expect_token(f, TK_RBRACE);
        get_token(f);
        break;
      }
      unget_token(f);
    }
    if (d.implicit_int && f.opt.warning_level) report(f, "W5implicit int type in struct/union declaration");
    Token &peek = get_token(f);
    unget_token(f);
    // A structure or union type followed directly by `;` is joined in, whether or not it has a
    // tag. The sa option turns this off.
    if (peek.code == TK_SEMI && (d.type->code == T_STRUCT || d.type->code == T_UNION) && !f.opt.sa) {
      // anonymous member: its members join this one
      get_token(f);
      type_node *inner = d.type;
      if (!inner->members) {
        report(f, "struct/union size unknown");
        continue;
      }
      close_unit(l);
      uint64_t at = l.is_union ? 0 : (l.packed ? l.offset : align_up(l.offset, alignment_class(inner)));
      bool later = false;
      for (symbol_node *im = inner->members; im; im = im->next) {
        symbol_node *m = new_symbol(f, nullptr, im->name, SC_MEMBER, im->type);
        // Each inner member is copied with its offset moved by the place of the inner type: if
        // that starts at 4, a member at 2 inside it lands at 6. The originals are not changed,
        // since the inner type may also be used elsewhere.
        m->value = int32_t(at + uint64_t(im->value));
        m->flags = im->flags;
        if (inner->code == T_UNION && later) m->flags |= SF_SHARED;
        later = true;
        add_member(f, l, m, im->name, true);
      }
      uint64_t size = inner->size;
      if (l.is_union) l.largest = std::max(l.largest, size);
      else l.offset = at + size;
      any_member = true;
      continue;
    }
    for (;;) {
      // Each declarator starts from a fresh copy of the specifiers, so in `int *a, b;` the star
      // applies to a alone.
      Declaration md = d;
      md.name = nullptr;
      parse_declarator(f, md);
      Token &c = get_token(f);
      bool bitfield = c.code == TK_COLON;
      int32_t width = 0;
      if (bitfield) eval_constant_expression(f, &width, 1);
      else unget_token(f);
      if (!md.name && !bitfield) report(f, "missing member name");
      // a member must have a complete type: the structure itself, or one still open, would
      // make the layout refer to itself
      type_node *element = md.type;
      while (element->code == T_ARRAY && element->subtype) element = element->subtype;
      // Only array levels were stripped above, so `struct node *next` inside struct node passes: a
      // pointer needs no complete target. Under c99 an array without a size may also have an
      // unfinished element type, as long as it is not the structure being defined. A refused
      // member becomes int so that layout can go on.
      if ((element->code == T_STRUCT || element->code == T_UNION) &&
          (!element->members || (element->extra & TX_DEFINING)) &&
          !(f.opt.c99 && md.type->code == T_ARRAY && md.type->count == 0 && element != st)) {
        if (element == st) report_name(f, "embedded usage of tag name %.*s", st->tag ? st->tag->name : nullptr);
        else report(f, "struct/union size unknown");
        md.type = &f.t_int;
      }
      if (md.type->code == T_ENUM && !md.type->members) report(f, "incomplete enum type");
      if (md.type->code == T_FUNCTION) report(f, "invalid function member");
      // The flag was set by an earlier member, so reaching another declarator means the flexible
      // member is not last. It is cleared so that one misplaced member gives one message.
      if (flexible_seen) {
        report(f, "invalid flexible array usage");
        flexible_seen = false;
      }
      symbol_node *m = new_symbol(f, nullptr, md.name, SC_MEMBER, md.type);
      m->space = md.space;
      if (bitfield) {
        type_node *bt = base_type(md.type);
        int unit;
        switch (bt->code & 0xF0) {
          case 0x10: unit = 1; break;
          case 0x20: unit = 2; break;
          case 0x30: case 0x40: unit = 4; break;
          default: unit = 0;
        }
        if (unit == 0) {
          report(f, "invalid bitfield type");
          unit = 4;
          bt = &f.t_uint;
        }
        if (f.opt.csb && (md.flags & SF_EXPLICIT_SIGNED))
          report(f, "signed bitfield not supported");
        if (width < 0 || width > unit * 8 || (width == 0 && md.name)) {
          report(f, "invalid bitfield size");
          // A refused width is brought into range to keep the packing sums valid: a negative or
          // named zero width becomes 1, and 40 bits in a 4-byte unit becomes 32.
          width = width < 0 ? 1 : std::min<int32_t>(width ? width : 1, unit * 8);
        }
        if (width == 0) {
          l.close_at_next = true;
        } else {
          // A field joins the open unit only if the kind matches and its bits still fit, so no
          // field straddles two units. In a 1-byte unit, widths 3 and 6 need 9 bits, so the second
          // opens a new unit; widths 3 and 5 share one.
          bool fits = l.unit_size && !l.close_at_next && l.unit_kind == (bt->code & 0xF0) &&
                      l.bits_used + width <= l.unit_size * 8;
          if (!fits) {
            if (!l.is_union) close_unit(l);
            l.unit_size = unit;
            l.unit_kind = bt->code & 0xF0;
            l.bits_used = 0;
            l.close_at_next = false;
            uint64_t at = l.is_union ? 0 : l.offset;
            // The alignment class follows from the unit size: class 1 puts a 2-byte unit on an
            // even offset, class 2 puts a 4-byte unit on a multiple of 4. Packed structures take
            // the next byte as it comes.
            if (unit > 1 && !l.packed) at = align_up(at, unit == 2 ? 1 : 2);
            l.unit_offset = at;
          }
          // Width and position are kept in the type, so each field needs its own node; sharing the
          // declared type would let one field overwrite another's.
          type_node *ft = new_type(f, (bt->code & 0xF0) | 3, nullptr);
          ft->bit_width = width;
          // The rb option fills the unit from the top. In a 4-byte unit with 5 bits used, a 3-bit
          // field gets offset 32 - 5 - 3 = 24, and without the option it gets 5.
          ft->bit_offset = f.opt.rb ? unit * 8 - l.bits_used - width : l.bits_used;
          l.bits_used += width;
          m->type = ft;
          m->value = int32_t(l.unit_offset);
          if (l.is_union) {
            l.largest = std::max<uint64_t>(l.largest, uint64_t(unit));
            // Fields of a union do not share a unit. Dropping it here makes the next field open
            // its own at offset 0.
            l.unit_size = 0;
          }
          // An unnamed field with a width uses up its bits as padding but does not appear in the
          // member list.
          if (md.name) add_member(f, l, m, md.name, false);
          any_member = true;
        }
      } else if (md.name) {
        if (!l.is_union) close_unit(l);
        l.unit_size = l.is_union ? 0 : l.unit_size;
        // A flexible member is an array without a count, or a structure that itself ends in one.
        // It is placed and aligned like other members but adds 0 to the size, and its type is kept
        // in st->subtype.
        bool flexible = f.opt.c99 && ((md.type->code == T_ARRAY && md.type->count == 0) ||
                                      flexible_struct(md.type));
        uint64_t size = 0;
        if (flexible) {
          if (!any_member) report(f, "invalid flexible array usage");
          flexible_seen = true;
          st->flexible = true;
          st->subtype = md.type;
        } else if (md.type->code != T_FUNCTION) {
          size = size_of_type(f, md.type);
        }
        uint64_t at = l.is_union ? 0 : (l.packed ? l.offset : align_up(l.offset, alignment_class(md.type)));
        m->value = int32_t(at);
        if (l.is_union) l.largest = std::max(l.largest, size);
        else l.offset = at + size;
        add_member(f, l, m, md.name, false);
        any_member = true;
      }
      if (l.offset > 0xFFFFFFFFull) {
        report(f, "struct/union size too large");
        // The offset restarts from 0 after the report, so the same overflow is not reported again
        // at each later member.
        l.offset = 0;
      }
      Token &sep = get_token(f);
      if (sep.code == TK_COMMA) continue;
      if (sep.code == TK_SEMI) break;
      unget_token(f);
      report(f, "missing ; in member definition");
      f.resync_mode = TK_SEMI;
      expect_token(f, TK_SEMI);
      break;
    }
  }
  // A body that ends in bit-fields still has a unit open, and its bytes must be counted before the
  // size is taken.
  close_unit(l);
  if (!any_member) report(f, "missing member declaration");
  for (size_t i = 0; i + 1 < l.members.size(); ++i) l.members[i]->next = l.members[i + 1];
  if (!l.members.empty()) l.members.back()->next = nullptr;
  // As with enumerations, a null list means undefined. A body without usable members gets a hidden
  // placeholder so that the type still counts as complete.
  st->members = l.members.empty() ? new_symbol(f, nullptr, nullptr, SC_MEMBER, &f.t_char) : l.members[0];
  if (l.members.empty()) st->members->flags |= SF_HIDDEN;
  uint64_t size = l.is_union ? l.largest : l.offset;
  // The size is rounded up so that the next element of an array is aligned too: 5 bytes with
  // alignment class 2 become 8.
  if (!l.packed) size = align_up(size, alignment_class(st));
  if (size > 0xFFFFFFFFull) {
    report(f, "struct/union size too large");
    size = 0;
  }
  st->size = uint32_t(size);
}

// Handles what follows struct, union or enum: a reference to a tag, a new tag, or a definition
// with or without a tag. The tag is entered before the body is parsed, which lets `struct n {
// struct n *next; }` find itself.
type_node *parse_tag_type(Front &f, int keyword, unsigned space) {
  NestingGuard guard(f, "declaration too complex");
  if (!guard.ok) return &f.t_int;
  int code = keyword == KW_STRUCT ? T_STRUCT : keyword == KW_UNION ? T_UNION : T_ENUM;
  Token &t = get_token(f);
  symbol_node *tag = nullptr;
  type_node *type = nullptr;
  if (t.code == TK_NAME) {
    const Name *name = t.name;
    Token &next = get_token(f);
    bool body = next.code == TK_LBRACE;
    unget_token(f);
    // The chain from f.tags to f.tag_block_start holds the tags of the current block and the rest
    // those outside it. The distinction matters because a body redefines a tag of this block but
    // merely hides an outer one.
    tag = find_symbol(name, f.tags, f.tag_block_start);
    bool current_block = tag != nullptr;
    if (!tag) tag = find_symbol(name, f.tag_block_start, nullptr);
    if (tag && tag->type->code != code) {
      if (current_block) report_name(f, "redefined tag type %.*s", name);
      // Dropping the tag makes the code below create a new one. For an outer tag of another kind
      // this is plain hiding and gives no message.
      tag = nullptr;
    }
    if (tag && body) {
      if (!current_block) tag = nullptr;
      else if (tag->type->members || (tag->type->extra & TX_DEFINING)) {
        // a body inside its own body would make the type contain itself
        report_name(f, "redefined tag name %.*s", name);
        tag = nullptr;
      }
    }
    if (!tag) {
      type = new_type(f, code | T_PERMANENT, nullptr);
      tag = new_symbol(f, &f.tags, name, SC_TAG, type);
      type->tag = tag;
    }
    type = tag->type;
  } else {
    unget_token(f);
    if (t.code != TK_LBRACE) {
      report(f, "incomplete type");
      return &f.t_int;
    }
    type = new_type(f, code | T_PERMANENT, nullptr);
  }
  Token &b = get_token(f);
  if (b.code == TK_LBRACE) {
    // Marks the type as open while its body is read. parse_struct_body uses the flag to refuse it
    // as a member by value, and the lookup above uses it to refuse a second body nested in the
    // first.
    type->extra |= TX_DEFINING;
    if (code == T_ENUM) parse_enum_body(f, type);
    else parse_struct_body(f, type, space);
    type->extra &= ~unsigned(TX_DEFINING);
  } else {
    unget_token(f);
    // A structure without a body may stay incomplete and be used behind a pointer, but an
    // enumeration needs an integer type at once, so int is filled in.
    if (code == T_ENUM && !type->members) {
      if (!f.opt.ne) report(f, "undefined enum type");
      type->subtype = &f.t_int;
    }
  }
  return type;
}

// ---------------------------------------------------------------------------------------------
// External declarations

static int parse_alias_address(Front &f, symbol_node *s) {
  if (s->flags & (SF_USED | SF_WRITTEN)) report_name(f, "redefined alias %.*s", s->name);
  tree_node *e = parse_assignment_expression(f);
  int32_t address = 0;
  if (e && is_int_constant(e)) {
    address = e->value;
  } else if (e && e->op == OP_LEAF && e->sym && e->sym->storage == SC_ALIAS &&
             !(e->leaf_flags & LF_OBJECT)) {
    // Added as unsigned so that an address past the int range wraps instead of overflowing a
    // signed value.
    address = int32_t(uint32_t(e->sym->value) + uint32_t(e->value));
  } else {
    report(f, "bad alias expression");
  }
  s->storage = SC_ALIAS;
  s->value = address;
  s->flags |= SF_WRITTEN;
  add_record(f, DataRecord::Equate, 0, address, s->name ? s->name->text : "");
  // Relies on add_record having appended the equate as the last record; nothing that adds records
  // may come between the two lines.
  f.records.back().sym = s;
  return address;
}

// Two declarations clash only when both name a space class and the classes differ. A declaration
// that names none agrees with the other.
static bool space_classes_conflict(unsigned a, unsigned b) {
  return (a & SP_CLASS) && (b & SP_CLASS) && (a & SP_CLASS) != (b & SP_CLASS);
}

// Parses one declaration at file level, up to its `;` or through a function body. The specifiers
// are read once into base, and each declarator is then parsed, matched against an existing global
// or entered as a new one, and finally given an address, a body or storage.
void parse_external_declaration(Front &f) {
  Declaration base;
  bool any = parse_decl_specifiers(f, base, ALLOW_FILE);
  bool implicit_reported = false;
  bool declarator_seen = false;
  Token &first = get_token(f);
  unget_token(f);
  if (!any && first.code == TK_SEMI) {
    get_token(f);
    return;
  }
  if (first.code == TK_SEMI) {
    get_token(f);
    // `struct s { int a; };` is complete without a declarator because it declares a tag, whereas
    // `int;` declares nothing and is reported.
    if (!(base.specifiers & 0x0800)) report(f, "incomplete declaration");
    return;
  }
  for (;;) {
    Declaration d = base;
    d.name = nullptr;
    Token &start = get_token(f);
    unget_token(f);
    if (!parse_declarator(f, d) || !d.name) {
      report(f, "missing name in declaration");
      f.resync_mode = TK_SEMI;
      expect_token(f, TK_SEMI);
      return;
    }
    (void)start;
    declarator_seen = true;
    if (d.implicit_int && !implicit_reported && f.opt.warning_level) {
      report(f, "W5implicit int type in global declaration");
      implicit_reported = true;
    }
    bool is_function = d.type->code == T_FUNCTION;
    // Inline is not kept as a storage class. A function becomes static with SP_INLINE in its
    // space, and the comparisons below then see an ordinary static.
    if (d.storage == SC_INLINE) {
      if (!is_function) {
        report(f, "invalid inline specifier");
        d.storage = SC_STATIC;
      } else {
        d.space |= SP_INLINE;
        d.storage = SC_STATIC;
      }
    }
    // This must precede the redeclaration checks, so that `int f();` and `extern int f();` compare
    // as the same class.
    if (is_function && d.storage == SC_NONE) d.storage = SC_EXTERN;
    symbol_node *s = find_global(f, d.name);
    if (s && (s->flags & SF_UNDECLARED)) {
      // a name used before its declaration: the declaration completes it
      s->flags &= ~SF_UNDECLARED;
      s->type = d.type;
      s->storage = d.storage;
      s->space = apply_default_space(f, d.space, d.storage, d.type->code, false, d.space & SP_CONST);
    } else if (s && (s->flags & SF_IMPLICIT) && is_function) {
      s->flags &= ~SF_IMPLICIT;
      s->type = d.type;
      s->storage = d.storage;
    } else if (s) {
      if (s->storage == SC_TYPEDEF || d.storage == SC_TYPEDEF) {
        report_name(f, "redeclared typedef %.*s", d.name);
      } else if (s->storage == SC_ALIAS) {
        report_name(f, "redeclared localized %.*s", d.name);
      } else if (!types_equal(f, s->type, d.type) ||
                 (d.storage == SC_STATIC && s->storage != SC_STATIC) ||
                 (f.opt.sa && ((s->space ^ d.space) & 0xC000))) {
        report_name(f, "redeclared external %.*s", d.name);
      } else {
        merge_declaration_type(f, s->type, d.type);
        if (space_classes_conflict(s->space, d.space)) report(f, "space attribute conflict");
        else s->space |= d.space & ~unsigned(SP_CLASS);
        // After `extern int x;` a plain `int x;` removes the extern. Functions do not get here
        // with SC_NONE, since they were made extern above.
        if (s->storage == SC_EXTERN && d.storage == SC_NONE) s->storage = SC_NONE;
      }
    } else {
      s = new_symbol(f, &f.globals, d.name, d.storage, d.type);
      enter_global(s);
      s->flags |= SF_FILE_SCOPE | (d.flags & ~SF_EXPLICIT_SIGNED);
      // The order matters: the declared space is stored first, check_pragma_attribute then works
      // on the symbol, and the default is applied last to whatever the symbol holds by then.
      s->space = d.space;
      check_pragma_attribute(f, s);
      s->space = apply_default_space(f, s->space, d.storage, is_function ? T_FUNCTION : d.type->code,
                                     false, (s->space & SP_CONST) != 0);
      if (is_function) s->space |= SP_FUNCTION;
      if (d.storage == SC_TYPEDEF && d.typedef_type && is_function) d.type->extra |= TX_FROM_TYPEDEF;
    }
    note_file_symbol(f, s);  // the debug module of the file that declares it describes it
    // A static object gets its generated label at the first declaration, and the test for an
    // existing one keeps it unchanged on later declarations.
    if (d.storage == SC_STATIC && !is_function && !s->label) s->label = new_label(f);
    Token &t = get_token(f);
    if (t.code == TK_AT && s->storage != SC_TYPEDEF && !is_function) {
      parse_alias_address(f, s);
    } else if (is_function && s->storage != SC_TYPEDEF &&
               (t.code == TK_LBRACE || (is_type_start(f, t) && (d.type->extra & TX_OLD_STYLE)))) {
      unget_token(f);
      // a function type named by a typedef has no parameter names to define
      if (base.typedef_type && d.type == base.type) report(f, "invalid function declaration");
      // old-style parameter declarations
      if ((d.type->extra & TX_OLD_STYLE) && f.opt.p) report(f, "old style argument declaration");
      for (;;) {
        Token &p = get_token(f);
        unget_token(f);
        if (p.code == TK_LBRACE || p.code == TK_END) break;
        if (!is_type_start(f, p) && !is_storage_keyword(p.code)) break;  // the body check reports
        Declaration pd;
        parse_decl_specifiers(f, pd, ALLOW_PARAM);
        if (pd.implicit_int && f.opt.warning_level) report(f, "W5implicit int type in argument declaration");
        for (;;) {
          Declaration one = pd;
          one.name = nullptr;
          parse_declarator(f, one);
          if (!one.name) {
            report(f, "missing argument name");
          } else {
            bool listed = false;
            // Each declared name is looked up in the list from the parentheses and its provisional
            // int type is replaced. Array and function types are converted to pointers here too,
            // as in a prototype.
            for (symbol_node *q = d.type->params; q; q = q->next) {
              if (q->name != one.name) continue;
              q->type = decay_parameter(f, one.type, one.space);
              if (one.storage == SC_REGISTER) q->storage = SC_REGISTER;
              listed = true;
            }
            if (!listed) report_name(f, "%.*s not an argument", one.name);
          }
          if (get_token(f).code != TK_COMMA) {
            unget_token(f);
            break;
          }
        }
        if (get_token(f).code != TK_SEMI) {
          unget_token(f);
          report(f, "missing ; in argument declaration");
          // Recovery skips to the next `;`, but stops in front of `{` or the end of input so that
          // the function body is not swallowed.
          for (;;) {
            int code = get_token(f).code;
            if (code == TK_SEMI) break;
            if (code == TK_LBRACE || code == TK_END) {
              unget_token(f);
              break;
            }
          }
        }
      }
      f.have_object = true;
      parse_function_definition(f, s, d.type);
      s->flags |= SF_WRITTEN;
      // A body ends the whole declaration: no comma or `;` is expected after it.
      return;
    } else {
      unget_token(f);
      if (is_function && (d.type->extra & TX_OLD_STYLE) && d.type->params)
        report(f, "useless argument list");
      if (!is_function && s->storage != SC_TYPEDEF) {
        if (define_object(f, s)) f.have_object = true;
      }
    }
    Token &sep = get_token(f);
    if (sep.code == TK_COMMA) continue;
    unget_token(f);
    break;
  }
  (void)declarator_seen;
  f.resync_mode = TK_SEMI;
  expect_token(f, TK_SEMI);
}

// Runs until the end token. Assembly text between declarations is recorded in place as a string,
// which keeps its order relative to the records around it.
void parse_translation_unit(Front &f) {
  for (;;) {
    Token &t = get_token(f);
    if (t.code == TK_END) break;
    if (t.code == TK_ASM) {
      add_record(f, DataRecord::String, 0, 0, t.text ? t.text : "");
      continue;
    }
    unget_token(f);
    parse_external_declaration(f);
  }
}

// ---------------------------------------------------------------------------------------------
// Entries for the rest of the parser

void front_start(ParserState &ps) {
  if (!ps.front) ps.front = new Front;
  init_front(*ps.front, &ps);
  register_space_modifiers(*ps.front);
}

void front_translation_unit(ParserState &ps) {
  Front &f = *ps.front;
  parse_translation_unit(f);
  // The an option stops here: the unit has been parsed, but the end-of-unit checks and the pending
  // space names are skipped.
  if (f.opt.an) return;
  check_open_conditionals(ps);
  write_pending_space_names(f);
  check_unit_end(f, 1);
  if (f.opt.sa && !f.have_object) report(f, "missing object declaration");
}

// Looks up a name given as text, locals before globals, so a local variable hides a global
// enumerator of the same name and the answer is false. *value is written only on success.
bool front_enumeration_constant(ParserState &ps, const char *name, int length, int32_t *value) {
  Front &f = *ps.front;
  const Name *n = intern_name(f, name, length);
  symbol_node *s = find_symbol(n, f.locals, nullptr);
  if (!s) s = find_global(f, n);
  if (!s || s->storage != SC_ENUMERATOR) return false;
  *value = s->value;
  return true;
}

// Clearing the pointer lets front_start allocate again and makes front_end_of_file skip its work.
// Calling this twice is harmless, since deleting a null pointer does nothing.
void front_release(ParserState &ps) {
  delete ps.front;
  ps.front = nullptr;
}

void front_end_of_file(ParserState &ps, SourceFile *file) {
  (void)file;
  if (ps.front) write_pending_space_names(*ps.front);
}
