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
                                std::uint32_t height, std::uint32_t width,
                                const bmpio::Threads& threads) {
  PaletteResult r;
  ImagePalette& p = r.palette;
  p.width = width;
  p.height = height;
  std::uint32_t colours = 0;
  p.palette_class =
      classify_palette(census, rgb, height, width, p.entries, &colours, threads);
  if (p.palette_class == 24) {
    build_quantised_palette(rgb, height, width, p.entries, threads);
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

PaletteResult palette_of(const bmpio::Image& image, const bmpio::Threads& threads) {
  if (image.width == 0 || image.height == 0 || image.pixels == nullptr) {
    return failed(bmpio::ImageStatus::zero_side);
  }
  auto census = bmpio::request_block<ColourCensus>(1);
  if (!census) return failed(bmpio::ImageStatus::out_of_memory);
  // Threads are started once for the census and the quantiser's passes.
  const bmpio::CallThreads call = bmpio::call_threads(threads);
  if (image.format == bmpio::PixelFormat::bgr) {
    return palette_of_pixels(census[0], image.pixels, image.height, image.width, call.threads);
  }
  const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
  if (!bmpio::requestable(3 * pixels)) return failed(bmpio::ImageStatus::too_large);
  auto rgb = bmpio::request_block<std::uint8_t>(3 * pixels);
  if (!rgb) return failed(bmpio::ImageStatus::out_of_memory);
  for (std::uint64_t i = 0; i < pixels; ++i) {
    std::memset(rgb.get() + 3 * i, image.pixels[i], 3);
  }
  return palette_of_pixels(census[0], rgb.get(), image.height, image.width, call.threads);
}

PaletteResult palette_of_input(bmpio::Input& input, const bmpio::Threads& threads) {
  // A colour load is swatchgrid's order of work: size, one pixel buffer,
  // pixels. The buffer is freed on the way out.
  const bmpio::ImageResult loaded = bmpio::load_input(input, bmpio::LoadAs::colour);
  if (!loaded) return failed(loaded.status);
  return palette_of(loaded.image, threads);
}

PaletteResult palette_of_file(const char* path, const bmpio::Threads& threads) {
  bmpio::Input input;
  const bmpio::ImageStatus opened = bmpio::open_input(path, &input);
  if (opened != bmpio::ImageStatus::ok) return failed(opened);
  return palette_of_input(input, threads);
}

PaletteResult palette_of_bytes(std::span<const std::uint8_t> bytes,
                               const bmpio::Threads& threads) {
  bmpio::Input input;
  const bmpio::ImageStatus opened = bmpio::open_input(bytes, &input);
  if (opened != bmpio::ImageStatus::ok) return failed(opened);
  return palette_of_input(input, threads);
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

std::uint64_t encode_chart(const ImagePalette& palette, std::span<std::uint8_t> out) {
  auto chart = bmpio::request_block<std::uint8_t>(kChartBytes);
  if (!chart) return 0;
  const std::uint32_t depth = render_chart(palette.palette_class, chart.get());
  return bmpio::encode_bmp(out, chart.get(), kChartSide, kChartSide, depth, palette.entries);
}

}  // namespace swatchgrid
