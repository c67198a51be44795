// Parses small units through kyparse's driver steps and checks the listing of one function
// after the function-level walk: shared by the statement, loop and inline unit tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "parser/driver.h"
#include "parser/front.h"
#include "parser/statements.h"

namespace {

std::map<std::string, std::string> *listings;

bool capture(Front &f, FunctionState &fn) {
  (*listings)[fn.function->name->text] = dump_function(f, fn);
  return true;  // inspected only, never written
}

std::string temp_dir() {
  static std::string dir;
  if (dir.empty()) {
    char pattern[] = "/tmp/parser_listing.XXXXXX";
    dir = mkdtemp(pattern);
  }
  return dir;
}

struct Parsed {
  std::map<std::string, std::string> functions;
  std::string messages;
  int errors = 0;
};

// Runs the parser's steps on `source`; the driver state stays alive to the end of the process
// as in the program (search paths point into it).
Parsed parse(const std::string &source, std::vector<std::string> options = {"-m", "0x3030", "-rr", "-ns"}) {
  static int counter = 0;
  static auto *keep = new std::vector<std::unique_ptr<ParserState>>;
  std::string base = temp_dir() + "/unit" + std::to_string(++counter);
  std::ofstream(base + ".c") << source;
  std::vector<std::string> args = {"kyparse"};
  for (auto &o : options) args.push_back(o);
  args.push_back("-o");
  args.push_back(base + ".out");
  args.push_back(base + ".c");
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto ps = std::make_unique<ParserState>();
  Parsed run;
  listings = &run.functions;
  function_walked_hook = capture;
  EXPECT_TRUE(parse_command_line(*ps, int(args.size()), argv.data()));
  apply_output_implications(*ps);
  FILE *diag = std::tmpfile();
  ps->diagnostics = diag;
  apply_option_implications(*ps);
  build_search_list(*ps);
  EXPECT_TRUE(open_inputs(*ps));
  front_start(*ps);
  parse_translation_unit(*ps->front);
  std::fflush(diag);
  std::rewind(diag);
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, diag)) run.messages += buffer;
  std::fclose(diag);
  ps->diagnostics = stderr;
  run.errors = ps->error_count;
  function_walked_hook = nullptr;
  keep->push_back(std::move(ps));
  return run;
}

// One function's listing must hold every `present` text and none of the `absent` ones. The
// flow analysis of locals is off (-ns) unless a case's options leave it out.
struct ListingCase {
  const char *what;
  const char *source;
  const char *function;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

void check_listing(const ListingCase &c, std::vector<std::string> options = {"-m", "0x3030", "-rr", "-ns"}) {
  SCOPED_TRACE(c.what);
  Parsed r = parse(c.source, options);
  EXPECT_EQ(r.errors, 0) << r.messages;
  auto it = r.functions.find(c.function);
  ASSERT_NE(it, r.functions.end()) << r.messages;
  const std::string &text = it->second;
  for (const std::string &p : c.present) EXPECT_NE(text.find(p), std::string::npos) << p << "\n" << text;
  for (const std::string &a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a << "\n" << text;
}

}  // namespace
