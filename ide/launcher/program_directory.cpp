#include "platform/platform.h"
#include "ide/launcher/launcher.h"

namespace launcher {

// Built on the executable's full path, so a directory of any length is returned whole.
std::string get_program_directory() {
  std::string exe = platform::executable_path();
  if (exe.empty()) return "";
  return platform::directory_part(exe);
}

}  // namespace launcher
