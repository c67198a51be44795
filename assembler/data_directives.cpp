// Data, storage, alignment, origin, offset and section-stack directives.
#include "assembler/core.h"
#include "assembler/directives.h"

namespace {

// Turns data, storage and location directives into bytes or into movement of a location counter.
// The handlers for `dc`, `dcb`, `org`, `offset` and `save`/`restore` close an open offset block
// first, while `ds` and `align` keep working inside one and advance its counter without emitting.
// After data or storage this helper measures the last label again, from its value to the current
// address, so consecutive directives add up under one label. `org` forgets that label, which keeps
// its gap out of the size.
void update_label_size(AsmState &as) {
  AsmSymbol *l = as.last_label;
  if (!as.opt.debug_lines || !l) return;
  AsmSection *s = active_section(as);
  if (l->section == s->id || (l->flags & objfile::sym_abs)) l->size = s->location + s->base - uint32_t(l->value);
}

// An absolute operand; false (after "relocatable expression not allowed") when relocatable.
bool absolute_operand(AsmState &as, ExprValue *v) {
  eval_expression(as, v);
  if (v->relocatable()) {
    report_error(as, "relocatable expression not allowed");
    return false;
  }
  return true;
}

// Is the next item a lone string (followed by ',' or the end)? The lexer is left after the
// string when it is, and untouched otherwise.
bool lone_string(AsmState &as) {
  // The string may only begin an expression, and that shows after one more token, so the lexer
  // position and literal depth are kept for a rewind.
  const char *save = as.lex.p;
  int depth = as.lex.literal_depth;
  Token t = next_token(as);
  if (t == tok_string) {
    Token after = next_token(as);
    push_back_token(as, after);
    if (after == tok_comma || after == tok_end) return true;
  } else {
    push_back_token(as, t);
    return false;
  }
  // The pushed-back token must go too, or it would be delivered again ahead of the reread string.
  as.lex.p = save;
  as.lex.literal_depth = depth;
  as.lex.pushed_count = 0;
  return false;
}

}  // namespace

void directive_dc(AsmState &as, const Keyword &kw, const char *, int) {
  leave_offset_block(as);
  const unsigned size = kw.type;
  const uint8_t fill = uint8_t(as.opt.fill_byte);
  for (;;) {
    if (lone_string(as)) {
      const std::string text = as.lex.last_string;
      // Text of at least one unit is padded in front, so that it ends on a unit boundary: `dc.l`
      // with five characters at 0x102 emits 2 bytes to reach 0x104, 3 more fill bytes, then the
      // text up to 0x10C. Shorter text gets no padding at all.
      if (size > 1 && text.size() >= size) {
        const uint32_t start = current_address(as);
        emit_fill(as, fill, (size - start % size) % size);
        record_layout_fill(as, layout_align, start, size);
        if (text.size() % size) emit_fill(as, fill, size - text.size() % size);
      }
      for (char c : text) emit_byte(as, uint8_t(c));
    } else {
      ExprValue v;
      eval_expression(as, &v);
      if (size == 1) {
        if (!fits_byte(v) && !as.opt.old_syntax) report_error(as, "value too large");
        emit_value16(as, v, true);
      } else if (size == 2) {
        emit_value16(as, v, false);
      } else {
        emit_value32(as, v);
      }
    }
    // Whatever ends the list goes back to the lexer for the end-of-statement check in
    // process_statement.
    Token t = next_token(as);
    if (t != tok_comma) {
      push_back_token(as, t);
      break;
    }
  }
  update_label_size(as);
}

void directive_dcb(AsmState &as, const Keyword &kw, const char *, int) {
  leave_offset_block(as);
  ExprValue count, value;
  eval_expression(as, &count);
  // A bad count does not return at once: the comma and the value are still read, so the operands
  // are consumed and their own errors can surface.
  bool ok = true;
  if (count.relocatable()) {
    report_error(as, "relocatable expression not allowed");
    ok = false;
  } else if (count.value < 0) {
    report_error(as, "value too large");
    ok = false;
  }
  if (!require_token(as, tok_comma)) return;
  eval_expression(as, &value);
  if (!ok) return;
  if (kw.type == 1 && !fits_byte(value)) report_error(as, "bad relocatable expression");
  // The size is computed in 64 bits because a large count times 4 exceeds 32 bits, and it is
  // checked before the first unit is emitted. A count of 0 emits nothing.
  if (!section_room(as, uint64_t(count.value) * kw.type)) return;
  for (int32_t i = 0; i < count.value; ++i) {
    if (kw.type == 1) emit_value16(as, value, true);
    else if (kw.type == 2) emit_value16(as, value, false);
    else emit_value32(as, value);
  }
  update_label_size(as);
}

void directive_ds(AsmState &as, const Keyword &kw, const char *, int) {
  ExprValue count;
  if (!absolute_operand(as, &count)) return;
  int32_t minimum = as.opt.old_syntax ? 0 : 1;
  if (count.value < minimum) {
    report_error(as, "illegal size");
    return;
  }
  // Here the keyword type is a shift and not a byte size: `ds.l 3` gives 3 << 2 = 12 bytes.
  // Widening first keeps 0x40000000 longs from wrapping to 0.
  uint64_t bytes = uint64_t(uint32_t(count.value)) << kw.type;
  if (as.in_offset) {
    if (as.offset_section.location + bytes > 0xFFFFFFFFull) {
      report_error(as, "value too large");
      return;
    }
    as.offset_section.location += uint32_t(bytes);
  } else {
    emit_fill(as, uint8_t(as.opt.fill_byte), bytes);
  }
  update_label_size(as);
}

void directive_align(AsmState &as, const Keyword &kw, const char *, int) {
  // `even` takes no alignment operand and keeps this 2. After a bad `align` operand n becomes 1,
  // which pads nothing but lets the fill value still be parsed.
  int64_t n = 2;
  if (kw.type == 1) {
    ExprValue v;
    eval_expression(as, &v);
    if (v.relocatable()) {
      report_error(as, "relocatable expression not allowed");
      n = 1;
    } else if (v.value <= 0) {
      report_error(as, "illegal alignment");
      n = 1;
    } else {
      n = v.value;
    }
  }
  uint8_t fill = uint8_t(as.opt.fill_byte);
  Token t = next_token(as);
  if (t != tok_comma) push_back_token(as, t);
  if (!at_statement_end(as)) {
    ExprValue f;
    eval_expression(as, &f);
    if (f.relocatable() || !fits_byte(f)) report_error(as, "illegal fill value");
    else fill = uint8_t(f.value);
  }
  AsmSection *s = active_section(as);
  uint64_t address = uint64_t(s->location) + s->base;
  // The outer remainder turns a full unit into 0 at an aligned address. With n = 8, address 0x1003
  // gives (8 - 3) % 8 = 5 and 0x1008 gives 0.
  uint64_t pad = (uint64_t(n) - address % uint64_t(n)) % uint64_t(n);
  if (as.in_offset) {
    as.offset_section.location += uint32_t(pad);
    return;
  }
  emit_fill(as, fill, pad);
  if (uint64_t(n) <= 0xFFFFFFFFu) record_layout_fill(as, layout_align, uint32_t(address), uint32_t(n));
}

void directive_org(AsmState &as, const Keyword &, const char *, int) {
  leave_offset_block(as);
  as.last_label = nullptr;
  ExprValue v;
  if (!absolute_operand(as, &v)) return;
  AsmSection *s = as.current;
  uint32_t value = uint32_t(v.value);
  uint32_t target;
  if (s->attributes & objfile::sec_abs) {
    // While an absolute section is still at location 0, `org` sets its base and emits nothing.
    // Later ones fill: with base 0x1000 and location 0x10, `org 0x1040` gives target 0x40 and 0x30
    // fill bytes. A value below the base becomes target 0, which the backward check rejects
    // because the location is not 0 here.
    if (s->location == 0) {
      s->base = value;
      target = 0;
    } else {
      target = value < s->base ? 0 : value - s->base;
    }
  } else {
    target = value;
  }
  as.list_mode = list_address;
  as.list_address = current_address(as);
  if (target < s->location) {
    report_error(as, "cannot move back current pc");
    return;
  }
  const uint32_t start = current_address(as);
  emit_fill(as, uint8_t(as.opt.fill_byte), target - s->location);
  record_layout_fill(as, layout_org, start, 0);
}

void directive_offset(AsmState &as, const Keyword &, const char *, int) {
  leave_offset_block(as);
  ExprValue v;
  if (!absolute_operand(as, &v)) return;
  // Each block starts from a fresh section whose location is the operand. The current section
  // stays selected and is also noted in offset_return.
  as.offset_section = AsmSection{};
  as.offset_section.attributes = objfile::sec_bss | objfile::sec_abs;
  as.offset_section.location = uint32_t(v.value);
  as.offset_return = as.current;
  as.in_offset = true;
}

void directive_save(AsmState &as, const Keyword &kw, const char *, int) {
  leave_offset_block(as);
  if (kw.type == 0) {
    as.save_stack.push_back(as.current);
    return;
  }
  if (as.save_stack.empty()) {
    report_error(as, "missing save directive");
    return;
  }
  // The debug records take their address and section from the current section, so the end record
  // must precede the switch and the start record must follow it.
  if (as.opt.debug_lines) debug_stretch_end(as);
  as.current = as.save_stack.back();
  as.save_stack.pop_back();
  if (as.opt.debug_lines) debug_stretch_start(as);
}
