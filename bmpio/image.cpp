#include "bmpio/image.h"

#include <cerrno>

#include "bmpio/detail/load.h"
#include "bmpio/dispatch.h"
#include "bmpio/grey_load.h"

namespace bmpio {

ImageStatus image_size_status(std::int32_t height, std::int32_t width,
                              std::uint32_t bytes_per_pixel) {
  if (height < 0 || width < 0) return ImageStatus::top_down;
  if (height == 0 || width == 0) return ImageStatus::zero_side;
  const std::uint64_t pixels = std::uint64_t{static_cast<std::uint32_t>(width)} *
                               static_cast<std::uint32_t>(height);
  // At most 2^62 pixels, so times 4 bytes cannot wrap.
  if (!requestable(pixels * bytes_per_pixel)) return ImageStatus::too_large;
  return ImageStatus::ok;
}

namespace {

ImageResult failed(ImageStatus status) {
  ImageResult r;
  r.status = status;
  return r;
}

// The result of a load that stopped at opening the input: what the open found.
ImageResult failed(const Outcome& opened) {
  ImageResult r;
  static_cast<Outcome&>(r) = opened;
  return r;
}

// Probes the source of a fresh input (its info zeroed) that holds it,
// leaving it right after the header: the probe's verdict in the outcome, and
// an accepted header's fields in info.
Outcome probe_input(Input* input) {
  Outcome outcome;
  if (judge_bmp_header(input->source, &outcome.probe) != ProbeReason::kNone) {
    outcome.status = ImageStatus::refused;
    return outcome;
  }
  const ProbeFindings& f = outcome.probe;
  input->info = BmpHeaderInfo{f.width, f.height, f.bit_count, f.compression};
  return outcome;
}

// Runs decode(work) with the load's working memory, the colour table read
// into it; 0 when that memory cannot be had.
template <typename Decode>
int with_table(Input& input, Decode decode) {
  auto work = request_block<detail::LoadWork>(1);
  if (!work) return 0;
  detail::read_colour_table(input.source, work[0], input.info);
  return decode(work[0]);
}

// Loads path, opened once, into the caller's buffer after checking that the
// header gives the expected sides. The per-step loaders it serves report
// every failure alike, as their callers expect: 0 when the path cannot be
// opened, the header is refused, the sides differ or the load's working
// memory cannot be had. Whoever needs to know which one opens the input with
// open_input and reads its outcome.
template <typename Decode>
int load_path(const char* path, std::int32_t height, std::int32_t width, Decode decode) {
  Input input;
  if (!detail::open_with_sides(path, height, width, &input)) return 0;
  return with_table(input, [&](detail::LoadWork& work) { return decode(input, work); });
}

}  // namespace

bool detail::open_with_sides(const char* path, std::int32_t height, std::int32_t width,
                             Input* input) {
  if (height < 0 || width < 0) return false;  // no storage can be sized for it
  if (open_input(path, input) != ImageStatus::ok) return false;
  return input->info.height == height && input->info.width == width;
}

Outcome open_input(const char* path, Input* input) {
  *input = Input{};
  errno = 0;
  input->file = open_for_reading(path);
  if (!input->file) {
    Outcome outcome;
    outcome.status = ImageStatus::cannot_open;
    outcome.os_error = errno;
    return outcome;
  }
  input->source = source_of_file(input->file.get());
  return probe_input(input);
}

Outcome open_input(std::span<const std::uint8_t> bytes, Input* input) {
  *input = Input{};
  input->source = source_of_bytes(bytes);
  return probe_input(input);
}

int load_input_pixels(Input& input, LoadAs how, std::uint8_t* grey, std::uint8_t* rgb) {
  return with_table(input, [&](detail::LoadWork& work) {
    if (how == LoadAs::colour) {
      detail::decode_colour(input.source, work, input.info, rgb);
      return 3;
    }
    return detail::decode_judged(input.source, work, input.info, grey, rgb);
  });
}

ImageResult load_input(Input& input, LoadAs how) {
  const std::uint32_t bytes_per_pixel = how == LoadAs::colour ? 3 : 4;
  const ImageStatus size = image_size_status(input.info.height, input.info.width, bytes_per_pixel);
  if (size != ImageStatus::ok) return failed(size);
  const auto w = static_cast<std::uint32_t>(input.info.width);
  const auto h = static_cast<std::uint32_t>(input.info.height);
  const std::uint64_t pixels = std::uint64_t{w} * h;

  ImageResult r;
  r.image.width = w;
  r.image.height = h;
  r.image.storage = request_block<std::uint8_t>(bytes_per_pixel * pixels);
  if (!r.image.storage) return failed(ImageStatus::out_of_memory);
  // As judged, the grey part and the colour part of one buffer; the image
  // points at the part that was filled.
  std::uint8_t* grey = r.image.storage.get();
  std::uint8_t* rgb = how == LoadAs::colour ? grey : grey + pixels;
  const int channels = load_input_pixels(input, how, grey, rgb);
  if (channels == 0) return failed(ImageStatus::out_of_memory);
  r.image.format = channels == 1 ? PixelFormat::grey : PixelFormat::bgr;
  r.image.pixels = channels == 1 ? grey : rgb;
  return r;
}

ImageResult read_image(const char* path, LoadAs how) {
  Input input;
  const Outcome opened = open_input(path, &input);
  if (!opened) return failed(opened);
  return load_input(input, how);
}

ImageResult read_image(std::span<const std::uint8_t> bytes, LoadAs how) {
  Input input;
  const Outcome opened = open_input(bytes, &input);
  if (!opened) return failed(opened);
  return load_input(input, how);
}

Outcome probe_image_file(const char* path, BmpHeaderInfo* info) {
  Input input;
  const Outcome outcome = open_input(path, &input);
  if (outcome.status != ImageStatus::cannot_open) *info = input.info;
  return outcome;
}

Outcome probe_image(std::span<const std::uint8_t> bytes, BmpHeaderInfo* info) {
  Input input;
  const Outcome outcome = open_input(bytes, &input);
  *info = input.info;
  return outcome;
}

int load_grey_image(std::uint8_t* grey, const char* path, std::int32_t height,
                    std::int32_t width) {
  if (grey == nullptr) return 0;
  return load_path(path, height, width, [&](Input& input, detail::LoadWork& work) {
    detail::decode_grey(input.source, work, input.info, grey);
    return 1;
  });
}

int load_image(std::uint8_t* grey, std::uint8_t* rgb, const char* path, std::int32_t height,
               std::int32_t width, std::uint32_t bit_count) {
  if (grey == nullptr || rgb == nullptr) return 0;
  return load_path(path, height, width, [&](Input& input, detail::LoadWork& work) {
    if (input.info.bit_count != bit_count) return 0;
    return detail::decode_judged(input.source, work, input.info, grey, rgb);
  });
}

}  // namespace bmpio
