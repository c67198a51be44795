// The directive rows of the keyword table, entered at start-up in this order (a later entry of
// a name would hide an earlier one, so the order is part of the language).
#include "assembler/directives.h"

namespace {
// Maps each directive name to a handler, a type and flags, and hands the rows to the keyword table
// through a callback that converts one row at a time. Several names can share a handler, which
// then tells them apart by the type alone. What the type means is up to that handler, so a number
// cannot be carried over from one family of rows to another.
constexpr uint8_t D = kw_directive;
// `#define` shares its handler and type 0 with `equ` but carries plain D, so the label flag
// applies to `equ` and not to it.
constexpr uint8_t DL = kw_directive | kw_needs_label;
// This belongs to the row and not to the handler: `mlist` carries it, while `clist` and `dlist`
// use the same handler without it.
constexpr uint8_t DN = kw_directive | kw_not_listed;
// Carried by the whole if, else and endif families, including the `#` spellings. A new conditional
// name needs it as well, so that nesting is still followed in skipped text.
constexpr uint8_t DS = kw_directive | kw_while_skipping;
constexpr uint8_t DE = kw_directive | kw_ends_body;
constexpr uint8_t DBG = kw_debug;
}  // namespace

// For `dc` and `dcb` the type is the unit size in bytes, so `dc.l` has 4, but directive_ds shifts
// by it, so `ds.l` has 2. For the `.d` rows it is the record kind stored with the text. Type 0
// makes directive_align use the fixed alignment of `even`, and type 1 makes directive_save
// restore.
const DirectiveRow directive_rows[] = {
    {"#define", directive_define, 0, D},
    {"#else", directive_else, 0, DS},
    {"#endif", directive_endif, 0, DS},
    {"#error", directive_fail, 0, D},
    {"#if", directive_if, 0, DS},
    {"#ifdef", directive_if, 8, DS},
    {"#ifndef", directive_if, 9, DS},
    {"#include", directive_include, 0, DN},
    {"#line", directive_position, 1, DN},
    {"align", directive_align, 1, D},
    {"base", directive_base, 0, D},
    {"bsct", directive_switch, 1, D},
    {"clist", directive_list_switch, 0, D},
    {"dc", directive_dc, 1, D},
    {"dc.b", directive_dc, 1, D},
    {"dc.l", directive_dc, 4, D},
    {"dc.w", directive_dc, 2, D},
    {"dcb", directive_dcb, 1, D},
    {"dcb.b", directive_dcb, 1, D},
    {"dcb.l", directive_dcb, 4, D},
    {"dcb.w", directive_dcb, 2, D},
    {"dlist", directive_list_switch, 1, D},
    {"ds", directive_ds, 0, D},
    {"ds.b", directive_ds, 0, D},
    {"ds.l", directive_ds, 2, D},
    {"ds.w", directive_ds, 1, D},
    {"else", directive_else, 0, DS},
    {"elsec", directive_else, 0, DS},
    {"end", directive_end, 0, D},
    {"endc", directive_endif, 0, DS},
    {"endif", directive_endif, 0, DS},
    {"endm", directive_end_body, 0, DE},
    {"endr", directive_end_body, 0, DE},
    {"equ", directive_define, 0, DL},
    {"even", directive_align, 0, D},
    {"fail", directive_fail, 0, D},
    {"fcb", directive_dc, 1, D},
    {"fcc", directive_dc, 1, D},
    {"fdb", directive_dc, 2, D},
    {"funa", directive_funa, 0, DN},
    {"if", directive_if, 0, DS},
    {"ifc", directive_if, 6, DS},
    {"ifdef", directive_if, 8, DS},
    {"ifeq", directive_if, 1, DS},
    {"ifge", directive_if, 5, DS},
    {"ifgt", directive_if, 4, DS},
    {"ifle", directive_if, 3, DS},
    {"iflt", directive_if, 2, DS},
    {"ifnc", directive_if, 7, DS},
    {"ifndef", directive_if, 9, DS},
    {"ifne", directive_if, 0, DS},
    {"include", directive_include, 0, DN},
    {"irp", directive_repeat, 1, DN},
    {"list", directive_list, 0, DN},
    {"lit", directive_lit, 0, DL},
    {"local", directive_local, 0, D},
    {"macro", directive_macro, 0, DL},
    {"messg", directive_messg, 0, D},
    {"mexit", directive_exit, 0, DN},
    {"mlist", directive_list_switch, 2, DN},
    {"nol", directive_list, 1, DN},
    {"nolist", directive_list, 1, DN},
    {"nopage", directive_page, 0, DN},
    {"offset", directive_offset, 0, D},
    {"org", directive_org, 0, D},
    {"page", directive_page, 0, DN},
    {"plen", directive_plen, 0, DN},
    {"repeat", directive_repeat, 0, DN},
    {"repeatl", directive_repeat, 1, DN},
    {"restore", directive_save, 1, D},
    {"rexit", directive_exit, 1, DN},
    {"rmb", directive_ds, 0, D},
    {"save", directive_save, 0, D},
    {"section", directive_section, 0, D},
    {"set", directive_define, 1, DL},
    {"spc", directive_spc, 0, DN},
    {"subttl", directive_title, 0, DN},
    {"switch", directive_switch, 0, D},
    {"tabs", directive_tabs, 0, D},
    {"title", directive_title, 1, DN},
    {"ttl", directive_title, 1, DN},
    {"xbit", directive_external, 5, D},
    {"xbit.b", directive_external, 6, D},
    {"xbit.w", directive_external, 5, D},
    {"xdef", directive_external, 3, D},
    {"xref", directive_external, 3, D},
    {"xrefb", directive_external, 1, D},
    {"xref.b", directive_external, 1, D},
    {"xref.l", directive_external, 4, D},
    {"xref.w", directive_external, 2, D},
    {".dcall", directive_debug, 0x00, DBG},
    {".dendfn", directive_debug, 0x10, DBG},
    {".dentry", directive_debug, 0x01, DBG},
    {".dfile", directive_debug, 0x40, DBG},
    {".dline", directive_debug, 0x08, DBG},
    {".dopt", directive_debug, 0x80, DBG},
    {".dquit", directive_debug, 0x04, DBG},
    {".dstart", directive_debug, 0x20, DBG},
    {".dstring", directive_debug, 0x41, DBG},
    {".dtable", directive_debug, 0x02, DBG},
    {".info", directive_info, 0, DN},
    {".source", directive_source, 0, D},
    {".sfile", directive_position, 0, DN},
};
// The count has to be taken here, where the array bound is known; the header declares the array
// without one, so other files depend on this constant.
const int directive_row_count = int(sizeof directive_rows / sizeof directive_rows[0]);

namespace {
// The index is not checked, so the caller must stay between 0 and directive_row_count - 1.
KeywordRow directive_keyword(int i) {
  const DirectiveRow &r = directive_rows[i];
  return {r.name, r.handler, -1, r.type, r.flags};
}
}  // namespace

// Has to run before init_target, which adds the target's own directives and mnemonics after these
// rows.
void add_directive_keywords(AsmState &as) { add_keyword_source(as, {directive_row_count, directive_keyword}); }
