// The files of a run: every input is noted by its identity (device and inode), and every output
// goes through one opener that refuses to replace an input, writes a regular file under a
// temporary name, writes devices and FIFOs in place, follows symbolic links to the file they
// name, and (once a program asked for it) keeps all outputs back until the run commits them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "rtlib/rtlib.h"

namespace {

using FileId = std::pair<dev_t, ino_t>;

// Of a binary input that starts with no known magic, this much is read: enough for any header
// check to name what is wrong.
constexpr size_t kForeignHeadBytes = 256;

// A link chain longer than this is taken for a loop, as the system itself does.
constexpr int kMaxLinkHops = 40;

struct Output {
  std::string path;    // as the program named it
  std::string target;  // after symbolic links
  std::string temp;    // temporary file of a regular target; empty for one written in place
  std::string bytes;   // what an in-place output receives at commit time
  bool filled = false;
  bool broken = false;  // a piece could not be written: the output can only fail now
  bool report = false;  // kept by a failed run, like its error file
  bool has_mode = false;
  mode_t mode = 0;  // an existing file's permissions, kept by its replacement
  int slot = -1;    // interrupt slot that removes the temporary file
};

struct ErrorFile {
  bool open = false;
  std::string path, target, temp;
  std::FILE *stream = nullptr;
  int slot = -1;
};

struct RunFiles {
  std::set<FileId> inputs;
  std::vector<Output> outputs;
  ErrorFile error;
  bool deferred = false;
  bool exit_hook = false;
  // An output was refused for naming an input or another output: the run changes no file, not
  // even a stale one of its other outputs' names.
  bool refused = false;
  bool slot_used[platform::interrupt_slots] = {};
};

RunFiles &run() {
  // Never destroyed: the exit hook still needs it after static destructors may have run.
  static RunFiles *const files = new RunFiles;
  return *files;
}

void end_of_run();

void install_exit_hook() {
  RunFiles &r = run();
  if (r.exit_hook) return;
  r.exit_hook = true;
  std::atexit(end_of_run);
}

// Arms the removal of a temporary file on interrupt, together with a stale regular file of the
// output's name (`stale`); an error file's temporary (`keep_as`) is kept when it holds messages.
int take_slot(const std::string &temp, const char *keep_as, const char *stale) {
  RunFiles &r = run();
  for (int s = platform::temp_output_slot; s < platform::interrupt_slots; ++s) {
    if (r.slot_used[s]) continue;
    r.slot_used[s] = true;
    platform::settle_on_interrupt(s, temp.c_str(), keep_as, stale);
    return s;
  }
  return -1;  // more temporary files than slots: the extra ones are not removed on interrupt
}

void free_slot(int *slot) {
  if (*slot < 0) return;
  platform::remove_on_interrupt(*slot, nullptr);
  run().slot_used[*slot] = false;
  *slot = -1;
}

bool identity(const std::string &path, FileId *id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  *id = {st.st_dev, st.st_ino};
  return true;
}

bool is_input(const std::string &path) {
  FileId id;
  return identity(path, &id) && run().inputs.count(id) != 0;
}

// The file an output replaces: symbolic links are followed, a relative link text is read
// against the link's own directory. False for a loop.
bool resolve_links(const std::string &path, std::string *target) {
  std::string p = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = p;
      return true;
    }
    std::string text(256, '\0');
    for (;;) {
      ssize_t n = readlink(p.c_str(), text.data(), text.size());
      if (n < 0) return false;
      if (size_t(n) < text.size()) {
        text.resize(size_t(n));
        break;
      }
      text.resize(text.size() * 2);
    }
    if (!text.empty() && text[0] == '/') p = text;
    else p = platform::directory_part(p) + text;
  }
  return false;
}

// Where two names of outputs meet in one file: an existing file by its identity, a new one by
// its directory's real path and its name.
std::string place_key(const std::string &target) {
  FileId id;
  if (identity(target, &id)) {
    // Formatted in a buffer: strings joined with std::to_string make g++ 12 -O3 see a false
    // overlap.
    char key[64];
    std::snprintf(key, sizeof key, "i%ju:%ju", uintmax_t(id.first), uintmax_t(id.second));
    return key;
  }
  std::string dir = platform::directory_part(target);
  std::string name = target.substr(dir.size());
  char real[PATH_MAX];
  if (!realpath(dir.empty() ? "." : dir.c_str(), real)) return "p" + target;
  return std::string("p") + real + "/" + name;
}

// Creates a new temporary file beside the target; -1 when the directory takes none.
int create_temp(const std::string &target, std::string *temp) {
  std::string base = target + ".tmp" + std::to_string(getpid());
  for (int n = 0; n < 100; ++n) {
    std::string name = n == 0 ? base : base + "-" + std::to_string(n);
    // The caller holds interrupts back until the file is registered for removal.
    *temp = name;
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The checks every output and the error file pass before anything is written.
OutputStatus check_target(const char *path, std::string *target, struct stat *st, bool *exists) {
  if (!path || !*path) return OutputStatus::cant_create;
  if (!resolve_links(path, target)) return OutputStatus::cant_create;
  *exists = stat(target->c_str(), st) == 0;
  if (!*exists) return OutputStatus::ok;
  if (run().inputs.count({st->st_dev, st->st_ino})) return OutputStatus::names_input;
  if (S_ISDIR(st->st_mode)) return OutputStatus::cant_create;
  // A write-protected file is not replaced behind its owner's back.
  if (access(target->c_str(), W_OK) != 0) return OutputStatus::cant_create;
  if (!S_ISREG(st->st_mode) && !S_ISCHR(st->st_mode) && !S_ISBLK(st->st_mode) &&
      !S_ISFIFO(st->st_mode))
    return OutputStatus::cant_create;
  return OutputStatus::ok;
}

Output *find_output(const char *path) {
  for (Output &o : run().outputs)
    if (o.path == path) return &o;
  return nullptr;
}

void drop_output(Output &o) {
  if (!o.temp.empty()) unlink(o.temp.c_str());
  free_slot(&o.slot);
  o.temp.clear();
}

// A run that failed leaves no output of a name it was to write, as the GNU tools do: a file an
// earlier run left there goes too. Only a regular file under that very name is removed: never a
// device or FIFO, nor a symbolic link or the file it names, nor an input.
void remove_stale(const std::string &path) {
  struct stat st;
  if (run().refused || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || is_input(path)) return;
  unlink(path.c_str());
}

OutputStatus fill_output(Output &o, const std::string &bytes) {
  if (o.temp.empty()) {
    o.bytes = bytes;
    o.filled = true;
    return OutputStatus::ok;
  }
  int fd = open(o.temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool ok = fd >= 0 && write_all(fd, bytes);
  if (fd >= 0) ok = close(fd) == 0 && ok;
  if (!ok) return OutputStatus::cant_write;
  o.filled = true;
  return OutputStatus::ok;
}

OutputStatus commit_one(Output &o) {
  // Inputs read after the output was reserved count as well.
  if (is_input(o.target)) {
    drop_output(o);
    return OutputStatus::names_input;
  }
  if (o.temp.empty()) {
    int fd = open(o.target.c_str(), O_WRONLY | O_CLOEXEC);
    bool ok = fd >= 0 && write_all(fd, o.bytes);
    if (fd >= 0) ok = close(fd) == 0 && ok;
    return ok ? OutputStatus::ok : OutputStatus::cant_write;
  }
  if (o.has_mode) chmod(o.temp.c_str(), o.mode);
  bool ok = std::rename(o.temp.c_str(), o.target.c_str()) == 0;
  if (!ok) unlink(o.temp.c_str());
  o.temp.clear();
  free_slot(&o.slot);
  return ok ? OutputStatus::ok : OutputStatus::cant_create;
}

void remove_output_entry(const Output *o) {
  auto &v = run().outputs;
  for (size_t i = 0; i < v.size(); ++i)
    if (&v[i] == o) {
      v.erase(v.begin() + long(i));
      return;
    }
}

// The error file's end: kept (renamed into place) or dropped with any stale file of that name.
OutputStatus finish_error_file(bool keep) {
  ErrorFile &e = run().error;
  if (!e.open) return OutputStatus::ok;
  e.open = false;
  bool write_failed = std::fflush(e.stream) != 0 || std::ferror(e.stream) != 0;
  write_failed |= std::fclose(e.stream) != 0;
  e.stream = nullptr;
  OutputStatus status = OutputStatus::ok;
  if (e.temp.empty()) {
    status = write_failed ? OutputStatus::cant_write : OutputStatus::ok;
  } else if (keep && (is_input(e.target) || run().refused)) {
    // An include read after the error file was opened, or a run refused for outputs that clash
    // (it changes no file): the messages go to standard error rather than over the file.
    std::string text;
    if (std::FILE *f = std::fopen(e.temp.c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
    }
    (void)!write(2, text.data(), text.size());
    unlink(e.temp.c_str());
    if (!run().refused) status = OutputStatus::names_input;
  } else if (keep) {
    if (std::rename(e.temp.c_str(), e.target.c_str()) != 0) {
      unlink(e.temp.c_str());
      status = OutputStatus::cant_create;
    } else if (write_failed) {
      status = OutputStatus::cant_write;
    }
  } else {
    unlink(e.temp.c_str());
    // A clean run leaves no error file, not even one from an earlier run; a name that turned
    // out to be an input is refused like any output.
    if (is_input(e.target))
      status = OutputStatus::names_input;
    else
      remove_stale(e.path);
  }
  e.temp.clear();
  free_slot(&e.slot);
  return status;
}

// A run that ends without committing (exit from anywhere, a fatal message) leaves none of its
// outputs; an error file that holds messages stays, since they say why the run ended.
void end_of_run() {
  discard_outputs();
  RunFiles &r = run();
  ErrorFile &e = r.error;
  if (e.open) {
    std::fflush(e.stream);
    bool has_text = std::ftell(e.stream) > 0;
    finish_error_file(has_text);
  }
}

}  // namespace

// ----- Inputs ----------------------------------------------------------------------------------

void note_input_file(const char *path) {
  FileId id;
  if (path && identity(path, &id)) run().inputs.insert(id);
}

void note_input_descriptor(int fd) {
  struct stat st;
  if (fstat(fd, &st) == 0) run().inputs.insert({st.st_dev, st.st_ino});
}

bool names_input_file(const char *path) { return path && is_input(path); }

bool outputs_refused() { return run().refused; }

void forget_inputs() { run().inputs.clear(); }

std::FILE *open_input_file(const char *path) {
  if (platform::file_kind(path) == platform::FileKind::Directory) return nullptr;
  std::FILE *f = std::fopen(path, "rb");
  if (f) note_input_descriptor(fileno(f));
  return f;
}

namespace {

ReadStatus read_input(const char *path, std::string *out, size_t bound, std::string_view magics) {
  out->clear();
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadStatus::cant_open;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return ReadStatus::cant_open;
  }
  run().inputs.insert({st.st_dev, st.st_ino});
  // A regular file is read to its end; anything else (a device, a FIFO) may never end and is
  // read no further than the bound allows.
  const bool regular = S_ISREG(st.st_mode);
  if (regular && st.st_size > 0) {
    out->reserve(size_t(st.st_size));
    platform::prefer_large_pages(out->data(), out->capacity());
  }
  char buf[65536];
  ReadStatus status = ReadStatus::ok;
  // A binary file is read on only when its first byte is a format's magic: of anything else no
  // more than a header's worth is read, for the caller's header check to refuse.
  size_t limit = SIZE_MAX;
  for (;;) {
    const bool head = !magics.empty() && out->empty();
    ssize_t n = read(fd, buf, head ? 1 : std::min(sizeof buf, limit - out->size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status = ReadStatus::cant_read;
      break;
    }
    if (n == 0) break;
    if (!regular && out->size() + size_t(n) > bound) {
      status = ReadStatus::too_large;
      break;
    }
    out->append(buf, size_t(n));
    if (head && magics.find(buf[0]) == std::string_view::npos) limit = kForeignHeadBytes;
    if (out->size() >= limit) break;
  }
  close(fd);
  if (status != ReadStatus::ok) out->clear();
  return status;
}

}  // namespace

ReadStatus read_input_file(const char *path, std::string *out, size_t bound) {
  return read_input(path, out, bound, {});
}

ReadStatus read_binary_file(const char *path, std::string *out, std::string_view magics, size_t bound) {
  return read_input(path, out, bound, magics);
}

bool read_whole_file(const char *path, std::string *out) {
  return read_input_file(path, out, default_input_bound) == ReadStatus::ok;
}

// ----- Outputs ---------------------------------------------------------------------------------

std::string output_failure_text(OutputStatus status, const char *path) {
  std::string p = path ? path : "";
  switch (status) {
    case OutputStatus::ok:
      return {};
    case OutputStatus::names_input:
      return "output file " + p + " would overwrite the input";
    case OutputStatus::names_other_output:
      return "output file " + p + " would overwrite another output";
    case OutputStatus::cant_create:
      return "can't create " + p;
    case OutputStatus::cant_write:
      return "can't write " + p;
  }
  return {};
}

void defer_outputs() {
  run().deferred = true;
  install_exit_hook();
}

namespace {

OutputStatus check_new_output(const char *path, std::string *target, struct stat *st, bool *exists) {
  if (path && find_output(path)) return OutputStatus::names_other_output;
  OutputStatus status = check_target(path, target, st, exists);
  if (status != OutputStatus::ok) return status;
  const std::string key = place_key(*target);
  for (const Output &o : run().outputs)
    if (place_key(o.target) == key) return OutputStatus::names_other_output;
  const ErrorFile &e = run().error;
  if (e.open && place_key(e.target) == key) return OutputStatus::names_other_output;
  return OutputStatus::ok;
}

}  // namespace

OutputStatus reserve_output(const char *path, OutputRole role) {
  install_exit_hook();
  std::string target;
  struct stat st;
  bool exists = false;
  OutputStatus status = check_new_output(path, &target, &st, &exists);
  if (status == OutputStatus::names_input || status == OutputStatus::names_other_output) run().refused = true;
  if (status != OutputStatus::ok) return status;
  Output o;
  o.path = path;
  o.target = target;
  o.report = role == OutputRole::report;
  if (!exists || S_ISREG(st.st_mode)) {
    if (exists) {
      o.has_mode = true;
      o.mode = st.st_mode & 07777;
    }
    platform::InterruptsDeferred deferred;
    int fd = create_temp(target, &o.temp);
    if (fd < 0) return OutputStatus::cant_create;
    close(fd);
    o.slot = take_slot(o.temp, nullptr, o.path.c_str());
  }
  run().outputs.push_back(std::move(o));
  return OutputStatus::ok;
}

namespace {

// The output reserved under `path`, reserving it first when the run has none yet; nullptr with
// the reason in `status` when it cannot be written.
Output *writable_output(const char *path, OutputStatus *status) {
  Output *o = path ? find_output(path) : nullptr;
  if (!o) {
    *status = reserve_output(path);
    if (*status != OutputStatus::ok) return nullptr;
    o = &run().outputs.back();
  }
  *status = o->broken ? OutputStatus::cant_write : OutputStatus::ok;
  return o->broken ? nullptr : o;
}

}  // namespace

OutputStatus stage_output(const char *path, const std::string &bytes) {
  OutputStatus reason;
  Output *o = writable_output(path, &reason);
  if (!o) return reason;
  OutputStatus status = fill_output(*o, bytes);
  if (status != OutputStatus::ok) {
    drop_output(*o);
    remove_output_entry(o);
  }
  return status;
}

OutputStatus append_output(const char *path, std::string_view bytes) {
  OutputStatus reason;
  Output *o = writable_output(path, &reason);
  if (!o) return reason;
  bool ok = true;
  if (o->temp.empty()) {
    o->bytes.append(bytes);
  } else {
    int fd = open(o->temp.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ok = fd >= 0 && write_all(fd, bytes);
    if (fd >= 0) ok = close(fd) == 0 && ok;
  }
  if (!ok) {
    // Kept as broken rather than forgotten: a later piece must not start a new, shorter file.
    drop_output(*o);
    o->broken = true;
    o->filled = false;
    return OutputStatus::cant_write;
  }
  o->filled = true;
  return OutputStatus::ok;
}

void cancel_output(const char *path) {
  if (Output *o = path ? find_output(path) : nullptr) {
    drop_output(*o);
    remove_output_entry(o);
  }
}

OutputStatus commit_outputs(std::string *failed_path) {
  RunFiles &r = run();
  OutputStatus result = OutputStatus::ok;
  // Every output is checked against the inputs before the first one is put in place.
  for (Output &o : r.outputs) {
    OutputStatus s = !o.filled ? OutputStatus::cant_write
                     : is_input(o.target) ? OutputStatus::names_input
                                          : OutputStatus::ok;
    if (s != OutputStatus::ok && result == OutputStatus::ok) {
      result = s;
      if (failed_path) *failed_path = o.path;
    }
  }
  // Devices and FIFOs are written first: a write there can still fail (a full device) while
  // the regular files wait under their temporary names; the renames that follow hardly can.
  for (bool in_place : {true, false}) {
    for (Output &o : r.outputs) {
      if (result != OutputStatus::ok || o.temp.empty() != in_place) continue;
      OutputStatus s = commit_one(o);
      if (s != OutputStatus::ok) {
        result = s;
        if (failed_path) *failed_path = o.path;
      }
    }
  }
  for (Output &o : r.outputs) drop_output(o);
  r.outputs.clear();
  return result;
}

void discard_outputs() {
  RunFiles &r = run();
  for (Output &o : r.outputs) {
    if (o.report && o.filled && !is_input(o.target) && commit_one(o) == OutputStatus::ok) continue;
    drop_output(o);
    remove_stale(o.path);
  }
  r.outputs.clear();
}

bool write_output_file(const char *path, const std::string &bytes) {
  if (stage_output(path, bytes) != OutputStatus::ok) return false;
  if (run().deferred) return true;
  // Not deferred: this one output is put in place at once.
  Output *o = find_output(path);
  OutputStatus status = commit_one(*o);
  drop_output(*o);
  remove_output_entry(o);
  return status == OutputStatus::ok;
}

// ----- The error file ----------------------------------------------------------------------------

std::FILE *open_error_file(const char *path, OutputStatus *status) {
  install_exit_hook();
  ErrorFile &e = run().error;
  std::string target;
  struct stat st;
  bool exists = false;
  *status = check_target(path, &target, &st, &exists);
  if (*status == OutputStatus::ok) {
    const std::string key = place_key(target);
    for (const Output &o : run().outputs)
      if (place_key(o.target) == key) *status = OutputStatus::names_other_output;
  }
  if (*status == OutputStatus::names_input || *status == OutputStatus::names_other_output) run().refused = true;
  if (*status != OutputStatus::ok) return nullptr;
  std::string temp;
  int fd;
  int slot = -1;
  if (!exists || S_ISREG(st.st_mode)) {
    platform::InterruptsDeferred deferred;
    fd = create_temp(target, &temp);
    if (fd >= 0) slot = take_slot(temp, target.c_str(), path);
  } else {
    // A device or FIFO is written directly; opening it may wait, so interrupts stay open.
    fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  }
  std::FILE *f = fd >= 0 ? fdopen(fd, "w") : nullptr;
  // Each message reaches the file at its line end, so that an interrupt keeps what was said.
  if (f) std::setvbuf(f, nullptr, _IOLBF, BUFSIZ);
  if (!f) {
    if (fd >= 0) close(fd);
    free_slot(&slot);
    if (!temp.empty()) unlink(temp.c_str());
    *status = OutputStatus::cant_create;
    return nullptr;
  }
  e.open = true;
  e.path = path;
  e.target = target;
  e.temp = temp;
  e.stream = f;
  e.slot = slot;
  return f;
}

OutputStatus close_error_file(bool keep) { return finish_error_file(keep); }
