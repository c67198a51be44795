// kygen's main program: options, the header checks, the loop over global records and
// functions, the per-function record loop, the end of the output and the exit status.
#include <cstring>

#include "codegen/expr.h"
#include "codegen/kygen.h"
#include "platform/platform.h"
#include "rtlib/rtlib.h"

namespace {

using namespace ifile;

void setup_class_tables(bool small_types) {
  for (int c = 0; c < 16; ++c) {
    kg.class_size[c] = (c >= 1 && c <= 9) || (c >= 11 && c <= 13) ? 4 : 0;
    kg.register_class[c] = 0;
  }
  kg.class_size[10] = 8;
  kg.class_size[14] = 0xFF;
  for (int c : {1, 2, 3, 4, 5, 6, 13}) kg.register_class[c] = 6;
  for (int c : {7, 8, 11}) kg.register_class[c] = 8;
  for (int c : {9, 10, 14}) kg.register_class[c] = c;
  if (small_types) {
    for (int c : {1, 2, 13}) kg.class_size[c] = 1;
    for (int c : {3, 4, 5}) kg.class_size[c] = 2;
    kg.register_class[1] = 1;
    kg.register_class[2] = 2;
    kg.register_class[13] = 2;
    kg.register_class[3] = 3;
    kg.register_class[4] = 5;
    kg.register_class[5] = 5;
  }
}

// Header checks; false when the run must end now.
bool read_header(const char *input_name) {
  IntermediateHeader h;
  HeaderCheck c = kg.reader->read_header(&h);
  if (c == HeaderCheck::bad_magic) gen_error(header_check_message(c), input_name);
  if (c == HeaderCheck::bad_flags || (c == HeaderCheck::bad_magic && (h.flags & rejected_flag_bits)))
    gen_error(header_check_message(HeaderCheck::bad_flags), input_name);
  if (kg.opt.no) gen_error("optimizer must be disabled with option -on ", "for M0 target");
  // Cortex-M0 has no float register file: code for it could not be assembled.
  if (c != HeaderCheck::bad_magic && (h.option_bits & opt_float_regs))
    gen_error("float registers not available for M0 target ", input_name);
  if (kg.error_seen) return false;
  kg.single_float = h.option_bits & opt_single_float;
  kg.small_types = h.option_bits & opt_small_types;
  setup_class_tables(kg.small_types);
  kg.debug_on = h.option_bits & opt_debug;
  if (kg.debug_on) kg.opt.dl = 0;
  if (kg.opt.dl) {
    kg.debug_on = true;
    kg.line_only = kg.opt.dl;
  }
  if (c == HeaderCheck::bad_release) gen_error(header_check_message(c), input_name);
  reg_set_fill(kg.scratch_regs, true, key_r0, key_r3);
  kg.parser_name = h.program_name;
  kg.parser_release = h.version_text;
  kg.parser_date = h.build_date;
  emit_header();
  emit_info(h.option_words);
  select_section(kind_text);
  return true;
}

constexpr int rec_switch_dispatch = 191;

bool is_jump_record(int code) {
  return code == rec_jump_ge || code == rec_jump_gt || code == rec_jump_eq || code == rec_jump_lt ||
         code == rec_jump_le || code == rec_jump_ne;
}

// One statement's trees: read, narrowed, generated; the frame offset of its temporaries is
// given back afterwards.
// With -l the statement's last code node carries the current source range and the file it was
// read from (a header's inline function or an included body names its own file), so that the
// listing shows the source before the code it became.
void note_listing_range(CodeNode *before) {
  if (!kg.opt.l || !kg.insert || !kg.insert->last || kg.insert->last == before || !kg.stmt_first) return;
  kg.insert->last->list_first = kg.stmt_first;
  kg.insert->last->list_last = kg.stmt_last;
  kg.insert->last->list_file = current_list_file();
}

// The frame of a function grows as its nested blocks open, and whether a frame slot is in reach
// of an sp-relative load or store depends on the whole frame: its lowest offset is read from the
// body's frame records before any code is made (a copy of the reader walks ahead). A call whose
// result is a structure gets a temporary of the structure's size below the statement's frame
// (the tree reader makes it), which can reach far deeper than the few words kept in reserve for
// temporaries: those are counted here too, in the order the tree reader makes them. A malformed
// record ends the walk; the real pass meets it and reports it.
namespace {

int64_t structure_results(const ifile::ExpressionTree &tree, int index, int64_t offset, int64_t *lowest, int depth) {
  if (index < 0 || size_t(index) >= tree.nodes.size() || depth > ifile::max_tree_depth) return offset;
  const ifile::TreeNode &n = tree.at(index);
  offset = structure_results(tree, n.left, offset, lowest, depth + 1);
  if (n.op == op_cond) offset = structure_results(tree, n.middle, offset, lowest, depth + 1);
  if (n.op != op_leaf && has_binary_right(n.op)) offset = structure_results(tree, n.right, offset, lowest, depth + 1);
  if ((n.op == op_call || n.op == op_call_args) && (n.type.cls & 15) == tc_struct) {
    offset = (offset - int64_t(n.type.size)) & ~int64_t(3);
    *lowest = std::min(*lowest, offset);
  }
  return offset;
}

void scan_record(const Record &r, int64_t *current, int64_t *lowest) {
  if (r.code == rec_frame) {
    *current = r[0].as_i32();
    *lowest = std::min(*lowest, *current);
    return;
  }
  for (const ifile::Operand &o : r.operands)
    if (o.kind == ifile::Opnd::tree) structure_results(o.tree, o.tree.root, *current, lowest, 0);
}

}  // namespace

void prescan_frame() {
  int64_t lowest = 0, current = kg.frame_offset;
  if (kg.have_pending) scan_record(kg.pending, &current, &lowest);
  bool ended = kg.have_pending && (kg.pending.code == rec_function || kg.pending.code == rec_function_end);
  if (!ended) {
    try {
      ifile::Reader ahead = *kg.reader;
      Record r;
      while (ahead.next(&r) && r.code != rec_function && r.code != rec_function_end) scan_record(r, &current, &lowest);
    } catch (const ifile::IntermediateError &) {
    }
  }
  // kept well inside 32 bits, so that no frame arithmetic after overflows on a malformed size
  lowest = std::max<int64_t>(lowest, INT32_MIN / 2);
  if (lowest < kg.lowest_offset) note_frame_extent(int32_t(lowest));
}

CodeNode *last_node() { return kg.insert ? kg.insert->last : nullptr; }

void expression_statement(const Record &r) {
  int32_t frame = kg.frame_offset;
  expr_node *tree = read_tree(r[0].tree);
  if (kg.insert) {
    CodeNode *before = last_node();
    narrow_loads(tree, 0);
    gen_expression_statement(tree);
    note_listing_range(before);
  }
  free_statement_nodes();
  kg.frame_offset = frame;
}

void jump_statement(const Record &r) {
  int32_t frame = kg.frame_offset;
  expr_node *left = read_tree(r[1].tree);
  expr_node *right = read_tree(r[2].tree);
  if (kg.insert) {
    CodeNode *before = last_node();
    narrow_loads(left, 0);
    narrow_loads(right, 0);
    gen_jump_statement(r.code, int(r[0].value), left, right);
    note_listing_range(before);
  }
  free_statement_nodes();
  kg.frame_offset = frame;
}

void end_function() {
  report_reduced_set_missing();
  close_open_code();
  mark_reachable();
  list_source(kg.range_first, kg.range_last, kg.function_list_file);
  plan_prologue();
  layout_code();
  if (kg.far_jump_used && !prologue_saves_lr()) {
    replan_prologue();
    layout_code();
  }
  gen_prologue();
  flush_function();
  if (kg.debug_on && !kg.line_only)
    emit("%F%p:%l-%l;", {kg.debug_file, long(kg.last_range_line), long(kg.last_range_line)});
  if (!kg.opt.no) emit("FL:;");
  kg.in_function = false;
}

// Generates one function; returns the code that ended it (rec_function_end, rec_function with
// the record left in *rec, or 0 at the end of the unit).
int gen_function(Record *rec) {
  const Record &f = *rec;
  kg.function_name = name_form(f[0].symbol);
  kg.plain_name = f[0].symbol.name;
  kg.in_function = true;
  if (kg.opt.v) std::fprintf(stderr, "%s:\n", kg.plain_name.c_str());
  kg.fn_attributes = space_attributes(f[1].value);
  kg.struct_return = f[2].value != 0 || (f[0].symbol.flags & 0x87) == 0x86;
  kg.return_class = 0;
  reset_function_frame();
  reset_function_code();
  reg_lookup_reset();
  kg.first_line = kg.record_line;
  // The function's line range belongs to the file it starts in, not to whatever file its body
  // ended in.
  if (kg.opt.l) kg.function_list_file = current_list_file();
  start_function_code();
  kg.stmt_first = kg.stmt_last = 0;
  prescan_frame();

  Record r;
  for (;;) {
    int c = read_globals(true, &r);
    switch (c) {
      case rec_frame: note_frame(r[0].as_i32()); break;
      case rec_case_label:
      case rec_label:
        // After a label no parameter is taken from its argument register.
        kg.free_regs = reg_set_andnot(kg.free_regs, kg.arg_regs);
        define_label(r[0].value, r[1].value, r[1].has_flag ? r[1].flag : 0, c == rec_case_label);
        break;
      case rec_goto: add_jump(r[0].value); break;
      case rec_registers: note_registers(r[0].value, r[1].value, int(r[2].value)); break;
      case rec_return: add_return(); break;
      case rec_switch8:
      case rec_switch16:
      case rec_switch32: start_switch(r[0].value); break;
      case rec_switch_dispatch: gen_switch_table(); break;
      case rec_expr: expression_statement(r); break;
      case rec_switch_end: end_switch(); break;
      case rec_source_range:
        kg.last_range_line = r[0].value;
        kg.stmt_first = r[0].value;
        kg.stmt_last = r[2].value;
        if (kg.debug_on && kg.insert) emit_line_info(r[0].value, int(r[1].value), r[2].value, int(r[3].value));
        break;
      case rec_asm_text:
        if (kg.insert) {
          CodeNode *before = last_node();
          gen_asm_statement(r[0].text.c_str());
          note_listing_range(before);
        }
        break;
      case rec_ignored1:
      case rec_ignored2: break;
      case rec_local: add_parameter(r[0].type.cls, r[1].as_i32(), int(r[2].value)); break;
      case rec_locals_end: end_parameters(r[0].value); break;
      case rec_function:
      case rec_function_end:
      case 0:
        end_function();
        if (c == rec_function) *rec = std::move(r);  // the next function starts right here
        return c;
      default:
        if (is_jump_record(c)) {
          jump_statement(r);
          break;
        }
        panic("BAD INPUT");
    }
  }
}

void end_of_output() {
  for (int kind : {kind_data, kind_const, kind_bss})
    if (kg.used_kinds & unsigned(kind)) {
      select_section(kind);
      emit(" align %u;", {4});
    }
  if (kg.debug_on) emit_space_coding(nullptr);
  emit_end();
}

// The error file is kept and named when errors were reported, else removed.
int end_run() {
  kg.error_stream = nullptr;
  return run_report().finish(kg.error_seen ? 1 : 0);
}

bool write_output() {
  if (kg.opt.output) return stage_output(kg.opt.output, kg.out) == OutputStatus::ok;
  bool ok = std::fwrite(kg.out.data(), 1, kg.out.size(), stdout) == kg.out.size();
  return (std::fflush(stdout) == 0) && ok && !std::ferror(stdout);
}

}  // namespace

int kygen_main(int argc, char **argv) {
  platform::catch_interrupt();
  version_text = "V4.2.1";
  build_date = "30 Jan 2013";
  GenOptions &o = kg.opt;
  parse_options(&argc, &argv, "CORTEX-M Code Generator", "file",
                {
                    {"a     optimize _asm code", &o.a},
                    {"bss   do not use bss", &o.bss},
                    {"dl#   output line information", &o.dl},
                    {"+e*    error file name", &o.error_file},
                    {"f     full listing display", &o.f},
                    {"ge    eclipse error messages", &o.ge},
                    {"l     output listing", &o.l},
                    {"na    do not xdef alias names", &o.na},
                    {"<nc    do not perform cse", &o.nc},
                    {"no    do not use optimizer", &o.no},
                    {"<nr    no enhanced reg alloc", &o.nr},
                    {"o*    output filename", &o.output},
                    {"sf    split function sections", &o.sf},
                    {"v     verbose", &o.v},
                });
  kg.m0_mode = Gen::kM0Target;
  kg.cm_mode = 1;
  setup_sections();
  setup_class_tables(false);
  if (argc < 1) {
    std::fputs("missing input file\n", stderr);
    return 1;
  }
  check_operands(argc, argv, 1);
  const char *input_name = argv[0];
  kg.input_name = input_name;
  // The output is reserved before anything is read: a run that fails leaves no file of its name,
  // and the error file may not name it.
  defer_outputs();
  note_input_file(input_name);
  if (o.output) {
    OutputStatus status = reserve_output(o.output);
    if (status == OutputStatus::cant_create) {
      std::fprintf(stderr, "can't create output file %s\n", o.output);
      return 1;
    }
    if (status != OutputStatus::ok) {
      std::fprintf(stderr, "%s\n", output_failure_text(status, o.output).c_str());
      return 1;
    }
  }
  if (!read_whole_file(input_name, &kg.input)) {
    std::fprintf(stderr, "can't open input file %s\n", input_name);
    return 1;
  }
  if (o.error_file) {
    // Checked like an output: it never replaces the input.
    OutputStatus status = run_report().open_error_file(o.error_file);
    if (status == OutputStatus::cant_create) {
      std::fprintf(stderr, "can't create error file %s\n", o.error_file);
      return 1;
    }
    if (status != OutputStatus::ok) {
      std::fprintf(stderr, "%s\n", output_failure_text(status, o.error_file).c_str());
      return 1;
    }
    kg.error_stream = run_report().stream();
  }
  kg.reader = std::make_unique<Reader>(kg.input);
  try {
    if (!read_header(input_name)) return end_run();
    Record r;
    int c = read_globals(false, &r);
    while (c > 0) {
      if (c != rec_function) panic("NO FUNC");
      c = gen_function(&r);
      if (c == rec_function_end) c = read_globals(false, &r);
    }
  } catch (const IntermediateError &e) {
    panic(e.tag());
  }
  // A run that reported an error leaves no output: the next pass must never take a unit whose
  // code is wrong or incomplete (code written for 4-byte pointers over a unit that keeps them in
  // 2 bytes is wrong throughout) for a good one.
  if (kg.error_seen) return end_run();
  end_of_output();
  if (!write_output()) {
    if (o.output) std::fprintf(stderr, "can't create output file %s\n", o.output);
    panic("can't write!");
  }
  return end_run();
}
