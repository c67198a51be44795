// cortexm_exec: runs the `.text` section of a kyasm object in an emulated Cortex-M0 and prints
// the registers when the code reaches `bkpt`, so tests can check what the encoded instructions
// do, not only what bytes they are.
//
//   cortexm_exec object-file
//
// `.text` is loaded at 0 (flash: read and execute) and run from 0 in Thumb state with sp at the
// top of 16 KB of RAM at 0x20000000. Output: "r0=XXXXXXXX ... r7=XXXXXXXX" on one line, then
// "sp=XXXXXXXX nzcv=B" (the flags as four binary digits). An undefined instruction, a fault or
// running past 100000 instructions prints "fault: ..." and exits with status 1.
#include <unicorn/unicorn.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/object_file.h"

namespace {

constexpr uint32_t kFlashSize = 0x40000, kRamBase = 0x20000000, kRamSize = 0x4000;
constexpr int kBkptException = 7;

struct Stop {
  bool at_bkpt = false;
  uint32_t exception = 0;
};

void on_interrupt(uc_engine *uc, uint32_t intno, void *user) {
  Stop *stop = static_cast<Stop *>(user);
  stop->at_bkpt = intno == kBkptException;
  stop->exception = intno;
  uc_emu_stop(uc);
}

int fail(const std::string &text) {
  std::printf("fault: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cortexm_exec object-file\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  objfile::ObjectFile obj;
  std::string error;
  if (!in.good() && !in.eof()) return fail("can't read the object");
  if (!objfile::read_object(bytes, &obj, &error)) return fail(error);
  const std::string *text = nullptr;
  for (const objfile::ObjectSection &s : obj.sections)
    if (s.descriptor.name == ".text") text = &s.data;
  if (!text || text->empty() || text->size() > kFlashSize) return fail("no .text to run");

  uc_engine *uc = nullptr;
  if (uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc) != UC_ERR_OK) return fail("can't open emulator");
  // The M0 model must be chosen before memory is mapped; UC_MODE_MCLASS would give a newer core.
  uc_ctl_set_cpu_model(uc, UC_CPU_ARM_CORTEX_M0);
  uc_mem_map(uc, 0, kFlashSize, UC_PROT_READ | UC_PROT_EXEC);
  uc_mem_map(uc, kRamBase, kRamSize, UC_PROT_READ | UC_PROT_WRITE);
  uc_mem_write(uc, 0, text->data(), text->size());
  uint32_t sp = kRamBase + kRamSize;
  uc_reg_write(uc, UC_ARM_REG_SP, &sp);
  Stop stop;
  uc_hook hook;
  uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void *>(on_interrupt), &stop, 1, 0);
  const uc_err err = uc_emu_start(uc, 1, 0xFFFFFFFF, 0, 100000);
  uint32_t pc = 0;
  uc_reg_read(uc, UC_ARM_REG_PC, &pc);
  if (err != UC_ERR_OK || !stop.at_bkpt) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s (exception %u) at pc %08x",
                  err != UC_ERR_OK ? uc_strerror(err) : "no bkpt reached", stop.exception, pc);
    uc_close(uc);
    return fail(buf);
  }
  static const int kRegs[] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3,
                              UC_ARM_REG_R4, UC_ARM_REG_R5, UC_ARM_REG_R6, UC_ARM_REG_R7};
  for (int i = 0; i < 8; i++) {
    uint32_t v = 0;
    uc_reg_read(uc, kRegs[i], &v);
    std::printf("%sr%d=%08x", i ? " " : "", i, v);
  }
  uint32_t xpsr = 0;
  uc_reg_read(uc, UC_ARM_REG_XPSR, &xpsr);
  uc_reg_read(uc, UC_ARM_REG_SP, &sp);
  std::printf("\nsp=%08x nzcv=%d%d%d%d\n", sp, (xpsr >> 31) & 1, (xpsr >> 30) & 1,
              (xpsr >> 29) & 1, (xpsr >> 28) & 1);
  uc_close(uc);
  return 0;
}
