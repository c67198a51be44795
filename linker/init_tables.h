// The initialization descriptor at __idesc__ that the target start-up code reads to copy the
// initialized segments from their ROM images to RAM.
#pragma once

#include <vector>

#include "linker/linker.h"

namespace kylink {

// One initialized segment that holds data: the RAM addresses it had before its image was moved
// behind the descriptor (the linked file's InitRecord).
struct InitEntry {
  Segment *segment = nullptr;
  uint32_t ram_physical = 0;
  uint32_t ram_logical = 0;
};

struct InitTableState {
  Segment *host = nullptr;
  std::vector<InitEntry> entries;  // in segment order, filled with the descriptor
};

// The InitRecord of an initialized segment, or null.
const InitEntry *init_entry_of(const Linker &lk, const Segment *segment);

// Width in bytes of the values of a table kept in this segment (4 with `long`, else 2).
unsigned table_value_width(const Segment *segment);

// Appends a table value of width bytes in the segment's byte order.
void put_table_value(std::vector<uint8_t> &out, uint32_t value, unsigned width, bool hilo);

}  // namespace kylink
