#include "swatchgrid/palette.h"

#include <cstring>

#include "bmpio/memory.h"
#include "bmpio/writer.h"
#include "swatchgrid/census.h"
#include "swatchgrid/quantise.h"

namespace swatchgrid {
namespace {

// Census, exact or quantised palette of rgb (3 bytes a pixel, BGR), straight
// into the result.
PaletteResult palette_of_pixels(ColourCensus& census, const std::uint8_t* rgb,
                                std::uint32_t height, std::uint32_t width) {
  PaletteResult r;
  ImagePalette& p = r.palette;
  p.width = width;
  p.height = height;
  std::uint32_t colours = 0;
  p.palette_class = classify_palette(census, rgb, height, width, p.entries, &colours);
  if (p.palette_class == 24) {
    build_quantised_palette(rgb, height, width, p.entries);
    colours = 256;
  }
  p.count = colours;
  return r;
}

PaletteResult failed(bmpio::ImageStatus status) {
  PaletteResult r;
  r.status = status;
  return r;
}

}  // namespace

std::uint32_t chart_depth(std::uint32_t palette_class) {
  return palette_class == 1 ? 1 : palette_class == 4 ? 4 : 8;
}

PaletteResult palette_of(const bmpio::PixelView& view) {
  if (view.width == 0 || view.height == 0 || view.pixels == nullptr) {
    return failed(bmpio::ImageStatus::zero_side);
  }
  // swatchgrid's pixel buffer, 3 bytes a pixel, must be requestable.
  const std::uint64_t pixels = std::uint64_t{view.width} * view.height;
  if (pixels > UINT32_MAX / 3) return failed(bmpio::ImageStatus::too_large);
  auto census = bmpio::request_block<ColourCensus>(1);
  if (!census) return failed(bmpio::ImageStatus::out_of_memory);
  if (view.order == bmpio::PixelOrder::bgr && bmpio::is_packed(view)) {
    // One block of pixels; the palette does not depend on their order.
    const std::uint8_t* first = view.row_stride >= 0 ? view.pixels : view.row(view.height - 1);
    return palette_of_pixels(census[0], first, view.height, view.width);
  }
  PaletteResult r;
  ImagePalette& p = r.palette;
  p.width = view.width;
  p.height = view.height;
  std::uint32_t colours = 0;
  p.palette_class = classify_palette(census[0], view, p.entries, &colours);
  p.count = colours;
  if (p.palette_class != 24) return r;
  // The quantiser's passes read packed BGR pixels (a grey view never gets
  // here: it has at most 256 colours).
  census.reset();
  auto bgr = bmpio::request_block<std::uint8_t>(3 * pixels);
  if (!bgr) return failed(bmpio::ImageStatus::out_of_memory);
  bmpio::pack_pixels(view, bgr.get());
  build_quantised_palette(bgr.get(), view.height, view.width, p.entries);
  p.count = 256;
  return r;
}

PaletteResult palette_of(const bmpio::Image& image) { return palette_of(bmpio::view_of(image)); }

PaletteResult palette_of_input(bmpio::Input& input) {
  // A colour load is swatchgrid's order of work: size, one pixel buffer,
  // pixels. The buffer is freed on the way out.
  const bmpio::ImageResult loaded = bmpio::load_input(input, bmpio::LoadAs::colour);
  if (!loaded) return failed(loaded.status);
  return palette_of(loaded.image);
}

PaletteResult palette_of_file(const char* path) {
  bmpio::Input input;
  const bmpio::ImageStatus opened = bmpio::open_input(path, &input);
  if (opened != bmpio::ImageStatus::ok) return failed(opened);
  return palette_of_input(input);
}

PaletteResult palette_of_bytes(std::span<const std::uint8_t> bytes) {
  bmpio::Input input;
  const bmpio::ImageStatus opened = bmpio::open_input(bytes, &input);
  if (opened != bmpio::ImageStatus::ok) return failed(opened);
  return palette_of_input(input);
}

std::uint32_t render_chart(std::uint32_t palette_class, std::uint8_t* chart) {
  switch (chart_depth(palette_class)) {
    case 1:
      render_chart_1bit(chart);
      return 1;
    case 4:
      render_chart_4bit(chart);
      return 4;
    default:  // 8, and 24 after the quantiser
      render_chart_8bit(chart);
      return 8;
  }
}

std::uint64_t chart_file_size(const ImagePalette& palette) {
  return bmpio::bmp_file_size(kChartSide, kChartSide, chart_depth(palette.palette_class));
}

int chart_pixels(const ImagePalette& palette, std::uint8_t* bgr) {
  auto chart = bmpio::request_block<std::uint8_t>(kChartBytes);
  if (!chart) return 0;
  const std::uint32_t depth = render_chart(palette.palette_class, chart.get());
  for (std::uint32_t i = 0; i < kChartBytes; ++i) {
    std::memcpy(bgr + 3 * std::size_t{i}, palette.entries + 4 * swatch_entry(depth, chart[i]), 3);
  }
  return 1;
}

std::uint64_t encode_chart(const ImagePalette& palette, std::span<std::uint8_t> out) {
  auto chart = bmpio::request_block<std::uint8_t>(kChartBytes);
  if (!chart) return 0;
  const std::uint32_t depth = render_chart(palette.palette_class, chart.get());
  return bmpio::encode_bmp(out, chart.get(), kChartSide, kChartSide, depth, palette.entries);
}

}  // namespace swatchgrid
