// The processors a linked file can name, and what each one means for the debug tools: byte
// order, ELF machine, address and type sizes, argument offsets and register locations.
// The tool set itself produces only the Cortex-M row; the others serve linked files made by
// other tool chains of the same object format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace debugtools {

struct ProcessorRow {
  bool big_endian;
  uint8_t target_code;  // drives every per-target choice
  uint8_t family;       // processor_type of the header
  uint8_t subtype;      // processor_variant of the header
  uint8_t address_size;
  bool int32;     // int is 32 bits
  bool bit_size;  // DWARF base types carry bit sizes
  uint16_t e_machine;
  const char *name;
  // ELF header words a debugger reads to pick its ABI: ARM debuggers expect ELFOSABI_NONE and
  // the EABI version in e_flags, and guess an old architecture from anything else.
  uint8_t elf_osabi = 8;
  uint32_t elf_flags = 0;
};

extern const ProcessorRow processor_table[24];

// Target codes with rules of their own.
constexpr uint8_t tc_68hcs12x = 15;
constexpr uint8_t tc_xgate = 14;  // XGATE modules inside 68HCS12X files; belongs to no row
constexpr uint8_t tc_68hcs08 = 16;
constexpr uint8_t tc_powerpc = 18;
constexpr uint8_t tc_cortex_m = 20;

// The row chosen for one input and the values derived from it.
struct Target {
  const ProcessorRow *row = nullptr;
  uint8_t target_code = 0;
  uint8_t variant = 0;
  int argument_offset = 0;
  int stack_offset_flag = 0;  // 1 adds one to frame-based offsets
  int far_pointer_size = 4;

  bool big_endian() const { return row->big_endian; }
  // Size of a base type code on this target (0 for codes outside the table).
  uint32_t base_size(uint8_t code) const;
};

// How the debug listing (kyprd) prints for a header's processor_type and processor_variant:
// the first row whose type matches (any_type matches all) with the variant in range. The
// listing's rules are keyed on the header bytes, not on the converter's rows above: they
// name variants no converter row has, and their argument offset is the listing's own (4 on
// Cortex-M, where the converter's DWARF takes stack arguments through the frame record).
constexpr uint8_t any_type = 0xFF;
struct ListingTargetRow {
  uint8_t type;
  uint8_t variant_min, variant_max;
  uint8_t argument_offset;
  uint8_t width;  // hex digits of a printed address
  uint8_t far_pointer_size;
};
const ListingTargetRow &find_listing_target(uint8_t type, uint8_t variant);

// The first row for the header's family and subtype; false when none matches.
bool find_processor(uint8_t family, uint8_t subtype, bool option_so, Target *out);

// The names the "unsupported processor" message lists: table order, "ColdFire" once.
std::vector<std::string> known_processor_names();

// Whether the target has a rule for register variables at all (its codes may still name none).
bool has_register_rule(const Target &t);

// Register codes that no table numbers (S12Z's, and the codes 68000/ColdFire and STM8 give no
// operation): the variable's location is written empty, as "unknown", rather than guessed.
bool register_left_open(const Target &t, uint32_t register_code, uint8_t base);

// DWARF register number for a register variable (register code, base code, saved-register
// map) as a location block: length byte, then the operations. Empty when the target has no rule
// or the code names no register of it.
std::vector<uint8_t> register_location(const Target &t, uint32_t register_code, uint8_t base,
                                       uint32_t reg_map);

}  // namespace debugtools
