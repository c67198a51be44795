// The assembly text writer: one small format language decides the final form of every line
// kygen writes (fixed texts, data records and the function text of the templates alike).
// Also the sections, the header comments, the .info block, runtime references and the end.
#include <cstring>

#include "codegen/kygen.h"
#include "rtlib/rtlib.h"

namespace {

// Mnemonics of the control codes 8-31; an empty entry writes only the TAB.
constexpr const char *control_mnemonics[32] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "",      "",      "",      "mov",   "",      "clr",   "cmp",   "add",
    "sub",   "adc",   "sbc",   "asr",   "lsr",   "lsl",   "mul",   "",
    "and",   "tst",   "orr",   "eor",   "sdiv",  "udiv",  "neg",  "teq",
};

// Directive heads of the debug escapes: written through the format, so their blanks are TABs.
struct DebugHead {
  char letter;
  const char *text;
  bool opens_quote;
};
constexpr DebugHead debug_heads[] = {
    {'E', " .dentry \"", true}, {'F', " .dendfn \"", true}, {'G', " .dfile \"", true},
    {'I', " .dline \"", true},  {'J', " .dstart \"", true}, {'O', " .dopt \"", false},
    {'Q', " .dquit \"", true},  {'S', " .dstring \"", true}, {'T', " .dtable \"", true},
};

void put(char c) { kg.out.push_back(c); }
void put_text(const char *s) { kg.out.append(s); }

// Ends a line in a fixed order: the closing quote a debug escape still owes, the newline, then the
// label that control code 4 left waiting.
void end_line() {
  if (kg.open_quote) {
    put('"');
    kg.open_quote = false;
  }
  put('\n');
  kg.comment_mode = false;
  if (kg.have_pending_label) {
    // Cleared before the emit below, whose ';' comes back into end_line and would otherwise write
    // the label without end.
    kg.have_pending_label = false;
    std::string l = local_label(kg.pending_label);
    emit("%p:;", {l});
  }
}

// Writes the octal digits lowest first, in the order local_label uses, so that a reference matches
// its definition: 10 is octal 12 and gives L21. Zero gives a bare L.
void put_label_name(uint32_t n) {
  put('L');
  while (n) {
    put(char('0' + (n & 7)));
    n >>= 3;
  }
}

}  // namespace

// Written as a plain function because an escape may recurse into emit.
namespace {
// Cursor over the arguments of one emit call. Past the last one it yields an empty text instead of
// reading beyond the list.
struct Emitter {
  const EmitArg *arg, *end;
  const EmitArg &next() {
    static const EmitArg none("");
    return arg < end ? *arg++ : none;
  }
};


void run(const char *f, Emitter &em);

// Returns false for an unknown letter, before anything is written or an argument taken, so that
// run can put the '%' back as plain text.
bool run_escape(char c, Emitter &em) {
  switch (c) {
    case '%': put('%'); return true;
    case 'p': {
      const EmitArg &a = em.next();
      // The text is read as a format too, so a '<' or ' ' in it is translated, but it has no
      // arguments: a '%p' inside it writes nothing and leaves the outer arguments alone.
      Emitter inner{nullptr, nullptr};
      run(a.text ? a.text : "", inner);
      return true;
    }
    case 'i': put_text(short_to_text(int16_t(em.next().number), -10)); return true;
    case 'l': put_text(long_to_text(int32_t(em.next().number), -10)); return true;
    case 'u': put_text(short_to_text(int16_t(em.next().number), 10)); return true;
    case 'o': put_text(short_to_text(int16_t(em.next().number), 8)); return true;
    case 'n': put_label_name(uint32_t(em.next().number)); return true;
    case '~': put('~'); return true;
    default: break;
  }
  for (const DebugHead &h : debug_heads) {
    if (h.letter != c) continue;
    Emitter none{nullptr, nullptr};
    run(h.text, none);
    if (h.opens_quote) kg.open_quote = true;
    if (c == 'S') {
      // a used name: kyprd takes what follows the '~' as the name
      put('~');
      const EmitArg &a = em.next();
      run(a.text ? a.text : "", none);
    }
    return true;
  }
  return false;
}

// The modes tested here live in kg, not in the call, so they carry over from a nested text to its
// outer format and from one emit to the next.
void run(const char *f, Emitter &em) {
  for (; *f; ++f) {
    unsigned char c = static_cast<unsigned char>(*f);
    // A text that ended in '%' left its escape for the first character of the next text. If that
    // is no escape letter, the '%' is written and the character is read as an ordinary one.
    if (kg.carried_escape) {
      kg.carried_escape = false;
      if (run_escape(char(c), em)) continue;
      put('%');
    }
    if (kg.verbatim) {
      if (c == 6) kg.verbatim = false;
      else put(char(c));
      continue;
    }
    // After '<', quotes are dropped, then at most one of the four mark characters: <'@foo becomes
    // _foo.
    if (kg.mark_skip) {
      if (c == '\'') continue;
      kg.mark_skip = false;
      if (c == '@' || c == '^' || c == '!' || c == '&') continue;
    }
    switch (c) {
      case ' ': put(kg.comment_mode || kg.copy_mode ? ' ' : '\t'); break;
      case '/':
        put(';');
        kg.comment_mode = true;
        break;
      case ';':
        if (kg.copy_mode) put(';');
        else end_line();
        break;
      case '<':
        put('_');
        kg.mark_skip = true;
        break;
      case '>': put('L'); break;
      case '~': put('_'); break;
      case '$': put('*'); break;
      // Ends only the text being read; when that is the text of a '%p', the outer format goes on.
      case '`': return;
      case '%':
        if (!f[1]) {
          kg.carried_escape = true;
          return;
        }
        ++f;
        if (!run_escape(*f, em)) {
          put('%');
          --f;  // the letter is read again as an ordinary character
        }
        break;
      case 1: break;
      // Finishes the current line with a new label and starts a bl line; end_line defines the
      // label after that one. Label 10 gives L21, then the bl line, then L21: on its own. Only one
      // label can wait at a time.
      case 4: {
        uint32_t n = new_gen_label();
        put('\t');
        put_label_name(n);
        put('\n');
        put_text("\tbl");
        kg.pending_label = n;
        kg.have_pending_label = true;
        break;
      }
      case 5: {
        int slot = static_cast<unsigned char>(f[1]);
        // A zero byte is the end of the format and must not be stepped over. Slots outside 1 to 7
        // write r0.
        if (slot) ++f;
        int reg = slot >= 1 && slot <= 7 ? kg.rename_table[slot] : 0;
        put('r');
        put_text(long_to_text(reg, 10));
        break;
      }
      case 6: kg.verbatim = true; break;
      case 7: put_text("\tbl\t"); break;
      default:
        // Bytes 9 and 10 fall in this range with empty mnemonics, so a tab or newline character in
        // a format writes one TAB and no line break.
        if (c >= 8 && c < 32) {
          put('\t');
          put_text(control_mnemonics[c]);
        } else {
          put(char(c));
        }
        break;
    }
  }
}
}  // namespace

void emit(const char *format, std::initializer_list<EmitArg> args) {
  Emitter em{args.begin(), args.end()};
  run(format, em);
}

void out_char(int c) {
  if (c >= 0) put(char(c));
}

// ---------------------------------------------------------------------------------------------
// Sections

namespace {

struct PredefinedSection {
  const char *name;
  int kind;
  // Bit 0 marks a section that needs no declaration: open_section can switch to it at once.
  unsigned flags;
};
// Data must stay first, because the bss option sends bss to entry 0. The loops over the rows also
// count on eight entries.
constexpr PredefinedSection predefined_sections[] = {
    {"data", kind_data, 3},  {"text", kind_text, 3},   {"const", kind_const, 2}, {"bss", kind_bss, 3},
    {"debug", kind_debug, 3}, {"sdata", kind_sdata, 2}, {"sbss", kind_sbss, 2},   {"sconst", kind_sconst, 2},
};

int row_of(int kind) {
  for (int i = 0; i < 8; ++i)
    if (kg.section_rows[i].kind == kind) return i;
  return -1;
}

const char *parent_text(int kind) {
  switch (kind) {
    case kind_text:
    case kind_const: return " .text";
    case kind_sdata: return " .data,-long";
    case kind_sbss: return " .bss,-long";
    case kind_sconst: return " .text,-long";
    case kind_bss: return " .bss";
    case kind_data: return " .data";
    default: return "";
  }
}

// Switches to a section already declared, or declares it and sets bit 0. A negative current_kind
// forces a declaration with ",new" even for a declared one.
void open_section(int index) {
  SectionEntry &e = kg.sections[size_t(index)];
  if ((e.flags & 1) && kg.current_kind >= 0) {
    emit(" switch .%p;", {e.name});
  } else {
    e.flags |= 1;
    emit(".%p: section%p%p;", {e.name, parent_text(e.kind), kg.current_kind < 0 ? ",new" : ""});
  }
  if (e.kind == kind_data || e.kind == kind_const || e.kind == kind_bss) kg.used_kinds |= unsigned(e.kind);
}

}  // namespace

void setup_sections() {
  kg.sections.clear();
  for (const PredefinedSection &p : predefined_sections) kg.sections.push_back({p.name, p.kind, p.flags});
  for (int i = 0; i < 8; ++i) {
    kg.section_rows[i].kind = predefined_sections[i].kind;
    kg.section_rows[i].reported_kind = predefined_sections[i].kind;
    kg.section_rows[i].entry = i;
  }
  // Both rows then report data, so select_section sees no change between data and bss and writes
  // no directive.
  if (kg.opt.bss) {
    int r = row_of(kind_bss);
    kg.section_rows[r].entry = 0;
    kg.section_rows[r].reported_kind = kind_data;
  }
  kg.current_kind = 0;
}

void select_section(int kind) {
  int r = row_of(kind);
  if (r < 0) return;
  SectionRow &row = kg.section_rows[r];
  if (row.reported_kind == kg.current_kind) return;
  // The label goes out before the switch so that it lands in the section being left; on entering
  // debug it is written after the switch.
  if (!kg.opt.no && (kg.current_kind == kind_debug || kg.current_kind == -2)) emit("XL:;");
  open_section(row.entry);
  kg.current_kind = row.reported_kind;
  if (!kg.opt.no && kg.current_kind == kind_debug) emit("XL:;");
}

// Only redirects the row of the kind the attributes give; the directive waits for the next
// select_section. A function goes to text whatever its other attributes, and the far and vol bits
// count only without cons.
void set_user_section(unsigned attributes, const std::string &given) {
  int kind;
  if (attributes & attr_func) kind = kind_text;
  else if (attributes & attr_cons) kind = (attributes & attr_dir) && !(attributes & attr_ext) ? kind_sconst : kind_const;
  else if (!(attributes & attr_far)) kind = attributes & attr_vol ? kind_sbss : kind_sdata;
  else kind = attributes & attr_vol ? kind_bss : kind_data;
  int r = row_of(kind);
  // Forgets the current section when its row is about to change; select_section compares kinds
  // only and would otherwise stay in the old section.
  if (kg.section_rows[r].reported_kind == kg.current_kind) kg.current_kind = 0;
  if (given.empty()) {
    kg.section_rows[r].entry = r;
    if (kind == kind_bss && kg.opt.bss) kg.section_rows[r].entry = 0;
    return;
  }
  std::string name = given;
  if (name.size() > 13) {
    gen_error("section name too long: ", name.c_str());
    name.resize(13);
  }
  int found = -1;
  for (size_t i = 0; i < kg.sections.size(); ++i)
    if (kg.sections[i].name == name) found = int(i);
  if (found < 0) {
    kg.sections.push_back({name, kind, 0});
    found = int(kg.sections.size() - 1);
  } else if (kg.sections[size_t(found)].kind != kind) {
    gen_error("section type conflict: ", name.c_str());
  }
  kg.section_rows[r].entry = found;
}

// The key stops at the first ';' or '?', and each routine is kept once. New ones go in front, so
// emit_end lists the latest first.
void use_routine(const char *name) {
  size_t n = std::strcspn(name, ";?");
  std::string key(name, n);
  for (const std::string &r : kg.routines)
    if (r == key) return;
  kg.routines.insert(kg.routines.begin(), key);
}

// ---------------------------------------------------------------------------------------------
// Header, .info block, end

void emit_header() {
  emit("/ C Compiler for Cortex-%p (TAVLIN Software);", {"M0"});
  emit("/ Parser %p - %p;", {kg.parser_release, kg.parser_date});
  emit("/ Generator %p - %p;", {"V4.2.1", "30 Jan 2013"});
}

namespace {
// Brackets a text with control code 6, so that blanks, '%' and ';' in it are written unchanged.
// The text must not hold that byte itself, which would end the bracket early.
std::string verbatim(const std::string &s) { return "\x06" + s + "\x06"; }
}  // namespace

void emit_info(const std::vector<std::string> &option_words) {
  emit(" .info \"%p%p:\";", {verbatim(kg.parser_name + " "), verbatim(kg.parser_release)});
  for (const std::string &word : option_words) emit(" .info \"%p\";", {verbatim(" -" + word)});
  emit(" .info;");
  emit(" .info \"%p%p:\";", {verbatim(std::string(program_name) + " "), "V4.2.1"});
  struct Flag {
    const char *word;
    bool on;
  };
  const Flag flags[] = {{"a", kg.opt.a != 0}, {"bss", kg.opt.bss != 0}, {"cm", kg.cm_mode != 0},
                        {"m0", kg.m0_mode != 0}, {"na", kg.opt.na != 0}, {"sf", kg.opt.sf != 0}};
  for (const Flag &f : flags)
    if (f.on) emit(" .info \"%p\";", {verbatim(std::string(" -") + f.word)});
  emit(" .info;");
}

void emit_end() {
  // The format turns the '~' into '_': a routine named lmul is written as c_lmul.
  for (const std::string &r : kg.routines) emit(" xref %p;", {"c~" + r});
  if (!kg.opt.no && kg.current_kind == kind_debug) emit("XL:;");
  emit(" end;");
}

// The file a .source line names for what is read now: the directory (when given) and the name
// of the last rec_file_name, one index per distinct path.
int current_list_file() {
  std::string path = kg.have_dir ? kg.current_dir + kg.current_file : kg.current_file;
  auto [it, added] = kg.listed_file_index.try_emplace(path, int(kg.listed_files.size()));
  if (added) kg.listed_files.push_back({std::move(path), 0});
  return it->second;
}

// -f fills the gap behind the last line listed from the same file: a file met again after a
// header or an included body goes on where its listing stopped.
void list_source(uint32_t first, uint32_t last, int file) {
  if (!kg.opt.l) return;
  if (file < 0 || size_t(file) >= kg.listed_files.size()) file = current_list_file();
  Gen::ListedFile &f = kg.listed_files[size_t(file)];
  // With 10 lines listed and first at 15, the listing starts at 11.
  if (kg.opt.f && f.listed_up_to < first) first = f.listed_up_to + 1;
  std::string line = "\t.source\t\"";
  line += f.path;
  line += ':';
  line += long_to_text(int32_t(first), 10);
  if (last != first) {
    line += '-';
    line += long_to_text(int32_t(last), 10);
  }
  line += "\"\n";
  // Appended directly, since the format would translate characters of the path such as '%' or ' '.
  kg.out += line;
  if (last > f.listed_up_to) f.listed_up_to = last;
}
