// The global operator new and delete of the command-line passes.
//
// A pass is a short process: on a small unit it allocates a few hundred kilobytes in many small
// blocks and ends. On the virtual machines the tool set is measured on, the first touch of each
// small page costs tens of microseconds, so glibc's heap, which hands out fresh small pages one
// by one, made page faults a large share of a small unit's time. Here small blocks are carved
// from 2 MB chunks that the system is asked to back with one large page each: a small unit's
// whole heap then costs a single fault.
//
// Blocks of one size class are recycled through that class's free list; a block never moves to
// another class, which bounds the waste by the number of classes. Large blocks (above
// kLargest) come from malloc as before. The passes are single-threaded, so there is no lock;
// the library is linked into the passes only (not into the tests or the IDE pieces), and not
// into a sanitizer build, whose own operator new is what finds the faults.
#include <sys/mman.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/platform.h"

namespace {

constexpr size_t kChunk = size_t(2) << 20;
// Every block carries one 8-byte word before it: its size class, or kLargeClass.
constexpr size_t kHeader = 8;
constexpr size_t kAlign = 16;  // what operator new promises without an alignment argument
constexpr size_t kLargest = size_t(256) << 10;  // largest slot, header included
constexpr uint64_t kLargeClass = ~uint64_t(0);

// Classes 1..64 are slots of 16..1024 bytes in steps of 16; above, four classes per doubling
// up to kLargest (1280, 1536, 1792, 2048, 2560, ...), so a slot wastes at most a fifth.
constexpr unsigned kFineClasses = 64;
constexpr unsigned kClasses = kFineClasses + 4 * 8 + 1;

constexpr unsigned class_of(size_t need) {
  if (need <= kFineClasses * 16) return unsigned((need + 15) / 16);
  unsigned bits = unsigned(std::bit_width(need - 1));  // 2^(bits-1) < need <= 2^bits
  size_t half = size_t(1) << (bits - 1), step = half / 4;
  return kFineClasses + (bits - 11) * 4 + unsigned((need - half + step - 1) / step);
}

constexpr size_t slot_size(unsigned c) {
  if (c <= kFineClasses) return size_t(c) * 16;
  unsigned bits = 11 + (c - kFineClasses - 1) / 4, sub = (c - kFineClasses - 1) % 4 + 1;
  size_t half = size_t(1) << (bits - 1);
  return half + sub * (half / 4);
}

static_assert(class_of(16) == 1 && class_of(17) == 2 && class_of(1024) == 64);
static_assert(slot_size(class_of(1025)) == 1280 && slot_size(class_of(2048)) == 2048);
static_assert(slot_size(class_of(2049)) == 2560 && class_of(kLargest) == kClasses - 1);
static_assert(slot_size(kClasses - 1) == kLargest);

struct FreeBlock {
  FreeBlock *next;
};

FreeBlock *free_lists[kClasses];
// The unused end of the current chunk. Slots start 8 bytes past a 16-byte boundary so that the
// block after the header is 16-aligned; every slot size is a multiple of 16.
char *carve_next = nullptr;
char *carve_end = nullptr;

bool new_chunk() {
  // Twice the size, then the aligned middle kept: a large page needs an aligned 2 MB range.
  void *raw = mmap(nullptr, 2 * kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return false;
  uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  uintptr_t first = (start + kChunk - 1) & ~(kChunk - 1);
  if (first > start) munmap(raw, first - start);
  if (first + kChunk < start + 2 * kChunk)
    munmap(reinterpret_cast<void *>(first + kChunk), start + 2 * kChunk - first - kChunk);
  platform::prefer_large_pages(reinterpret_cast<void *>(first), kChunk);
  carve_next = reinterpret_cast<char *>(first) + kAlign - kHeader;
  carve_end = reinterpret_cast<char *>(first) + kChunk;
  return true;
}

void *take(size_t size) {
  if (size > kLargest - kHeader) {
    // malloc's blocks are 16-aligned; the class word sits just before the block handed out.
    char *raw = static_cast<char *>(std::malloc(size + kAlign));
    if (!raw) return nullptr;
    *reinterpret_cast<uint64_t *>(raw + kAlign - kHeader) = kLargeClass;
    return raw + kAlign;
  }
  unsigned c = class_of(size + kHeader);
  char *slot;
  if (FreeBlock *b = free_lists[c]) {
    free_lists[c] = b->next;
    slot = reinterpret_cast<char *>(b) - kHeader;
  } else {
    size_t n = slot_size(c);
    if (size_t(carve_end - carve_next) < n) {
      // The rest of the chunk (less than one slot of this class) is left unused.
      if (!new_chunk()) return nullptr;
    }
    slot = carve_next;
    carve_next += n;
  }
  *reinterpret_cast<uint64_t *>(slot) = c;
  return slot + kHeader;
}

void give_back(void *p) {
  if (!p) return;
  char *block = static_cast<char *>(p);
  uint64_t c = *reinterpret_cast<uint64_t *>(block - kHeader);
  if (c == kLargeClass) {
    std::free(block - kAlign);
    return;
  }
  FreeBlock *b = reinterpret_cast<FreeBlock *>(block);
  b->next = free_lists[c];
  free_lists[c] = b;
}

void *take_or_throw(size_t size) {
  for (;;) {
    if (void *p = take(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void *operator new(size_t size) { return take_or_throw(size); }
void *operator new[](size_t size) { return take_or_throw(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept {
  try {
    return take_or_throw(size);
  } catch (...) {
    return nullptr;
  }
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
  try {
    return take_or_throw(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void *p) noexcept { give_back(p); }
void operator delete[](void *p) noexcept { give_back(p); }
void operator delete(void *p, size_t) noexcept { give_back(p); }
void operator delete[](void *p, size_t) noexcept { give_back(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { give_back(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { give_back(p); }
