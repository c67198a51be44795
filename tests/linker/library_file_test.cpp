// The library layout: what the writer lays out is what the checked readers take back, and the
// readers stop at the end of the bytes.
#include <gtest/gtest.h>

#include "formats/library_file.h"

using namespace libfile;

TEST(LibraryFile, WriterLayoutReadsBack) {
  std::vector<LibraryMember> members = {{"a.o", std::string(10, 'A'), {"x", "yy"}},
                                        {"bb.o", std::string(3, 'B'), {"z"}}};
  std::string bytes, error;
  ASSERT_TRUE(encode_library(members, true, &bytes, &error)) << error;
  ByteCursor cur(bytes);
  LibraryHeader h;
  ASSERT_TRUE(read_library_header(cur, &h));
  EXPECT_EQ(h.magic, library_magic);
  EXPECT_EQ(h.load_all, 1);
  EXPECT_EQ(h.member_count, 2u);
  EXPECT_EQ(h.dir_count, 3u);
  // Each directory entry costs five bytes plus its name: 3 * 5 + 1 + 2 + 1 = 19. There is an entry
  // per public symbol, not per member.
  EXPECT_EQ(h.dir_size, 5u * 3 + 1 + 2 + 1);
  std::vector<LibraryDirectoryEntry> dir(h.dir_count);
  for (auto &e : dir) ASSERT_TRUE(read_directory_entry(cur, &e));
  EXPECT_EQ(dir[0].name, "x");
  EXPECT_EQ(dir[1].name, "yy");
  EXPECT_EQ(dir[2].name, "z");
  // Offsets count from the start of the file. Both symbols of a.o point at its member header,
  // which sits directly behind the directory.
  EXPECT_EQ(dir[0].member_offset, header_size + h.dir_size);
  EXPECT_EQ(dir[1].member_offset, dir[0].member_offset);
  EXPECT_EQ(cur.offset(), header_size + h.dir_size);
  // Members: header, then the object; the next header follows the object.
  for (size_t i = 0; i < members.size(); ++i) {
    // Entry 1 also belongs to a.o, so entries 0 and 2 lead to the two members.
    ASSERT_TRUE(cur.seek(i == 0 ? dir[0].member_offset : dir[2].member_offset));
    MemberHeader m;
    ASSERT_TRUE(read_member_header(cur, &m));
    EXPECT_EQ(m.name, members[i].name);
    EXPECT_EQ(m.object_size, members[i].object.size());
    EXPECT_EQ(cur.bytes(m.object_size), members[i].object);
  }
  EXPECT_TRUE(cur.at_end());
}

TEST(LibraryFile, ReadersStopAtTheEnd) {
  std::string bytes, error;
  ASSERT_TRUE(encode_library({{"m.o", "obj", {"sym"}}}, false, &bytes, &error));
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    ByteCursor cur(std::string_view(bytes).substr(0, cut));
    LibraryHeader h;
    LibraryDirectoryEntry e;
    MemberHeader m;
    // The reads must follow file order because they share one cursor; with a single entry, the
    // member header comes next without a seek. A cut inside "obj" leaves the headers readable, so
    // there the refusal has to come from the empty result of bytes().
    bool ok = read_library_header(cur, &h) && read_directory_entry(cur, &e) &&
              read_member_header(cur, &m) && !cur.bytes(m.object_size).empty();
    EXPECT_FALSE(ok) << "cut at " << cut;
  }
}

TEST(LibraryFile, NamesAbove255BytesAreRefused) {
  std::string bytes, error;
  // The limit holds for member names and for public symbol names, hence one call for each.
  EXPECT_FALSE(encode_library({{std::string(256, 'n'), "o", {}}}, false, &bytes, &error));
  EXPECT_FALSE(encode_library({{"m.o", "o", {std::string(256, 's')}}}, false, &bytes, &error));
}
