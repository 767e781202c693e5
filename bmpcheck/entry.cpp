/*
 * Turns a command line into one report per file and a single exit status. Options are read first,
 * up to the first path or "--"; help, version and an unknown option end the run there, before a
 * file is examined. Each remaining argument is then examined into one shared FileReport, judged by
 * predicted_to_succeed and written out as JSON or as text for people before the next one starts.
 */
#include "bmpcheck/entry.h"

#include <cstring>
#include <string>

#include "bmpcheck/examine.h"
#include "bmpcheck/report.h"
#include "bmpio/version.h"

namespace bmpcheck {
namespace {

constexpr const char* kUsage =
    "usage: bmpcheck [--json] [--] FILE...\n"
    "       bmpcheck --version | -h | --help\n"
    "Tells for each BMP file whether swatchgrid and specplot accept it, why not,\n"
    "what each of them would make of it, and how to convert a file they refuse.\n"
    "A FILE of - is standard input. Exit status: 0 when both programs are predicted\n"
    "to chart every file, 1 when any file is refused or a program would fail, 2 for\n"
    "a usage error. Both outputs of a file f, made only when both programs are\n"
    "predicted to chart it (swatchgrid's success is status 255):\n"
    "  bmpcheck f && { swatchgrid f; [ $? -eq 255 ]; } && specplot f\n";

}  // namespace

int run_bmpcheck(int argc, char** argv, std::FILE* out) {
  bool json = false;
  int first = 1;
  // Options count only before the first path: in `a.bmp --json` the second word is examined as a
  // file.
  for (; first < argc; ++first) {
    const char* arg = argv[first];
    if (std::strcmp(arg, "--") == 0) {
      // The break skips the loop's own increment, so "--" is stepped over here; `-- -a.bmp` then
      // examines -a.bmp.
      ++first;
      break;
    }
    if (arg[0] != '-' || arg[1] == '\0') break;  // a path; "-" is standard input
    if (std::strcmp(arg, "--json") == 0) {
      json = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::fputs(kUsage, out);
      return kStatusAccepted;
    } else if (std::strcmp(arg, "--version") == 0) {
      std::fprintf(out, "bmpcheck %s\n", BMPIO_VERSION_STRING);
      return kStatusAccepted;
    } else {
      std::fprintf(stderr, "bmpcheck: unknown option %s\n%s", arg, kUsage);
      return kStatusUsage;
    }
  }
  if (first >= argc) {
    std::fputs(kUsage, stderr);
    return kStatusUsage;
  }
  int status = kStatusAccepted;
  FileReport report;
  bool stdin_read = false;
  for (int i = first; i < argc; ++i) {
    if (std::strcmp(argv[i], "-") == 0) {
      // Standard input holds one file: a second "-" finds it empty.
      if (stdin_read) {
        report = FileReport{};
        examine_bytes({}, "-", &report);
      } else {
        examine_stream(stdin, "-", &report);
      }
      stdin_read = true;
    } else {
      examine_file(argv[i], &report);
    }
    // The status is never set back, so one failing file decides the result whatever follows it.
    if (!predicted_to_succeed(report)) status = kStatusRefused;
    const std::string text = json ? json_report(argv[i], report) : human_report(argv[i], report);
    std::fwrite(text.data(), 1, text.size(), out);
  }
  std::fflush(out);
  return status;
}

}  // namespace bmpcheck
