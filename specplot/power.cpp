/*
 * Pads a picture onto the power-of-two canvas, transforms one channel after another and keeps the
 * squared magnitude of every coefficient as a float. One SpectrumWork serves all channels: each
 * channel overwrites canvas_plane and spectrum, so its values must be stored before the next one
 * starts. The results go to a separate block owned by the returned PowerResult, while the working
 * storage is freed on return.
 */
#include "specplot/power.h"

#include <cstddef>

#include "bmpio/dispatch.h"
#include "specplot/fft2d.h"
#include "specplot/pipeline.h"
#include "specplot/spectrum.h"

namespace specplot {
namespace {

// The transform of the bytes in canvas_plane, as the display pipeline makes
// it, its squared magnitudes stored as channel `channel` of out.
void power_of_plane(SpectrumWork& work, float* out, std::uint32_t channel,
                    std::uint32_t channels, const bmpio::Threads& threads) {
  // fft_2d_permuted works in place and expects its input in bit-reversed order, so this fill has
  // to use the same two plans.
  bytes_to_cfloat_checkerboard_permuted(work.canvas_plane(), work.spectrum.get(),
                                        work.height_plan->bit_reversal,
                                        work.width_plan->bit_reversal, work.padded_height,
                                        work.padded_width, threads);
  fft_2d_permuted(work.spectrum.get(), *work.height_plan, *work.width_plan, threads);
  const CFloat* coefficients = work.spectrum.get();
  for (std::uint64_t i = 0; i < work.area; ++i) {
    const float re = coefficients[i].re;
    const float im = coefficients[i].im;
    // Two products and a sum, each rounded: the display mapping's q.
    const float rr = re * re;
    const float ii = im * im;
    // Channels are interleaved: with 3 channels, channel 2 of pixel 5 goes to out[5 * 3 + 2] =
    // out[17].
    out[i * channels + channel] = rr + ii;
  }
}

// power keeps its defaults here: no values and zero sides.
PowerResult failed(bmpio::ImageStatus status) {
  PowerResult r;
  r.status = status;
  return r;
}

}  // namespace

PowerResult power_spectrum_of(const bmpio::PixelView& view, const bmpio::Threads& threads) {
  if (view.width == 0 || view.height == 0 || view.pixels == nullptr) {
    return failed(bmpio::ImageStatus::zero_side);
  }
  SpectrumWork work;
  const bmpio::ImageStatus prepared = prepare_spectrum_work(work, view.height, view.width, false);
  if (prepared != bmpio::ImageStatus::ok) return failed(prepared);
  const auto channels = static_cast<std::uint32_t>(view.channels());
  PowerResult r;
  // Cannot wrap: each plan is at most 2^20 long, so the count is at most 3 * 2^40.
  r.power.values = bmpio::request_block<float>(work.area * channels);
  if (!r.power.values) return failed(bmpio::ImageStatus::out_of_memory);
  r.power.width = work.padded_width;
  r.power.height = work.padded_height;
  r.power.channels = channels;
  float* out = r.power.values.get();
  // Threads are started once for the whole spectrum, not once per step.
  const bmpio::CallThreads call = bmpio::call_threads(threads);
  if (channels == 1) {
    pad_grey_to_canvas(view, work.canvas_plane(), work.padded_height, work.padded_width,
                       work.placement, call.threads);
    power_of_plane(work, out, 0, 1, call.threads);
    return r;
  }
  pad_rgb_to_canvas(view, work.padded_rgb(), work.padded_height, work.padded_width,
                    work.placement, call.threads);
  for (std::uint32_t channel = 0; channel < 3; ++channel) {
    // padded_rgb is only read in this loop, so later channels still find the padded picture.
    bmpio::extract_channel(work.padded_rgb(), work.canvas_plane(), channel, work.area);
    power_of_plane(work, out, channel, 3, call.threads);
  }
  return r;
}

PowerResult power_spectrum_of(const bmpio::Image& image, const bmpio::Threads& threads) {
  return power_spectrum_of(bmpio::view_of(image), threads);
}

}  // namespace specplot
