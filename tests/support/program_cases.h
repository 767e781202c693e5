// Shared pieces of the two programs' failure tables.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "bmp_builder.h"

namespace bmptest {

// One run that must fail: its input (written as "in.bmp" when write_input is
// set), the arguments and the expected status. Nothing may appear in the folder.
struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  bool write_input;
  Bytes input;
  int status;
};
inline void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Runs entry on the case in a fresh folder and checks the status and that the
// folder holds afterwards exactly what it held before the run.
void expect_failure_without_output(int (*entry)(int, char**), const char* program,
                                   const FailureCase& c);

// A 54-byte header with both size fields 0, which the probe accepts for any
// width and height.
Bytes header_only(std::int32_t width, std::int32_t height, unsigned bits);
// A file that is no BMP at all.
Bytes text_file();
// A complete 24-bit file whose header is refused (planes 2).
Bytes refused_header();
// The first n bytes of a file.
Bytes cut(Bytes bytes, std::size_t n);

// Runs run() in a child process under a file-size limit of limit bytes
// (SIGXFSZ ignored, as the programs do) and returns the child's exit status:
// run()'s result in its low 8 bits, 100 when the limit could not be set, -1
// when the child did not exit normally.
int exit_under_size_limit(unsigned long long limit, int (*run)(void* context), void* context);
template <typename Run>
int exit_under_size_limit(unsigned long long limit, Run run) {
  return exit_under_size_limit(limit, [](void* c) { return (*static_cast<Run*>(c))(); }, &run);
}

// A run of a program that writes its report to a stream: its status and what
// it wrote there.
struct CapturedRun {
  int status;
  std::string text;
};
// Runs run(argc, argv, out) with argv the program's name and args, out a
// stream in memory.
CapturedRun run_captured(int (*run)(int, char**, std::FILE*), const char* program,
                         const std::vector<std::string>& args);

}  // namespace bmptest
