// Timings of specplot's steps around the transform on a 2048 x 2048 canvas
// (a 2000 x 1500 picture, so every margin is filled), and of whole runs on
// grey and colour pictures of 1000 x 1000 and 2048 x 2048. Each benchmark
// checks its result before timing: the padded canvases against edge
// replication computed pixel by pixel, every sample and sign, the display
// bytes against the mapping evaluated directly, and that every output file
// passes our probe at the canvas size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bmp_builder.h"
#include "bmpio/dispatch.h"
#include "specplot/entry.h"
#include "specplot/fft2d.h"
#include "bmpio/image.h"
#include "bmpio/naming.h"
#include "bmpio/tables.h"
#include "bmpio/writer.h"
#include "specplot/fft_plan.h"
#include "specplot/pipeline.h"
#include "specplot/spectrum.h"

namespace {

using bench::Bytes;
using bench::Values;
using specplot::CFloat;

// The side must stay a power of two: BM_spectrum_to_bytes builds its plans from the literal
// exponent 11, since 2^11 = 2048, so a new side needs a new exponent there too.
constexpr std::uint32_t kSide = 2048;                          // canvas height and width
constexpr std::size_t kArea = std::size_t{kSide} * kSide;
// Against the 2048 x 2048 canvas this leaves 48 columns and 548 rows to be filled by replication.
constexpr std::uint32_t kPictureWidth = 2000, kPictureHeight = 1500;

// The nothrow form yields null when memory runs out, so the failure is reported by bench::check
// and not by an exception. Byte arrays come back uninitialised, so a benchmark must write them
// before reading.
template <typename T>
std::unique_ptr<T[]> buffer(std::size_t count) {
  std::unique_ptr<T[]> p(new (std::nothrow) T[count]);
  bench::check(p != nullptr, "out of memory");
  return p;
}

// The buffers of one run at 2048 x 2048, shared by the step benchmarks.
struct Canvas {
  specplot::Placement placement{};
  Bytes grey;                            // the picture as a GreyImage
  Bytes rgb;                             // and as an RgbImage
  // Holds the padded grey picture for some steps and is the output of others (display bytes, an
  // extracted channel), so a benchmark that needs the picture here pads it again first.
  std::unique_ptr<std::uint8_t[]> plane = buffer<std::uint8_t>(kArea);
  std::unique_ptr<std::uint8_t[]> padded_rgb = buffer<std::uint8_t>(3 * kArea);
  std::unique_ptr<CFloat[]> spatial = buffer<CFloat>(kArea);
  std::unique_ptr<CFloat[]> spectrum = buffer<CFloat>(kArea);

  // Builds the picture in both forms from one colour scene, so that grey[i] is the luma of the
  // three bytes at rgb[3 * i]. The scene packs a pixel with its first file byte lowest: 0x123456
  // becomes 0x56, 0x34, 0x12.
  Canvas() {
    placement = specplot::make_placement(kSide, kSide, kPictureHeight, kPictureWidth);
    const Values colours = bench::colour_scene(kPictureWidth, kPictureHeight, 31);
    for (std::uint32_t c : colours) {
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                             static_cast<std::uint8_t>(c >> 16)});
      // The last three bytes of rgb are the pixel just appended, which is why the insertion has to
      // come first.
      grey.push_back(bench::reference_luma(rgb[rgb.size() - 3], rgb[rgb.size() - 2],
                                           rgb.back()));
    }
  }
};

// Built on the first call, so a run whose filter skips the step benchmarks does not pay for it.
// The contents survive from one benchmark to the next, and the library may enter a benchmark
// function several times, so none may assume what the buffers hold.
Canvas& canvas() {
  static Canvas c;
  return c;
}

// The picture pixel that edge replication puts at canvas pixel (y, x).
std::size_t source_pixel(const specplot::Placement& p, std::uint32_t y, std::uint32_t x) {
  // Coordinates are widened to signed 64 bits before the offset is taken off, so a pixel above or
  // left of the picture turns negative and clamps to 0 instead of wrapping round. With top 10 and
  // row_end 1510, canvas row 3 gives -7 and so row 0, while canvas row 1600 gives 1590 and so the
  // last row, 1499.
  auto clamp = [](std::int64_t v, std::int64_t high) { return v < 0 ? 0 : v > high ? high : v; };
  const std::int64_t row = clamp(std::int64_t{y} - p.top, p.row_end - p.top - 1);
  const std::int64_t column = clamp(std::int64_t{x} - p.left, p.col_end - p.left - 1);
  // An index in pixels, not bytes: row 1499, column 5 of a picture 2000 wide is 2998005. Callers
  // multiply it by 3 for the colour picture.
  return static_cast<std::size_t>(row * (p.col_end - p.left) + column);
}

void set_sample_rate(benchmark::State& state) {
  // The counter is given the total over all iterations, and kIsRate divides it by the measured
  // time: 100 iterations in half a second show as 838860800 samples per second.
  state.counters["samples"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kArea, benchmark::Counter::kIsRate);
}

void BM_pad_grey_to_canvas(benchmark::State& state) {
  Canvas& c = canvas();
  // Wipes what an earlier pass left behind. Without it, a call that skipped part of the canvas
  // could pass the check on old, correct bytes.
  std::memset(c.plane.get(), 0x5A, kArea);
  specplot::pad_grey_to_canvas(c.grey.data(), c.plane.get(), kSide, kSide, c.placement);
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      if (c.plane[std::size_t{y} * kSide + x] != c.grey[source_pixel(c.placement, y, x)]) {
        bench::fail("pad_grey_to_canvas: wrong byte at row " + std::to_string(y) +
                    ", column " + std::to_string(x));
      }
    }
  }
  for (auto _ : state) {
    specplot::pad_grey_to_canvas(c.grey.data(), c.plane.get(), kSide, kSide, c.placement);
    benchmark::ClobberMemory();
  }
  set_sample_rate(state);
}

void BM_pad_rgb_to_canvas(benchmark::State& state) {
  Canvas& c = canvas();
  // As for the grey plane, a known filler makes pixels that were never written stand out from the
  // expected ones.
  std::memset(c.padded_rgb.get(), 0x5A, 3 * kArea);
  specplot::pad_rgb_to_canvas(c.rgb.data(), c.padded_rgb.get(), kSide, kSide, c.placement);
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const std::uint8_t* have = &c.padded_rgb[3 * (std::size_t{y} * kSide + x)];
      // Compares the three bytes together, so a pixel from the right place with its channels
      // swapped fails as well.
      if (std::memcmp(have, &c.rgb[3 * source_pixel(c.placement, y, x)], 3) != 0) {
        bench::fail("pad_rgb_to_canvas: wrong pixel at row " + std::to_string(y) +
                    ", column " + std::to_string(x));
      }
    }
  }
  for (auto _ : state) {
    specplot::pad_rgb_to_canvas(c.rgb.data(), c.padded_rgb.get(), kSide, kSide, c.placement);
    benchmark::ClobberMemory();
  }
  set_sample_rate(state);
}

void BM_bytes_to_cfloat(benchmark::State& state) {
  Canvas& c = canvas();
  // The plane may hold display bytes or a test pattern from another benchmark, so the picture is
  // padded into it again.
  specplot::pad_grey_to_canvas(c.grey.data(), c.plane.get(), kSide, kSide, c.placement);
  specplot::bytes_to_cfloat(c.plane.get(), c.spatial.get(), kArea);
  for (std::size_t i = 0; i < kArea; ++i) {
    const CFloat s = c.spatial[i];
    // Exact comparison is right here: a byte divided by 256 has an exact float value, for example
    // 200 gives 0.78125. The signbit test is needed because -0.0f compares equal to 0.0f.
    if (s.re != c.plane[i] / 256.0f || s.im != 0.0f || std::signbit(s.im)) {
      bench::fail("bytes_to_cfloat: wrong sample " + std::to_string(i));
    }
  }
  for (auto _ : state) {
    specplot::bytes_to_cfloat(c.plane.get(), c.spatial.get(), kArea);
    benchmark::ClobberMemory();
  }
  set_sample_rate(state);
}

// Each call toggles the signs again, which costs the same.
void BM_apply_checkerboard(benchmark::State& state) {
  Canvas& c = canvas();
  // Samples are rebuilt on each entry because the checkerboard works in place: signs left flipped
  // by earlier calls would make the check below fail.
  specplot::pad_grey_to_canvas(c.grey.data(), c.plane.get(), kSide, kSide, c.placement);
  specplot::bytes_to_cfloat(c.plane.get(), c.spatial.get(), kArea);
  specplot::apply_checkerboard(c.spatial.get(), kSide, kSide);
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const std::size_t i = std::size_t{y} * kSide + x;
      const CFloat s = c.spatial[i];
      const float magnitude = c.plane[i] / 256.0f;
      const bool odd = (x + y) % 2 != 0;
      // A zero byte on an odd square must become -0.0f, which the value comparison cannot tell
      // from 0.0f, hence the separate signbit test. The imaginary part is compared by value, so
      // either zero is accepted there.
      if (s.re != (odd ? -magnitude : magnitude) || std::signbit(s.re) != odd || s.im != 0.0f) {
        bench::fail("apply_checkerboard: wrong sample at row " + std::to_string(y) +
                    ", column " + std::to_string(x));
      }
    }
  }
  for (auto _ : state) {
    specplot::apply_checkerboard(c.spatial.get(), kSide, kSide);
    benchmark::ClobberMemory();
  }
  set_sample_rate(state);
}

// The display byte of every coefficient, evaluated directly.
Bytes reference_display(const CFloat* spectrum) {
  // Computes ln(|s|^2 + 1), with the squares and the sum in float, the logarithm in double and the
  // result rounded back to float. The result is compared byte for byte, so a change in where
  // rounding happens can change a display byte.
  auto level = [](CFloat s) {
    const float q = s.re * s.re + s.im * s.im;
    const float q1 = q + 1.0f;
    return static_cast<float>(std::log(static_cast<double>(q1)));
  };
  Bytes out(kArea, 0);
  // The checkerboard moves the zero frequency from index 0 to the middle of the canvas, row 1024,
  // column 1024, which is index 2098176. Its level sets the scale for the whole image.
  const float centre = level(spectrum[(kSide >> 1) * kSide + (kSide >> 1)]);
  // Written as a negation so that a NaN centre also takes this way out. A centre of zero would
  // otherwise be divided by below; the image is left all black.
  if (!(centre > 0.0f)) return out;
  const float scale = 255.0f / centre;
  for (std::size_t i = 0; i < kArea; ++i) {
    const float v = level(spectrum[i]) * scale;
    // The value is truncated, then reduced to its low eight bits, not saturated: a coefficient
    // stronger than the centre that scales to 256.7 becomes 256 and then 0.
    out[i] = static_cast<std::uint8_t>(static_cast<std::int32_t>(v) & 255);
  }
  return out;
}

// On the real spectrum of the padded picture.
void BM_spectrum_to_bytes(benchmark::State& state) {
  Canvas& c = canvas();
  // The argument is the base-2 logarithm of the length, so 11 stands for 2048 points.
  const specplot::FftPlanHandle rows = specplot::make_fft_plan(11);
  const specplot::FftPlanHandle columns = specplot::make_fft_plan(11);
  bench::check(rows && columns, "out of memory");
  specplot::pad_grey_to_canvas(c.grey.data(), c.plane.get(), kSide, kSide, c.placement);
  specplot::bytes_to_cfloat(c.plane.get(), c.spatial.get(), kArea);
  specplot::apply_checkerboard(c.spatial.get(), kSide, kSide);
  // fft_2d takes the plan for the height first, then the one for the width. Both are 2048 long
  // here, so this benchmark would not reveal a swap.
  specplot::fft_2d(c.spatial.get(), c.spectrum.get(), *columns, *rows);
  const Bytes want = reference_display(c.spectrum.get());
  // Overwrites the padded picture in the plane, which is no longer needed once the samples have
  // been made from it.
  specplot::spectrum_to_bytes(c.spectrum.get(), c.plane.get(), kSide, kSide);
  bench::check(std::memcmp(c.plane.get(), want.data(), kArea) == 0,
               "spectrum_to_bytes differs from the mapping evaluated directly");
  // 254 is allowed because 255 / centre is rounded: multiplied by centre again it can fall just
  // short of 255, and truncation then gives 254.
  bench::check(c.plane[(kSide >> 1) * kSide + (kSide >> 1)] >= 254, "centre is not the brightest");
  for (auto _ : state) {
    specplot::spectrum_to_bytes(c.spectrum.get(), c.plane.get(), kSide, kSide);
    benchmark::ClobberMemory();
  }
  set_sample_rate(state);
}

void BM_extract_channel(benchmark::State& state) {
  Canvas& c = canvas();
  const auto channel = static_cast<std::uint32_t>(state.range(0));
  // BM_store_channel leaves its filler pattern in padded_rgb, so the colour canvas is rebuilt
  // before a channel is taken from it.
  specplot::pad_rgb_to_canvas(c.rgb.data(), c.padded_rgb.get(), kSide, kSide, c.placement);
  bmpio::extract_channel(c.padded_rgb.get(), c.plane.get(), channel, kArea);
  for (std::size_t i = 0; i < kArea; ++i) {
    if (c.plane[i] != c.padded_rgb[3 * i + channel % 3]) {
      bench::fail("extract_channel: wrong byte " + std::to_string(i));
    }
  }
  for (auto _ : state) {
    bmpio::extract_channel(c.padded_rgb.get(), c.plane.get(), channel, kArea);
    benchmark::ClobberMemory();
  }
  set_sample_rate(state);
}

void BM_store_channel(benchmark::State& state) {
  Canvas& c = canvas();
  const auto channel = static_cast<std::uint32_t>(state.range(0));
  // i * 7 alone repeats every 256 bytes; adding i / 4096 shifts the pattern by one every two rows.
  // Byte 0 is 0 and byte 4096 is 1, so data displaced by such a distance is still noticed.
  for (std::size_t i = 0; i < kArea; ++i) c.plane[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  std::memset(c.padded_rgb.get(), 0x5A, 3 * kArea);
  specplot::store_channel(c.plane.get(), c.padded_rgb.get(), channel, kArea);
  for (std::size_t i = 0; i < kArea; ++i) {
    for (std::uint32_t k = 0; k < 3; ++k) {
      // The other two bytes of each pixel must still hold the filler, which shows that storing one
      // channel leaves its neighbours alone.
      const std::uint8_t want = k == channel % 3 ? c.plane[i] : 0x5A;
      if (c.padded_rgb[3 * i + k] != want) {
        bench::fail("store_channel: wrong byte " + std::to_string(3 * i + k));
      }
    }
  }
  for (auto _ : state) {
    specplot::store_channel(c.plane.get(), c.padded_rgb.get(), channel, kArea);
    benchmark::ClobberMemory();
  }
  set_sample_rate(state);
}

struct Picture {
  std::string name;
  std::string path;
  std::uint32_t side = 0;      // width and height
  std::uint32_t canvas = 0;    // the padded side
  std::uint32_t depth = 0;     // of the output: 8 for grey, 24 for colour
};

// Registered benchmarks keep pointers to these elements, so the vector must be complete before the
// first registration; a later push_back could move them.
std::vector<Picture>& pictures() {
  static std::vector<Picture> all;
  return all;
}

// The greys of a colour scene (the luma of every pixel), for the 8-bit
// files with the grey ramp as their table.
Values grey_scene(const Values& colours) {
  Values greys(colours.size());
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const std::uint32_t c = colours[i];
    greys[i] = bench::reference_luma(static_cast<std::uint8_t>(c),
                                     static_cast<std::uint8_t>(c >> 8),
                                     static_cast<std::uint8_t>(c >> 16));
  }
  return greys;
}

// A grey picture is an 8-bit file with the grey ramp as its table (loaded
// as grey), a colour one a 24-bit file.
void generate_pictures() {
  for (std::uint32_t side : {1000u, 2048u}) {
    const auto s = static_cast<std::int32_t>(side);
    const Values colours = bench::colour_scene(side, side, side);
    const Values greys = grey_scene(colours);
    // The expected canvas is written out by hand, independently of the program: 1000 rounds up to
    // 1024 and 2048 stays. Another side in the list needs its own case here, or it is taken to pad
    // to 2048.
    const std::uint32_t canvas_side = side == 1000 ? 1024 : 2048;
    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    const std::string grey_name = "grey_" + size, colour_name = "colour_" + size;
    pictures().push_back({grey_name,
                          bench::write_scratch(grey_name + ".bmp",
                                               bmptest::make_bmp(8, s, s, greys,
                                                                 bmptest::grey_table(256))),
                          side, canvas_side, 8});
    pictures().push_back({colour_name,
                          bench::write_scratch(colour_name + ".bmp",
                                               bmptest::make_bmp(24, s, s, colours)),
                          side, canvas_side, 24});
  }
}

// A grey picture of 4096 x 4096 for the stage breakdown, made only when that
// benchmark is asked for (its file is 16 MiB).
Picture& stage_picture() {
  static Picture p = [] {
    constexpr std::uint32_t side = 4096;
    const Values greys = grey_scene(bench::colour_scene(side, side, side));
    const auto s = static_cast<std::int32_t>(side);
    return Picture{"grey_4096x4096",
                   bench::write_scratch("grey_4096x4096.bmp",
                                        bmptest::make_bmp(8, s, s, greys, bmptest::grey_table(256))),
                   side, side, 8};
  }();
  return p;
}

// Where the time of a whole grey run goes: the program's steps one after the
// other, as run_specplot runs them, each timed on its own. The counters are
// the mean milliseconds of each step per run; the buffers are requested
// afresh in every run, so first-touch page faults land where they land in a
// process of its own (in the load, the padding and the samples).
void BM_stages(benchmark::State& state) {
  const Picture& p = stage_picture();
  using Clock = std::chrono::steady_clock;
  // Seven steps need eight time stamps: step i runs from t[i] to t[i + 1], so the names must stay
  // in the order of the calls below.
  constexpr int kSteps = 7;
  const char* const names[kSteps] = {"probe_plans_buffers_ms", "load_ms", "pad_ms",
                                     "samples_checkerboard_ms", "fft_2d_ms", "display_ms",
                                     "write_ms"};
  double total[kSteps] = {};
  char output[bmpio::kOutputNameSize];
  bench::check(bmpio::make_output_name(p.path.c_str(), bmpio::kFrequencySuffix, output) != 0,
               "no output name");
  for (auto _ : state) {
    Clock::time_point t[kSteps + 1];
    t[0] = Clock::now();
    bmpio::Input input;
    bench::check(bmpio::open_input(p.path.c_str(), &input) == bmpio::ImageStatus::ok,
                 "stages: the picture is refused");
    // Declared inside the loop so that its buffers are new in each run. It is destroyed after
    // t[7], so its release counts in the benchmark's total time but in none of the step counters.
    specplot::SpectrumWork work;
    bench::check(specplot::prepare_spectrum_work(work, p.side, p.side, true) ==
                     bmpio::ImageStatus::ok,
                 "stages: out of memory");
    t[1] = Clock::now();
    std::uint8_t* grey = work.image_buffer.get();
    // Grey and colour pixels share one buffer: the grey image takes the first 4096 x 4096 =
    // 16777216 bytes and the colour image starts right behind it.
    std::uint8_t* rgb = grey + std::size_t{p.side} * p.side;
    bench::check(bmpio::load_input_pixels(input, bmpio::LoadAs::as_judged, grey, rgb) == 1,
                 "stages: the picture did not load as grey");
    // Dropping the input before the stamp is taken charges that cost to load_ms and keeps it out
    // of pad_ms.
    input = bmpio::Input{};
    t[2] = Clock::now();
    specplot::pad_grey_to_canvas(grey, work.canvas_plane(), work.padded_height,
                                 work.padded_width, work.placement);
    t[3] = Clock::now();
    // Converts, applies the signs and stores in bit-reversed order in a single step.
    // fft_2d_permuted depends on that order and transforms the samples where they lie, so plain
    // bytes_to_cfloat output could not be put in its place.
    specplot::bytes_to_cfloat_checkerboard_permuted(
        work.canvas_plane(), work.spectrum.get(), work.height_plan->bit_reversal,
        work.width_plan->bit_reversal, work.padded_height, work.padded_width);
    t[4] = Clock::now();
    specplot::fft_2d_permuted(work.spectrum.get(), *work.height_plan, *work.width_plan);
    t[5] = Clock::now();
    specplot::spectrum_to_bytes(work.spectrum.get(), work.canvas_plane(), work.padded_height,
                                work.padded_width);
    t[6] = Clock::now();
    // write_bmp takes the width before the height, the reverse of the calls above; on this square
    // canvas a mix-up would not show.
    bench::check(bmpio::write_bmp(output, work.canvas_plane(), work.padded_width,
                                  work.padded_height, 8, bmpio::GreyRamp) != 0,
                 "stages: the write failed");
    t[7] = Clock::now();
    for (int i = 0; i < kSteps; ++i) {
      total[i] += std::chrono::duration<double, std::milli>(t[i + 1] - t[i]).count();
    }
  }
  // Done once after the loop, on the file the last run wrote, so that probing it is not timed.
  bench::check_probed(bench::scratch_path(p.name + " Frequency.bmp"), 4096, 4096, 8);
  for (int i = 0; i < kSteps; ++i) {
    state.counters[names[i]] = total[i] / static_cast<double>(state.iterations());
  }
}

// The whole program: name, probe, plans, buffers, load, pad, and per channel
// samples, checkerboard, transform and display bytes, then the write.
void BM_run_specplot(benchmark::State& state, const Picture* p) {
  const std::string output = bench::scratch_path(p->name + " Frequency.bmp");
  // Removes the output of an earlier run, so the probe below cannot succeed on a stale file. It is
  // no error if there is none.
  std::filesystem::remove(output);
  bench::check(bmptest::run_program(specplot::run_specplot, {p->path}) == specplot::kStatusDone,
               p->name + ": specplot did not write the spectrum");
  const auto canvas_side = static_cast<std::int32_t>(p->canvas);
  bench::check_probed(output, canvas_side, canvas_side, p->depth);
  for (auto _ : state) {
    benchmark::DoNotOptimize(bmptest::run_program(specplot::run_specplot, {p->path}));
  }
  // Counts pixels of the picture, not of the canvas: the 1000 x 1000 input counts 1000000 per run
  // although 1024 x 1024 samples are transformed. The product starts as a double, so it cannot
  // overflow 32 bits.
  state.counters["pixels"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * p->side * p->side, benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Must come before the registrations, which take the address of each picture. The 4096 x 4096
  // picture is not made here but on the first entry to BM_stages.
  generate_pictures();

  const auto ms = benchmark::kMillisecond;
  benchmark::RegisterBenchmark("pad_grey_to_canvas/2048x2048", BM_pad_grey_to_canvas)->Unit(ms);
  benchmark::RegisterBenchmark("pad_rgb_to_canvas/2048x2048", BM_pad_rgb_to_canvas)->Unit(ms);
  benchmark::RegisterBenchmark("bytes_to_cfloat/2048x2048", BM_bytes_to_cfloat)->Unit(ms);
  benchmark::RegisterBenchmark("apply_checkerboard/2048x2048", BM_apply_checkerboard)->Unit(ms);
  benchmark::RegisterBenchmark("spectrum_to_bytes/2048x2048", BM_spectrum_to_bytes)->Unit(ms);
  // Channels 0 and 2 are the first and last byte of a pixel, the two ends of the three-byte
  // stride.
  benchmark::RegisterBenchmark("extract_channel/2048x2048", BM_extract_channel)
      ->ArgName("channel")->Arg(0)->Arg(2)->Unit(ms);
  benchmark::RegisterBenchmark("store_channel/2048x2048", BM_store_channel)
      ->ArgName("channel")->Arg(0)->Arg(2)->Unit(ms);
  for (const Picture& p : pictures()) {
    benchmark::RegisterBenchmark(("run_specplot/" + p.name).c_str(), BM_run_specplot, &p)
        ->Unit(ms);
  }
  benchmark::RegisterBenchmark("stages/grey_4096x4096", BM_stages)->Unit(ms);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
