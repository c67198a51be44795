// +grp (sections gathered under a group name) and +spc (reserved bytes in a segment).
#include "linker/link_commands.h"

namespace kylink {

namespace {

bool is_group(const Linker &lk, const std::string &name) {
  for (const Group &g : lk.groups)
    if (g.name == name) return true;
  return false;
}

}  // namespace

// Handles name=a,+b,-c: plain and + items join the group, - items leave it. A bad item is reported
// and skipped, and the rest of the list still applies.
void parse_grp_directive(Linker &lk, const CommandWord &word) {
  const std::string &text = word.text;
  size_t eq = text.find('=');
  if (eq == std::string::npos) {
    report_error(lk, &word, "missing '=' in +grp %s\n", text.c_str());
    return;
  }
  std::string gname = text.substr(0, eq);
  // Together with the is_group check on members below, this keeps groups flat: a name is either a
  // group or a member, not both.
  if (lk.group_of_member.count(gname)) {
    report_error(lk, &word, "group section %.*s already member\n",
                 static_cast<int>(gname.size()), gname.c_str());
    return;
  }
  // A repeated +grp for the same name extends the existing group. The group is held by index,
  // which stays valid when the vector grows.
  size_t gi = 0;
  while (gi < lk.groups.size() && lk.groups[gi].name != gname) ++gi;
  if (gi == lk.groups.size()) lk.groups.push_back(Group{gname, {}});

  size_t pos = eq + 1;
  // The last item sets pos to size + 1, which ends the loop. With a trailing comma pos equals the
  // size, so one empty item is read and the break below is taken; in g=a,,b the b is ignored for
  // the same reason.
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string::npos) comma = text.size();
    std::string item = text.substr(pos, comma - pos);
    pos = comma + 1;
    if (item.empty()) break;  // an empty member ends the list
    bool remove = item[0] == '-';
    std::string member = (item[0] == '-' || item[0] == '+') ? item.substr(1) : item;
    int len = static_cast<int>(member.size());
    auto it = lk.group_of_member.find(member);
    std::vector<std::string> &members = lk.groups[gi].members;
    if (remove) {
      // Only the owning group can drop a member. The map entry and the member list must change
      // together, or later conflict checks would disagree with the list.
      if (it == lk.group_of_member.end() || it->second != gi) {
        report_error(lk, &word, "group member %.*s not found\n", len, member.c_str());
        continue;
      }
      lk.group_of_member.erase(it);
      std::erase(members, member);
      continue;
    }
    // This also rejects g=g, since the group itself was registered above.
    if (is_group(lk, member)) {
      report_error(lk, &word, "group member %.*s is a group\n", len, member.c_str());
      continue;
    }
    // A repeat within the same group is silently ignored, which keeps the member list free of
    // duplicates.
    if (it != lk.group_of_member.end()) {
      if (it->second != gi)
        report_error(lk, &word, "group member %.*s in conflict\n", len, member.c_str());
      continue;
    }
    lk.group_of_member.emplace(member, gi);
    members.push_back(member);
  }
}

// Handles segment=number and segment=@other, where the second form reserves as many bytes as the
// other segment holds.
void parse_spc_directive(Linker &lk, const CommandWord &word) {
  const std::string &text = word.text;
  size_t eq = text.find('=');
  if (eq == std::string::npos) {
    report_error(lk, &word, "missing '=' in +spc %s\n", text.c_str());
    return;
  }
  std::string seg_name = text.substr(0, eq);
  const char *value = text.c_str() + eq + 1;
  uint32_t size = 0;
  if (*value == '@') {
    // A quoted word may hold blanks around the name: they are not part of it.
    std::string other = value + 1;
    size_t first = other.find_first_not_of(" \t");
    if (first == std::string::npos) {
      report_error(lk, &word, "missing section name in +spc %s\n", text.c_str());
      return;
    }
    other = other.substr(first, other.find_last_not_of(" \t") + 1 - first);
    // The size is read at this point of the command sequence; what is added to the other segment
    // later does not count.
    size = find_or_create_segment(lk, other)->size;
  } else {
    int v = 0;
    const char *end = parse_number(value, &v, 1);
    // The first character must be a digit, which rejects an empty value or a sign, and *end
    // rejects trailing text such as 10x.
    if (*value < '0' || *value > '9' || *end) {
      report_error(lk, &word, "bad number in +spc %s\n", text.c_str());
      return;
    }
    size = static_cast<uint32_t>(v);
  }
  Segment *seg = find_or_create_segment(lk, seg_name);
  seg->flags |= kSegReferenced;
  auto module = std::make_unique<Module>();
  module->kind = ModuleKind::Reservation;
  module->name = word;
  module->reserve_segment = seg;
  module->reserve_size = size;
  // Added in 64 bits so that a wrap shows: 0xFFFFFFF0 + 0x20 gives 0x100000010 and is refused.
  // Returning here drops the module and leaves the segment's size as it was.
  if (uint64_t(seg->size) + size > 0xFFFFFFFFull) {
    report_error(lk, &word, "segment %s size overflow in +spc %s\n", seg->name.c_str(),
                 text.c_str());
    return;
  }
  seg->size += size;
  lk.modules.push_back(std::move(module));
}

}  // namespace kylink
