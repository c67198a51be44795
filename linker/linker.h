// kylink: the state of one link and the passes that work on it.
//
// One `Linker` holds everything a run knows: options, the module list in load order, the segment
// list in creation order, the public symbol table with its run-grouped list, groups, segment
// functions, debug and call records and the error count. Every pass takes it by reference.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "formats/object_file.h"
#include "linker/processor_fields.h"
#include "rtlib/rtlib.h"

namespace kylink {

constexpr uint32_t kUnset = 0xFFFFFFFFu;  // starts, maximum, window, page not given

// Section attribute bits and symbol record flags: the object format's own, under the names the
// linker's passes use.
enum : uint8_t {
  kAttrBss = objfile::sec_bss,
  kAttrHilo = objfile::sec_hilo,
  kAttrEven = objfile::sec_even,
  kAttrZpage = objfile::sec_zpage,
  kAttrAbs = objfile::sec_abs,
  kAttrBit = objfile::sec_bit,
  kAttrLong = objfile::sec_long,
  kAttrCode = objfile::sec_code,
};

enum : uint8_t {
  kSymDefined = objfile::sym_defined,
  kSymReferenced = objfile::sym_referenced,
  kSymPublic = objfile::sym_public,
  kSymZpage = objfile::sym_zpage,
  kSymAbs = objfile::sym_abs,
  kSymBit = objfile::sym_bit,
  kSymLong = objfile::sym_long,
  kSymCode = objfile::sym_code,
};

// Section marks used by section removal.
enum : uint8_t {
  kSectionPending = 0x80,
  kSectionReached = 0x40,
  kSectionRemoved = 0x20,
};

struct Segment;
struct Module;

// One section of a loaded module: its descriptor words in host order plus what the linker adds.
struct LinkSection {
  uint8_t attributes = 0;
  uint8_t marks = 0;  // kSectionPending / kSectionReached / kSectionRemoved
  std::string name;   // at most 14 characters
  uint32_t data_offset = 0;  // file offsets already include the member base
  uint32_t data_size = 0;
  uint32_t reloc_offset = 0;
  uint32_t reloc_size = 0;
  uint32_t physical_address = 0;  // final addresses once the relocation pass set them
  uint32_t logical_address = 0;
  Segment *segment = nullptr;
  uint32_t base = 0;  // offset of the section inside its segment
  bool is_debug_or_info() const { return name == ".debug" || name == ".info."; }
};

// A linked file numbers its segments in one byte.
constexpr size_t kMaxSegments = 255;

// Segment flags.
enum : uint32_t {
  kSegNoOutput = 1u << 0,        // -c, -q
  kSegInitialized = 1u << 1,     // -i d, -i c, default for .data and .bsct
  kSegText = 1u << 2,            // .text
  kSegInitHost = 1u << 3,        // -i t
  kSegClosed = 1u << 4,          // takes no further sections; lookup by name skips it
  kSegPlaceable = 1u << 5,       // no fixed address yet
  kSegShared = 1u << 6,          // -i s
  kSegNoVerify = 1u << 7,        // -v, and .debug/.info. placed by default
  kSegReducedLetter = 1u << 8,   // -i c
  kSegChecksummed = 1u << 9,     // +seg -ck
  kSegChecksumTable = 1u << 10,  // -i k
  kSegEndPlaced = 1u << 11,      // -e
  kSegExpandable = 1u << 12,     // -x
  kSegRoot = 1u << 13,           // -k
  kSegReferenced = 1u << 14,
  kSegHasData = 1u << 15,
  kSegPhysReloc = 1u << 16,      // -pr
  kSegPageZeroShared = 1u << 17, // -i z
  kSegImageHolder = 1u << 18,    // named by a -q
};

// A segment's contents: a growable byte buffer (offsets as in the linked file).
struct SegmentImage {
  std::vector<uint8_t> bytes;
};

struct Segment {
  int number = 0;  // position in the segment list + 1
  uint8_t attributes = 0;
  std::string name;  // section or group name, at most 14; the -n name replaces it at resolution
  uint32_t flags = 0;
  uint32_t size = 0;  // bytes while loading and placing; running logical address from resolution on
  uint32_t physical_start = kUnset;
  uint32_t logical_start = kUnset;
  uint32_t max_size = kUnset;
  uint32_t window = kUnset;
  uint32_t page = kUnset;
  int32_t align_mask = -1;  // 2^n - 1, -1 = unset
  std::string seg_name;     // -n name ("" = none)
  const std::string *space = nullptr;        // -s, interned
  const std::string *count_space = nullptr;  // -cs, interned
  Segment *predecessor = nullptr;
  Segment *expansion = nullptr;   // -x chain successor
  Segment *image_link = nullptr;  // -q: holder of its image / in the holder: whose image it holds
  SegmentImage image;
  SegmentImage marker_image;
  int16_t address_shift = 0;  // -ds
  uint16_t fill = 0;          // 0 = none, 0xFFFF = zero fill

  bool has(uint32_t f) const { return (flags & f) != 0; }
  // The name used in messages: the -n name when there is one, else the section name.
  const std::string &display_name() const { return seg_name.empty() ? name : seg_name; }
};

// One record per `+def` function and -n name ("start(", "end(", ...).
enum class SegmentFunctionCode { Start = 0, End = 1, Size = 2, PStart = 3, PEnd = 4, Init = 5 };
struct SegmentFunction {
  std::string name;  // the -n name it refers to
  SegmentFunctionCode code = SegmentFunctionCode::Start;
  uint32_t value = 0;
  int segment = 0;
};

// Symbol marks.
enum : uint8_t {
  kMarkRunEnd = 0x80,
  kMarkAlias = 0x40,
  kMarkPrivate = 0x20,
  kMarkResolved = 0x10,
};

struct Symbol {
  Symbol *link = nullptr;             // next in the symbol list
  Symbol *alias_target = nullptr;     // for an alias: the symbol it stands for
  SegmentFunction *function = nullptr;  // for a +def segment function alias
  std::string definer;                // defining module's name, "command file", "linker"
  const LinkSection *section = nullptr;  // defining section (none for absolute and +def)
  const Module *defining_module = nullptr;
  std::vector<const Module *> users;  // modules referring to it, each name once
  std::unique_ptr<std::unordered_set<std::string>> user_names;  // index once the list is long
  Symbol *same_name = nullptr;        // the next symbol of this name (private groups only)
  uint32_t reference_count = 0;       // relocation records that used it
  uint8_t marks = 0;
  uint8_t group = 0;
  uint32_t value = 0;
  uint8_t flags = 0;
  int segment = 0;  // segment number, 0 = absolute or none
  std::string name;

  bool defined() const { return (flags & kSymDefined) != 0; }
  bool is_alias() const { return (marks & kMarkAlias) != 0; }
};

// Name -> the first symbol of that name (the others follow through `same_name` in creation
// order): open addressing over a power-of-two array of slots that hold the name's hash beside
// the symbol, so that a probe compares names only when the hashes agree. The names are the
// symbols' own strings, never copied.
class SymbolIndex {
 public:
  static uint64_t hash(std::string_view name);
  Symbol *find(std::string_view name, uint64_t hash) const;
  // Adds a symbol whose name is not in the index yet.
  void insert(Symbol *sym, uint64_t hash);
  void clear();

 private:
  struct Slot {
    uint64_t hash = 0;
    Symbol *symbol = nullptr;
  };
  std::vector<Slot> slots_;
  size_t count_ = 0;
  void grow();
};

struct LocalSymbol {
  std::string name;
  uint8_t flags = 0;
  uint32_t value = 0;
  int segment = 0;
};

enum class ModuleKind { Object, Library, Reservation };

struct Module {
  ModuleKind kind = ModuleKind::Object;
  // The word that named it (with its command-file line); the joined path when found through the
  // search list; "(" library ")" member for a library member, with its library word's line.
  CommandWord name;
  std::string path;          // the file to open again (the library's path for a member)
  uint32_t member_base = 0;  // offset of the object inside the file
  uint32_t object_size = 0;  // bytes of the object (whole file for a plain object)
  std::vector<LinkSection> sections;
  std::vector<Symbol *> publics;    // in SymbolRecord order: relocation indexes refer to it
  std::vector<LocalSymbol> locals;  // most recent first (the reverse of record order)
  std::vector<std::unique_ptr<Module>> members;  // a library's loaded members, in load order
  Segment *reserve_segment = nullptr;            // +spc reservation
  uint32_t reserve_size = 0;
  bool failed = false;  // an error was found while reading it
};

// A debug record of any module, kind other than 0; `segment` replaces the section number.
struct DebugRecordEntry {
  uint32_t value = 0;
  uint8_t kind = 0;
  int segment = 0;
  std::string_view text;
};

// The debug records of all modules, kept one after another in the encoding the linked file
// gives them (the object's own, with the segment number in place of the section number): they
// are the bulk of a link with debug information and go to the output as they stand, so they
// are held as bytes rather than as a structure and a string each.
class DebugRecordList {
 public:
  void add(const DebugRecordEntry &r);
  size_t size() const { return count_; }
  uint64_t byte_size() const { return bytes_; }
  // Calls f(entry) for every record in order; a value that f changes is stored back.
  template <class F>
  void update_each(F &&f) {
    for (std::string &chunk : chunks_)
      for (size_t at = 0; at < chunk.size();) {
        DebugRecordEntry r;
        const size_t next = decode(chunk, at, &r);
        const uint32_t before = r.value;
        f(r);
        if (r.value != before) store_value(chunk, at, r.value);
        at = next;
      }
  }
  // Appends the records to `out` and empties the list, releasing each block once copied, so
  // that the records are not held twice while the output is put together.
  void move_to(std::string *out);
  void clear();

 private:
  // Blocks of a fixed capacity: growing one string would copy the records at every doubling
  // and hold up to twice their size.
  static constexpr size_t block_size = size_t(1) << 20;
  std::vector<std::string> chunks_;
  size_t count_ = 0;
  uint64_t bytes_ = 0;
  objfile::DebugRecord scratch_;  // reused, so that adding a record allocates nothing
  static size_t decode(const std::string &chunk, size_t at, DebugRecordEntry *out);
  static void store_value(std::string &chunk, size_t at, uint32_t value);
};

// A call record (kind 0) for the stack analysis.
struct CallRecordEntry {
  uint32_t value = 0;
  std::string text;
  std::string module_name;
  int section = 0;
};

struct DepEdge {
  std::string text;  // the directive's text with its delimiter turned into ':'
  bool remove = false;
};

struct Group {
  std::string name;
  std::vector<std::string> members;
};

// Command-line settings.
struct LinkOptions {
  int bs = -1;  // -bs as given, -1 when absent
  int cd = 0;
  int ck = 1;
  const char *error_file = nullptr;  // -e
  int ge = 0;
  StringList lib_paths{128};  // -l, then KYLIB, then the program's lib directory
  const char *map_file = nullptr;     // -m
  const char *output_file = nullptr;  // -o
  int p = 0;
  int sa = 0;
  int si = 0;
  int sl = 0;
  int u = 0;
  int v = 0;
};

// State owned by the table, call-graph and output passes; each is defined in that pass's own
// header and created there (shared_ptr keeps the deleter, so this header needs no definition).
struct InitTableState;
struct ChecksumState;
struct CallGraphState;
struct RelocationState;

struct IncludeEntry {
  CommandWordList words;
  size_t next = 0;
  CommandWord name;  // the +inc operand as written
  std::string path;  // the file actually read
};

struct Linker {
  LinkOptions opt;
  std::vector<std::string> search_dirs;  // in search order

  std::FILE *error_stream = stderr;
  std::FILE *error_file = nullptr;
  std::string command_file;           // first operand
  CommandWordList command_words;      // its words, read once at start-up
  std::vector<std::string> operands;  // the further operands, 1-based by '@'
  std::vector<IncludeEntry *> include_stack;
  int errors = 0;

  uint8_t processor_type = 0;  // 0 = not yet known
  uint8_t processor_variant = 0;
  const ProcessorFacts *facts = &processor_facts(0, 0);  // of type and variant, set with them
  int bank_shift = 0;
  bool zero_bank = false;

  std::vector<std::unique_ptr<Module>> modules;  // load order; members live in their library
  std::vector<std::unique_ptr<Segment>> segments;
  uint32_t total_sections = 0;  // sections of all modules (sizes the linked file's records)
  int root_sections = 0;

  // Symbol table: 256 buckets over one list in which each bucket's symbols form a run.
  std::deque<Symbol> symbol_store;  // stable addresses, allocated in blocks
  Symbol *symbol_list = nullptr;
  Symbol *bucket_first[256] = {};
  Symbol *bucket_last[256] = {};
  SymbolIndex symbol_index;
  bool lookup_only = false;
  int group = 0;  // current +new group
  bool private_mode = false;

  std::vector<Group> groups;
  std::unordered_map<std::string, size_t> group_of_member;  // section name -> index in groups
  std::vector<std::unique_ptr<SegmentFunction>> segment_functions;
  std::vector<std::unique_ptr<std::string>> space_names;
  DebugRecordList debug_records;
  std::vector<CallRecordEntry> call_records;
  std::vector<DepEdge> dep_edges;  // kept across a second command-file run

  char prefix_letter = 0;  // set by placement for resolution checks

  // Second command-file run after section removal.
  bool second_run = false;
  std::vector<std::unique_ptr<Module>> saved_modules;
  size_t saved_position = 0;

  // Filled by the table passes.
  Segment *init_segment = nullptr;  // ".init"
  uint32_t init_descriptor_size = 0;
  Symbol *idesc_symbol = nullptr;
  Symbol *ckdesc_symbol = nullptr;
  std::shared_ptr<InitTableState> init_tables;
  std::shared_ptr<ChecksumState> checksum_tables;
  std::shared_ptr<CallGraphState> call_graph;
  std::shared_ptr<RelocationState> relocation;
};

// ---------------------------------------------------------------------------------------------
// Diagnostics (driver)

// Writes the prefix of one diagnostic line: the innermost +inc name or the command file, and the
// line of `word` (line 1 when null).
// "#error kylink <file>:<line> " (-ge: "<file>:<line>:1: "): the command file (or the include
// being read) and the word's line, line 1 without a word.
std::string diagnostic_prefix(const Linker &lk, const CommandWord *word);
void print_diagnostic_prefix(Linker &lk, const CommandWord *word);
// Prefix + formatted message on the error stream; counts an error.
void report_error(Linker &lk, const CommandWord *word, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void vreport_error(Linker &lk, const CommandWord *word, const char *format, va_list args);
// Prefix + message without counting an error.
void report_note(Linker &lk, const CommandWord *word, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// "%s: read error (%d)\n" and exit status 1 at once.
[[noreturn]] void read_error(Linker &lk, const Module &module, long count);

// Search list (driver): -l, KYLIB, the program's lib directory.
void build_search_list(Linker &lk, const std::string &exe_path);
// The "lib" candidates beside the program (in its directory, else one directory up).
std::string program_lib_directory(const std::string &exe_path);

// ---------------------------------------------------------------------------------------------
// Passes, in driver order

bool interpret_link_commands(Linker &lk);     // link command language
bool remove_unreferenced_sections(Linker &lk);  // section removal (second run)
bool place_segments(Linker &lk);              // placement with tables and stack analysis
bool resolve_symbols(Linker &lk);
bool relocate_all(Linker &lk);                // relocation pass
bool place_init_images(Linker &lk);
bool fix_vector_checksum(Linker &lk);         // Cortex-M vector-table check word
bool compute_checksums(Linker &lk);
bool write_output(Linker &lk);                // linked file
void report_unused_symbols(Linker &lk, std::FILE *out);
bool write_map(Linker &lk);

// ---------------------------------------------------------------------------------------------
// Link command language

// Value of a segment option expression ("-b", "-o", ...); reports its own errors.
uint32_t evaluate_option_expression(Linker &lk, const CommandWord &word, const char *text,
                                    const char *option);
bool find_include_file(Linker &lk, const std::string &name, std::string *path);

// ---------------------------------------------------------------------------------------------
// Object and library loading

bool load_input_file(Linker &lk, const CommandWord &word);

// ---------------------------------------------------------------------------------------------
// Segments

Segment *find_or_create_segment(Linker &lk, std::string_view name);
Segment *find_named_segment(Linker &lk, std::string_view seg_name);
Segment *segment_by_number(Linker &lk, int number);  // null for 0 or out of range
const std::string *intern_space(Linker &lk, const std::string &name);
uint32_t bit_bytes(uint32_t first_bit_address, uint32_t count);

// ---------------------------------------------------------------------------------------------
// Symbols

// Finds a symbol (length 0 = whole name); creates it unless in lookup-only mode.
Symbol *find_symbol(Linker &lk, std::string_view name);
Symbol *find_defined_symbol(Linker &lk, std::string_view name);
Symbol *find_table_symbol(Linker &lk, std::string_view name);
void add_user(Symbol *sym, const Module *module);
void reset_symbols(Linker &lk);
// Follows an alias chain to its end.
Symbol *alias_end(Symbol *sym);

// ---------------------------------------------------------------------------------------------
// Init-table, call-graph and relocation passes that other passes call

bool build_init_table(Linker &lk, Symbol *table);
bool fill_init_table(Linker &lk, Symbol *table);
uint32_t init_image_address(Linker &lk, const Segment *segment);
bool build_checksum_table(Linker &lk, Symbol *table);
// The checksum table is sized before placement gives chained and default-placed segments their
// addresses; once they have them, placement asks what the table will need (or, with `bound`,
// the most it can need whatever the addresses) and places again with a larger room.
uint32_t checksum_table_room(const Linker &lk);
uint32_t checksum_table_needs(Linker &lk, bool bound);
void set_checksum_table_room(Linker &lk, uint32_t size);
bool analyse_call_graph(Linker &lk);
void removed_frame(Linker &lk, const std::string &text, const LinkSection *section);
// Section removal: called for each pending section (the caller has already turned its pending
// mark into reached); marks every section its relocations refer to as pending unless it is
// reached, directly or through the defining section of a public symbol. False when the input
// cannot be opened again.
bool scan_section_references(Linker &lk, Module &module, LinkSection &section);

}  // namespace kylink
