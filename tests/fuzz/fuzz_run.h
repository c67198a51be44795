// What the harnesses that run a program on a file share: the fuzz input written to a file of this
// process's own, and the program's body run as its main runs it.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "rtlib/rtlib.h"

namespace fuzz {

// A file name of this process's own, so that harnesses running side by side (libFuzzer -jobs,
// lit workers) never write the same file.
inline std::string scratch_name(const char *prefix, const char *suffix) {
  return std::string(prefix) + "-" + std::to_string(getpid()) + suffix;
}

// The input as a file for one run; removed again when the run is over.
class InputFile {
 public:
  InputFile(std::string path, const uint8_t *data, size_t size) : path_(std::move(path)) {
    FILE *f = std::fopen(path_.c_str(), "wb");
    if (!f) return;
    const bool complete = std::fwrite(data, 1, size, f) == size;
    written_ = std::fclose(f) == 0 && complete;
  }
  ~InputFile() { std::remove(path_.c_str()); }
  InputFile(const InputFile &) = delete;
  InputFile &operator=(const InputFile &) = delete;

  // False when the file could not be written: the harness skips the input.
  bool written() const { return written_; }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  bool written_ = false;
};

// Runs body on the command line args as the program's main does: its version and date set, no
// input remembered from the previous run, a fatal error ending only this run.
inline int run_as(const char *version, const char *date, std::vector<std::string> args,
                  int (*body)(int, char **)) {
  version_text = version;
  build_date = date;
  forget_inputs();
  std::vector<char *> argv;
  for (std::string &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return run_program(static_cast<int>(args.size()), argv.data(), body);
}

}  // namespace fuzz
