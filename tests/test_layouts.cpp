// A walk over the table of layouts: every accepted row probes, loads as
// colour and as judged, and is described by the checker; every repair-only
// row is found by its lookup, refused by the probe and repaired into a file
// that the probe accepts. The files come from
// the test's own builder, so a row whose numbers or decoders are wrong shows
// against an independent picture of the format.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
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
#include "bmpio/repair.h"
#include "samples.h"
#include "wide_bmp.h"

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
    case Compression::bitfields:
    case Compression::bitfields_alpha: break;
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
    case Compression::bitfields:
    case Compression::bitfields_alpha: break;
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

// A channel of n bits at the nearest 8-bit level, in floating point.
std::uint8_t level(std::uint32_t word, std::uint32_t mask) {
  std::uint32_t shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  const std::uint32_t top = mask >> shift;
  return static_cast<std::uint8_t>(std::lround(((word & mask) >> shift) * 255.0 / top));
}

TEST(LayoutTable, RepairOnlyRowsAreRefusedRepairedAndThenAccepted) {
  int repair_rows = 0;
  for (const Layout& l : bmpio::kLayouts) {
    if (!l.repair_only) continue;
    ++repair_rows;
    SCOPED_TRACE(l.name);
    EXPECT_EQ(&bmpio::kLayouts[*bmpio::find_any_layout(l.bit_count, l.compression)], &l);
    EXPECT_FALSE(bmpio::find_layout(l.bit_count, l.compression));

    // Masks of uneven widths (4-4-4 or 10-10-10, and alpha in the rest), so
    // the repair widens every channel through the row's decoder.
    bmptest::WideBmp layout;
    layout.bit_count = l.bit_count;
    layout.compression = l.compression;
    const bool wide = l.bit_count == 32;
    const std::uint32_t masks[4] = {wide ? 0x3FF00000u : 0x0F00u, wide ? 0x000FFC00u : 0x00F0u,
                                    wide ? 0x000003FFu : 0x000Fu, wide ? 0xC0000000u : 0xF000u};
    for (int i = 0; i < 4; ++i) layout.masks[i] = masks[i];
    std::vector<std::uint32_t> words;
    std::vector<Bgr> colours;
    for (std::uint32_t i = 0; i < kPixels; ++i) {
      const std::uint32_t word = wide ? 0x9E3779B9u * (i + 1) : (0x9E37u * (i + 1)) & 0xFFFFu;
      words.push_back(word);
      colours.push_back({level(word, masks[2]), level(word, masks[1]), level(word, masks[0])});
    }
    const Bytes bytes = bmptest::make_wide_bmp(layout, kWidth, kHeight, words, {});
    ASSERT_EQ(bytes.size(), l.offset + kHeight * bmpio::row_stride<std::uint32_t>(l.bit_count, kWidth));

    // The probe refuses it as a pair no accepted row has.
    bmpio::Source source = bmpio::source_of_bytes(bytes);
    bmpio::ProbeFindings findings;
    EXPECT_EQ(bmpio::judge_bmp_header(source, &findings), bmpio::ProbeReason::kLayout);
    bmpio::BmpHeaderInfo info;
    EXPECT_EQ(bmpio::probe_image(bytes, &info), bmpio::ImageStatus::refused);

    // Repaired, it is an accepted row that shows the same colours.
    const bmpio::RepairResult repaired = bmpio::repair(bytes);
    ASSERT_EQ(repaired.status, bmpio::RepairStatus::repaired) << repaired.detail;
    ASSERT_EQ(bmpio::probe_image(repaired.bytes(), &info), bmpio::ImageStatus::ok);
    EXPECT_TRUE(bmpio::find_layout(info.bit_count, info.compression));
    const bmpio::ImageResult colour = bmpio::read_image(repaired.bytes(), bmpio::LoadAs::colour);
    ASSERT_TRUE(colour);
    expect_colours(colour.image, colours);
  }
  EXPECT_GT(repair_rows, 0);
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
