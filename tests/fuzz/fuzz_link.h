// The link both kylink harnesses run: a fresh linker state for every input (the previous link
// is over, nothing points into it any more), messages to a null stream, and the passes up to
// the output as the program runs them on the command file named. Nothing is written.
#pragma once

#include <cstdio>
#include <string>

#include "linker/linker.h"
#include "rtlib/rtlib.h"

namespace fuzz {

inline int link_from(const std::string &command_file) {
  static FILE *null_stream = std::fopen("/dev/null", "w");
  static kylink::Linker *state = nullptr;
  delete state;
  state = new kylink::Linker;
  kylink::Linker &lk = *state;
  lk.error_stream = null_stream;
  lk.opt.output_file = "fuzz-link.lk";
  lk.command_file = command_file;
  if (read_command_file(lk.command_file.c_str(), &lk.command_words)) return 1;
  if (!kylink::interpret_link_commands(lk) || !kylink::remove_unreferenced_sections(lk) ||
      !kylink::place_segments(lk) || !kylink::resolve_symbols(lk) || !kylink::relocate_all(lk) ||
      !kylink::place_init_images(lk))
    return 1;
  if (lk.facts->thumb) kylink::fix_vector_checksum(lk);
  if (lk.ckdesc_symbol) kylink::compute_checksums(lk);
  return 0;
}

}  // namespace fuzz
