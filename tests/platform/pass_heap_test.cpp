// The passes' allocator (linked into this program as into every pass): blocks of every size
// class and of the large path are aligned, hold their bytes while other blocks come and go, and
// a freed block is handed out again to a request of its own class only; malloc and its
// companions, which the libraries call, share the blocks.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

bool aligned(const void *p) { return reinterpret_cast<uintptr_t>(p) % __STDCPP_DEFAULT_NEW_ALIGNMENT__ == 0; }

// Sizes around every boundary that matters: the fine steps, the step to the coarse classes, a
// coarse class's edges, the largest class and the first size that gets a mapping of its own.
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
  // Far more than one chunk of small blocks, all alive at once: each aligned, none overlapping
  // another (each keeps the bytes written into it while all the others are written), then all
  // freed and taken again.
  constexpr int kCount = 100000;
  auto size_of = [](int i) { return size_t(48 + (i % 7) * 16); };
  std::vector<unsigned char *> blocks;
  for (int i = 0; i < kCount; ++i) blocks.push_back(static_cast<unsigned char *>(::operator new(size_of(i))));
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kCount; ++i) {
      ASSERT_TRUE(aligned(blocks[i])) << i;
      std::memset(blocks[i], (i * 13 + round) & 0xFF, size_of(i));
    }
    for (int i = 0; i < kCount; ++i)
      for (size_t k = 0; k < size_of(i); ++k)
        ASSERT_EQ(blocks[i][k], (i * 13 + round) & 0xFF) << "block " << i << " byte " << k << ", round " << round;
    for (unsigned char *p : blocks) ::operator delete(p);
    for (int i = 0; i < kCount; ++i) blocks[i] = static_cast<unsigned char *>(::operator new(size_of(i)));
  }
  for (unsigned char *p : blocks) ::operator delete(p);
}

TEST(PassHeap, ReallocKeepsTheBytesAcrossClassesAndMappings) {
  // Grown through the fine classes, the coarse ones and the large path, then shrunk in place.
  auto *p = static_cast<unsigned char *>(std::malloc(1));
  ASSERT_NE(p, nullptr);
  p[0] = 0x11;
  size_t filled = 1;
  for (size_t size : kSizes) {
    if (size <= filled) continue;
    p = static_cast<unsigned char *>(std::realloc(p, size));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(aligned(p)) << size;
    EXPECT_GE(malloc_usable_size(p), size);
    for (size_t k = 0; k < filled; ++k) ASSERT_EQ(p[k], (k * 7 + 0x11) & 0xFF) << "grown to " << size << ", byte " << k;
    for (size_t k = filled; k < size; ++k) p[k] = (k * 7 + 0x11) & 0xFF;
    filled = size;
  }
  void *shrunk = std::realloc(p, 5);
  EXPECT_EQ(shrunk, p);
  EXPECT_EQ(std::realloc(shrunk, 0), nullptr);  // frees, as glibc does
  void *fresh = std::realloc(nullptr, 40);
  ASSERT_NE(fresh, nullptr);
  std::free(fresh);
  std::free(nullptr);
}

TEST(PassHeap, CallocZeroesARecycledBlockAndRefusesAnOverflow) {
  for (size_t size : {size_t(48), size_t(5000), size_t(300000)}) {
    void *dirty = std::malloc(size);
    std::memset(dirty, 0xEE, size);
    std::free(dirty);
    auto *p = static_cast<unsigned char *>(std::calloc(size / 4, 4));
    ASSERT_NE(p, nullptr);
    for (size_t k = 0; k < size; ++k) ASSERT_EQ(p[k], 0) << size << " bytes, byte " << k;
    std::free(p);
  }
  volatile size_t huge = SIZE_MAX - 8;  // out of the compiler's sight: it warns of a constant
  errno = 0;
  EXPECT_EQ(std::calloc(huge / 2, 3), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  errno = 0;
  EXPECT_EQ(std::malloc(huge), nullptr);
  EXPECT_EQ(errno, ENOMEM);
}

TEST(PassHeap, AlignedBlocks) {
  // Each alignment on a small, a coarse and a large block; every block written whole and freed.
  for (size_t align : {size_t(8), size_t(16), size_t(32), size_t(64), size_t(4096), size_t(65536)})
    for (size_t size : {size_t(1), size_t(3000), size_t(300000)}) {
      void *a = aligned_alloc(align, size);
      void *b = nullptr;
      ASSERT_EQ(posix_memalign(&b, align, size), 0);
      void *c = ::operator new(size, std::align_val_t(align));
      for (void *p : {a, b, c}) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << align << " " << size;
        EXPECT_GE(malloc_usable_size(p), size);
        std::memset(p, 0x3C, size);
      }
      std::free(a);
      std::free(b);
      ::operator delete(c, std::align_val_t(align));
    }
  void *p = nullptr;
  EXPECT_EQ(posix_memalign(&p, 24, 10), EINVAL);
  EXPECT_EQ(posix_memalign(&p, 2, 10), EINVAL);
  void *page = valloc(100);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % 4096, 0u);
  std::free(page);
}

}  // namespace
