// The passes' operator new (linked into this program as into every pass): blocks of every size
// class and of the large path are aligned, hold their bytes while other blocks come and go, and
// a freed block is handed out again to a request of its own class only.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

bool aligned(const void *p) { return reinterpret_cast<uintptr_t>(p) % __STDCPP_DEFAULT_NEW_ALIGNMENT__ == 0; }

// Sizes around every boundary that matters: the fine steps, the step to the coarse classes, a
// coarse class's edges, the largest class and the first size that goes to malloc.
const size_t kSizes[] = {0,    1,    7,    8,    9,     15,    16,    24,    25,     1000,  1016,
                         1017, 1272, 1273, 2040, 2041,  4096,  65536, 65537, 262136, 262137,
                         300000, 3u << 20};

TEST(PassHeap, BlocksAreAlignedAndKeepTheirBytes) {
  std::vector<std::pair<unsigned char *, size_t>> blocks;
  for (int round = 0; round < 3; ++round)
    for (size_t size : kSizes) {
      auto *p = static_cast<unsigned char *>(::operator new(size));
      ASSERT_NE(p, nullptr);
      EXPECT_TRUE(aligned(p)) << size;
      std::memset(p, int(blocks.size() & 0xFF), size);
      blocks.push_back({p, size});
    }
  for (size_t i = 0; i < blocks.size(); ++i)
    for (size_t k = 0; k < blocks[i].second; ++k)
      ASSERT_EQ(blocks[i].first[k], i & 0xFF) << "block " << i << " of " << blocks[i].second << " bytes, byte " << k;
  for (auto &b : blocks) ::operator delete(b.first);
}

TEST(PassHeap, FreedBlockServesItsOwnClassOnly) {
  void *a = ::operator new(100);
  ::operator delete(a);
  void *bigger = ::operator new(200);  // another class: must not get a's slot
  EXPECT_NE(bigger, a);
  void *same = ::operator new(97);  // 97 and 100 share a class
  EXPECT_EQ(same, a);
  ::operator delete(same);
  ::operator delete(bigger);
  // Array and nothrow forms meet the same blocks.
  int *arr = new int[1000];
  arr[999] = 7;
  delete[] arr;
  void *q = ::operator new(50, std::nothrow);
  ASSERT_NE(q, nullptr);
  ::operator delete(q, std::nothrow);
}

TEST(PassHeap, ManyChunks) {
  // Far more than one chunk of small blocks, all alive at once, then all freed and taken again.
  std::vector<void *> blocks;
  for (int i = 0; i < 100000; ++i) blocks.push_back(::operator new(48 + (i % 7) * 16));
  for (size_t i = 0; i < blocks.size(); ++i) std::memset(blocks[i], 0x5A, 48);
  for (void *p : blocks) ::operator delete(p);
  for (int i = 0; i < 100000; ++i) blocks[i] = ::operator new(48 + (i % 7) * 16);
  for (void *p : blocks) ::operator delete(p);
}

}  // namespace
