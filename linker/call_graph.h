// Call graph and stack usage from the code generator's call records: worst-case stack depth per
// function, static frames overlaid in shared areas, and the map's listing and call tree.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "linker/linker.h"

namespace kylink {

// Row bytes: how a function calls another.
enum : uint8_t {
  kCallDirect = 2,
  kCallPointer = 1,
  kCallThroughT = 0x20,
};

struct FunctionNode {
  std::string name;
  std::string module;  // module of its frame record ("" without one)
  bool has_frame_record = false;
  long frame = 0;  // N + M
  long n = 0;
  Symbol *frame_symbol = nullptr;  // static frame
  int index = 0;
  std::vector<uint8_t> row;  // by callee index
  long depth = 0;            // stack depth, or offset inside its shared area
  long stack_depth = 0;      // static frames: stack bytes summed while walking
  int line_number = 0;       // number of its first call-tree entry
  // flags
  bool interrupt = false, called = false, second_stack = false, t_name = false, stack_frame = false;
  bool visited = false, on_path = false, recursive = false, reentrant = false, reported = false;
  bool pointer_calls = false, page_zero = false, tail_target = false, printed = false;
  bool address_taken = false, depth_done = false;
  long visit_offset[2] = {-1, -1};
};

struct CallGraphState {
  std::vector<std::unique_ptr<FunctionNode>> nodes;  // creation order (index = position)
  std::vector<FunctionNode *> list;                  // current order
  std::vector<FunctionNode *> t_list;                // .T functions set aside by the listing
  int static_frames = 0;
};

void write_stack_usage(Linker &lk, std::FILE *map);
void write_call_tree(Linker &lk, std::FILE *map);

// The map's centred heading (shared with the map writer).
void write_heading(std::FILE *out, const char *title, int before, int after);

}  // namespace kylink
