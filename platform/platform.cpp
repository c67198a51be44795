// Linux implementation of the platform layer.
#include "platform/platform.h"

#include <dirent.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <cstring>

namespace platform {

bool wildcard_match(const char *pattern, const char *name) {
  // Iterative matcher with one backtrack point: linear in practice and no recursion depth to
  // exhaust on long patterns.
  const char *star = nullptr, *resume = nullptr;
  while (*name) {
    if (*pattern == '?' || (*pattern && *pattern != '*' && *pattern == *name)) {
      ++pattern;
      ++name;
    } else if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

std::vector<std::string> find_files(const std::string &dir, const std::string &pattern) {
  std::vector<std::string> names;
  // The pattern may carry the directory part; only its last component is matched.
  std::string base = pattern;
  size_t cut = base.find_last_of("/\\");
  if (cut != std::string::npos) base = base.substr(cut + 1);
  std::string where = dir.empty() ? "." : dir;
  if (where.size() > 1 && is_separator(where.back())) where.pop_back();
  DIR *d = opendir(where.c_str());
  if (!d) return names;
  while (dirent *e = readdir(d)) {
    if (wildcard_match(base.c_str(), e->d_name)) names.emplace_back(e->d_name);
  }
  closedir(d);
  return names;
}

FileKind file_kind(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return FileKind::Missing;
  if (S_ISDIR(st.st_mode)) return FileKind::Directory;
  if (S_ISREG(st.st_mode)) return FileKind::Regular;
  return FileKind::Other;
}

bool is_pipe(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

void prefer_large_pages(void *data, size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t large_page = uintptr_t(2) << 20;
  uintptr_t first = (reinterpret_cast<uintptr_t>(data) + large_page - 1) & ~(large_page - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(large_page - 1);
  if (end > first) madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

bool current_directory(int drive, std::string *out) {
  if (drive != 0) return false;  // no drive letters on this system
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return false;
  *out = buf;
  return true;
}

std::string executable_path() {
  // readlink does not say whether it cut the name: grow the buffer until the name fits.
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) return {};
    if (size_t(n) < buf.size()) {
      buf.resize(size_t(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::string directory_part(const std::string &path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string join_path(const std::string &dir, const std::string &name) {
  if (dir.empty()) return name;
  if (is_separator(dir.back())) return dir + name;
  return dir + "/" + name;
}

const char *get_env(const char *name) { return std::getenv(name); }

std::tm local_time() {
  std::time_t now = std::time(nullptr);
  std::tm out{};
  localtime_r(&now, &out);
  return out;
}

// Interrupt handling: the handler may only use async-signal-safe calls, so the paths to remove
// are copied outside the handler, and a slot's copy is replaced only while the slot is disarmed.
// The copies live on the heap rather than in fixed PATH_MAX buffers: each such buffer is a page
// of its own, and a fresh page is a costly fault on some hosts.
namespace {
constexpr int kSlots = interrupt_slots;
char *g_remove[kSlots];
char *g_keep_as[kSlots];  // the name a temporary file that holds anything is renamed to, or null
char *g_stale[kSlots];    // the name of the output the temporary file stands for, or null
volatile sig_atomic_t g_armed[kSlots];

// A signal that ends a run the way Ctrl-C does: the user's interrupt, a polite termination
// request and a closed terminal.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

bool regular_file(const char *path) {
  struct stat st;
  return lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}

void on_interrupt(int) {
  for (int i = 0; i < kSlots; ++i) {
    if (!g_armed[i]) continue;
    struct stat st;
    if (g_keep_as[i] && stat(g_remove[i], &st) == 0 && st.st_size > 0 &&
        rename(g_remove[i], g_keep_as[i]) == 0)
      continue;
    unlink(g_remove[i]);
    // No file of that name is left from an earlier run either; only a plain file goes, never
    // a device, a FIFO or a symbolic link (nor the file it names).
    if (g_stale[i] && regular_file(g_stale[i])) unlink(g_stale[i]);
  }
  _exit(2);
}

// A heap copy of path in *buffer (kept for reuse); false when it cannot be made.
bool copy_path(char **buffer, const char *path) {
  size_t size = std::strlen(path) + 1;
  if (size > PATH_MAX) return false;
  char *copy = static_cast<char *>(std::realloc(*buffer, size));
  if (!copy) return false;
  std::memcpy(copy, path, size);
  *buffer = copy;
  return true;
}
}  // namespace

void catch_interrupt() {
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  for (int sig : kEndSignals) sigaddset(&sa.sa_mask, sig);
  for (int sig : kEndSignals) {
    // A hangup the caller ignores (nohup) stays ignored: the run is meant to outlive its
    // terminal.
    struct sigaction old {};
    if (sig == SIGHUP && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

InterruptsDeferred::InterruptsDeferred() {
  sigset_t block;
  sigemptyset(&block);
  for (int sig : kEndSignals) sigaddset(&block, sig);
  sigprocmask(SIG_BLOCK, &block, &saved_);
}

InterruptsDeferred::~InterruptsDeferred() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

void remove_on_interrupt(int slot, const char *path) { settle_on_interrupt(slot, path, nullptr, nullptr); }

void settle_on_interrupt(int slot, const char *temp, const char *keep_as, const char *stale) {
  if (slot < 0 || slot >= kSlots) return;
  g_armed[slot] = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (!temp || !copy_path(&g_remove[slot], temp)) return;
  for (auto [name, copy] : {std::pair{keep_as, &g_keep_as[slot]}, std::pair{stale, &g_stale[slot]}}) {
    if (!name) {
      std::free(*copy);
      *copy = nullptr;
    } else if (!copy_path(copy, name)) {
      return;
    }
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_armed[slot] = 1;
}

}  // namespace platform
