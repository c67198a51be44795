// kyrun: loads a linked file into an emulated Cortex-M0 board and runs it from its reset
// vector until the program stops: at a `bkpt` other than the semihosting one the program's r0
// becomes the exit status; through semihosting (`bkpt 0xab`) a program writes text and exits
// as it would on qemu or a debug probe.
//
//   kyrun [-l instruction-limit] [-r ram-size] [-v] linked-file
//
// Board: flash (read/execute) at 0x00000000, RAM (read/write) at 0x20000000, like the small
// Cortex-M0 boards the tool set targets. Stores to flash, unmapped accesses, undefined or
// ARMv7-only instructions and unaligned accesses are faults. RAM is 16 KiB unless -r gives
// another size (for programs whose frames need more; their start-up code sets the stack top).
//
// Semihosting: SYS_WRITEC, SYS_WRITE0 and SYS_WRITE write to standard output (SYS_WRITE to
// handle 2 to standard error); SYS_EXIT gives 0 for an application exit and 1 for any other
// reason, SYS_EXIT_EXTENDED the code it carries with an application exit.
//
// Exit status: the program's code (also printed as "exit N" on standard output); 251 for a
// semihosting operation this runner does not provide, 252 when the instruction limit was
// reached, 253 when the file cannot be loaded, 254 on a fault.
#include <unicorn/unicorn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

}  // namespace

int main(int argc, char **argv) {
  uint64_t limit = 10000000;
  bool verbose = false;
  const char *path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-help") || !std::strcmp(argv[i], "--help")) {
      std::printf("usage: kyrun [-l instruction-limit] [-r ram-size] [-v] linked-file\n");
      return 0;
    }
    if (!std::strcmp(argv[i], "-l") && i + 1 < argc) limit = std::strtoull(argv[++i], nullptr, 0);
    else if (!std::strcmp(argv[i], "-r") && i + 1 < argc) {
      // RAM from 0x20000000 up, in whole 4 KiB pages, at most 64 MiB
      unsigned long long size = std::strtoull(argv[++i], nullptr, 0);
      if (size == 0 || size % 0x1000 || size > 0x4000000) return fail(status_load, "bad RAM size");
      ram_size = uint32_t(size);
    } else if (!std::strcmp(argv[i], "-v")) verbose = true;
    else if (argv[i][0] == '-') path = nullptr, i = argc;
    else if (!path) path = argv[i];
    else path = nullptr, i = argc;
  }
  if (!path) return fail(status_load, "usage: kyrun [-l instruction-limit] [-r ram-size] [-v] linked-file");

  std::string bytes, error;
  if (!read_whole_file(path, &bytes)) return fail(status_load, std::string("can't read ") + path);
  linkfile::LinkedFile file;
  if (!linkfile::read_linked_file(bytes, &file, &error)) return fail(status_load, std::string(path) + ": " + error);
  if (file.processor_type != 14) return fail(status_load, "not a Cortex-M program");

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

  for (const linkfile::LinkedSegment &s : file.segments) {
    const std::string &name = s.descriptor.name;
    // Debug information and identification lines are not part of the target's memory.
    if (name == ".debug" || name == ".info." || s.output != linkfile::SegmentOutput::data || s.data.empty()) continue;
    uint32_t at = s.descriptor.physical_address;
    uint32_t size = uint32_t(s.data.size());
    if (!inside(at, size, flash_base, flash_size) && !inside(at, size, ram_base, ram_size)) {
      char text[128];
      std::snprintf(text, sizeof text, "segment %s (0x%08x, %u bytes) lies outside the board's memory", name.c_str(),
                    at, size);
      uc_close(uc);
      return fail(status_load, text);
    }
    if (verbose) std::fprintf(stderr, "kyrun: %-14s %08x %6u bytes\n", name.c_str(), at, size);
    uc_mem_write(uc, at, s.data.data(), size);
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
      return call.status;
    }
    start = (at + 2) | 1;
    if (executed >= limit) break;
  }
  uc_close(uc);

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
