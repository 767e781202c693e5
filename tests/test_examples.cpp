// The example programs against the programs they mirror; the in-memory
// palette and spectrum on images made here; the library functions beneath
// both from several threads at once.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bmp_builder.h"
#include "program_cases.h"
#include "samples.h"
#include "bmpio/image.h"
#include "bmpio/memory.h"
#include "specplot/entry.h"
#include "specplot/pipeline.h"
#include "swatchgrid/entry.h"
#include "swatchgrid/palette.h"

// POSIX leaves this variable for the program to declare. run_example passes it on so that the
// child inherits the test's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using bmptest::Bytes;

// status stays -1 when the program could not be started or did not exit normally, a value no exit
// status can take.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string read_text(const fs::path& path) {
  const Bytes b = bmptest::read_file(path);
  return std::string(b.begin(), b.end());
}

// Runs an example program in the current folder, its output and errors
// caught in files there.
Outcome run_example(const char* program, const std::vector<std::string>& args) {
  // words owns the characters that argv points to. It has to be complete before the pointers are
  // taken, because a growing vector moves its strings and would leave earlier pointers dangling.
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  // The argument array of a spawned program has to end with a null pointer.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 1 and 2 are replaced in the child only, so the test's own output is not affected.
  // The file names are relative, which is why callers enter a temporary folder first.
  posix_spawn_file_actions_addopen(&actions, 1, "example.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "example.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Outcome o;
  pid_t pid = 0;
  // posix_spawn takes program as a path and does not search PATH for it.
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return o;
  int wstatus = 0;
  // A child ended by a signal has no exit status, so it is reported as -1 with both texts empty.
  if (waitpid(pid, &wstatus, 0) != pid || !WIFEXITED(wstatus)) return o;
  o.status = WEXITSTATUS(wstatus);
  o.out = read_text("example.out");
  o.err = read_text("example.err");
  fs::remove("example.out");
  fs::remove("example.err");
  return o;
}

// Reads a little-endian value; the caller makes sure that at + 3 is inside b. Only the top byte
// needs the unsigned cast: the other three fit in an int after shifting, while a byte of 128 or
// more shifted by 24 would reach the sign bit.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// Table entries are stored blue, green, red, so the bytes are printed in reverse: 10, 20, 30 gives
// "1e140a". The fourth byte is ignored.
std::string hex_colour(const std::uint8_t* bgr0) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", bgr0[2], bgr0[1], bgr0[0]);
  return text;
}

// The exact/count part of palette-json's output, read back.
bool read_head(const std::string& json, unsigned* width, unsigned* height, bool* exact,
               unsigned* count) {
  // Room for "false", the longer of the two words, and the terminator; %5[a-z] limits the read to
  // match.
  char truth[6] = {};
  // All four conversions must succeed before truth is looked at. The assignment then sets *exact
  // as a side effect, and a word that is neither "true" nor "false" makes the whole result false.
  return std::sscanf(json.c_str(), "{\"width\": %u, \"height\": %u, \"exact\": %5[a-z], \"count\": %u",
                     width, height, truth, count) == 4 &&
         ((*exact = std::string(truth) == "true") || std::string(truth) == "false");
}

// The chart written by swatchgrid is the reference: its colour table is read straight from the
// file and turned into the JSON text the example must print, byte for byte.
TEST(PaletteJson, AgreesWithTheColourTableOfSwatchgridsChartOnEverySample) {
  bmptest::TempDir dir;
  dir.enter();
  for (const bmptest::Sample& sample : bmptest::sample_set()) {
    ASSERT_TRUE(bmptest::write_file(sample.name, sample.bytes));
    const int status = bmptest::run_program(swatchgrid::run_swatchgrid, {sample.name}, "swatchgrid");
    const Outcome json = run_example(PALETTE_JSON, {sample.name});
    // A sample that swatchgrid does not chart must make the example end with the same status and
    // print nothing on standard output.
    if (status != swatchgrid::kStatusCharted) {
      EXPECT_EQ(json.status, status) << sample.name;
      EXPECT_EQ(json.out, "") << sample.name;
      continue;
    }
    // The chart's name is the sample's name up to its last dot, followed by " Palette.bmp".
    const std::string stem = sample.name.substr(0, sample.name.rfind('.'));
    const Bytes chart = bmptest::read_file(stem + " Palette.bmp");
    // 54 header bytes and the two 4-byte entries of a 1-bit table are the least a chart can hold.
    ASSERT_GE(chart.size(), 54u + 8) << sample.name;
    const unsigned depth = chart[28];
    const unsigned entries = 1u << depth;

    ASSERT_EQ(json.status, 0) << sample.name << ": " << json.err;
    unsigned width = 0, height = 0, count = 0;
    bool exact = false;
    ASSERT_TRUE(read_head(json.out, &width, &height, &exact, &count)) << json.out;
    // An exact palette charts at the least depth that holds it; a computed
    // one fills all 256 entries of an 8-bit chart.
    const unsigned least = count <= 2 ? 1 : count <= 16 ? 4 : 8;
    if (exact) {
      EXPECT_EQ(depth, least) << sample.name;
    } else {
      EXPECT_EQ(count, 256u) << sample.name;
      EXPECT_EQ(depth, 8u) << sample.name;
    }
    // Asserted because the loop below reads count entries from the chart's table, which holds only
    // 1 << depth of them.
    ASSERT_LE(count, entries) << sample.name;
    // The sides come from the sample's own header. exact and count come from the JSON, but the
    // checks above have already tied them to the chart's depth.
    std::string want = "{\"width\": " + std::to_string(u32_at(sample.bytes, 18)) +
                       ", \"height\": " + std::to_string(u32_at(sample.bytes, 22)) +
                       ", \"exact\": " + (exact ? "true" : "false") +
                       ", \"count\": " + std::to_string(count) + ", \"colours\": [";
    for (unsigned i = 0; i < count; ++i) {
      // Entry i of the table has to be colour i of the list, so the order is compared as well as
      // the set of colours.
      want += (i ? ", \"" : "\"") + hex_colour(&chart[54 + 4 * i]) + "\"";
    }
    want += "]}\n";
    EXPECT_EQ(json.out, want) << sample.name;
  }
}

// The spectrum file's pixels as "dx dy value" lines, every pixel but the
// centre, in the documented order, counted from the file alone.
std::vector<std::string> peaks_of_file(const Bytes& file) {
  const std::uint32_t width = u32_at(file, 18);
  const std::uint32_t height = u32_at(file, 22);
  // 1 for a grey spectrum with 8 bits per pixel, 3 for a colour one with 24.
  const unsigned bytes_per_pixel = file[28] / 8;
  const std::uint32_t offset = u32_at(file, 10);
  // BMP rows are padded to a multiple of four bytes: 5 pixels of 3 bytes make 15, and (15 + 3)
  // with its low two bits cleared is 16.
  const std::size_t stride = (std::size_t{width} * bytes_per_pixel + 3) & ~std::size_t{3};
  struct Peak {
    long dx, dy;
    unsigned value;
  };
  std::vector<Peak> all;
  for (std::uint32_t row = 0; row < height; ++row) {
    for (std::uint32_t column = 0; column < width; ++column) {
      // The centre is at half of each side, so in a 16 x 8 file column 8 of row 4 is left out.
      if (row == height / 2 && column == width / 2) continue;
      const std::uint8_t* p = &file[offset + row * stride + column * bytes_per_pixel];
      unsigned v = p[0];
      // A colour pixel counts with the largest of its three channels; for a grey one the loop does
      // not run.
      for (unsigned k = 1; k < bytes_per_pixel; ++k) v = std::max<unsigned>(v, p[k]);
      // The casts come before the subtraction because unsigned values would wrap: column 0 of a
      // 16-pixel row has to give -8.
      all.push_back({long(column) - long(width / 2), long(row) - long(height / 2), v});
    }
  }
  // Brightest first, then larger dy, then smaller dx. No two pixels share both offsets, so the
  // order has no ties and does not depend on std::sort being stable.
  std::sort(all.begin(), all.end(), [](const Peak& a, const Peak& b) {
    if (a.value != b.value) return a.value > b.value;
    if (a.dy != b.dy) return a.dy > b.dy;
    return a.dx < b.dx;
  });
  std::vector<std::string> lines;
  for (const Peak& p : all) {
    lines.push_back(std::to_string(p.dx) + " " + std::to_string(p.dy) + " " +
                    std::to_string(p.value) + "\n");
  }
  return lines;
}

// Asking for more lines than there are gives them all, and asking for 0 gives an empty string.
std::string first(const std::vector<std::string>& lines, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < std::min(n, lines.size()); ++i) s += lines[i];
  return s;
}

// specplot writes its file first, and peaks_of_file ranks that file's pixels independently of the
// library. The example's output has to equal the leading lines of that ranking.
TEST(SpectrumPeaks, AreTheBrightestPixelsOfSpecplotsFile) {
  bmptest::TempDir dir;
  dir.enter();
  // Grey and colour spectra, square and oblong, with and without margins.
  const char* names[] = {"ramp_8bit_64x48.bmp", "grey24_50x30.bmp", "rgb24_97x61.bmp",
                         "colour_4bit_5x3.bmp", "rle8_60x40.bmp", "sample.bmp"};
  for (const bmptest::Sample& sample : bmptest::sample_set()) {
    if (std::find_if(std::begin(names), std::end(names), [&](const char* n) {
          return sample.name == n;
        }) == std::end(names)) {
      continue;
    }
    ASSERT_TRUE(bmptest::write_file(sample.name, sample.bytes));
    ASSERT_EQ(bmptest::run_program(specplot::run_specplot, {sample.name}, "specplot"),
              specplot::kStatusDone)
        << sample.name;
    const std::string stem = sample.name.substr(0, sample.name.rfind('.'));
    const std::vector<std::string> lines = peaks_of_file(bmptest::read_file(stem + " Frequency.bmp"));
    // Without a count the example prints ten peaks.
    const Outcome ten = run_example(SPECTRUM_PEAKS, {sample.name});
    EXPECT_EQ(ten.status, 0) << sample.name << ": " << ten.err;
    EXPECT_EQ(ten.out, first(lines, 10)) << sample.name;
    // The edges of the count: 0 prints nothing yet succeeds, and five more than there are pixels
    // prints every one without an error.
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{37}, lines.size() + 5}) {
      const Outcome some = run_example(SPECTRUM_PEAKS, {sample.name, std::to_string(n)});
      EXPECT_EQ(some.status, 0) << sample.name << " " << n;
      EXPECT_EQ(some.out, first(lines, n)) << sample.name << " " << n;
    }
  }
}

// One command line an example must refuse, with the exit status it must give.
struct Refusal {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  Bytes input;  // written as in.bmp when not empty
  int status;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Refusal. It prints the name in place of the object's raw bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class ExampleRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(ExampleRefusals, GiveTheProgramsStatusWithOneLineOnStderrAndNothingOnStdout) {
  const Refusal& r = GetParam();
  bmptest::TempDir dir;
  dir.enter();
  if (!r.input.empty()) {
    ASSERT_TRUE(bmptest::write_file("in.bmp", r.input));
  }
  const Outcome o = run_example(r.program, r.args);
  EXPECT_EQ(o.status, r.status);
  EXPECT_EQ(o.out, "");
  EXPECT_FALSE(o.err.empty());
  // A single newline that is also the last character means exactly one complete line.
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  EXPECT_EQ(o.err.back(), '\n');
}

// 249 characters, and no such file is created. The expected status is 1 and not the 2 of a missing
// file, so the length has to be judged before the file is opened.
const std::string kLongPath = std::string(245, 'n') + ".bmp";

// Status 1 stands for wrong arguments, 2 for a file that is absent or not accepted as a bitmap,
// and 3 for a readable header whose picture cannot be processed. 1048577 is 2^20 + 1, one above
// the longest side. The names become part of the test names, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ExampleRefusals,
    ::testing::Values(
        Refusal{"palette_no_argument", PALETTE_JSON, {}, {}, 1},
        Refusal{"palette_two_arguments", PALETTE_JSON, {"in.bmp", "in.bmp"}, bmptest::make_bmp(24, 1, 1, {7}), 1},
        Refusal{"palette_long_path", PALETTE_JSON, {kLongPath}, {}, 1},
        Refusal{"palette_missing", PALETTE_JSON, {"absent.bmp"}, {}, 2},
        Refusal{"palette_text", PALETTE_JSON, {"in.bmp"}, bmptest::text_file(), 2},
        Refusal{"palette_refused", PALETTE_JSON, {"in.bmp"}, bmptest::refused_header(), 2},
        Refusal{"palette_width_0", PALETTE_JSON, {"in.bmp"}, bmptest::header_only(0, 4, 24), 3},
        Refusal{"palette_top_down", PALETTE_JSON, {"in.bmp"}, bmptest::header_only(4, -4, 24), 3},
        Refusal{"palette_too_large", PALETTE_JSON, {"in.bmp"}, bmptest::header_only(40000, 40000, 24), 3},
        Refusal{"peaks_no_argument", SPECTRUM_PEAKS, {}, {}, 1},
        Refusal{"peaks_three_arguments", SPECTRUM_PEAKS, {"in.bmp", "3", "4"}, bmptest::make_bmp(24, 1, 1, {7}), 1},
        Refusal{"peaks_count_not_a_number", SPECTRUM_PEAKS, {"in.bmp", "-3"}, bmptest::make_bmp(24, 1, 1, {7}), 1},
        Refusal{"peaks_long_path", SPECTRUM_PEAKS, {kLongPath}, {}, 1},
        Refusal{"peaks_missing", SPECTRUM_PEAKS, {"absent.bmp"}, {}, 2},
        Refusal{"peaks_text", SPECTRUM_PEAKS, {"in.bmp"}, bmptest::text_file(), 2},
        Refusal{"peaks_width_0", SPECTRUM_PEAKS, {"in.bmp"}, bmptest::header_only(0, 4, 24), 3},
        Refusal{"peaks_top_down", SPECTRUM_PEAKS, {"in.bmp"}, bmptest::header_only(4, -4, 24), 3},
        Refusal{"peaks_side_above_2_20", SPECTRUM_PEAKS, {"in.bmp"}, bmptest::header_only(1048577, 1, 8), 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Makes a repeatable picture, since the same seed gives the same pixels. Its levels are 0, 60,
// 120, 180 and 240, so it has at most five greys.
bmpio::Image grey_image(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  bmpio::Image image;
  image.width = width;
  image.height = height;
  image.format = bmpio::PixelFormat::grey;
  // The product is formed in 64 bits so that large sides cannot wrap. storage owns the block and
  // pixels only points into it, so both have to be set together.
  image.storage = bmpio::request_block<std::uint8_t>(std::uint64_t{width} * height);
  image.pixels = image.storage.get();
  bmptest::Rng rng{seed};
  for (std::size_t i = 0; i < image.byte_count(); ++i) image.pixels[i] = rng.below(5) * 60;
  return image;
}

TEST(LibraryImages, AGreyImageHasThePaletteAndSpectraOfItsGreysAsColours) {
  const bmpio::Image grey = grey_image(13, 7, 99);
  bmpio::Image bgr;
  // format is not set, so this relies on Image starting out in the three-byte layout that is
  // filled in below.
  bgr.width = grey.width;
  bgr.height = grey.height;
  bgr.storage = bmpio::request_block<std::uint8_t>(3 * grey.byte_count());
  bgr.pixels = bgr.storage.get();
  for (std::size_t i = 0; i < grey.byte_count(); ++i) {
    for (int c = 0; c < 3; ++c) bgr.pixels[3 * i + c] = grey.pixels[i];
  }
  const swatchgrid::PaletteResult a = swatchgrid::palette_of(grey);
  const swatchgrid::PaletteResult b = swatchgrid::palette_of(bgr);
  ASSERT_TRUE(a && b);
  // Five colours are too many for 1 bit, so the class is 4.
  EXPECT_EQ(a.palette.palette_class, 4u);
  EXPECT_EQ(a.palette.count, 5u);
  // All 256 entries of 4 bytes are compared, so the unused ones after the fifth have to agree as
  // well.
  EXPECT_EQ(std::vector<std::uint8_t>(a.palette.entries, a.palette.entries + 1024),
            std::vector<std::uint8_t>(b.palette.entries, b.palette.entries + 1024));

  // Three equal channels give three equal spectra, each the grey one.
  const bmpio::ImageResult s = specplot::spectrum_of(grey);
  const bmpio::ImageResult t = specplot::spectrum_of(bgr);
  ASSERT_TRUE(s && t);
  // The 13 x 7 picture gives a 16 x 8 spectrum, each side raised to the next power of two.
  EXPECT_EQ(s.image.width, 16u);
  EXPECT_EQ(s.image.height, 8u);
  EXPECT_EQ(t.image.format, bmpio::PixelFormat::bgr);
  for (std::size_t i = 0; i < s.image.byte_count(); ++i) {
    for (int c = 0; c < 3; ++c) ASSERT_EQ(t.image.pixels[3 * i + c], s.image.pixels[i]) << i;
  }
}

TEST(LibraryImages, EmptyAndOversizedImagesAreRefused) {
  const bmpio::Image empty;
  EXPECT_EQ(swatchgrid::palette_of(empty).status, bmpio::ImageStatus::zero_side);
  EXPECT_EQ(specplot::spectrum_of(empty).status, bmpio::ImageStatus::zero_side);
  // A side above 2^20 has no plan.
  const bmpio::Image wide = grey_image((1u << 20) + 1, 1, 5);
  // Only the spectrum has this limit; the palette of the same picture is still computed, as the
  // next line checks.
  EXPECT_EQ(specplot::spectrum_of(wide).status, bmpio::ImageStatus::side_too_long);
  EXPECT_TRUE(swatchgrid::palette_of(wide));

  bmpio::Image moved = grey_image(3, 2, 1);
  const bmpio::Image taken = std::move(moved);
  // moved is read after the move on purpose. A memberwise move would copy the plain pixels pointer
  // and the sides, leaving moved to describe a block it no longer owns.
  EXPECT_EQ(moved.pixels, nullptr);
  EXPECT_EQ(moved.byte_count(), 0u);
  EXPECT_EQ(taken.byte_count(), 6u);
}

// What one thread computes for a file: its palette, its spectrum, its image.
struct Results {
  // A part whose call failed stays empty, which the thread test uses to recognise a failure.
  std::vector<std::uint8_t> palette;
  std::vector<std::uint8_t> spectrum;
  std::vector<std::uint8_t> image;
};

Results results_of(const std::string& path) {
  Results r;
  const swatchgrid::PaletteResult p = swatchgrid::palette_of_file(path.c_str());
  if (p) r.palette.assign(p.palette.entries, p.palette.entries + 1024);
  const bmpio::ImageResult s = specplot::spectrum_of_file(path.c_str());
  if (s) r.spectrum.assign(s.image.pixels, s.image.pixels + s.image.byte_count());
  const bmpio::ImageResult i = bmpio::read_image(path.c_str(), bmpio::LoadAs::as_judged);
  if (i) {
    r.image.assign(i.image.pixels, i.image.pixels + i.image.byte_count());
    // The spectrum of the image as judged is the program's.
    const bmpio::ImageResult t = specplot::spectrum_of(i.image);
    // These are EXPECT and not ASSERT because a fatal assertion can only be used in a function
    // returning void. They run on the worker threads too, which GoogleTest supports where pthreads
    // are available.
    EXPECT_TRUE(t) << path;
    EXPECT_TRUE(swatchgrid::palette_of(i.image)) << path;
    if (t) {
      EXPECT_TRUE(std::equal(r.spectrum.begin(), r.spectrum.end(), t.image.pixels)) << path;
    }
  }
  return r;
}

bool operator==(const Results& a, const Results& b) {
  return a.palette == b.palette && a.spectrum == b.spectrum && a.image == b.image;
}

TEST(LibraryThreads, DifferentFilesOnEightThreadsGiveTheSingleThreadResults) {
  bmptest::TempDir dir;
  dir.enter();
  std::vector<std::string> paths;
  for (const bmptest::Sample& sample : bmptest::sample_set()) {
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    if (sample.name.rfind("topdown", 0) == 0) continue;  // refused by both
    ASSERT_TRUE(bmptest::write_file(dir / sample.name, sample.bytes));
    paths.push_back((dir / sample.name).string());
  }
  std::vector<Results> want;
  for (const std::string& path : paths) {
    // The reference is computed on this thread before any other starts, and the workers only read
    // it afterwards.
    want.push_back(results_of(path));
    // An empty palette or spectrum would compare equal to another failure, so the reference itself
    // must have succeeded.
    ASSERT_FALSE(want.back().palette.empty() || want.back().spectrum.empty()) << path;
  }

  constexpr unsigned kThreads = 8;
  constexpr unsigned kRounds = 3;
  // Each thread increments only its own element, so no lock is needed, and the totals are read
  // after the joins.
  std::vector<unsigned> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads run. The rest is captured
    // by reference and has to stay alive until the joins.
    threads.emplace_back([&, t] {
      // Each thread starts at another file, so different layouts meet.
      for (unsigned k = 0; k < kRounds * paths.size(); ++k) {
        // Thread 0 starts at file 0, thread 1 at file 5 and so on, wrapping at the end. With
        // kRounds * paths.size() consecutive steps, each thread visits every file exactly three
        // times.
        const std::size_t i = (t * 5 + k) % paths.size();
        if (!(results_of(paths[i]) == want[i])) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (unsigned t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0u) << "thread " << t;
}

}  // namespace
