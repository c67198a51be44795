// ZETHKYM: opens the IDE by handing the tool set's configuration to the IDE kernel library.
#pragma once

#include <string>

namespace launcher {

struct Launcher {
  std::string program_dir;  // the launcher's directory, ending with a separator
  std::string ini_path;     // program_dir + "ZETHKYM.INI"
  std::string command_line; // the launcher's arguments, as one text
  int show_command = 10;    // "show as the system prefers": nothing else is known here
  void *kernel_module = nullptr;
};

// The launcher's own directory with its trailing separator, or "" when it cannot be known.
std::string get_program_directory();

// Copies the system directory's ZETHKYM.INI beside the launcher unless one is there already.
// Failures are not errors: the kernel starts with or without the file.
void seed_ini_file(const Launcher &state);

// Loads the kernel from the launcher's directory, calls its entry once and releases it.
// Returns the exit status: the entry's result, or 1 after a message when the kernel cannot run.
int run_kernel(Launcher &state);

}  // namespace launcher
