// The listing: per source file its globals and functions, each name with its storage, type,
// location and optionally its size.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "debugtools/kyprd/prd.h"
#include "debugtools/processor_table.h"

namespace kyprd {

namespace {

using namespace debuginfo;

const char *const class_texts[23] = {
    "",          "static ",       "argument ",        "auto ",           "register ",
    "register arg ", "",          "argument ",        "absolute ",       "",
    "",          "",              "enum member ",     "",                "static argument ",
    "static argument ", "static auto ", "typedef ",   "label ",          "code ",
    "argument ", "register arg ", "register arg ",
};

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Texts read through the window may be up to 2,047 characters long, so the line is sized to
// what it holds rather than cut at a fixed buffer.
std::string format(const char *fmt, ...) {
  va_list ap, again;
  va_start(ap, fmt);
  va_copy(again, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string text(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, again);
  va_end(again);
  return text;
}

const char *class_text(uint8_t sc) { return sc < 23 ? class_texts[sc] : ""; }

std::string base_text(uint8_t code) {
  const BaseTypeRow *row = find_base_type(code);
  return row ? row->text : format("(type %u)", code);
}
// The type table's sizes are those of a 16-bit int. The codes whose size the processor decides
// (int and its bit-fields, pointer, int enumeration) take it from the processor's model, as the
// ELF converter's DWARF does: an int is 4 bytes on Cortex-M.
uint32_t base_size(const Prd &p, uint8_t code) {
  debugtools::Target processor;
  if (((code >= 24 && code <= 27) || code == 64 || code == 77) &&
      debugtools::find_processor(p.target.type, p.target.variant, false, &processor))
    return processor.base_size(code);
  const BaseTypeRow *row = find_base_type(code);
  return row ? row->size : 0;
}

}  // namespace

// How each processor names the register of a register variable and the register an argument
// arrives in. A register code is first turned into a key (by the row's key rule), and the key
// is looked up in the row's names; a key without a name is an "unknown register".
enum class RegisterKey : uint8_t {
  code,         // the code itself
  mapped,       // codes 0-7 pick four bits of the register-mapping word; others stand as they are
  accumulator,  // 1 when the code has a bit of 0x78, else 0
};

struct RegisterName {
  uint32_t first, last;  // keys
  const char *name;
};

// Where register-passed arguments are (class 7 in a function with the register-arguments mark).
enum class ArgumentRegisters : uint8_t {
  none,
  slots,        // 4-byte slots from offset 0, the first in register `first_argument`
  accumulator,  // "x:a" for a 2-byte argument, "x" for the first of several, else "a"
};

struct RegisterRules {
  uint8_t type;
  uint8_t variant_min, variant_max;
  RegisterKey key;
  std::span<const RegisterName> names;
  ArgumentRegisters arguments;
  uint8_t first_argument;   // slots: the register of offsets 0-3
  uint8_t argument_slots;   // slots: how many
  bool aligned_arguments;   // slots: offsets past the first slot must start a slot
};

namespace {

constexpr RegisterName cortex_m_names[] = {{5, 5, "r4"}, {6, 6, "r5"},    {7, 7, "r6"},   {8, 8, "r7"},
                                           {9, 9, "r8"}, {10, 10, "r10"}, {11, 11, "r11"}};
constexpr RegisterName powerpc_names[] = {
    {5, 5, "r31"},   {6, 6, "r30"},   {7, 7, "r29"},   {8, 8, "r28"},   {9, 9, "r27"},   {10, 10, "r26"},
    {11, 11, "r25"}, {12, 12, "r24"}, {13, 13, "r23"}, {14, 14, "r22"}, {15, 15, "r21"}, {16, 16, "r20"},
    {17, 17, "r19"}, {18, 18, "r18"}, {19, 19, "r17"}, {20, 20, "r16"}, {21, 21, "r15"}, {22, 22, "r14"}};
constexpr RegisterName m68k_names[] = {{1, 1, "d1"},     {2, 2, "d2"},     {4, 4, "d5"},     {8, 8, "d4"},
                                       {16, 16, "d3"},   {129, 129, "a1"}, {130, 130, "a2"}, {132, 132, "a5"},
                                       {136, 136, "a4"}, {144, 144, "a3"}};
constexpr RegisterName type6_variant4_names[] = {
    {1, 1, "r4"},     {2, 2, "r5"},     {4, 4, "r6"},      {8, 8, "r7"},     {16, 16, "r8"},
    {64, 64, "r12"},  {66, 66, "r13"},  {68, 68, "r14"},   {70, 70, "r15"},  {129, 129, "r2"},
    {130, 130, "r3"}, {132, 132, "r9"}, {136, 136, "r10"}, {144, 144, "r11"}};
// Through the register-mapping word: d0-d7, x, y and fp0-fp3.
constexpr RegisterName mapped_names[] = {
    {0, 0, "d0"}, {1, 1, "d1"}, {2, 2, "d2"}, {3, 3, "d3"},    {4, 4, "d4"},    {5, 5, "d5"},    {6, 6, "d6"},
    {7, 7, "d7"}, {8, 8, "x"},  {9, 9, "y"},  {10, 10, "fp0"}, {11, 11, "fp1"}, {12, 12, "fp2"}, {13, 13, "fp3"}};
// Four codes per register from code 4.
constexpr RegisterName type12_names[] = {{4, 7, "b"},    {8, 11, "c"},   {12, 15, "d"}, {16, 19, "r2"},
                                         {20, 23, "r3"}, {24, 27, "r4"}, {28, 31, "r5"}};
constexpr RegisterName accumulator_names[] = {{0, 0, "x"}, {1, 1, "a"}};

constexpr uint8_t every = 255;
// The first row whose type and variant range match applies; the last serves every other one.
constexpr RegisterRules register_rules[] = {
    {14, 0, 0, RegisterKey::code, cortex_m_names, ArgumentRegisters::slots, 0, 4, false},
    {14, 1, every, RegisterKey::code, cortex_m_names, ArgumentRegisters::none, 0, 0, false},
    {3, 8, 8, RegisterKey::code, powerpc_names, ArgumentRegisters::slots, 3, 8, true},
    {3, 0, every, RegisterKey::code, m68k_names, ArgumentRegisters::none, 0, 0, false},
    {6, 4, 4, RegisterKey::code, type6_variant4_names, ArgumentRegisters::none, 0, 0, false},
    {6, 0, 2, RegisterKey::accumulator, accumulator_names, ArgumentRegisters::accumulator, 0, 0, false},
    {1, 12, 12, RegisterKey::mapped, mapped_names, ArgumentRegisters::none, 0, 0, false},
    {1, 1, 1, RegisterKey::accumulator, accumulator_names, ArgumentRegisters::accumulator, 0, 0, false},
    {1, 9, 9, RegisterKey::accumulator, accumulator_names, ArgumentRegisters::accumulator, 0, 0, false},
    {12, 0, every, RegisterKey::code, type12_names, ArgumentRegisters::none, 0, 0, false},
    {debugtools::any_type, 0, every, RegisterKey::accumulator, accumulator_names, ArgumentRegisters::none, 0, 0, false},
};

std::string register_name(const Prd &p, uint32_t c) {
  const RegisterRules &r = *p.target.registers;
  uint32_t key = c;
  if (r.key == RegisterKey::mapped && c < 8) key = (p.register_map >> (4 * c)) & 0xF;
  if (r.key == RegisterKey::accumulator) key = (c & 0x78) ? 1 : 0;
  for (const RegisterName &n : r.names)
    if (key >= n.first && key <= n.last) return std::string("register ") + n.name;
  return "unknown register";
}

std::string argument_register_name(const Prd &p, uint32_t offset, uint32_t size) {
  const RegisterRules &r = *p.target.registers;
  switch (r.arguments) {
    case ArgumentRegisters::slots: {
      const uint32_t slot = offset / 4;
      if (slot >= r.argument_slots || (r.aligned_arguments && slot > 0 && offset % 4 != 0)) break;
      return format("register r%u", r.first_argument + slot);
    }
    case ArgumentRegisters::accumulator:
      if (size == 2) return "register x:a";
      if (offset == 0 && p.several_arguments) return "register x";
      return "register a";
    case ArgumentRegisters::none:
      break;
  }
  return "unknown register";
}

uint32_t pointer_size(const Prd &p, uint32_t attribute) {
  switch (attribute & 0x3000) {
    case 0x3000: return uint32_t(p.target.far_pointer_size);
    case 0x1000: return 1;
    default: return 2;
  }
}

void print_variable(Prd &p, const Entry &e, const std::string &indent, int depth);

// Members keep the indent of the variable they belong to, so a local structure's members stand
// inside the function's block.
void print_members(Prd &p, uint32_t struct_offset, bool with_size, const std::string &indent, int depth) {
  Struct s = read_struct(p.debug, struct_offset, with_size);
  for (size_t k = s.members.size(); k-- > 0;) print_variable(p, s.members[k], indent, depth + 1);
}

void print_variable(Prd &p, const Entry &e, const std::string &indent, int depth) {
  NameBlock nb = read_name_block(p.debug, e.name);
  uint8_t sc = nb.storage_class;
  if (p.unused_only && (p.used_names.count(nb.name) || sc == sc_absolute)) return;
  if (sc == sc_enum_member) return;
  if (sc > 16 && sc != sc_argument_with_reg && sc != sc_register_arg_with_reg && sc != sc_register_arg_in_reg)
    return;

  uint32_t aux = e.aux && p.skip_space ? e.aux + 4 : e.aux;
  uint32_t value = e.value;
  std::string declarator = nb.name;
  uint64_t size = 1;
  bool size_fixed = false;
  uint32_t type = e.type;
  for (int level = 0; level < max_derivations && derivation(type, 0) != drv_none; ++level) {
    uint32_t word = p.debug.word(aux);
    aux += 4;
    switch (derivation(type, 0)) {
      case drv_pointer:
        declarator = "*" + declarator;
        if (!size_fixed) size *= pointer_size(p, word);
        size_fixed = true;
        break;
      case drv_function:
        declarator = "(" + declarator + ")()";
        break;
      case drv_array:
        declarator += format("[%ld]", long(word));
        if (!size_fixed) size *= word;
        break;
      default:
        break;
    }
    type = strip_derivation(type);
  }
  uint8_t code = base_code(type);

  std::string line = indent + (depth > 0 ? std::string(size_t(depth) * 4, ' ') : class_text(sc));
  line += base_text(code);
  p.out += line;
  if (is_struct_or_union(code) || is_enum(code)) {
    uint32_t at = p.debug.word(aux);
    Struct s = read_struct(p.debug, at, !is_enum(code));
    std::string tag = s.tag ? read_name_block(p.debug, s.tag).name : "";
    if (!tag.empty()) p.out += " " + tag;
    bool recurse = p.recurse_once || p.recurse_always;
    bool again = p.expanded.count(at) && !p.recurse_always;
    if (recurse && !is_enum(code) && !p.expanding.count(at) && !again) {
      // Distinct structures nested without end would exhaust the stack before the data ran out.
      if (depth > 1000) throw FormatError("structures nested too deeply");
      p.expanding.insert(at);
      p.expanded.insert(at);
      p.out += " {\n";
      print_members(p, at, true, indent, depth);
      p.out += std::string(size_t(depth + 1) * 4, ' ') + "}";
      p.expanding.erase(at);
    }
    if (!size_fixed) size *= is_enum(code) ? base_size(p, code) : s.size;
  } else if (!size_fixed) {
    size *= base_size(p, code);
  }
  p.out += " " + declarator;

  bool register_like = false;
  if (is_bitfield(code) && (code == 11 || code == 18 || code == 25 || code == 34)) {
    uint32_t word = p.debug.word(aux);
    p.out += format(":%ld (%ld)", long(word & 0xFF), long((word >> 8) & 0xFF));
    register_like = true;
  } else if (is_bitfield(code)) {
    register_like = true;
  } else if (code == bt_bool && derivation_count(e.type) == 0) {
    uint32_t word = aux ? p.debug.word(aux) : 0;
    long bit;
    if (word & 0xFF) {
      bit = long((word >> 8) & 0xFF);
    } else {
      bit = long(value & 7);
      value /= 8;
    }
    p.out += format(" (bit %ld)", bit);
    register_like = true;
  }

  const int arg = p.target.argument_offset;
  const bool register_arguments = p.function_mark && p.function_mark->register_arguments;
  switch (sc) {
    case sc_register:
      p.out += " at " + register_name(p, value);
      register_like = true;
      break;
    case sc_register_arg: case sc_register_arg_in_reg:
      p.out += format(" at %ld from frame pointer moved to ", long(nb.home_offset) + arg) + register_name(p, value);
      register_like = true;
      break;
    case sc_register_arg_with_reg:
      p.out += format(" at %ld from frame pointer (", long(nb.home_offset) + arg) +
               register_name(p, nb.home_offset + 64) + ") moved to " + register_name(p, value);
      register_like = true;
      break;
    case sc_auto:
      p.out += format(" at %ld from frame pointer", -long(int32_t(value)));
      break;
    case sc_argument:
      p.out += format(" at %ld from frame pointer", long(int32_t(value)) + arg);
      break;
    case sc_argument_with_reg:
      p.out += format(" at %ld from frame pointer (", long(int32_t(value)) + arg) + register_name(p, value + 64) + ")";
      break;
    case sc_argument_in_reg:
      if (register_arguments) {
        p.out += " at " + argument_register_name(p, value, uint32_t(size));
        register_like = true;
      } else {
        p.out += format(" at %ld from frame pointer", long(int32_t(value)));
      }
      break;
    case sc_member:
      p.out += format(" offset %d", int(value));
      break;
    default:
      p.out += format(" at 0x%0*lx", p.target.width, static_cast<unsigned long>(value));
      break;
  }
  if (p.show_size && !register_like) p.out += format(" (%ld)\n", long(size));
  else p.out += "\n";
}

void print_variable_list(Prd &p, uint32_t list_offset, const std::string &indent) {
  std::vector<Entry> list = read_entry_list(p.debug, list_offset);
  int register_passed = 0;
  for (const Entry &e : list)
    if (read_name_block(p.debug, e.name).storage_class == sc_argument_in_reg) ++register_passed;
  p.several_arguments = p.function_mark && p.function_mark->register_arguments && register_passed > 1;
  for (size_t k = list.size(); k-- > 0;) print_variable(p, list[k], indent, 0);
}

// The start and end of a function: the first start with the function's name in the module's
// file, and the end record at the same position of the end list.
bool find_range(const Prd &p, const std::string &name, const std::string &path, size_t *index) {
  auto found = p.first_start.find({std::string_view(name), std::string_view(path)});
  if (found == p.first_start.end() || found->second >= p.ends.size()) return false;
  *index = found->second;
  return true;
}

void print_functions(Prd &p, const Module &m) {
  std::vector<Function> chain = read_function_chain(p.debug, m.functions);
  const Function &closing = chain.back();
  p.function_mark = nullptr;
  if (closing.locals != 0) print_variable_list(p, closing.locals, "");
  else if (!p.unused_only) p.out += "(no globals)\n";

  for (size_t k = 0; k + 1 < chain.size(); ++k) {
    const Function &f = chain[k];
    NameBlock nb = read_name_block(p.debug, f.name);
    if (p.function && nb.name != p.function) continue;
    if (p.unused_only && p.used_names.count(nb.name)) continue;
    size_t i;
    if (!find_range(p, nb.name, m.path, &i)) continue;
    uint32_t start = p.starts[i].value, end = p.ends[i];

    uint32_t aux = f.aux && p.skip_space ? f.aux + 4 : f.aux;
    uint32_t type = f.type;
    std::string stars;
    while (derivation(type, 0) != drv_none && stars.size() < size_t(max_derivations)) {
      if (derivation(type, 0) == drv_pointer) stars += "*";
      type = strip_derivation(type);
      aux += 4;
    }
    p.out.append("\n").append(class_text(nb.storage_class)).append(base_text(base_code(type))).append(" ");
    if (base_code(type) == bt_struct && aux != 0) {
      Struct s = read_struct(p.debug, p.debug.word(aux), true);
      if (s.tag) {
        std::string tag = read_name_block(p.debug, s.tag).name;
        if (!tag.empty()) p.out += tag + " ";
      }
    }
    p.out += stars;
    p.out += format("%s() lines %ld to %ld", nb.name.c_str(), long(f.first_line), long(f.last_line));
    if (!p.unused_only)
      p.out += format(" at 0x%0*lx-0x%0*lx", p.target.width, static_cast<unsigned long>(start),
                      p.target.width, static_cast<unsigned long>(end - 1));
    if (p.show_size) p.out += format(" (%ld)\n", long(end - start));
    else p.out += "\n";
    if (p.unused_only) continue;
    p.function_mark = &p.starts[i];
    if (f.locals != 0) print_variable_list(p, f.locals, "    ");
    else p.out += "    (no locals)\n";
    p.function_mark = nullptr;
  }
}

}  // namespace

TargetModel choose_target(uint8_t t, uint8_t v) {
  const debugtools::ListingTargetRow &row = debugtools::find_listing_target(t, v);
  TargetModel m;
  m.type = t;
  m.variant = v;
  m.argument_offset = row.argument_offset;
  m.width = row.width;
  m.far_pointer_size = row.far_pointer_size;
  for (const RegisterRules &r : register_rules)
    if ((r.type == debugtools::any_type || r.type == t) && v >= r.variant_min && v <= r.variant_max) {
      m.registers = &r;
      break;
    }
  return m;
}

void print_source_file(Prd &p, const SourceFile &f) {
  Module m = read_module(p.debug, f.module_offset);
  p.skip_space = f.space_coding;
  const char *language = m.language == lang_c || m.language == lang_xgate ? "C "
                         : m.language == lang_asm ? "assembler " : "";
  p.out += format("\n%s%ssource file %s:\n\n", p.unused_only ? "unused in " : "", language, m.path.c_str());
  print_functions(p, m);
}

}  // namespace kyprd
