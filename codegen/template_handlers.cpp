// Special template handlers (filled in step by step; the entry points link now).
#include "expr.h"
#include "templates.h"

bool run_special_handler(expr_node *, reg_set, const tmpl_entry &, std::string &) { return false; }
uint32_t field_mask(uint32_t type_word) {
  const unsigned b = (type_word >> 4) & 63, w = (type_word >> 10) & 63;
  if (w >= 32) return 0xFFFFFFFFu;
  return ((uint32_t(1) << w) - 1) << b;
}
bool same_place(const expr_node *, const expr_node *) { return false; }
int32_t alloc_frame_temp(int) { return 0; }
