// Timings of swatchgrid's stages and of whole runs. Pictures of 4000 x 3000
// pixels (12 megapixels) are generated once at start-up: one of exactly 200
// colours and one of several hundred thousand. Each benchmark checks its
// result before timing: the census count, the quantised palette against a
// plain computation of the same two-level split, every chart byte, and that
// every file written passes our probe.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bmp_builder.h"
#include "quantise_oracle.h"
#include "bmpio/naming.h"
#include "bmpio/writer.h"
#include "swatchgrid/census.h"
#include "swatchgrid/chart.h"
#include "swatchgrid/entry.h"
#include "swatchgrid/quantise.h"
#include "swatchgrid/detail/quantise.h"

namespace {

using bench::Bytes;
using bench::Values;

constexpr std::uint32_t kWidth = 4000;
constexpr std::uint32_t kHeight = 3000;
constexpr std::uint32_t kFewColours = 200;

struct Picture {
  std::string name;
  Bytes rgb;         // the RgbImage a load produces
  std::string path;  // the same pixels as a 24-bit file
};

Picture& few() {
  static Picture p;
  return p;
}
Picture& many() {
  static Picture p;
  return p;
}

void generate(Picture& p, const std::string& name, const Values& colours) {
  p.name = name;
  p.rgb.resize(3 * colours.size());
  for (std::size_t i = 0; i < colours.size(); ++i) {
    p.rgb[3 * i] = static_cast<std::uint8_t>(colours[i]);
    p.rgb[3 * i + 1] = static_cast<std::uint8_t>(colours[i] >> 8);
    p.rgb[3 * i + 2] = static_cast<std::uint8_t>(colours[i] >> 16);
  }
  p.path = bench::write_scratch(
      name + ".bmp", bmptest::build_bmp(bmptest::canonical_header(kWidth, kHeight, 24), {},
                                        bmptest::pack_pixels(24, kWidth, kHeight, colours)));
}

// The working storage the stages are given: one census (2 MiB), one palette,
// one chart, owned here as a run owns its own.
swatchgrid::ColourCensus& census() {
  static const std::unique_ptr<swatchgrid::ColourCensus> c =
      std::make_unique<swatchgrid::ColourCensus>();
  return *c;
}
std::uint8_t palette[1024];
std::uint8_t chart[swatchgrid::kChartBytes];

void set_pixel_rate(benchmark::State& state) {
  state.counters["pixels"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight,
                         benchmark::Counter::kIsRate);
}

void BM_census_few(benchmark::State& state) {
  const std::uint8_t* rgb = few().rgb.data();
  bench::check(swatchgrid::take_colour_census(census(), rgb, kHeight, kWidth) == kFewColours,
               "census of the 200-colour picture");
  for (auto _ : state) {
    benchmark::DoNotOptimize(swatchgrid::take_colour_census(census(), rgb, kHeight, kWidth));
  }
  set_pixel_rate(state);
}

// Stops after the first few hundred pixels; the time is mostly the clearing
// of the 2 MiB bitmap.
void BM_census_many(benchmark::State& state) {
  const std::uint8_t* rgb = many().rgb.data();
  const std::uint32_t count = swatchgrid::take_colour_census(census(), rgb, kHeight, kWidth);
  bench::check(count >= 257 && count <= 260, "census of the many-colour picture: " +
                                                 std::to_string(count) + ", want 257 to 260");
  for (auto _ : state) {
    benchmark::DoNotOptimize(swatchgrid::take_colour_census(census(), rgb, kHeight, kWidth));
  }
}

void BM_build_quantised_palette(benchmark::State& state) {
  const std::uint8_t* rgb = many().rgb.data();
  static const auto want = bmptest::quantise_oracle(rgb, std::size_t{kWidth} * kHeight);
  swatchgrid::build_quantised_palette(rgb, kHeight, kWidth, palette);
  bench::check(std::memcmp(palette, want.data(), want.size()) == 0,
               "quantised palette differs from the plain computation");
  state.SetLabel(std::to_string(swatchgrid::quantise_lane_count()) + " pixels per register");
  for (auto _ : state) {
    swatchgrid::build_quantised_palette(rgb, kHeight, kWidth, palette);
    benchmark::ClobberMemory();
  }
  set_pixel_rate(state);
}

// The byte a renderer must store at (row, column) for the chart of a depth.
std::uint8_t chart_byte(int depth, int row, int column) {
  switch (depth) {
    case 1: return ((row / 128) ^ (column / 128)) ? 0xFF : 0x00;
    case 4: return static_cast<std::uint8_t>(17 * (4 * (row / 64) + column / 64));
    default: return static_cast<std::uint8_t>(16 * (row / 16) + column / 16);
  }
}

void render(int depth) {
  switch (depth) {
    case 1: swatchgrid::render_chart_1bit(chart); break;
    case 4: swatchgrid::render_chart_4bit(chart); break;
    default: swatchgrid::render_chart_8bit(chart); break;
  }
}

void check_chart(int depth) {
  std::memset(chart, 0x5A, sizeof chart);
  render(depth);
  for (int row = 0; row < 256; ++row) {
    for (int column = 0; column < 256; ++column) {
      if (chart[256 * row + column] != chart_byte(depth, row, column)) {
        bench::fail("chart at depth " + std::to_string(depth) + ": wrong byte at row " +
                    std::to_string(row) + ", column " + std::to_string(column));
      }
    }
  }
}

void BM_render_chart(benchmark::State& state) {
  const auto depth = static_cast<int>(state.range(0));
  check_chart(depth);
  for (auto _ : state) {
    render(depth);
    benchmark::ClobberMemory();
  }
}

// write_bmp of a chart into the scratch folder, replacing the file each time.
void BM_write_bmp(benchmark::State& state) {
  const auto depth = static_cast<std::uint32_t>(state.range(0));
  const std::string input = bench::scratch_path("chart.bmp");
  char name[bmpio::kOutputNameSize];
  bench::check(bmpio::make_output_name(input.c_str(), bmpio::kPaletteSuffix, name) == 1,
               "no output name for " + input);
  const std::string output = name;
  check_chart(static_cast<int>(depth));
  std::memset(palette, 0x33, sizeof palette);
  bench::check(bmpio::write_bmp(name, chart, 256, 256, depth, palette) == 1, "write_bmp failed");
  bench::check_probed(output, 256, 256, depth);
  const std::uint64_t size = bmptest::read_file(output).size();
  const std::uint64_t want = depth == 1 ? 8254 : depth == 4 ? 32886 : 66614;
  bench::check(size == want, "chart file of " + std::to_string(size) + " bytes, want " +
                                 std::to_string(want));
  for (auto _ : state) {
    benchmark::DoNotOptimize(bmpio::write_bmp(name, chart, 256, 256, depth, palette));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(want));
}

// The whole program on a 24-bit file: name, probe, allocation, load,
// classification (and quantisation), chart, write.
void BM_run_swatchgrid(benchmark::State& state, Picture* p) {
  const std::string output = bench::scratch_path(p->name + " Palette.bmp");
  std::filesystem::remove(output);
  bench::check(bmptest::run_program(swatchgrid::run_swatchgrid, {p->path}) ==
                   swatchgrid::kStatusCharted,
               p->name + ": swatchgrid did not chart the picture");
  bench::check_probed(output, 256, 256, 8);
  for (auto _ : state) {
    benchmark::DoNotOptimize(bmptest::run_program(swatchgrid::run_swatchgrid, {p->path}));
  }
  set_pixel_rate(state);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  generate(few(), "few", bench::few_colours(kWidth, kHeight, kFewColours));
  generate(many(), "many", bench::colour_scene(kWidth, kHeight, 7));

  benchmark::RegisterBenchmark("take_colour_census/few_colours_full_scan", BM_census_few)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("take_colour_census/many_colours_early_stop", BM_census_many)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("build_quantised_palette/12MP", BM_build_quantised_palette)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("render_chart", BM_render_chart)
      ->ArgName("depth")->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("write_bmp/chart", BM_write_bmp)
      ->ArgName("depth")->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("run_swatchgrid/4000x3000_24bit_200_colours", BM_run_swatchgrid,
                               &few())
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("run_swatchgrid/4000x3000_24bit_many_colours", BM_run_swatchgrid,
                               &many())
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
