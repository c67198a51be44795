// The object format codec: what the writer lays out, what the checked reader refuses.
#include <gtest/gtest.h>

#include "formats/object_file.h"

using namespace objfile;

namespace {

// A small object that has each kind of block. The skip of 2 puts the four-byte branch field at
// offsets 2 to 5, the very end of the 6 data bytes. The .bss section has a size but no data.
ObjectFile sample() {
  ObjectFile o;
  ObjectSection text;
  text.descriptor.attributes = 0xC4;
  text.descriptor.name = ".text";
  text.data = std::string("\x01\x20\xff\xf7\xfc\xff", 6);
  put_relocation_skip(text.relocations, 2);
  put_relocation_record(text.relocations, rc_extended, true, 4, rc_thumb_bl, -6, 0);
  o.sections.push_back(text);
  ObjectSection bss;
  bss.descriptor.attributes = 0x45;
  bss.descriptor.name = ".bss";
  bss.descriptor.data_size = 100;
  o.sections.push_back(bss);
  o.symbols.push_back({0, 0x06, 0, "ext"});
  o.symbols.push_back({2, 0xC7, 1, "start"});
  o.debug_records.push_back({0, debug_file, 1, "a.s"});
  return o;
}

TEST(ObjectFile, LayoutOffsetsAndRoundTrip) {
  std::string bytes, error;
  ASSERT_TRUE(encode_object(sample(), &bytes, &error)) << error;
  // Header, two descriptors, .text data (6) and its stream (a one-byte skip and a 7-byte
  // record), then the symbols and the debug record; the bss section has no bytes in the file.
  const size_t text_data = 28 + 2 * 40;
  EXPECT_EQ(uint8_t(bytes[0]), 0xCC);
  EXPECT_EQ(uint8_t(bytes[1]), 14);
  EXPECT_EQ(uint8_t(bytes[3]), 2);
  ObjectFile back;
  ASSERT_TRUE(read_object(bytes, &back, &error)) << error;
  ASSERT_EQ(back.sections.size(), 2u);
  EXPECT_EQ(back.sections[0].descriptor.data_offset, text_data);
  EXPECT_EQ(back.sections[0].descriptor.data_size, 6u);
  EXPECT_EQ(back.sections[0].descriptor.reloc_offset, text_data + 6);
  EXPECT_EQ(back.sections[0].relocations.size(), 1u + 7u);
  EXPECT_EQ(back.sections[1].descriptor.data_offset, 0u);
  EXPECT_EQ(back.sections[1].descriptor.data_size, 100u);
  EXPECT_EQ(back.sections[1].descriptor.reloc_offset, 0u);
  EXPECT_EQ(back.header.symbol_offset, text_data + 6 + 8);
  // Each symbol takes 7 fixed bytes plus its name without a terminator: 7 + 3 for ext and 7 + 5
  // for start.
  EXPECT_EQ(back.header.symbol_size, 7u + 3 + 7 + 5);
  EXPECT_EQ(back.header.debug_offset, back.header.symbol_offset + back.header.symbol_size);
  EXPECT_EQ(back.header.debug_size, 7u + 3);
  EXPECT_EQ(back.header.debug_offset + back.header.debug_size, bytes.size());
  ASSERT_EQ(back.symbols.size(), 2u);
  EXPECT_EQ(back.symbols[1].name, "start");
  EXPECT_EQ(back.symbols[1].flags, 0xC7);
  EXPECT_EQ(back.debug_records[0].text, "a.s");

  std::vector<Relocation> relocs;
  ASSERT_TRUE(decode_relocations(back.sections[0].relocations, 14, 0, 6, &relocs, &error)) << error;
  ASSERT_EQ(relocs.size(), 1u);
  EXPECT_EQ(relocs[0].offset, 2u);
  // The first byte combines 0x80 for a record, 0x10 for pc-relative and the code 0x0F.
  EXPECT_EQ(relocs[0].first, 0x9F);
  EXPECT_EQ(relocs[0].index, 4);
  EXPECT_EQ(relocs[0].ext, rc_thumb_bl);
  EXPECT_EQ(relocs[0].addend, -6);
  EXPECT_EQ(relocs[0].width, 4u);
}

// The debug block ends with the last byte of the file, so every shorter prefix, the empty one
// included, lacks something that the header promises.
TEST(ObjectFile, EveryTruncationIsRefused) {
  std::string bytes, error;
  ASSERT_TRUE(encode_object(sample(), &bytes, &error));
  for (size_t n = 0; n < bytes.size(); ++n) {
    ObjectFile o;
    EXPECT_FALSE(read_object(std::string_view(bytes).substr(0, n), &o, &error)) << "prefix " << n;
  }
}

TEST(ObjectFile, CorruptCountsAndOffsetsAreRefused) {
  std::string good, error;
  ASSERT_TRUE(encode_object(sample(), &good, &error));
  // Each case overwrites one big-endian 32-bit field of a valid file. Several values would slip
  // past a check done in 32 bits: a debug offset of 0xFFFFFFFF plus the size 10 wraps to 9, which
  // lies inside the file.
  struct Case {
    const char *what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"huge symbol count", 4, 0xFFFFFFFF},
      {"symbol offset past the end", 8, 0x7FFFFFF0},
      {"symbol size past the end", 12, 0xFFFFFFFF},
      {"huge debug count", 16, 0x10000000},
      {"debug offset past the end", 20, 0xFFFFFFFF},
      {"section data past the end", 28 + 16, 0xFFFFFF00},
      {"section data size past the end", 28 + 20, 0x7FFFFFFF},
      {"relocation stream past the end", 28 + 24, 0xFFFFFFFF},
  };
  for (const Case &c : cases) {
    std::string bad = good;
    patch_u32be(bad, c.at, c.value);
    ObjectFile o;
    EXPECT_FALSE(read_object(bad, &o, &error)) << c.what;
  }
  std::string bad = good;
  bad[0] = char(0xCD);
  ObjectFile o;
  EXPECT_FALSE(read_object(bad, &o, &error));
  bad = good;
  bad[28 + 1] = 15;  // name length above 14
  EXPECT_FALSE(read_object(bad, &o, &error));
}

// A skip below 0x40 is one byte. A longer one takes two, with 0x40 set in the first and 14 bits
// for the distance, so a full step is 0x3FFF. 70000 is four full steps, 65532, and a rest of 4468
// or 0x1174, written as 51 74.
TEST(ObjectFile, LongSkipsSplitIntoFullSteps) {
  std::string s;
  put_relocation_skip(s, 70000);
  EXPECT_EQ(s, std::string("\x7f\xff\x7f\xff\x7f\xff\x7f\xff\x51\x74", 10));
  s.clear();
  put_relocation_skip(s, 0x3F);
  EXPECT_EQ(s, std::string("\x3f", 1));
  s.clear();
  put_relocation_skip(s, 0x40);
  EXPECT_EQ(s, std::string("\x40\x40", 2));
  s.clear();
  put_relocation_skip(s, 0x4000);  // one full step and a one-byte rest
  EXPECT_EQ(s, std::string("\x7f\xff\x01", 3));
}

// An index above 255 sets 0x20 in the first byte and takes two bytes: 300 is 01 2c. rc_high
// appends the upper three bytes of the value and rc_page_word the upper two.
TEST(ObjectFile, RecordForms) {
  struct Case {
    uint8_t code;
    bool pcrel;
    uint16_t index;
    uint8_t ext;
    int32_t addend;
    uint32_t value;
    // Built with an explicit length, because some records contain zero bytes that would end a C
    // string.
    std::string bytes;
  } cases[] = {
      {rc_plong, false, 3, 0, 0, 0, std::string("\x8c\x03", 2)},
      {rc_plong, false, 300, 0, 0, 0, std::string("\xac\x01\x2c", 3)},
      {rc_high, false, 1, 0, 0, 0x12345678, std::string("\x84\x01\x12\x34\x56", 5)},
      {rc_page_word, false, 1, 0, 0, 0x12345678, std::string("\x87\x01\x12\x34", 4)},
      {rc_word, true, 2, 0, 0, 0, std::string("\x91\x02", 2)},
      // A generic extended form with an addend becomes form 1.
      {rc_extended, false, 2, 0, 8, 0, std::string("\x8f\x02\x01\x00\x00\x00\x08", 7)},
      {rc_extended, false, 2, 0, 0, 0, std::string("\x8f\x02\x00", 3)},
  };
  for (const Case &c : cases) {
    std::string s;
    put_relocation_record(s, c.code, c.pcrel, c.index, c.ext, c.addend, c.value);
    EXPECT_EQ(s, c.bytes) << int(c.code) << " index " << c.index;
  }
}

// Each stream breaks off or goes wrong at a different point. In the last one the skip of 14 leaves
// 2 of the 16 data bytes, too few for the field.
TEST(ObjectFile, MalformedStreamsAreRefused) {
  struct Case {
    const char *what;
    std::string stream;
    uint32_t data_size;
  } cases[] = {
      {"invalid code 3", std::string("\x83\x01", 2), 16},
      {"index missing", std::string("\x8c", 1), 16},
      {"wide index cut", std::string("\xac\x01", 2), 16},
      {"skip cut", std::string("\x41", 1), 16},
      {"addend cut", std::string("\x9f\x04\x13\x00\x00", 5), 16},
      {"field past the data", std::string("\x0e\x8c\x01", 3), 16},
  };
  for (const Case &c : cases) {
    std::vector<Relocation> out;
    std::string error;
    EXPECT_FALSE(decode_relocations(c.stream, 14, 0, c.data_size, &out, &error)) << c.what;
    // A refusal has to come with a message as well.
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// Every case starts from a new sample with one limit exceeded: a symbol name or debug text of 256
// characters, a section name of 15, or 256 sections.
TEST(ObjectFile, WriterRefusesWhatTheFormatCannotHold) {
  std::string bytes, error;
  ObjectFile o = sample();
  o.symbols[0].name.assign(256, 'x');
  EXPECT_FALSE(encode_object(o, &bytes, &error));
  o = sample();
  o.debug_records[0].text.assign(256, 't');
  EXPECT_FALSE(encode_object(o, &bytes, &error));
  o = sample();
  o.sections[0].descriptor.name = "fifteen_chars__";
  EXPECT_FALSE(encode_object(o, &bytes, &error));
  o = sample();
  o.sections.resize(256, o.sections[1]);
  EXPECT_FALSE(encode_object(o, &bytes, &error));
}

}  // namespace
