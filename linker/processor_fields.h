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
  int message_offset = 0;       // where the message places the error, from the field's start
};

// The k that stands for the reserved generic codes 3, 5, 13 and 14: no table has it.
constexpr int invalid_field_k = -1;

FieldOutcome apply_processor_field(const ProcessorField &field);

// The width a field of this processor and k occupies (used to check that the field lies inside
// its section before anything is read).
unsigned processor_field_width(int processor_type, int processor_variant, int k);

// ---- What else the linker needs to know of a processor, one row per processor family.

// How an extended code 0 or 1 checks a bank on the processors where it is a bank check.
enum class BankCheck : uint8_t {
  none,
  window,         // 16 KB banks seen through the window 0x8000..0xBFFF: calls into another bank
  bank_64k,       // the target lies in the field's own 64 KB bank
  section,        // the target lies in the field's own section (bank) of 64 KB
};

// What a generic pc-relative word field holds.
enum class PcrelWord : uint8_t {
  plain,     // a 16-bit displacement, unchecked
  branch11,  // an 11-bit halfword displacement under a 5-bit opcode, checked
  checked,   // a 16-bit signed displacement, checked
};

// How a generic bit field (code 8) stores a bit address.
enum class BitField : uint8_t {
  unsupported,  // the record stops the section's relocation
  ignored,      // the field is left as it is
  low_shift1,   // bit number in bits 1..3 of the first byte, byte address below 0x100
  low_shift4,   // bit number in bits 4..6 of the first byte, byte address in 0xFE20..0xFF1F
};

// Which symbols' zero-page placement the resolution checks.
enum class PageCheck : uint8_t { none, zero_page, direct_page, direct_if_sdirect };

struct ProcessorFacts {
  uint8_t type = 0;
  uint32_t variants = 0;  // bit n: variant n; all bits: every variant
  // Addresses count 16-bit words: sections are placed by bytes and their bases halved, and
  // symbols, maps and messages show word addresses.
  bool word_addressed = false;
  BankCheck bank_check = BankCheck::none;
  bool bank_check_next_opcode = false;  // the check looks past the field at the instruction's length
  PcrelWord pcrel_word = PcrelWord::plain;
  BitField bit_field = BitField::unsupported;
  bool bit3_field = false;             // code 9 (bit number and 16-bit byte address) is supported
  bool paged_bit_addresses = false;    // a bit address keeps the page of its byte address
  PageCheck page_check = PageCheck::none;
  uint8_t default_bank_shift = 0;  // when the command line gives none; 0: none
  bool zero_bank_clears_shift = false; // -bs0 (zero bank) leaves no default shift
  char prefix_letter = 0;          // of the resolution checks' messages; 0: none
  bool debug_physical = false;         // ".debug" and ".info." relocate to physical addresses
  bool init_physical = false;          // the ".init" segment relocates to physical addresses
  bool page_bases = false;             // fields relative to "__dp__", "__ep__", "__io__", "__fpN__"
  bool code_markers = false;           // a zero skip marks an instruction start in code segments
  uint8_t interrupt_entry = 8;     // stack bytes an interrupt entry pushes
  bool call_labels = false;            // call records name labels that must exist (unless -cd)
  bool split_stack_report = false;     // the map shows the second stack as its own line
  bool thumb = false;                  // word loads need word-aligned code and tables; vector checksum
  bool word_aligned_entries = false;   // init entries keep RAM addresses word aligned behind 2 bytes
  uint8_t window_header = 0;       // bytes a segment mapped at 0x8000 from elsewhere starts behind
};

// The facts of a processor; a row of no facts for one the table does not name.
const ProcessorFacts &processor_facts(int processor_type, int processor_variant);

// The variant a link continues with when a module of `next` variant joins modules of
// `current` (some variants are supersets of others); `current` when they simply mix.
int merged_variant(int processor_type, int current, int next);
