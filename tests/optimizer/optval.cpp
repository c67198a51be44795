// optval: translation validation of kyopt on an emulated Cortex-M0. Runs each function of two
// builds of the same source (before and after the optimizer) from the same random register and
// memory states and compares what the caller can see: r0, r1, r4-r7, sp and the data memory.
//
//   optval before.bin after.bin stop-address seed states name=before:after[:r1] ...
//
// r1 is compared only for functions that return a value in r0 and r1 (":r1").
// With OPTVAL_BEFORE_CPU=m3 in the environment the "before" build runs on a Cortex-M3 model: the
// code generator's own lines, Thumb-2 forms included, against kyopt's ARMv6-M lowering of them.
// OPTVAL_AFTER_CPU=m3 does the same for the "after" build (kyopt's Thumb-2 mode).
//
// Each .bin is a flash image loaded at 0. The functions return to stop-address, which holds a
// bkpt. RAM at 0x20000000 (16 KB): the first 4 KB are data (random at each state), the stack
// grows down from the top. Argument registers point into the data half of the time, so loads
// and stores through them find memory. A state on which the "before" build faults is skipped (no
// valid input); any other difference is reported, and the exit status is 1.
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFlashSize = 0x40000, kRamBase = 0x20000000, kRamSize = 0x4000;
constexpr uint32_t kDataSize = 0x1000;
constexpr int kBkptException = 7;

struct Result {
  bool ok = false;
  std::string fault;
  uint32_t regs[8] = {};
  uint32_t sp = 0;
  std::vector<uint8_t> data;
};

struct Stop {
  bool at_bkpt = false;
  uint32_t exception = 0;
};

// What makes a state no valid input for the comparison (checked on the "before" run): an access
// the other core would treat differently (unaligned, which a Cortex-M3 allows), or data read from
// flash through a computed pointer, which sees code that differs between the builds. Literal
// loads, table branches and the stubs' own reads are flash reads both builds make alike.
struct Validity {
  bool invalid = false;
  uint32_t stub_end = 0;
};

bool literal_read(uc_engine *uc) {
  uint32_t pc = 0;
  uc_reg_read(uc, UC_ARM_REG_PC, &pc);
  uint16_t h[2] = {};
  uc_mem_read(uc, pc & ~1u, h, sizeof h);
  if ((h[0] & 0xF800) == 0x4800) return true;                   // ldr rX,[pc,#imm]
  if (h[0] == 0xF85F || h[0] == 0xF8DF || h[0] == 0xE8DF) return true;  // ldr.w literal, tbb/tbh
  return false;
}

void on_access(uc_engine *uc, uc_mem_type, uint64_t address, int size, int64_t, void *user) {
  Validity *v = static_cast<Validity *>(user);
  if (size > 1 && address % static_cast<uint64_t>(size) != 0) v->invalid = true;
  if (address < kRamBase) {
    uint32_t pc = 0;
    uc_reg_read(uc, UC_ARM_REG_PC, &pc);
    if (pc >= v->stub_end && !literal_read(uc)) v->invalid = true;
  }
}

void on_interrupt(uc_engine *uc, uint32_t intno, void *user) {
  Stop *stop = static_cast<Stop *>(user);
  stop->at_bkpt = intno == kBkptException;
  stop->exception = intno;
  uc_emu_stop(uc);
}

const int kRegIds[13] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                         UC_ARM_REG_R4, UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                         UC_ARM_REG_R8, UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                         UC_ARM_REG_R12};

// One emulator for each build, kept for the whole run: opening one costs far more than running a
// function, and its translations of the unchanging flash image serve every later state. Each run
// starts from the processor state saved right after opening and a rewritten RAM, so it sees what
// a fresh emulator would.
class Board {
 public:
  // With checked, the board watches memory accesses for what makes a state no valid input.
  Board(const std::string &image, int cpu_model, bool checked) {
    if (uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc_) != UC_ERR_OK) {
      uc_ = nullptr;
      return;
    }
    uc_ctl_set_cpu_model(uc_, cpu_model);
    uc_mem_map(uc_, 0, kFlashSize, UC_PROT_READ | UC_PROT_EXEC);
    uc_mem_map(uc_, kRamBase, kRamSize, UC_PROT_READ | UC_PROT_WRITE);
    uc_mem_write(uc_, 0, image.data(), image.size());
    uc_hook hook;
    uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void *>(on_interrupt), &stop_, 1, 0);
    if (checked)
      uc_hook_add(uc_, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                  reinterpret_cast<void *>(on_access), &validity_, 1, 0);
    if (uc_context_alloc(uc_, &fresh_) != UC_ERR_OK || uc_context_save(uc_, fresh_) != UC_ERR_OK) {
      uc_close(uc_);
      uc_ = nullptr;
    }
  }
  ~Board() {
    if (fresh_) uc_context_free(fresh_);
    if (uc_) uc_close(uc_);
  }
  Board(const Board &) = delete;
  Board &operator=(const Board &) = delete;

  // Runs the function at entry until it returns to stop_address. On a checked board, validity
  // (given its stub_end) says afterwards whether the state was a valid input.
  Result run(uint32_t entry, uint32_t stop_address, const uint32_t (&regs)[13],
             const std::vector<uint8_t> &data, uint32_t flags, Validity *validity = nullptr) {
    Result r;
    if (!uc_) {
      r.fault = "can't open emulator";
      return r;
    }
    uc_context_restore(uc_, fresh_);
    std::vector<uint8_t> ram(kRamSize, 0);
    std::copy(data.begin(), data.end(), ram.begin());
    uc_mem_write(uc_, kRamBase, ram.data(), ram.size());
    for (int i = 0; i < 13; i++) uc_reg_write(uc_, kRegIds[i], &regs[i]);
    uint32_t sp = kRamBase + kRamSize - 2048;  // room above it for stack arguments and far slots
    uint32_t lr = stop_address | 1;
    uint32_t xpsr = (flags << 28) | 0x01000000;
    uc_reg_write(uc_, UC_ARM_REG_SP, &sp);
    uc_reg_write(uc_, UC_ARM_REG_LR, &lr);
    uc_reg_write(uc_, UC_ARM_REG_XPSR, &xpsr);
    stop_ = Stop();
    if (validity) validity_ = *validity;
    uc_err err = uc_emu_start(uc_, entry | 1, 0xFFFFFFFF, 0, 2000000);
    if (validity) *validity = validity_;
    uint32_t pc = 0;
    uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
    if (err != UC_ERR_OK || !stop_.at_bkpt || (pc & ~1u) != stop_address) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "%s (exception %u) at pc %08x",
                    err != UC_ERR_OK ? uc_strerror(err) : "did not return", stop_.exception, pc);
      r.fault = buf;
    } else {
      r.ok = true;
      for (int i = 0; i < 8; i++) uc_reg_read(uc_, kRegIds[i], &r.regs[i]);
      uc_reg_read(uc_, UC_ARM_REG_SP, &r.sp);
      r.data.resize(kDataSize);
      uc_mem_read(uc_, kRamBase, r.data.data(), kDataSize);
    }
    return r;
  }

 private:
  uc_engine *uc_ = nullptr;
  uc_context *fresh_ = nullptr;
  Validity validity_;
  Stop stop_;
};

bool read_file(const char *path, std::string *out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return out->size() <= kFlashSize;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: optval before.bin after.bin stop seed states name=a:b ...\n");
    return 2;
  }
  std::string before, after;
  if (!read_file(argv[1], &before) || !read_file(argv[2], &after)) {
    std::fprintf(stderr, "optval: can't read the images\n");
    return 2;
  }
  uint32_t stop = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0));
  std::mt19937 rng(static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0)));
  int states = std::atoi(argv[5]);
  auto model = [](const char *variable) {
    const char *cpu = std::getenv(variable);
    return cpu && std::string(cpu) == "m3" ? UC_CPU_ARM_CORTEX_M3 : UC_CPU_ARM_CORTEX_M0;
  };
  const int before_model = model("OPTVAL_BEFORE_CPU"), after_model = model("OPTVAL_AFTER_CPU");
  // The stubs come first in flash, the functions after them.
  uint32_t stub_end = 0xFFFFFFFF;
  for (int f = 6; f < argc; f++) {
    const char *eq = std::strchr(argv[f], '=');
    if (eq) stub_end = std::min(stub_end, static_cast<uint32_t>(std::strtoul(eq + 1, nullptr, 0)));
  }
  Board before_board(before, before_model, true), after_board(after, after_model, false);
  int status = 0;
  for (int f = 6; f < argc; f++) {
    std::string spec = argv[f];
    size_t eq = spec.find('='), colon = spec.find(':');
    if (eq == std::string::npos || colon == std::string::npos) return 2;
    std::string name = spec.substr(0, eq);
    uint32_t a = static_cast<uint32_t>(std::strtoul(spec.c_str() + eq + 1, nullptr, 0));
    char *end = nullptr;
    uint32_t b = static_cast<uint32_t>(std::strtoul(spec.c_str() + colon + 1, &end, 0));
    const bool pair_result = std::string(end) == ":r1";
    int compared = 0, mismatches = 0;
    for (int s = 0; s < states; s++) {
      uint32_t regs[13];
      for (int i = 0; i < 13; i++) {
        uint32_t v = rng();
        // small values, data pointers and plain random words, in turn
        if (v % 3 == 0) v = v % 16;
        else if (v % 3 == 1) v = kRamBase + (v % (kDataSize - 64) & ~3u);
        regs[i] = v;
      }
      std::vector<uint8_t> data(kDataSize);
      for (uint8_t &byte : data) byte = static_cast<uint8_t>(rng());
      uint32_t flags = rng() & 0xF;
      Validity validity;
      validity.stub_end = stub_end;
      Result x = before_board.run(a, stop, regs, data, flags, &validity);
      if (!x.ok || validity.invalid) continue;
      compared++;
      Result y = after_board.run(b, stop, regs, data, flags);
      std::string diff;
      if (!y.ok) diff = "after faults: " + y.fault;
      for (int i : {0, 1, 4, 5, 6, 7})
        if (y.ok && x.regs[i] != y.regs[i] && (i != 1 || pair_result)) {
          char buf[80];
          std::snprintf(buf, sizeof buf, " r%d %08x/%08x", i, x.regs[i], y.regs[i]);
          diff += buf;
        }
      if (y.ok && x.sp != y.sp) diff += " sp";
      if (y.ok && x.data != y.data) diff += " memory";
      if (!diff.empty()) {
        if (mismatches++ < 3) std::printf("mismatch %s state %d:%s\n", name.c_str(), s, diff.c_str());
        status = 1;
      }
    }
    std::printf("%s %s: %d states compared\n", mismatches ? "FAIL" : "ok", name.c_str(), compared);
  }
  return status;
}
