// Settling the layout between passes.
//
// A branch grows only when it cannot reach its target, and a target ahead of it moves when the
// branches between them grow. A full pass sees the growth ahead of it only from the previous
// pass, so on long files the growth travels a few thousand lines per pass and the pass count
// grows with the file. The events a pass recorded (labels, growable branches, alignments, `org`,
// pool words; the bytes between two of them keep their size) are cheap to walk, so the branches
// are grown on them in rounds until none grows; the next full pass then starts from the final
// addresses and normally only confirms them. Where the bytes between events are not what the events assume
// (a `ds` whose count depends on a label, conditional assembly on an address), the full passes
// still correct the guess as before.
#include <algorithm>

#include "assembler/core.h"
#include "assembler/cpu.h"

namespace {

// Each round grows at least one branch, and compiled code settles in a few; this only bounds
// pathological inputs (long chains of branches that push each other out of reach). What is not
// settled here the full passes finish.
constexpr int kMaxRounds = 1000;

constexpr uint32_t kNoLayoutEvent = 0xFFFFFFFFu;

bool recording(const AsmState &as) { return as.pass != 0 && !as.in_offset; }

LayoutEvent &add_event(AsmState &as, LayoutKind kind, uint32_t start) {
  LayoutEvent &e = as.layout.events.emplace_back();
  e.kind = uint8_t(kind);
  e.start = start;
  e.section = as.current->id;
  return e;
}

// The address after an event in the recording pass.
uint32_t recorded_end(const LayoutEvent &e) {
  switch (e.kind) {
    case layout_align: return e.start + (e.arg - e.start % e.arg) % e.arg;
    case layout_org: return e.arg;
    case layout_branch: return e.start + e.recorded;
    case layout_literal: return e.start + e.size;
    default: return e.start;
  }
}

// The event of a branch's target: the last definition in the recording pass of a label in the
// branch's own section, or none (the branch keeps its size).
uint32_t target_event(const LayoutRecord &layout, const LayoutEvent &e) {
  const AsmSymbol *sym = e.symbol;
  if (sym->layout_pass != layout.pass || sym->layout_event >= layout.events.size()) return kNoLayoutEvent;
  return layout.events[sym->layout_event].section == e.section ? sym->layout_event : kNoLayoutEvent;
}

// Places every event in source order with the branch sizes as they are.
void place(LayoutRecord &layout, std::vector<uint32_t> &recorded, std::vector<uint32_t> &settled,
           std::vector<uint8_t> &seen) {
  std::fill(seen.begin(), seen.end(), 0);
  for (LayoutEvent &e : layout.events) {
    const uint16_t s = e.section;
    if (!seen[s]) {
      seen[s] = 1;
      recorded[s] = settled[s] = e.start;
    }
    const uint32_t pos = settled[s] + (e.start - recorded[s]);
    uint32_t end = pos;
    switch (e.kind) {
      case layout_literal:
      case layout_branch: end = pos + e.size; break;
      case layout_align: end = pos + (e.arg - pos % e.arg) % e.arg; break;
      case layout_org: end = std::max(pos, e.arg); break;
      default: break;
    }
    e.position = pos;
    recorded[s] = recorded_end(e);
    settled[s] = end;
  }
}

// Grows every branch that cannot reach its target in the layout as placed; true when one grew.
// All of them are judged on the same layout, as a relaxation by rounds does: judging a branch by
// addresses that other growth in the same round already moved would, where alignment padding
// takes growth back, settle on another of the layouts in which every branch reaches.
bool grow_branches(LayoutRecord &layout) {
  bool grew = false;
  for (LayoutEvent &e : layout.events) {
    if (e.kind != layout_branch) continue;
    const LayoutBranchRule &rule = layout.rules[e.rule];
    if (e.size >= rule.grown_size) continue;
    const uint32_t t = target_event(layout, e);
    if (t == kNoLayoutEvent) continue;
    const int64_t offset = int64_t(layout.events[t].position) + e.addend - (int64_t(e.position) + rule.pc_offset);
    if (offset < rule.reach_low || offset > rule.reach_high) {
      e.size = rule.grown_size;
      grew = true;
    }
  }
  return grew;
}

}  // namespace

void begin_layout_record(AsmState &as) {
  // The events point at symbols, which the next source frees: nothing survives its pass.
  as.layout.events.clear();
  as.layout.pass = as.pass;
}

void record_layout_label(AsmState &as, AsmSymbol *sym, uint32_t address) {
  if (!recording(as)) return;
  add_event(as, layout_label, address).symbol = sym;
  sym->layout_pass = as.pass;
  sym->layout_event = uint32_t(as.layout.events.size() - 1);
}

void record_layout_fill(AsmState &as, LayoutKind kind, uint32_t start, uint32_t arg) {
  if (!recording(as) || (kind == layout_align && arg < 2)) return;
  add_event(as, kind, start).arg = kind == layout_org ? current_address(as) : arg;
}

void record_layout_literal(AsmState &as, uint32_t entry, uint32_t address, uint8_t size) {
  if (!recording(as)) return;
  LayoutEvent &e = add_event(as, layout_literal, address);
  e.arg = entry;
  e.size = size;
}

void record_layout_branch(AsmState &as, uint32_t site, uint32_t address, uint8_t size, AsmSymbol *target,
                          int32_t addend, const LayoutBranchRule &rule) {
  if (!recording(as)) return;
  std::vector<LayoutBranchRule> &rules = as.layout.rules;
  size_t r = 0;
  while (r < rules.size() && !(rules[r].short_size == rule.short_size && rules[r].grown_size == rule.grown_size &&
                               rules[r].pc_offset == rule.pc_offset && rules[r].reach_low == rule.reach_low &&
                               rules[r].reach_high == rule.reach_high))
    ++r;
  if (r == rules.size()) {
    if (r > 255) return;
    rules.push_back(rule);
  }
  LayoutEvent &e = add_event(as, layout_branch, address);
  e.arg = site;
  e.symbol = target;
  e.addend = addend;
  e.size = e.recorded = size;
  e.rule = uint8_t(r);
}

bool settle_layout(AsmState &as) {
  LayoutRecord &layout = as.layout;
  if (layout.pass < 1 || layout.pass != as.pass - 1 || layout.events.empty()) return false;
  uint16_t sections = 0;
  for (const LayoutEvent &e : layout.events) sections = std::max(sections, e.section);
  std::vector<uint32_t> recorded(size_t(sections) + 1), settled(size_t(sections) + 1);
  std::vector<uint8_t> seen(size_t(sections) + 1);
  // The first full pass judged targets ahead by pass 0's addresses, where the branches between
  // were still missing: its long forms are guesses. The first settling starts again from every
  // branch short and grows only what cannot reach, as the passes would from scratch; later ones
  // only grow, so that the passes end.
  const bool restart = layout.pass == 1;
  for (LayoutEvent &e : layout.events)
    if (restart && e.kind == layout_branch && target_event(layout, e) != kNoLayoutEvent)
      e.size = layout.rules[e.rule].short_size;
  place(layout, recorded, settled, seen);
  for (int n = 0; n < kMaxRounds && grow_branches(layout); ++n) place(layout, recorded, settled, seen);
  for (size_t i = 0; i < layout.events.size(); ++i) {
    const LayoutEvent &e = layout.events[i];
    if (e.kind == layout_label && e.symbol->layout_pass == layout.pass && e.symbol->layout_event == i)
      e.symbol->value = int32_t(e.position);
  }
  cpu_layout_settled(as, layout);
  return true;
}
