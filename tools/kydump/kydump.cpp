// kydump: lists an intermediate file record by record, and writes one back from such a listing,
// so that code generator tests and fuzz seeds can be written by hand.
//
//   kydump FILE                  one line per header part and record: offset, name, operands
//   kydump -r LISTING -o FILE    the bytes a listing stands for (offsets in it are ignored)
//
// Listing syntax (one record a line, '#' starts a comment outside quotes):
//   numbers     decimal or 0x hex; labels as L<n> (or a plain number)
//   "text"      with \xHH, \n, \t, \\, \" escapes
//   {v}         SymbolOperand without a name (value v); {v flags "name"} with one
//   [c ...]     TypeOperand: the class byte, then the words it announces (space word, pointee
//               space word, bit offset and width, structure size) in that order
//   (op [t] ...) ExpressionTree node: (leaf [t] {s} offset storage indirect), (add [t] L R),
//               (cond [t] C T F), (asm [t] L "text\x00"), (asm_args [t] L "text\x00" R);
//               op may also be a number, for trees a reader must refuse
//   header b0 b1 b2 b3 b4 / cstring "..." / analyser b0 b1 / bytes b... (raw bytes)
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/intermediate_file.h"
#include "platform/platform.h"
#include "rtlib/rtlib.h"

using namespace ifile;

namespace {

// ----- Listing ----------------------------------------------------------------------------------

void put_text(std::string &o, const std::string &t) {
  // Escapes have exactly two hex digits, and LineParser::text() takes exactly two, so a hex digit
  // that follows in the text stays separate: a newline followed by "1" becomes \x0a1 and reads
  // back as those two characters.
  o += '"';
  for (unsigned char c : t) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      o += char(c);
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      o += b;
    }
  }
  o += '"';
}

// fmt must hold exactly one 64-bit conversion, since v is the only argument. The result is cut at
// 31 characters, so long strings go through put_text or are appended directly.
void put_fmt(std::string &o, const char *fmt, uint64_t v) {
  char b[32];
  std::snprintf(b, sizeof b, fmt, v);
  o += b;
}

void put_symbol(std::string &o, const SymbolOperand &s) {
  o += '{';
  put_fmt(o, "%" PRIu64, s.value);
  // The name decides the form, even when it is empty: flags and "" are still printed, because
  // LineParser::symbol() takes a bare {v} to mean that there is no name.
  if (s.named) {
    put_fmt(o, " 0x%02" PRIx64 " ", s.flags);
    put_text(o, s.name);
  }
  o += '}';
}

// The fields after the class byte carry no labels. LineParser::type() tells them apart by order
// and by the same conditions, so a change here needs the same change there.
void put_type(std::string &o, const TypeOperand &t) {
  o += '[';
  put_fmt(o, "0x%02" PRIx64, t.class_byte());
  if (t.has_space) put_fmt(o, " 0x%04" PRIx64, t.space);
  if (t.cls == cls_pointer) put_fmt(o, " 0x%04" PRIx64, t.pointee_space);
  if (t.is_bit_field()) {
    put_fmt(o, " %" PRIu64, t.bit_offset);
    put_fmt(o, " %" PRIu64, t.bit_width);
  }
  if (t.cls == cls_struct) put_fmt(o, " %" PRIu64, t.size);
  o += ']';
}

// Prints the subtree at index i by recursion. Children are indices into the same tree, and a
// negative middle or right means that the child is absent. The text comes between middle and
// right, the order in which LineParser::node() expects it.
void put_node(std::string &o, const ExpressionTree &t, int i) {
  const TreeNode &n = t.at(i);
  o += '(';
  o += find_tree_op(n.op)->name;
  o += ' ';
  put_type(o, n.type);
  if (n.op == op_leaf) {
    o += ' ';
    put_symbol(o, n.symbol);
    // The offset is widened with its sign, so -4 is printed as -4 and not as 4294967292.
    put_fmt(o, " %" PRId64, uint64_t(int64_t(n.offset)));
    put_fmt(o, " %" PRIu64, n.storage);
    put_fmt(o, " %" PRIu64, n.indirect);
  } else {
    o += ' ';
    put_node(o, t, n.left);
    if (n.middle >= 0) {
      o += ' ';
      put_node(o, t, n.middle);
    }
    if (tree_op_has_text(n.op)) {
      o += ' ';
      put_text(o, n.text);
    }
    if (n.right >= 0) {
      o += ' ';
      put_node(o, t, n.right);
    }
  }
  o += ')';
}

// Prints one operand in the form that LineParser::operand() reads for the same kind. The two
// switches have to stay in step for a listing to be turned back into bytes.
void put_operand(std::string &o, const Operand &op) {
  switch (op.kind) {
    case Opnd::u8:
    case Opnd::u16:
    case Opnd::u32: put_fmt(o, "%" PRIu64, op.value); break;
    case Opnd::i32: put_fmt(o, "%" PRId64, uint64_t(int64_t(op.as_i32()))); break;
    case Opnd::space: put_fmt(o, "0x%04" PRIx64, op.value); break;
    case Opnd::label: put_fmt(o, "L%" PRIu64, op.value); break;
    case Opnd::symbol: put_symbol(o, op.symbol); break;
    case Opnd::type: put_type(o, op.type); break;
    case Opnd::tree: put_node(o, op.tree, op.tree.root); break;
    case Opnd::text8:
    case Opnd::text16:
    case Opnd::cstring: put_text(o, op.text); break;
    case Opnd::real: {
      // The bits are printed, not the decimal value, so that every pattern, NaNs included, comes
      // back unchanged. Since '#' hides the rest of the line from the parser, an operand printed
      // after a real would be lost on reading back.
      put_fmt(o, "0x%016" PRIx64, op.real_bits);
      char b[48];
      std::snprintf(b, sizeof b, " # %.17g", op.as_double());
      o += b;  // a comment: the listing reads the bit pattern back
      break;
    }
    case Opnd::line_flag:
      put_fmt(o, "%" PRIu64, op.value);
      if (op.has_flag) put_fmt(o, " %" PRIu64, op.flag);
      break;
    case Opnd::case_table:
      // The count comes first and tells the parser how many labels follow op.first: "3 10 L5 L6
      // L7" is three labels with a first value of 10.
      put_fmt(o, "%" PRIu64, op.value);
      put_fmt(o, " %" PRId64, uint64_t(int64_t(op.first)));
      for (uint16_t l : op.labels) put_fmt(o, " L%" PRIu64, l);
      break;
    case Opnd::case_list:
      // Here each label has its own value, so the count is one of pairs: "2 1 L4 9 L5" holds 1
      // with L4 and 9 with L5.
      put_fmt(o, "%" PRIu64, op.value);
      for (const CaseEntry &e : op.entries) {
        put_fmt(o, " %" PRId64, uint64_t(int64_t(e.value)));
        put_fmt(o, " L%" PRIu64, e.label);
      }
      break;
  }
}

// Lists the file at path on stdout and returns the exit status. Messages go to stderr, so they
// don't mix with a listing that is redirected to a file.
int dump(const char *path) {
  std::string bytes;
  if (!read_whole_file(path, &bytes)) {
    std::fprintf(stderr, "kydump: can't open %s\n", path);
    return 1;
  }
  std::string out;
  int status = 0;
  Reader r(bytes);
  try {
    IntermediateHeader h;
    HeaderCheck c = r.read_header(&h);
    if (h.analyser) {
      put_fmt(out, "%08" PRIx64 "  analyser", 0);
      put_fmt(out, " 0x%02" PRIx64, h.magic);
      if (bytes.size() > 1) put_fmt(out, " 0x%02" PRIx64, uint8_t(bytes[1]));
      out += '\n';
    } else if (c == HeaderCheck::bad_magic || c == HeaderCheck::bad_flags) {
      std::fputs(out.c_str(), stdout);
      std::fprintf(stderr, "kydump: %s%s\n", header_check_message(c), path);
      return 1;
    } else {
      put_fmt(out, "%08" PRIx64 "  header", 0);
      for (int i = 0; i < 5; ++i) put_fmt(out, " 0x%02" PRIx64, uint8_t(bytes[size_t(i)]));
      out += '\n';
      // The strings again, with their offsets: three leading ones, then the option words up to
      // the empty one.
      Reader s(bytes);
      // These two reads step over the five header bytes printed above. The second reader is needed
      // because r has already gone past the strings.
      s.u32();
      s.u8();
      for (int k = 0;; ++k) {
        size_t at = s.offset();
        std::string w = s.counted_string();
        put_fmt(out, "%08" PRIx64 "  cstring ", at);
        put_text(out, w);
        out += '\n';
        // An empty string among the first three (k = 0 to 2) does not end the list. The empty one
        // that does has been listed by then, so reverse() writes it back too.
        if (k >= 3 && w.empty()) break;
      }
      // A wrong release is reported, but the records are still listed; only the exit status shows
      // the failure.
      if (c == HeaderCheck::bad_release) {
        std::fprintf(stderr, "kydump: %s%s\n", header_check_message(c), path);
        status = 1;
      }
      // Declared outside the loop because its offset is needed after the last call of next().
      Record rec;
      while (r.next(&rec)) {
        put_fmt(out, "%08" PRIx64 "  ", rec.offset);
        out += find_record(rec.code)->name;
        for (const Operand &o : rec.operands) {
          out += ' ';
          put_operand(out, o);
        }
        out += '\n';
        // Long listings are written out in pieces of a little over 64 KiB, between records, so
        // memory use does not grow with the listing.
        if (out.size() > 1 << 16) {
          std::fputs(out.c_str(), stdout);
          out.clear();
        }
      }
      // A code 0 ended the unit early: what follows is kept as raw bytes.
      if (r.offset() > rec.offset) {
        // Starts at the record's offset and not at the reader's, so the bytes already consumed are
        // listed as well.
        size_t at = rec.offset;
        put_fmt(out, "%08" PRIx64 "  bytes", at);
        for (size_t i = at; i < bytes.size(); ++i) put_fmt(out, " 0x%02" PRIx64, uint8_t(bytes[i]));
        out += '\n';
      }
    }
  } catch (const IntermediateError &e) {
    // Prints the records completed before the error, so the listing shows how far the file could
    // be read.
    std::fputs(out.c_str(), stdout);
    std::fprintf(stderr, "kydump: %s: PANIC! %s at offset 0x%zx: %s\n", path, e.tag(), e.offset(),
                 e.what());
    return 1;
  }
  std::fputs(out.c_str(), stdout);
  return status;
}

// ----- Reverse ----------------------------------------------------------------------------------

struct ListingError {
  // The message starts with the line number; reverse() puts the program and listing names in
  // front.
  std::string text;
};

// Recursive-descent parser for one listing line. Each method skips blanks, reads its item at p_
// and moves p_ past it. Any mismatch throws ListingError through fail(), so callers need no error
// checks.
class LineParser {
 public:
  LineParser(const std::string &line, int number) : s_(line), line_(number) {}

  [[noreturn]] void fail(const std::string &what) {
    throw ListingError{"line " + std::to_string(line_) + ": " + what};
  }
  void skip_space() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\r')) ++p_;
    // A comment counts as the end of the line. text() doesn't skip blanks between its quotes, so a
    // '#' inside a string is kept.
    if (p_ < s_.size() && s_[p_] == '#') p_ = s_.size();
  }
  bool at_end() {
    skip_space();
    return p_ >= s_.size();
  }
  bool peek(char c) {
    skip_space();
    return p_ < s_.size() && s_[p_] == c;
  }
  void expect(char c) {
    if (!peek(c)) fail(std::string("expected '") + c + "'");
    ++p_;
  }
  // Brackets, quotes and '#' end a word as blanks do, so "L5]" gives L5 and leaves the bracket for
  // expect(). An empty word is an error, so callers always get at least one character.
  std::string word() {
    skip_space();
    size_t b = p_;
    while (p_ < s_.size() && !std::strchr(" \t\r#{}[]()\"", s_[p_])) ++p_;
    if (b == p_) fail("expected a word or number");
    return s_.substr(b, p_ - b);
  }
  // Reads a number between lo and hi, both included. One leading L is dropped whatever the operand
  // kind. Base 0 means that a leading 0 is octal: 010 is 8. errno catches values that don't fit in
  // 64 bits.
  int64_t number(int64_t lo, int64_t hi) {
    std::string w = word();
    const char *t = w.c_str();
    if (*t == 'L') ++t;
    char *end = nullptr;
    errno = 0;
    long long v = std::strtoll(t, &end, 0);
    if (*t == '\0' || *end != '\0' || errno) fail("bad number " + w);
    if (v < lo || v > hi) fail("number out of range " + w);
    return v;
  }
  // Separate from number() because the bits of a negative real exceed the signed range: -1.0 is
  // 0xbff0000000000000, which strtoll would reject as overflow.
  uint64_t u64() {
    std::string w = word();
    char *end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(w.c_str(), &end, 0);
    if (w.empty() || *end != '\0' || errno) fail("bad number " + w);
    return v;
  }
  std::string text() {
    expect('"');
    std::string t;
    while (p_ < s_.size() && s_[p_] != '"') {
      char c = s_[p_++];
      if (c != '\\') {
        t += c;
        continue;
      }
      // A backslash at the very end of the line leaves p_ at the end, so the check after the loop
      // reports unterminated text.
      if (p_ >= s_.size()) break;
      char e = s_[p_++];
      if (e == 'x' && p_ + 2 <= s_.size()) {
        t += char(std::strtol(s_.substr(p_, 2).c_str(), nullptr, 16));
        p_ += 2;
      } else if (e == 'n') {
        t += '\n';
      } else if (e == 't') {
        t += '\t';
      } else {
        t += e;
      }
    }
    if (p_ >= s_.size()) fail("unterminated text");
    ++p_;
    return t;
  }
  SymbolOperand symbol() {
    SymbolOperand s;
    expect('{');
    s.value = uint16_t(number(0, 0xFFFF));
    if (!peek('}')) {
      s.named = true;
      s.flags = uint8_t(number(0, 0xFF));
      s.name = text();
    }
    expect('}');
    return s;
  }
  TypeOperand type() {
    TypeOperand t;
    expect('[');
    uint8_t c = uint8_t(number(0, 0xFF));
    // The byte is split into class (low four bits), alignment code (next three) and a space flag
    // (top bit): 0x93 gives class 3, alignment code 1 and a space word to follow.
    t.cls = c & 0x0F;
    t.align_code = (c >> 4) & 7;
    t.has_space = c & 0x80;
    if (t.has_space) t.space = uint16_t(number(0, 0xFFFF));
    if (t.cls == cls_pointer) t.pointee_space = uint16_t(number(0, 0xFFFF));
    if (t.is_bit_field()) {
      t.bit_offset = uint8_t(number(0, 0xFF));
      t.bit_width = uint8_t(number(0, 0xFF));
    }
    if (t.cls == cls_struct) t.size = uint32_t(number(0, 0xFFFFFFFF));
    expect(']');
    return t;
  }
  // Parses a parenthesised node with its children and returns its index in t->nodes. A node takes
  // its slot before its children do, so (add L R) with two leaves gets 0 for add, 1 for L and 2
  // for R.
  int node(ExpressionTree *t, int depth) {
    // Bounds the recursion, so a deeply nested listing gives an error instead of exhausting the
    // stack.
    if (depth > 100000) fail("tree nested too deeply");
    expect('(');
    std::string w = word();
    uint8_t op;
    if (const TreeOpInfo *info = find_tree_op(w)) {
      op = info->code;
    } else {
      // A number that isn't a known operator takes the non-leaf path below, so it needs at least a
      // left child.
      char *end = nullptr;
      long v = std::strtol(w.c_str(), &end, 0);
      if (*end != '\0' || v < 0 || v > 255) fail("unknown tree operator " + w);
      op = uint8_t(v);
    }
    int me = int(t->nodes.size());
    t->nodes.emplace_back();
    t->nodes.back().op = op;
    TypeOperand ty = type();
    t->nodes[size_t(me)].type = ty;
    if (op == op_leaf) {
      SymbolOperand s = symbol();
      // This reference holds only because no node is added while it is in use. The other branch
      // indexes the vector again after each recursive call, as growth may move the nodes.
      TreeNode &n = t->nodes[size_t(me)];
      n.symbol = s;
      n.offset = int32_t(number(INT32_MIN, UINT32_MAX));
      n.storage = uint8_t(number(0, 255));
      n.indirect = uint8_t(number(0, 255));
    } else {
      int l = node(t, depth + 1);
      t->nodes[size_t(me)].left = l;
      if (op == op_cond) {
        int m = node(t, depth + 1);
        t->nodes[size_t(me)].middle = m;
      }
      if (tree_op_has_text(op)) {
        std::string x = text();
        t->nodes[size_t(me)].text = x;
      }
      if (tree_op_has_right(op)) {
        int r = node(t, depth + 1);
        t->nodes[size_t(me)].right = r;
      }
    }
    expect(')');
    return me;
  }
  void operand(Opnd kind, Operand *o) {
    o->kind = kind;
    switch (kind) {
      case Opnd::u8: o->value = uint32_t(number(0, 0xFF)); break;
      case Opnd::u16:
      case Opnd::space:
      case Opnd::label: o->value = uint32_t(number(0, 0xFFFF)); break;
      case Opnd::u32:
      // Signed and unsigned spellings are both accepted and keep the same 32 bits: -1 and
      // 4294967295 each store 0xFFFFFFFF.
      case Opnd::i32: o->value = uint32_t(number(INT32_MIN, UINT32_MAX)); break;
      case Opnd::symbol: o->symbol = symbol(); break;
      case Opnd::type: o->type = type(); break;
      case Opnd::tree: o->tree.root = node(&o->tree, 0); break;
      case Opnd::text8:
      case Opnd::text16:
      case Opnd::cstring: o->text = text(); break;
      case Opnd::real: o->real_bits = u64(); break;
      case Opnd::line_flag:
        o->value = uint32_t(number(0, UINT32_MAX));
        // A flag is expected only after a nonzero value; after 0 it would be reported as
        // unexpected text.
        if (o->value) o->flag = uint8_t(number(0, 0xFF));
        break;
      case Opnd::case_table: {
        o->value = uint32_t(number(0, 0xFFFF));
        o->first = int32_t(number(INT32_MIN, INT32_MAX));
        for (uint32_t i = 0; i < o->value; ++i) o->labels.push_back(uint16_t(number(0, 0xFFFF)));
        break;
      }
      case Opnd::case_list: {
        o->value = uint32_t(number(0, 0xFFFF));
        for (uint32_t i = 0; i < o->value; ++i) {
          int32_t v = int32_t(number(INT32_MIN, INT32_MAX));
          uint16_t l = uint16_t(number(0, 0xFFFF));
          o->entries.push_back({v, l});
        }
        break;
      }
    }
  }
  // Leaves a leading offset (a word of hex digits) behind.
  void skip_offset() {
    skip_space();
    size_t q = p_;
    while (q < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[q]))) ++q;
    if (q > p_ && (q == s_.size() || s_[q] == ' ' || s_[q] == '\t')) {
      std::string w = s_.substr(p_, q - p_);
      // Only a word of exactly eight hex digits counts as an offset, the width dump() pads to. A
      // shorter word made of the letters a to f is left to be read as a record name.
      if (w.size() == 8) p_ = q;
    }
  }

 private:
  // Held by reference: the line must outlive the parser.
  const std::string &s_;
  size_t p_ = 0;
  int line_;
};

int reverse(const char *listing, const char *output) {
  // Reserved before anything is read: a run that fails leaves no file of that name.
  platform::catch_interrupt();
  note_input_file(listing);
  if (OutputStatus status = reserve_output(output); status != OutputStatus::ok) {
    std::fprintf(stderr, "kydump: %s\n", output_failure_text(status, output).c_str());
    return 1;
  }
  std::string text;
  if (!read_whole_file(listing, &text)) {
    std::fprintf(stderr, "kydump: can't open %s\n", listing);
    return 1;
  }
  Writer w;
  w.tree_depth_limit = 1 << 20;  // hand-made files may hold trees the reader must refuse
  int number = 0;
  size_t start = 0;
  try {
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      // A last line without a newline runs to the end of the text; start then lies past the end
      // and the loop stops.
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      start = end + 1;
      ++number;
      LineParser p(line, number);
      p.skip_offset();
      if (p.at_end()) continue;
      std::string name = p.word();
      // These three names are treated alike: the values are written as raw bytes and their number
      // isn't checked, so a listing can describe a header of the wrong length.
      if (name == "header" || name == "analyser" || name == "bytes") {
        while (!p.at_end()) w.u8(uint32_t(p.number(0, 0xFF)));
        continue;
      }
      if (name == "cstring") {
        std::string t = p.text();
        // The length is stored in a single byte in front of the text.
        if (t.size() > 255) p.fail("text longer than 255");
        w.u8(uint32_t(t.size()));
        w.raw(t);
      } else {
        const RecordInfo *info = find_record(name);
        if (!info) p.fail("unknown record " + name);
        Record r;
        r.code = info->code;
        r.operands.resize(size_t(info->count));
        // The record's table entry, not the listing, decides which operand kinds are read and in
        // what order.
        for (int i = 0; i < info->count; ++i) p.operand(info->operands[i], &r.operands[size_t(i)]);
        if (!w.record(r)) p.fail("an operand does not fit its field");
      }
      // Catches surplus operands, such as more labels than a case table's count announced.
      if (!p.at_end()) p.fail("unexpected text after the record");
    }
  } catch (const ListingError &e) {
    std::fprintf(stderr, "kydump: %s: %s\n", listing, e.text.c_str());
    return 1;
  }
  // Reached only when every line has been parsed, so a listing with an error never yields partly
  // written output.
  if (!write_output_file(output, w.bytes())) {
    std::fprintf(stderr, "kydump: can't write %s\n", output);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  set_program_name("kydump");
  // A single argument starting with '-' is taken as a mistyped option and gets the usage text; -r
  // and -o are accepted only in the order shown there.
  if (argc == 2 && argv[1][0] != '-') return dump(argv[1]);
  if (argc == 5 && std::strcmp(argv[1], "-r") == 0 && std::strcmp(argv[3], "-o") == 0)
    return reverse(argv[2], argv[4]);
  std::fprintf(stderr, "usage: kydump file\n       kydump -r listing -o file\n");
  return 1;
}
