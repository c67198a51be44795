#include <string>

#include "ide/launcher/launcher.h"
#include "platform/platform.h"
#include "platform/ui_services.h"
#include "rtlib/rtlib.h"

namespace launcher {

void seed_ini_file(const Launcher &state) {
  // A user's own INI file beside the launcher holds their settings: never replace it.
  if (platform::file_kind(state.ini_path) != platform::FileKind::Missing) return;
  std::string system_dir;
  if (!platform::system_directory(&system_dir)) return;
  std::string source = platform::join_path(system_dir, "ZETHKYM.INI");
  if (platform::file_kind(source) != platform::FileKind::Regular) return;
  std::string bytes;
  if (!read_whole_file(source.c_str(), &bytes)) return;
  write_output_file(state.ini_path.c_str(), bytes);
}

}  // namespace launcher
