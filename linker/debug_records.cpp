// The debug records of a link, kept in their linked-file encoding (see DebugRecordList).
#include "formats/byte_cursor.h"
#include "linker/linker.h"

namespace kylink {

void DebugRecordList::add(const DebugRecordEntry &r) {
  scratch_.value = r.value;
  scratch_.kind = r.kind;
  // A link with more than 255 segments fails at placement, before any record is written.
  scratch_.section = uint8_t(r.segment);
  scratch_.text.assign(r.text.substr(0, 255));
  const size_t length = objfile::debug_fixed_size + scratch_.text.size();
  if (chunks_.empty() || chunks_.back().size() + length > chunks_.back().capacity()) {
    chunks_.emplace_back();
    chunks_.back().reserve(block_size);
  }
  objfile::write_debug_record(chunks_.back(), scratch_);
  ++count_;
  bytes_ += length;
}

size_t DebugRecordList::decode(const std::string &chunk, size_t at, DebugRecordEntry *out) {
  ByteCursor cur(std::string_view(chunk).substr(at));
  objfile::DebugRecordFields f;
  objfile::read_debug_record_fields(cur, &f);
  out->value = f.value;
  out->kind = f.kind;
  out->segment = f.section;
  out->text = f.text;
  return at + cur.offset();
}

void DebugRecordList::store_value(std::string &chunk, size_t at, uint32_t value) {
  std::string word;
  put_u32be(word, value);
  chunk.replace(at, word.size(), word);
}

void DebugRecordList::move_to(std::string *out) {
  for (std::string &chunk : chunks_) {
    out->append(chunk);
    std::string().swap(chunk);
  }
  clear();
}

void DebugRecordList::clear() {
  std::vector<std::string>().swap(chunks_);
  count_ = 0;
  bytes_ = 0;
}

}  // namespace kylink
