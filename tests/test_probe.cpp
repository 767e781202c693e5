/*
 * Checks which 54-byte BMP headers the probe accepts, what it reports for them and where it leaves
 * its source. Most tests take a header that is known to be good, change one field and pass it to
 * probe(), which runs the same bytes through a temporary file and through memory and expects equal
 * results. Refusals go through expect_rejected(), which also requires the reported fields to be
 * cleared. The size rules are worked through for uncompressed, run-length coded, empty, top-down
 * and 32-bit-wrapping headers. The last tests cover the functions that take a path, then the
 * generated samples.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bmp_builder.h"
#include "bmpio/image.h"
#include "bmpio/probe.h"
#include "bmpio/source.h"
#include "bmpio/tables.h"
#include "samples.h"

namespace {

using bmptest::Bytes;
using bmptest::Header;

// The accepted value is the probe's own return, 1 or 0; probe() starts it at -1 so that a run that
// never happened matches neither.
struct ProbeResult {
  int accepted;
  bmpio::BmpHeaderInfo info;
  long position;  // where the probe left its source
};

// Probes the bytes twice, through a file and from memory (an exact-size copy,
// so a read past the end shows under the sanitizers), expects both sources to
// give the same result and fills r with it; a fatal failure (and r left as
// it was) when no temporary file can be made.
void probe_into(ProbeResult& r, const Bytes& bytes) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr) << "no temporary file";
  // The write is skipped for an empty vector, whose data() may be null.
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Puts the probe at byte 0; C also requires a repositioning or flush between writing a stream
  // and reading it.
  std::rewind(f);
  bmpio::Source file_source = bmpio::source_of_file(f);
  r.info = {-7, -7, 7, 7};  // must be overwritten on every path
  r.accepted = bmpio::probe_bmp_header(file_source, &r.info);
  // Taken before the file is closed, since ftell needs an open stream. The source's own count must
  // agree with it.
  r.position = std::ftell(f);
  std::fclose(f);
  EXPECT_EQ(file_source.position, static_cast<std::uint64_t>(r.position));

  // An empty input still gets a one-byte array, but the span handed to the source has length 0, so
  // even a one-byte read has to be refused by the source.
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  bmpio::Source memory_source = bmpio::source_of_bytes({copy.get(), bytes.size()});
  bmpio::BmpHeaderInfo info{-7, -7, 7, 7};
  EXPECT_EQ(bmpio::probe_bmp_header(memory_source, &info), r.accepted) << "from memory";
  EXPECT_EQ(memory_source.position, static_cast<std::uint64_t>(r.position)) << "from memory";
  EXPECT_EQ(info.width, r.info.width);
  EXPECT_EQ(info.height, r.info.height);
  EXPECT_EQ(info.bit_count, r.info.bit_count);
  EXPECT_EQ(info.compression, r.info.compression);
}

// Wraps probe_into(), which must return void because the ASSERT macros leave their function with a
// plain return. If that happens, the -1 values reach the caller and fail its checks.
ProbeResult probe(const Bytes& bytes) {
  ProbeResult r{-1, {}, -1};
  probe_into(r, bytes);
  return r;
}

ProbeResult probe(const Header& h) { return probe(bmptest::header_bytes(h)); }

// A refusal must also zero all four reported fields. Because probe_into() fills them with -7 and 7
// first, a field the probe merely left alone is caught.
void expect_rejected(const ProbeResult& r) {
  EXPECT_EQ(r.accepted, 0);
  EXPECT_EQ(r.info.width, 0);
  EXPECT_EQ(r.info.height, 0);
  EXPECT_EQ(r.info.bit_count, 0u);
  EXPECT_EQ(r.info.compression, 0u);
}

// One row per accepted layout: the canonical sizes and every field that may
// also be 0.
struct LayoutCase {
  unsigned bits;
  std::int32_t width, height;
  // Stride is the row's bytes rounded up to a multiple of 4, and offset is 54 plus 4 bytes a
  // colour. For 8 bits and width 5 that gives 8 and 54 + 1024 = 1078. Colours is 0 for the depths
  // without a table.
  std::uint32_t stride, offset, colours;
};

// GoogleTest finds this through the parameter's type and prints it in failure messages in place of
// a raw byte dump.
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.bits << " bits " << c.width << "x" << c.height;
}

class AcceptTable : public ::testing::TestWithParam<LayoutCase> {};

// Tries the eight combinations of zero and canonical value for image size, file size and colour
// count, then moves one field at a time off its accepted values.
TEST_P(AcceptTable, CanonicalFieldsAndZeroesAreAccepted) {
  const LayoutCase c = GetParam();
  const std::uint32_t image = c.stride * static_cast<std::uint32_t>(c.height);
  for (std::uint32_t image_size : {0u, image}) {
    for (std::uint32_t file_size : {0u, image + c.offset}) {
      for (std::uint32_t colours_used : {0u, c.colours}) {
        Header h = bmptest::canonical_header(c.width, c.height, c.bits);
        // These two checks tie the header builder to the table's own numbers, so a mistake in the
        // builder is not taken for one in the probe.
        ASSERT_EQ(h.offset, c.offset);
        ASSERT_EQ(h.image_size, image);
        h.image_size = image_size;
        h.file_size = file_size;
        h.colours_used = colours_used;
        const ProbeResult r = probe(h);
        EXPECT_EQ(r.accepted, 1) << c.bits << " bits " << c.width << "x" << c.height
                                 << " image " << image_size << " file " << file_size;
        EXPECT_EQ(r.info.width, c.width);
        EXPECT_EQ(r.info.height, c.height);
        EXPECT_EQ(r.info.bit_count, c.bits);
        EXPECT_EQ(r.info.compression, 0u);
        // The two headers, 14 and 40 bytes, are consumed and nothing after them.
        EXPECT_EQ(r.position, 54);
      }
    }
  }
  // One byte too many or too few in either size field is refused.
  for (int delta : {-1, 1, 2}) {
    // Adding the cast of -1 wraps round to a subtraction of one. No delta turns a size into 0,
    // which would be accepted, because the smallest image size in the table is 4.
    Header h = bmptest::canonical_header(c.width, c.height, c.bits);
    h.image_size += static_cast<std::uint32_t>(delta);
    expect_rejected(probe(h));
    h = bmptest::canonical_header(c.width, c.height, c.bits);
    h.file_size += static_cast<std::uint32_t>(delta);
    expect_rejected(probe(h));
  }
  // An offset other than right after the full table, or a short table.
  for (int delta : {-4, 4}) {
    // Four bytes is one colour entry: the offset then cuts into the table or leaves a gap after
    // it.
    Header h = bmptest::canonical_header(c.width, c.height, c.bits);
    h.offset += static_cast<std::uint32_t>(delta);
    expect_rejected(probe(h));
  }
  Header h = bmptest::canonical_header(c.width, c.height, c.bits);
  // Depths without a table must not claim even one colour; the others must not claim one too few.
  // The smallest table has 2 colours, so the result here is never the accepted 0.
  h.colours_used = c.colours == 0 ? 1 : c.colours - 1;
  expect_rejected(probe(h));
}

// Rows cover padded and unpadded strides: 33 one-bit pixels need 5 bytes and take 8, while two
// 16-bit pixels fill 4 exactly.
INSTANTIATE_TEST_SUITE_P(
    Layouts, AcceptTable,
    ::testing::Values(LayoutCase{24, 3, 2, 12, 54, 0},     // file size 78
                      LayoutCase{1, 10, 10, 4, 62, 2},     // file size 102
                      LayoutCase{1, 33, 2, 8, 62, 2},
                      LayoutCase{2, 17, 1, 8, 70, 4},      // file size 78
                      LayoutCase{4, 5, 3, 4, 118, 16},
                      LayoutCase{4, 9, 2, 8, 118, 16},
                      LayoutCase{8, 5, 3, 8, 1078, 256},   // file size 1102
                      LayoutCase{16, 3, 4, 8, 54, 0},
                      LayoutCase{16, 2, 4, 4, 54, 0},
                      LayoutCase{24, 5, 2, 16, 54, 0},
                      LayoutCase{32, 3, 3, 12, 54, 0},
                      LayoutCase{8, 1, 1, 4, 1078, 256}));

// Fixes the builder's file sizes as plain numbers, independent of the probe: 3 x 2 at 24 bits is
// 54 + 2 * 12 = 78, and 17 x 1 at 2 bits is 54 + 16 + 8 = 78.
TEST(Probe, ExampleFileSizes) {
  EXPECT_EQ(bmptest::canonical_header(3, 2, 24).file_size, 78u);
  EXPECT_EQ(bmptest::canonical_header(10, 10, 1).file_size, 102u);
  EXPECT_EQ(bmptest::canonical_header(5, 3, 8).file_size, 1102u);
  EXPECT_EQ(bmptest::canonical_header(17, 1, 2).file_size, 78u);
  Header h = bmptest::canonical_header(3, 2, 24);
  h.file_size = 80;  // two bytes of trailing slack
  expect_rejected(probe(h));
}

// Field patches of one good 8-bit fixture, each with its outcome.
struct PatchCase {
  // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // Counted from the start of the file. Offset plus patch length must stay within the 54 header
  // bytes, since the patch loop does not check it.
  std::size_t offset;
  std::vector<std::uint8_t> bytes;
  int accepted;
};

void PrintTo(const PatchCase& c, std::ostream* os) { *os << c.name; }

class HeaderPatches : public ::testing::TestWithParam<PatchCase> {};

TEST_P(HeaderPatches, Outcome) {
  const PatchCase& c = GetParam();
  Bytes bytes = bmptest::header_bytes(bmptest::canonical_header(5, 3, 8));
  for (std::size_t i = 0; i < c.bytes.size(); ++i) bytes[c.offset + i] = c.bytes[i];
  const ProbeResult r = probe(bytes);
  // The accepted patches leave the size and depth fields with their old values, so the fixture's 5
  // x 3 at 8 bits must still be reported.
  if (c.accepted) {
    EXPECT_EQ(r.accepted, 1);
    EXPECT_EQ(r.info.width, 5);
    EXPECT_EQ(r.info.height, 3);
    EXPECT_EQ(r.info.bit_count, 8u);
  } else {
    expect_rejected(r);
  }
}

// Fields are little-endian, and several rows are wrong only in a high byte: 264 is stored as 8, 1
// and would pass as 8 if just the low byte were read. The rows ending in any mark fields whose
// content has no say in the outcome.
INSTANTIATE_TEST_SUITE_P(
    Fields, HeaderPatches,
    ::testing::Values(
        PatchCase{"signature_BA", 0, {'B', 'A'}, 0},
        PatchCase{"signature_mb", 0, {'m', 'b'}, 0},
        PatchCase{"reserved_any", 6, {0xDE, 0xAD, 0xBE, 0xEF}, 1},
        PatchCase{"info_header_12", 14, {12, 0, 0, 0}, 0},
        PatchCase{"info_header_108", 14, {108, 0, 0, 0}, 0},
        PatchCase{"info_header_124", 14, {124, 0, 0, 0}, 0},
        PatchCase{"info_header_40_high_byte", 14, {40, 0, 0, 1}, 0},
        PatchCase{"planes_0", 26, {0, 0}, 0},
        PatchCase{"planes_2", 26, {2, 0}, 0},
        PatchCase{"planes_high", 26, {1, 1}, 0},
        PatchCase{"bit_count_3", 28, {3, 0}, 0},
        PatchCase{"bit_count_0", 28, {0, 0}, 0},
        PatchCase{"bit_count_264", 28, {8, 1}, 0},
        PatchCase{"compression_3", 30, {3, 0, 0, 0}, 0},
        PatchCase{"compression_4", 30, {4, 0, 0, 0}, 0},
        PatchCase{"compression_high", 30, {0, 0, 0, 0x80}, 0},
        PatchCase{"resolution_any", 38, {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}, 1},
        PatchCase{"colours_used_255", 46, {255, 0, 0, 0}, 0},
        PatchCase{"colours_used_256", 46, {0, 1, 0, 0}, 1},
        PatchCase{"colours_used_65536", 46, {0, 0, 1, 0}, 0},
        PatchCase{"colours_used_256_high", 46, {0, 1, 1, 0}, 0},
        PatchCase{"colours_important_any", 50, {0x12, 0x34, 0x56, 0x78}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Compression 1 goes only with 8 bits and compression 2 only with 4; the swapped pairs and the
// other depths listed are refused.
TEST(Probe, CompressionAndBitCountPairs) {
  struct Case {
    unsigned bits, compression;
    int accepted;
  };
  for (const Case c : {Case{8, 1, 1}, Case{4, 2, 1}, Case{4, 1, 0}, Case{8, 2, 0},
                       Case{16, 3, 0}, Case{32, 3, 0}, Case{24, 1, 0}, Case{1, 2, 0}}) {
    // For compression 3 the header is built as an uncompressed one and the field is set
    // afterwards, so its other fields come from the uncompressed form.
    Header h = bmptest::canonical_header(4, 4, c.bits, c.compression == 3 ? 0 : c.compression, 100);
    h.compression = c.compression;
    const ProbeResult r = probe(h);
    EXPECT_EQ(r.accepted, c.accepted) << c.bits << " bits, compression " << c.compression;
    if (c.accepted) {
      EXPECT_EQ(r.info.compression, c.compression);
    }
  }
}

// The length of run-length data does not follow from the width and height, so an image size of 0
// leaves nothing to hold the file size against. Once an image size is given, the file size must be
// 0 or offset plus image size: 1078 + 1000 = 2078.
TEST(Probe, RleSizeFields) {
  Header h = bmptest::canonical_header(7, 3, 8, 1, 0);
  for (std::uint32_t file_size : {0u, 5u, 1078u, 99999u}) {  // image size 0: any file size
    h.file_size = file_size;
    EXPECT_EQ(probe(h).accepted, 1) << file_size;
  }
  h.image_size = 1000;
  for (std::uint32_t file_size : {0u, 2078u}) {
    h.file_size = file_size;
    EXPECT_EQ(probe(h).accepted, 1) << file_size;
  }
  for (std::uint32_t file_size : {2077u, 2079u, 1000u}) {
    h.file_size = file_size;
    expect_rejected(probe(h));
  }
  Header h4 = bmptest::canonical_header(7, 3, 4, 2, 30);
  // 54 + 16 * 4 + 30 = 148.
  EXPECT_EQ(h4.file_size, 148u);
  EXPECT_EQ(probe(h4).accepted, 1);
  h4.file_size = 147;
  expect_rejected(probe(h4));
  // Rebuilt so that the file size is right again and the short colour table is the only thing
  // wrong.
  h4 = bmptest::canonical_header(7, 3, 4, 2, 30);
  h4.colours_used = 15;
  expect_rejected(probe(h4));
}

// The size fields are compared with products taken modulo 2^32, so an accepted header puts no
// bound on the picture: the first one here claims about 4 GB of pixels in a file of 1078 bytes.
TEST(Probe, SizesWrapModulo32Bits) {
  // 8 bits, width 2^31 - 1: stride (w + 3) & ~3 wraps to 0x80000000, times
  // height 2 wraps to 0; expected file size is then the offset alone.
  Header h = bmptest::canonical_header(0x7FFFFFFF, 2, 8);
  h.image_size = 0;
  h.file_size = 1078;
  EXPECT_EQ(probe(h).accepted, 1);
  h.file_size = 0;
  EXPECT_EQ(probe(h).accepted, 1);
  // 32 bits, width 2^30: 4w wraps to 0.
  Header h32 = bmptest::canonical_header(0x40000000, 5, 32);
  h32.image_size = 0;
  h32.file_size = 54;
  EXPECT_EQ(probe(h32).accepted, 1);
  // One byte above the wrapped total is refused, so the file size is still being compared after
  // the wrap.
  h32.file_size = 55;
  expect_rejected(probe(h32));
}

// A zero side is accepted here and reported as stored, so a caller that needs pixels has to check
// for it. With no pixel data the full file size is the 54 header bytes.
TEST(Probe, EmptyAndTopDownImages) {
  for (auto [w, hgt] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
    Header h = bmptest::canonical_header(w, hgt, 24);
    h.image_size = 0;
    for (std::uint32_t file_size : {0u, 54u}) {
      h.file_size = file_size;
      const ProbeResult r = probe(h);
      EXPECT_EQ(r.accepted, 1);
      EXPECT_EQ(r.info.width, w);
      EXPECT_EQ(r.info.height, hgt);
    }
  }
  // Top down: true sizes are refused (they differ from the wrapped products)...
  Header h = bmptest::canonical_header(4, 3, 24);
  // Only the height changes, so the image size is still the 36 bytes of three 12-byte rows.
  h.height = -3;
  expect_rejected(probe(h));
  // ...while both size fields 0 pass, reporting the height as stored.
  h.image_size = 0;
  h.file_size = 0;
  ProbeResult r = probe(h);
  EXPECT_EQ(r.accepted, 1);
  EXPECT_EQ(r.info.height, -3);
  // The wrapped products themselves are accepted: 12 x (2^32 - 3).
  h.image_size = static_cast<std::uint32_t>(12u * static_cast<std::uint32_t>(-3));
  // The product is 2^32 - 36 = 4294967260. The file size is still 0 from above, so the image size
  // alone is being compared.
  EXPECT_EQ(probe(h).accepted, 1);
  h.height = INT32_MIN;
  h.image_size = 0;
  r = probe(h);
  EXPECT_EQ(r.accepted, 1);
  // The height comes back with its sign, even for the one value whose negation does not fit in 32
  // bits.
  EXPECT_EQ(r.info.height, INT32_MIN);
}

// The position shows how far the probe read before it gave up: 2 after the signature, 18 after the
// info header's size field, and 54 once the rest has been read.
TEST(Probe, FilePositionAfterRejection) {
  Bytes good = bmptest::header_bytes(bmptest::canonical_header(5, 3, 8));
  Bytes bad_sig = good;
  bad_sig[1] = 'N';
  EXPECT_EQ(probe(bad_sig).position, 2);
  Bytes bad_info = good;
  bad_info[14] = 41;
  EXPECT_EQ(probe(bad_info).position, 18);
  Bytes bad_planes = good;
  bad_planes[26] = 2;
  EXPECT_EQ(probe(bad_planes).position, 54);
  // Rejected in the accept table: the values stored earlier are cleared.
  Bytes bad_size = good;
  // Offset 34 holds the image size. The right value is 3 rows of 8 bytes, 24, so 25 is one too
  // many.
  bmptest::patch_u32(bad_size, 34, 25);
  const ProbeResult r = probe(bad_size);
  EXPECT_EQ(r.position, 54);
  expect_rejected(r);
}

TEST(Probe, HeaderCutAtEveryLengthIsRejected) {
  // An empty image (width 0) would pass on zero-filled missing bytes, so the
  // cut must be detected rather than judged on the zeros a short read leaves.
  Header h = bmptest::canonical_header(0, 0, 24);
  h.file_size = 0;
  const Bytes full = bmptest::header_bytes(h);
  // Without this check the loop could pass for the wrong reason, with the header refused at its
  // full length too.
  ASSERT_EQ(probe(full).accepted, 1);
  for (std::size_t n = 0; n < 54; ++n) {
    expect_rejected(probe(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n))));
  }
}

// A path that cannot be opened leaves the caller's values alone, while a file that opens but is
// refused zeroes them. probe_bmp_file returns 0 in both cases; open_input and probe_image_file
// tell them apart by status.
TEST(Probe, FileConvenience) {
  bmptest::TempDir dir;
  // Three different starting values, so an untouched output can be told from a cleared or swapped
  // one. Note that the height is passed before the width.
  std::int32_t height = 11, width = 12;
  std::uint32_t bits = 13;
  EXPECT_EQ(bmpio::probe_bmp_file((dir / "missing.bmp").c_str(), &height, &width, &bits), 0);
  EXPECT_EQ(height, 11);  // untouched when the file cannot be opened
  EXPECT_EQ(width, 12);
  EXPECT_EQ(bits, 13u);

  ASSERT_TRUE(bmptest::write_file(dir / "a.bmp", bmptest::make_bmp(4, 3, 2, {0, 1, 2, 3, 4, 5})));
  EXPECT_EQ(bmpio::probe_bmp_file((dir / "a.bmp").c_str(), &height, &width, &bits), 1);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(bits, 4u);

  // One open: the input stands right after the header, probed.
  bmpio::Input input;
  ASSERT_EQ(bmpio::open_input((dir / "a.bmp").c_str(), &input), bmpio::ImageStatus::ok);
  ASSERT_TRUE(input.file);
  // The stream and the source's own count both stand at 54, so a reader can carry on from here
  // without opening the file again or seeking.
  EXPECT_EQ(std::ftell(input.file.get()), 54);
  EXPECT_EQ(input.source.position, 54u);
  EXPECT_EQ(input.info.width, 3);
  EXPECT_EQ(input.info.height, 2);
  EXPECT_EQ(input.info.bit_count, 4u);
  EXPECT_EQ(bmpio::open_input((dir / "missing.bmp").c_str(), &input),
            bmpio::ImageStatus::cannot_open);

  bmpio::BmpHeaderInfo info{5, 6, 7, 8};
  EXPECT_EQ(bmpio::probe_image_file((dir / "missing.bmp").c_str(), &info),
            bmpio::ImageStatus::cannot_open);
  EXPECT_EQ(info.width, 5) << "untouched when the path cannot be opened";
  // Five bytes are shorter than a header, and the first two are not the signature either.
  ASSERT_TRUE(bmptest::write_file(dir / "t.txt", Bytes{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(bmpio::open_input((dir / "t.txt").c_str(), &input), bmpio::ImageStatus::refused);
  EXPECT_EQ(input.info.width, 0) << "zeroed when the header is refused";
  EXPECT_EQ(bmpio::probe_image_file((dir / "t.txt").c_str(), &info), bmpio::ImageStatus::refused);
  EXPECT_EQ(info.width, 0) << "zeroed when the header is refused";
  EXPECT_EQ(info.bit_count, 0u);
  EXPECT_EQ(bmpio::probe_bmp_file((dir / "t.txt").c_str(), &height, &width, &bits), 0);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(bits, 0u);
}


TEST(Probe, EveryGeneratedSampleIsAcceptedAsBuilt) {
  for (const auto& sample : bmptest::sample_set()) {
    const ProbeResult r = probe(sample.bytes);
    EXPECT_EQ(r.accepted, 1) << sample.name;
    // Reads the width straight from the sample's bytes, low byte first: 0x2C, 0x01 gives 300. Only
    // two of the field's four bytes are used, so samples must stay below 65536 pixels wide.
    const std::int32_t w = static_cast<std::int32_t>(sample.bytes[18] | sample.bytes[19] << 8);
    EXPECT_EQ(r.info.width, w) << sample.name;
  }
}

}  // namespace
