#include "ide/kernel_entry.h"
#include "ide/launcher/launcher.h"
#include "platform/platform.h"
#include "platform/ui_services.h"

namespace launcher {

namespace {

constexpr unsigned error_box_style =
    platform::mb_icon_warning | platform::mb_task_modal | platform::mb_set_foreground;

int launch_failed(const char *text) {
  platform::message_box(nullptr, text, "Error", error_box_style);
  return 1;
}

}  // namespace

int run_kernel(Launcher &state) {
  // Only the kernel beside the launcher may run: loading by full path keeps a library of the
  // same name planted on the loader's search path (or in the current directory) out.
  if (state.program_dir.empty()) return launch_failed("Can't LOCATE KERNEL DLL ");
  state.kernel_module = platform::load_library(state.program_dir + ide::kernel_library_name);
  if (state.kernel_module == nullptr) return launch_failed("Can't LOCATE KERNEL DLL ");

  auto entry = reinterpret_cast<ide::KernelEntry>(
      platform::find_symbol(state.kernel_module, ide::kernel_entry_name));
  if (entry == nullptr) {
    platform::free_library(state.kernel_module);
    return launch_failed("WRONG DLL MISSING MAIN FUNCTION");
  }

  void *program = platform::program_module();
  int result = entry(state.kernel_module, program, nullptr, program, state.command_line.c_str(),
                     state.show_command, 8, "ZETHCRTX", "ZethKYM", state.ini_path.c_str(),
                     "kymlKF.LKF", "DEFSKYM.OPT", "COMPKYM.OPT", "ASMKYM.OPT", 0, ".kym",
                     "kym.MDL", "KYMAWRD.DLL", 0, 0, 1);
  platform::free_library(state.kernel_module);
  state.kernel_module = nullptr;
  return result;
}

}  // namespace launcher
