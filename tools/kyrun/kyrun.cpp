// kyrun: loads a linked file into an emulated Cortex-M0 board and runs it from its reset
// vector until the program stops: at a `bkpt` other than the semihosting one the program's r0
// becomes the exit status; through semihosting (`bkpt 0xab`) a program writes text and exits
// as it would on qemu or a debug probe.
//
//   kyrun [-l instruction-limit] [-r ram-size] [-v] [-w base,size]... [-a access-log]
//         [-s address,n,value]... [-t address,k] [-b address] linked-or-elf-file
//
// Board: flash (read/execute) at 0x00000000, RAM (read/write) at 0x20000000, like the small
// Cortex-M0 boards the tool set targets. Stores to flash, unmapped accesses, undefined or
// ARMv7-only instructions and unaligned accesses are faults. RAM is 16 KiB unless -r gives
// another size (for programs whose frames need more; their start-up code sets the stack top).
// The file is a linked file of this tool set or an ELF executable (another compiler's build of
// the same program, for comparison); an ELF's loadable segments go to their physical addresses,
// as a flasher or qemu's -kernel puts them.
//
// Access log (the oracle for volatile objects, whose count and order of accesses a checksum
// cannot see): -w marks a window of memory; every load and store the program makes inside a
// window is written to the file -a names, one line each, in program order:
//   r ADDRESS SIZE VALUE @PC     a load of SIZE bytes that read VALUE
//   w ADDRESS SIZE VALUE @PC     a store of SIZE bytes that wrote VALUE
//   s ADDRESS 4 VALUE @PC        a -s rule changed the word at ADDRESS (after the load at PC)
//   t ADDRESS 4 VALUE @PC        a -t tick incremented the word at ADDRESS (after the load at PC)
// (hexadecimal; PC is where the access was made, for reading the log, not for comparing two
// builds). A window inside flash or RAM is only watched; one outside both is mapped as plain
// read/write memory, a stand-in for a peripheral's registers. Stand-ins for hardware that
// changes a register on its own: -s address,n,value makes the word at address (inside a window)
// hold value right after the program's n-th load from that word (a status bit that comes up
// after n polls); -t address,k increments the word at address after every k-th load from any
// window (a tick counter an interrupt would advance). Both are counted in loads, never in time.
// -b address: watching begins when the program first reaches address (its main: the start-up
// code's copy of initial values and clearing of bss differ from one build to the next).
//
// Semihosting: SYS_WRITEC, SYS_WRITE0 and SYS_WRITE write to standard output (SYS_WRITE to
// handle 2 to standard error); SYS_EXIT gives 0 for an application exit and 1 for any other
// reason, SYS_EXIT_EXTENDED the code it carries with an application exit.
//
// Exit status: the program's code (also printed as "exit N" on standard output); 251 for a
// semihosting operation this runner does not provide, 252 when the instruction limit was
// reached, 253 when the file cannot be loaded or an option is wrong, 254 on a fault.
#include <unicorn/unicorn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/linked_file.h"
#include "rtlib/rtlib.h"

namespace {

constexpr uint32_t flash_base = 0x00000000, flash_size = 0x40000;
constexpr uint32_t ram_base = 0x20000000;
uint32_t ram_size = 0x4000;  // -r: a larger board for programs with large frames
constexpr int status_unsupported = 251, status_limit = 252, status_load = 253, status_fault = 254;
constexpr int bkpt_exception = 7;  // the emulator's number for a breakpoint instruction
constexpr uint32_t semihosting_bkpt = 0xBEAB;
constexpr uint32_t application_exit = 0x20026;  // ADP_Stopped_ApplicationExit
enum : uint32_t { sys_writec = 0x03, sys_write0 = 0x04, sys_write = 0x05, sys_exit = 0x18, sys_exit_extended = 0x20 };

struct Run {
  bool stopped_at_bkpt = false;
  uint32_t bkpt_pc = 0;
  bool faulted = false;
  uint32_t exception = 0;
  uint32_t fault_pc = 0;
};

void on_interrupt(uc_engine *uc, uint32_t intno, void *user) {
  Run *run = static_cast<Run *>(user);
  if (intno == bkpt_exception) {
    run->stopped_at_bkpt = true;
    uc_reg_read(uc, UC_ARM_REG_PC, &run->bkpt_pc);
  } else {
    run->faulted = true;
    run->exception = intno;
    uc_reg_read(uc, UC_ARM_REG_PC, &run->fault_pc);
  }
  uc_emu_stop(uc);
}

int fail(int status, const std::string &text) {
  std::fprintf(stderr, "kyrun: %s\n", text.c_str());
  return status;
}

bool inside(uint32_t addr, uint32_t size, uint32_t base, uint32_t limit) {
  return addr >= base && uint64_t(addr) + size <= uint64_t(base) + limit;
}

uint32_t read_word(uc_engine *uc, uint32_t address, bool *ok) {
  uint32_t w = 0;
  if (uc_mem_read(uc, address, &w, 4) != UC_ERR_OK) *ok = false;
  return w;  // host and target are both little-endian
}

// Whether the program's text so far ends inside a line, so that "exit N" starts a line of its own.
bool line_open = false;

void put_text(const char *text, size_t length, FILE *to) {
  if (length == 0) return;
  std::fwrite(text, 1, length, to);
  if (to == stdout) line_open = text[length - 1] != '\n';
}

// What a semihosting call did: go on with the program, or end it with a status.
struct Call {
  bool ends = false;
  int status = 0;
};

Call semihosting(uc_engine *uc) {
  uint32_t op = 0, arg = 0;
  uc_reg_read(uc, UC_ARM_REG_R0, &op);
  uc_reg_read(uc, UC_ARM_REG_R1, &arg);
  bool ok = true;
  Call call;
  switch (op) {
    case sys_writec: {
      char c = 0;
      ok = uc_mem_read(uc, arg, &c, 1) == UC_ERR_OK;
      if (ok) put_text(&c, 1, stdout);
      break;
    }
    case sys_write0:
      for (uint32_t at = arg;; ++at) {
        char c = 0;
        if (uc_mem_read(uc, at, &c, 1) != UC_ERR_OK) { ok = false; break; }
        if (c == 0) break;
        put_text(&c, 1, stdout);
      }
      break;
    case sys_write: {
      uint32_t handle = read_word(uc, arg, &ok), buffer = read_word(uc, arg + 4, &ok), length = read_word(uc, arg + 8, &ok);
      std::string text(ok ? length : 0, '\0');
      if (ok && length != 0) ok = length <= ram_size + flash_size && uc_mem_read(uc, buffer, text.data(), length) == UC_ERR_OK;
      if (ok) put_text(text.data(), text.size(), handle == 2 ? stderr : stdout);
      uint32_t not_written = 0;
      uc_reg_write(uc, UC_ARM_REG_R0, &not_written);
      break;
    }
    case sys_exit:
      call = Call{true, arg == application_exit ? 0 : 1};
      break;
    case sys_exit_extended: {
      uint32_t reason = read_word(uc, arg, &ok), code = read_word(uc, arg + 4, &ok);
      call = Call{true, reason == application_exit ? int(code & 0xFF) : 1};
      break;
    }
    default:
      std::fflush(stdout);
      std::fprintf(stderr, "kyrun: unsupported semihosting operation 0x%x\n", op);
      return Call{true, status_unsupported};
  }
  if (!ok) {
    std::fflush(stdout);
    std::fprintf(stderr, "kyrun: fault: semihosting operation 0x%x names unmapped memory 0x%08x\n", op, arg);
    return Call{true, status_fault};
  }
  if (call.ends) {
    std::printf("%sexit %d\n", line_open ? "\n" : "", call.status);
  }
  return call;
}

// A piece of the program's image: bytes for one address.
struct Piece {
  std::string name;
  uint32_t address = 0;
  std::string bytes;
};

uint32_t le32(const std::string &b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

uint32_t le16(const std::string &b, size_t at) { return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8; }

// The loadable segments of a 32-bit little-endian ARM ELF executable, each at its physical
// address; false with the reason for anything else or for a header or segment outside the file.
bool read_elf(const std::string &b, std::vector<Piece> *pieces, std::string *error) {
  if (b.size() < 52) return *error = "ELF header truncated", false;
  if (b[4] != 1 || b[5] != 1) return *error = "not a 32-bit little-endian ELF file", false;
  if (le16(b, 16) != 2 || le16(b, 18) != 40) return *error = "not an ARM executable", false;
  uint64_t phoff = le32(b, 28), phentsize = le16(b, 42), phnum = le16(b, 44);
  if (phnum == 0) return *error = "no program headers", false;
  if (phentsize < 32 || phoff + phentsize * phnum > b.size()) return *error = "program headers outside the file", false;
  for (uint64_t i = 0; i < phnum; ++i) {
    size_t h = size_t(phoff + i * phentsize);
    uint32_t type = le32(b, h), offset = le32(b, h + 4), paddr = le32(b, h + 12), filesz = le32(b, h + 16);
    if (type != 1 || filesz == 0) continue;  // PT_LOAD with bytes; the rest is cleared by start-up code
    if (uint64_t(offset) + filesz > b.size()) return *error = "segment " + std::to_string(i) + " outside the file", false;
    pieces->push_back(Piece{"segment " + std::to_string(i), paddr, b.substr(offset, filesz)});
  }
  return true;
}

// The access log: the windows watched, the file, and the stand-ins for hardware.
struct Window {
  uint32_t base = 0, size = 0;
};
struct SetRule {  // -s: the word at address holds value after the n-th load from it
  uint32_t address = 0, n = 0, value = 0, loads = 0;
};
struct Watch {
  std::vector<Window> windows;
  std::vector<SetRule> sets;
  uint32_t tick_address = 0, tick_every = 0;  // -t; every 0: none
  uint64_t loads = 0;
  bool on = true;  // false until the -b address is reached
  FILE *log = nullptr;
  uint64_t lines = 0;
};
constexpr uint64_t log_line_limit = 2000000;  // a program that polls endlessly still ends its log

void log_line(uc_engine *uc, Watch *w, char kind, uint32_t address, int size, uint32_t value) {
  if (!w->log || w->lines > log_line_limit) return;
  if (++w->lines > log_line_limit) {
    std::fprintf(w->log, "log cut after %llu lines\n", static_cast<unsigned long long>(log_line_limit));
    return;
  }
  uint32_t pc = 0;
  uc_reg_read(uc, UC_ARM_REG_PC, &pc);
  std::fprintf(w->log, "%c %08x %d %08x @%08x\n", kind, address, size, value, pc);
}

uint32_t size_mask(int size) { return size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1; }

void on_watched_write(uc_engine *uc, uc_mem_type, uint64_t address, int size, int64_t value, void *user) {
  if (!static_cast<Watch *>(user)->on) return;
  log_line(uc, static_cast<Watch *>(user), 'w', uint32_t(address), size, uint32_t(value) & size_mask(size));
}

// After a load: it is logged with the value read, then the rules that count loads may change
// a word (the program sees the change from its next access on).
void on_watched_read(uc_engine *uc, uc_mem_type, uint64_t address, int size, int64_t value, void *user) {
  Watch *w = static_cast<Watch *>(user);
  if (!w->on) return;
  log_line(uc, w, 'r', uint32_t(address), size, uint32_t(value) & size_mask(size));
  for (SetRule &rule : w->sets) {
    if (address + size <= rule.address || address >= uint64_t(rule.address) + 4) continue;
    if (++rule.loads != rule.n) continue;
    uc_mem_write(uc, rule.address, &rule.value, 4);
    log_line(uc, w, 's', rule.address, 4, rule.value);
  }
  if (w->tick_every && ++w->loads % w->tick_every == 0) {
    uint32_t word = 0;
    uc_mem_read(uc, w->tick_address, &word, 4);
    ++word;
    uc_mem_write(uc, w->tick_address, &word, 4);
    log_line(uc, w, 't', w->tick_address, 4, word);
  }
}

// "a,b,c" as numbers (C notation: 0x for hexadecimal); false unless there are exactly count.
bool numbers(const char *text, size_t count, uint32_t *out) {
  const char *at = text;
  for (size_t i = 0; i < count; ++i) {
    char *end = nullptr;
    unsigned long long v = std::strtoull(at, &end, 0);
    if (end == at || v > 0xFFFFFFFFull || *end != (i + 1 < count ? ',' : '\0')) return false;
    out[i] = uint32_t(v);
    at = end + 1;
  }
  return true;
}

bool in_window(const Watch &w, uint32_t address, uint32_t size) {
  for (const Window &win : w.windows)
    if (inside(address, size, win.base, win.size)) return true;
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  static const char usage[] =
      "usage: kyrun [-l instruction-limit] [-r ram-size] [-v] [-w base,size]... [-a access-log]\n"
      "             [-s address,n,value]... [-t address,k] [-b address] linked-or-elf-file";
  uint64_t limit = 10000000;
  bool verbose = false;
  const char *path = nullptr, *log_path = nullptr;
  Watch watch;
  bool begin_at_address = false;
  uint32_t begin = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-help") || !std::strcmp(argv[i], "--help")) {
      std::printf("%s\n", usage);
      return 0;
    }
    uint32_t n[3];
    bool has_value = i + 1 < argc;
    if (!std::strcmp(argv[i], "-l") && has_value) limit = std::strtoull(argv[++i], nullptr, 0);
    else if (!std::strcmp(argv[i], "-r") && has_value) {
      // RAM from 0x20000000 up, in whole 4 KiB pages, at most 64 MiB
      unsigned long long size = std::strtoull(argv[++i], nullptr, 0);
      if (size == 0 || size % 0x1000 || size > 0x4000000) return fail(status_load, "bad RAM size");
      ram_size = uint32_t(size);
    } else if (!std::strcmp(argv[i], "-w") && has_value) {
      if (!numbers(argv[++i], 2, n) || n[1] == 0 || uint64_t(n[0]) + n[1] > 0x100000000ull)
        return fail(status_load, std::string("bad window ") + argv[i] + " (base,size)");
      watch.windows.push_back(Window{n[0], n[1]});
    } else if (!std::strcmp(argv[i], "-a") && has_value) log_path = argv[++i];
    else if (!std::strcmp(argv[i], "-s") && has_value) {
      if (!numbers(argv[++i], 3, n) || n[0] % 4 || n[1] == 0)
        return fail(status_load, std::string("bad rule ") + argv[i] + " (word address,n>0,value)");
      watch.sets.push_back(SetRule{n[0], n[1], n[2], 0});
    } else if (!std::strcmp(argv[i], "-t") && has_value) {
      if (!numbers(argv[++i], 2, n) || n[0] % 4 || n[1] == 0)
        return fail(status_load, std::string("bad tick ") + argv[i] + " (word address,k>0)");
      watch.tick_address = n[0];
      watch.tick_every = n[1];
    } else if (!std::strcmp(argv[i], "-b") && has_value) {
      if (!numbers(argv[++i], 1, &begin)) return fail(status_load, std::string("bad address ") + argv[i]);
      begin_at_address = true;
      watch.on = false;
    } else if (!std::strcmp(argv[i], "-v")) verbose = true;
    else if (argv[i][0] == '-') path = nullptr, i = argc;
    else if (!path) path = argv[i];
    else path = nullptr, i = argc;
  }
  if (!path) return fail(status_load, usage);
  for (const SetRule &rule : watch.sets)
    if (!in_window(watch, rule.address, 4)) return fail(status_load, "a -s word lies outside every -w window");
  if (watch.tick_every && !in_window(watch, watch.tick_address, 4))
    return fail(status_load, "the -t word lies outside every -w window");
  if (log_path && watch.windows.empty()) return fail(status_load, "-a needs a window (-w)");

  std::string bytes, error;
  if (!read_whole_file(path, &bytes)) return fail(status_load, std::string("can't read ") + path);
  std::vector<Piece> pieces;
  if (bytes.compare(0, 4, "\x7f" "ELF") == 0) {
    if (!read_elf(bytes, &pieces, &error)) return fail(status_load, std::string(path) + ": " + error);
  } else {
    linkfile::LinkedFile file;
    if (!linkfile::read_linked_file(bytes, &file, &error)) return fail(status_load, std::string(path) + ": " + error);
    if (file.processor_type != 14) return fail(status_load, "not a Cortex-M program");
    for (const linkfile::LinkedSegment &s : file.segments) {
      const std::string &name = s.descriptor.name;
      // Debug information and identification lines are not part of the target's memory.
      if (name == ".debug" || name == ".info." || s.output != linkfile::SegmentOutput::data || s.data.empty()) continue;
      pieces.push_back(Piece{name, s.descriptor.physical_address, s.data});
    }
  }

  uc_engine *uc = nullptr;
  if (uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc) != UC_ERR_OK) return fail(status_load, "can't open the emulator");
  // The CPU model must be chosen before memory is mapped; UC_MODE_MCLASS would silently give
  // a Cortex-M33 that accepts ARMv7/ARMv8 instructions the M0 faults on.
  uc_ctl_set_cpu_model(uc, UC_CPU_ARM_CORTEX_M0);
  int model = -1;
  uc_ctl_get_cpu_model(uc, &model);
  if (model != UC_CPU_ARM_CORTEX_M0) {
    uc_close(uc);
    return fail(status_load, "the emulator has no Cortex-M0 model");
  }
  uc_mem_map(uc, flash_base, flash_size, UC_PROT_READ | UC_PROT_EXEC);
  uc_mem_map(uc, ram_base, ram_size, UC_PROT_READ | UC_PROT_WRITE);

  // A window outside the board's memory is plain read/write memory, in whole 4 KiB pages; one
  // that lies partly in flash or RAM and partly outside is refused.
  for (const Window &win : watch.windows) {
    uint64_t end = uint64_t(win.base) + win.size;
    bool in_board = inside(win.base, win.size, flash_base, flash_size) || inside(win.base, win.size, ram_base, ram_size);
    bool touches = win.base < flash_base + flash_size || (end > ram_base && win.base < uint64_t(ram_base) + ram_size);
    if (in_board) continue;
    if (touches) {
      uc_close(uc);
      return fail(status_load, "a window lies partly inside the board's memory");
    }
    for (uint64_t page = win.base & ~0xFFFull; page < end; page += 0x1000) {
      uc_mem_region *regions = nullptr;
      uint32_t count = 0;
      bool mapped = false;
      if (uc_mem_regions(uc, &regions, &count) == UC_ERR_OK) {
        for (uint32_t r = 0; r < count; ++r) mapped |= page >= regions[r].begin && page <= regions[r].end;
        uc_free(regions);
      }
      if (!mapped && uc_mem_map(uc, page, 0x1000, UC_PROT_READ | UC_PROT_WRITE) != UC_ERR_OK) {
        uc_close(uc);
        return fail(status_load, "can't map a window");
      }
    }
  }

  for (const Piece &p : pieces) {
    uint32_t size = uint32_t(p.bytes.size());
    if (!inside(p.address, size, flash_base, flash_size) && !inside(p.address, size, ram_base, ram_size)) {
      char text[160];
      std::snprintf(text, sizeof text, "segment %s (0x%08x, %u bytes) lies outside the board's memory",
                    p.name.c_str(), p.address, size);
      uc_close(uc);
      return fail(status_load, text);
    }
    if (verbose) std::fprintf(stderr, "kyrun: %-14s %08x %6u bytes\n", p.name.c_str(), p.address, size);
    uc_mem_write(uc, p.address, p.bytes.data(), size);
  }

  if (!watch.windows.empty()) {
    if (log_path && !(watch.log = std::fopen(log_path, "w"))) {
      uc_close(uc);
      return fail(status_load, std::string("can't write ") + log_path);
    }
    for (const Window &win : watch.windows) {
      uc_hook h;
      uint64_t last = uint64_t(win.base) + win.size - 1;
      uc_hook_add(uc, &h, UC_HOOK_MEM_READ_AFTER, reinterpret_cast<void *>(on_watched_read), &watch, win.base, last);
      uc_hook_add(uc, &h, UC_HOOK_MEM_WRITE, reinterpret_cast<void *>(on_watched_write), &watch, win.base, last);
    }
    if (begin_at_address) {
      uc_hook h;
      uc_hook_add(uc, &h, UC_HOOK_CODE, reinterpret_cast<void *>(+[](uc_engine *, uint64_t, uint32_t, void *w) {
                    static_cast<Watch *>(w)->on = true;
                  }), &watch, begin & ~1u, begin & ~1u);
    }
  }

  uint32_t vectors[2] = {0, 0};
  uc_mem_read(uc, 0, vectors, sizeof vectors);  // host and target are both little-endian
  uint32_t sp = vectors[0], reset = vectors[1];
  if (!(reset & 1)) {
    uc_close(uc);
    return fail(status_load, "reset vector without the Thumb bit");
  }
  uc_reg_write(uc, UC_ARM_REG_SP, &sp);

  // The emulator stops at every `bkpt`; a semihosting call is served and the program goes on
  // behind it with what is left of the instruction budget.
  Run run;
  uc_hook hook;
  uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void *>(on_interrupt), &run, 1, 0);
  uint64_t executed = 0;
  uc_hook counter;
  uc_hook_add(uc, &counter, UC_HOOK_CODE, reinterpret_cast<void *>(+[](uc_engine *, uint64_t, uint32_t, void *n) {
                ++*static_cast<uint64_t *>(n);
              }), &executed, 1, 0);
  uint32_t start = reset | 1;
  uc_err err = UC_ERR_OK;
  uint32_t pc = 0;
  uint32_t code = 0;
  for (;;) {
    run = Run{};
    err = uc_emu_start(uc, start, 0xFFFFFFFF, 0, limit > executed ? limit - executed : 1);
    uc_reg_read(uc, UC_ARM_REG_PC, &pc);
    if (!run.stopped_at_bkpt) break;
    // The breakpoint's pc is that of the instruction or of the one behind it, by version.
    uint16_t here = 0;
    uint32_t at = run.bkpt_pc & ~1u;
    uc_mem_read(uc, at, &here, 2);
    if ((here & 0xFF00) != 0xBE00 && at >= 2) {
      at -= 2;
      uc_mem_read(uc, at, &here, 2);
    }
    if (here != semihosting_bkpt) {
      uc_reg_read(uc, UC_ARM_REG_R0, &code);
      break;
    }
    Call call = semihosting(uc);
    if (call.ends) {
      uc_close(uc);
      if (watch.log) std::fclose(watch.log);
      return call.status;
    }
    start = (at + 2) | 1;
    if (executed >= limit) break;
  }
  uc_close(uc);
  if (watch.log) std::fclose(watch.log);

  char text[160];
  if (run.stopped_at_bkpt) {
    std::printf("exit %u\n", code);
    return int(code & 0xFF);
  }
  if (err != UC_ERR_OK) {
    std::snprintf(text, sizeof text, "fault: %s at pc 0x%08x", uc_strerror(err), pc);
    return fail(status_fault, text);
  }
  if (run.faulted) {
    std::snprintf(text, sizeof text, "fault: exception %u at pc 0x%08x", run.exception, run.fault_pc);
    return fail(status_fault, text);
  }
  std::snprintf(text, sizeof text, "instruction limit reached at pc 0x%08x", pc);
  return fail(status_limit, text);
}
