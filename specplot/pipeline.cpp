#include "specplot/pipeline.h"

#include <cstddef>

#include "bmpio/dispatch.h"
#include "bmpio/tables.h"
#include "bmpio/writer.h"
#include "specplot/fft2d.h"
#include "specplot/sizing.h"

namespace specplot {
namespace {

// One channel's way from the bytes in canvas_plane to display bytes there.
// The samples go into spectrum already in the order the transform's
// bit-reversal permutation would give them, which spares that pass and keeps
// spatial untouched; every sample and so every display byte is the same as
// fft_2d from spatial into spectrum gives.
void transform_plane(SpectrumWork& work, const bmpio::Threads& threads) {
  bytes_to_cfloat_checkerboard_permuted(work.canvas_plane(), work.spectrum.get(),
                                        work.height_plan->bit_reversal,
                                        work.width_plan->bit_reversal, work.padded_height,
                                        work.padded_width, threads);
  // Each row's display bytes are made as soon as the transform has finished
  // the row, while it is still in the caches, once the centre coefficient
  // that scales them all is known: the bytes spectrum_to_bytes gives.
  struct Mapping {
    SpectrumWork& work;
    DisplayMap map;
  } mapping{work, {}};
  FinishedRows finished;
  finished.context = &mapping;
  finished.centre = [](void* context) {
    Mapping& m = *static_cast<Mapping*>(context);
    const std::size_t centre =
        std::size_t{m.work.padded_height >> 1} * m.work.padded_width + (m.work.padded_width >> 1);
    prepare_display_map(m.work.spectrum[centre], m.work.area, m.map);
  };
  finished.row = [](void* context, std::uint32_t y) {
    Mapping& m = *static_cast<Mapping*>(context);
    const std::size_t first = std::size_t{y} * m.work.padded_width;
    map_display_bytes(m.map, m.work.spectrum.get() + first, m.work.canvas_plane() + first,
                      m.work.padded_width);
  };
  fft_2d_permuted(work.spectrum.get(), *work.height_plan, *work.width_plan, threads, finished);
}

// Pixels a thread takes at a time when a channel is taken out of or put back
// into the padded colour canvas.
constexpr std::uint64_t kChannelPart = std::uint64_t{1} << 16;

// extract_channel (to_plane) or store_channel of the whole canvas, in runs of
// pixels shared among the threads; each byte is moved alone, so the result is
// that of one pass.
void move_channel(SpectrumWork& work, std::uint32_t channel, bool to_plane,
                  const bmpio::Threads& threads) {
  std::uint8_t* plane = work.canvas_plane();
  std::uint8_t* rgb = work.padded_rgb();
  const std::uint64_t area = work.area;
  auto part = [&](std::size_t k, unsigned) {
    const std::uint64_t first = k * kChannelPart;
    const std::uint64_t count = area - first < kChannelPart ? area - first : kChannelPart;
    if (to_plane) {
      bmpio::extract_channel(rgb + 3 * first, plane + first, channel, count);
    } else {
      store_channel(plane + first, rgb + 3 * first, channel, count);
    }
  };
  bmpio::run_parts(threads, bmpio::usable_threads(threads),
                   (area + kChannelPart - 1) / kChannelPart, part);
}

bmpio::ImageResult failed(bmpio::ImageStatus status) {
  bmpio::ImageResult r;
  r.status = status;
  return r;
}

bmpio::ImageResult failed(const bmpio::Outcome& outcome) {
  bmpio::ImageResult r;
  static_cast<bmpio::Outcome&>(r) = outcome;
  return r;
}

// Hands the finished canvas over as the result image.
bmpio::ImageResult display_image(SpectrumWork& work, int channels) {
  bmpio::ImageResult r;
  r.image.width = work.padded_width;
  r.image.height = work.padded_height;
  r.image.format = channels == 1 ? bmpio::PixelFormat::grey : bmpio::PixelFormat::bgr;
  r.image.pixels = channels == 1 ? work.canvas_plane() : work.padded_rgb();
  r.image.storage = std::move(work.canvas);
  return r;
}

}  // namespace

bmpio::ImageStatus prepare_spectrum_work(SpectrumWork& work, std::uint32_t height,
                                         std::uint32_t width, bool with_image_buffer) {
  // The canvas and every request follow from the size alone; a size whose
  // plans or requests cannot exist stops here, before anything is asked for.
  SpectrumSizes sizes;
  const bmpio::ImageStatus sized = spectrum_sizes(height, width, &sizes);
  if (sized != bmpio::ImageStatus::ok) return sized;
  work.height_plan = make_fft_plan(sizes.log2_height);
  work.width_plan = make_fft_plan(sizes.log2_width);
  if (!work.height_plan || !work.width_plan) return bmpio::ImageStatus::out_of_memory;
  work.padded_height = sizes.padded_height;
  work.padded_width = sizes.padded_width;
  work.area = std::uint64_t{sizes.padded_height} * sizes.padded_width;

  if (with_image_buffer) work.image_buffer = bmpio::request_block<std::uint8_t>(sizes.image_bytes);
  work.canvas = bmpio::request_block<std::uint8_t>(sizes.canvas_bytes);
  work.spatial = bmpio::request_block<CFloat>(work.area);
  work.spectrum = bmpio::request_block<CFloat>(work.area);
  if ((with_image_buffer && !work.image_buffer) || !work.canvas || !work.spatial ||
      !work.spectrum) {
    return bmpio::ImageStatus::out_of_memory;
  }
  work.placement = make_placement(work.padded_height, work.padded_width, height, width);
  return bmpio::ImageStatus::ok;
}

void compute_display_spectrum(SpectrumWork& work, const bmpio::PixelView& view,
                              const bmpio::Threads& threads) {
  // Threads are started once for the whole spectrum, not once per step.
  const bmpio::CallThreads call = bmpio::call_threads(threads);
  if (view.order == bmpio::PixelOrder::grey) {
    pad_grey_to_canvas(view, work.canvas_plane(), work.padded_height, work.padded_width,
                       work.placement, call.threads);
    transform_plane(work, call.threads);
    return;
  }
  // Each channel's spectrum replaces that channel of padded_rgb; the channels
  // still to come keep the padded picture.
  pad_rgb_to_canvas(view, work.padded_rgb(), work.padded_height, work.padded_width,
                    work.placement, call.threads);
  for (std::uint32_t channel = 0; channel < 3; ++channel) {
    move_channel(work, channel, true, call.threads);
    transform_plane(work, call.threads);
    move_channel(work, channel, false, call.threads);
  }
}

void compute_display_spectrum(SpectrumWork& work, const std::uint8_t* pixels, int channels,
                              const bmpio::Threads& threads) {
  const Placement& p = work.placement;
  compute_display_spectrum(
      work,
      bmpio::packed_view(pixels, p.col_end - p.left, p.row_end - p.top,
                         channels == 1 ? bmpio::PixelOrder::grey : bmpio::PixelOrder::bgr),
      threads);
}

bmpio::ImageResult spectrum_of_input(bmpio::Input& input, const bmpio::Threads& threads) {
  // The sizes of the header's signed sides, as bmpcheck predicts them: a
  // negative side (rows stored top down) stops the run before anything else.
  const bmpio::BmpHeaderInfo& info = input.info;
  SpectrumSizes sizes;
  const bmpio::ImageStatus sized = spectrum_sizes_of(info, &sizes);
  if (sized != bmpio::ImageStatus::ok) return failed(sized);
  const auto h = static_cast<std::uint32_t>(info.height);
  const auto w = static_cast<std::uint32_t>(info.width);
  SpectrumWork work;
  const bmpio::ImageStatus prepared = prepare_spectrum_work(work, h, w, true);
  if (prepared != bmpio::ImageStatus::ok) return failed(prepared);

  // A grey load fills the GreyImage at the start of image_buffer, a colour
  // load the RgbImage behind it.
  std::uint8_t* grey = work.image_buffer.get();
  std::uint8_t* rgb = grey + std::size_t{w} * h;
  const int channels = bmpio::load_input_pixels(input, bmpio::LoadAs::as_judged, grey, rgb);
  if (channels == 0) return failed(bmpio::ImageStatus::out_of_memory);
  compute_display_spectrum(work, channels == 1 ? grey : rgb, channels, threads);
  return display_image(work, channels);
}

bmpio::ImageResult spectrum_of_file(const char* path, const bmpio::Threads& threads) {
  bmpio::Input input;
  const bmpio::Outcome opened = bmpio::open_input(path, &input);
  if (!opened) return failed(opened);
  return spectrum_of_input(input, threads);
}

bmpio::ImageResult spectrum_of_bytes(std::span<const std::uint8_t> bytes,
                                     const bmpio::Threads& threads) {
  bmpio::Input input;
  const bmpio::Outcome opened = bmpio::open_input(bytes, &input);
  if (!opened) return failed(opened);
  return spectrum_of_input(input, threads);
}

bmpio::ImageResult spectrum_of(const bmpio::PixelView& view, const bmpio::Threads& threads) {
  if (view.width == 0 || view.height == 0 || view.pixels == nullptr) {
    return failed(bmpio::ImageStatus::zero_side);
  }
  SpectrumWork work;
  const bmpio::ImageStatus prepared = prepare_spectrum_work(work, view.height, view.width, false);
  if (prepared != bmpio::ImageStatus::ok) return failed(prepared);
  compute_display_spectrum(work, view, threads);
  return display_image(work, static_cast<int>(view.channels()));
}

bmpio::ImageResult spectrum_of(const bmpio::Image& image, const bmpio::Threads& threads) {
  return spectrum_of(bmpio::view_of(image), threads);
}

namespace {

// How a display spectrum is stored: 8 bits with the grey ramp, or 24 bits.
std::uint32_t stored_depth(const bmpio::Image& display) {
  return display.format == bmpio::PixelFormat::grey ? 8 : 24;
}
const std::uint8_t* stored_table(const bmpio::Image& display) {
  return display.format == bmpio::PixelFormat::grey ? bmpio::GreyRamp : nullptr;
}

}  // namespace

std::uint64_t spectrum_file_size(const bmpio::Image& display) {
  return bmpio::bmp_file_size(display.width, display.height, stored_depth(display));
}

std::uint64_t encode_spectrum(const bmpio::Image& display, std::span<std::uint8_t> out) {
  return bmpio::encode_bmp(out, display.pixels, display.width, display.height,
                           stored_depth(display), stored_table(display));
}

int write_spectrum(const char* path, const bmpio::Image& display) {
  return bmpio::write_bmp(path, display.pixels, display.width, display.height,
                          stored_depth(display), stored_table(display));
}

}  // namespace specplot
