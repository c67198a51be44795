// Settling the layout between passes.
//
// A branch grows only when it cannot reach its target, and a target ahead of it moves when the
// branches between them grow. A full pass sees the growth ahead of it only from the previous
// pass, so on long files the growth travels a few thousand lines per pass and the pass count
// grows with the file. The events a pass recorded (labels, growable branches, alignments, `org`,
// pool words; the bytes between two of them keep their size) are cheap to walk, so they are
// walked until no branch grows; the next full pass then starts from the final addresses and
// normally only confirms them. Where the bytes between events are not what the events assume
// (a `ds` whose count depends on a label, conditional assembly on an address), the full passes
// still correct the guess as before.
#include <algorithm>

#include "assembler/core.h"
#include "assembler/cpu.h"

namespace {

// Each walk that does not end the settling grows at least one branch, so this only bounds
// pathological inputs; what is not settled here the full passes finish.
constexpr int kMaxWalks = 200;

bool recording(const AsmState &as) { return as.pass != 0 && !as.in_offset; }

LayoutEvent &add_event(AsmState &as, LayoutKind kind, uint32_t start, uint32_t end) {
  LayoutRecord &layout = as.layout;
  if (layout.pass != as.pass) {
    layout.events.clear();
    layout.pass = as.pass;
  }
  LayoutEvent &e = layout.events.emplace_back();
  e.kind = kind;
  e.start = start;
  e.end = end;
  e.section = as.current->id;
  return e;
}

// The branch targets: the last definition in the recording pass of a label in the branch's own
// section, or none (the branch keeps its size).
void resolve_targets(LayoutRecord &layout) {
  for (LayoutEvent &e : layout.events) {
    if (e.kind != layout_branch) continue;
    e.target = kNoLayoutEvent;
    const AsmSymbol *sym = e.symbol;
    if (sym->layout_pass != layout.pass || sym->layout_event >= layout.events.size()) continue;
    if (layout.events[sym->layout_event].section == e.section) e.target = sym->layout_event;
  }
}

// One walk in source order, placing every event; with `grow`, a branch that cannot reach its
// target grows, and the result tells whether one did. Targets behind a branch have their address
// of this walk; a target ahead has the one of the previous walk, moved by as much as this walk
// moved the branch itself.
bool walk(LayoutRecord &layout, bool grow, std::vector<uint32_t> &recorded, std::vector<uint32_t> &settled,
          std::vector<uint8_t> &seen) {
  std::fill(seen.begin(), seen.end(), 0);
  bool grew = false;
  std::vector<LayoutEvent> &events = layout.events;
  for (size_t i = 0; i < events.size(); ++i) {
    LayoutEvent &e = events[i];
    const uint16_t s = e.section;
    if (!seen[s]) {
      seen[s] = 1;
      recorded[s] = settled[s] = e.start;
    }
    const uint32_t pos = settled[s] + (e.start - recorded[s]);
    uint32_t end = pos;
    switch (e.kind) {
      case layout_label: break;
      case layout_literal: end = pos + (e.end - e.start); break;
      case layout_align: end = pos + (e.arg - pos % e.arg) % e.arg; break;
      case layout_org: end = std::max(pos, e.end); break;
      case layout_branch:
        if (grow && e.size < e.grown_size && e.target != kNoLayoutEvent) {
          const LayoutEvent &t = events[e.target];
          int64_t target = int64_t(t.position) + e.addend;
          if (e.target > i) target += int64_t(pos) - int64_t(e.position);
          const int64_t offset = target - (int64_t(pos) + e.pc_offset);
          if (offset < e.reach_low || offset > e.reach_high) {
            e.size = e.grown_size;
            grew = true;
          }
        }
        end = pos + e.size;
        break;
      default: break;
    }
    e.position = pos;
    recorded[s] = e.end;
    settled[s] = end;
  }
  return grew;
}

}  // namespace

void record_layout_label(AsmState &as, AsmSymbol *sym, uint32_t address) {
  if (!recording(as)) return;
  add_event(as, layout_label, address, address).symbol = sym;
  sym->layout_pass = as.pass;
  sym->layout_event = uint32_t(as.layout.events.size() - 1);
}

void record_layout_fill(AsmState &as, LayoutKind kind, uint32_t start, uint32_t arg) {
  if (!recording(as) || (kind == layout_align && arg < 2)) return;
  add_event(as, kind, start, current_address(as)).arg = arg;
}

void record_layout_literal(AsmState &as, uint32_t entry, uint32_t address, uint32_t size) {
  if (!recording(as)) return;
  add_event(as, layout_literal, address, address + size).arg = entry;
}

void record_layout_branch(AsmState &as, const LayoutEvent &branch) {
  if (!recording(as) || !branch.symbol) return;
  LayoutEvent &e = add_event(as, layout_branch, branch.start, branch.end);
  const uint32_t start = e.start, end = e.end;
  const uint16_t section = e.section;
  e = branch;
  e.kind = layout_branch;
  e.start = start;
  e.end = end;
  e.section = section;
  e.size = uint8_t(end - start);
}

bool settle_layout(AsmState &as) {
  LayoutRecord &layout = as.layout;
  if (layout.pass < 1 || layout.pass != as.pass - 1 || layout.events.empty()) return false;
  resolve_targets(layout);
  uint16_t sections = 0;
  for (const LayoutEvent &e : layout.events) sections = std::max(sections, e.section);
  std::vector<uint32_t> recorded(size_t(sections) + 1), settled(size_t(sections) + 1);
  std::vector<uint8_t> seen(size_t(sections) + 1);
  // The first full pass judged targets ahead by pass 0's addresses, where the branches between
  // were still missing: its long forms are guesses. The first settling starts again from every
  // branch short and grows only what cannot reach, as the passes would from scratch; later ones
  // only grow, so that the passes end.
  const bool restart = layout.pass == 1;
  for (LayoutEvent &e : layout.events) {
    e.position = e.start;
    if (restart && e.kind == layout_branch && e.target != kNoLayoutEvent) e.size = e.short_size;
  }
  walk(layout, false, recorded, settled, seen);
  // Settled when a walk grows nothing after a walk that grew nothing: only then were the
  // targets ahead judged by their final addresses too.
  bool grew_before = true;
  for (int n = 0; n < kMaxWalks; ++n) {
    const bool grew = walk(layout, true, recorded, settled, seen);
    if (!grew && !grew_before) break;
    grew_before = grew;
  }
  for (size_t i = 0; i < layout.events.size(); ++i) {
    const LayoutEvent &e = layout.events[i];
    if (e.kind == layout_label && e.symbol->layout_pass == layout.pass && e.symbol->layout_event == i)
      e.symbol->value = int32_t(e.position);
  }
  cpu_layout_settled(as, layout);
  return true;
}
