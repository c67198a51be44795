// Initializers and object definitions: scalars, arrays (also from string literals),
// structures with bit-field packing and unions become data records; const objects also keep
// their folded values so that reads can be replaced by them.
#include <cmath>
#include <cstring>
#include <memory>

#include "front.h"
#include "parser/writer.h"

namespace {

// The value list of a const object, built while its initializer is read.
struct ValueList {
  // An empty list has tail pointing at its own head, so the first add sets head and later ones set
  // the last node's middle link. A copied list would still append through the original's head,
  // which is why the code passes pointers to it.
  tree_node *head = nullptr;
  tree_node **tail = &head;
  void add(tree_node *e) {
    // Ends the chain here: a node copied from an expression can bring a middle link of its own.
    e->middle = nullptr;
    *tail = e;
    tail = &e->middle;
  }
};

// One context serves a whole object, nested aggregates included. init_array and init_struct swap
// values for an inner list while they read and put the outer one back afterwards.
struct InitContext {
  Front &f;
  ValueList *values;  // null when the values are not kept
  // Bytes emitted since the object began. Member offsets, padding and the places of frame
  // addresses are worked out from it, so whoever adds a record must add its size here too.
  uint32_t written = 0;
};

// A long initializer is written as it is read rather than held as one record per value.
void stream_now_and_then(Front &f) {
  // The test is made before the next record is added and holds at exact multiples of 4096, zero
  // included.
  if ((f.records.size() & 4095) == 0) stream_data_records(f);
}

// Besides the record, a kept list gets a pad node of the same extent, so positions in the list
// still match positions in the data. A count of zero adds neither.
void emit_zeros(InitContext &c, uint32_t n) {
  if (!n) return;
  stream_now_and_then(c.f);
  add_record(c.f, DataRecord::Zeros, int(n));
  c.written += n;
  if (c.values) {
    tree_node *pad = new_tree_node(c.f, OP_PAD);
    pad->extent = n;
    c.values->add(pad);
  }
}

// The caller builds keep even when no list is kept; init_scalar then takes the node back by
// resetting the pool cursor.
void emit_integer(InitContext &c, uint32_t size, int32_t value, tree_node *keep) {
  stream_now_and_then(c.f);
  add_record(c.f, DataRecord::Integer, int(size), value);
  c.written += size;
  if (c.values && keep) c.values->add(keep);
}

bool is_char_type(const type_node *t) {
  return t && (t->code == T_CHAR || t->code == T_UCHAR);
}

// Returns null when there is no expression. Arrays and functions are turned into pointers here, so
// the caller's pointer tests see an address.
tree_node *parse_value(Front &f) {
  tree_node *e = parse_assignment_expression(f);
  if (!e) return nullptr;
  if (e->type && (e->type->code == T_ARRAY || e->type->code == T_FUNCTION)) decay_to_pointer(f, e);
  return e;
}

// Consumes the next token only if it matches; otherwise the token is pushed back and the input is
// unchanged.
bool take(Front &f, int code) {
  if (get_token(f).code == code) return true;
  unget_token(f);
  return false;
}

// Truncates a floating constant toward zero for an integer target. Values with no 32-bit
// image (infinities, NaN, beyond the range) are reported instead of converted blindly.
int32_t real_to_integer(Front &f, double v) {
  // The bounds apply before truncation: -2147483648.5 passes, since it truncates to -2147483648,
  // and 4294967295.9 passes as the largest unsigned value.
  if (std::isnan(v) || std::isinf(v) || v >= 4294967296.0 || v <= -2147483649.0) {
    report(f, "W1float value too large for integer cast");
    if (std::isnan(v) || std::isinf(v)) return 0;
    // Wraps modulo 2^32: 4294967301.0 gives 5, and -4294967297.0 leaves -1, which becomes
    // 4294967295 and so the bits of -1. NaN and infinities have to leave earlier, as they have no
    // remainder to convert.
    double m = std::fmod(std::trunc(v), 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return int32_t(uint32_t(m));
  }
  double t = std::trunc(v);
  // Goes through an unsigned type because a direct conversion of a double above 2147483647 to
  // int32_t is undefined. 3000000000.0 keeps its unsigned bit pattern and comes back as
  // -1294967296.
  if (t >= 0) return int32_t(uint32_t(uint64_t(t)));
  return int32_t(int64_t(t));
}

void parse_init(InitContext &c, type_node *type, unsigned space, bool braces_required);
void init_scalar_value(InitContext &c, type_node *type, unsigned space);

// One scalar value. When the object's values are not kept, the value's expression tree is dead
// once its record is made: its nodes go back to the pool, so a long initializer holds no tree
// per element.
void init_scalar(InitContext &c, type_node *type, unsigned space) {
  // Resetting the cursor gives up every node made after this point, so nothing that outlives the
  // call may point to one. Records and frame address entries hold symbols, pool entries, types and
  // numbers instead. With a kept list the nodes must stay, because the list links them.
  size_t mark = c.f.tree_pool.cursor;
  init_scalar_value(c, type, space);
  if (!c.values) c.f.tree_pool.cursor = mark;
}

// The address of an automatic variable or a parameter is a place in the frame of one call,
// not a constant the data can hold: written as one, it became the frame offset itself.
static bool has_frame_address(const tree_node *e) {
  if (!e->sym) return false;
  int s = e->sym->storage;
  return s == SC_AUTO || s == SC_REGISTER || s == SC_PARAMETER;
}

// Accepts a value in optional braces, as in {5} or {5,}. Except for void, each path, errors
// included, emits exactly the size of the type, so one bad value does not shift the data after it.
void init_scalar_value(InitContext &c, type_node *type, unsigned space) {
  Front &f = c.f;
  bool brace = take(f, TK_LBRACE);
  tree_node *e = parse_value(f);
  if (!e) {
    report(f, "missing initializer");
    // A zero stands in for the missing value, so the rest of the function has an expression to
    // work on.
    e = make_int_constant(f, nullptr, 0);
  }
  if (brace) {
    take(f, TK_COMMA);
    expect_token(f, TK_RBRACE);
  }
  if (f.opt.warning_level) check_assignment_range(f, OP_ASSIGN, type, e);
  while (e->op == OP_CAST && e->left) e = e->left;
  type_node *t = base_type(type);
  uint32_t size = t->code == T_VOID ? 0 : size_of_type(f, t);
  (void)space;
  if (t->code == T_VOID) {
    report(f, "invalid void initialization");
    return;
  }
  if (t->code == T_POINTER) {
    // Zero is the one integer taken without a message; another value is reported but still
    // written, which keeps the layout.
    if (is_int_constant(e)) {
      if (e->value != 0) report(f, "invalid pointer initializer");
      emit_integer(c, size, e->value, make_leaf_constant(f, e->value, type));
      return;
    }
    // This applies only while declare_local_with_initializer collects frame addresses for a local
    // aggregate. Otherwise the list is null and the next test rejects the same expression.
    if (is_address_constant(e) && has_frame_address(e) && f.frame_addresses &&
        assignable(f, t, e->type) && size_of_type(f, e->type) <= size) {
      // The entry must be pushed before the zeros are emitted, since c.written is at this moment
      // the byte offset of the pointer within the object.
      f.frame_addresses->push_back({c.written, type, e->sym, e->value});
      emit_zeros(c, size);
      return;
    }
    if (!is_address_constant(e) || !assignable(f, t, e->type) || has_frame_address(e)) {
      report(f, "invalid pointer initializer");
      emit_zeros(c, size);
      return;
    }
    if (e->type->code == T_POINTER && size_of_type(f, e->type) > size) {
      report(f, "invalid pointer initializer");
    }
    DataRecord r{};
    r.kind = DataRecord::Address;
    r.size = int(size);
    r.offset = e->value;
    r.text = e->sym && e->sym->name ? e->sym->name->text : (e->pool ? "(pool)" : "");
    r.sym = e->sym;
    r.pool = e->pool;
    stream_now_and_then(f);
    f.records.push_back(r);
    c.written += size;
    if (c.values) {
      // The list gets its own copy, typed as the declared pointer rather than as the expression.
      tree_node *copy = new_tree_node(f, OP_LEAF);
      *copy = *e;
      copy->type = type;
      c.values->add(copy);
    }
    return;
  }
  if (e->type && (e->type->code == T_POINTER || e->type->code == T_FUNCTION)) {
    report(f, "invalid initializer");
    emit_zeros(c, size);
    return;
  }
  if (is_floating_code(t->code)) {
    double v;
    // Odd type codes are unsigned: the bits 0xFFFFFFFF become 4294967295.0 from an unsigned
    // constant but -1.0 from a signed one.
    if (is_float_constant(e)) v = float_value(e);
    else if (is_int_constant(e)) v = (e->type->code & 1) ? double(uint32_t(e->value)) : double(e->value);
    else {
      report(f, "invalid initializer expression");
      emit_zeros(c, size);
      return;
    }
    // Rounds to single precision first, so that the record and the kept constant hold the same
    // value.
    if (size == 4) v = double(float(v));
    DataRecord r{};
    r.kind = DataRecord::Real;
    r.size = int(size);
    r.real = v;
    stream_now_and_then(f);
    f.records.push_back(r);
    c.written += size;
    if (c.values) {
      tree_node *copy = make_float_constant(f, v, type);
      c.values->add(copy);
    }
    return;
  }
  int32_t value;
  if (is_int_constant(e)) {
    value = e->value;
  } else if (is_float_constant(e)) {
    value = real_to_integer(f, float_value(e));
  } else {
    report(f, "invalid initializer expression");
    emit_zeros(c, size);
    return;
  }
  // Narrows to the 8-bit or 16-bit target before the value is written or kept, so a folded read
  // equals what memory would give. For 8 bits, 300 becomes 44, and 200 becomes -56 if signed; -1
  // in an unsigned 16-bit object becomes 65535.
  switch (t->code & 0xF0) {
    case 0x10: value = (t->code & 1) ? int32_t(uint32_t(value) & 0xFF) : int32_t(int8_t(value)); break;
    case 0x20: value = (t->code & 1) ? int32_t(uint32_t(value) & 0xFFFF) : int32_t(int16_t(value)); break;
  }
  emit_integer(c, size, value, make_leaf_constant(f, value, type));
}

// Reads either one string literal for a character array or a list of elements, with or without
// braces. An array of unknown length has count 0 on entry, and its count is set in the type node
// itself, so every holder of that type then sees the final length.
void init_array(InitContext &c, type_node *type, unsigned space, bool braces_required) {
  Front &f = c.f;
  type_node *element = type->subtype;
  bool brace = take(f, TK_LBRACE);
  Token &first = get_token(f);
  unget_token(f);
  if (first.code == TK_STRING && is_char_type(base_type(element))) {
    get_token(f);
    PoolEntry *p = first.pool;
    uint32_t length = uint32_t(p->bytes.size());
    // The terminator counts: "abc" makes an open array of 4.
    if (type->count == 0) type->count = length + 1;
    if (length > type->count) {
      report(f, "string too long");
      length = type->count;
    }
    std::string bytes = p->bytes.substr(0, length);
    // A string that fills the array exactly is stored without its terminator, as in char a[3] =
    // "abc".
    if (length == type->count) {
      add_record(f, DataRecord::String, int(length), 0, bytes);
      c.written += length;
    } else {
      // With char a[6] = "abc" this writes a 4-byte string record, terminator included, and then 2
      // zeros.
      bytes.push_back('\0');
      add_record(f, DataRecord::String, int(length + 1), 0, bytes);
      c.written += length + 1;
      if (type->count > length + 1) add_record(f, DataRecord::Zeros, int(type->count - length - 1));
      c.written += type->count - length - 1;
    }
    if (c.values) {
      tree_node *s = new_tree_node(f, TK_STRING);
      // One node stands for the whole string: extent is the array's size and value the number of
      // characters without the terminator.
      s->pool = p;
      s->extent = type->count;
      s->value = int32_t(length);
      c.values->add(s);
    }
    if (brace) {
      take(f, TK_COMMA);
      expect_token(f, TK_RBRACE);
    }
    return;
  }
  if (!brace && braces_required) report(f, "missing {");
  uint32_t esize = size_of_type(f, element);
  uint32_t count = 0;
  // Elements go to a list of their own, which becomes the contents of one group node in the outer
  // list. If values are not kept, both stay null.
  ValueList *outer = c.values;
  auto inner = std::make_unique<ValueList>();
  if (outer) c.values = inner.get();
  if (brace) {
    Token &t = get_token(f);
    unget_token(f);
    if (t.code == TK_RBRACE) report(f, "missing initializer");
  }
  bool overflow_reported = false;
  for (;;) {
    if (brace) {
      Token &t = get_token(f);
      unget_token(f);
      // Stopping at the end of input as well keeps an unclosed list from looping forever.
      if (t.code == TK_RBRACE || t.code == TK_END) break;
    } else if (type->count && count >= type->count) {
      break;
    }
    if (type->count && count >= type->count && !overflow_reported) {
      report(f, "too many initializers");
      overflow_reported = true;
    }
    uint32_t before = c.written;
    parse_init(c, element, space, false);
    ++count;
    // In an open array a short element is filled up, so the next one starts at a multiple of
    // esize.
    if (type->count == 0 && c.written - before < esize) emit_zeros(c, esize - (c.written - before));
    Token &sep = get_token(f);
    if (sep.code != TK_COMMA) {
      unget_token(f);
      break;
    }
    Token &after = get_token(f);
    if (after.code == TK_RBRACE) {
      unget_token(f);
      if (!brace) unget_token(f);  // the ',' and '}' belong to the enclosing list
      break;
    }
    unget_token(f);
    // For int a[2][2] = {1, 2, 3, 4} the inner array has no brace and is full after 2. It has
    // already read the comma and looked at 3, so both go back, and the outer loop finds the comma
    // as its own separator.
    if (!brace && type->count && count >= type->count) {
      unget_token(f);  // give the ',' back
      break;
    }
  }
  // An open array with no elements gets a length of one, which the next line fills with zeros.
  if (type->count == 0) type->count = count ? count : 1;
  if (count < type->count) emit_zeros(c, (type->count - count) * esize);
  if (outer) {
    c.values = outer;
    tree_node *g = new_tree_node(f, OP_GROUP);
    g->type = type;
    g->left = inner->head;
    g->extent = uint32_t(uint64_t(type->count) * esize);
    outer->add(g);
  }
  if (brace) {
    f.resync_mode = TK_RBRACE;
    expect_token(f, TK_RBRACE);
  }
}

// Walks the members in order and matches each to the next value, filling gaps up to the member's
// offset and, at the end, up to the size of the type. Bit-fields are gathered into a unit and
// written together. A union takes a value for its first eligible member only.
void init_struct(InitContext &c, type_node *type, unsigned space, bool braces_required) {
  Front &f = c.f;
  bool brace = take(f, TK_LBRACE);
  if (!brace && braces_required) report(f, "missing {");
  if (!type->members) {
    report(f, type->code == T_UNION ? "unknown union" : "unknown structure");
    f.resync_mode = TK_RBRACE;
    expect_token(f, TK_RBRACE);
    return;
  }
  ValueList *outer = c.values;
  auto inner = std::make_unique<ValueList>();
  if (outer) c.values = inner.get();
  // Member offsets count from the start of this structure, while c.written counts from the start
  // of the whole object; the difference is needed when structures are nested.
  uint32_t start = c.written;
  bool any = false;
  // an open bit-field unit: its offset, size and the bits collected
  bool unit_open = false;
  int32_t unit_offset = 0;
  uint32_t unit_size = 0, unit_bits = 0, unit_number = 0;
  // Writes the collected bits as one integer. c.written moves only here, so while a unit is open
  // it still shows the unit's start, and the padding step must not use it.
  auto flush_unit = [&]() {
    if (!unit_open) return;
    add_record(f, DataRecord::Integer, int(unit_size), int32_t(unit_bits));
    c.written += unit_size;
    unit_open = false;
    ++unit_number;
  };
  // Set when the list stopped before the members ran out. The separator or brace that stopped it
  // has then been pushed back, and the check for extra values below is skipped.
  bool ended = false;
  for (symbol_node *m = type->members; m; m = m->next) {
    if (m->flags & (SF_SHARED | SF_HIDDEN)) continue;
    if (brace) {
      Token &t = get_token(f);
      unget_token(f);
      if (t.code == TK_RBRACE) {
        ended = true;
        break;
      }
    }
    if (any) {
      Token &sep = get_token(f);
      if (sep.code != TK_COMMA) {
        unget_token(f);
        ended = true;
        break;
      }
      Token &after = get_token(f);
      unget_token(f);
      if (after.code == TK_RBRACE) {
        // Without a brace of its own the structure also returns the comma, which belongs to the
        // enclosing list together with the brace.
        if (!brace) unget_token(f);
        ended = true;
        break;
      }
    }
    bool bitfield = m->type && is_bitfield_code(m->type->code);
    // A unit ends at an ordinary member or at a bit-field with another offset. It must be written
    // before the gap to the new member is measured.
    if (unit_open && (!bitfield || m->value != unit_offset)) flush_unit();
    uint32_t target = uint32_t(m->value);
    uint32_t at = c.written - start;
    // A one-byte member at offset 0 followed by a member at offset 4 gives at = 1 and target = 4,
    // hence 3 zeros.
    if (target > at && !unit_open) emit_zeros(c, target - at);
    if (bitfield) {
      int32_t v = 0;
      eval_constant_expression(f, &v, 1);
      uint32_t w = uint32_t(m->type->bit_width);
      // A full-width field is handled apart because shifting a 32-bit value by 32 is undefined.
      uint32_t mask = w >= 32 ? 0xFFFFFFFFu : (1u << w) - 1;
      if (!unit_open) {
        unit_open = true;
        unit_offset = m->value;
        unit_bits = 0;
        unit_size = size_of_type(f, m->type);
      }
      // The mask stops a value that is too wide from spilling into its neighbours. A 3-bit field
      // of 5 at bit 0 and a 5-bit field of 6 at bit 3 give 5 | 48 = 53.
      unit_bits |= (uint32_t(v) & mask) << (m->type->bit_offset & 31);
      if (c.values) {
        // The kept value is masked but not shifted; def_set records which unit of the structure it
        // belongs to.
        tree_node *e = make_leaf_constant(f, int32_t(uint32_t(v) & mask), m->type);
        e->def_set = unit_number;
        c.values->add(e);
      }
    } else {
      parse_init(c, m->type, space, false);
    }
    any = true;
    if (type->code == T_UNION) break;
  }
  // A unit left open by the last member must be written before the used bytes are counted, or its
  // bytes would be filled with zeros as well.
  flush_unit();
  uint32_t used = c.written - start;
  if (used < type->size) emit_zeros(c, type->size - used);
  // Only a braced list may look for extra values here. A structure without braces that got all its
  // members leaves the following comma to the enclosing list.
  if (!ended && brace) {
    Token &sep = get_token(f);
    if (sep.code == TK_COMMA) {
      Token &after = get_token(f);
      if (after.code != TK_RBRACE) {
        report(f, "too many initializers");
        f.resync_mode = TK_RBRACE;
        expect_token(f, TK_RBRACE);
      }
      unget_token(f);
    } else {
      unget_token(f);
    }
  }
  if (outer) {
    c.values = outer;
    tree_node *g = new_tree_node(f, OP_GROUP);
    g->type = type;
    g->left = inner->head;
    g->extent = type->size;
    outer->add(g);
  }
  if (brace) {
    f.resync_mode = TK_RBRACE;
    expect_token(f, TK_RBRACE);
  }
}

// Braces are demanded only at the outermost level; nested aggregates pass false and may leave them
// out. Scalars get the declared type rather than its base, so kept leaves carry the declared type.
void parse_init(InitContext &c, type_node *type, unsigned space, bool braces_required) {
  type_node *t = base_type(type);
  switch (t->code) {
    case T_ARRAY: init_array(c, t, space, braces_required); return;
    case T_STRUCT:
    case T_UNION: init_struct(c, t, space, braces_required); return;
    default: init_scalar(c, type, space);
  }
}

}  // namespace

// Returns 0 only for an extern declaration without an initializer, and 1 otherwise. With no `=`
// the token goes back and no record is made here.
int define_object(Front &f, symbol_node *s) {
  Token &t = get_token(f);
  if (t.code != OP_ASSIGN) {
    unget_token(f);
    if (s->type && s->type->code == T_VOID && s->storage != SC_EXTERN)
      report(f, "invalid void declaration");
    return s->storage != SC_EXTERN;
  }
  if (s->flags & SF_WRITTEN) report_name(f, "redeclared external %.*s", s->name);
  // An extern declaration with an initializer is a definition, so it loses its extern storage.
  if (s->storage == SC_EXTERN) s->storage = SC_NONE;
  s->flags |= SF_USED | SF_WRITTEN | SF_HAS_INIT;
  write_pending_space_names(f);
  add_record(f, DataRecord::ObjectStart, 0, s->label, s->name ? s->name->text : "");
  f.records.back().sym = s;
  // Values are kept for const objects that are not also volatile, since a volatile read must
  // really happen.
  bool keep = (s->space & (SP_CONST | SP_VOLATILE)) == SP_CONST;
  ValueList values;
  InitContext c{f, keep ? &values : nullptr};
  bool saved = f.in_initializer;
  f.in_initializer = true;
  parse_init(c, s->type, s->space, true);
  f.in_initializer = saved;
  add_record(f, DataRecord::ObjectEnd);
  f.written_size += c.written;
  if (keep) {
    // an aggregate's list is the group's contents; a union keeps its group, so that no read
    // through another member is replaced by the first member's value converted (a float
    // initializer read through an int member must give its bits, not the converted number)
    tree_node *head = values.head;
    if (head && head->op == OP_GROUP && !head->middle && !(head->type && head->type->code == T_UNION))
      head = head->left;
    s->init_list = head;
  }
  return 1;
}

// Returns the assignment to run at the declaration, or null when there is no initializer or when a
// static local was written as data by define_object.
tree_node *declare_local_with_initializer(Front &f, symbol_node *s) {
  Token &t = get_token(f);
  if (t.code != OP_ASSIGN) {
    unget_token(f);
    return nullptr;
  }
  if (s->storage == SC_ALIAS || s->storage == SC_TYPEDEF) {
    report(f, "invalid local initialization");
  } else if (s->storage == SC_EXTERN) {
    report(f, "invalid external initialization");
  }
  if (s->storage == SC_STATIC) {
    // The `=` was pushed back just before because define_object reads it itself.
    unget_token(f);
    define_object(f, s);
    return nullptr;
  }
  type_node *type = base_type(s->type);
  // The token after `=` tells a structure's value list from an expression: struct S a = b takes
  // the ordinary assignment at the end.
  Token &next = get_token(f);
  unget_token(f);
  tree_node *target = new_tree_node(f, OP_LEAF);
  target->sym = s;
  target->type = s->type;
  target->leaf_flags = LF_OBJECT | LF_SYMBOL | LF_INIT_STORE;
  if (type->code == T_ARRAY || ((type->code == T_STRUCT || type->code == T_UNION) && next.code == TK_LBRACE)) {
    // the initial value lives in an anonymous static copy
    symbol_node *copy = new_symbol(f, nullptr, nullptr, SC_STATIC, s->type);
    copy->label = new_label(f);
    // This choice also decides whether define_object keeps the folded values: it does for a const
    // copy and not for space 0.
    copy->space = f.opt.sa ? 0u : unsigned(SP_CONST);
    copy->flags |= SF_USED;
    unget_token(f);
    std::vector<Front::FrameAddress> frame_addresses;
    std::vector<Front::FrameAddress> *outer = f.frame_addresses;
    // The list lives in this call, so the previous pointer must be restored as soon as the copy
    // has been read.
    f.frame_addresses = &frame_addresses;
    // The copy shares the local's type, so an open array's length found here becomes the length of
    // the local too.
    define_object(f, copy);
    f.frame_addresses = outer;
    tree_node *source = new_tree_node(f, OP_LEAF);
    source->sym = copy;
    source->type = s->type;
    source->leaf_flags = LF_OBJECT | LF_SYMBOL;
    tree_node *a = new_tree_node(f, OP_ASSIGN);
    a->left = target;
    a->right = source;
    a->type = s->type;
    // An address in the frame differs from call to call: the copy holds zeros in its place,
    // and each element is stored after the copy. The local then keeps its frame place even
    // when nothing reads it (an unread one would lose it with its single initialising store).
    if (!frame_addresses.empty()) s->flags |= SF_USED;
    for (const Front::FrameAddress &fa : frame_addresses) {
      tree_node *element = new_tree_node(f, OP_LEAF);
      element->sym = s;
      element->value = int32_t(fa.offset);
      element->type = fa.type;
      element->leaf_flags = LF_OBJECT | LF_SYMBOL | LF_INIT_STORE;
      // a use from code: uses inside an initializer do not count, and an unused local
      // would get no place in the frame
      fa.sym->flags |= SF_USED;
      tree_node *address = new_tree_node(f, OP_LEAF);
      address->sym = fa.sym;
      address->value = fa.value;
      address->type = fa.type;
      address->leaf_flags = LF_SYMBOL;
      tree_node *store = new_tree_node(f, OP_ASSIGN);
      store->left = element;
      store->right = address;
      store->type = fa.type;
      // Each round wraps the tree so far as the left operand, giving ((a = copy, first store),
      // second store). The copy runs first; in the other order its zeros would overwrite the
      // addresses.
      tree_node *both = new_tree_node(f, OP_COMMA);
      both->left = a;
      both->right = store;
      both->type = fa.type;
      a = both;
    }
    return a;
  }
  // A scalar, or a structure set from an expression, ends up here; one pair of braces is allowed
  // around a scalar.
  bool brace = take(f, TK_LBRACE);
  s->flags |= SF_HIDDEN;  // not visible inside its own initializer
  tree_node *e = parse_assignment_expression(f);
  s->flags &= ~SF_HIDDEN;
  if (!e) {
    report(f, "missing initialization expression");
    e = make_int_constant(f, nullptr, 0);
  }
  if (brace) expect_token(f, TK_RBRACE);
  tree_node *a = new_tree_node(f, OP_ASSIGN);
  a->left = target;
  a->right = e;
  return build_assignment(f, a);
}
