#include "swatchgrid/palette.h"

#include <cstring>

#include "bmpio/memory.h"
#include "swatchgrid/census.h"
#include "swatchgrid/chart.h"
#include "swatchgrid/quantise.h"

namespace swatchgrid {
namespace {

// Census, exact or quantised palette of rgb (3 bytes a pixel, BGR), then a
// copy of the ChartPalette into the result.
PaletteResult palette_of_pixels(const std::uint8_t* rgb, std::uint32_t height,
                                std::uint32_t width) {
  PaletteResult r;
  ImagePalette& p = r.palette;
  p.width = width;
  p.height = height;
  std::uint32_t colours = 0;
  p.palette_class = classify_palette(rgb, height, width, &colours);
  if (p.palette_class == 24) {
    build_quantised_palette(rgb, height, width);
    colours = 256;
  }
  p.count = colours;
  // Only the entries the class's chart stores were cleared and filled; the
  // rest of the ChartPalette may hold an earlier palette.
  const std::size_t used = p.palette_class == 1 ? 8 : p.palette_class == 4 ? 64 : 1024;
  std::memcpy(p.entries, ChartPalette, used);
  return r;
}

PaletteResult failed(bmpio::ImageStatus status) {
  PaletteResult r;
  r.status = status;
  return r;
}

}  // namespace

PaletteResult palette_of(const bmpio::Image& image) {
  if (image.width == 0 || image.height == 0 || image.pixels == nullptr) {
    return failed(bmpio::ImageStatus::bad_size);
  }
  if (image.format == bmpio::PixelFormat::bgr) {
    return palette_of_pixels(image.pixels, image.height, image.width);
  }
  const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
  auto rgb = bmpio::request_block<std::uint8_t>(3 * pixels);
  if (!rgb) return failed(bmpio::ImageStatus::too_large);
  for (std::uint64_t i = 0; i < pixels; ++i) {
    std::memset(rgb.get() + 3 * i, image.pixels[i], 3);
  }
  return palette_of_pixels(rgb.get(), image.height, image.width);
}

PaletteResult palette_of_file(const char* path) {
  // A colour load is swatchgrid's order of work: probe, size, one pixel
  // buffer, pixels. The buffer is freed on the way out.
  const bmpio::ImageResult loaded = bmpio::read_image(path, bmpio::LoadAs::colour);
  if (!loaded) return failed(loaded.status);
  return palette_of(loaded.image);
}

std::uint32_t render_chart(std::uint32_t palette_class) {
  switch (palette_class) {
    case 1:
      render_chart_1bit();
      return 1;
    case 4:
      render_chart_4bit();
      return 4;
    default:  // 8, and 24 after the quantiser
      render_chart_8bit();
      return 8;
  }
}

}  // namespace swatchgrid
