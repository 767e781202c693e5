// Timings of fft_2d on square and elongated canvases, and of plan creation.
// Each transform benchmark first checks its result: the zero-frequency
// coefficient must be the sum of the samples and the input must be left
// unchanged. Where FFTW is found, fft_2d is also timed against FFTW's
// single-precision 2-D plan (FFTW_MEASURE, execution only) on the same
// canvas, the two run in turn so that both see the same machine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "bmpio/memory.h"
#include "specplot/fft2d.h"
#include "specplot/fft_plan.h"

#if BENCH_WITH_FFTW
#include <fftw3.h>
#endif

namespace {

using specplot::CFloat;
using specplot::FftPlan;

// The sample arrays, ours and FFTW's alike, come from the library's block
// helper, so they are placed exactly as the program places its large
// buffers: on a 2 MiB boundary, offered for transparent huge pages.
using Samples = bmpio::Block<CFloat>;

Samples allocate_samples(std::size_t count) { return bmpio::request_block<CFloat>(count); }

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
  Samples spatial = allocate_samples(area);
  Samples spectrum = allocate_samples(area);
  Samples copy = allocate_samples(area);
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

#if BENCH_WITH_FFTW
// FFTW's plan, destroyed on every path out.
struct FftwPlanDestroy {
  void operator()(fftwf_plan_s* p) const { fftwf_destroy_plan(p); }
};

// Counters: ours_ms and fftw_ms, the mean time of one execution each, and
// ratio = ours / fftw (below 1: fft_2d is faster).
void BM_fft_2d_vs_fftw(benchmark::State& state) {
  const auto log2_side = static_cast<std::uint32_t>(state.range(0));
  const specplot::FftPlanHandle height_plan = specplot::make_fft_plan(log2_side);
  const specplot::FftPlanHandle width_plan = specplot::make_fft_plan(log2_side);
  const std::size_t area = std::size_t{1} << (2 * log2_side);
  const int side = 1 << log2_side;
  Samples spatial = allocate_samples(area);
  Samples spectrum = allocate_samples(area);
  // fftwf_complex is float[2], laid out as CFloat.
  static_assert(sizeof(fftwf_complex) == sizeof(CFloat));
  Samples in_block = allocate_samples(area);
  Samples out_block = allocate_samples(area);
  auto* in = reinterpret_cast<fftwf_complex*>(in_block.get());
  auto* out = reinterpret_cast<fftwf_complex*>(out_block.get());
  if (!height_plan || !width_plan || !spatial || !spectrum || !in_block || !out_block) {
    state.SkipWithError("out of memory");
    return;
  }
  // FFTW_MEASURE overwrites the arrays while planning: fill them after.
  std::unique_ptr<fftwf_plan_s, FftwPlanDestroy> plan(fftwf_plan_dft_2d(
      side, side, in, out, FFTW_FORWARD, FFTW_MEASURE));
  if (!plan) {
    state.SkipWithError("no FFTW plan");
    return;
  }
  fill_canvas(spatial.get(), side, side);
  std::memcpy(in, spatial.get(), area * sizeof(CFloat));

  // Both transforms are unscaled and forward: the results must agree to
  // within rounding (a relative error far below that of a wrong index).
  specplot::fft_2d(spatial.get(), spectrum.get(), *height_plan, *width_plan);
  fftwf_execute(plan.get());
  double error = 0;
  double norm = 0;
  for (std::size_t i = 0; i < area; ++i) {
    const double dr = double{spectrum[i].re} - out[i][0];
    const double di = double{spectrum[i].im} - out[i][1];
    error += dr * dr + di * di;
    norm += double{out[i][0]} * out[i][0] + double{out[i][1]} * out[i][1];
  }
  if (!(error <= 1e-6 * norm)) {
    state.SkipWithError("transforms disagree");
    return;
  }

  using Clock = std::chrono::steady_clock;
  double ours = 0;
  double theirs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    specplot::fft_2d(spatial.get(), spectrum.get(), *height_plan, *width_plan);
    benchmark::DoNotOptimize(spectrum.get());
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    fftwf_execute(plan.get());
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    const double a = std::chrono::duration<double>(t1 - t0).count();
    ours += a;
    theirs += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(a);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1e3 * ours / runs;
  state.counters["fftw_ms"] = 1e3 * theirs / runs;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_fft_2d_vs_fftw)
    ->ArgName("log2_side")
    ->Arg(10)
    ->Arg(11)
    ->Arg(12)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The in-place path specplot runs: the samples already in bit-reversed order
// (as the pipeline writes them), transformed where they lie, against FFTW's
// measured in-place plan. Each run starts from a fresh copy of its input,
// made outside the timed part. Counters as above.
void BM_fft_2d_permuted_vs_fftw(benchmark::State& state) {
  const auto log2_side = static_cast<std::uint32_t>(state.range(0));
  const specplot::FftPlanHandle height_plan = specplot::make_fft_plan(log2_side);
  const specplot::FftPlanHandle width_plan = specplot::make_fft_plan(log2_side);
  const std::size_t area = std::size_t{1} << (2 * log2_side);
  const int side = 1 << log2_side;
  Samples spatial = allocate_samples(area);
  Samples permuted = allocate_samples(area);
  Samples spectrum = allocate_samples(area);
  Samples fftw_block = allocate_samples(area);
  auto* data = reinterpret_cast<fftwf_complex*>(fftw_block.get());
  if (!height_plan || !width_plan || !spatial || !permuted || !spectrum || !fftw_block) {
    state.SkipWithError("out of memory");
    return;
  }
  std::unique_ptr<fftwf_plan_s, FftwPlanDestroy> plan(fftwf_plan_dft_2d(
      side, side, data, data, FFTW_FORWARD, FFTW_MEASURE));
  if (!plan) {
    state.SkipWithError("no FFTW plan");
    return;
  }
  fill_canvas(spatial.get(), side, side);
  specplot::bit_reverse_2d(spatial.get(), permuted.get(), height_plan->bit_reversal,
                           width_plan->bit_reversal, log2_side, log2_side, side, side);
  // The in-place path must give fft_2d's bits.
  specplot::fft_2d(spatial.get(), spectrum.get(), *height_plan, *width_plan);
  Samples check = allocate_samples(area);
  if (!check) {
    state.SkipWithError("out of memory");
    return;
  }
  std::memcpy(check.get(), permuted.get(), area * sizeof(CFloat));
  specplot::fft_2d_permuted(check.get(), *height_plan, *width_plan);
  if (std::memcmp(check.get(), spectrum.get(), area * sizeof(CFloat)) != 0) {
    state.SkipWithError("in-place transform differs from fft_2d");
    return;
  }
  check.reset();

  using Clock = std::chrono::steady_clock;
  double ours = 0;
  double theirs = 0;
  for (auto _ : state) {
    std::memcpy(spectrum.get(), permuted.get(), area * sizeof(CFloat));
    const auto t0 = Clock::now();
    specplot::fft_2d_permuted(spectrum.get(), *height_plan, *width_plan);
    benchmark::DoNotOptimize(spectrum.get());
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    std::memcpy(data, spatial.get(), area * sizeof(CFloat));
    const auto t2 = Clock::now();
    fftwf_execute(plan.get());
    benchmark::DoNotOptimize(data);
    benchmark::ClobberMemory();
    const auto t3 = Clock::now();
    const double a = std::chrono::duration<double>(t1 - t0).count();
    ours += a;
    theirs += std::chrono::duration<double>(t3 - t2).count();
    state.SetIterationTime(a);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1e3 * ours / runs;
  state.counters["fftw_ms"] = 1e3 * theirs / runs;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_fft_2d_permuted_vs_fftw)
    ->ArgName("log2_side")
    ->Arg(10)
    ->Arg(11)
    ->Arg(12)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
#endif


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
