// Timings of fft_2d on square and elongated canvases, and of plan creation.
// Each transform benchmark first checks its result: the zero-frequency
// coefficient must be the sum of the samples and the input must be left
// unchanged.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "specplot/fft2d.h"
#include "specplot/fft_plan.h"

namespace {

using specplot::CFloat;
using specplot::FftPlan;

// A canvas like the program's: bytes times 2^-8 under the checkerboard.
void fill_canvas(CFloat* samples, std::uint32_t height, std::uint32_t width) {
  std::uint32_t state = 12345;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const float v = static_cast<float>(state >> 24) * 0.00390625f;
      samples[std::size_t{y} * width + x] = {(x + y) % 2 ? -v : v, 0.0f};
    }
  }
}

void BM_fft_2d(benchmark::State& state) {
  const auto log2_height = static_cast<std::uint32_t>(state.range(0));
  const auto log2_width = static_cast<std::uint32_t>(state.range(1));
  const specplot::FftPlanHandle height_plan = specplot::make_fft_plan(log2_height);
  const specplot::FftPlanHandle width_plan = specplot::make_fft_plan(log2_width);
  const std::size_t area = std::size_t{1} << (log2_height + log2_width);
  std::unique_ptr<CFloat[]> spatial(new (std::nothrow) CFloat[area]);
  std::unique_ptr<CFloat[]> spectrum(new (std::nothrow) CFloat[area]);
  std::unique_ptr<CFloat[]> copy(new (std::nothrow) CFloat[area]);
  if (!height_plan || !width_plan || !spatial || !spectrum || !copy) {
    state.SkipWithError("out of memory");
    return;
  }
  const std::uint32_t height = height_plan->length;
  const std::uint32_t width = width_plan->length;
  fill_canvas(spatial.get(), height, width);
  std::memcpy(copy.get(), spatial.get(), area * sizeof(CFloat));

  // Verify once (this run also warms the caches and the tables).
  specplot::fft_2d(spatial.get(), spectrum.get(), *height_plan, *width_plan);
  double sum = 0;
  for (std::size_t i = 0; i < area; ++i) sum += spatial[i].re;
  if (std::fabs(spectrum[0].re - sum) > 1e-4 * (std::fabs(sum) + 1.0) ||
      std::memcmp(copy.get(), spatial.get(), area * sizeof(CFloat)) != 0) {
    state.SkipWithError("wrong transform");
    return;
  }

  for (auto _ : state) {
    specplot::fft_2d(spatial.get(), spectrum.get(), *height_plan, *width_plan);
    benchmark::DoNotOptimize(spectrum.get());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(area));
  state.counters["height"] = height;
  state.counters["width"] = width;
}
BENCHMARK(BM_fft_2d)
    ->ArgNames({"log2_h", "log2_w"})
    ->Args({9, 9})
    ->Args({10, 10})
    ->Args({11, 11})
    ->Args({12, 12})
    ->Args({8, 12})
    ->Args({12, 8})
    ->Args({0, 20})
    ->Args({20, 0})
    ->Unit(benchmark::kMillisecond);

void BM_create_fft_plan(benchmark::State& state) {
  const auto log2_length = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    const specplot::FftPlanHandle plan = specplot::make_fft_plan(log2_length);
    benchmark::DoNotOptimize(plan.get());
    if (!plan) {
      state.SkipWithError("out of memory");
      return;
    }
  }
}
BENCHMARK(BM_create_fft_plan)->Arg(9)->Arg(10)->Arg(11)->Arg(12)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
