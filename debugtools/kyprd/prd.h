// kyprd: lists the debug information of an object or a linked file as C-like declarations.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/debug_info.h"

namespace kyprd {

// The .debug data is read through a window of this many bytes; a text is asked for with a
// request of text_request_size bytes and must end inside the window that serves it.
constexpr uint32_t debug_window_size = 2048;
constexpr uint32_t text_request_size = 512;

struct StartMark {
  uint32_t value = 0;
  std::string file;  // text before the '~'
  std::string name;  // text between the '~' and the last ':'
  bool register_arguments = false;
};

struct SourceFile {
  uint32_t module_offset = 0;
  std::string path;
  bool space_coding = false;  // a `.dopt` came since the previous `.dfile`
};

struct RegisterRules;  // register and argument-register names of a processor (listing.cpp)

// How the processor of the file prints: address width, argument offset, far pointers, register
// names.
struct TargetModel {
  uint8_t type = 0;
  uint8_t variant = 0;
  int argument_offset = 0;
  int width = 8;
  int far_pointer_size = 4;
  const RegisterRules *registers = nullptr;  // set by choose_target, never null after it
};

struct Prd {
  // Options.
  const char *function = nullptr;  // fc
  const char *file = nullptr;      // fl
  const char *output = nullptr;    // o
  int recurse_always = 0;          // ra
  int recurse_once = 0;            // r
  int show_size = 0;               // s
  int unused_only = 0;             // u

  TargetModel target;
  debuginfo::DebugSection debug;
  std::vector<StartMark> starts;
  // Index of the first start of each function name and file (made once the starts are sorted).
  std::map<std::pair<std::string_view, std::string_view>, size_t> first_start;
  std::vector<uint32_t> ends;
  std::vector<SourceFile> files;
  std::set<std::string> used_names;
  uint32_t register_map = 0;

  // While printing.
  std::string out;
  bool skip_space = false;
  const StartMark *function_mark = nullptr;  // the function whose locals are printed
  bool several_arguments = false;
  std::set<uint32_t> expanding;  // structures being expanded (never expanded inside themselves)
  std::set<uint32_t> expanded;   // structures expanded before (r without ra)
};

TargetModel choose_target(uint8_t type, uint8_t variant);
void print_source_file(Prd &p, const SourceFile &f);

}  // namespace kyprd
