// A stand-in for the IDE kernel library, for testing the launcher: it records every argument
// it is called with, checks that the vocabulary library it is told about can be loaded from
// the launcher's directory and answers, and returns the result the test asks for.
//   ZETHDLL_RECORD  file that receives one "name=value" line per argument (appended)
//   ZETHDLL_RESULT  the entry's result (default 0)
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ide/kernel_entry.h"

namespace {

void record(FILE *out, const char *name, const char *text) {
  std::fprintf(out, "%s=%s\n", name, text ? text : "(null)");
}
void record(FILE *out, const char *name, long long value) {
  std::fprintf(out, "%s=%lld\n", name, value);
}
void record_handle(FILE *out, const char *name, const void *handle) {
  std::fprintf(out, "%s=%s\n", name, handle ? "set" : "null");
}

// True when `handle` is the loader's handle of this very library.
bool is_this_library(void *handle) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&is_this_library), &info) == 0) return false;
  void *self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (self == nullptr) return false;
  dlclose(self);
  return self == handle;
}

// Loads the vocabulary library the way a kernel would: from the directory of the INI file,
// which is the launcher's own directory.
void probe_vocabulary(FILE *out, const char *ini_path, const char *dll_name) {
  std::string dir = ini_path ? ini_path : "";
  dir.erase(dir.find_last_of('/') + 1);
  void *lib = dlopen((dir + (dll_name ? dll_name : "")).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    record(out, "vocabulary", "not loaded");
    return;
  }
  auto is_directive = reinterpret_cast<int (*)(const char *, void *, int, const char *)>(
      dlsym(lib, "isADirective"));
  record(out, "vocabulary.isADirective(dc.w)", is_directive ? is_directive("dc.w", nullptr, 0, nullptr) : -1);
  dlclose(lib);
}

}  // namespace

#ifndef STANDIN_ENTRY_NAME
#define STANDIN_ENTRY_NAME ZethWinMain
#endif

extern "C" __attribute__((visibility("default"))) int STANDIN_ENTRY_NAME(
    void *kernel_module, void *instance, void *previous_instance, void *launcher_module,
    const char *launch_command_line, int show_command, int toolset_code,
    const char *application_id, const char *application_name, const char *ini_path,
    const char *link_command_file_name, const char *defaults_option_file_name,
    const char *compiler_option_file_name, const char *assembler_option_file_name,
    intptr_t fixed_zero_1, const char *file_extension, const char *model_file_name,
    const char *vocabulary_dll_name, intptr_t fixed_zero_2, intptr_t fixed_zero_3,
    int misra_enabled) {
  // The declaration above must stay the launcher's: a mismatch would pass garbage silently.
  [[maybe_unused]] ide::KernelEntry same_signature = &STANDIN_ENTRY_NAME;

  const char *path = std::getenv("ZETHDLL_RECORD");
  if (path != nullptr) {
    if (FILE *out = std::fopen(path, "a")) {
      record_handle(out, "kernel_module", kernel_module);
      record(out, "kernel_module_is_this_library", (long long)is_this_library(kernel_module));
      record_handle(out, "instance", instance);
      record_handle(out, "previous_instance", previous_instance);
      record(out, "launcher_module_is_instance", (long long)(launcher_module == instance));
      record(out, "launch_command_line", launch_command_line);
      record(out, "show_command", show_command);
      record(out, "toolset_code", toolset_code);
      record(out, "application_id", application_id);
      record(out, "application_name", application_name);
      record(out, "ini_path", ini_path);
      record(out, "link_command_file_name", link_command_file_name);
      record(out, "defaults_option_file_name", defaults_option_file_name);
      record(out, "compiler_option_file_name", compiler_option_file_name);
      record(out, "assembler_option_file_name", assembler_option_file_name);
      record(out, "fixed_zero_1", (long long)fixed_zero_1);
      record(out, "file_extension", file_extension);
      record(out, "model_file_name", model_file_name);
      record(out, "vocabulary_dll_name", vocabulary_dll_name);
      record(out, "fixed_zero_2", (long long)fixed_zero_2);
      record(out, "fixed_zero_3", (long long)fixed_zero_3);
      record(out, "misra_enabled", misra_enabled);
      probe_vocabulary(out, ini_path, vocabulary_dll_name);
      std::fclose(out);
    }
  }
  const char *result = std::getenv("ZETHDLL_RESULT");
  return result ? std::atoi(result) : 0;
}
