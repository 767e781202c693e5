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
    "Tells for each BMP file whether swatchgrid and specplot accept it, why not,\n"
    "and what each of them would make of it.\n";

}  // namespace

int run_bmpcheck(int argc, char** argv, std::FILE* out) {
  bool json = false;
  int first = 1;
  for (; first < argc; ++first) {
    const char* arg = argv[first];
    if (std::strcmp(arg, "--") == 0) {
      ++first;
      break;
    }
    if (arg[0] != '-' || arg[1] == '\0') break;  // a path; "-" is one too
    if (std::strcmp(arg, "--json") == 0) {
      json = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::fputs(kUsage, out);
      return kStatusAccepted;
    } else if (std::strcmp(arg, "--version") == 0) {
      std::fputs("bmpcheck " BMPIO_VERSION_STRING "\n", out);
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
  for (int i = first; i < argc; ++i) {
    examine_file(argv[i], &report);
    if (!accepted(report)) status = kStatusRefused;
    const std::string text = json ? json_report(argv[i], report) : human_report(argv[i], report);
    std::fwrite(text.data(), 1, text.size(), out);
  }
  std::fflush(out);
  return status;
}

}  // namespace bmpcheck
