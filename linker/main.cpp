// kylink driver: options, search list, error file, then the passes in their fixed order.
#include <cstdio>
#include <cstdlib>

#include "linker/linker.h"
#include "platform/platform.h"

using namespace kylink;

namespace {

// A failed pass ends the run: the error file is kept and named, no output is left.
int fail_run(Linker &lk) {
  lk.error_file = nullptr;
  lk.error_stream = stderr;
  return run_report().finish(1);
}

// After the passes succeeded an error file has nothing to tell: it is removed. False when its
// name turned out to be an input (an object named in the command file).
bool drop_error_file(Linker &lk) {
  if (!lk.error_file) return true;
  lk.error_file = nullptr;
  lk.error_stream = stderr;
  return run_report().close_error_file(false, false) == OutputStatus::ok;
}

// The linked file and the map are checked now, before anything is read or linked; both are put
// in place together at the end of a run that succeeded.
bool reserve_outputs(Linker &lk) {
  const LinkOptions &o = lk.opt;
  struct Named {
    const char *path;
    const char *cant_create;
  } outputs[] = {{o.output_file, "can't create %s\n"}, {o.map_file, "can't create map file %s\n"}};
  for (const Named &n : outputs) {
    if (!n.path) continue;
    OutputStatus status = reserve_output(n.path);
    if (status == OutputStatus::ok) continue;
    print_diagnostic_prefix(lk, nullptr);
    if (status == OutputStatus::cant_create)
      std::fprintf(lk.error_stream, n.cant_create, n.path);
    else
      std::fprintf(lk.error_stream, "%s\n", output_failure_text(status, n.path).c_str());
    return false;
  }
  return true;
}

int kylink_main(int argc, char **argv) {
  // The link's state lives until the process ends: the system takes its memory back at once,
  // where freeing it object by object costs a good part of a link's time.
  static Linker *const state = new Linker;
  Linker &lk = *state;
  platform::catch_interrupt();
  version_text = "V4.9.5";
  build_date = "06 Dec 2012";

  LinkOptions &o = lk.opt;
  parse_options(&argc, &argv, "Linker", "file",
                {{"bs# bank size", &o.bs},
                 {"<cd check dcall", &o.cd},
                 {"<ck# checksum type", &o.ck},
                 {"e*  error file name", &o.error_file},
                 {"ge  eclipse error messages", &o.ge},
                 {"l*> library path", &o.lib_paths},
                 {"m*  map file name", &o.map_file},
                 {"o*  output file name", &o.output_file},
                 {"p   phys addr in map", &o.p},
                 {"sa  sort symbols by address", &o.sa},
                 {"si  suppress .info. segment", &o.si},
                 {"sl  output local symbols", &o.sl},
                 {"u#  display unused symbols", &o.u},
                 {"v   verbose", &o.v}});

  if (argc < 1) {
    print_diagnostic_prefix(lk, nullptr);
    std::fputs("missing command file\n", lk.error_stream);
    return 1;
  }
  lk.command_file = argv[0];
  for (int i = 1; i < argc; ++i) lk.operands.emplace_back(argv[i]);
  if (!o.output_file || !*o.output_file) {
    print_diagnostic_prefix(lk, nullptr);
    std::fputs("missing output file\n", lk.error_stream);
    return 1;
  }

  build_search_list(lk, platform::executable_path());

  // The command file and the files named beside it are inputs before any output is opened.
  defer_outputs();
  note_input_file(lk.command_file.c_str());
  for (const std::string &operand : lk.operands) note_input_file(operand.c_str());
  if (!reserve_outputs(lk)) return 1;

  run_report().file_head = [&lk](const char *) { return diagnostic_prefix(lk, nullptr); };
  if (o.error_file) {
    OutputStatus status = run_report().open_error_file(o.error_file);
    lk.error_file = run_report().error_file() ? run_report().stream() : nullptr;
    if (!lk.error_file) {
      print_diagnostic_prefix(lk, nullptr);
      if (status == OutputStatus::cant_create)
        std::fprintf(lk.error_stream, "can't open error file %s\n", o.error_file);
      else
        std::fprintf(lk.error_stream, "%s\n", output_failure_text(status, o.error_file).c_str());
      return 1;
    }
    lk.error_stream = lk.error_file;
  }

  // A shift is a count of address bits: outside 0..31 it would shift by more than the word.
  if (o.bs < -1 || o.bs > 31) {
    report_error(lk, nullptr, "invalid bank size %d\n", o.bs);
    return fail_run(lk);
  }
  lk.bank_shift = o.bs < 0 ? 0 : o.bs;
  lk.zero_bank = o.bs == 0;

  if (const char *error = read_command_file(lk.command_file.c_str(), &lk.command_words)) {
    report_error(lk, nullptr, "%s\n", error);
    return fail_run(lk);
  }

  if (!interpret_link_commands(lk)) return fail_run(lk);
  if (!remove_unreferenced_sections(lk)) return fail_run(lk);
  if (!place_segments(lk)) return fail_run(lk);
  if (!resolve_symbols(lk)) return fail_run(lk);
  if (!relocate_all(lk)) return fail_run(lk);
  if (!place_init_images(lk)) return fail_run(lk);
  // From here on messages go to standard error.
  if (!drop_error_file(lk)) return run_report().finish(1);
  if (lk.facts->thumb && !fix_vector_checksum(lk)) return run_report().finish(1);
  if (lk.ckdesc_symbol && !compute_checksums(lk)) return run_report().finish(1);
  if (!write_output(lk)) return run_report().finish(1);
  if (o.u) report_unused_symbols(lk, stdout);
  if (o.map_file && !write_map(lk)) return run_report().finish(1);
  return run_report().finish(0);
}

}  // namespace

int main(int argc, char **argv) { return run_program(argc, argv, kylink_main); }
