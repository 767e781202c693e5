// A view of pixels the caller owns, in any row order and spacing: how the
// palette and spectrum calls read a picture that is not a bmpio::Image (a
// numpy array, a frame of another library) without a copy.
//
//   // An RGB buffer, top row first, rows of `pitch` bytes:
//   bmpio::PixelView v = bmpio::rows_reversed(
//       {top_row, width, height, pitch, 3, bmpio::PixelOrder::rgb});
//   swatchgrid::PaletteResult p = swatchgrid::palette_of(v);
//
// Row 0 of a view is the row the library's images store first: for a BMP
// stored bottom up, as every accepted one is, the bottom row of the picture.
// A buffer whose first row is the top one is therefore viewed from its last
// row with a negative row stride, as rows_reversed does.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bmpio/export.h"
#include "bmpio/image.h"

namespace bmpio {

// Which bytes of a pixel hold what: grey is one byte, bgr and rgb three
// consecutive bytes in that order. Bytes past those (an alpha byte of a
// four-byte pixel) are never read.
enum class PixelOrder : std::uint8_t { grey, bgr, rgb };

// width x height pixels; pixel (r, c) starts at
// pixels + r x row_stride + c x pixel_stride. Either stride may be negative
// or 0 (every row, or every pixel, the same bytes). A view reads only the
// bytes of its pixels and owns nothing: the pixels must outlive every call
// that reads them.
struct PixelView {
  const std::uint8_t* pixels = nullptr;  // the first pixel of row 0
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::ptrdiff_t row_stride = 0;    // bytes from a row's first pixel to the next row's
  std::ptrdiff_t pixel_stride = 0;  // bytes from a pixel to the next one in its row
  PixelOrder order = PixelOrder::bgr;

  std::size_t channels() const { return order == PixelOrder::grey ? 1 : 3; }
  const std::uint8_t* row(std::uint32_t r) const {
    return pixels + static_cast<std::ptrdiff_t>(r) * row_stride;
  }
};

// pixels as rows back to back without padding, channels() bytes a pixel.
inline PixelView packed_view(const std::uint8_t* pixels, std::uint32_t width,
                             std::uint32_t height, PixelOrder order) {
  const std::ptrdiff_t size = order == PixelOrder::grey ? 1 : 3;
  return {pixels, width, height, size * static_cast<std::ptrdiff_t>(width), size, order};
}

// The pixels of an image, rows in the order it stores them.
inline PixelView view_of(const Image& image) {
  return packed_view(image.pixels, image.width, image.height,
                     image.format == PixelFormat::grey ? PixelOrder::grey : PixelOrder::bgr);
}

// The same pixels with the rows taken in the opposite order: row 0 becomes
// the last row. A view of a buffer stored top row first, reversed, is in the
// library's row order.
inline PixelView rows_reversed(PixelView view) {
  if (view.height != 0) view.pixels = view.row(view.height - 1);
  view.row_stride = -view.row_stride;
  return view;
}

// Whether the view's pixels are channels() bytes each, in the library's own
// order (grey, or blue, green, red), and its rows back to back in either
// order: then they are one block of channels() x width x height bytes.
BMPIO_API bool is_packed(const PixelView& view);

// Row r of the view as the library stores pixels: width grey bytes, or width
// triples of blue, green, red (an rgb view's channels swapped) into out.
BMPIO_API void pack_row(const PixelView& view, std::uint32_t r, std::uint8_t* out);

// Every row of the view, in its order, packed into out (channels() x width x
// height bytes): the pixels of an image of the view.
BMPIO_API void pack_pixels(const PixelView& view, std::uint8_t* out);

}  // namespace bmpio
