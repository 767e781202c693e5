// The display spectrum of a picture, in memory: what specplot writes, for a
// file or for an image already loaded, and the working storage of one run.
//
// Thread safety: every function here may run on several threads at once on
// different SpectrumWork values (the functions that make their own do so).
// One SpectrumWork, and one FftPlan, serves one call at a time: the plans'
// scratch vectors are overwritten by every transform.
//
// Threads: the calls that compute a spectrum take a trailing bmpio::Threads
// (one thread unless told otherwise). More threads share the rows and the
// strips of columns of every step and give the same bytes as one; each
// thread beyond the first needs 2 PH samples of working memory.
#pragma once
#include <cstdint>
#include <span>

#include "bmpio/export.h"
#include "bmpio/image.h"
#include "bmpio/memory.h"
#include "bmpio/pixel_view.h"
#include "bmpio/threads.h"
#include "specplot/fft_plan.h"
#include "specplot/spectrum.h"

namespace specplot {

// Everything one spectrum of a PH x PW canvas needs, owned for one run.
// Members are freed in the reverse order of their requests: the buffers
// (spectrum first), then the width plan, then the height plan.
struct SpectrumWork {
  FftPlanHandle height_plan;  // length PH, for the columns
  FftPlanHandle width_plan;   // length PW, for the rows
  // The loader's destinations, when requested: a GreyImage of width x height
  // bytes, then an RgbImage of 3 x width x height bytes.
  bmpio::Block<std::uint8_t> image_buffer;
  // canvas_plane (A bytes: padded channel, then display bytes), then
  // padded_rgb (an RgbImage of PW x PH pixels).
  bmpio::Block<std::uint8_t> canvas;
  // A samples each. A run requests both, so that what it needs (and the
  // size at which it ends with status 3) is that of the transform from one
  // array into the other; the pipeline then writes the samples straight into
  // spectrum in the transform's bit-reversed order and transforms them in
  // place, leaving spatial untouched (its pages are never made resident).
  bmpio::Block<CFloat> spatial;
  bmpio::Block<CFloat> spectrum;
  std::uint32_t padded_height = 0;  // PH
  std::uint32_t padded_width = 0;   // PW
  std::uint64_t area = 0;           // A = PH x PW
  Placement placement{};

  std::uint8_t* canvas_plane() const { return canvas.get(); }
  std::uint8_t* padded_rgb() const { return canvas.get() + area; }
};

// Sizes the run for a height x width picture (spectrum_sizes) and stops
// there, having asked for nothing, with the size reason. Then obtains the
// plans, requests image_buffer (only when with_image_buffer), canvas, spatial
// and spectrum, all before checking any, and sets the placement. Returns ok
// when everything was obtained; out_of_memory when something was not (what
// was obtained stays in work, and goes with it).
BMPIO_API bmpio::ImageStatus prepare_spectrum_work(SpectrumWork& work, std::uint32_t height,
                                                   std::uint32_t width, bool with_image_buffer);

// The display spectrum of a picture of the prepared size: pixels holds
// channels (1 or 3) bytes per pixel, rows in file order. Grey: the display
// bytes end in canvas_plane. Colour: the three spectra (blue, green, red)
// replace the channels of padded_rgb. Cannot fail: its only request is
// the display table of each channel (33 KiB), without which the same bytes are
// computed directly.
BMPIO_API void compute_display_spectrum(SpectrumWork& work, const std::uint8_t* pixels, int channels,
                                        const bmpio::Threads& threads = {});
// The same for a view of the picture (its width and height those the work
// was prepared for): a grey view gives the grey spectrum, a BGR or RGB one
// the three spectra, in blue, green, red order, of the packed picture.
BMPIO_API void compute_display_spectrum(SpectrumWork& work, const bmpio::PixelView& view,
                                        const bmpio::Threads& threads = {});

// The spectrum specplot writes for an opened input, in specplot's order of
// work: sizes from the header (top_down, zero_side, side_too_long,
// too_large), plans and the four buffers (out_of_memory), load (grey or colour
// as judged), the pipeline. The result is a PW x PH image, grey for a grey
// picture and BGR for a colour one, rows as stored in the output file (row 0
// at the bottom), that owns the canvas; every other buffer is freed.
BMPIO_API bmpio::ImageResult spectrum_of_input(bmpio::Input& input,
                                               const bmpio::Threads& threads = {});

// The same for the file at path (opened once) or bytes in memory: also
// cannot_open or refused, with open_input's outcome.
BMPIO_API bmpio::ImageResult spectrum_of_file(const char* path,
                                              const bmpio::Threads& threads = {});
BMPIO_API bmpio::ImageResult spectrum_of_bytes(std::span<const std::uint8_t> bytes,
                                               const bmpio::Threads& threads = {});

// The display spectrum of a loaded image: the same pipeline on its pixels (a
// BGR image gives three spectra even when every pixel is grey; load with
// LoadAs::as_judged to decide as specplot does). Fails as spectrum_sizes
// does (zero_side for an empty image) or with out_of_memory.
BMPIO_API bmpio::ImageResult spectrum_of(const bmpio::Image& image,
                                         const bmpio::Threads& threads = {});

// The display spectrum of the pixels of a view, read where they are (no
// copy): a grey view gives a grey spectrum, a BGR or RGB one a BGR image of
// three, equal byte for byte to spectrum_of an image of the same pixels in the
// same row order. Fails as spectrum_of does.
BMPIO_API bmpio::ImageResult spectrum_of(const bmpio::PixelView& view,
                                         const bmpio::Threads& threads = {});

// The file specplot writes for a display spectrum: 8 bits with the grey ramp
// for a grey one, 24 bits for a colour one. Its size in bytes, and the file
// encoded into out, which must hold that many (returns the bytes written, 0
// when out is too small).
BMPIO_API std::uint64_t spectrum_file_size(const bmpio::Image& display);
BMPIO_API std::uint64_t encode_spectrum(const bmpio::Image& display, std::span<std::uint8_t> out);
// The same file written to path as write_bmp writes it: nonzero when it was.
BMPIO_API int write_spectrum(const char* path, const bmpio::Image& display);

}  // namespace specplot
