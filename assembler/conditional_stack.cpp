// The if-frame stack of conditional assembly.
#include "assembler/conditional.h"

void ConditionalStack::push_if(bool condition) {
  if (is_active())
    frames.push_back({'I', condition, next_serial++});
  else
    frames.push_back({'i', false, next_serial++});
}

bool ConditionalStack::take_else() {
  if (frames.empty()) return false;
  IfFrame &top = frames.back();
  if (top.state == 'I') {
    top.state = 'E';
    top.active = !top.active;
    return true;
  }
  if (top.state == 'i') {
    top.state = 'e';  // the enclosing part is skipped, so the else part is skipped too
    return true;
  }
  return false;
}

bool ConditionalStack::take_endif() {
  if (frames.empty()) return false;
  frames.pop_back();
  return true;
}

IfMark ConditionalStack::mark() const {
  IfMark m;
  if (!frames.empty()) m.serial = frames.back().serial;
  return m;
}

bool ConditionalStack::close_to(IfMark mark) {
  while (!frames.empty() && frames.back().serial != mark.serial) frames.pop_back();
  // Reaching the empty stack is the goal when the mark was taken on an empty stack; otherwise
  // the expansion closed more frames than it opened.
  return mark.serial == 0 || !frames.empty();
}

size_t ConditionalStack::close_all() {
  size_t n = frames.size();
  frames.clear();
  return n;
}
