// Runtime library internals: numbers, command files, search paths, absolute paths, byte order.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "formats/byte_cursor.h"
#include "platform/platform.h"
#include "rtlib/rtlib.h"

namespace fs = std::filesystem;

namespace {

// Gives a test its own directory under /tmp. The destructor removes the whole tree, including
// files made by the code under test, so the object must outlive each use of the paths built from
// it.
struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/rtlibXXXXXX";
    // mkdtemp writes the chosen name over the X's, which is why the template is a local array and
    // not a pointer to a literal.
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string write(const std::string &name, const std::string &text) const {
    fs::path p = path / name;
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // the caller gets the path.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
};

// Base 1 takes the base from the text: 0x means 16, another leading 0 means 8, and otherwise it is
// 10. The digit 9 is accepted even after a leading 0, so 019 is 1 * 8 + 9 = 17. An explicit base
// 16 works with or without the 0x prefix, and in base 36 zz is 35 * 36 + 35 = 1295.
TEST(ParseNumber, BasesSignsAndWrap) {
  struct Case {
    const char *text;
    int base;
    int value;
    int used;
  } cases[] = {
      {"0x1F", 1, 31, 4},   {"017", 1, 15, 3},       {"-5", 1, -5, 2},     {"09", 1, 9, 2},
      {"019", 1, 17, 3},    {"  +12z", 1, 12, 5},    {"", 1, 0, 0},        {"0xff", 16, 255, 4},
      {"ff", 16, 255, 2},   {"12", 8, 10, 2},        {"4294967297", 1, 1, 10},  // wraps mod 2^32
      {"zz", 36, 1295, 2},  {"0X10", 1, 16, 4},
  };
  for (const Case &c : cases) {
    // No row expects -99, so the empty text shows that parse_number stores 0 even when it uses no
    // characters.
    int v = -99;
    const char *end = parse_number(c.text, &v, c.base);
    EXPECT_EQ(v, c.value) << c.text;
    // The returned pointer stops at the first character not used: in "  +12z" two blanks, the sign
    // and two digits make 5.
    EXPECT_EQ(end - c.text, c.used) << c.text;
  }
}

// A # opens a comment only where a word could start, so the one inside two#not-comment stays in
// the word. A closing quote ends its word without a following blank, which is why next becomes a
// word of its own.
TEST(CommandFile, WordsQuotesCommentsAndLines) {
  TempDir d;
  std::string p = d.write("cmd", "# comment only\r\n"
                                 "  one two#not-comment  # comment\n"
                                 "\n"
                                 "\"a b # c\"next 'x'\n");
  CommandWordList words;
  ASSERT_EQ(read_command_file(p.c_str(), &words), nullptr);
  ASSERT_EQ(words.size(), 5u);
  const char *texts[] = {"one", "two#not-comment", "a b # c", "next", "x"};
  EXPECT_EQ(words[0].text, texts[0]);
  EXPECT_EQ(words[1].text, texts[1]);
  EXPECT_EQ(words[2].text, texts[2]);
  EXPECT_EQ(words[3].text, texts[3]);
  EXPECT_EQ(words[4].text, texts[4]);
  EXPECT_EQ(words[0].line, 2);
  EXPECT_EQ(words[4].line, 4);
}

// read_command_file returns null on success and otherwise a message that names the file or, for an
// open quote, repeats the line.
TEST(CommandFile, Errors) {
  TempDir d;
  CommandWordList words;
  std::string missing = (d.path / "nope").string();
  EXPECT_EQ(std::string(read_command_file(missing.c_str(), &words)), "can't open file " + missing);

  std::string empty = d.write("empty", "# nothing\n\n   \n");
  EXPECT_EQ(std::string(read_command_file(empty.c_str(), &words)), "no command found in " + empty);

  std::string quote = d.write("quote", "ok\n  'open word\n");
  // The line is repeated with its two leading blanks, and the message shows the kind of quote that
  // was left open.
  EXPECT_EQ(std::string(read_command_file(quote.c_str(), &words)), "unmatched ' in:   'open word");

  // 10,238 characters with the line end are accepted; one more is refused with its line.
  std::string fits = d.write("fits", "a\n" + std::string(10237, 'x') + "\n");
  EXPECT_EQ(read_command_file(fits.c_str(), &words), nullptr);
  std::string longer = d.write("long", "a\n" + std::string(10238, 'x') + "\n");
  EXPECT_EQ(std::string(read_command_file(longer.c_str(), &words)), "line 2 too long in file " + longer);
  // A far longer line must not overrun anything either.
  std::string huge = d.write("huge", std::string(200000, 'y'));
  EXPECT_EQ(std::string(read_command_file(huge.c_str(), &words)), "line 1 too long in file " + huge);
  // The last line may end without a line end: 10,238 characters then still fit, and a CR LF
  // counts as one line end.
  std::string last = d.write("last", "a\n" + std::string(10238, 'x'));
  EXPECT_EQ(read_command_file(last.c_str(), &words), nullptr);
  std::string crlf = d.write("crlf", "a\r\n" + std::string(10237, 'x') + "\r\n");
  EXPECT_EQ(read_command_file(crlf.c_str(), &words), nullptr);
}

TEST(CommandFile, BinaryAndUnreadableFilesAreRefused) {
  TempDir d;
  CommandWordList words;
  // A NUL would cut the word short and name another file: the file is refused instead.
  std::string nul = d.write("nul", std::string("a.o\nb.o\0c.o\n", 12));
  EXPECT_EQ(std::string(read_command_file(nul.c_str(), &words)),
            "NUL character in line 2 of file " + nul);
  // The first line held a complete word, a.o, yet a refused file leaves nothing in the list that a
  // caller could take for a shorter command.
  EXPECT_TRUE(words.empty());
  // A directory opens but cannot be read: no silent "no command" for it.
  std::string dir = d.path.string();
  EXPECT_EQ(std::string(read_command_file(dir.c_str(), &words)), "can't open file " + dir);
}

// Pieces are split at semicolons and keep their order. An empty piece between two semicolons stays
// as an empty entry, a trailing backslash is cut off, and a trailing slash is kept.
TEST(PathVariable, PiecesInOrder) {
  setenv("RTLIB_TEST_PATH", "a;;b\\;c/", 1);
  StringList list;
  read_path_variable(&list, "RTLIB_TEST_PATH");
  ASSERT_EQ(list.count(), 4);
  EXPECT_STREQ(list.entry(0), "a");
  EXPECT_STREQ(list.entry(1), "");
  EXPECT_STREQ(list.entry(2), "b");
  EXPECT_STREQ(list.entry(3), "c/");
  // An unset variable adds no entry at all, not one empty piece.
  StringList none;
  read_path_variable(&none, "RTLIB_TEST_UNSET_VARIABLE");
  EXPECT_EQ(none.count(), 0);
}

// Expansion keeps the order of the list: a directory stays, an ordinary file is replaced in its
// place by the words read from it, and a name that does not exist is dropped.
TEST(PathList, ExpandsPathFilesInPlaceAndGrows) {
  TempDir d;
  fs::create_directories(d.path / "inc1");
  fs::create_directories(d.path / "inc2");
  std::string pf = d.write("paths", "p1 p2\np3\n");
  int capacity = 2;
  // There is room for 2 entries, which the first directory and the path file use up. The list must
  // therefore grow before the third add, and the pointer returned by grow_path_list takes the
  // place of the old one.
  auto *list = new StringList(capacity);
  std::string inc1 = (d.path / "inc1/").string(), inc2 = (d.path / "inc2").string();
  std::string missing = (d.path / "missing").string();
  list->add(inc1.c_str());
  list->add(pf.c_str());
  list = grow_path_list(list, &capacity);
  list->add(missing.c_str());
  list->add(inc2.c_str());
  StringList *out = expand_path_list(list, &capacity);
  // One directory, three words from the path file and inc2 make 5. The words p1 to p3 are taken as
  // they stand, although the test creates no such directories.
  ASSERT_EQ(out->count(), 5);
  // The slash at the end of inc1/ is gone after the expansion.
  EXPECT_EQ(std::string(out->entry(0)), (d.path / "inc1").string());
  EXPECT_STREQ(out->entry(1), "p1");
  EXPECT_STREQ(out->entry(2), "p2");
  EXPECT_STREQ(out->entry(3), "p3");
  EXPECT_EQ(std::string(out->entry(4)), inc2);
  // The expanded list is a separate object, so the caller deletes both.
  delete list;
  delete out;
}

TEST(PathList, BrokenPathFileIsReportedAndCounted) {
  TempDir d;
  std::string pf = d.write("paths", "dir 'unclosed\n");
  int capacity = 4;
  auto *list = new StringList(capacity);
  // The error counter is shared by the whole process, so the test compares it with its earlier
  // value and not with 0.
  int before = path_list_errors;
  testing::internal::CaptureStdout();
  list = add_command_file_paths(list, &capacity, pf.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // never into standard output
  EXPECT_EQ(path_list_errors, before + 1);
  // The word dir stood before the open quote, but a broken path file contributes none of its
  // words.
  EXPECT_EQ(list->count(), 0);
  // Missing and empty path files pass silently.
  std::string empty = d.write("empty", "# nothing\n");
  list = add_command_file_paths(list, &capacity, empty.c_str());
  EXPECT_EQ(path_list_errors, before + 1);
  delete list;
}

// Relative paths are resolved against the working directory, which belongs to the whole process.
// The test saves it first and goes back at the end, before TempDir removes the directories it has
// been standing in.
TEST(AbsolutePath, FoldsLeadingDots) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  TempDir d;
  fs::create_directories(d.path / "a/b");
  ASSERT_EQ(chdir((d.path / "a/b").c_str()), 0);
  std::string here = (d.path / "a/b").string(), up = (d.path / "a").string();
  EXPECT_EQ(std::string(make_absolute_path("sub/f.c")), here + "/sub/f.c");
  EXPECT_EQ(std::string(make_absolute_path("./f.c")), here + "/f.c");
  EXPECT_EQ(std::string(make_absolute_path("../f.c")), up + "/f.c");
  // A leading dot is folded only as ./ or ../; here it belongs to the file name.
  EXPECT_EQ(std::string(make_absolute_path(".x")), here + "/.x");
  EXPECT_EQ(std::string(make_absolute_path("/root/f.c")), "/root/f.c");
  // The root directory already ends with its separator.
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(std::string(make_absolute_path("f.c")), "/f.c");
  EXPECT_EQ(std::string(make_absolute_path("./f.c")), "/f.c");
  // From the root directory, one step up stays at the root.
  EXPECT_EQ(std::string(make_absolute_path("../f.c")), "/f.c");
  ASSERT_EQ(chdir((d.path / "a/b").c_str()), 0);
  std::string climb;
  // 64 steps up are far more than the depth of the test directory. The path then comes back as it
  // was given, without the working directory in front.
  for (int i = 0; i < 64; ++i) climb += "../";
  climb += "f.c";
  EXPECT_EQ(std::string(make_absolute_path(climb.c_str())), climb);
  ASSERT_EQ(chdir(cwd), 0);
}

// Looking at the words through a byte pointer checks the storage order whatever the host's own
// order is: after the conversion the most significant byte comes first. The second call must undo
// the first for both words.
TEST(ByteOrder, RoundTripAndLayout) {
  uint32_t w[2] = {0x01020304u, 0xA0B0C0D0u};
  words_to_big_endian(w, 2);
  const unsigned char *b = reinterpret_cast<const unsigned char *>(w);
  EXPECT_EQ(b[0], 0x01);
  EXPECT_EQ(b[3], 0x04);
  EXPECT_EQ(b[4], 0xA0);
  words_from_big_endian(w, 2);
  EXPECT_EQ(w[0], 0x01020304u);
  EXPECT_EQ(w[1], 0xA0B0C0D0u);
}

// The cursor covers 5 bytes. The first 32-bit read takes 4 of them; the second finds 1, returns 0
// and sets the failed state, so a caller can read several fields and ask once afterwards.
TEST(ByteCursor, RefusesReadsPastTheEnd) {
  const uint8_t data[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
  ByteCursor c(data, sizeof data);
  EXPECT_EQ(c.u32be(), 0x12345678u);
  EXPECT_FALSE(c.failed());
  EXPECT_EQ(c.u32be(), 0u);  // only one byte left
  EXPECT_TRUE(c.failed());
  ByteCursor d(data, sizeof data);
  // 4 + 2 = 6 passes the end at 5, while offset 1 with length 4 below ends exactly there and is
  // accepted.
  EXPECT_FALSE(d.contains(4, 2));
  // Offset plus length wraps round to 0x10 in 64 bits; such a range must be refused all the same.
  EXPECT_FALSE(d.contains(0xFFFFFFFFFFFFFFF0ull, 0x20));
  EXPECT_TRUE(d.contains(1, 4));
  EXPECT_FALSE(d.seek(6));
}

TEST(SmallHelpers, Strings) {
  char buf[32];
  // The result points at the terminating NUL, here buf + 4, so a caller can go on writing from
  // there. With no pieces the buffer still becomes an empty string.
  char *end = concat_strings(buf, {"ab", "", "cd"});
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(end, buf + 4);
  EXPECT_EQ(concat_strings(buf, {}), buf);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(char_index("hello", 'l'), 2);
  // A character that does not occur gives the length of the string, 5 here, and not a negative
  // value.
  EXPECT_EQ(char_index("hello", 'z'), 5);
  void *link = reinterpret_cast<void *>(0x1234);
  // Even with a size of 0 the node has room for the link, which is stored in its first bytes.
  // free_node hands a link back, so a list can be unwound from its return values.
  void *node = alloc_node(0, link);
  void *stored;
  std::memcpy(&stored, node, sizeof stored);
  EXPECT_EQ(stored, link);
  EXPECT_EQ(free_node(node, link), link);
}

// Without defer_outputs, a successful write_output_file has put the file in place when it returns.
TEST(OutputFile, WholeOrNothing) {
  TempDir d;
  std::string p = (d.path / "out.bin").string();
  ASSERT_TRUE(write_output_file(p.c_str(), "data"));
  std::string back;
  ASSERT_TRUE(read_whole_file(p.c_str(), &back));
  EXPECT_EQ(back, "data");
  std::string bad = (d.path / "no/such/dir/out.bin").string();
  EXPECT_FALSE(write_output_file(bad.c_str(), "data"));
  // Reading out.bin back made it one of this process's inputs; the set is emptied so that later
  // tests start without it.
  forget_inputs();
  // One entry means that out.bin is there and that no temporary file was left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator{}), 1);
}

// Runs `body` in a child process (the run's file set is per process) and returns its exit
// status; the child reports failed expectations through its status.
template <typename F>
int in_child(F body) {
  pid_t pid = fork();
  if (pid == 0) {
    // Files the other tests of this process read may be gone, their inode numbers reused.
    forget_inputs();
    // _exit skips the exit handlers and the stdio buffers inherited from the parent. A body that
    // wants the clean-up done at exit calls std::exit itself.
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Adding 128 to the signal number keeps a killed child apart from the small codes that the
  // bodies return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Counts whatever lies directly in the directory, so a leftover temporary file shows up without
// the test knowing its name.
size_t entries(const fs::path &dir) {
  return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}));
}

// The child stages an output and waits. The parent looks at the directory while the temporary file
// exists, then interrupts the child and checks that the file is gone and that the status is 2.
TEST(OutputFile, InterruptLeavesNoTemporaryFile) {
  TempDir d;
  std::string out = (d.path / "out.bin").string();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    forget_inputs();
    close(ready[0]);
    platform::catch_interrupt();
    defer_outputs();
    if (stage_output(out.c_str(), "data") != OutputStatus::ok) _exit(3);
    // The handshake: the temporary file exists now; wait for the interrupt.
    if (write(ready[1], "r", 1) != 1) _exit(4);
    for (;;) pause();
  }
  // With the parent's copy of the write end closed, a child that dies early makes the read below
  // return 0 instead of blocking forever.
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  EXPECT_EQ(entries(d.path), 1u);  // the temporary file, not yet the output
  EXPECT_FALSE(fs::exists(out));
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(entries(d.path), 0u);
}

// After defer_outputs, staged files wait for commit_outputs. The first child commits two of them;
// the second leaves through std::exit, which drops the ordinary output but keeps the one reserved
// as a report.
TEST(OutputFile, DeferredOutputsAppearTogetherOrNotAtAll) {
  TempDir d;
  const std::string a = (d.path / "a.out").string(), b = (d.path / "b.map").string();
  // Committed: both appear with their contents.
  EXPECT_EQ(in_child([&] {
              defer_outputs();
              if (stage_output(a.c_str(), "A") != OutputStatus::ok) return 1;
              if (stage_output(b.c_str(), "B") != OutputStatus::ok) return 2;
              if (fs::exists(a) || fs::exists(b)) return 3;  // nothing before the commit
              std::string failed;
              return commit_outputs(&failed) == OutputStatus::ok ? 0 : 4;
            }),
            0);
  std::string back;
  ASSERT_TRUE(read_whole_file(a.c_str(), &back));
  EXPECT_EQ(back, "A");
  fs::remove(a);
  fs::remove(b);
  // An exit before the commit (a fatal message deep in a pass) leaves none of them, and a
  // report is kept by a failed run.
  const std::string listing = (d.path / "x.ls").string();
  EXPECT_EQ(in_child([&] {
              defer_outputs();
              stage_output(a.c_str(), "A");
              reserve_output(listing.c_str(), OutputRole::report);
              stage_output(listing.c_str(), "L");
              std::exit(1);
              // Not reached, but it gives the lambda the int result that in_child passes to _exit.
              return 0;
            }),
            1);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(fs::exists(listing));
  // The listing is the one entry, so the temporary file of the dropped output is gone as well.
  EXPECT_EQ(entries(d.path), 1u);
}

// Pieces for one name collect in order, and the name itself stays absent until the commit. The
// file committed by the first child is the old one that the failing second child must remove.
TEST(OutputFile, AppendedPiecesAppearWholeOnlyAfterTheCommit) {
  TempDir d;
  const std::string out = (d.path / "p.elf").string();
  EXPECT_EQ(in_child([&] {
              defer_outputs();
              if (append_output(out.c_str(), "head") != OutputStatus::ok) return 1;
              // A large middle piece checks that head and tail stay on their own sides of it.
              if (append_output(out.c_str(), std::string(100000, 'x')) != OutputStatus::ok) return 2;
              if (append_output(out.c_str(), "tail") != OutputStatus::ok) return 3;
              if (fs::exists(out)) return 4;
              std::string failed;
              return commit_outputs(&failed) == OutputStatus::ok ? 0 : 5;
            }),
            0);
  std::string back;
  ASSERT_TRUE(read_whole_file(out.c_str(), &back));
  EXPECT_EQ(back, "head" + std::string(100000, 'x') + "tail");
  // A run that fails after some pieces leaves no file of that name, not even the old one.
  EXPECT_EQ(in_child([&] {
              defer_outputs();
              append_output(out.c_str(), "partial");
              std::exit(1);
              return 0;
            }),
            1);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(entries(d.path), 0u);
}

TEST(OutputFile, PieceThatCannotBeWrittenFailsTheOutputForGood) {
  TempDir d;
  const std::string out = (d.path / "p.elf").string();
  // A file size limit makes the second piece fail half written; the pieces after it must not
  // start a new, shorter file, and the commit must fail.
  EXPECT_EQ(in_child([&] {
              // By default this signal would kill the child; when it is ignored, the write fails
              // with an error that append_output can report.
              signal(SIGXFSZ, SIG_IGN);
              struct rlimit limit = {8, 8};
              if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
              defer_outputs();
              if (append_output(out.c_str(), "12345") != OutputStatus::ok) return 2;
              // 5 bytes are already written and the limit is 8, so 3 more fit and the rest of this
              // piece does not.
              if (append_output(out.c_str(), "67890") != OutputStatus::cant_write) return 3;
              if (append_output(out.c_str(), "x") != OutputStatus::cant_write) return 4;
              if (stage_output(out.c_str(), "y") != OutputStatus::cant_write) return 5;
              std::string failed;
              // The commit also names the output that failed, under the path the caller used.
              if (commit_outputs(&failed) != OutputStatus::cant_write || failed != out) return 6;
              return 0;
            }),
            0);
  EXPECT_EQ(entries(d.path), 0u);
}

// Files are told apart by identity and not by spelling: a hard link, a symbolic link and a path
// with ./ in it all lead to the input that was read, and each is refused.
TEST(OutputFile, RefusesInputsAndTwoNamesForOneFile) {
  TempDir d;
  const std::string in = d.write("in.s", "source");
  const fs::path hard = d.path / "hard.s", soft = d.path / "soft.s";
  fs::create_hard_link(in, hard);
  fs::create_symlink("in.s", soft);
  EXPECT_EQ(in_child([&] {
              std::string text;
              if (!read_whole_file(in.c_str(), &text)) return 1;
              // Counts the spellings that were not refused as the input; it has to stay 0.
              int bad = 0;
              for (const std::string &p : {in, hard.string(), soft.string(), d.path.string() + "/./in.s"})
                bad += reserve_output(p.c_str()) != OutputStatus::names_input;
              if (bad) return 2;
              if (write_output_file(in.c_str(), "x")) return 3;
              const std::string o = (d.path / "o.lk").string();
              if (reserve_output(o.c_str()) != OutputStatus::ok) return 4;
              if (reserve_output(o.c_str()) != OutputStatus::names_other_output) return 5;
              // The output has been reserved but no data was written to it, and another spelling
              // of its path is recognized even so.
              const std::string other = d.path.string() + "/./o.lk";
              if (reserve_output(other.c_str()) != OutputStatus::names_other_output) return 6;
              return 0;
            }),
            0);
  std::string back;
  ASSERT_TRUE(read_whole_file(in.c_str(), &back));
  EXPECT_EQ(back, "source");
}

// Writing through a symbolic link replaces the contents of the file it names. The link stays a
// link, and the target keeps its permission bits.
TEST(OutputFile, SymlinkKeptTargetReplacedModeKept) {
  TempDir d;
  const std::string target = d.write("real.bin", "old");
  fs::permissions(target, fs::perms(0640));
  const fs::path link = d.path / "link.bin";
  fs::create_symlink("real.bin", link);
  EXPECT_EQ(in_child([&] { return write_output_file(link.c_str(), "new") ? 0 : 1; }), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  std::string back;
  ASSERT_TRUE(read_whole_file(target.c_str(), &back));
  EXPECT_EQ(back, "new");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0640));
  // A write-protected file is not replaced; a link loop is no file at all.
  fs::permissions(target, fs::perms(0440));
  // Root may write in spite of the permission bits, so the refusal can be expected just for other
  // users.
  if (geteuid() != 0) {
    EXPECT_EQ(in_child([&] { return write_output_file(target.c_str(), "x") ? 1 : 0; }), 0);
  }
  // The two links name each other, so following them never reaches a file and the write has to
  // fail.
  fs::create_symlink("loop2", d.path / "loop1");
  fs::create_symlink("loop1", d.path / "loop2");
  EXPECT_EQ(in_child([&] { return write_output_file((d.path / "loop1").c_str(), "x") ? 1 : 0; }), 0);
}

// A device reports no useful size beforehand, so the limit has to act while reading. Going over it
// gives too_large and leaves the result empty.
TEST(InputFile, EndlessDeviceIsReadWithABound) {
  std::string out;
  EXPECT_EQ(read_input_file("/dev/zero", &out, 1 << 20), ReadStatus::too_large);
  EXPECT_TRUE(out.empty());
  // read_whole_file takes no limit from its caller, yet it too gives up on the endless device.
  EXPECT_FALSE(read_whole_file("/dev/zero", &out));
  EXPECT_EQ(read_input_file("/dev/null", &out, 16), ReadStatus::ok);
  // A directory counts as a file that cannot be opened, just like a missing one.
  EXPECT_EQ(read_input_file("/", &out), ReadStatus::cant_open);
  EXPECT_EQ(read_input_file("/no/such/file", &out), ReadStatus::cant_open);
}

// The name starts after the last slash or backslash, whichever comes later, loses its extension,
// is put in lower case and is cut to 8 characters: LongerThanEight becomes longerth. A null
// argument gives an empty name.
TEST(ProgramName, BaseNameLowerCaseNoExtension) {
  struct Case {
    const char *argv0, *name;
  } cases[] = {
      {"C:\\Tools\\KyAsm.Exe", "kyasm"}, {"/usr/bin/kylink", "kylink"},
      {"a/b\\KyParse.exe", "kyparse"},   {"LongerThanEight", "longerth"},
      {nullptr, ""},  // a program started without any argument vector entry
  };
  for (const Case &c : cases) {
    set_program_name(c.argv0);
    EXPECT_STREQ(program_name, c.name) << (c.argv0 ? c.argv0 : "(null)");
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// A run's messages and its end

TEST(RunReport, MessageHeads) {
  // The name is global state that the classic heads print; the form with the eclipse flag leaves
  // it out.
  set_program_name("/bin/kytool");
  struct Case {
    bool eclipse;
    const char *file;
    long line;
    const char *end;
    bool warning;
    const char *head;
  } cases[] = {
      {false, "a.c", 12, " ", false, "#error kytool a.c:12 "},
      {false, "a.s", 3, "\t", false, "#error kytool a.s:3\t"},
      {false, nullptr, 0, "\t", false, "#error kytool:0\t"},  // no file: no blank either
      {false, "a.c", 0, " ", true, "#warning kytool a.c:0 "},
      {true, "a.c", 12, " ", false, "a.c:12:1: "},
      {true, "a.c", 12, "\t", true, "a.c:12:1: warning: "},  // -ge has one form whatever the end
      {true, nullptr, 4, " ", false, ":4:1: "},
  };
  // In the flagged form the column is fixed at 1 and just warnings state their severity. The
  // classic form ends with the caller's separator.
  for (const Case &c : cases)
    EXPECT_EQ(message_head(c.eclipse, c.file, c.line, c.end, c.warning), c.head) << c.head;
}

namespace {

// Reads through a plain stream and not through read_whole_file, so the file is not noted as an
// input of this process. A file that cannot be opened gives an empty string.
std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// One run's body for the table below: what it writes into the error file and how it ends.
enum class Ending { returns, aborts_deep, fatal_error };

// One row describes what a run does, and the second half of it what must be left afterwards.
struct RunCase {
  const char *name;
  const char *message;  // written to the error file; null writes nothing
  Ending ending;
  int status;           // returned or given to abort_run
  bool keep_messages;   // finish's second argument (for a returning body)
  // What the run leaves.
  int exit_status;
  bool output_exists;
  bool error_file_exists;
  const char *stderr_text;  // %s stands for the error file's path
};

// Stages an output, opens the error file and then ends in the way the row asks for. The codes 90
// and 91 appear in no row, so a failed preparation cannot pass for an expected status.
int run_body(const RunCase &c, const std::string &out, const std::string &err) {
  defer_outputs();
  if (stage_output(out.c_str(), "product") != OutputStatus::ok) return 90;
  if (run_report().open_error_file(err.c_str()) != OutputStatus::ok) return 91;
  if (c.message) std::fputs(c.message, run_report().stream());
  // Ends from inside a pass: nothing after these calls runs.
  if (c.ending == Ending::aborts_deep) abort_run(c.status);
  if (c.ending == Ending::fatal_error) fatal_error("no ", "way on");
  // finish turns the status into the exit status, so 7 errors still give 1, and it decides which
  // of the two files remain.
  return run_report().finish(c.status, c.keep_messages);
}

}  // namespace

// Each row runs in a child of its own, since the run report and the staged outputs are
// process-wide state. The parent then compares the status, both files and the text on standard
// error.
TEST(RunReport, OneWayToEndARun) {
  const RunCase cases[] = {
      {"success", nullptr, Ending::returns, 0, false, 0, true, false, ""},
      {"success-keeps-warnings", "W: note\n", Ending::returns, 0, true, 0, true, true, ""},
      {"success-drops-unkept", "W: note\n", Ending::returns, 0, false, 0, true, false, ""},
      {"errors", "#error x\n", Ending::returns, 1, false, 1, false, true, "errors reported in %s\n"},
      {"error-count-is-status-1", "#error x\n", Ending::returns, 7, false, 1, false, true,
       "errors reported in %s\n"},
      // The message went to standard error: an empty error file is not named, and goes.
      {"failed-empty-file", nullptr, Ending::returns, 1, false, 1, false, false, ""},
      {"abort-deep", "#error x\n", Ending::aborts_deep, 1, false, 1, false, true,
       "errors reported in %s\n"},
      {"fatal-error", nullptr, Ending::fatal_error, 1, false, 1, false, false, "kytool: no way on\n"},
      // As on an interrupt: the file stays as it is and is not named.
      {"abort-as-interrupt", "#error x\n", Ending::aborts_deep, 2, false, 2, false, true, ""},
  };
  set_program_name("kytool");
  for (const RunCase &c : cases) {
    TempDir d;
    const std::string out = (d.path / "out.o").string(), err = (d.path / "out.err").string();
    // The log lies beside the test directory and not in it, so it does not upset the count of
    // entries.
    const std::string log = (d.path.parent_path() / (d.path.filename().string() + ".log")).string();
    int status = in_child([&] {
      std::FILE *f = std::freopen(log.c_str(), "w", stderr);
      if (!f) return 92;
      // The lambda given to run_program captures nothing, so the row and the paths reach it
      // through static variables.
      static const RunCase *current;
      static std::string out_path, err_path;
      current = &c;
      out_path = out;
      err_path = err;
      char *argv[] = {nullptr};
      int status = run_program(0, argv, [](int, char **) { return run_body(*current, out_path, err_path); });
      std::fflush(stderr);  // the child ends with _exit
      return status;
    });
    std::string expected_stderr = c.stderr_text;
    // The real path is known just now, because each row gets a new directory.
    if (size_t at = expected_stderr.find("%s"); at != std::string::npos) expected_stderr.replace(at, 2, err);
    EXPECT_EQ(status, c.exit_status) << c.name;
    EXPECT_EQ(fs::exists(out), c.output_exists) << c.name;
    EXPECT_EQ(fs::exists(err), c.error_file_exists) << c.name;
    // The guard also keeps a null message, used by rows that leave no error file, out of the
    // string comparison.
    if (c.error_file_exists) {
      EXPECT_EQ(slurp(err), c.message) << c.name;
    }
    EXPECT_EQ(slurp(log), expected_stderr) << c.name;
    // Nothing else: no temporary file is left behind.
    EXPECT_EQ(entries(d.path), size_t(c.output_exists) + size_t(c.error_file_exists)) << c.name;
    // TempDir does not cover the log, so it has to be removed by hand.
    fs::remove(log);
  }
}

// The check for overwritten inputs has to be repeated at the end of the run: the output was
// accepted when it was staged, and its file became an input afterwards.
TEST(RunReport, OutputThatBecameAnInputFailsTheRunWithTheProgramsHead) {
  TempDir d;
  const std::string out = d.write("x.o", "old"), err = (d.path / "x.err").string();
  const std::string log = (d.path.parent_path() / (d.path.filename().string() + ".log")).string();
  set_program_name("kytool");
  int status = in_child([&] {
    if (!std::freopen(log.c_str(), "w", stderr)) return 92;
    defer_outputs();
    // finish gets the start of its message from this hook. It is called with a null name here,
    // which shows up as run in the expected text.
    run_report().file_head = [](const char *name) { return std::string("HEAD(") + (name ? name : "run") + ") "; };
    if (stage_output(out.c_str(), "new") != OutputStatus::ok) return 90;
    if (run_report().open_error_file(err.c_str()) != OutputStatus::ok) return 91;
    note_input_file(out.c_str());  // read after the output was reserved (an include, say)
    // A status of 0 goes in, but the refused commit turns it into 1.
    int status = run_report().finish(0);
    std::fflush(stderr);  // the child ends with _exit
    return status;
  });
  EXPECT_EQ(status, 1);
  // The old contents survive, and the error file goes because nothing was written into it.
  EXPECT_EQ(slurp(out), "old");
  EXPECT_FALSE(fs::exists(err));
  EXPECT_EQ(slurp(log), "HEAD(run) output file " + out + " would overwrite the input\n");
  fs::remove(log);
}
