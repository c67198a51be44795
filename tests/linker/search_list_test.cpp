// The "lib" directory of the program: beside it, else one directory up.
#include <gtest/gtest.h>

#include <filesystem>

#include "linker/linker.h"

namespace fs = std::filesystem;

TEST(SearchList, ProgramLibDirectoryBesideOrAbove) {
  fs::path root = fs::temp_directory_path() / "kylink-libdir-test";
  fs::remove_all(root);
  fs::create_directories(root / "tool/bin");
  std::string exe = (root / "tool/bin/kylink").string();
  EXPECT_EQ(kylink::program_lib_directory(exe), "");
  fs::create_directories(root / "tool/lib");
  EXPECT_EQ(kylink::program_lib_directory(exe), (root / "tool/lib").string());
  fs::create_directories(root / "tool/bin/lib");
  EXPECT_EQ(kylink::program_lib_directory(exe), (root / "tool/bin/lib").string());
  fs::remove_all(root);
}

// A program path without a directory part looks in the current directory only.
TEST(SearchList, RelativeProgramPath) {
  fs::path root = fs::temp_directory_path() / "kylink-libdir-rel";
  fs::remove_all(root);
  fs::create_directories(root / "lib");
  fs::path cwd = fs::current_path();
  fs::current_path(root);
  EXPECT_EQ(kylink::program_lib_directory("kylink"), "lib");
  EXPECT_EQ(kylink::program_lib_directory("bin/kylink"), "lib");
  fs::current_path(cwd);
  fs::remove_all(root);
}
