// The tree reader's rewrites and checks, value numbering and the compile-time comparisons, on
// trees built in memory the way the intermediate-file reader hands them over.
#include <gtest/gtest.h>

#include <string>

#include "codegen/expr.h"
#include "formats/intermediate_file.h"

namespace {

using ifile::ExpressionTree;
using ifile::TreeNode;

// A small builder for decoded trees.
struct Tree {
  ExpressionTree t;
  int add(TreeNode n) {
    t.nodes.push_back(std::move(n));
    return int(t.nodes.size()) - 1;
  }
  int leaf(int cls, int32_t offset, int storage = 0, int indirect = 0, const char *name = nullptr,
           uint16_t pointee_space = 0) {
    TreeNode n;
    n.op = 0;
    n.type.cls = uint8_t(cls);
    n.type.pointee_space = pointee_space;
    if (name) {
      n.symbol.named = true;
      n.symbol.flags = 0x81;
      n.symbol.name = name;
    }
    n.offset = offset;
    n.storage = uint8_t(storage);
    n.indirect = uint8_t(indirect);
    return add(n);
  }
  int op(int code, int cls, int l, int r = -1) {
    TreeNode n;
    n.op = uint8_t(code);
    n.type.cls = uint8_t(cls);
    n.left = l;
    n.right = r;
    return add(n);
  }
  expr_node *read(int root) {
    t.root = root;
    return read_tree(t);
  }
};

class TreeReader : public ::testing::Test {
 protected:
  void SetUp() override {
    gen_reset();
    expr_reset();
  }
  void TearDown() override { free_statement_nodes(); }
};

TEST_F(TreeReader, FoldsConstantsWithWrapping) {
  struct Case {
    int op;
    int32_t a, b, want;
  } cases[] = {
      {op_shl, 3, 4, 48},
      {op_mul, 6, 7, 42},
      {op_shl, 1, 31, INT32_MIN},      // no signed overflow on the host
      {op_shl, 1, 33, 2},              // the count is taken modulo 32
      {op_mul, 0x10000, 0x10000, 0},   // wraps to 32 bits
      {op_add, INT32_MAX, 1, INT32_MIN},
  };
  for (const Case &c : cases) {
    Tree t;
    int l = t.leaf(tc_long, c.a), r = t.leaf(tc_long, c.b);
    expr_node *n = t.read(t.op(c.op, tc_long, l, r));
    ASSERT_EQ(n->op, op_leaf) << c.op << " " << c.a << " " << c.b;
    EXPECT_EQ(n->value, c.want) << c.op << " " << c.a << " " << c.b;
  }
}

TEST_F(TreeReader, CastsThatChangeNothingAreDropped) {
  Tree t;
  // (int) of an unsigned int variable disappears
  expr_node *a = t.read(t.op(op_cast, tc_long, t.leaf(tc_ulong, 0, 0, 1, "u")));
  EXPECT_EQ(a->op, op_leaf);
  EXPECT_EQ(a->type & 15, uint32_t(tc_long));
  // (char) of an int variable stays
  Tree t2;
  expr_node *b = t2.read(t2.op(op_cast, tc_char, t2.leaf(tc_long, 0, 0, 1, "i")));
  EXPECT_EQ(b->op, op_cast);
  // a constant cast to char keeps only what a char holds
  Tree t3;
  expr_node *c = t3.read(t3.op(op_cast, tc_char, t3.leaf(tc_long, 0x1FF)));
  ASSERT_EQ(c->op, op_leaf);
  EXPECT_EQ(c->value, -1);
}

TEST_F(TreeReader, AdditionsGatherConstantsAtTheTop) {
  {  // (a + 1) + 2 -> a + 3
    Tree t;
    int a = t.leaf(tc_long, 0, 0, 1, "a");
    int inner = t.op(op_add, tc_long, a, t.leaf(tc_long, 1));
    expr_node *n = t.read(t.op(op_add, tc_long, inner, t.leaf(tc_long, 2)));
    ASSERT_EQ(n->op, op_add);
    EXPECT_EQ(n->left->op, op_leaf);
    EXPECT_EQ(n->left->name, "<a");
    EXPECT_EQ(n->right->value, 3);
  }
  {  // 4 + p -> p + 4; p + 4 keeps its order
    Tree t;
    expr_node *n = t.read(t.op(op_add, tc_pointer, t.leaf(tc_long, 4), t.leaf(tc_pointer, 0, 0, 1, "p")));
    EXPECT_EQ(n->left->name, "<p");
    EXPECT_EQ(n->right->value, 4);
    EXPECT_EQ(n->type & 15, uint32_t(tc_ulong));
  }
  {  // ((a + 5) + b) + 7: the 5 moves up into the 7
    Tree t;
    int a = t.leaf(tc_long, 0, 0, 1, "a"), b = t.leaf(tc_long, 0, 0, 1, "b");
    int i1 = t.op(op_add, tc_long, a, t.leaf(tc_long, 5));
    int i2 = t.op(op_add, tc_long, i1, b);
    expr_node *n = t.read(t.op(op_add, tc_long, i2, t.leaf(tc_long, 7)));
    EXPECT_EQ(n->right->value, 12);
    ASSERT_EQ(n->left->op, op_add);
    EXPECT_EQ(n->left->left->op, op_leaf);
    EXPECT_EQ(n->left->right->op, op_leaf);
  }
}

TEST_F(TreeReader, AssignmentsToRegisterVariablesBecomeCompound) {
  {  // r = r + 1 -> r += 1
    Tree t;
    int r = t.leaf(tc_long, 0, 5), r2 = t.leaf(tc_long, 0, 5);
    expr_node *n = t.read(t.op(op_assign, tc_long, r, t.op(op_add, tc_long, r2, t.leaf(tc_long, 1))));
    EXPECT_EQ(n->op, op_add_assign);
    EXPECT_EQ(n->right->value, 1);
  }
  {  // r = -r -> neg_self; r = ~r -> compl_self
    for (int op : {op_neg, op_compl}) {
      Tree t;
      int r = t.leaf(tc_long, 0, 5), r2 = t.leaf(tc_long, 0, 5);
      expr_node *n = t.read(t.op(op_assign, tc_long, r, t.op(op, tc_long, r2)));
      EXPECT_EQ(n->op, op == op_neg ? op_neg_self : op_compl_self);
    }
  }
  {  // r = s * 2 + r stays an assignment
    Tree t;
    int r = t.leaf(tc_long, 0, 5), r2 = t.leaf(tc_long, 0, 5), s = t.leaf(tc_long, 0, 6);
    int mul = t.op(op_mul, tc_long, s, t.leaf(tc_long, 2));
    expr_node *n = t.read(t.op(op_assign, tc_long, r, t.op(op_add, tc_long, mul, r2)));
    EXPECT_EQ(n->op, op_assign);
  }
  {  // r = (s - r) + 3 -> (r = s - r), (r += 3)
    Tree t;
    int r = t.leaf(tc_long, 0, 5), r2 = t.leaf(tc_long, 0, 5), s = t.leaf(tc_long, 0, 6);
    int sub = t.op(op_sub, tc_long, s, r2);
    expr_node *n = t.read(t.op(op_assign, tc_long, r, t.op(op_add, tc_long, sub, t.leaf(tc_long, 3))));
    ASSERT_EQ(n->op, op_comma);
    EXPECT_EQ(n->left->op, op_assign);
    EXPECT_EQ(n->right->op, op_add_assign);
    EXPECT_EQ(n->right->right->value, 3);
  }
}

TEST_F(TreeReader, MaskedMemoryOperandsNarrowOnlyForUnsignedMasks) {
  struct Case {
    int cls;
    int32_t mask;
    int want;
  } cases[] = {
      {tc_short, 0xFF00, tc_ushort},
      {tc_short, -16, tc_short},  // the mask keeps sign-extended bits: the signed load stays
      {tc_char, 255, tc_uchar},
      {tc_char, 256, tc_char},
      {tc_char, -1, tc_char},
  };
  for (const Case &c : cases) {
    Tree t;
    expr_node *n = t.read(t.op(op_and, tc_long, t.leaf(c.cls, 0, 0, 1, "m"), t.leaf(tc_long, c.mask)));
    EXPECT_EQ(int(n->left->type & 15), c.want) << c.cls << " " << c.mask;
  }
}

TEST_F(TreeReader, LeavesGetTheirPlaces) {
  Tree t;
  expr_node *r = t.read(t.leaf(tc_long, 0, 6));  // register code 2: r5's slot
  EXPECT_EQ(r->storage, 6);
  Tree t2;
  expr_node *a = t2.read(t2.leaf(tc_long, -8, 4, 1));  // an automatic variable
  EXPECT_EQ(a->storage, key_frame);
  EXPECT_TRUE(kg.frame_flags & frame_used);
}

using ReaderDeath = TreeReader;

TEST_F(ReaderDeath, BadValuesAreRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Type class 12 passes the format reader but no tree can carry it.
  EXPECT_EXIT(
      {
        Tree t;
        t.read(t.leaf(12, 0, 0, 1, "x"));
      },
      ::testing::ExitedWithCode(1), "PANIC! BAD INPUT");
  EXPECT_EXIT(
      {
        Tree t;
        t.read(t.leaf(tc_long, 0, 12, 0));
      },
      ::testing::ExitedWithCode(1), "PANIC! BAD INPUT");
  EXPECT_EXIT(
      {
        Tree t;
        int l = t.leaf(tc_long, 0, 0, 1, "x");
        t.t.nodes[size_t(l)].type.cls = tc_long_bits;
        t.t.nodes[size_t(l)].type.bit_offset = 30;
        t.t.nodes[size_t(l)].type.bit_width = 4;
        t.read(l);
      },
      ::testing::ExitedWithCode(1), "PANIC! BAD INPUT");
  EXPECT_EXIT(
      {
        Tree t;
        t.read(t.op(250, tc_long, t.leaf(tc_long, 1), t.leaf(tc_long, 2)));
      },
      ::testing::ExitedWithCode(1), "PANIC! BAD INPUT");
}

// ---------------------------------------------------------------------------------------------
// Value numbering

class Numbering : public TreeReader {};

int count_ops(const expr_node *n, int op) {
  if (!n) return 0;
  return (n->op == op) + count_ops(n->left, op) + count_ops(n->right, op) + count_ops(n->middle, op);
}

TEST_F(Numbering, RepeatedElementIsLoadedOnce) {
  // a[i] + a[i] with i a register variable: one definition, two uses
  Tree t;
  auto elem = [&]() {
    int base = t.leaf(tc_pointer, 0, 0, 0, "a");
    int idx = t.op(op_shl, tc_long, t.leaf(tc_long, 0, 5), t.leaf(tc_long, 2));
    return t.op(op_deref, tc_long, t.op(op_add, tc_pointer, base, idx));
  };
  int e1 = elem(), e2 = elem();
  expr_node *tree = t.read(t.op(op_assign, tc_long, t.leaf(tc_long, 0, 0, 1, "x"), t.op(op_sub, tc_long, e1, e2)));
  cse_statement(tree);
  EXPECT_EQ(count_ops(tree, op_cse_def), 1);
  EXPECT_EQ(count_ops(tree, op_cse_use), 2);
}

TEST_F(Numbering, VolatileReadsAndCallsAreNeverMerged) {
  {  // p->r - p->r with p pointing to volatile: two reads (the address may be shared)
    Tree t;
    auto elem = [&]() {
      int p = t.leaf(tc_pointer, 0, 5, 0, nullptr, 0x4000);
      return t.op(op_deref, tc_long, t.op(op_add, tc_pointer, p, t.leaf(tc_long, 4)));
    };
    int e1 = elem(), e2 = elem();
    t.t.nodes[size_t(t.t.nodes[size_t(e1)].left)].type.pointee_space = 0x4000;
    t.t.nodes[size_t(t.t.nodes[size_t(e2)].left)].type.pointee_space = 0x4000;
    expr_node *tree =
        t.read(t.op(op_assign, tc_long, t.leaf(tc_long, 0, 0, 1, "x"), t.op(op_sub, tc_long, e1, e2)));
    cse_statement(tree);
    EXPECT_EQ(count_ops(tree, op_deref), 2);
  }
  {  // f() - f(): a statement with a call is left as read
    Tree t;
    auto call = [&]() { return t.op(op_call, tc_long, t.leaf(tc_pointer, 0, 0, 0, "f", 0x0800)); };
    int c1 = call(), c2 = call();
    expr_node *tree =
        t.read(t.op(op_assign, tc_long, t.leaf(tc_long, 0, 0, 1, "x"), t.op(op_sub, tc_long, c1, c2)));
    cse_statement(tree);
    EXPECT_EQ(count_ops(tree, op_cse_def), 0);
  }
}

TEST_F(Numbering, NothingIsHoistedOutOfConditionalParts) {
  // (c && *p * 100000) + (d && *p * 100000): the second operands run only on some paths;
  // sharing the load (or even the long constant) would compute it where the program does not.
  Tree t;
  auto part = [&](const char *flag) {
    int p = t.leaf(tc_pointer, 0, 5);
    int mul = t.op(op_mul, tc_long, t.op(op_deref, tc_long, p), t.leaf(tc_long, 100000));
    return t.op(op_andand, tc_long, t.leaf(tc_long, 0, 0, 1, flag), mul);
  };
  int a = part("c"), b = part("d");
  expr_node *tree = t.read(t.op(op_assign, tc_long, t.leaf(tc_long, 0, 0, 1, "x"), t.op(op_add, tc_long, a, b)));
  cse_statement(tree);
  EXPECT_EQ(count_ops(tree, op_cse_def), 0);
}

// ---------------------------------------------------------------------------------------------
// Comparisons decided at compile time follow their signedness

TEST_F(TreeReader, ConstantComparisonsFollowSignedness) {
  struct Case {
    int cls;
    int32_t a, b;
    int jump;
    int want;
  } cases[] = {
      {tc_long, -1, 1, jump_lt, jump_always},
      {tc_ulong, -1, 1, jump_lt, jump_never},  // 0xFFFFFFFF is not below 1
      {tc_long, INT32_MIN, 1, jump_lt, jump_always},  // the difference would overflow
      {tc_long, INT32_MAX, -1, jump_gt, jump_always},
      {tc_ulong, 5, 5, jump_ge, jump_always},
      {tc_long, 5, 5, jump_ne, jump_never},
  };
  for (const Case &c : cases) {
    expr_node *cmp = new_node(), *l = new_node(), *r = new_node();
    l->type = r->type = uint32_t(c.cls);
    l->value = c.a;
    r->value = c.b;
    EXPECT_EQ(build_compare(cmp, l, r, c.jump), c.want) << c.cls << " " << c.a << " " << c.b << " " << c.jump;
  }
}

TEST_F(TreeReader, UnsignedComparisonsAgainstZero) {
  struct Case {
    int jump, want;
  } cases[] = {{jump_lt, jump_never}, {jump_ge, jump_always}, {jump_le, jump_eq}, {jump_gt, jump_ne}};
  for (const Case &c : cases) {
    expr_node *cmp = new_node(), *l = new_node(), *r = new_node();
    l->type = tc_ulong;
    l->indirect = 1;
    l->name = "<!u";
    r->type = tc_long;
    EXPECT_EQ(build_compare(cmp, l, r, c.jump), c.want) << c.jump;
  }
  // 5 < x is compared as x > 5
  expr_node *cmp = new_node(), *l = new_node(), *r = new_node();
  l->type = r->type = tc_long;
  l->value = 5;
  r->indirect = 1;
  r->name = "<!x";
  EXPECT_EQ(build_compare(cmp, l, r, jump_lt), jump_gt);
  EXPECT_EQ(cmp->left, r);
}

}  // namespace
