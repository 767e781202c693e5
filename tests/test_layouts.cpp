// A walk over the table of layouts: every accepted row probes, loads as
// colour and as judged, and is described by the checker; every repair-only
// row is found by its lookup and refused by the probe. The files come from
// the test's own builder, so a row whose numbers or decoders are wrong shows
// against an independent picture of the format.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "bmpcheck/examine.h"
#include "bmpcheck/report.h"
#include "bmpio/grey_load.h"
#include "bmpio/image.h"
#include "bmpio/layouts.h"
#include "bmpio/probe.h"
#include "samples.h"

namespace {

using bmpio::Compression;
using bmpio::Layout;
using bmptest::Bytes;

// Odd, so every packed layout has a tail in each row, and more than one row.
constexpr std::uint32_t kWidth = 5;
constexpr std::uint32_t kHeight = 3;
constexpr std::uint32_t kPixels = kWidth * kHeight;

using Bgr = std::array<std::uint8_t, 3>;

std::uint8_t widen5(std::uint32_t v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }

// A picture for a layout: its pixel values (indices, or the stored pixels of
// a depth without a table), its colour table and the colours it shows.
struct Picture {
  std::vector<std::uint32_t> values;
  Bytes table;
  std::vector<Bgr> colours;
};

// A picture of several colours, or of greys only.
Picture picture_for(const Layout& l, bool grey) {
  Picture p;
  const std::uint32_t entries = l.table_entries;
  for (std::uint32_t i = 0; i < entries; ++i) {
    // Greys run down from white, so an 8-bit table is never the grey ramp.
    const auto v = static_cast<std::uint8_t>(255 - i * (255 / (entries - 1)));
    const auto g = static_cast<std::uint8_t>(grey ? v : 37 * i + 11);
    const auto r = static_cast<std::uint8_t>(grey ? v : 255 - 5 * i);
    p.table.insert(p.table.end(), {v, g, r, static_cast<std::uint8_t>(i)});
  }
  for (std::uint32_t i = 0; i < kPixels; ++i) {
    const std::uint32_t b = (7 * i + 3) % 32;
    const std::uint32_t g = grey ? b : (5 * i + 1) % 32;
    const std::uint32_t r = grey ? b : (11 * i + 20) % 32;
    std::uint32_t value = 0;
    Bgr colour{};
    if (entries != 0) {
      value = (7 * i + 3) % entries;
      colour = {p.table[4 * value], p.table[4 * value + 1], p.table[4 * value + 2]};
    } else if (l.bit_count == 16) {
      value = b | g << 5 | r << 10 | (i & 1) << 15;  // bit 15 is unused
      colour = {widen5(b), widen5(g), widen5(r)};
    } else {
      colour = {static_cast<std::uint8_t>(8 * b + 1), static_cast<std::uint8_t>(8 * g + 1),
                static_cast<std::uint8_t>(8 * r + 1)};
      // 24 bits store the three bytes; 32 bits a fourth that never shows.
      value = std::uint32_t{colour[0]} | std::uint32_t{colour[1]} << 8 |
              std::uint32_t{colour[2]} << 16 | 0xA5u << 24;
    }
    p.values.push_back(value);
    p.colours.push_back(colour);
  }
  return p;
}

// The pixel data of a picture in a row's storage: packed rows, or the
// builder's run-length stream.
Bytes pixel_data(const Layout& l, const Picture& p) {
  switch (l.kind) {
    case Compression::rle8: return bmptest::encode_rle8(kWidth, kHeight, p.values);
    case Compression::rle4: return bmptest::encode_rle4(kWidth, kHeight, p.values);
    case Compression::none:
    case Compression::bitfields: break;
  }
  return bmptest::pack_pixels(l.bit_count, kWidth, kHeight, p.values);
}

// The canonical file of an accepted layout, as the builder knows the format;
// empty for a kind it has no file for.
Bytes canonical_file(const Layout& l, const Picture& p) {
  switch (l.kind) {
    case Compression::none:
      return bmptest::make_bmp(l.bit_count, kWidth, kHeight, p.values, p.table);
    case Compression::rle8:
    case Compression::rle4:
      return bmptest::make_rle_bmp(l.bit_count, kWidth, kHeight, pixel_data(l, p), p.table);
    case Compression::bitfields: break;
  }
  return {};
}

// The file a row describes, whatever the row: its key in the header, then its
// extra header bytes (zero), its table and its pixel data, the sizes exact.
Bytes file_of_row(const Layout& l, const Picture& p) {
  const Bytes data = pixel_data(l, p);
  bmptest::Header h = bmptest::canonical_header(kWidth, kHeight, l.bit_count, l.compression,
                                                static_cast<std::uint32_t>(data.size()));
  h.offset = 54 + l.extra_bytes + static_cast<std::uint32_t>(p.table.size());
  h.file_size = h.image_size + h.offset;
  Bytes bytes = bmptest::header_bytes(h);
  bytes.resize(bytes.size() + l.extra_bytes, 0);
  bytes.insert(bytes.end(), p.table.begin(), p.table.end());
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

void expect_colours(const bmpio::Image& image, const std::vector<Bgr>& colours) {
  ASSERT_EQ(image.format, bmpio::PixelFormat::bgr);
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);
  for (std::uint32_t i = 0; i < kPixels; ++i) {
    const std::uint8_t* px = image.pixels + 3 * i;
    EXPECT_EQ((Bgr{px[0], px[1], px[2]}), colours[i]) << "pixel " << i;
  }
}

// The probe refuses a repair-only row's file, which its lookup still finds.
void expect_refused(const Layout& l) {
  SCOPED_TRACE(l.name);
  EXPECT_FALSE(bmpio::find_layout(l.bit_count, l.compression));
  const Bytes bytes = file_of_row(l, picture_for(l, false));
  bmpio::Source source = bmpio::source_of_bytes(bytes);
  bmpio::ProbeFindings findings;
  EXPECT_NE(bmpio::judge_bmp_header(source, &findings), bmpio::ProbeReason::kNone);
  bmpio::BmpHeaderInfo info;
  EXPECT_EQ(bmpio::probe_image(bytes, &info), bmpio::ImageStatus::refused);
}

TEST(LayoutTable, EveryAcceptedRowProbesLoadsAndIsDescribed) {
  int accepted_rows = 0;
  for (const Layout& l : bmpio::kLayouts) {
    if (l.repair_only) continue;
    ++accepted_rows;
    SCOPED_TRACE(l.name);
    const Picture colourful = picture_for(l, false);
    const Bytes bytes = canonical_file(l, colourful);
    ASSERT_FALSE(bytes.empty()) << "the builder makes no file of this kind: add one";

    // The row's sizes are the format's, and its key finds it.
    EXPECT_EQ(l.table_entries, bmptest::table_entries_for(l.bit_count));
    EXPECT_EQ(bytes, file_of_row(l, colourful));
    EXPECT_EQ(&bmpio::kLayouts[*bmpio::find_layout(l.bit_count, l.compression)], &l);

    bmpio::Source source = bmpio::source_of_bytes(bytes);
    bmpio::ProbeFindings findings;
    ASSERT_EQ(bmpio::judge_bmp_header(source, &findings), bmpio::ProbeReason::kNone);
    EXPECT_EQ(findings.bit_count, l.bit_count);
    EXPECT_EQ(findings.compression, l.compression);
    EXPECT_EQ(findings.expected_offset, l.offset);
    EXPECT_EQ(findings.table_colours, l.table_entries);

    const bmpio::ImageResult colour = bmpio::read_image(bytes, bmpio::LoadAs::colour);
    ASSERT_TRUE(colour);
    expect_colours(colour.image, colourful.colours);
    const bmpio::ImageResult judged = bmpio::read_image(bytes, bmpio::LoadAs::as_judged);
    ASSERT_TRUE(judged);
    expect_colours(judged.image, colourful.colours);

    // Greys only: grey as judged, from the table or from the pixels.
    const Picture greys = picture_for(l, true);
    const bmpio::ImageResult grey =
        bmpio::read_image(canonical_file(l, greys), bmpio::LoadAs::as_judged);
    ASSERT_TRUE(grey);
    ASSERT_EQ(grey.image.format, bmpio::PixelFormat::grey);
    for (std::uint32_t i = 0; i < kPixels; ++i) {
      const Bgr& c = greys.colours[i];
      const std::uint8_t want = l.table_entries != 0 ? bmpio::luma(c[0], c[1], c[2]) : c[0];
      EXPECT_EQ(grey.image.pixels[i], want) << "pixel " << i;
    }

    // The checker names the row and reads the pixel data as the row stores it.
    bmpcheck::FileReport report;
    bmpcheck::examine_bytes(bytes, "layout.bmp", &report);
    ASSERT_TRUE(bmpcheck::accepted(report));
    EXPECT_EQ(bmpcheck::detail_sentence(report), std::string(l.name) + ", 5 x 3, bottom-up");
    EXPECT_EQ(report.rle, bmpio::is_run_length(l));
    if (bmpio::is_run_length(l)) {
      // The last row's end of line fills the picture before the end of bitmap.
      EXPECT_EQ(report.rle_outcome, bmpio::RleOutcome::kFilled);
    } else {
      EXPECT_EQ(report.data_end, bytes.size());
    }
    EXPECT_TRUE(bmpcheck::predicted_to_succeed(report));
  }
  EXPECT_GT(accepted_rows, 0);
}

TEST(LayoutTable, RepairOnlyRowsAreFoundButRefused) {
  for (const Layout& l : bmpio::kLayouts) {
    if (!l.repair_only) continue;
    EXPECT_EQ(&bmpio::kLayouts[*bmpio::find_any_layout(l.bit_count, l.compression)], &l);
    expect_refused(l);
  }
  // A row of bit-field masks, while the table holds none, goes the same way.
  constexpr Layout kMasks = {.bit_count = 16,
                             .kind = Compression::bitfields,
                             .compression = 3,
                             .table_entries = 0,
                             .entry_bytes = 4,
                             .table_bytes = 0,
                             .extra_bytes = 12,
                             .offset = 66,
                             .scanned = false,
                             .repair_only = true,
                             .name = "16-bit, bit-field masks"};
  if (!bmpio::find_any_layout(kMasks.bit_count, kMasks.compression)) expect_refused(kMasks);
}

// The checker's sentence for a refused pair lists the accepted rows.
TEST(LayoutTable, RefusalListsTheAcceptedRows) {
  Bytes bytes = bmptest::make_bmp(16, 2, 2, {0, 0, 0, 0});
  bmptest::patch_u32(bytes, 30, 3);
  bmpcheck::FileReport report;
  bmpcheck::examine_bytes(bytes, "masks.bmp", &report);
  EXPECT_EQ(bmpcheck::detail_sentence(report),
            "16 bits with compression 3 (bit-field masks) is not a layout that is read; accepted "
            "are 1, 2, 4, 8, 16, 24 and 32 bits uncompressed, 8 bits RLE8 and 4 bits RLE4");
}

}  // namespace
