#include "specplot/entry.h"

#include <cstdint>

#include "bmpio/dispatch.h"
#include "bmpio/memory.h"
#include "bmpio/naming.h"
#include "bmpio/probe.h"
#include "bmpio/tables.h"
#include "bmpio/writer.h"
#include "specplot/fft2d.h"
#include "specplot/fft_plan.h"
#include "specplot/spectrum.h"

namespace specplot {
namespace {

// The longest side a plan exists for.
constexpr std::uint32_t kMaxSide = 1u << 20;

// The plan for one side of the picture, sides read as unsigned so that a
// negative (top-down) height counts as a huge one; empty for a side above
// 2^20, which no plan can take, or when memory runs out.
FftPlanHandle plan_for_side(std::uint32_t side) {
  if (side > kMaxSide) return FftPlanHandle();
  return make_fft_plan(ceil_log2(side));
}

}  // namespace

int run_specplot(int argc, char** argv) {
  if (argc != 2) return kStatusUsage;
  const char* path = argv[1];
  if (!bmpio::make_output_name(path, bmpio::kFrequencySuffix)) return kStatusUsage;

  // The probe's size and bit count pass on; the loader opens the file again.
  bmpio::BmpHeaderInfo info;
  if (!bmpio::open_probed(path, &info)) return kStatusInput;
  const std::int32_t height = info.height;
  const std::int32_t width = info.width;
  const std::uint32_t bit_count = info.bit_count;
  const auto h = static_cast<std::uint32_t>(height);
  const auto w = static_cast<std::uint32_t>(width);

  // Declared before the buffers, so they are destroyed after them, the width
  // plan first.
  const FftPlanHandle height_plan = plan_for_side(h);
  const FftPlanHandle width_plan = plan_for_side(w);
  if (!height_plan || !width_plan) return kStatusSize;

  const std::uint32_t padded_height = height_plan->length;
  const std::uint32_t padded_width = width_plan->length;
  const std::uint64_t area = std::uint64_t{padded_height} << width_plan->log2_length;

  // All four requests are made before any is checked; each is freed on every
  // path out, in the reverse order.
  auto image_buffer = bmpio::request_block<std::uint8_t>(4 * std::uint64_t{w} * h);
  auto canvas = bmpio::request_block<std::uint8_t>(4 * area);
  auto spatial = bmpio::request_block<CFloat>(area);
  auto spectrum = bmpio::request_block<CFloat>(area);
  if (!image_buffer || !canvas || !spatial || !spectrum) return kStatusSize;

  const Placement placement = make_placement(padded_height, padded_width, h, w);

  // A grey load fills the GreyImage at the start of image_buffer, a colour
  // load the RgbImage behind it.
  std::uint8_t* grey = image_buffer.get();
  std::uint8_t* rgb = image_buffer.get() + std::size_t{w} * h;
  const int channels = bmpio::load_image(grey, rgb, path, height, width, bit_count);
  if (channels != 1 && channels != 3) return kStatusInput;

  std::uint8_t* canvas_plane = canvas.get();
  std::uint8_t* padded_rgb = canvas.get() + area;
  // One channel's way from canvas bytes to display bytes in canvas_plane.
  auto transform_plane = [&]() {
    bytes_to_cfloat(canvas_plane, spatial.get(), area);
    apply_checkerboard(spatial.get(), padded_height, padded_width);
    fft_2d(spatial.get(), spectrum.get(), *height_plan, *width_plan);
    spectrum_to_bytes(spectrum.get(), canvas_plane, padded_height, padded_width);
  };

  int written = 0;
  if (channels == 1) {
    pad_grey_to_canvas(grey, canvas_plane, padded_height, padded_width, placement);
    transform_plane();
    written = bmpio::write_bmp(canvas_plane, padded_width, padded_height, 8, bmpio::GreyRamp);
  } else {
    // Each channel's spectrum replaces that channel of padded_rgb; the
    // channels still to come keep the padded picture.
    pad_rgb_to_canvas(rgb, padded_rgb, padded_height, padded_width, placement);
    for (std::uint32_t channel = 0; channel < 3; ++channel) {
      bmpio::extract_channel(padded_rgb, canvas_plane, channel, area);
      transform_plane();
      store_channel(canvas_plane, padded_rgb, channel, area);
    }
    written = bmpio::write_bmp(padded_rgb, padded_width, padded_height, 24, nullptr);
  }
  return written ? kStatusDone : kStatusOutput;
}

}  // namespace specplot
