// Views of the caller's pixels: every row order, spacing and channel order
// gives the palette and the spectrum of the packed image, byte for byte; the
// size rules refuse a view before a pixel is read; the chart's colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "bmpio/bmpio.h"
#include "specplot/specplot.h"
#include "swatchgrid/census.h"
#include "swatchgrid/swatchgrid.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A little generator, so the pictures are the same on every run.
std::uint8_t next_byte(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return static_cast<std::uint8_t>(state >> 24);
}

// A width x height picture in the library's form (rows in file order, BGR or
// grey), owning its pixels. levels limits each channel to that many values,
// so a small number gives an exact palette.
bmpio::Image picture(std::uint32_t width, std::uint32_t height, bmpio::PixelFormat format,
                     unsigned levels, std::uint32_t seed) {
  bmpio::Image image;
  image.width = width;
  image.height = height;
  image.format = format;
  image.storage = bmpio::request_block<std::uint8_t>(image.byte_count());
  image.pixels = image.storage.get();
  for (std::size_t i = 0; i < image.byte_count(); ++i) {
    image.pixels[i] = static_cast<std::uint8_t>(next_byte(seed) % levels * (255 / (levels - 1)));
  }
  return image;
}

// A view of the image's pixels laid out another way, with the buffer that
// holds them (filled with junk wherever no pixel byte is).
struct Laid {
  Bytes buffer;
  bmpio::PixelView view;
};

// Lays pixel (r, c) of the image (r in file order) at
// origin + r x row_stride + c x pixel_stride of a new buffer, in order.
Laid lay_out(const bmpio::Image& image, std::ptrdiff_t row_stride, std::ptrdiff_t pixel_stride,
             bmpio::PixelOrder order) {
  const std::ptrdiff_t w = image.width;
  const std::ptrdiff_t h = image.height;
  const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(image.channels());
  // Room for every pixel whatever the strides' signs: find the lowest and
  // highest byte a pixel starts at.
  const std::ptrdiff_t row_span = (h - 1) * row_stride;
  const std::ptrdiff_t col_span = (w - 1) * pixel_stride;
  const std::ptrdiff_t low = std::min<std::ptrdiff_t>(0, row_span) +
                             std::min<std::ptrdiff_t>(0, col_span);
  const std::ptrdiff_t high = std::max<std::ptrdiff_t>(0, row_span) +
                              std::max<std::ptrdiff_t>(0, col_span);
  Laid laid;
  laid.buffer.resize(static_cast<std::size_t>(high - low + 4));
  std::uint32_t seed = 99;
  for (std::uint8_t& b : laid.buffer) b = next_byte(seed);
  const std::ptrdiff_t origin = -low;
  for (std::ptrdiff_t r = 0; r < h; ++r) {
    for (std::ptrdiff_t c = 0; c < w; ++c) {
      const std::uint8_t* src = image.pixels + (r * w + c) * size;
      std::uint8_t* dst = laid.buffer.data() + origin + r * row_stride + c * pixel_stride;
      if (order == bmpio::PixelOrder::rgb) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      } else {
        std::memcpy(dst, src, static_cast<std::size_t>(size));
      }
    }
  }
  laid.view = {laid.buffer.data() + origin, image.width, image.height, row_stride, pixel_stride,
               order};
  return laid;
}

struct Layout {
  const char* name;
  // Row and pixel stride for a picture w pixels wide of pixel size s.
  std::function<std::ptrdiff_t(std::ptrdiff_t w, std::ptrdiff_t s)> row_stride;
  std::ptrdiff_t pixel_stride;  // 0: the pixel size
  bool rgb;                     // colour pictures in RGB order
};

const Layout kLayouts[] = {
    {"packed", [](auto w, auto s) { return w * s; }, 0, false},
    {"rgb", [](auto w, auto s) { return w * s; }, 0, true},
    // A buffer stored top row first, viewed from its last row.
    {"rgb_top_row_first", [](auto w, auto s) { return -w * s; }, 0, true},
    {"bgr_top_row_first", [](auto w, auto s) { return -w * s; }, 0, false},
    // Four bytes a pixel (RGBA, the alpha ignored) in rows padded to 8 more.
    {"rgba_padded_rows", [](auto w, auto) { return 4 * w + 8; }, 4, true},
    {"bgrx_top_row_first", [](auto w, auto) { return -(4 * w + 3); }, 4, false},
    // Columns stored right to left.
    {"mirrored_columns", [](auto w, auto s) { return 2 * w * s; }, -1, true},
};

std::ptrdiff_t pixel_stride_of(const Layout& l, std::ptrdiff_t size) {
  if (l.pixel_stride == 0) return size;
  if (l.pixel_stride < 0) return -size;
  return size == 1 ? l.pixel_stride : l.pixel_stride;
}

// Everything a palette result says, comparable.
std::string palette_text(const swatchgrid::PaletteResult& r) {
  std::string t = std::to_string(static_cast<int>(r.status));
  if (!r) return t;
  const swatchgrid::ImagePalette& p = r.palette;
  t += " " + std::to_string(p.width) + "x" + std::to_string(p.height) + " class " +
       std::to_string(p.palette_class) + " count " + std::to_string(p.count) + ":";
  t.append(reinterpret_cast<const char*>(p.entries), sizeof p.entries);
  return t;
}

Bytes spectrum_bytes(const bmpio::ImageResult& r) {
  if (!r) return Bytes{static_cast<std::uint8_t>(r.status)};
  Bytes b(r.image.pixels, r.image.pixels + r.image.byte_count());
  b.push_back(static_cast<std::uint8_t>(r.image.format));
  return b;
}

struct Picture {
  const char* name;
  std::uint32_t width, height;
  bmpio::PixelFormat format;
  unsigned levels;
};

// An exact palette (few levels), a quantised one (every value), and grey.
const Picture kPictures[] = {
    {"exact_colour", 13, 7, bmpio::PixelFormat::bgr, 3},
    {"many_colours", 37, 23, bmpio::PixelFormat::bgr, 256},
    {"grey", 19, 11, bmpio::PixelFormat::grey, 256},
    {"one_row", 9, 1, bmpio::PixelFormat::bgr, 256},
};

TEST(PixelView, EveryLayoutGivesTheImagesPaletteAndSpectrum) {
  for (const Picture& pic : kPictures) {
    const bmpio::Image image = picture(pic.width, pic.height, pic.format, pic.levels, 7);
    const std::string palette = palette_text(swatchgrid::palette_of(image));
    const Bytes spectrum = spectrum_bytes(specplot::spectrum_of(image));
    ASSERT_FALSE(spectrum.size() == 1) << pic.name;
    const auto size = static_cast<std::ptrdiff_t>(image.channels());
    for (const Layout& l : kLayouts) {
      SCOPED_TRACE(std::string(pic.name) + " laid out " + l.name);
      const bool grey = pic.format == bmpio::PixelFormat::grey;
      const bmpio::PixelOrder order = grey    ? bmpio::PixelOrder::grey
                                      : l.rgb ? bmpio::PixelOrder::rgb
                                              : bmpio::PixelOrder::bgr;
      const Laid laid = lay_out(image, l.row_stride(image.width, size), pixel_stride_of(l, size),
                                order);
      EXPECT_EQ(palette_text(swatchgrid::palette_of(laid.view)), palette);
      EXPECT_EQ(spectrum_bytes(specplot::spectrum_of(laid.view)), spectrum);
      // The census counts the same pixels in the same order alike, also past
      // 256 colours where it stops early.
      auto census = bmpio::request_block<swatchgrid::ColourCensus>(2);
      if (!grey) {
        EXPECT_EQ(swatchgrid::take_colour_census(census[0], laid.view),
                  swatchgrid::take_colour_census(census[1], image.pixels, image.height,
                                                 image.width));
      }
    }
  }
}

TEST(PixelView, ReversedRowsOfATopFirstBufferAreTheFileOrder) {
  // Rows 0, 1, 2 of a buffer stored top first are the picture's rows 2, 1, 0.
  const std::uint8_t top_first[3][2] = {{1, 2}, {3, 4}, {5, 6}};
  const bmpio::PixelView v =
      bmpio::rows_reversed({&top_first[0][0], 2, 3, 2, 1, bmpio::PixelOrder::grey});
  std::uint8_t packed[6];
  bmpio::pack_pixels(v, packed);
  const std::uint8_t file_order[6] = {5, 6, 3, 4, 1, 2};
  EXPECT_EQ(0, std::memcmp(packed, file_order, 6));
  EXPECT_TRUE(bmpio::is_packed(v));
  EXPECT_FALSE(bmpio::is_packed({&top_first[0][0], 2, 3, 2, 1, bmpio::PixelOrder::rgb}));
}

TEST(PixelView, SizeRulesRefuseAViewBeforeReadingIt) {
  // One byte stands for every pixel (both strides 0), as a broadcast array
  // does: the refusals come from the sizes alone.
  const std::uint8_t byte[3] = {0, 0, 0};
  struct Case {
    std::uint32_t width, height;
    bmpio::PixelOrder order;
    bmpio::ImageStatus palette, spectrum;
  };
  using S = bmpio::ImageStatus;
  const Case cases[] = {
      {0, 5, bmpio::PixelOrder::rgb, S::zero_side, S::zero_side},
      {5, 0, bmpio::PixelOrder::grey, S::zero_side, S::zero_side},
      {65536, 65536, bmpio::PixelOrder::grey, S::too_large, S::too_large},
      // 3 x 2^30 x 2 bytes reach 2^32 for swatchgrid's buffer.
      {1u << 30, 2, bmpio::PixelOrder::bgr, S::too_large, S::side_too_long},
      {(1u << 20) + 1, 1, bmpio::PixelOrder::grey, S::ok, S::side_too_long},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const bmpio::PixelView v{byte, c.width, c.height, 0, 0, c.order};
    EXPECT_EQ(swatchgrid::palette_of(v).status, c.palette);
    EXPECT_EQ(specplot::spectrum_of(v).status, c.spectrum);
  }
  EXPECT_EQ(swatchgrid::palette_of(bmpio::PixelView{}).status, S::zero_side);
  EXPECT_EQ(specplot::spectrum_of(bmpio::PixelView{}).status, S::zero_side);
}

TEST(PixelView, PaddingRefusesAViewOfAnotherSizeOrForm) {
  const bmpio::Image image = picture(3, 2, bmpio::PixelFormat::grey, 256, 3);
  const specplot::Placement placement{1, 3, 0, 3};  // rows 1-2 of a 4 x 4 canvas
  std::uint8_t canvas[48];
  std::memset(canvas, 0xAB, sizeof canvas);
  bmpio::PixelView wrong_size = bmpio::view_of(image);
  wrong_size.width = 2;
  specplot::pad_grey_to_canvas(wrong_size, canvas, 4, 4, placement);
  bmpio::PixelView colour = bmpio::view_of(image);
  colour.order = bmpio::PixelOrder::rgb;
  specplot::pad_grey_to_canvas(colour, canvas, 4, 4, placement);
  specplot::pad_rgb_to_canvas(bmpio::view_of(image), canvas, 4, 4, placement);
  for (std::uint8_t b : canvas) ASSERT_EQ(b, 0xAB);
}

// The chart's picture is the chart file read back as colour: each swatch its
// entry's colour, at every depth.
TEST(ChartPixels, AreTheChartFileDecoded) {
  const Picture pictures[] = {
      {"black_and_white", 4, 4, bmpio::PixelFormat::grey, 2}, // 2 colours: depth 1
      {"grey_levels", 8, 8, bmpio::PixelFormat::grey, 16},    // up to 16: depth 4
      {"exact_colour", 13, 7, bmpio::PixelFormat::bgr, 3},    // up to 27: depth 8
      {"many_colours", 37, 23, bmpio::PixelFormat::bgr, 256},  // quantised
  };
  std::vector<std::uint32_t> depths;
  for (const Picture& pic : pictures) {
    SCOPED_TRACE(pic.name);
    const bmpio::Image image = picture(pic.width, pic.height, pic.format, pic.levels, 11);
    const swatchgrid::PaletteResult p = swatchgrid::palette_of(image);
    ASSERT_TRUE(p);
    depths.push_back(swatchgrid::chart_depth(p.palette.palette_class));
    Bytes file(swatchgrid::chart_file_size(p.palette));
    ASSERT_EQ(swatchgrid::encode_chart(p.palette, file), file.size());
    const bmpio::ImageResult decoded = bmpio::read_image(file, bmpio::LoadAs::colour);
    ASSERT_TRUE(decoded);
    Bytes pixels(3 * std::size_t{swatchgrid::kChartBytes});
    ASSERT_EQ(swatchgrid::chart_pixels(p.palette, pixels.data()), 1);
    EXPECT_EQ(pixels, Bytes(decoded.image.pixels, decoded.image.pixels + pixels.size()));
  }
  EXPECT_EQ(depths, (std::vector<std::uint32_t>{1, 4, 8, 8}));
}

TEST(ChartPixels, SwatchEntryUndoesEachDepthsByteForm) {
  EXPECT_EQ(swatchgrid::swatch_entry(1, 0x00), 0u);
  EXPECT_EQ(swatchgrid::swatch_entry(1, 0xFF), 1u);
  EXPECT_EQ(swatchgrid::swatch_entry(4, 0x00), 0u);
  EXPECT_EQ(swatchgrid::swatch_entry(4, 0xBB), 11u);
  EXPECT_EQ(swatchgrid::swatch_entry(4, 0xFF), 15u);
  EXPECT_EQ(swatchgrid::swatch_entry(8, 200), 200u);
}

// What a binding asks before handing an image's memory over: whether it
// holds anything besides the pixels.
TEST(ImageSize, HeldBytesAreTheLoadsStorage) {
  const bmpio::Image grey = picture(5, 3, bmpio::PixelFormat::grey, 256, 5);
  Bytes file(bmpio::bmp_file_size(5, 3, 8));
  ASSERT_EQ(bmpio::encode_bmp(file, grey.pixels, 5, 3, 8, bmpio::GreyRamp), file.size());
  const bmpio::ImageResult colour = bmpio::read_image(file, bmpio::LoadAs::colour);
  const bmpio::ImageResult judged = bmpio::read_image(file, bmpio::LoadAs::as_judged);
  ASSERT_TRUE(colour && judged);
  EXPECT_EQ(colour.image.held_bytes(), colour.image.byte_count());
  EXPECT_EQ(judged.image.format, bmpio::PixelFormat::grey);
  EXPECT_EQ(judged.image.byte_count(), 15u);
  EXPECT_EQ(judged.image.held_bytes(), 4 * 15u);  // grey and colour destinations
  EXPECT_EQ(bmpio::Image{}.held_bytes(), 0u);
}

}  // namespace
