// Conditional assembly: the stack of if-frames that decides whether a line is assembled.
//
// The stack itself (conditional_stack.cpp) knows nothing of the lexer or the symbol table, so
// it can be driven and checked on its own; the if/else/endif directive handlers that evaluate
// operands live in conditional_directives.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One open conditional. States: 'I' an if part met while lines were assembled, 'E' its else
// part, 'i' an if met while skipping, 'e' its else part (never active).
struct IfFrame {
  char state;
  bool active;
  uint32_t serial;  // identifies the frame, so a recorded frame that was popped is noticed
};

// What a macro call or repeat remembers of the stack when it starts: the frame that was on top
// (serial 0 = the stack was empty).
struct IfMark {
  uint32_t serial = 0;
};

struct ConditionalStack {
  std::vector<IfFrame> frames;
  uint32_t next_serial = 1;

  // Lines are assembled when no frame is open or the top one is active.
  bool is_active() const { return frames.empty() || frames.back().active; }
  size_t depth() const { return frames.size(); }

  // Opens a frame. While skipping the condition is not evaluated and the frame stays inactive.
  void push_if(bool condition);
  // False when there is no frame or the top one is already in its else part ("bad else").
  bool take_else();
  // False when there is no frame ("bad endif").
  bool take_endif();

  IfMark mark() const;
  // Pops frames until the marked one is on top. False when the marked frame is gone (the stack
  // ran empty first): the caller reports "bad if/endif balance".
  bool close_to(IfMark mark);
  // Pops every frame; returns how many were open (the caller reports "unclosed if").
  size_t close_all();
};
