#include "swatchgrid/palette.h"

#include <cstring>

#include "bmpio/memory.h"
#include "bmpio/writer.h"
#include "swatchgrid/census.h"
#include "swatchgrid/quantise.h"

namespace swatchgrid {
namespace {

PaletteResult failed(bmpio::ImageStatus status) {
  PaletteResult r;
  r.status = status;
  return r;
}

PaletteResult failed(const bmpio::Outcome& outcome) {
  PaletteResult r;
  static_cast<bmpio::Outcome&>(r) = outcome;
  return r;
}

}  // namespace

std::uint32_t chart_depth(std::uint32_t palette_class) {
  return palette_class == 1 ? 1 : palette_class == 4 ? 4 : 8;
}

PaletteResult palette_of(const bmpio::PixelView& view, const bmpio::Threads& threads) {
  if (view.width == 0 || view.height == 0 || view.pixels == nullptr) {
    return failed(bmpio::ImageStatus::zero_side);
  }
  // swatchgrid's pixel buffer, 3 bytes a pixel, must be requestable.
  const std::uint64_t pixels = std::uint64_t{view.width} * view.height;
  if (pixels > UINT32_MAX / 3) return failed(bmpio::ImageStatus::too_large);
  // The palette does not depend on the order of the pixels, so packed BGR
  // rows stored in either order are read as one block from the lowest.
  const bool packed = view.order == bmpio::PixelOrder::bgr && bmpio::is_packed(view);
  const bmpio::PixelView v =
      packed && view.row_stride < 0
          ? bmpio::packed_view(view.row(view.height - 1), view.width, view.height,
                               bmpio::PixelOrder::bgr)
          : view;
  auto census = bmpio::request_block<ColourCensus>(1);
  if (!census) return failed(bmpio::ImageStatus::out_of_memory);
  // Threads are started once for the census and the quantiser's passes.
  const bmpio::CallThreads call = bmpio::call_threads(threads);

  PaletteResult r;
  ImagePalette& p = r.palette;
  p.width = v.width;
  p.height = v.height;
  p.palette_class = classify_palette(census[0], v, p.entries, &p.count, call.threads);
  if (p.palette_class != 24) return r;
  p.count = 256;
  if (packed) {
    build_quantised_palette(v.pixels, v.height, v.width, p.entries, call.threads);
    return r;
  }
  // The quantiser's passes read packed BGR pixels: one copy, made after the
  // census is given back (a grey view never gets here, having at most 256
  // colours).
  census.reset();
  auto bgr = bmpio::request_block<std::uint8_t>(3 * pixels);
  if (!bgr) return failed(bmpio::ImageStatus::out_of_memory);
  bmpio::pack_pixels(v, bgr.get());
  build_quantised_palette(bgr.get(), v.height, v.width, p.entries, call.threads);
  return r;
}

PaletteResult palette_of(const bmpio::Image& image, const bmpio::Threads& threads) {
  return palette_of(bmpio::view_of(image), threads);
}

PaletteResult palette_of_input(bmpio::Input& input, const bmpio::Threads& threads) {
  // A colour load is swatchgrid's order of work: size, one pixel buffer,
  // pixels. The buffer is freed on the way out.
  const bmpio::ImageResult loaded = bmpio::load_input(input, bmpio::LoadAs::colour);
  if (!loaded) return failed(static_cast<const bmpio::Outcome&>(loaded));
  return palette_of(loaded.image, threads);
}

PaletteResult palette_of_file(const char* path, const bmpio::Threads& threads) {
  bmpio::Input input;
  const bmpio::Outcome opened = bmpio::open_input(path, &input);
  if (!opened) return failed(opened);
  return palette_of_input(input, threads);
}

PaletteResult palette_of_bytes(std::span<const std::uint8_t> bytes,
                               const bmpio::Threads& threads) {
  bmpio::Input input;
  const bmpio::Outcome opened = bmpio::open_input(bytes, &input);
  if (!opened) return failed(opened);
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
