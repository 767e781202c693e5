/*
 * Runs hand-written RLE8 and RLE4 streams through five decoders and a scanner and checks pixels,
 * bytes consumed and outcome. A table holds each stream with the pixel values it must leave, and
 * one parameterised test takes a case through the decoders of its bit depth. Each decode happens
 * twice, from memory and from a temporary file, into storage prefilled with a known byte, so that
 * skipped pixels and overruns show. The lookup must be filled before a decoder runs; the grey and
 * colour formulas that fill it also produce the expected bytes, so the two stay in step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bmp_builder.h"
#include "bmpio/detail/decode.h"
#include "bmpio/detail/lookup.h"
#include "bmpio/probe.h"
#include "bmpio/source.h"

namespace {

using bmptest::Bytes;

// Must differ from the output of the pixel values in the tables, or a pixel wrongly written would
// pass for one left alone. The grey ramp would produce it for value 205, so a new case should
// avoid that value.
constexpr std::uint8_t kUntouched = 0xCD;  // the caller's storage before decoding
constexpr std::size_t kGuard = 16;          // bytes past the image that must survive
// Negative, so it cannot collide with a real pixel value, 0 included: a pixel written as 0 and a
// pixel skipped are different results here.
constexpr int U = -1;                       // a pixel the stream does not write

// The five decoders, each with a lookup filled by hand so that every pixel
// value gives a distinct output and the bytes a decoder must not read hold
// junk.
enum class Decoder { kRle8Ramp, kRle8Grey, kRle8Rgb, kRle4Grey, kRle4Rgb };

const char* name_of(Decoder d) {
  switch (d) {
    case Decoder::kRle8Ramp: return "rle8 grey ramp";
    case Decoder::kRle8Grey: return "rle8 grey";
    case Decoder::kRle8Rgb: return "rle8 rgb";
    case Decoder::kRle4Grey: return "rle4 grey";
    case Decoder::kRle4Rgb: return "rle4 rgb";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

std::size_t pixel_bytes(Decoder d) {
  return d == Decoder::kRle8Rgb || d == Decoder::kRle4Rgb ? 3 : 1;
}

// The factor 7 is odd, so p * 7 + 3 stays distinct for all 256 values even after wrapping to a
// byte: 255 gives 1788, stored as 252. The other formula needs no wrapping for RLE4, where 15
// gives 235. The ramp's lookup is filled with it too, and 100 + p * 9 never equals p modulo 256,
// so a ramp decoder that went through the lookup would give wrong pixels.
std::uint8_t grey_of(Decoder d, unsigned p) {
  return static_cast<std::uint8_t>(d == Decoder::kRle8Grey ? p * 7 + 3 : 100 + p * 9);
}
// Each factor is odd, so every channel by itself tells all 256 values apart, and swapped channels
// show up as well. Value 5 gives 186, 206, 190, the second being 462 wrapped to a byte.
void put_colour(std::uint8_t* out, unsigned p) {
  out[0] = static_cast<std::uint8_t>(p * 37 + 1);
  out[1] = static_cast<std::uint8_t>(p * 91 + 7);
  out[2] = static_cast<std::uint8_t>(255 - p * 13);
}

// The output bytes of pixel value p.
Bytes output_of(Decoder d, unsigned p) {
  switch (d) {
    // The ramp's expected output is the pixel value itself, whatever the lookup holds.
    case Decoder::kRle8Ramp: return {static_cast<std::uint8_t>(p)};
    case Decoder::kRle8Grey:
    case Decoder::kRle4Grey: return {grey_of(d, p)};
    default: {
      Bytes c(3);
      put_colour(c.data(), p);
      return c;
    }
  }
}

// The lookup each decoder expects: RLE8 entry p; RLE4 entries v and 16v, as
// expand_lookup_4bit and make_grey_lookup_4bit leave them. A grey decoder
// reads only an entry's first byte.
void prepare_lookup(Decoder d, std::uint8_t* lookup) {
  // The junk stays in the entries RLE4 does not use and in bytes 1 to 3 of a grey entry, so a
  // decoder that indexes or steps wrongly picks up 0x77 instead of a plausible value.
  std::memset(lookup, 0x77, bmpio::detail::kLookupBytes);
  const bool rle8 = d == Decoder::kRle8Grey || d == Decoder::kRle8Rgb || d == Decoder::kRle8Ramp;
  for (unsigned p = 0; p < (rle8 ? 256u : 16u); ++p) {
    // For RLE4, value 3 goes to entries 3 and 48, so either nibble of a byte can index the table
    // after masking alone: 0x34 gives 0x30, which is 48, and 0x04. For RLE8 both entries are the
    // same one and it is simply written twice.
    for (unsigned entry : {p, rle8 ? p : 16 * p}) {
      std::uint8_t* e = lookup + 4 * entry;
      if (pixel_bytes(d) == 3) {
        put_colour(e, p);
        // Output pixels are three bytes wide, so a fourth byte copied along with them would land
        // in the next pixel or in the guard.
        e[3] = 0xEE;
      } else {
        e[0] = grey_of(d, p);
      }
    }
  }
}

// What one decode leaves behind, taken from the run over memory; the run over a file is only
// compared with it.
struct Decoded {
  Bytes image;
  long position;  // how far the decoder read
  bool guard_intact;
  bmpio::RleOutcome outcome;
};

bool is_rle4(Decoder d) { return d == Decoder::kRle4Grey || d == Decoder::kRle4Rgb; }

// Takes height before width, as the decoders do, while decode and decode_into take width first.
// Both are the same type, so the compiler will not catch a swap.
bmpio::RleOutcome run_decoder(Decoder d, bmpio::Source& source, bmpio::detail::LoadWork& work,
                              std::uint8_t* image, std::uint32_t height, std::uint32_t width) {
  switch (d) {
    case Decoder::kRle8Ramp: return bmpio::detail::decode_rle8_grey_ramp(source, work, image, height, width);
    case Decoder::kRle8Grey: return bmpio::detail::decode_rle8_grey(source, work, image, height, width);
    case Decoder::kRle8Rgb: return bmpio::detail::decode_rle8_rgb(source, work, image, height, width);
    case Decoder::kRle4Grey: return bmpio::detail::decode_rle4_grey(source, work, image, height, width);
    // Leaves the switch so that the last decoder's call also serves as the function's final
    // return.
    case Decoder::kRle4Rgb: break;
  }
  return bmpio::detail::decode_rle4_rgb(source, work, image, height, width);
}

// Decodes the stream from memory (an exact-size copy, so a read past its end
// shows under the sanitizers) into r, then again through a file, which must
// give the same pixels, position and outcome. A fatal failure (and r left as
// it was) when no temporary file can be made.
void decode_into(Decoded& r, Decoder d, const Bytes& stream, std::uint32_t width,
                 std::uint32_t height) {
  // Both runs use this one object, so the second relies on the lookup still being as
  // prepare_lookup left it.
  auto work = std::make_unique<bmpio::detail::LoadWork>();
  prepare_lookup(d, work->lookup);
  // Widened before multiplying, so the product is not formed in 32 bits.
  const std::size_t size = static_cast<std::size_t>(width) * height * pixel_bytes(d);

  // An empty stream still gets one allocated byte, but the source is told the true size, 0.
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[stream.empty() ? 1 : stream.size()]);
  std::copy(stream.begin(), stream.end(), copy.get());
  bmpio::Source memory = bmpio::source_of_bytes({copy.get(), stream.size()});
  // The guard follows the last pixel directly, so even a write one byte past the image changes it.
  Bytes storage(size + kGuard, kUntouched);
  const bmpio::RleOutcome outcome = run_decoder(d, memory, *work, storage.data(), height, width);

  std::FILE* f = std::tmpfile();
  // A fatal assertion returns from the enclosing function, which therefore has to return void;
  // that is why the result leaves through r.
  ASSERT_NE(f, nullptr) << "no temporary file";
  if (!stream.empty()) std::fwrite(stream.data(), 1, stream.size(), f);
  // Needed between writing and reading the same FILE, and it puts the decoder at byte 0.
  std::rewind(f);
  bmpio::Source file = bmpio::source_of_file(f);
  Bytes from_file(size + kGuard, kUntouched);
  EXPECT_EQ(run_decoder(d, file, *work, from_file.data(), height, width), outcome) << "from a file";
  // The file itself must stand where decoding stopped, so anything read ahead has to be given back
  // before the decoder returns.
  EXPECT_EQ(std::ftell(f), static_cast<long>(memory.position)) << "from a file";
  std::fclose(f);
  // Compares the guard bytes too, so this has to come before storage is cut to the image size.
  EXPECT_EQ(from_file, storage) << "from a file";

  r.outcome = outcome;
  r.position = static_cast<long>(memory.position);
  r.guard_intact = true;
  for (std::size_t i = size; i < storage.size(); ++i) r.guard_intact &= storage[i] == kUntouched;
  // Drops the guard once it has been checked, leaving exactly width * height pixels for the caller
  // to slice.
  storage.resize(size);
  r.image = std::move(storage);
}

Decoded decode(Decoder d, const Bytes& stream, std::uint32_t width, std::uint32_t height) {
  Decoded r{{}, -1, false, bmpio::RleOutcome::kEndOfBitmap};
  decode_into(r, d, stream, width, height);
  return r;
}

// The scanner's walk of the same stream: its outcome and how far it read.
std::pair<bmpio::RleOutcome, long> scan(unsigned bits, const Bytes& stream, std::uint32_t width,
                                        std::uint32_t height) {
  bmpio::Source source = bmpio::source_of_bytes(stream);
  // The scanner takes the BMP header's compression code, 1 for RLE8 and 2 for RLE4, rather than
  // the bit depth. Height again comes before width.
  const bmpio::RleOutcome outcome = bmpio::scan_rle_stream(source, bits == 4 ? 2 : 1, height, width);
  return {outcome, static_cast<long>(source.position)};
}

// One stream and the pixel values it must leave, rows in file order.
struct StreamCase {
  const char* name;
  unsigned bits;  // 8: RLE8, 4: RLE4
  std::uint32_t width, height;
  Bytes stream;
  // Must hold width * height entries, the first row in the stream coming first.
  std::vector<int> pixels;  // value, or U
  long position;            // bytes read, or -1 where decoders may differ
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in StreamCase's namespace; a
// failing case is then shown by name instead of as a dump of its bytes.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class Streams : public ::testing::TestWithParam<StreamCase> {};

// Every case runs through each decoder of its compression: they share one
// stream model and differ only in the output of a pixel value.
TEST_P(Streams, EveryDecoderFollowsTheModel) {
  const StreamCase& c = GetParam();
  // Checks the table entry itself: the pixel loop below takes its bounds from this vector and uses
  // them to slice the decoded image.
  ASSERT_EQ(c.pixels.size(), static_cast<std::size_t>(c.width) * c.height);
  const std::vector<Decoder> decoders =
      c.bits == 8 ? std::vector<Decoder>{Decoder::kRle8Ramp, Decoder::kRle8Grey, Decoder::kRle8Rgb}
                  : std::vector<Decoder>{Decoder::kRle4Grey, Decoder::kRle4Rgb};
  // One scan serves all decoders of the case, since its result does not depend on how a pixel
  // value is output.
  const auto [scan_outcome, scan_position] = scan(c.bits, c.stream, c.width, c.height);
  if (c.position >= 0) {
    EXPECT_EQ(scan_position, c.position) << "scanner";
  }
  for (Decoder d : decoders) {
    SCOPED_TRACE(name_of(d));
    ASSERT_EQ(is_rle4(d), c.bits == 4);
    const Decoded r = decode(d, c.stream, c.width, c.height);
    EXPECT_TRUE(r.guard_intact);
    EXPECT_EQ(r.outcome, scan_outcome) << "the scanner finds the stream ending as the decoder";
    if (c.position >= 0) {
      EXPECT_EQ(r.position, c.position);
    }
    const std::size_t n = pixel_bytes(d);
    for (std::size_t i = 0; i < c.pixels.size(); ++i) {
      // U has to be tested first, because output_of takes an unsigned value and would turn -1 into
      // a colour.
      const Bytes want = c.pixels[i] == U ? Bytes(n, kUntouched) : output_of(d, c.pixels[i]);
      const Bytes have(r.image.begin() + i * n, r.image.begin() + (i + 1) * n);
      // The division by width is harmless for the width 0 case, whose pixel list is empty, so the
      // loop body does not run.
      EXPECT_EQ(have, want) << "pixel (" << i % c.width << ", " << i / c.width
                            << "), value " << c.pixels[i];
    }
  }
}

// Builds streams too long to write out. Forty deltas of one column make 160 bytes, but a 4 by 4
// image is passed after 16 of them, hence the expected position 64.
Bytes repeat(const Bytes& item, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), item.begin(), item.end());
  return out;
}

std::vector<int> untouched(std::size_t n) { return std::vector<int>(n, U); }

// Positions count along the whole image. In the delta case, one pixel is written, then the delta
// adds 2 columns and 1 row of 4, so the next pixel is 1 + 2 + 4 = 7. An end of line goes by the
// row reached through ends of line and deltas, not by pixels written: after a run of 6 in width 4
// it returns to pixel 4 and the 9 overwrites a 4, while after a delta into row 1 it goes to row 2.
// Absolute data is padded to an even length, with 0xEE as the filler.
INSTANTIATE_TEST_SUITE_P(
    Rle8, Streams,
    ::testing::Values(
        StreamCase{"run, end of line, run, end of bitmap", 8, 4, 4,
                   {0x03, 0x05, 0x00, 0x00, 0x02, 0x07, 0x00, 0x01},
                   {5, 5, 5, U, 7, 7, U, U, U, U, U, U, U, U, U, U}, 8},
        StreamCase{"absolute run of 5 takes 6 bytes", 8, 4, 2,
                   {0x00, 0x05, 1, 2, 3, 4, 5, 0xEE, 0x01, 0x09, 0x00, 0x01},
                   {1, 2, 3, 4, 5, 9, U, U}, 12},
        StreamCase{"absolute run of 4 takes 4 bytes", 8, 4, 2,
                   {0x00, 0x04, 1, 2, 3, 4, 0x02, 0x09, 0x00, 0x01},
                   {1, 2, 3, 4, 9, 9, U, U}, 10},
        StreamCase{"absolute run of 3 then another", 8, 4, 2,
                   {0x00, 0x03, 1, 2, 3, 0xEE, 0x00, 0x03, 4, 5, 6, 0xEE, 0x00, 0x01},
                   {1, 2, 3, 4, 5, 6, U, U}, 14},
        StreamCase{"delta from column 1 of row 0 to column 3 of row 1", 8, 4, 4,
                   {0x01, 0x09, 0x00, 0x02, 0x02, 0x01, 0x01, 0x08, 0x00, 0x01},
                   {9, U, U, U, U, U, U, 8, U, U, U, U, U, U, U, U}, 10},
        StreamCase{"run spills into the next row", 8, 4, 4,
                   {0x06, 0x04, 0x00, 0x01},
                   {4, 4, 4, 4, 4, 4, U, U, U, U, U, U, U, U, U, U}, 4},
        StreamCase{"end of line after a spill returns to the spilled row", 8, 4, 4,
                   {0x06, 0x04, 0x00, 0x00, 0x01, 0x09, 0x00, 0x01},
                   {4, 4, 4, 4, 9, 4, U, U, U, U, U, U, U, U, U, U}, 8},
        StreamCase{"end of line after a delta goes past the delta's row", 8, 4, 3,
                   {0x01, 0x03, 0x00, 0x02, 0x01, 0x01, 0x00, 0x00, 0x01, 0x07, 0x00, 0x01},
                   {3, U, U, U, U, U, U, U, 7, U, U, U}, 12},
        StreamCase{"filling the image stops decoding", 8, 4, 2,
                   {0x04, 0x01, 0x04, 0x02, 0x02, 0x09},
                   {1, 1, 1, 1, 2, 2, 2, 2}, 4},
        StreamCase{"end of line on the last row stops decoding", 8, 4, 2,
                   {0x02, 0x05, 0x00, 0x00, 0x02, 0x06, 0x00, 0x00, 0x03, 0x09},
                   {5, 5, U, U, 6, 6, U, U}, 8},
        StreamCase{"width 0 reads nothing", 8, 0, 4, {0x03, 0x05}, {}, 0},
        StreamCase{"height 0 reads nothing", 8, 4, 0, {0x03, 0x05}, {}, 0},
        StreamCase{"encoded run past the end is cut", 8, 4, 1,
                   {0x01, 0x07, 0x06, 0x03, 0x01, 0x09},
                   {7, 3, 3, 3}, 4},
        StreamCase{"run spilling over several rows is cut at the end", 8, 3, 2,
                   {0x02, 0x01, 0xFF, 0x02, 0x01, 0x09},
                   {1, 1, 2, 2, 2, 2}, 4},
        // The grey decoders read only the data they keep; how far is open.
        StreamCase{"absolute run past the end is cut", 8, 4, 1,
                   {0x01, 0x07, 0x00, 0x05, 1, 2, 3, 4, 5, 0xEE, 0x01, 0x09},
                   {7, 1, 2, 3}, -1},
        StreamCase{"delta past the end stops decoding", 8, 4, 2,
                   {0x01, 0x06, 0x00, 0x02, 0x00, 0x05, 0x01, 0x09},
                   {6, U, U, U, U, U, U, U}, 6},
        StreamCase{"delta to exactly the end stops decoding", 8, 4, 2,
                   {0x00, 0x02, 0x00, 0x02, 0x01, 0x09},
                   untouched(8), 4},
        StreamCase{"largest delta", 8, 4, 2,
                   {0x00, 0x02, 0xFF, 0xFF, 0x01, 0x09},
                   untouched(8), 4},
        // A file that ends reads as zeros: missing data bytes are pixel value
        // 0, and the items after the end are ends of line, which write nothing.
        StreamCase{"stream cut off inside an absolute run", 8, 4, 2,
                   {0x00, 0x06, 1, 2},
                   {1, 2, 0, 0, 0, 0, U, U}, 4},
        StreamCase{"stream cut off after a count byte", 8, 4, 2,
                   {0x03},
                   {0, 0, 0, U, U, U, U, U}, 1},
        StreamCase{"stream cut off inside a delta", 8, 4, 2,
                   {0x00, 0x02, 0x01},
                   untouched(8), 3},
        StreamCase{"stream ends without end of bitmap", 8, 2, 3,
                   {0x01, 0x05},
                   {5, U, U, U, U, U}, 2},
        StreamCase{"empty stream", 8, 4, 4, {}, untouched(16), 0},
        StreamCase{"nothing but deltas until the end", 8, 4, 4,
                   repeat({0x00, 0x02, 0x01, 0x00}, 40),
                   untouched(16), 64},
        StreamCase{"nothing but deltas that do not move", 8, 4, 4,
                   repeat({0x00, 0x02, 0x00, 0x00}, 500),
                   untouched(16), 2000}));

// Absolute data packs two pixels to a byte and is then padded to an even number of bytes: 5 pixels
// need 3 bytes and take 4, 9 need 5 and take 6. The run of value 10 that follows lands correctly
// only if the padding was skipped. A cut absolute run still consumes all its data: with 3 pixels
// of room for 5, the position is 2 + 4 = 6. In the spill case, 03 12 writes 1 2 1, the end of line
// returns to pixel 2, and 3 replaces the last 1.
INSTANTIATE_TEST_SUITE_P(
    Rle4, Streams,
    ::testing::Values(
        StreamCase{"each encoded run starts again with the high nibble", 4, 4, 1,
                   {0x01, 0x34, 0x01, 0x56, 0x02, 0x78},
                   {3, 5, 7, 8}, 6},
        StreamCase{"05 12 gives 1 2 1 2 1", 4, 5, 1, {0x05, 0x12}, {1, 2, 1, 2, 1}, 2},
        StreamCase{"run of one nibble twice", 4, 4, 1, {0x04, 0x33}, {3, 3, 3, 3}, 2},
        StreamCase{"absolute run of 3 takes 2 bytes", 4, 16, 1,
                   {0x00, 0x03, 0x12, 0x3F, 0x01, 0xA0, 0x00, 0x01},
                   {1, 2, 3, 10, U, U, U, U, U, U, U, U, U, U, U, U}, 8},
        StreamCase{"absolute run of 4 takes 2 bytes", 4, 16, 1,
                   {0x00, 0x04, 0x12, 0x34, 0x01, 0xA0, 0x00, 0x01},
                   {1, 2, 3, 4, 10, U, U, U, U, U, U, U, U, U, U, U}, 8},
        StreamCase{"absolute run of 5 takes 4 bytes", 4, 16, 1,
                   {0x00, 0x05, 0x12, 0x34, 0x5F, 0xFF, 0x01, 0xA0, 0x00, 0x01},
                   {1, 2, 3, 4, 5, 10, U, U, U, U, U, U, U, U, U, U}, 10},
        StreamCase{"absolute run of 8 takes 4 bytes", 4, 16, 1,
                   {0x00, 0x08, 0x12, 0x34, 0x56, 0x78, 0x01, 0xA0, 0x00, 0x01},
                   {1, 2, 3, 4, 5, 6, 7, 8, 10, U, U, U, U, U, U, U}, 10},
        StreamCase{"absolute run of 9 takes 6 bytes", 4, 16, 1,
                   {0x00, 0x09, 0x12, 0x34, 0x56, 0x78, 0x9F, 0xFF, 0x01, 0xA0, 0x00, 0x01},
                   {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, U, U, U, U, U, U}, 12},
        StreamCase{"spill and end of line", 4, 2, 2,
                   {0x03, 0x12, 0x00, 0x00, 0x01, 0x33, 0x00, 0x01},
                   {1, 2, 3, U}, 8},
        StreamCase{"encoded run past the end is cut", 4, 3, 1,
                   {0x07, 0x12, 0x01, 0x99},
                   {1, 2, 1}, 2},
        StreamCase{"absolute run past the end is cut", 4, 3, 1,
                   {0x00, 0x05, 0x12, 0x34, 0x5F, 0xFF, 0x01, 0x99},
                   {1, 2, 3}, 6},
        StreamCase{"stream cut off inside an absolute run", 4, 4, 2,
                   {0x00, 0x06, 0x12},
                   {1, 2, 0, 0, 0, 0, U, U}, 3}));

}  // namespace
