// The power spectrum of a picture: the squared magnitudes specplot maps to
// display bytes, before the logarithm.
//
// Thread safety: any number of threads may call power_spectrum_of at once;
// each call makes and frees its own working storage.
#pragma once
#include <cstdint>

#include "bmpio/export.h"
#include "bmpio/image.h"
#include "bmpio/memory.h"
#include "bmpio/outcome.h"
#include "bmpio/pixel_view.h"
#include "bmpio/threads.h"

namespace specplot {

// The squared magnitudes of one picture's spectrum, channel by channel.
struct PowerSpectrum {
  std::uint32_t width = 0;   // PW, the canvas width
  std::uint32_t height = 0;  // PH, the canvas height
  std::uint32_t channels = 0;  // 1 for a grey picture, 3 (blue, green, red) for a colour one
  // width x height x channels values: the value of channel c at canvas row y
  // (row 0 the first row in file order, as the display spectrum stores it)
  // and column x is values[(y * width + x) * channels + c]. Each value is
  // re * re + im * im in single precision of the transform's coefficient
  // there, the zero frequency at row PH >> 1, column PW >> 1: the q of the
  // display mapping, whose byte is floor(255 * ln(1 + q) / ln(1 + q_centre)).
  bmpio::Block<float> values;
};

// A power spectrum, or what happened instead, as bmpio::ImageResult has it.
struct PowerResult : bmpio::Outcome {
  PowerSpectrum power;
};

// The power spectrum of the pixels of a view, read where they are (no copy),
// by the display pipeline's own steps:
// the picture placed on the canvas with its edges extended, the samples
// scaled by 2^-8 and modulated by the checkerboard, the same 2-D transform.
// A grey view gives one channel, a BGR or RGB one three, in blue, green, red
// order (even when every pixel is grey; load with LoadAs::as_judged to decide
// as specplot does). Fails as spectrum_of does (zero_side, side_too_long,
// out_of_memory), and with out_of_memory when the 4 x PH x PW x channels
// bytes of the values, or 4 GiB or more of them, cannot be had. Given
// threads, the steps share their work among them as the display pipeline's
// do, with the same values on any count.
BMPIO_API PowerResult power_spectrum_of(const bmpio::PixelView& view,
                                        const bmpio::Threads& threads = {});

// The power spectrum of a loaded image: power_spectrum_of(view_of(image)).
BMPIO_API PowerResult power_spectrum_of(const bmpio::Image& image,
                                        const bmpio::Threads& threads = {});

}  // namespace specplot
