// +def, +dep and the expressions of segment options: the command file's symbol words.
#include <cstring>

#include "linker/link_commands.h"

namespace kylink {

namespace {

struct FunctionRow {
  const char *prefix;
  SegmentFunctionCode code;
};
// Each prefix includes its parenthesis and is compared from the start of the value, so "pstart("
// cannot match the "start(" row.
constexpr FunctionRow kFunctions[] = {
    {"start(", SegmentFunctionCode::Start}, {"end(", SegmentFunctionCode::End},
    {"size(", SegmentFunctionCode::Size},   {"pstart(", SegmentFunctionCode::PStart},
    {"pend(", SegmentFunctionCode::PEnd},   {"init(", SegmentFunctionCode::Init},
};

// Keeps find_symbol from creating a missing symbol: the result is null instead. The flag is put
// back to its earlier value, not simply cleared, so a caller that had already set it keeps its
// mode.
Symbol *lookup_only(Linker &lk, std::string_view name) {
  bool saved = lk.lookup_only;
  lk.lookup_only = true;
  Symbol *sym = find_symbol(lk, name);
  lk.lookup_only = saved;
  return sym;
}

// Symbols that ask for the same function of the same segment name share one record, owned by
// lk.segment_functions until reset_symbols clears it.
SegmentFunction *segment_function(Linker &lk, const std::string &name, SegmentFunctionCode code) {
  for (auto &f : lk.segment_functions)
    if (f->code == code && f->name == name) return f.get();
  auto f = std::make_unique<SegmentFunction>();
  f->name = name;
  f->code = code;
  lk.segment_functions.push_back(std::move(f));
  return lk.segment_functions.back().get();
}

// ':' and a digit 0-7 after a value: the bit number, or -1 when absent, -2 when malformed.
int bit_suffix(const char *&p) {
  // p moves only past a well-formed suffix. After -1 or -2 it stays put, so callers find any
  // leftover text by testing *p.
  if (*p != ':') return -1;
  if (p[1] < '0' || p[1] > '7') return -2;
  int b = p[1] - '0';
  p += 2;
  return b;
}

}  // namespace

// Adds and subtracts terms from left to right, without precedence or parentheses. A bit suffix
// belongs to its own term: "2:3+1" is 2 * 8 + 3 = 19, then 20. Errors do not stop the evaluation
// or show in the result; parse_seg_directive notices them by the change in lk.errors.
uint32_t evaluate_option_expression(Linker &lk, const CommandWord &word, const char *text,
                                    const char *option) {
  uint32_t total = 0;
  const char *p = text;
  bool negate = false;
  for (;;) {
    uint32_t value = 0;
    if (*p >= '0' && *p <= '9') {
      int v = 0;
      p = parse_number(p, &v, 1);
      value = static_cast<uint32_t>(v);
      int b = bit_suffix(p);
      if (b >= 0) value = value * 8 + static_cast<uint32_t>(b);
    } else {
      // A name ends at the first '+', '-' or ':', so symbols containing these characters cannot be
      // used here.
      const char *end = p + std::strcspn(p, "+-:");
      std::string_view name(p, static_cast<size_t>(end - p));
      Symbol *sym = alias_end(lookup_only(lk, name));
      int len = static_cast<int>(name.size());
      if (!sym || !sym->defined()) {
        report_error(lk, &word, "undefined symbol %.*s in argument %s\n", len, name.data(),
                     option);
      } else if (sym->segment != 0) {
        report_error(lk, &word, "relocatable symbol %.*s in argument %s\n", len, name.data(),
                     option);
      }
      // The value is taken even after an error was reported, so the rest of the expression is
      // still checked.
      if (sym) value = sym->value;
      p = end;
      if (*p == ':' && p[1] >= '0' && p[1] <= '7') {
        if (sym && (sym->flags & kSymBit))
          report_error(lk, &word, "symbol %.*s already in bit section in argument %s\n", len,
                       name.data(), option);
        value = value * 8 + static_cast<uint32_t>(p[1] - '0');
        p += 2;
      }
    }
    // Unsigned arithmetic wraps modulo 2^32: "1-2" yields 0xFFFFFFFF.
    total = negate ? total - value : total + value;
    if (*p == '+' || *p == '-') {
      negate = *p == '-';
      ++p;
      continue;
    }
    break;
  }
  // A malformed bit suffix was left unread by both branches and ends up here, as does any other
  // trailing text.
  if (*p) report_error(lk, &word, "bad expression (%s) in %s argument\n", p, option);
  return total;
}

// Splits at the first '=' and tries the value as a number, an '@' segment, a segment function and
// finally another symbol. The name is looked up with creation allowed, so lk.lookup_only must be
// off here.
void parse_def_directive(Linker &lk, const CommandWord &word) {
  const std::string &text = word.text;
  size_t eq = text.find('=');
  if (eq == std::string::npos) {
    report_error(lk, &word, "missing '=' in +def %s\n", text.c_str());
    return;
  }
  std::string name = text.substr(0, eq);
  const char *value = text.c_str() + eq + 1;
  Symbol *sym = find_symbol(lk, name);
  if (sym->defined()) {
    report_error(lk, &word, "+def symbol %.*s multiply defined\n", static_cast<int>(name.size()),
                 name.c_str());
    return;
  }
  // The definer has no '.', which is what makes unused_class count the symbol among the linker's
  // own.
  sym->definer = "command file";
  sym->group = static_cast<uint8_t>(lk.group);
  sym->flags |= kSymPublic;
  if (lk.private_mode) sym->marks |= kMarkPrivate;

  if (*value >= '0' && *value <= '9') {
    int v = 0;
    const char *p = parse_number(value, &v, 1);
    int b = bit_suffix(p);
    if (*p || b == -2) {
      report_error(lk, &word, "bad number in +def %s\n", text.c_str());
      return;
    }
    sym->value = static_cast<uint32_t>(v);
    // "4:2" becomes bit address 4 * 8 + 2 = 34, and kSymBit records that the value now counts
    // bits.
    if (b >= 0) {
      sym->value = sym->value * 8 + static_cast<uint32_t>(b);
      sym->flags |= kSymBit;
    }
    sym->flags |= kSymDefined;
    sym->segment = 0;
    sym->section = nullptr;
    return;
  }
  if (*value == '@') {
    std::string seg_name = value + 1;
    if (seg_name.empty()) {
      report_error(lk, &word, "bad section name in +def %s\n", text.c_str());
      return;
    }
    // The segment is created if no open one has this name. Marking it referenced makes a later
    // +seg of the same name open a new segment instead of resetting this one.
    Segment *seg = find_or_create_segment(lk, seg_name);
    seg->flags |= kSegReferenced;
    sym->flags |= kSymDefined;
    sym->segment = seg->number;
    // This is the size reached so far; input that enlarges the segment later does not change the
    // symbol.
    sym->value = seg->size;
    return;
  }
  for (const FunctionRow &row : kFunctions) {
    size_t n = std::strlen(row.prefix);
    if (std::strncmp(value, row.prefix, n) != 0) continue;
    const char *arg = value + n;
    const char *close = std::strchr(arg, ')');
    // The parenthesis must be the last character and the name inside it must not be empty.
    if (!close || close[1] || close == arg) {
      report_error(lk, &word, "bad syntax in +def %.*s=%s\n", static_cast<int>(name.size()),
                   name.c_str(), value);
      return;
    }
    SegmentFunction *f = segment_function(lk, std::string(arg, close), row.code);
    // This alias gets a function but no alias_target, so alias_end stops at it.
    sym->marks |= kMarkAlias;
    sym->function = f;
    sym->flags |= kSymDefined;
    return;
  }

  // Another symbol, optionally with a bit number.
  const char *p = value + std::strcspn(value, ":");
  std::string target_name(value, p);
  int b = bit_suffix(p);
  if (*p || b == -2 || target_name.empty()) {
    report_error(lk, &word, "bad syntax in +def %.*s=%s\n", static_cast<int>(name.size()),
                 name.c_str(), value);
    return;
  }
  Symbol *target = find_symbol(lk, target_name);
  // A target that is undefined or itself an alias is linked to, not copied, so its value can still
  // arrive later. Linking straight to the chain's end keeps chains short.
  if (!target->defined() || target->is_alias()) {
    Symbol *end = alias_end(target);
    // After "+def a=b" with b undefined, "+def b=a" follows a back to b, the symbol being defined,
    // and is refused. Without this test the chain would loop.
    if (end == sym) {
      report_error(lk, &word, "recursive definition in +def %s\n", text.c_str());
      return;
    }
    // No value is copied on this path, so there is nothing to scale by 8 and add the bit to.
    if (b >= 0) {
      report_error(lk, &word, "invalid bit alias in +def %s\n", text.c_str());
      return;
    }
    sym->marks |= kMarkAlias;
    sym->alias_target = end;
    // An end that is still an alias is one alias_end could follow no further, such as a segment
    // function; it counts as defined.
    if (end->is_alias() || end->defined()) sym->flags |= kSymDefined;
    return;
  }
  if (b >= 0 && (target->flags & kSymBit)) {
    report_error(lk, &word, "symbol already in bit section in +def %s\n", text.c_str());
    return;
  }
  // A defined target is copied as it stands now, with no link kept. Its flags are added to those
  // already set, so kSymPublic survives.
  sym->value = target->value;
  sym->flags |= target->flags | kSymDefined;
  sym->section = target->section;
  sym->segment = target->segment;
  if (b >= 0) {
    sym->value = sym->value * 8 + static_cast<uint32_t>(b);
    sym->flags |= kSymBit;
  }
}

// Any of the four separators splits the pair at its first occurrence, but only '-' asks for the
// edge to be removed.
void parse_dep_directive(Linker &lk, const CommandWord &word) {
  const std::string &text = word.text;
  size_t d = text.find_first_of(",:+-");
  if (d == std::string::npos) {
    report_error(lk, &word, "syntax error in +dep definition %s\n", text.c_str());
    return;
  }
  std::string names[2] = {text.substr(0, d), text.substr(d + 1)};
  if (names[0].empty() || names[1].empty()) {
    report_error(lk, &word, "missing symbol in +dep definition %s\n", text.c_str());
    return;
  }
  bool ok = true;
  for (std::string &n : names) {
    std::string_view base = n;
    // The suffix is dropped for the lookup only; the stored edge keeps it. A name that is just
    // ".T" is left whole.
    if (base.size() > 2 && base.substr(base.size() - 2) == ".T") base.remove_suffix(2);
    Symbol *sym = alias_end(lookup_only(lk, base));
    const char *problem = nullptr;
    if (!sym || !sym->defined())
      problem = "undefined";
    else if (sym->segment == 0 && !sym->function)
      problem = "absolute";
    if (problem) {
      report_error(lk, &word, "%s symbol %.*s in +dep definition\n", problem,
                   static_cast<int>(base.size()), base.data());
      // The loop goes on, so one directive can report both of its names.
      ok = false;
    }
  }
  if (!ok) return;
  // The text is rebuilt with ':' whatever the separator was, so "a,b" and "a+b" are the same edge.
  // Repeating it adds nothing, while "a-b" after either one is reported as a conflict and the
  // first edge stays.
  DepEdge edge{names[0] + ":" + names[1], text[d] == '-'};
  for (const DepEdge &e : lk.dep_edges) {
    if (e.text != edge.text) continue;
    if (e.remove != edge.remove) report_error(lk, &word, "confictuous +dep %s\n", text.c_str());
    return;
  }
  lk.dep_edges.push_back(edge);
}

}  // namespace kylink
