// The linked file's writer and checked reader: a full round trip, the exact placement of the
// records the other programs rely on, and malformed files refused without reading outside.
#include <gtest/gtest.h>

#include "formats/linked_file.h"

using namespace linkfile;

namespace {

LinkedFile sample() {
  LinkedFile f;
  f.processor_type = 14;
  LinkedSegment text;
  text.descriptor.attributes = 0xC4;
  text.descriptor.name = ".text";
  text.data = std::string("\x01\x02\x03\x04\x05\x06", 6);
  LinkedSegment data;
  data.descriptor.attributes = 0x44;
  data.descriptor.name = ".data";
  data.descriptor.physical_address = data.descriptor.logical_address = 6;
  data.initialized = true;
  data.data = "ab";
  LinkedSegment bss;
  bss.descriptor.attributes = 0x45;
  bss.descriptor.name = ".bss";
  bss.descriptor.data_size = 0x40;
  bss.descriptor.physical_address = bss.descriptor.logical_address = 0x20000002;
  bss.output = SegmentOutput::bss;
  LinkedSegment info;
  info.descriptor.name = ".info.";
  info.output = SegmentOutput::none;
  f.segments = {text, data, bss, info};
  f.init_records = {{2, ".data", 0x20000000, 0x20000000}};
  ModuleRecord m1{"a.o", {{1, false, ".text", 0, 0}, {2, false, ".data", 6, 6}}};
  ModuleRecord m2{"(lib.a)b.o", {{1, true, ".text", 4, 4}}};
  f.modules = {m1, m2};
  f.symbols = {{0x20000000, 0x05, 2, "_x"}, {0x100, 0x11, 0, "_abs"}};
  f.debug_records = {{0, 0x08, 1, "a.s:3"}};
  return f;
}

TEST(LinkedFile, RoundTripAndLayout) {
  std::string bytes, error;
  ASSERT_TRUE(encode_linked_file(sample(), &bytes, &error)) << error;
  // Header, 4 descriptors, 1 InitRecord, 3 ModuleSectionRecords, then the data.
  const size_t init_at = 28 + 4 * 40, msr_at = init_at + 24, data_at = msr_at + 3 * 24;
  EXPECT_EQ(uint8_t(bytes[0]), 0xCD);
  EXPECT_EQ(uint8_t(bytes[3]), 4);
  // The initialized bit shares the name-length byte of the descriptor.
  EXPECT_EQ(uint8_t(bytes[28 + 40 + 1]), 0x85);
  EXPECT_EQ(uint8_t(bytes[msr_at + 2 * 24 + 1]), 0x85);  // removed ".text" of the member
  ByteCursor c(bytes);
  c.seek(28 + 16);
  EXPECT_EQ(c.u32be(), data_at);  // .text data offset
  c.seek(28 + 80 + 16);
  EXPECT_EQ(c.u32be(), 0u);       // bss: no offset ...
  EXPECT_EQ(c.u32be(), 0x40u);    // ... and its size
  c.seek(4);
  const uint32_t symbol_count = c.u32be(), symbol_offset = c.u32be();
  EXPECT_EQ(symbol_count, 4u);  // 2 modules + 2 publics; the InitModuleRecord is not counted
  EXPECT_EQ(symbol_offset, data_at + 8);
  // InitModuleRecord: value = offset of the InitRecords, section byte = their number, no name.
  c.seek(symbol_offset);
  EXPECT_EQ(c.u32be(), init_at);
  EXPECT_EQ(c.u8(), 0);
  EXPECT_EQ(c.u8(), 1);
  EXPECT_EQ(c.u8(), 0);
  // First ModuleRecord points at the first ModuleSectionRecord.
  EXPECT_EQ(c.u32be(), msr_at);

  LinkedFile back;
  ASSERT_TRUE(read_linked_file(bytes, &back, &error)) << error;
  ASSERT_EQ(back.segments.size(), 4u);
  EXPECT_TRUE(back.segments[1].initialized);
  EXPECT_EQ(back.segments[1].descriptor.name, ".data");
  EXPECT_EQ(back.segments[1].data, "ab");
  EXPECT_EQ(back.segments[2].output, SegmentOutput::bss);
  EXPECT_EQ(back.segments[3].output, SegmentOutput::none);
  ASSERT_EQ(back.init_records.size(), 1u);
  EXPECT_EQ(back.init_records[0].ram_physical, 0x20000000u);
  ASSERT_EQ(back.modules.size(), 2u);
  EXPECT_EQ(back.modules[1].name, "(lib.a)b.o");
  EXPECT_TRUE(back.modules[1].sections[0].removed);
  EXPECT_EQ(back.modules[0].sections[1].physical_address, 6u);
  ASSERT_EQ(back.symbols.size(), 2u);
  EXPECT_EQ(back.symbols[1].name, "_abs");
  ASSERT_EQ(back.debug_records.size(), 1u);
  EXPECT_EQ(back.debug_records[0].text, "a.s:3");
}

TEST(LinkedFile, WithoutInitRecordsTheFirstSymbolIsAModule) {
  LinkedFile f = sample();
  f.init_records.clear();
  f.segments[1].initialized = false;
  std::string bytes, error;
  ASSERT_TRUE(encode_linked_file(f, &bytes, &error));
  LinkedFile back;
  ASSERT_TRUE(read_linked_file(bytes, &back, &error)) << error;
  EXPECT_TRUE(back.init_records.empty());
  EXPECT_EQ(back.modules.size(), 2u);
}

TEST(LinkedFile, RefusesWhatTheFormatCannotHold) {
  LinkedFile f = sample();
  f.modules[0].name.assign(256, 'x');
  std::string bytes, error;
  EXPECT_FALSE(encode_linked_file(f, &bytes, &error));
  f = sample();
  f.segments.resize(256, f.segments[0]);
  EXPECT_FALSE(encode_linked_file(f, &bytes, &error));
}

// Every truncation of a valid file and every corrupted count or offset is refused cleanly.
TEST(LinkedFile, MalformedFilesAreRefused) {
  std::string good, error;
  ASSERT_TRUE(encode_linked_file(sample(), &good, &error));
  LinkedFile back;
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_FALSE(read_linked_file(good.substr(0, n), &back, &error)) << "length " << n;

  struct Corruption {
    const char *what;
    size_t at;
    uint8_t byte;
  };
  const size_t init_at = 28 + 4 * 40, msr_at = init_at + 24;
  const Corruption cases[] = {
      {"object magic", 0, 0xCC},
      {"other magic", 0, 0x12},
      {"more segments than descriptors", 3, 0x40},
      {"segment data offset far out", 28 + 16, 0x7F},
      {"descriptor name too long", 28 + 1, 0x8F},
      {"init record segment 0", init_at, 0},
      {"init record segment past the list", init_at, 9},
      {"module section segment past the list", msr_at, 5},
      {"symbol count huge", 4, 0x7F},
      {"debug count huge", 16, 0x7F},
  };
  for (const Corruption &c : cases) {
    std::string bad = good;
    bad[c.at] = char(c.byte);
    EXPECT_FALSE(read_linked_file(bad, &back, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  std::string bad = good;
  bad[0] = char(0xCC);
  read_linked_file(bad, &back, &error);
  EXPECT_EQ(error, "object file, not linked");
}

// Reading with views gives the same file as decoding: segment bytes and debug records in place,
// and every malformed file refused with the same error, so a reader can choose either.
TEST(LinkedFile, ViewsMatchTheDecodedFile) {
  LinkedFile f = sample();
  f.debug_records = {{0, 0x08, 1, "a.s:3"}, {2, 0x10, 1, ""}, {0x20000000, 0x20, 2, std::string(255, 'n')}};
  std::string good, error, view_error;
  ASSERT_TRUE(encode_linked_file(f, &good, &error));
  LinkedFile decoded, viewed;
  ASSERT_TRUE(read_linked_file(good, &decoded, &error)) << error;
  ASSERT_TRUE(read_linked_file(good, &viewed, &error, ReadOptions{true})) << error;
  EXPECT_TRUE(viewed.debug_records.empty());
  for (size_t i = 0; i < decoded.segments.size(); ++i) {
    EXPECT_TRUE(viewed.segments[i].data.empty());
    EXPECT_EQ(viewed.segments[i].view, decoded.segments[i].data) << i;
  }
  ASSERT_EQ(viewed.debug_count, decoded.debug_records.size());
  DebugRecordWalker walk(viewed.debug_table);
  DebugRecordView r;
  for (const DebugRecord &d : decoded.debug_records) {
    ASSERT_TRUE(walk.next(&r));
    EXPECT_EQ(r.value, d.value);
    EXPECT_EQ(r.kind, d.kind);
    EXPECT_EQ(r.section, d.section);
    EXPECT_EQ(r.text, d.text);
    const DebugRecordView again = DebugRecordWalker::record_at(viewed.debug_table, r.offset);
    EXPECT_EQ(again.text.data(), r.text.data());
  }
  EXPECT_FALSE(walk.next(&r));

  // Truncations and a debug record naming a segment past the list.
  std::vector<std::string> bad;
  for (size_t n = 0; n < good.size(); ++n) bad.push_back(good.substr(0, n));
  std::string wrong_segment = good;
  const size_t last_record = good.size() - (7 + 255);
  wrong_segment[last_record + 5] = char(9);
  bad.push_back(wrong_segment);
  for (const std::string &b : bad) {
    EXPECT_FALSE(read_linked_file(b, &decoded, &error)) << b.size();
    EXPECT_FALSE(read_linked_file(b, &viewed, &view_error, ReadOptions{true})) << b.size();
    EXPECT_EQ(view_error, error) << b.size();
  }
}

}  // namespace
