// The allocator of the command-line passes: the global operator new and delete, and malloc and
// its companions, which the C and C++ libraries call for their own blocks (file buffers, the
// exception pool, ...).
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
// kLargest) are mappings of their own. The passes are single-threaded, so there is no lock;
// the library is linked into the passes only (not into the tests or the IDE pieces), and not
// into a sanitizer build, whose own allocator is what finds the faults.
#include <malloc.h>
#include <sys/mman.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace {

constexpr size_t kChunk = size_t(2) << 20;
// Every block carries one 8-byte word before it: its size class, kLargeClass or kAlignedClass.
// A large block's mapping starts 16 bytes before it, with its length in the first word; an
// aligned block's word before its class word holds the start of the block it was cut from.
constexpr size_t kHeader = 8;
constexpr size_t kAlign = 16;  // what operator new and malloc promise without an alignment argument
constexpr size_t kLargest = size_t(256) << 10;  // largest slot, header included
constexpr uint64_t kLargeClass = ~uint64_t(0);
constexpr uint64_t kAlignedClass = ~uint64_t(1);
constexpr size_t kPage = 4096;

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

uint64_t &class_word(void *block) { return *reinterpret_cast<uint64_t *>(static_cast<char *>(block) - kHeader); }

void *take(size_t size) {
  if (size > kLargest - kHeader) {
    if (size > SIZE_MAX - kPage - kAlign) return nullptr;
    size_t length = (size + kAlign + kPage - 1) & ~(kPage - 1);
    void *raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    *static_cast<uint64_t *>(raw) = length;
    char *block = static_cast<char *>(raw) + kAlign;
    class_word(block) = kLargeClass;
    return block;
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
  uint64_t c = class_word(p);
  if (c == kAlignedClass) {
    give_back(*reinterpret_cast<void **>(static_cast<char *>(p) - 2 * kHeader));
    return;
  }
  if (c == kLargeClass) {
    char *raw = static_cast<char *>(p) - kAlign;
    munmap(raw, size_t(*reinterpret_cast<uint64_t *>(raw)));
    return;
  }
  FreeBlock *b = static_cast<FreeBlock *>(p);
  b->next = free_lists[c];
  free_lists[c] = b;
}

// The bytes a block may hold.
size_t usable(void *p) {
  uint64_t c = class_word(p);
  if (c == kAlignedClass) {
    char *outer = *reinterpret_cast<char **>(static_cast<char *>(p) - 2 * kHeader);
    return usable(outer) - size_t(static_cast<char *>(p) - outer);
  }
  if (c == kLargeClass) return size_t(*reinterpret_cast<uint64_t *>(static_cast<char *>(p) - kAlign)) - kAlign;
  return slot_size(unsigned(c)) - kHeader;
}

// A block aligned to `align` (a power of two): cut from a block large enough to hold it behind
// two header words, unless the usual alignment is enough.
void *take_aligned(size_t align, size_t size) {
  if (align <= kAlign) return take(size);
  if (size > SIZE_MAX - align - 2 * kHeader) return nullptr;
  char *outer = static_cast<char *>(take(size + align + 2 * kHeader));
  if (!outer) return nullptr;
  uintptr_t inner = (reinterpret_cast<uintptr_t>(outer) + 2 * kHeader + align - 1) & ~uintptr_t(align - 1);
  char *block = reinterpret_cast<char *>(inner);
  *reinterpret_cast<char **>(block - 2 * kHeader) = outer;
  class_word(block) = kAlignedClass;
  return block;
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

// The C library's allocator, replaced as a whole (a static link then leaves glibc's out): its own
// blocks come from the same chunks. malloc and its companions set errno when they fail.
extern "C" {

void *malloc(size_t size) noexcept {
  void *p = take(size);
  if (!p) errno = ENOMEM;
  return p;
}

void free(void *p) noexcept { give_back(p); }

void *calloc(size_t count, size_t size) noexcept {
  if (size && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return nullptr;
  }
  void *p = malloc(count * size);
  if (p) std::memset(p, 0, count * size);
  return p;
}

void *realloc(void *p, size_t size) noexcept {
  if (!p) return malloc(size);
  if (size == 0) {
    give_back(p);
    return nullptr;
  }
  size_t have = usable(p);
  if (size <= have) return p;
  void *q = malloc(size);
  if (!q) return nullptr;
  std::memcpy(q, p, have);
  give_back(p);
  return q;
}

void *memalign(size_t align, size_t size) noexcept {
  if (align == 0 || (align & (align - 1)) != 0) {
    errno = EINVAL;
    return nullptr;
  }
  void *p = take_aligned(align, size);
  if (!p) errno = ENOMEM;
  return p;
}

void *aligned_alloc(size_t align, size_t size) noexcept { return memalign(align, size); }

int posix_memalign(void **out, size_t align, size_t size) noexcept {
  if (align < sizeof(void *) || (align & (align - 1)) != 0) return EINVAL;
  void *p = take_aligned(align, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

void *valloc(size_t size) noexcept { return memalign(kPage, size); }

void *pvalloc(size_t size) noexcept {
  if (size > SIZE_MAX - kPage) {
    errno = ENOMEM;
    return nullptr;
  }
  return memalign(kPage, (size + kPage - 1) & ~(kPage - 1));
}

size_t malloc_usable_size(void *p) noexcept { return p ? usable(p) : 0; }

}  // extern "C"
