// ZETHKYM: the IDE launcher. It owns no window: it prepares the INI file, starts the kernel
// once and passes its result on as the exit status.
#include <string>

#include "ide/launcher/launcher.h"

namespace {

// The arguments as one command line, as the kernel expects to receive it; an argument with
// blanks is quoted so the kernel can split the line back into the same arguments.
std::string join_arguments(int argc, char **argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i > 1) line += ' ';
    bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
    line += quote ? "\"" + arg + "\"" : arg;
  }
  return line;
}

}  // namespace

int main(int argc, char **argv) {
  launcher::Launcher state;
  state.program_dir = launcher::get_program_directory();
  state.ini_path = state.program_dir + "ZETHKYM.INI";
  state.command_line = join_arguments(argc, argv);

  if (!state.program_dir.empty()) launcher::seed_ini_file(state);
  return launcher::run_kernel(state);
}
