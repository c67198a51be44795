// Debug directives and records of kyasm: the .d directives turned into DebugRecords and
// CallRecords, the record list checked between passes, and the automatic line information of
// -x for hand-written assembly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/object_file.h"

struct AsmState;
struct AsmDebugRecord;

// A record text is stored with a length byte.
constexpr size_t kMaxDebugText = 255;

// The list of the previous pass, against which this pass's records are checked. AsmState's
// debug_records always hold only the records made so far in the current pass, so the object
// never gets a record that the last pass no longer made.
struct DebugListPrivate {
  int pass = -1;  // the pass whose start the list has seen
  std::vector<AsmDebugRecord> stored;
};

// Start of a pass for the record list (once per pass; later calls in the same pass do nothing).
void begin_debug_record_pass(AsmState &as);

// Adds (pass 0, rebuild) or renews (compare) the next record of the list at the current
// location. `keep_text` marks the automatic code-stretch records, which later passes do not
// reformat: only their values are renewed.
void add_debug_record(AsmState &as, const std::string &text, uint8_t kind, bool keep_text = false);

// Removes every record but the call records.
void drop_automatic_records(AsmState &as);

// ----- The closing .debug word of -x (-xx: descriptions of the symbols) ----------------------

// One symbol described under -xx.
struct DescribedSymbol {
  std::string name;
  int32_t value = 0;
  uint16_t section = 0;  // section id, 0 absolute
  uint32_t size = 0;     // bytes reserved after the label
  bool is_public = false;
};

// A 32-bit word of the entry list: plain, or an offset relative to a section.
struct DebugWord {
  bool relocatable = false;
  uint16_t section = 0;  // section id of a relocatable word
  int32_t value = 0;     // the word, or the offset within `section`
};

// Lays out the -xx entry list that starts at `start` (the address of the word that points to
// it) inside the .debug section `debug_id`: the pointer word, the 16-byte entries, the 0 word,
// then the name blocks (name, NUL, storage class, and the size word of an array). The pieces
// come in the order they are emitted: 32-bit words (plain or relative to a section) and the raw
// bytes of the name blocks.
struct DebugLayoutPiece {
  DebugWord word;
  bool is_word = true;
  std::string bytes;  // when !is_word
};
std::vector<DebugLayoutPiece> layout_symbol_descriptions(const std::vector<DescribedSymbol> &syms,
                                                         uint16_t debug_id, uint32_t start);

// type_word and storage_class of a described symbol, by the size its label reserved.
uint32_t described_type_word(uint32_t size);
uint8_t described_storage_class(uint32_t size, bool is_public);
