// The library's calls on several threads: the spectrum of a 4096 x 4096 grey
// picture and the palette of a 6000 x 4000 (24-Mpx) photograph-like picture,
// on 1, 2, 4, 8 and every hardware thread, taken from one pool made once.
// Each benchmark first checks that its thread count gives the bytes of one
// thread. Counters: peak_rss_MiB, the process's peak resident memory when the
// benchmark ends (run one benchmark per process, --benchmark_filter, to
// compare thread counts), and call_peak_MiB, how far the resident memory rose
// above what it was before the timed calls (Linux: the peak is reset through
// /proc/self/clear_refs first; 0 where that is not possible).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bmpio/image.h"
#include "bmpio/memory.h"
#include "bmpio/threads.h"
#include "specplot/pipeline.h"
#include "swatchgrid/palette.h"

namespace {

using bench::Values;

bmpio::Image image_of(const Values& colours, std::uint32_t width, std::uint32_t height,
                      bmpio::PixelFormat format) {
  bmpio::Image image;
  image.width = width;
  image.height = height;
  image.format = format;
  const std::size_t channels = image.channels();
  image.storage = bmpio::request_block<std::uint8_t>(channels * colours.size());
  bench::check(image.storage != nullptr, "out of memory");
  image.pixels = image.storage.get();
  for (std::size_t i = 0; i < colours.size(); ++i) {
    for (std::size_t c = 0; c < channels; ++c) {
      image.pixels[channels * i + c] = static_cast<std::uint8_t>(colours[i] >> (8 * c));
    }
  }
  return image;
}

const bmpio::Image& grey_picture() {
  static const bmpio::Image image =
      image_of(bench::grey_scene(4096, 4096, 5), 4096, 4096, bmpio::PixelFormat::grey);
  return image;
}

const bmpio::Image& photo() {
  static const bmpio::Image image =
      image_of(bench::colour_scene(6000, 4000, 4), 6000, 4000, bmpio::PixelFormat::bgr);
  return image;
}

// One pool for every benchmark, as a long-running caller keeps one.
bmpio::ThreadPool* pool() {
  static const bmpio::ThreadPoolHandle p = bmpio::make_thread_pool(bmpio::hardware_threads() - 1);
  return p.get();
}

unsigned thread_count(const benchmark::State& state) {
  return state.range(0) == 0 ? bmpio::hardware_threads() : static_cast<unsigned>(state.range(0));
}

// A field of /proc/self/status in KiB (VmRSS, VmHWM), or -1.
double status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, field.size() + 1, field + ":") == 0) return std::stod(line.substr(field.size() + 1));
  }
  return -1;
}

// Resets the peak resident memory to the present one and returns it (KiB).
double reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_kib("VmRSS");
}

void set_peak(benchmark::State& state, double before_kib) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  const double hwm = status_kib("VmHWM");
  state.counters["call_peak_MiB"] = before_kib >= 0 && hwm >= 0 ? (hwm - before_kib) / 1024.0 : 0;
  state.counters["threads"] = thread_count(state);
}

std::vector<std::uint8_t> bytes_of(const bmpio::Image& image) {
  return {image.pixels, image.pixels + image.channels() * image.width * image.height};
}

void BM_spectrum_grey_4096(benchmark::State& state) {
  const bmpio::Threads threads{thread_count(state), pool()};
  {
    const bmpio::ImageResult one = specplot::spectrum_of(grey_picture());
    const bmpio::ImageResult many = specplot::spectrum_of(grey_picture(), threads);
    bench::check(one && many && bytes_of(one.image) == bytes_of(many.image),
                 "spectrum on " + std::to_string(threads.count) + " threads differs");
  }
  const double before = reset_peak();
  for (auto _ : state) {
    const bmpio::ImageResult r = specplot::spectrum_of(grey_picture(), threads);
    benchmark::DoNotOptimize(r.image.pixels);
  }
  set_peak(state, before);
}

void BM_palette_photo_24mpx(benchmark::State& state) {
  const bmpio::Threads threads{thread_count(state), pool()};
  {
    const swatchgrid::PaletteResult one = swatchgrid::palette_of(photo());
    const swatchgrid::PaletteResult many = swatchgrid::palette_of(photo(), threads);
    bench::check(one && many && one.palette.palette_class == 24 &&
                     many.palette.palette_class == 24 &&
                     std::memcmp(one.palette.entries, many.palette.entries,
                                 sizeof one.palette.entries) == 0,
                 "palette on " + std::to_string(threads.count) + " threads differs");
  }
  const double before = reset_peak();
  for (auto _ : state) {
    const swatchgrid::PaletteResult r = swatchgrid::palette_of(photo(), threads);
    benchmark::DoNotOptimize(r.palette.entries);
  }
  set_peak(state, before);
}

// Thread counts 1, 2, 4, 8 and 0 for every hardware thread.
void counts(benchmark::internal::Benchmark* b) {
  for (const int n : {1, 2, 4, 8, 0}) b->Arg(n);
  b->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_spectrum_grey_4096)->Apply(counts);
BENCHMARK(BM_palette_photo_24mpx)->Apply(counts);

}  // namespace

BENCHMARK_MAIN();
