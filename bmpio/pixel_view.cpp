/*
 * Copies a view's pixels into tight rows of grey or blue, green, red bytes, pack_pixels placing
 * each row that pack_row converts.
 */
#include "bmpio/pixel_view.h"

#include <cstring>

namespace bmpio {

bool is_packed(const PixelView& view) {
  // Even contiguous rgb pixels need their bytes swapped, so they can't be used as one block.
  if (view.order == PixelOrder::rgb) return false;
  const auto size = static_cast<std::ptrdiff_t>(view.channels());
  const std::ptrdiff_t row_bytes = size * static_cast<std::ptrdiff_t>(view.width);
  if (view.pixel_stride != size) return false;
  // A single row never steps by row_stride, so its value is ignored; for 5 bgr pixels a row, 15
  // and -15 both pass.
  return view.height <= 1 || view.row_stride == row_bytes || view.row_stride == -row_bytes;
}

void pack_row(const PixelView& view, std::uint32_t r, std::uint8_t* out) {
  const std::uint8_t* p = view.row(r);
  const std::ptrdiff_t step = view.pixel_stride;
  const std::uint32_t w = view.width;
  switch (view.order) {
    case PixelOrder::grey:
      if (step == 1) {
        std::memcpy(out, p, w);
        return;
      }
      for (std::uint32_t c = 0; c < w; ++c, p += step) out[c] = p[0];
      return;
    case PixelOrder::bgr:
      if (step == 3) {
        std::memcpy(out, p, 3 * std::size_t{w});
        return;
      }
      // With a step of 4, the fourth byte is skipped.
      for (std::uint32_t c = 0; c < w; ++c, p += step, out += 3) std::memcpy(out, p, 3);
      return;
    case PixelOrder::rgb:
      for (std::uint32_t c = 0; c < w; ++c, p += step, out += 3) {
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
      }
      return;
  }
}

void pack_pixels(const PixelView& view, std::uint8_t* out) {
  // channels() is std::size_t, so the multiplication happens in that type.
  const std::size_t row_bytes = view.channels() * view.width;
  for (std::uint32_t r = 0; r < view.height; ++r) pack_row(view, r, out + row_bytes * r);
}

}  // namespace bmpio
