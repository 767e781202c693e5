// A decoded picture as one owning value, and the reasons a file yields none.
//
//   bmpio::ImageResult r = bmpio::read_image("photo.bmp", bmpio::LoadAs::colour);
//   if (!r) { std::puts(bmpio::describe(r.status)); return bmpio::failure_status(r.status); }
//   const bmpio::Image& image = r.image;   // image.width x image.height pixels
//
// Everything here is safe to call from several threads at once on different
// files: the library's working storage is per thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>

#include "bmpio/memory.h"
#include "bmpio/probe.h"

namespace bmpio {

// Why no result was produced. Each failure belongs to one of the two failure
// statuses the programs report (failure_status).
enum class ImageStatus : int {
  ok = 0,
  cannot_open,  // the file cannot be opened for reading (status 2)
  refused,      // its header is not one of the accepted layouts (status 2)
  load_failed,  // the pixels could not be loaded, e.g. the file changed (status 2)
  bad_size,     // width or height is 0 or negative, i.e. rows stored top down (status 3)
  too_large,    // a buffer of 2^32 bytes or more, a side above 2^20 for a
                // spectrum, or memory ran out (status 3)
};

// One line of plain English for a status, e.g. "the header is refused".
const char* describe(ImageStatus status);
// The exit status both programs give for a failure: 2 for a file that cannot
// be opened, is refused or fails to load; 3 for a size or memory failure; 0
// for ImageStatus::ok.
int failure_status(ImageStatus status);

enum class PixelFormat : std::uint8_t {
  grey = 1,  // one byte per pixel
  bgr = 3,   // three bytes per pixel: blue, green, red
};

// width x height pixels, rows back to back without padding, in the order the
// file stores them: for the usual bottom-up file, row 0 is the bottom row.
// The value owns its pixels (storage); pixels points at row 0 inside it.
// It can be moved, not copied; a moved-from image is empty (0 x 0, no pixels).
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelFormat format = PixelFormat::bgr;
  std::uint8_t* pixels = nullptr;
  Block<std::uint8_t> storage;

  Image() = default;
  Image(Image&& other) noexcept { *this = std::move(other); }
  Image& operator=(Image&& other) noexcept {
    if (this == &other) return *this;
    width = other.width;
    height = other.height;
    format = other.format;
    pixels = other.pixels;
    storage = std::move(other.storage);
    other.width = other.height = 0;
    other.pixels = nullptr;
    return *this;
  }

  std::size_t channels() const { return static_cast<std::size_t>(format); }
  std::size_t row_bytes() const { return channels() * width; }
  std::size_t byte_count() const { return row_bytes() * height; }
};

// An image, or the reason there is none (then image is empty).
struct ImageResult {
  ImageStatus status = ImageStatus::ok;
  Image image;
  explicit operator bool() const { return status == ImageStatus::ok; }
};

enum class LoadAs {
  colour,     // always BGR, as the palette chart reads a file
  as_judged,  // grey or BGR, decided as the spectrum program decides: from the
              // colour table of a paletted file, else from the decoded pixels
};

// Opens path, probes its header into info and closes it again: ok,
// cannot_open (info untouched) or refused (info zeroed). Every file-based
// call below starts this way; the loaders open the file again.
ImageStatus probe_image_file(const char* path, BmpHeaderInfo* info);

// Loads any accepted BMP file, in this order: open and probe (cannot_open,
// refused), width and height checked (bad_size), storage requested
// (too_large), pixels loaded (load_failed). Allocates the image's storage: 3 x width x
// height bytes for colour, 4 x width x height for as_judged (the loader's
// grey and colour destinations side by side). Fails with cannot_open, refused, bad_size,
// too_large or load_failed; nothing is left allocated then.
ImageResult read_image(const char* path, LoadAs how);

}  // namespace bmpio
