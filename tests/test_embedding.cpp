// The library as an embedding program meets it: bytes in memory load exactly
// as the same bytes in a file, calls keep no state between them, and every
// public call gives the same results on small-stack threads as alone.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "bmpcheck/check.h"
#include "bmpio/image.h"
#include "bmpio/naming.h"
#include "bmpio/pixel_view.h"
#include "bmpio/writer.h"
#include "samples.h"
#include "specplot/pipeline.h"
#include "swatchgrid/entry.h"
#include "swatchgrid/palette.h"

namespace {

using bmptest::Bytes;

// The span borrows b's storage, so b has to stay alive and unresized for as long as the span is
// read.
std::span<const std::uint8_t> span_of(const Bytes& b) { return {b.data(), b.size()}; }

// Everything a load gives, comparable as one value.
struct Loaded {
  bmpio::ImageStatus status = bmpio::ImageStatus::ok;
  bmpio::PixelFormat format = bmpio::PixelFormat::bgr;
  std::uint32_t width = 0, height = 0;
  Bytes pixels;
  bool operator==(const Loaded&) const = default;
};

Loaded loaded(const bmpio::ImageResult& r) {
  Loaded l;
  l.status = r.status;
  // A failed load keeps the defaults for format, sides and pixels, so two failures compare equal
  // exactly when their statuses match.
  if (!r) return l;
  l.format = r.image.format;
  l.width = r.image.width;
  l.height = r.image.height;
  l.pixels.assign(r.image.pixels, r.image.pixels + r.image.byte_count());
  return l;
}

// The palette swatchgrid charts and the file it writes, as bytes.
Bytes chart_file(const swatchgrid::PaletteResult& r) {
  // A refusal becomes a single byte holding its status, so comparing two of these results also
  // compares the reasons when both fail.
  if (!r) return Bytes{static_cast<std::uint8_t>(r.status)};
  Bytes file(swatchgrid::chart_file_size(r.palette));
  // The buffer has exactly the size chart_file_size gave, and the encoder has to report writing
  // that many bytes. If the two disagree, it shows here and not only in a later comparison.
  EXPECT_EQ(swatchgrid::encode_chart(r.palette, {file.data(), file.size()}), file.size());
  return file;
}

// Works as chart_file does: the whole encoded file on success, one status byte on failure.
Bytes spectrum_file(const bmpio::ImageResult& r) {
  if (!r) return Bytes{static_cast<std::uint8_t>(r.status)};
  Bytes file(specplot::spectrum_file_size(r.image));
  EXPECT_EQ(specplot::encode_spectrum(r.image, {file.data(), file.size()}), file.size());
  return file;
}

// A few samples cut at many lengths: the header, the table, inside the rows.
std::vector<std::size_t> cuts(std::size_t size) {
  // Every length from 0 to 1199 is taken, which covers the 54-byte header, a full 1024-byte table
  // and the first rows after it; beyond that, every 97th. A size of 1300 adds 1200 and 1297. The
  // full size is never included, so each cut really drops something.
  std::vector<std::size_t> at;
  for (std::size_t n = 0; n < size && n < 1200; ++n) at.push_back(n);
  for (std::size_t n = 1200; n < size; n += 97) at.push_back(n);
  return at;
}

// Each sample goes through two routes, once from memory and once from a file with the same bytes,
// and the results are compared for loading, palette, spectrum and check. Refused samples take part
// too, since the helpers turn a failure into a comparable value.
TEST(Embedding, BytesLoadAsTheSameFile) {
  bmptest::TempDir dir;
  std::vector<bmptest::Sample> samples = bmptest::sample_set();
  samples.push_back({"bundled.bmp", bmptest::bundled_sample()});
  for (const bmptest::Sample& s : samples) {
    SCOPED_TRACE(s.name);
    const std::string path = (dir / s.name).string();
    ASSERT_TRUE(bmptest::write_file(path, s.bytes));
    for (const bmpio::LoadAs how : {bmpio::LoadAs::colour, bmpio::LoadAs::as_judged}) {
      EXPECT_EQ(loaded(bmpio::read_image(span_of(s.bytes), how)),
                loaded(bmpio::read_image(path.c_str(), how)));
    }
    EXPECT_EQ(chart_file(swatchgrid::palette_of_bytes(span_of(s.bytes))),
              chart_file(swatchgrid::palette_of_file(path.c_str())));
    EXPECT_EQ(spectrum_file(specplot::spectrum_of_bytes(span_of(s.bytes))),
              spectrum_file(specplot::spectrum_of_file(path.c_str())));
    // Judged as the file at path: the same object, its advice naming that path.
    EXPECT_EQ(bmpio::check(span_of(s.bytes), path.c_str()), bmpio::check(path.c_str()));
  }
}

TEST(Embedding, TruncatedBytesLoadAsTheTruncatedFile) {
  bmptest::TempDir dir;
  const std::vector<bmptest::Sample> all = bmptest::sample_set();
  // One packed, one run-length and one direct layout.
  int picked = 0;
  for (const bmptest::Sample& s : all) {
    // The bit count is the 16-bit field at offset 28. The read takes four bytes, so the mask drops
    // the low half of the compression field that starts at offset 30.
    const std::uint32_t bits = bmpio::read_u32le(s.bytes.data() + 28) & 0xFFFF;
    const std::uint32_t compression = bmpio::read_u32le(s.bytes.data() + 30);
    // Keeps uncompressed 4-bit files, files with compression 1 (RLE8) and 24-bit files. A 4-bit
    // file with compression 2 is skipped.
    if (!(bits == 4 && compression == 0) && compression != 1 && bits != 24) continue;
    // Bounds the work: a 40000-byte sample already gives 1600 cuts, each written to disk and
    // loaded four times.
    if (s.bytes.size() > 40000) continue;
    ++picked;
    for (const std::size_t n : cuts(s.bytes.size())) {
      SCOPED_TRACE(s.name + " cut at " + std::to_string(n));
      // The first cut has length 0, so an empty span is compared with an empty file as well.
      const Bytes cut(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(n));
      const std::string path = (dir / "cut.bmp").string();
      ASSERT_TRUE(bmptest::write_file(path, cut));
      for (const bmpio::LoadAs how : {bmpio::LoadAs::colour, bmpio::LoadAs::as_judged}) {
        ASSERT_EQ(loaded(bmpio::read_image(span_of(cut), how)),
                  loaded(bmpio::read_image(path.c_str(), how)));
      }
    }
  }
  // Fails the test if the filters above let too few samples through, since the loop would
  // otherwise pass without having compared much.
  EXPECT_GE(picked, 3);
}

// The results of separate calls are taken first and serve as the reference; the same work is then
// done with its steps interleaved. Storage shared between calls would let the later input show
// through in the earlier one's result.
TEST(Embedding, InterleavedCallsGiveWhatSeparateCallsGive) {
  const std::vector<bmptest::Sample> all = bmptest::sample_set();
  ASSERT_GE(all.size(), 2u);
  const Bytes& a = all.front().bytes;
  const Bytes& b = all.back().bytes;
  const Loaded alone_a = loaded(bmpio::read_image(span_of(a), bmpio::LoadAs::as_judged));
  const Loaded alone_b = loaded(bmpio::read_image(span_of(b), bmpio::LoadAs::as_judged));

  // Two inputs open at once, loaded in the other order.
  bmpio::Input in_a, in_b;
  // Both headers are read before either picture is loaded, so whatever a load needs from its
  // header has to be kept in its own Input.
  ASSERT_EQ(bmpio::open_input(span_of(a), &in_a), bmpio::ImageStatus::ok);
  ASSERT_EQ(bmpio::open_input(span_of(b), &in_b), bmpio::ImageStatus::ok);
  EXPECT_EQ(loaded(bmpio::load_input(in_b, bmpio::LoadAs::as_judged)), alone_b);
  EXPECT_EQ(loaded(bmpio::load_input(in_a, bmpio::LoadAs::as_judged)), alone_a);

  // Two palettes taken before either chart is drawn, and two output names.
  const swatchgrid::PaletteResult pa = swatchgrid::palette_of_bytes(span_of(a));
  // The second palette is taken while the first is still waiting to be charted. If both used the
  // same storage, pa would now hold b's colours and its chart would differ from a fresh one.
  const swatchgrid::PaletteResult pb = swatchgrid::palette_of_bytes(span_of(b));
  EXPECT_EQ(chart_file(pb), chart_file(swatchgrid::palette_of_bytes(span_of(b))));
  EXPECT_EQ(chart_file(pa), chart_file(swatchgrid::palette_of_bytes(span_of(a))));
  char name_a[bmpio::kOutputNameSize], name_b[bmpio::kOutputNameSize];
  // Both names are made before either is compared, so each must have stayed in its own buffer. The
  // suffix takes the place of ".bmp".
  ASSERT_EQ(bmpio::make_output_name("a.bmp", bmpio::kPaletteSuffix, name_a), 1);
  ASSERT_EQ(bmpio::make_output_name("b.bmp", bmpio::kFrequencySuffix, name_b), 1);
  EXPECT_STREQ(name_a, "a Palette.bmp");
  EXPECT_STREQ(name_b, "b Frequency.bmp");
}

// What every public call gives for one sample.
struct Results {
  // Three loads of the same bytes: as colour from memory, then as judged from memory and from the
  // file.
  Loaded colour, judged, judged_from_file;
  Bytes chart, spectrum;
  Bytes view_chart, view_spectrum;  // of views of the colour load, read as RGB
  std::string check;
  int swatchgrid_status = 0;
  // The chart file run_swatchgrid left on disk, read back; empty if no output name could be made.
  Bytes written;
  bool operator==(const Results&) const = default;
};

// The bytes and the file at path must hold the same data. The path must also belong to this call
// alone, because run_swatchgrid writes a chart whose name is derived from it.
Results run_everything(const Bytes& bytes, const std::string& path) {
  Results r;
  r.colour = loaded(bmpio::read_image(span_of(bytes), bmpio::LoadAs::colour));
  r.judged = loaded(bmpio::read_image(span_of(bytes), bmpio::LoadAs::as_judged));
  r.judged_from_file = loaded(bmpio::read_image(path.c_str(), bmpio::LoadAs::as_judged));
  r.chart = chart_file(swatchgrid::palette_of_file(path.c_str()));
  r.spectrum = spectrum_file(specplot::spectrum_of_bytes(span_of(bytes)));
  const bmpio::ImageResult colour = bmpio::read_image(span_of(bytes), bmpio::LoadAs::colour);
  if (colour) {
    bmpio::PixelView view = bmpio::rows_reversed(bmpio::view_of(colour.image));
    // Only the label changes, not the bytes: a blue pixel stored as 255, 0, 0 is now read as red.
    // The view results therefore differ from the plain ones but must still repeat from thread to
    // thread.
    view.order = bmpio::PixelOrder::rgb;
    r.view_chart = chart_file(swatchgrid::palette_of(view));
    r.view_spectrum = spectrum_file(specplot::spectrum_of(view));
  }
  // No path is given, because the advice would name it. The runs alone and on threads use
  // different paths, so their results could then never be equal.
  r.check = bmpio::check(span_of(bytes));
  r.swatchgrid_status = bmptest::run_program(swatchgrid::run_swatchgrid, {path});
  char name[bmpio::kOutputNameSize];
  if (bmpio::make_output_name(path.c_str(), bmpio::kPaletteSuffix, name)) {
    r.written = bmptest::read_file(name);
  }
  return r;
}

// One thread's input and output. bytes points into the sample list, which has to outlive the
// thread, and results may be read only after the join.
struct Job {
  const Bytes* bytes;
  std::string path;
  Results results;
};

void* run_job(void* arg) {
  Job& job = *static_cast<Job*>(arg);
  job.results = run_everything(*job.bytes, job.path);
  return nullptr;
}

// AddressSanitizer's red zones make every frame several times larger.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kStackBytes = 4 * 65536;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an #if of its own because a preprocessor without __has_feature could
// not parse the call beside defined().
constexpr std::size_t kStackBytes = 4 * 65536;
#else
constexpr std::size_t kStackBytes = 65536;
#endif
#else
// With 64 KiB for the whole call chain, large buffers have to live on the heap. A call that breaks
// this would crash the test rather than fail an expectation.
constexpr std::size_t kStackBytes = 65536;
#endif

TEST(Embedding, EveryPublicCallWorksOnEightSmallStackThreads) {
  bmptest::TempDir dir;
  std::vector<bmptest::Sample> samples = bmptest::sample_set();
  // The samples whose spectra stay small, so that eight threads run quickly.
  std::vector<const bmptest::Sample*> picked;
  for (const bmptest::Sample& s : samples) {
    // Takes the first eight that fit. The pointers refer to elements of samples, so that vector
    // must not grow from here on.
    if (s.bytes.size() < 60000 && picked.size() < 8) picked.push_back(&s);
  }
  ASSERT_EQ(picked.size(), 8u);

  std::vector<Results> alone;
  for (std::size_t i = 0; i < picked.size(); ++i) {
    const std::string path = (dir / ("alone" + std::to_string(i) + ".bmp")).string();
    ASSERT_TRUE(bmptest::write_file(path, picked[i]->bytes));
    alone.push_back(run_everything(picked[i]->bytes, path));
    // Without this, eight refusals would match eight refusals below and the comparison would prove
    // nothing.
    ASSERT_EQ(alone.back().swatchgrid_status, swatchgrid::kStatusCharted);
  }

  // Sized once, before any thread starts: each thread holds a pointer to its element, and a
  // reallocation would leave it dangling.
  std::vector<Job> jobs(picked.size());
  std::vector<pthread_t> threads(picked.size());
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kStackBytes), 0);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    jobs[i].bytes = &picked[i]->bytes;
    // Each thread has its own input name, so the chart names derived from them differ and no two
    // threads write the same file.
    jobs[i].path = (dir / ("thread" + std::to_string(i) + ".bmp")).string();
    ASSERT_TRUE(bmptest::write_file(jobs[i].path, picked[i]->bytes));
    ASSERT_EQ(pthread_create(&threads[i], &attr, run_job, &jobs[i]), 0);
  }
  // The joins come before the comparisons because only they guarantee that each thread's writes to
  // its job are complete and visible here.
  for (pthread_t& t : threads) ASSERT_EQ(pthread_join(t, nullptr), 0);
  pthread_attr_destroy(&attr);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(picked[i]->name);
    // Everything is compared as one value, so a failure names the sample but not the field that
    // differs.
    EXPECT_TRUE(jobs[i].results == alone[i]);
  }
}

}  // namespace
