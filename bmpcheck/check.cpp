/*
 * Examines a file or a block of memory into a fresh FileReport, then returns the JSON text made
 * from it, less its final newline.
 */
#include "bmpcheck/check.h"

#include "bmpcheck/examine.h"
#include "bmpcheck/report.h"

namespace bmpio {
namespace {

std::string without_newline(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

std::string check(const char* path) {
  bmpcheck::FileReport report;
  bmpcheck::examine_file(path, &report);
  return without_newline(bmpcheck::json_report(path, report));
}

// With "-" as the path, the examination records no output names and asks no folder about writing.
std::string check(std::span<const std::uint8_t> bytes) { return check(bytes, "-"); }

std::string check(std::span<const std::uint8_t> bytes, const char* path) {
  bmpcheck::FileReport report;
  bmpcheck::examine_bytes(bytes, path, &report);
  return without_newline(bmpcheck::json_report(path, report));
}

}  // namespace bmpio
