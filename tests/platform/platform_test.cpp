// Platform layer: wildcard matching, directory search, interrupt clean-up, library loading.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fs = std::filesystem;

TEST(Wildcard, Patterns) {
  struct Case {
    const char *pattern, *name;
    bool match;
  } cases[] = {
      {"*.s", "a.s", true},     {"*.s", "a.sx", false},    {"?1.s", "a1.s", true},
      {"?1.s", "ab1.s", false}, {"*", ".", true},          {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false}, {"", "", true},          {"*.*", "noext", false},
      {"A*.S", "a1.s", false},  // names keep their case
  };
  for (const Case &c : cases)
    EXPECT_EQ(platform::wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Directory, FindFilesKeepsNamesAsFound) {
  char tmpl[] = "/tmp/platXXXXXX";
  fs::path dir = mkdtemp(tmpl);
  std::ofstream(dir / "One.S") << "";
  std::ofstream(dir / "two.s") << "";
  // Every entry the directory lists counts, ".." included, as the wildcard rules say.
  auto names = platform::find_files(dir.string() + "/", "*.?");
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "..");
  EXPECT_EQ(names[1], "One.S");
  EXPECT_EQ(platform::file_kind(dir.string()), platform::FileKind::Directory);
  EXPECT_EQ(platform::file_kind((dir / "two.s").string()), platform::FileKind::Regular);
  EXPECT_EQ(platform::file_kind((dir / "none").string()), platform::FileKind::Missing);
  fs::remove_all(dir);
}

TEST(Paths, SplitBothJoinSlash) {
  EXPECT_EQ(platform::directory_part("a\\b/c.s"), "a\\b/");
  EXPECT_EQ(platform::directory_part("c.s"), "");
  EXPECT_EQ(platform::join_path("a\\", "x"), "a\\x");
  EXPECT_EQ(platform::join_path("a", "x"), "a/x");
  EXPECT_FALSE(platform::executable_path().empty());
}

TEST(Interrupt, RemovesOutputAndExitsWithTwo) {
  // Slot 0 holds the last path given to it; slot 1 was cleared; slot 2's path is a copy taken
  // when it was registered, whatever happens to the caller's buffer afterwards.
  char kept[] = "/tmp/platkeptXXXXXX", gone[] = "/tmp/platgoneXXXXXX";
  char cleared[] = "/tmp/platclrdXXXXXX", copied[] = "/tmp/platcopyXXXXXX";
  for (char *name : {kept, gone, cleared, copied}) {
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  pid_t pid = fork();
  if (pid == 0) {
    platform::catch_interrupt();
    platform::remove_on_interrupt(0, kept);
    platform::remove_on_interrupt(0, gone);
    platform::remove_on_interrupt(1, cleared);
    platform::remove_on_interrupt(1, nullptr);
    char buffer[sizeof copied];
    std::memcpy(buffer, copied, sizeof copied);
    platform::remove_on_interrupt(2, buffer);
    std::memcpy(buffer, kept, sizeof kept);
    raise(SIGINT);
    _exit(0);  // not reached
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(platform::file_kind(gone), platform::FileKind::Missing);
  EXPECT_EQ(platform::file_kind(copied), platform::FileKind::Missing);
  EXPECT_EQ(platform::file_kind(kept), platform::FileKind::Regular);
  EXPECT_EQ(platform::file_kind(cleared), platform::FileKind::Regular);
  unlink(kept);
  unlink(cleared);
}

TEST(Interrupt, SettlesOutputsAsAFailedRunDoes) {
  // For each signal that ends a run: an error file's temporary that holds messages takes its
  // name; an empty one goes and so does the stale file of that name; an output's temporary goes
  // with a stale regular file of the output's name, but a symbolic link of that name (and the
  // file it names) and a FIFO stay.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    fs::path dir = fs::temp_directory_path() / ("platsettle" + std::to_string(getpid()) + "_" + std::to_string(sig));
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto write = [&](const char *name, const char *text) { std::ofstream(dir / name) << text; };
    write("err.tmp", "#error one\n");
    write("err", "stale\n");
    write("empty.tmp", "");
    write("empty", "stale\n");
    write("out.tmp", "half");
    write("out", "stale\n");
    write("linked.tmp", "half");
    write("real", "real\n");
    fs::create_symlink("real", dir / "linked");
    write("fifo.tmp", "half");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0666), 0);
    auto p = [&](const char *name) { return (dir / name).string(); };
    pid_t pid = fork();
    if (pid == 0) {
      platform::catch_interrupt();
      platform::settle_on_interrupt(4, p("err.tmp").c_str(), p("err").c_str(), p("err").c_str());
      platform::settle_on_interrupt(5, p("empty.tmp").c_str(), p("empty").c_str(), p("empty").c_str());
      platform::settle_on_interrupt(6, p("out.tmp").c_str(), nullptr, p("out").c_str());
      platform::settle_on_interrupt(7, p("linked.tmp").c_str(), nullptr, p("linked").c_str());
      platform::settle_on_interrupt(8, p("fifo.tmp").c_str(), nullptr, p("fifo").c_str());
      raise(sig);
      _exit(0);  // not reached
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << sig;
    EXPECT_EQ(WEXITSTATUS(status), 2) << sig;
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"err", "fifo", "linked", "real"})) << sig;
    std::ifstream err(dir / "err");
    std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "#error one\n") << sig;
    EXPECT_TRUE(fs::is_symlink(dir / "linked")) << sig;
    EXPECT_TRUE(fs::is_fifo(dir / "fifo")) << sig;
    fs::remove_all(dir);
  }
}

TEST(Library, OnlyFullPathsLoad) {
  // A bare name would go through the loader's search path.
  EXPECT_EQ(platform::load_library("libc.so.6"), nullptr);
  EXPECT_EQ(platform::load_library("/nonexistent/lib.so"), nullptr);
  EXPECT_FALSE(platform::library_error().empty());
}
