// Timings of the loaders on every accepted layout. The inputs (2048 x 1536
// pixels, or 2047 wide for the padded 24-bit rows) are generated once at
// start-up into a scratch folder; each benchmark first loads its file once and
// compares every byte with the pixels that were packed into it, then times
// whole loads (open, probe, colour table, decode, close).
//
// Short files that claim far more pixels than they hold follow: 1 MiB files
// of every layout claiming 1 x 2^22 or 2^20 x 16 pixels, and a 100-byte
// 24-bit file claiming 1 x 2^24, loaded and run through swatchgrid whole.
// Past the end of the file the work is one fill of the image, so each takes
// about as long as clearing its image; none may take a sizeable part of a
// second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bmp_builder.h"
#include "bmpio/colour_load.h"
#include "bmpio/dispatch.h"
#include "bmpio/grey_load.h"
#include "samples.h"
#include "swatchgrid/entry.h"

namespace {

using bench::Bytes;
using bench::Values;

constexpr std::uint32_t kWidth = 2048;
constexpr std::uint32_t kHeight = 1536;
constexpr std::uint8_t kPadByte = 0xA5;  // padding must never reach a pixel

struct Layout {
  std::string name;
  unsigned bits = 0;
  unsigned compression = 0;  // 0, 1 (RLE8), 2 (RLE4)
  bool ramp = false;         // the colour table is the grey ramp
  std::uint32_t width = kWidth;
  std::uint32_t height = kHeight;
  std::string path;
  std::uint64_t file_bytes = 0;
  Bytes expected_rgb;   // blue, green, red per pixel
  Bytes expected_grey;  // one grey level per pixel
};

std::uint8_t widen5(std::uint32_t v) { return static_cast<std::uint8_t>(v << 3 | v >> 2); }

// Writes the layout's file and the pixels a correct load must produce.
void generate(Layout& l, std::uint32_t seed) {
  const std::size_t n = std::size_t{l.width} * l.height;
  l.expected_rgb.resize(3 * n);
  std::uint8_t* out = l.expected_rgb.data();
  Bytes file;
  if (l.bits <= 8) {
    const Bytes table =
        l.ramp ? bmptest::grey_table(256) : bench::colourful_table(1u << l.bits, seed);
    const Values values = l.compression ? bench::index_runs(l.width, l.height, l.bits, seed)
                                        : bench::index_noise(l.width, l.height, l.bits, seed);
    for (std::size_t i = 0; i < n; ++i) std::memcpy(out + 3 * i, &table[4 * values[i]], 3);
    if (l.compression == 0) {
      file = bmptest::build_bmp(bmptest::canonical_header(static_cast<std::int32_t>(l.width),
                                                          static_cast<std::int32_t>(l.height),
                                                          l.bits),
                                table, bmptest::pack_pixels(l.bits, l.width, l.height, values, kPadByte));
    } else {
      const Bytes stream = l.bits == 8 ? bmptest::encode_rle8(l.width, l.height, values)
                                       : bmptest::encode_rle4(l.width, l.height, values);
      file = bmptest::make_rle_bmp(l.bits, static_cast<std::int32_t>(l.width),
                                   static_cast<std::int32_t>(l.height), stream, table);
    }
  } else {
    Values values = bench::colour_scene(l.width, l.height, seed);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t c = values[i];
      if (l.bits == 16) {
        // 5-5-5 with bit 15 set in every other pixel: it must be ignored.
        const std::uint32_t r = (c >> 19) & 31, g = (c >> 11) & 31, b = (c >> 3) & 31;
        values[i] = (i & 1) << 15 | r << 10 | g << 5 | b;
        out[3 * i] = widen5(b), out[3 * i + 1] = widen5(g), out[3 * i + 2] = widen5(r);
      } else {
        out[3 * i] = static_cast<std::uint8_t>(c);
        out[3 * i + 1] = static_cast<std::uint8_t>(c >> 8);
        out[3 * i + 2] = static_cast<std::uint8_t>(c >> 16);
        if (l.bits == 32) values[i] = c | (static_cast<std::uint32_t>(i * 131) & 255) << 24;
      }
    }
    file = bmptest::build_bmp(bmptest::canonical_header(static_cast<std::int32_t>(l.width),
                                                        static_cast<std::int32_t>(l.height),
                                                        l.bits),
                              {}, bmptest::pack_pixels(l.bits, l.width, l.height, values, kPadByte));
  }
  l.expected_grey.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = out + 3 * i;
    l.expected_grey[i] = l.ramp ? p[0] : bench::reference_luma(p[0], p[1], p[2]);
  }
  l.file_bytes = file.size();
  l.path = bench::write_scratch(l.name + ".bmp", file);
}

std::vector<Layout>& layouts() {
  static std::vector<Layout> all;
  return all;
}

// A 24-bit file in which every pixel is grey, for the dispatcher's pixel test.
Layout& grey24() {
  static Layout l;
  return l;
}

void report(benchmark::State& state, const Layout& l) {
  const auto iterations = static_cast<std::int64_t>(state.iterations());
  state.SetBytesProcessed(iterations * static_cast<std::int64_t>(l.file_bytes));
  state.counters["pixels"] = benchmark::Counter(
      static_cast<double>(iterations) * l.width * l.height, benchmark::Counter::kIsRate);
}

std::unique_ptr<std::uint8_t[]> buffer(std::size_t bytes) {
  std::unique_ptr<std::uint8_t[]> p(new (std::nothrow) std::uint8_t[bytes]);
  bench::check(p != nullptr, "out of memory");
  return p;
}

void BM_load_rgb_image(benchmark::State& state, const Layout* l) {
  auto rgb = buffer(l->expected_rgb.size());
  const auto h = static_cast<std::int32_t>(l->height), w = static_cast<std::int32_t>(l->width);
  bench::check(bmpio::load_rgb_image(rgb.get(), l->path.c_str(), h, w) == 1,
               l->name + ": load_rgb_image refused the file");
  bench::check(std::memcmp(rgb.get(), l->expected_rgb.data(), l->expected_rgb.size()) == 0,
               l->name + ": load_rgb_image gave other pixels than were packed");
  for (auto _ : state) {
    benchmark::DoNotOptimize(bmpio::load_rgb_image(rgb.get(), l->path.c_str(), h, w));
    benchmark::ClobberMemory();
  }
  report(state, *l);
}

void BM_load_grey_image(benchmark::State& state, const Layout* l) {
  auto grey = buffer(l->expected_grey.size());
  const auto h = static_cast<std::int32_t>(l->height), w = static_cast<std::int32_t>(l->width);
  bench::check(bmpio::load_grey_image(grey.get(), l->path.c_str(), h, w) == 1,
               l->name + ": load_grey_image refused the file");
  bench::check(std::memcmp(grey.get(), l->expected_grey.data(), l->expected_grey.size()) == 0,
               l->name + ": load_grey_image gave other grey levels than expected");
  for (auto _ : state) {
    benchmark::DoNotOptimize(bmpio::load_grey_image(grey.get(), l->path.c_str(), h, w));
    benchmark::ClobberMemory();
  }
  report(state, *l);
}

// load_image: 1 with both images filled for the grey file (decode, pixel test
// to the end, blue channel extracted), 3 for a colour file (the test stops at
// the first non-grey group of four).
void BM_load_image(benchmark::State& state, const Layout* l, int want) {
  auto grey = buffer(l->expected_grey.size());
  auto rgb = buffer(l->expected_rgb.size());
  const auto h = static_cast<std::int32_t>(l->height), w = static_cast<std::int32_t>(l->width);
  bench::check(bmpio::load_image(grey.get(), rgb.get(), l->path.c_str(), h, w, l->bits) == want,
               l->name + ": load_image gave the wrong channel count");
  bench::check(std::memcmp(rgb.get(), l->expected_rgb.data(), l->expected_rgb.size()) == 0,
               l->name + ": load_image gave other pixels than were packed");
  // For the grey file the grey image holds the blue bytes, which are its greys.
  bench::check(want != 1 ||
                   std::memcmp(grey.get(), l->expected_grey.data(), l->expected_grey.size()) == 0,
               l->name + ": load_image gave another grey image");
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        bmpio::load_image(grey.get(), rgb.get(), l->path.c_str(), h, w, l->bits));
    benchmark::ClobberMemory();
  }
  report(state, *l);
}

// --- Files that end long before the pixels they claim ----------------------

constexpr std::size_t kHeaderBytes = 54;

struct Short {
  std::string name;
  unsigned bits = 0;
  unsigned compression = 0;
  std::int32_t width = 0, height = 0;
  std::string path;
  std::uint64_t file_bytes = 0;
};

std::vector<Short>& shorts() {
  static std::vector<Short> all;
  return all;
}

// A header with both size fields 0 (accepted for any width and height), a
// colourful table where the layout has one, then random bytes up to
// file_bytes in all.
Short make_short(const std::string& name, unsigned bits, unsigned compression,
                 std::int32_t width, std::int32_t height, std::size_t file_bytes,
                 std::uint32_t seed) {
  Short s;
  s.name = name, s.bits = bits, s.compression = compression;
  s.width = width, s.height = height;
  bmptest::Header h = bmptest::canonical_header(width, height, bits, compression);
  h.image_size = 0;
  h.file_size = 0;
  const unsigned entries = bmptest::table_entries_for(bits);
  const Bytes table = entries ? bench::colourful_table(entries, seed) : Bytes{};
  Bytes data(file_bytes - kHeaderBytes - table.size());
  bench::Rng rng{seed};
  for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(rng.next() >> 24);
  const Bytes file = bmptest::build_bmp(h, table, data);
  s.file_bytes = file.size();
  s.path = bench::write_scratch(name + ".bmp", file);
  bench::check_probed(s.path, height, width, bits);
  return s;
}

void BM_short_load(benchmark::State& state, const Short* s, bool grey) {
  const std::size_t pixels = static_cast<std::size_t>(s->width) * static_cast<std::size_t>(s->height);
  auto image = buffer(grey ? pixels : 3 * pixels);
  for (auto _ : state) {
    const int ok = grey ? bmpio::load_grey_image(image.get(), s->path.c_str(), s->height, s->width)
                        : bmpio::load_rgb_image(image.get(), s->path.c_str(), s->height, s->width);
    bench::check(ok == 1, s->name + ": the load failed");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(s->file_bytes));
}

void BM_short_swatchgrid(benchmark::State& state, const Short* s) {
  for (auto _ : state) {
    bench::check(bmptest::run_program(swatchgrid::run_swatchgrid, {s->path}) ==
                     swatchgrid::kStatusCharted,
                 s->name + ": swatchgrid did not chart it");
  }
}

void generate_shorts() {
  struct Choice {
    const char* name;
    unsigned bits, compression;
  };
  const Choice choices[] = {
      {"1bit", 1, 0},  {"2bit", 2, 0},  {"4bit", 4, 0},  {"8bit", 8, 0}, {"16bit", 16, 0},
      {"24bit", 24, 0}, {"32bit", 32, 0}, {"rle8", 8, 1}, {"rle4", 4, 2},
  };
  constexpr std::size_t kMiB = 1 << 20;
  std::uint32_t seed = 901;
  for (const Choice& c : choices) {
    shorts().push_back(make_short(std::string("1MiB_1x4194304_") + c.name, c.bits,
                                  c.compression, 1, 1 << 22, kMiB, seed++));
    shorts().push_back(make_short(std::string("1MiB_1048576x16_") + c.name, c.bits,
                                  c.compression, 1 << 20, 16, kMiB, seed++));
  }
  shorts().push_back(make_short("100B_1x16777216_24bit", 24, 0, 1, 1 << 24, 100, seed++));
}

void generate_all() {
  struct Choice {
    const char* name;
    unsigned bits, compression;
    bool ramp;
    std::uint32_t width;
  };
  const Choice choices[] = {
      {"1bit", 1, 0, false, kWidth},          {"2bit", 2, 0, false, kWidth},
      {"4bit", 4, 0, false, kWidth},          {"8bit_table", 8, 0, false, kWidth},
      {"8bit_ramp", 8, 0, true, kWidth},      {"16bit", 16, 0, false, kWidth},
      {"24bit_unpadded", 24, 0, false, kWidth}, {"24bit_padded", 24, 0, false, kWidth - 1},
      {"32bit", 32, 0, false, kWidth},        {"rle8_table", 8, 1, false, kWidth},
      {"rle8_ramp", 8, 1, true, kWidth},      {"rle4", 4, 2, false, kWidth},
  };
  std::uint32_t seed = 101;
  for (const Choice& s : choices) {
    Layout l;
    l.name = s.name, l.bits = s.bits, l.compression = s.compression, l.ramp = s.ramp;
    l.width = s.width;
    generate(l, seed++);
    layouts().push_back(std::move(l));
  }

  Layout& g = grey24();
  g.name = "grey24", g.bits = 24;
  const Values greys = bench::grey_scene(g.width, g.height, seed);
  const std::size_t n = std::size_t{g.width} * g.height;
  g.expected_rgb.resize(3 * n);
  g.expected_grey.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto v = static_cast<std::uint8_t>(greys[i]);
    g.expected_rgb[3 * i] = g.expected_rgb[3 * i + 1] = g.expected_rgb[3 * i + 2] = v;
    g.expected_grey[i] = v;
  }
  const Bytes file = bmptest::build_bmp(
      bmptest::canonical_header(static_cast<std::int32_t>(g.width),
                                static_cast<std::int32_t>(g.height), 24),
      {}, bmptest::pack_pixels(24, g.width, g.height, greys));
  g.file_bytes = file.size();
  g.path = bench::write_scratch("grey24.bmp", file);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  generate_all();
  for (const Layout& l : layouts()) {
    benchmark::RegisterBenchmark(("load_rgb_image/" + l.name).c_str(), BM_load_rgb_image, &l)
        ->Unit(benchmark::kMillisecond);
  }
  for (const Layout& l : layouts()) {
    benchmark::RegisterBenchmark(("load_grey_image/" + l.name).c_str(), BM_load_grey_image, &l)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("load_image/grey24", BM_load_image, &grey24(), 1)
      ->Unit(benchmark::kMillisecond);
  for (const Layout& l : layouts()) {
    if (l.name == "24bit_unpadded") {
      benchmark::RegisterBenchmark("load_image/colour24", BM_load_image, &l, 3)
          ->Unit(benchmark::kMillisecond);
    }
  }
  generate_shorts();
  for (const Short& sh : shorts()) {
    benchmark::RegisterBenchmark(("short/load_rgb_image/" + sh.name).c_str(), BM_short_load, &sh,
                                 false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("short/load_grey_image/" + sh.name).c_str(), BM_short_load, &sh,
                                 true)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("short/run_swatchgrid/100B_1x16777216_24bit", BM_short_swatchgrid,
                               &shorts().back())
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
