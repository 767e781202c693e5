// bmpcheck's examination of an arbitrary input file: its verdict is the
// probe's, its text is well formed, and on pictures small enough to run it
// predicts both programs' statuses exactly.
#include <cstdint>
#include <string>
#include <vector>

#include "bmpcheck/examine.h"
#include "bmpcheck/report.h"
#include "fuzz/fuzz_common.h"
#include "specplot/entry.h"
#include "swatchgrid/entry.h"

namespace {

int run(int (*entry)(int, char**), const char* name, const std::string& input) {
  std::vector<std::string> args = {name, input};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return entry(2, argv.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = bmpfuzz::write_input(data, size, "in.bmp");
  const bmpfuzz::ProbeResult p = bmpfuzz::probe_path(input);
  const bool positive = p.width > 0 && p.height > 0;
  const std::uint64_t pixels =
      positive ? static_cast<std::uint64_t>(p.width) * static_cast<std::uint64_t>(p.height) : 0;
  // Large pictures are decoded by the examination itself: skipped for speed.
  if (p.accepted && pixels > bmpfuzz::kLoaderPixelLimit) return 0;

  bmpcheck::FileReport r;
  bmpcheck::examine_file(input.c_str(), &r);
  FUZZ_CHECK(bmpcheck::accepted(r) == (p.accepted == 1));
  const std::string json = bmpcheck::json_report(input.c_str(), r);
  FUZZ_CHECK(json.find('\n') == json.size() - 1);
  FUZZ_CHECK(!bmpcheck::human_report(input.c_str(), r).empty());
  if (!p.accepted || pixels > bmpfuzz::kProgramPixelLimit) return 0;

  const int swatchgrid_status = run(swatchgrid::run_swatchgrid, "swatchgrid", input) & 0xFF;
  const int specplot_status = run(specplot::run_specplot, "specplot", input);
  bmpfuzz::remove_file(bmpfuzz::work_dir() + "/in Palette.bmp");
  bmpfuzz::remove_file(bmpfuzz::work_dir() + "/in Frequency.bmp");
  FUZZ_CHECK(swatchgrid_status == r.swatchgrid_status);
  FUZZ_CHECK(specplot_status == r.specplot_status);
  return 0;
}
