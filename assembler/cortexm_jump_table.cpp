// Jump-table entries: `do`/`do.b` store a byte and `do.w` a halfword per expression, each the
// halved distance of a case label from the table (the Thumb table-branch convention).
#include "assembler/cpu.h"
#include "assembler/cortexm_target.h"

void directive_do(AsmState &as, const Keyword &kw, const char *, int) {
  const bool halfword = kw.type == 1;
  leave_offset_block(as);
  for (;;) {
    ExprValue v;
    eval_expression(as, &v);
    const int64_t half = int64_t(v.value) / 2;
    if (v.relocatable()) report_error(as, "relocatable expression not allowed");
    else if ((v.value & 1) || v.value < 0 || half > (halfword ? 0x7FFF : 0xFF))
      report_error(as, "value too large");
    if (halfword) emit_halfword(as, uint16_t(half));
    else emit_byte(as, uint8_t(half));
    const Token t = next_token(as);
    if (t != tok_comma) {
      push_back_token(as, t);
      break;
    }
  }
  if (as.opt.debug_lines && as.last_label)
    as.last_label->size = current_address(as) - uint32_t(as.last_label->value);
}
