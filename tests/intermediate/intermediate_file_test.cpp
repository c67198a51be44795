// The intermediate file's checked reader against malformed input, and the writer's refusal to
// wrap lengths. A file that parses is also written back byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/intermediate_file.h"

using namespace ifile;

namespace {

// Builds the header most inputs here start with: sample_unit() and in_function() append records to
// it, read_all() parses the result, and the tests compare the check or tag that comes back. The
// defaults give a header the reader accepts; HeaderChecks passes a wrong flags or release byte to
// spoil just that one.
std::string header(uint8_t flags = target_flags, uint8_t release_byte = release) {
  Writer w;
  IntermediateHeader h;
  h.flags = flags;
  h.release = release_byte;
  h.program_name = "kyparse";
  h.version_text = "V4.10.14";
  h.build_date = "19 Dec 2012";
  h.option_words = {"m 0x3030", "x"};
  w.header(h);
  return w.bytes();
}

// Makes a node without children; the type keeps its defaults unless the caller changes it before
// adding the node.
TreeNode leaf(int32_t value, uint8_t storage = 0, uint8_t indirect = 0) {
  TreeNode n;
  n.op = op_leaf;
  n.offset = value;
  n.storage = storage;
  n.indirect = indirect;
  return n;
}

// a = f(1, b) + (c ? 2 : 3), with a structure leaf, a bit-field and an _asm text.
ExpressionTree sample_tree() {
  ExpressionTree t;
  // Appends a copy and returns its index. Nodes refer to their children by index, which stays
  // valid when the vector grows, where a pointer or reference would not.
  auto add = [&](TreeNode n) {
    t.nodes.push_back(n);
    return int(t.nodes.size() - 1);
  };
  TreeNode asg;
  asg.op = op_assign;
  int root = add(asg);
  // A bit-field of 5 bits at bit 3 ends at bit 8, well within the 32 bits the reader allows.
  TreeNode a = leaf(-4, st_auto, 1);
  a.type.cls = cls_int_bits;
  a.type.bit_offset = 3;
  a.type.bit_width = 5;
  int l = add(a);
  TreeNode plus;
  plus.op = op_add;
  int p = add(plus);
  TreeNode call;
  call.op = op_call_args;
  call.type.has_space = true;
  call.type.space = call_tail;
  int c = add(call);
  TreeNode callee = leaf(0);
  callee.symbol = {true, 0, name_function, "f"};
  int ce = add(callee);
  TreeNode arg;
  arg.op = op_arg;
  int ar = add(arg);
  int a1 = add(leaf(1));
  // A structure leaf of 12 bytes aligned to 4, which is stored as code 3; the round-trip test
  // looks for both values after reading.
  TreeNode s = leaf(0, st_parameter, 1);
  s.type.cls = cls_struct;
  s.type.size = 12;
  s.type.align_code = alignment_code(4);
  int a2 = add(s);
  TreeNode cond;
  cond.op = op_cond;
  int co = add(cond);
  int cc = add(leaf(7, 5));
  int c2 = add(leaf(2));
  TreeNode as;
  as.op = op_asm;
  int asn = add(as);
  TreeNode asmcallee = leaf(0);
  asmcallee.symbol = {true, 0, name_function, "_asm"};
  int asc = add(asmcallee);
  // The links are set only now, through t.nodes, because a parent is added before its children
  // have indexes and the local nodes were copied.
  t.nodes[size_t(asn)].left = asc;
  // The explicit length keeps the NUL in the text; the reader refuses an asm text that does not
  // end with one.
  t.nodes[size_t(asn)].text = std::string("nop\0", 4);
  t.nodes[size_t(root)].left = l;
  t.nodes[size_t(root)].right = p;
  t.nodes[size_t(p)].left = c;
  t.nodes[size_t(p)].right = co;
  t.nodes[size_t(c)].left = ce;
  t.nodes[size_t(c)].right = ar;
  t.nodes[size_t(ar)].left = a1;
  t.nodes[size_t(ar)].right = a2;
  t.nodes[size_t(co)].left = cc;
  t.nodes[size_t(co)].middle = c2;
  // The _asm node is the conditional's third operand, so the same tree covers a three-way node and
  // an asm text.
  t.nodes[size_t(co)].right = asn;
  t.root = root;
  return t;
}

// A unit that holds every record the reader accepts, with operands of every kind.
std::string sample_unit() {
  Writer w;
  w.raw(header());
  auto sym = [](const char *name, uint8_t flags, uint16_t value = 0) {
    return SymbolOperand{true, value, flags, name};
  };
  w.u8(rec_file_name);
  w.symbol({true, 0, 0, "t.c"});
  w.u8(rec_space_name);
  w.symbol({true, 0, 0, "zpage"});
  w.u8(rec_object);
  w.u8(2);
  w.symbol(sym("g", name_object));
  w.u8(rec_int);
  w.u8(4);
  w.u32(0xDEADBEEF);
  w.u8(rec_real);
  // An 8-byte real goes out as two 32-bit words, low word first: 0 and 0x3FF00000 together are the
  // double 1.0.
  w.u8(8);
  w.u32(0);
  w.u32(0x3FF00000);
  w.u8(rec_string);
  w.text8("abc");
  w.u8(rec_zeros);
  w.u32(3);
  // This symbol is given by number, 5, rather than by name, so both forms of the operand are read
  // in this unit.
  w.u8(rec_addr32);
  w.symbol({false, 5, 0, ""});
  w.u32(2);
  w.u8(rec_end_object);
  w.u8(rec_debug_file);
  w.u8(0);
  w.symbol({true, 0, 0, "t.c"});
  w.u8(rec_debug_label);
  w.u8(0);
  w.symbol({false, 7, 0, ""});
  w.u8(rec_used_name);
  w.text8("~g");
  w.u8(rec_section);
  w.u16(0x2000);
  w.counted_string("text2");
  w.u8(rec_asm_text);
  w.text8(" nop");
  w.u8(rec_function);
  w.symbol(sym("main", name_function));
  w.u16(0x0800);
  w.u32(0);
  w.u8(rec_line_range);
  w.u32(1);
  w.u32(9);
  w.u8(rec_local);
  TypeOperand pt;
  pt.cls = cls_pointer;
  pt.pointee_space = 0x8000;
  w.type(pt);
  w.i32(0);
  w.u8(5);
  w.u8(rec_locals_end);
  w.u32(4);
  w.u8(rec_frame);
  w.i32(-8);
  w.u8(rec_registers);
  w.u32(0x0E);
  w.u32(0);
  w.u8(1);
  w.u8(rec_label);
  w.u16(3);
  w.u32(2);
  w.u8(1);
  w.u8(rec_label);
  w.u16(5);
  w.u32(0);
  w.u8(rec_expr);
  w.tree(sample_tree());
  // Two trees follow the label with no length between them, so the second is read correctly only
  // if the first stops exactly at its last operand.
  w.u8(rec_jump_ne);
  w.u16(3);
  w.tree(sample_tree());
  ExpressionTree one;
  one.nodes.push_back(leaf(1));
  one.root = 0;
  w.tree(one);
  w.u8(rec_switch8);
  w.u16(9);
  w.u8(rec_case_label);
  w.u16(11);
  w.u32(4);
  w.u8(0);
  w.u8(rec_source_range);
  w.u32(4);
  w.u16(2);
  w.u32(4);
  w.u16(9);
  // Opens a table that must run to rec_switch_end. The case table, range and list records below
  // are accepted only inside it.
  w.u8(rec_switch_table);
  w.u8(0);
  w.u16(9);
  w.u16(13);
  w.u16(9);
  w.u16(1);
  // Three labels for consecutive values starting at -1: -1 goes to label 11, 0 to 13 and 1 to 11.
  w.u8(rec_case_table);
  w.u16(3);
  w.i32(-1);
  w.u16(11);
  w.u16(13);
  w.u16(11);
  // The highest range that fits: three values from INT32_MAX - 2 end exactly at INT32_MAX. One
  // higher is refused, as MalformedRecords shows.
  w.u8(rec_case_range);
  w.i32(INT32_MAX - 2);
  w.u32(3);
  w.u16(11);
  w.u8(rec_case_list);
  w.u16(1);
  w.i32(INT32_MIN);
  w.u16(11);
  w.u8(rec_switch_end);
  w.u8(rec_case_label);
  w.u16(13);
  w.u32(0);
  w.u8(rec_goto);
  w.u16(3);
  w.u8(rec_return);
  w.u8(rec_function_end);
  w.u8(rec_public);
  w.symbol(sym("main", name_function));
  w.u16(0x0800);
  w.u32(0);
  w.u8(rec_extern);
  w.symbol(sym("f", name_function));
  w.u16(0);
  w.u32(0);
  w.u8(rec_const_object);
  w.u8(0);
  w.u16(0);
  w.symbol({false, 5, 0, ""});
  w.u8(rec_string);
  w.text8("");
  w.u8(rec_end_object);
  return w.bytes();
}

// What a read came to: a header fault shows in check, a fault in the records in tag.
struct Outcome {
  HeaderCheck check = HeaderCheck::ok;
  std::string tag;  // "" when the whole unit was read
  size_t records = 0;
};

// Turns the reader's exception into a tag. A throw skips both assignments, so check stays ok and
// records stays 0; look at tag before relying on either.
Outcome read_all(const std::string &bytes) {
  Outcome o;
  try {
    Unit u;
    o.check = read_unit(bytes, &u);
    o.records = u.records.size();
  } catch (const IntermediateError &e) {
    o.tag = e.tag();
  }
  return o;
}

TEST(IntermediateReader, SampleUnitReadsWholeAndWritesBackTheSameBytes) {
  std::string bytes = sample_unit();
  Unit u;
  ASSERT_EQ(read_unit(bytes, &u), HeaderCheck::ok);
  EXPECT_EQ(u.header.option_words, (std::vector<std::string>{"m 0x3030", "x"}));
  Writer w;
  w.header(u.header);
  // Writing each record as it was read must give the input back, so a field the reader dropped or
  // the writer changed shows up in the comparison below.
  for (const Record &r : u.records) ASSERT_TRUE(w.record(r));
  EXPECT_EQ(w.bytes(), bytes);
  // The structure leaf keeps its alignment and the bit-field its position.
  const Record *expr = nullptr;
  for (const Record &r : u.records)
    if (r.code == rec_expr) expr = &r;
  ASSERT_NE(expr, nullptr);
  const ExpressionTree &t = expr->operands[0].tree;
  bool saw_struct = false;
  for (const TreeNode &n : t.nodes) {
    if (n.type.cls == cls_struct) {
      saw_struct = true;
      EXPECT_EQ(n.type.alignment(), 4u);
      EXPECT_EQ(n.type.size, 12u);
    }
  }
  EXPECT_TRUE(saw_struct);
  // The root is the assignment and its left child the bit-field leaf, whose width was set to 5.
  EXPECT_EQ(t.at(t.at(t.root).left).type.bit_width, 5);
}

// Every proper prefix that ends inside a record (or inside the header) is "EOF"; prefixes that
// end at a record boundary are valid shorter units.
TEST(IntermediateReader, TruncationAtEveryByte) {
  std::string bytes = sample_unit();
  // One element more than there are bytes, because the offset after the last record equals the
  // size.
  std::vector<bool> boundary(bytes.size() + 1, false);
  {
    // The reader itself marks where records end, so the test needs no record lengths of its own
    // and follows changes to sample_unit().
    Reader r(bytes);
    IntermediateHeader h;
    r.read_header(&h);
    boundary[r.offset()] = true;
    Record rec;
    while (r.next(&rec)) boundary[r.offset()] = true;
  }
  size_t eof = 0;
  for (size_t n = 0; n < bytes.size(); ++n) {
    Outcome o = read_all(bytes.substr(0, n));
    if (n == 0) {
      // Empty input is reported as a bad magic through the return value, not as an "EOF"
      // exception.
      EXPECT_EQ(o.check, HeaderCheck::bad_magic);
      continue;
    }
    if (boundary[n]) {
      // A cut between records is a shorter unit, except inside a switch table, which must end.
      EXPECT_TRUE(o.tag.empty() || o.tag == std::string(tag_eof)) << "cut at " << n;
    } else {
      EXPECT_EQ(o.tag, tag_eof) << "cut at " << n;
      ++eof;
    }
  }
  // Guards against a vacuous pass: if nearly every offset were marked as a boundary, the strict
  // branch would hardly run.
  EXPECT_GT(eof, bytes.size() / 2);
}

TEST(IntermediateReader, HeaderChecks) {
  struct Case {
    const char *what;
    std::string bytes;
    HeaderCheck check;
  };
  std::string wrong_magic = header();
  wrong_magic[0] = char(0xCC);
  // The bad flags bytes are each 0x0C with one extra bit: 0x8C adds 0x80, 0x0D adds 0x01 and 0x2C
  // adds 0x20.
  const Case cases[] = {
      {"wrong magic", wrong_magic, HeaderCheck::bad_magic},
      {"analyser header", std::string("\xCA\x33", 2), HeaderCheck::bad_magic},
      {"flag 0x80", header(0x8C), HeaderCheck::bad_flags},
      {"flag 0x01", header(0x0D), HeaderCheck::bad_flags},
      {"flag 0x20", header(0x2C), HeaderCheck::bad_flags},
      {"release 0xFE", header(target_flags, 0xFE), HeaderCheck::bad_release},
      {"good", header(), HeaderCheck::ok},
  };
  for (const Case &c : cases) {
    Outcome o = read_all(c.bytes);
    EXPECT_EQ(o.check, c.check) << c.what;
    // A bad header is returned, not thrown, so the tag stays empty even in the failing cases.
    EXPECT_EQ(o.tag, "") << c.what;
  }
  EXPECT_STREQ(header_check_message(HeaderCheck::bad_magic), "bad intermediate file ");
  EXPECT_STREQ(header_check_message(HeaderCheck::bad_flags), "bad flags for PPC target ");
  EXPECT_STREQ(header_check_message(HeaderCheck::bad_release), "incompatible parser version ");
}

// A function prologue the bad records below are placed into.
std::string in_function() {
  Writer w;
  w.raw(header());
  w.u8(rec_function);
  w.symbol({true, 0, name_function, "f"});
  w.u16(0x0800);
  w.u32(0);
  return w.bytes();
}

// Takes ints so that values such as 0xFF can be listed without casts; each is stored as one byte.
// Multi-byte fields must be spelled out low byte first.
std::string bytes_of(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s.push_back(char(x));
  return s;
}

TEST(IntermediateReader, MalformedRecords) {
  const int leaf[] = {0, 6, 0, 0, 0, 1, 0, 0, 0, 0, 0};  // int constant 1
  std::string one(std::begin(leaf), std::end(leaf));
  struct Case {
    const char *what;
    bool function;
    std::string record;
    const char *tag;
  };
  // The expected tag depends on the place: the same code 0x42 gives tag_no_func between functions
  // and tag_bad_input inside one. In the INT_MAX cases, three values from 0x7FFFFFFE, or two from
  // 0x7FFFFFFF, would end at 0x80000000. The wide bit-field has 30 + 5 = 35 bits. Counts of 0xFFFF
  // with too few bytes behind them must give tag_eof.
  const Case cases[] = {
      {"unknown code between functions", false, bytes_of({0x42}), tag_no_func},
      {"function record between functions", false, bytes_of({rec_return}), tag_no_func},
      {"function end between functions", false, bytes_of({rec_function_end}), tag_no_func},
      {"unknown code in a function", true, bytes_of({0x42}), tag_bad_input},
      {"loop mark is not accepted", true, bytes_of({rec_loop_mark, 3, 0, 1}), tag_bad_input},
      {"case list outside a table", true, bytes_of({rec_case_list, 0, 0}), tag_bad_input},
      {"table without list", true,
       bytes_of({rec_switch_table, 0, 3, 0, 5, 0, 0, 0, 4, 0, rec_switch_end}), tag_bad_input},
      {"table cut by a function end", true,
       bytes_of({rec_switch_table, 0, 3, 0, 5, 0, 0, 0, 4, 0, rec_function_end}), tag_bad_input},
      {"selector size 3", true, bytes_of({rec_switch_table, 0, 3, 0, 5, 0, 0, 0, 3, 0}), tag_bad_input},
      {"range past INT_MAX", true,
       bytes_of({rec_switch_table, 0, 3, 0, 5, 0, 0, 0, 4, 0, rec_case_range, 0xFE, 0xFF, 0xFF,
                 0x7F, 3, 0, 0, 0, 5, 0}),
       tag_bad_input},
      {"table past INT_MAX", true,
       bytes_of({rec_switch_table, 0, 3, 0, 5, 0, 0, 0, 4, 0, rec_case_table, 2, 0, 0xFF, 0xFF,
                 0xFF, 0x7F, 5, 0, 5, 0}),
       tag_bad_input},
      {"case table longer than the file", true,
       bytes_of({rec_switch_table, 0, 3, 0, 5, 0, 0, 0, 4, 0, rec_case_table, 0xFF, 0xFF, 0, 0, 0, 0}),
       tag_eof},
      {"case list longer than the file", true,
       bytes_of({rec_switch_table, 0, 3, 0, 5, 0, 0, 0, 4, 0, rec_case_list, 0xFF, 0xFF}), tag_eof},
      {"error text longer than the file", false, bytes_of({rec_error_text, 0xFF, 0xFF, 'x'}), tag_eof},
      {"name longer than the file", false, bytes_of({rec_space_name, 0xFF, 0, 0, 0, 'a'}), tag_eof},
      {"int of size 3", false, bytes_of({rec_int, 3, 0, 0, 0, 0}), tag_no_func},
      {"real of size 5", false, bytes_of({rec_real, 5, 0, 0, 0, 0, 0, 0, 0, 0}), tag_no_func},
      {"alignment 3", false, bytes_of({rec_object, 3, 0, 0, 0}), tag_no_func},
      {"empty asm text", false, bytes_of({rec_asm_text, 0}), tag_no_func},
      {"unknown tree operator", true, bytes_of({rec_expr, 0x01, 6}), tag_bad_input},
      {"type class 0", true, bytes_of({rec_expr, 0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0}), tag_bad_input},
      {"type class 15", true, bytes_of({rec_expr, 0, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0}), tag_bad_input},
      {"alignment bits on an int", true, bytes_of({rec_expr, 0, 0x26, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
       tag_bad_input},
      {"bit-field wider than 32", true,
       bytes_of({rec_expr, 0, 0x07, 30, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}), tag_bad_input},
      {"leaf storage 12", true, bytes_of({rec_expr, 0, 6, 0, 0, 0, 0, 0, 0, 0, 12, 0}), tag_bad_input},
      {"leaf indirect 2", true, bytes_of({rec_expr, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 2}), tag_bad_input},
      {"asm text without its NUL", true,
       bytes_of({rec_expr, op_asm, 6, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 'n', 'o', 'p'}), tag_bad_input},
      {"empty asm text in a tree", true,
       bytes_of({rec_expr, op_asm, 6, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), tag_bad_input},
      {"register code 2 in rec_local", true, bytes_of({rec_local, 6, 0, 0, 0, 0, 2}), tag_bad_input},
      {"register code 12 in rec_local", true, bytes_of({rec_local, 6, 0, 0, 0, 0, 12}), tag_bad_input},
      {"tree cut short", true, bytes_of({rec_expr, op_add, 6, 0, 6}), tag_eof},
      {"asm text longer than the file", true,
       bytes_of({rec_expr, op_asm, 6, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 'n'}), tag_eof},
  };
  for (const Case &c : cases) {
    // Puts the record where the case wants it: after an open function, or straight after the
    // header.
    std::string bytes = (c.function ? in_function() : header()) + c.record;
    Outcome o = read_all(bytes);
    EXPECT_EQ(o.tag, c.tag) << c.what;
  }
}

// Trees nested past the bound are refused before the stack is at risk, whichever side nests.
TEST(IntermediateReader, DeepTrees) {
  for (int side = 0; side < 2; ++side) {
    std::string b = in_function();
    b.push_back(char(rec_expr));
    const int depth = 100000;
    for (int i = 0; i < depth; ++i) {
      if (side == 0) {
        // A unary node is followed directly by its operand, so each pair of bytes goes one level
        // deeper.
        b += bytes_of({op_neg, 6});  // left-nested
      } else {
        // The comma's left operand is a complete 11-byte leaf, so the nesting continues in the
        // right operand.
        b += bytes_of({op_comma, 6, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // right-nested
      }
    }
    Outcome o = read_all(b);
    // Neither input has an innermost operand, so a reader without the bound would run to the end
    // and report tag_eof at best. tag_bad_input shows that the depth stopped it.
    EXPECT_EQ(o.tag, tag_bad_input) << side;
  }
  // Just inside the bound is fine.
  std::string b = in_function();
  b.push_back(char(rec_expr));
  // max_tree_depth - 1 negations and the leaf below them make a tree exactly max_tree_depth nodes
  // deep.
  for (int i = 0; i < max_tree_depth - 1; ++i) b += bytes_of({op_neg, 6});
  b += bytes_of({0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(read_all(b).tag, "");
}

TEST(IntermediateReader, CodeZeroEndsTheUnitAndAFunctionEndsAtTheNextOne) {
  std::string b = in_function() + bytes_of({rec_return});
  // Cutting off the header leaves just the function record, which here follows a function that has
  // no end record.
  b += in_function().substr(header().size());  // a second rec_function ends the first
  // The two 0x42 bytes would be refused if they were read, so an empty tag shows that code 0
  // stopped the reader before them.
  b += bytes_of({rec_function_end, 0, 0x42, 0x42});
  Outcome o = read_all(b);
  EXPECT_EQ(o.tag, "");
  // The four are function, return, function and function end; the closing zero is not counted as a
  // record.
  EXPECT_EQ(o.records, 4u);
}

TEST(IntermediateWriter, LengthsNeverWrap) {
  Writer w;
  // The length is one byte: 255 is the most it holds, and 256 would wrap to 0.
  EXPECT_FALSE(w.counted_string(std::string(256, 'a')));
  EXPECT_TRUE(w.counted_string(std::string(255, 'a')));
  // Double quotes are left out and not counted.
  Writer q;
  EXPECT_TRUE(q.counted_string("d S=\"x\""));
  // Seven characters go in and five come out once both quotes are dropped. The literal is split
  // because 'd' is a hex digit and would extend the \x05 escape.
  EXPECT_EQ(q.bytes(), std::string("\x05" "d S=x"));
  // The limit applies after the quotes are dropped: 257 characters are given but only 255 are
  // counted.
  EXPECT_TRUE(Writer().counted_string(std::string(255, 'a') + "\"\""));
  // A symbol's name may have at most 254 characters, one fewer than a counted string.
  EXPECT_FALSE(Writer().symbol({true, 0, name_object, std::string(255, 'n')}));
  EXPECT_TRUE(Writer().symbol({true, 0, name_object, std::string(254, 'n')}));
  EXPECT_FALSE(Writer().text8(std::string(256, 't')));
  Operand list;
  list.kind = Opnd::case_list;
  // Entry counts are 16 bits wide, so 0x10000 entries would be written as a count of 0; the same
  // holds for the case table below.
  list.entries.resize(0x10000);
  EXPECT_FALSE(Writer().operand(list));
  Operand table;
  table.kind = Opnd::case_table;
  table.labels.resize(0x10000);
  EXPECT_FALSE(Writer().operand(table));
  Operand label;
  label.kind = Opnd::label;
  // Labels are 16 bits wide too, so this number would come out as label 0.
  label.value = 0x10000;
  EXPECT_FALSE(Writer().operand(label));
}

// The code is the exponent of the power of two plus one, so 8 gives 4. An alignment that is no
// power of two, such as 3, gives 0, the code for unknown.
TEST(IntermediateFormat, AlignmentCodes) {
  EXPECT_EQ(alignment_code(1), 1);
  EXPECT_EQ(alignment_code(2), 2);
  EXPECT_EQ(alignment_code(4), 3);
  EXPECT_EQ(alignment_code(8), 4);
  EXPECT_EQ(alignment_code(3), 0);
  TypeOperand t;
  t.cls = cls_struct;
  EXPECT_EQ(t.alignment(), 1u);  // unknown: bytewise
  t.align_code = 3;
  // The alignment code sits above the low four bits that hold the class: 3 shifted left by four is
  // 0x30, and the structure class 0x0E completes 0x3E.
  EXPECT_EQ(t.class_byte(), 0x3E);
}

}  // namespace
