// A decoded picture as one owning value, the result that holds it or what
// happened instead (bmpio/outcome.h), and the one-open way of loading a file
// or bytes in memory.
//
//   bmpio::ImageResult r = bmpio::read_image("photo.bmp", bmpio::LoadAs::colour);
//   if (!r) { std::puts(bmpio::describe(r).c_str()); return EXIT_FAILURE; }
//   const bmpio::Image& image = r.image;   // image.width x image.height pixels
//
// Every function here keeps its working storage to the call: any number of
// threads may call them at once, and two calls never see each other.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "bmpio/export.h"
#include "bmpio/io.h"
#include "bmpio/memory.h"
#include "bmpio/outcome.h"
#include "bmpio/probe.h"
#include "bmpio/source.h"

namespace bmpio {

// The size rule both programs apply before asking for memory: a side of 0
// (zero_side), a negative side (top_down), or bytes_per_pixel x width x
// height of 2^32 or more (too_large); ok otherwise.
BMPIO_API ImageStatus image_size_status(std::int32_t height, std::int32_t width,
                                        std::uint32_t bytes_per_pixel);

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
  // The bytes the image keeps allocated: byte_count() when its storage holds
  // just its pixels, more when they sit in a larger block (an as_judged load
  // asks for both of the loader's destinations), 0 when it owns none.
  std::size_t held_bytes() const { return storage ? storage.get_deleter().bytes : 0; }
};

// An image, or what happened instead (then image is empty): the outcome's
// status, the probe's verdict and the errno of a failed open.
struct ImageResult : Outcome {
  Image image;
};

enum class LoadAs {
  colour,     // always BGR, as the palette chart reads a file
  as_judged,  // grey or BGR, decided as the spectrum program decides: from the
              // colour table of a paletted file, else from the decoded pixels
};

// An input opened once and probed: the file it came from (empty for bytes in
// memory), the source standing right after the 54-byte header, and the
// header. Every later step of a load reads on from there; nothing opens the
// file again. Moved, not copied.
struct Input {
  FileHandle file;
  Source source;
  BmpHeaderInfo info;
};

// Opens path once and probes its header: ok (input ready), cannot_open (with
// the open's errno) or refused (with the probe's verdict, which an ok outcome
// holds too). Whatever input held before is closed and replaced; on failure
// it is left empty, its info zeroed.
BMPIO_API Outcome open_input(const char* path, Input* input);
// Probes bytes in memory, which must outlive the input: ok or refused.
BMPIO_API Outcome open_input(std::span<const std::uint8_t> bytes, Input* input);

// Loads an opened input (the result's probe part is left empty), in this
// order: width and height checked
// (zero_side, top_down), storage requested (too_large, out_of_memory), pixels
// loaded (out_of_memory when the load's working memory cannot be had). Allocates the image's storage: 3 x width x height
// bytes for colour, 4 x width x height for as_judged (the loader's grey and
// colour destinations side by side). Reads the rest of the input once.
BMPIO_API ImageResult load_input(Input& input, LoadAs how);

// The pixels of an opened input into the caller's storage, for callers that
// size and request it themselves: colour into rgb (3 x width x height bytes);
// as_judged into grey (width x height bytes) or rgb, as load_input decides.
// Both sides must be positive. Returns 3 (colour in rgb), 1 (grey in grey, and
// for a file without a table the decoded colours in rgb), or 0 when the
// load's working memory (13 KiB) cannot be had. Reads the rest of the input.
BMPIO_API int load_input_pixels(Input& input, LoadAs how, std::uint8_t* grey, std::uint8_t* rgb);

// open_input and load_input: any accepted BMP file, or the same bytes in
// memory, give the same image or the same outcome (bytes cannot be
// cannot_open). Nothing is left allocated on failure.
BMPIO_API ImageResult read_image(const char* path, LoadAs how);
BMPIO_API ImageResult read_image(std::span<const std::uint8_t> bytes, LoadAs how);

// The header alone, as open_input judges it: ok, cannot_open (info
// untouched) or refused (info zeroed). The file is opened once and closed
// again.
BMPIO_API Outcome probe_image_file(const char* path, BmpHeaderInfo* info);
BMPIO_API Outcome probe_image(std::span<const std::uint8_t> bytes, BmpHeaderInfo* info);

}  // namespace bmpio
