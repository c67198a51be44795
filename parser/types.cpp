// Type rules: sizes and alignment of the target, type equality, assignment compatibility,
// merging of redeclarations, integer ranks and the range warnings of assignments.
#include "front.h"

#include <algorithm>

// Pointer size, alignment, equality and assignability below all compare this result instead of the
// raw space word, so a pointer with no class and an explicitly near one behave alike.
unsigned pointer_class(unsigned space) {
  unsigned c = space & SP_CLASS;
  return c ? c : SP_NEAR;  // a pointer without class counts as near everywhere
}

// Follows an enum to the type that stores it. An enum with no subtype comes back as the enum
// itself and null comes back as null, so callers may still see T_ENUM.
type_node *base_type(type_node *t) {
  while (t && t->code == T_ENUM && t->subtype) t = t->subtype;
  return t;
}

type_node *pointer_to(Front &f, type_node *pointed, unsigned space) {
  type_node *p = new_type(f, T_POINTER, pointed);
  p->space = space;
  return p;
}

// Returns a node owned by Front, not a fresh one, so a caller must not change it. Sizes other than
// 1 and 2 give the 4-byte type.
type_node *unsigned_of_size(Front &f, int size) {
  switch (size) {
    case 1: return &f.t_uchar;
    case 2: return &f.t_ushort;
    default: return &f.t_ulong;
  }
}

// The high four bits of an integer code fix its size, so signed, unsigned and bit-field variants
// of one width share a case. A code that matches nothing gives 0 without a message.
static uint32_t basic_size(Front &f, int code) {
  switch (code & 0xF0) {
    case 0x10: return 1;
    case 0x20: return 2;
    case 0x30:
    case 0x40: return 4;
  }
  if (code == T_FLOAT) return 4;
  // Option f makes double as narrow as float. The range check and parameter promotion rules below
  // depend on the same option.
  if (code == T_DOUBLE) return f.opt.f ? 4 : 8;
  return 0;
}

// Trouble is reported, but a number is still returned so that callers can go on: 0 for an unknown
// size, the 32-bit maximum for an oversized array. A null type gives 0 silently.
uint32_t size_of_type(Front &f, const type_node *t) {
  if (!t) return 0;
  switch (t->code) {
    case T_ENUM:
      // The message does not end the case: the enum still gets the size of its subtype, or 4
      // without one.
      if (!t->members && !f.opt.ne) report(f, "enum size unknown");
      return t->subtype ? size_of_type(f, t->subtype) : 4;
    case T_STRUCT:
    case T_UNION:
      if (!t->members) {
        report(f, "struct/union size unknown");
        return 0;
      }
      return t->size;
    case T_POINTER:
      switch (pointer_class(t->space)) {
        case SP_TINY: return 1;
        case SP_FAR: return 4;
        default: return 2;
      }
    case T_ARRAY: {
      if (t->count == 0) {
        report(f, "array size unknown");
        return 0;
      }
      // Nested arrays multiply through the recursion: 2 rows of 3 longs give 2 * (3 * 4) = 24. The
      // 64-bit product is needed because 0x40000000 elements of 4 bytes would wrap to 0 in 32
      // bits.
      uint64_t total = uint64_t(t->count) * size_of_type(f, t->subtype);
      if (total > 0xFFFFFFFFu) {
        // the product does not fit the target's 32-bit sizes
        report(f, "array size too large");
        return 0xFFFFFFFFu;
      }
      return uint32_t(total);
    }
    case T_VOID:
    case T_FUNCTION:
      report(f, "size unknown");
      return 0;
    default:
      if (t->code <= 0x5F) return basic_size(f, t->code);
      report(f, "size unknown");
      return 0;
  }
}

// The result is a power of two exponent, not a byte count: 0, 1 and 2 stand for 1, 2 and 4 bytes.
// Null counts as 4-byte alignment.
int alignment_class(const type_node *t) {
  if (!t) return 2;
  switch (t->code) {
    case T_STRUCT:
    case T_UNION: {
      // A structure takes the strictest alignment of its members: a char (0) and a short (1) give
      // 1. One without members stays at 0.
      int best = 0;
      for (const symbol_node *m = t->members; m; m = m->next) {
        if (m->type) best = std::max(best, alignment_class(m->type));
      }
      return best;
    }
    case T_ENUM: return t->subtype ? alignment_class(t->subtype) : 2;
    case T_ARRAY: return alignment_class(t->subtype);
    case T_POINTER:
      switch (pointer_class(t->space)) {
        case SP_TINY: return 0;
        case SP_FAR: return 2;
        default: return 1;
      }
    default:
      switch (t->code & 0xF0) {
        case 0x10: return 0;
        case 0x20: return 1;
        // The 4-byte integers and the floating types end here, so a double is aligned to 4 bytes
        // although it may occupy 8.
        default: return 2;
      }
  }
}

// Rounds away from zero, in 64 bits so that the addition cannot overflow. With a unit of 4, offset
// 5 becomes (5 + 3) & ~3 = 8, and -5 becomes -5 & ~3 = -8. Zero stays zero.
int32_t align_offset(int32_t offset, const type_node *t) {
  int32_t unit = 1 << alignment_class(t);
  if (offset > 0) return int32_t((int64_t(offset) + unit - 1) & ~int64_t(unit - 1));
  return int32_t(int64_t(offset) & ~int64_t(unit - 1));  // frame offsets grow downwards
}

static int list_length(const symbol_node *p) {
  int n = 0;
  for (; p; p = p->next) ++n;
  return n;
}

// Looks through enums, so one stored in a char counts as a char. Float counts only while double is
// a wider type, that is without option f.
static bool is_char_or_float_param(Front &f, const type_node *t) {
  const type_node *b = t;
  while (b && b->code == T_ENUM && b->subtype) b = b->subtype;
  if (!b) return false;
  if ((b->code & 0xF0) == 0x10) return true;
  if (!f.opt.f && b->code == T_FLOAT) return true;
  return false;
}

// A prototype that a function without one is compatible with: not variadic (ends with its
// void entry), no parameter that an old-style call would promote.
static bool prototype_matches_old(Front &f, const type_node *proto, const type_node *other) {
  const symbol_node *p = proto->params;
  int count = 0;
  bool ends_void = false;
  for (; p; p = p->next) {
    // Void ends the list only as its last entry and is not counted, so (int, void) has one
    // parameter.
    if (p->type && p->type->code == T_VOID && !p->next) {
      ends_void = true;
      break;
    }
    if (is_char_or_float_param(f, p->type)) return false;
    ++count;
  }
  if (!ends_void) return false;
  // Counts are compared only if the other side has an old-style parameter list. Otherwise its
  // parameters are unknown and any number is accepted.
  if ((other->extra & TX_OLD_STYLE) && list_length(other->params) != count) return false;
  return true;
}

// Walks both subtype chains in step and stops at the first difference. Only function parameters
// recurse, since they branch off the chain.
bool types_equal(Front &f, const type_node *a, const type_node *b) {
  while (a && b) {
    if (a == b) return true;
    // An enum facing another type is replaced by its underlying type. Without one it becomes null
    // and the walk ends as unequal.
    if (a->code == T_ENUM && b->code != T_ENUM) a = a->subtype;
    if (b->code == T_ENUM && a->code != T_ENUM) b = b->subtype;
    if (!a || !b) break;
    if (a->code != b->code) return false;
    switch (a->code) {
      case T_STRUCT:
      case T_UNION:
        // Tagged structures match by tag, so separate nodes of one tag are equal. Untagged ones
        // match only as the same node.
        return a->tag ? a->tag == b->tag : a == b;
      case T_ENUM:
        // Different enums are not rejected at once: they are equal if their underlying types are.
        if (a->tag != b->tag || (!a->tag && a != b)) {
          a = a->subtype;
          b = b->subtype;
          continue;
        }
        return true;
      case T_POINTER:
        if (pointer_class(a->space) != pointer_class(b->space)) return false;
        break;
      case T_ARRAY:
        // An unknown dimension matches any other: int[] equals int[10], but int[10] does not equal
        // int[12].
        if (a->count && b->count && a->count != b->count) return false;
        break;
      case T_FUNCTION: {
        // Two prototypes are compared parameter by parameter, one prototype is held against the
        // old-style rules, and with none only the return types count.
        bool pa = a->extra & TX_PROTOTYPE, pb = b->extra & TX_PROTOTYPE;
        if (pa && pb) {
          const symbol_node *x = a->params, *y = b->params;
          for (; x && y; x = x->next, y = y->next) {
            const type_node *tx = x->type, *ty = y->type;
            if (tx->code == T_POINTER && ty->code == T_POINTER) {
              if ((tx->subtype && tx->subtype->code == T_VOID) ||
                  (ty->subtype && ty->subtype->code == T_VOID)) {
                if (f.opt.sa && (tx->space & 0xC000) != (ty->space & 0xC000)) return false;
                // A void pointer parameter matches any other pointer parameter. Pointer class and
                // pointed type are skipped, and only option sa still compares the qualifier bits.
                continue;
              }
              if (f.opt.sa && (tx->space & 0xC000) != (ty->space & 0xC000)) return false;
            }
            if (!types_equal(f, tx, ty)) return false;
          }
          if (x || y) return false;
        } else if (pa != pb) {
          if (!prototype_matches_old(f, pa ? a : b, pa ? b : a)) return false;
        }
        break;
      }
      default:
        if (a->code & 2) {  // bit-fields: same place
          if (a->bit_offset != b->bit_offset || a->bit_width != b->bit_width) return false;
        }
        return true;
    }
    a = a->subtype;
    b = b->subtype;
  }
  // True only if both chains ended together; a chain that ends first makes the types different.
  return a == b;
}

// An array or function source is refused for a pointer target, so callers must turn it into a
// pointer first. Integers are refused for pointers as well.
bool assignable(Front &f, const type_node *target, const type_node *source) {
  if (!target || !source) return false;
  if (target->code == T_STRUCT || target->code == T_UNION) return types_equal(f, target, source);
  if (target->code == T_POINTER) {
    if (source->code != T_POINTER) return false;
    // Orders the classes by pointer width, so an address may only move to an equal or wider
    // pointer: near to far passes, far to near fails.
    auto rank = [](unsigned cls) { return cls == SP_TINY ? 0 : cls == SP_NEAR ? 1 : 2; };
    if (rank(pointer_class(source->space)) > rank(pointer_class(target->space))) return false;
    const type_node *t = target, *s = source;
    bool first = true;
    while (t->code == T_POINTER && s->code == T_POINTER) {
      // Inner levels need the same class, because assigning the outer pointer does not convert the
      // pointers stored behind it.
      if (!first && pointer_class(t->space) != pointer_class(s->space)) return false;
      // qualifiers of the pointed data: the target must keep every one of the source's
      if (f.opt.sa && first && (s->space & 0xC000 & ~t->space)) return false;
      first = false;
      t = t->subtype;
      s = s->subtype;
    }
    // Void on either side accepts whatever remains, so char ** can go to void * after one step.
    if (t->code == T_VOID || s->code == T_VOID) return true;
    return types_equal(f, t, s);
  }
  return source->code != T_POINTER && source->code != T_STRUCT && source->code != T_UNION;
}

// Changes the existing type in place so that nodes already pointing at it see the result. It does
// not check that the types agree, and it stops at tagged types, whose contents are not merged.
void merge_declaration_type(Front &f, type_node *existing, const type_node *incoming) {
  (void)f;
  while (existing && incoming) {
    if (existing->code == T_POINTER && incoming->code == T_POINTER) {
      existing->space |= incoming->space;
    } else if (existing->code == T_ARRAY && incoming->code == T_ARRAY) {
      // Only an unknown dimension is filled in: int a[] followed by int a[10] becomes 10.
      if (existing->count == 0) existing->count = incoming->count;
    } else if (existing->code == T_FUNCTION && incoming->code == T_FUNCTION) {
      if (!(existing->extra & TX_PROTOTYPE) && (incoming->extra & TX_PROTOTYPE)) {
        // The parameter list is shared with the incoming type, not copied, so it must live as long
        // as the existing type.
        existing->params = incoming->params;
        existing->extra = incoming->extra;
      }
    }
    if (existing->code == T_STRUCT || existing->code == T_UNION || existing->code == T_ENUM)
      break;
    existing = existing->subtype;
    incoming = incoming->subtype;
  }
}

int rank_of(int code) {
  if (code == T_INT) return T_LONG;
  if (code == T_UINT) return T_ULONG;
  return code;
}

// True when the second code ranks below the first. Int and long share a rank, so neither is lower
// than the other.
bool lower_rank(int first, int second) { return rank_of(second) < rank_of(first); }

uint32_t type_width_bits(Front &f, const type_node *t) {
  if (is_bitfield_code(t->code)) return uint32_t(t->bit_width);
  return 8 * size_of_type(f, t);
}

// A bit-field counts as the smallest integer that holds its width: 8 bits give 1 byte, 12 give 2
// and 17 give 4.
static uint32_t source_size_for_range(Front &f, const type_node *t) {
  if (is_bitfield_code(t->code)) {
    if (t->bit_width <= 8) return 1;
    if (t->bit_width <= 16) return 2;
    return 4;
  }
  return size_of_type(f, t);
}

// Constants are checked by value, everything else by comparing sizes. Nothing is reported at
// warning level 0.
void check_assignment_range(Front &f, int op, const type_node *target, const tree_node *source) {
  if (!f.opt.warning_level || !target || !source || !source->type) return;
  const type_node *tt = base_type(const_cast<type_node *>(target));
  if (is_int_constant(source)) {
    if (is_floating_code(tt->code) || tt->code > 0x4B) return;
    uint32_t width = is_bitfield_code(tt->code) ? uint32_t(tt->bit_width) : 8 * size_of_type(f, tt);
    bool is_signed = !(tt->code & 1);
    // The low bit of a type code marks unsigned. A signed target gives up its sign bit, so a char
    // keeps 7 value bits.
    if (is_signed && width) --width;
    uint32_t v = uint32_t(source->value);
    // Complementing a negative value lets one shift test both ends of the range: for a char, -128
    // becomes 127 and fits, while -129 becomes 128 and is reported.
    if (!(source->type->code & 1) && source->value < 0) v = ~v;
    // The width test must come first, because shifting a 32-bit value by 32 is undefined.
    if (width < 32 && (v >> width) != 0) report(f, "W2value out of range");
    return;
  }
  if (is_float_constant(source)) return;
  const type_node *st = base_type(const_cast<type_node *>(source->type));
  bool source_pointer = st->code == T_POINTER || st->code == T_ARRAY || st->code == T_FUNCTION;
  if (tt->code == T_POINTER && !source_pointer && op != OP_ASSIGN) return;
  if (is_bitfield_code(tt->code)) {
    if (is_bitfield_code(st->code) && tt->bit_width < st->bit_width)
      report(f, "W1truncating assignment");
    return;
  }
  if (tt->code >= T_STRUCT && tt->code != T_POINTER) return;
  if (st->code >= T_STRUCT && !source_pointer) return;
  uint32_t ts = size_of_type(f, tt), ss;
  // Doubling floating sizes on both sides ranks them above integers of the same size: float to
  // long compares 4 with 8 and warns, long to float compares 8 with 4 and does not.
  if (is_floating_code(tt->code)) ts *= 2;
  if (source_pointer && st->code != T_POINTER) {
    // arrays and functions are taken as pointers with the default space of their data
    unsigned sp = apply_default_space(f, 0, SC_NONE, st->code == T_FUNCTION ? T_FUNCTION : 0,
                                      true, false);
    ss = pointer_class(sp) == SP_FAR ? 4 : pointer_class(sp) == SP_TINY ? 1 : 2;
  } else {
    ss = source_size_for_range(f, st);
  }
  if (is_floating_code(st->code)) ss *= 2;
  if (ts < ss) report(f, "W1truncating assignment");
}
