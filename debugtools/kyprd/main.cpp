// kyprd: prints the debug information of an object or a linked file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "debugtools/kyprd/prd.h"
#include "debugtools/linked_input.h"
#include "formats/byte_cursor.h"
#include "formats/linked_file.h"
#include "formats/object_file.h"
#include "platform/platform.h"
#include "rtlib/rtlib.h"

namespace {

using kyprd::Prd;

// Errors are written without a prefix.
[[noreturn]] void fail(const std::string &text) {
  std::fputs(text.c_str(), stderr);
  abort_run(1);
}

// One section or segment as the listing needs it.
struct Part {
  std::string name;
  uint8_t attributes;
  uint32_t bias;  // physical - logical: added to record values of this part
  const std::string *data;
};

// "file~name:..." for starts; the number after the last '.' of a frame record.
void read_records(Prd &p, const std::vector<objfile::DebugRecord> &records, const std::vector<Part> &parts) {
  bool pending_opt = false;
  std::vector<std::pair<uint32_t, std::string>> frames;
  for (const objfile::DebugRecord &r : records) {
    uint32_t value = r.value;
    if (r.section != 0 && r.section <= parts.size()) value += parts[r.section - 1].bias;
    switch (r.kind) {
      case objfile::debug_start: {
        kyprd::StartMark m;
        m.value = value;
        std::string head, tail;
        debugtools::split_last_colon(r.text, &head, &tail);
        size_t tilde = head.find('~');
        m.file = head.substr(0, tilde);
        m.name = tilde == std::string::npos ? "" : head.substr(tilde + 1);
        p.starts.push_back(m);
        break;
      }
      case objfile::debug_endfn:
        p.ends.push_back(value);
        break;
      case objfile::debug_opt:
        pending_opt = true;
        break;
      case objfile::debug_file:
        if (!p.file || r.text == p.file) p.files.push_back({r.value, r.text, pending_opt});
        pending_opt = false;
        break;
      case objfile::debug_string:
        if (p.unused_only) {
          size_t tilde = r.text.find('~');
          if (tilde != std::string::npos) p.used_names.insert(r.text.substr(tilde + 1));
        }
        break;
      case objfile::debug_entry:
        frames.push_back({value, r.text});
        break;
      default:
        break;
    }
  }
  std::stable_sort(p.starts.begin(), p.starts.end(),
                   [](const kyprd::StartMark &a, const kyprd::StartMark &b) { return a.value < b.value; });
  std::stable_sort(p.ends.begin(), p.ends.end());
  for (size_t i = p.starts.size(); i-- > 0;) p.first_start[{p.starts[i].name, p.starts[i].file}] = i;
  for (const auto &[value, text] : frames) {
    size_t dot = text.rfind('.');
    std::string last = dot == std::string::npos ? "" : text.substr(dot + 1);
    if (!last.empty() && last[0] == '0') {
      // The last start at or below the frame.
      auto after = std::upper_bound(p.starts.begin(), p.starts.end(), value,
                                    [](uint32_t v, const kyprd::StartMark &m) { return v < m.value; });
      if (after != p.starts.begin()) std::prev(after)->register_arguments = true;
    } else {
      int map = 0;
      parse_number(last.c_str(), &map, 1);
      p.register_map = uint32_t(map);
    }
  }
}

int kyprd_main(int argc, char **argv) {
  Prd p;
  parse_options(&argc, &argv, "Print Debug Info", "file",
                {{"fc*  select function name", &p.function},
                 {"fl*  select file name", &p.file},
                 {"o*   output file name", &p.output},
                 {"ra   recurse structure allways", &p.recurse_always},
                 {"r    recurse structure once", &p.recurse_once},
                 {"s    display object size", &p.show_size},
                 {"u    display unused object", &p.unused_only}});
  if (p.recurse_always) p.recurse_once = 1;
  check_operands(argc, argv, 1);
  const std::string path = argv[0];

  platform::catch_interrupt();
  defer_outputs();
  run_report().file_head = [](const char *) { return std::string(); };
  // Checked before anything is read; put in place only when it is complete, and a run that
  // fails leaves no file of its name.
  note_input_file(path.c_str());
  if (p.output)
    if (OutputStatus status = reserve_output(p.output); status != OutputStatus::ok)
      fail(output_failure_text(status, p.output) + "\n");
  std::string bytes;
  // Read on only past a known magic: anything else is refused by the header check below.
  const char magics[] = {char(objfile::object_magic), char(objfile::linked_magic), '\0'};
  if (read_binary_file(path.c_str(), &bytes, magics) != ReadStatus::ok) fail("can't open " + path + "\n");
  ByteCursor cur(bytes);
  objfile::ObjectHeader h;
  // A short read names the bytes the file gave; the reader's description follows on a line
  // of its own.
  const auto read_error = [&](const std::string &why) {
    fail("read error (" + std::to_string(bytes.size()) + ")\n" + why + "\n");
  };
  if (!objfile::read_header(cur, &h)) read_error("truncated header");
  if (h.magic != objfile::object_magic && h.magic != objfile::linked_magic) fail("bad file format\n");
  if (h.debug_count == 0) fail("no debug information in " + path + "\n");

  // Both kinds are read whole through their checked readers; the listing then works on the
  // sections (or segments) and the debug records.
  std::string error;
  std::vector<Part> parts;
  std::vector<objfile::DebugRecord> records;
  objfile::ObjectFile object;
  linkfile::LinkedFile linked;
  if (h.magic == objfile::object_magic) {
    if (!objfile::read_object(bytes, &object, &error)) read_error(error);
    for (const objfile::ObjectSection &s : object.sections)
      parts.push_back({s.descriptor.name, s.descriptor.attributes,
                       s.descriptor.physical_address - s.descriptor.logical_address, &s.data});
    records = object.debug_records;
  } else {
    if (!linkfile::read_linked_file(bytes, &linked, &error)) read_error(error);
    for (const linkfile::LinkedSegment &s : linked.segments)
      parts.push_back({s.descriptor.name, s.descriptor.attributes,
                       s.descriptor.physical_address - s.descriptor.logical_address, &s.data});
    records = linked.debug_records;
  }
  const Part *debug = nullptr;
  for (const Part &part : parts)
    if (part.name == ".debug") debug = &part;
  if (debug == nullptr) fail("no debug segment in " + path + "\n");
  // Words follow the section's byte order; type words are little-endian whatever it is.
  p.debug = debuginfo::DebugSection(*debug->data, (debug->attributes & objfile::sec_hilo) != 0);
  p.debug.use_window(kyprd::debug_window_size, kyprd::text_request_size);
  p.target = kyprd::choose_target(h.processor_type, h.processor_variant);
  read_records(p, records, parts);

  try {
    for (const kyprd::SourceFile &f : p.files) kyprd::print_source_file(p, f);
  } catch (const debuginfo::TextTooLong &) {
    fail("string too long\n");
  } catch (const debuginfo::FormatError &e) {
    fail(std::string("bad debug information: ") + e.what() + "\n");
  }
  if (p.output) {
    OutputStatus status = stage_output(p.output, p.out);
    if (status != OutputStatus::ok) fail(output_failure_text(status, p.output) + "\n");
  } else {
    std::fwrite(p.out.data(), 1, p.out.size(), stdout);
    if (std::fflush(stdout) != 0) fail("write error\n");
  }
  return run_report().finish(0);
}

}  // namespace

int main(int argc, char **argv) { return run_program(argc, argv, kyprd_main); }
