#include "specplot/entry.h"

#include <cstdint>
#include <memory>
#include <new>

#include "bmpio/dispatch.h"
#include "bmpio/naming.h"
#include "bmpio/probe.h"
#include "bmpio/tables.h"
#include "bmpio/writer.h"
#include "specplot/fft2d.h"
#include "specplot/fft_plan.h"
#include "specplot/sizing.h"
#include "specplot/spectrum.h"

namespace specplot {
namespace {

// Owns one plan and destroys it through its holder on every path out.
struct PlanHolder {
  FftPlan* plan = nullptr;
  PlanHolder() = default;
  PlanHolder(const PlanHolder&) = delete;
  PlanHolder& operator=(const PlanHolder&) = delete;
  ~PlanHolder() { destroy_fft_plan(plan); }
};

// A buffer of count elements of T. A byte count of 0 or one that does not fit
// in 32 bits is not requested and yields an empty buffer, like a failed one.
template <typename T>
std::unique_ptr<T[]> request(std::uint64_t count) {
  const std::uint64_t bytes = count * sizeof(T);
  if (bytes == 0 || bytes > UINT32_MAX) return nullptr;
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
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

  // The canvas and every request follow from the size alone.
  SpectrumSizes sizes;
  if (!spectrum_sizes(h, w, &sizes)) return kStatusSize;

  // Declared before the buffers, so they are destroyed after them, the width
  // plan first.
  PlanHolder height_plan;
  PlanHolder width_plan;
  height_plan.plan = create_fft_plan(sizes.log2_height);
  width_plan.plan = create_fft_plan(sizes.log2_width);
  if (height_plan.plan == nullptr || width_plan.plan == nullptr) return kStatusSize;

  const std::uint32_t padded_height = sizes.padded_height;
  const std::uint32_t padded_width = sizes.padded_width;
  const std::uint64_t area = std::uint64_t{padded_height} * padded_width;

  // All four requests are made before any is checked; each is freed on every
  // path out, in the reverse order.
  auto image_buffer = request<std::uint8_t>(sizes.image_bytes);
  auto canvas = request<std::uint8_t>(sizes.canvas_bytes);
  auto spatial = request<CFloat>(area);
  auto spectrum = request<CFloat>(area);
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
    bytes_to_cfloat_checkerboard(canvas_plane, spatial.get(), padded_height, padded_width);
    fft_2d(spatial.get(), spectrum.get(), *height_plan.plan, *width_plan.plan);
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
