// +seg: a segment and its options, taken from the words that follow it.
#include <climits>

#include "linker/link_commands.h"

namespace kylink {

namespace {

constexpr int kAbsent = INT_MIN;  // a number option that was not given

struct SegOptions {
  const char *a = nullptr, *b = nullptr, *cs = nullptr, *e = nullptr, *m = nullptr;
  const char *n = nullptr, *o = nullptr, *p = nullptr, *q = nullptr, *r = nullptr;
  const char *s = nullptr, *w = nullptr;
  int ck = 0, c = 0, ds = kAbsent, f = kAbsent, i = kAbsent, k = 0, pr = 0, v = 0, x = 0;
};

// -i letters and the flags they set; 'b' clears the initialized default.
struct InitLetter {
  char letter;
  uint32_t set;
  uint32_t clear;
};
constexpr InitLetter kInitLetters[] = {
    {'t', kSegInitHost, 0},
    {'d', kSegInitialized, 0},
    {'c', kSegInitialized | kSegReducedLetter, 0},
    {'b', 0, kSegInitialized},
    {'s', kSegShared, 0},
    {'k', kSegChecksumTable, 0},
    {'z', kSegPageZeroShared, 0},
};

// Takes the option words after the segment name; returns how many words were options.
size_t take_options(CommandCursor &cursor, SegOptions &o) {
  size_t count = 0;
  const CommandWord *words = cursor.remaining(&count);
  std::vector<char *> args;
  static char dummy[] = "+seg";
  args.push_back(dummy);
  for (size_t i = 0; i < count; ++i) args.push_back(const_cast<char *>(words[i].text.c_str()));
  args.push_back(nullptr);
  int argc = static_cast<int>(count) + 1;
  char **argv = args.data();
  parse_options(&argc, &argv, nullptr, nullptr,
                {{"a*  after a segment", &o.a},
                 {"b*  physical address", &o.b},
                 {"ck  compute checksum", &o.ck},
                 {"cs* count space", &o.cs},
                 {"c   no code output", &o.c},
                 {"ds# address shift", &o.ds},
                 {"e*  end phys address", &o.e},
                 {"f#  fill value", &o.f},
                 {"i?  initialize option", &o.i},
                 {"k   root section", &o.k},
                 {"m*  maximum size", &o.m},
                 {"n*  segment name", &o.n},
                 {"o*  logical address", &o.o},
                 {"pr  phys reloc", &o.pr},
                 {"p*  page value", &o.p},
                 {"q*  init segment", &o.q},
                 {"r*  address alignment", &o.r},
                 {"s*  space name", &o.s},
                 {"v   no verification", &o.v},
                 {"w*  window size", &o.w},
                 {"x   expandable", &o.x}});
  size_t used = count - static_cast<size_t>(argc);
  cursor.consume(used);
  return used;
}

}  // namespace

bool parse_seg_directive(Linker &lk, CommandCursor &cursor, const CommandWord &directive) {
  const CommandWord *name_word = cursor.next_operand();
  if (!name_word) {
    report_error(lk, &directive, "incomplete +seg directive\n");
    return false;
  }
  const CommandWord &word = *name_word;
  std::string_view name = word.text;
  if (name.size() > 14) name = name.substr(0, 14);

  // Step 1: reuse the open segment of that name unless something already depends on it.
  Segment *older = nullptr;
  Segment *seg = find_or_create_segment(lk, name);
  if (seg->has(kSegHasData | kSegReferenced | kSegExpandable) || !seg->seg_name.empty()) {
    older = seg;
    older->flags |= kSegClosed;
    seg = find_or_create_segment(lk, name);
  } else {
    seg->flags = (seg->flags & (kSegInitialized | kSegText)) | kSegPlaceable;
    seg->predecessor = nullptr;
  }
  // The count is checked as it is reached: a command file of thousands of +seg lines stops at
  // the first one too many, before any of them is placed.
  if (lk.segments.size() > kMaxSegments) {
    report_error(lk, &word, "too many segments\n");
    return false;
  }
  seg->physical_start = seg->logical_start = seg->max_size = kUnset;
  seg->window = seg->page = kUnset;
  seg->align_mask = -1;
  seg->fill = 0;
  seg->seg_name.clear();
  seg->space = seg->count_space = nullptr;
  seg->address_shift = 0;
  seg->image_link = nullptr;

  SegOptions o;
  take_options(cursor, o);
  int errors_before = lk.errors;

  uint32_t b = o.b ? evaluate_option_expression(lk, word, o.b, "-b") : 0;
  uint32_t e = o.e ? evaluate_option_expression(lk, word, o.e, "-e") : 0;
  uint32_t m = o.m ? evaluate_option_expression(lk, word, o.m, "-m") : 0;
  uint32_t off = o.o ? evaluate_option_expression(lk, word, o.o, "-o") : 0;
  uint32_t p = o.p ? evaluate_option_expression(lk, word, o.p, "-p") : 0;
  uint32_t r = o.r ? evaluate_option_expression(lk, word, o.r, "-r") : 0;
  uint32_t w = o.w ? evaluate_option_expression(lk, word, o.w, "-w") : 0;

  std::string a_text = o.a ? o.a : "";
  if (o.a && a_text == std::string(name)) o.a = nullptr;  // -a naming itself counts as none

  if (o.a && (o.b || o.e || (o.o && off != 0)))
    report_error(lk, &word, "-a not allowed with -b, -e or -o\n");
  if (o.c && o.ck) report_error(lk, &word, "-c not allowed with -ck\n");
  if (o.a && o.n && a_text == o.n) report_error(lk, &word, "-a and -n are identical\n");
  if (o.e && o.b) report_error(lk, &word, "-b and -e are exclusive\n");
  if (o.x && !o.m) report_error(lk, &word, "-x needs -m\n");
  if (o.x && (o.a || o.e)) report_error(lk, &word, "-x not allowed with -a or -e\n");
  const InitLetter *letter = nullptr;
  // "-i" without its letter is as invalid as an unknown letter.
  if (o.i != kAbsent) {
    for (const InitLetter &l : kInitLetters)
      if (l.letter == o.i) letter = &l;
    if (!letter) report_error(lk, &word, "invalid -i option\n");
  }
  // Shift counts beyond the word size would make every address computation undefined.
  if (o.r && r > 31) {
    report_error(lk, &word, "bad alignment (%u) in -r argument\n", r);
    r = 0;
  }
  if (o.ds != kAbsent && (o.ds < 0 || o.ds > 31)) {
    report_error(lk, &word, "bad address shift (%d) in -ds argument\n", o.ds);
    o.ds = kAbsent;
  }
  bool checks_passed = lk.errors == errors_before;

  if (o.m) seg->max_size = m;
  if (o.w) seg->window = w;
  if (o.p) seg->page = p;
  if (o.r) seg->align_mask = static_cast<int32_t>((1u << r) - 1);
  if (o.ds != kAbsent) seg->address_shift = static_cast<int16_t>(o.ds);
  if (o.n) seg->seg_name = o.n;
  if (o.s) seg->space = intern_space(lk, o.s);
  if (o.cs) seg->count_space = intern_space(lk, o.cs);

  // Flags.
  if (o.x && checks_passed) seg->flags |= kSegExpandable;
  if (o.c) seg->flags |= kSegNoOutput;
  if (o.v) seg->flags |= kSegNoVerify;
  if (o.ck) seg->flags |= kSegChecksummed;
  if (o.k) seg->flags |= kSegRoot;
  if (o.pr) seg->flags |= kSegPhysReloc;
  if (letter) seg->flags = (seg->flags | letter->set) & ~letter->clear;
  // The table host is looked up later by its mark: a second +seg of its name must not reuse it.
  if (letter && letter->letter == 't') seg->flags |= kSegReferenced;
  if (seg->has(kSegNoOutput)) seg->flags &= ~kSegInitialized;

  // Addresses: -e puts the end there; a physical start fixes the segment.
  if (o.e) seg->flags |= kSegEndPlaced;
  if (o.b || o.e) {
    seg->physical_start = o.e ? e : b;
    seg->logical_start = o.o ? off : seg->physical_start;
    seg->flags &= ~kSegPlaceable;
  } else if (o.o && !o.a) {
    seg->physical_start = seg->logical_start = off;
    seg->flags &= ~kSegPlaceable;
  } else if (o.o && o.a && off == 0) {
    seg->logical_start = 0;  // placed after -a with logical = physical start
  }

  // Fill: 0 is kept as the zero-fill marker, a pair of equal bytes as that one byte.
  if (o.f != kAbsent) {
    uint32_t v = static_cast<uint32_t>(o.f) & 0xFFFF;
    if (v == 0)
      v = 0xFFFF;
    else if ((v >> 8) == (v & 0xFF))
      v &= 0xFF;
    seg->fill = static_cast<uint16_t>(v);
  }

  if (seg->has(kSegPlaceable)) {
    if (o.a) {
      Segment *pred = find_named_segment(lk, o.a);
      if (!pred) {
        report_error(lk, &word, "named segment %s not defined\n", o.a);
      } else {
        pred->flags |= kSegReferenced;
        seg->predecessor = pred;
        if (seg->align_mask < 0) seg->align_mask = pred->align_mask;
      }
    } else if (older) {
      seg->predecessor = older;
    }
  }

  if (o.q) {
    Segment *holder = find_named_segment(lk, o.q);
    if (!holder) {
      report_error(lk, &word, "named segment %s not defined\n", o.q);
    } else {
      seg->flags |= kSegNoOutput;
      seg->flags &= ~kSegInitialized;
      seg->image_link = holder;
      holder->flags |= kSegReferenced | kSegImageHolder;
    }
  }

  // An expandable older segment keeps filling; the new one waits at the end of its chain.
  if (older && older->has(kSegExpandable)) {
    Segment *last = older;
    for (size_t guard = 0; last->expansion && guard < lk.segments.size(); ++guard)
      last = last->expansion;
    if (last->has(kSegExpandable) && last != seg) {
      last->expansion = seg;
      older->flags &= ~kSegClosed;
      seg->flags |= kSegClosed;
    }
  }
  return true;
}

}  // namespace kylink
