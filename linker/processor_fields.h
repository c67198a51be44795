// Processor-specific relocation fields: the instruction fields that relocation records with
// code 15 and an extended code of 18 or more ask for. Each processor type has a table of field
// rows; a row checks the value and encodes it into the instruction bytes at the field.
#pragma once

#include <cstddef>
#include <cstdint>

// Page bases of processor type 7, looked up once among the defined symbols "__dp__",
// "__ep__", "__io__" and "__fp0__".."__fp7__" before the first field of that type.
struct PageBase {
  bool declared = false;
  uint32_t value = 0;
};
struct PageBases {
  bool looked_up = false;
  PageBase direct, extra, io;
  PageBase far[8];
};

// One field to encode. The image is the segment image; the field starts at image[p].
struct ProcessorField {
  int processor_type = 0;
  int processor_variant = 0;
  int k = 0;                    // extended code - 18 (an invalid k for the reserved codes)
  uint8_t *image = nullptr;
  size_t image_size = 0;
  size_t p = 0;
  uint32_t value = 0;           // full value: addend + target, pc-relative already made relative
  uint32_t physical = 0;        // full value moved to the target segment's physical addresses
  uint32_t field_physical = 0;  // physical address of the field (segment physical start + p)
  const PageBases *pages = nullptr;
};

// What applying a field did. The stream advances by `width` whether or not the field was
// accepted, so that one bad record gives one message and the next record lands on its own
// field; on error the field bytes are left as they were.
struct FieldOutcome {
  const char *error = nullptr;  // the message text, or null on success
  unsigned width = 1;
};

// The k that stands for the reserved generic codes 3, 5, 13 and 14: no table has it.
constexpr int invalid_field_k = -1;

FieldOutcome apply_processor_field(const ProcessorField &field);

// The width a field of this processor and k occupies (used to check that the field lies inside
// its section before anything is read).
unsigned processor_field_width(int processor_type, int processor_variant, int k);
