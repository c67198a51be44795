// kyrun: loads a linked file into an emulated Cortex-M0 board and runs it from its reset
// vector until the program executes `bkpt`; the program's r0 becomes the exit status.
//
//   kyrun [-l instruction-limit] [-v] linked-file
//
// Board: flash (read/execute) at 0x00000000, RAM (read/write) at 0x20000000, like the small
// Cortex-M0 boards the tool set targets. Stores to flash, unmapped accesses, undefined or
// ARMv7-only instructions and unaligned accesses are faults.
//
// Exit status: r0 & 0xFF at `bkpt` (also printed as "exit N" on standard output); 252 when the
// instruction limit was reached, 253 when the file cannot be loaded, 254 on a fault.
#include <unicorn/unicorn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/linked_file.h"
#include "rtlib/rtlib.h"

namespace {

constexpr uint32_t flash_base = 0x00000000, flash_size = 0x40000;
constexpr uint32_t ram_base = 0x20000000, ram_size = 0x4000;
constexpr int status_limit = 252, status_load = 253, status_fault = 254;
constexpr int bkpt_exception = 7;  // the emulator's number for a breakpoint instruction

struct Run {
  bool stopped_at_bkpt = false;
  uint32_t r0 = 0;
  bool faulted = false;
  uint32_t exception = 0;
  uint32_t fault_pc = 0;
};

void on_interrupt(uc_engine *uc, uint32_t intno, void *user) {
  Run *run = static_cast<Run *>(user);
  if (intno == bkpt_exception) {
    run->stopped_at_bkpt = true;
    uc_reg_read(uc, UC_ARM_REG_R0, &run->r0);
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

}  // namespace

int main(int argc, char **argv) {
  uint64_t limit = 10000000;
  bool verbose = false;
  const char *path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-l") && i + 1 < argc) limit = std::strtoull(argv[++i], nullptr, 0);
    else if (!std::strcmp(argv[i], "-v")) verbose = true;
    else if (!path) path = argv[i];
    else path = nullptr, i = argc;
  }
  if (!path) return fail(status_load, "usage: kyrun [-l instruction-limit] [-v] linked-file");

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

  Run run;
  uc_hook hook;
  uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void *>(on_interrupt), &run, 1, 0);
  uc_err err = uc_emu_start(uc, reset | 1, 0xFFFFFFFF, 0, limit);
  uint32_t pc = 0;
  uc_reg_read(uc, UC_ARM_REG_PC, &pc);
  uc_close(uc);

  char text[160];
  if (run.stopped_at_bkpt) {
    std::printf("exit %u\n", run.r0);
    return int(run.r0 & 0xFF);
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
