#include "bmpio/image.h"

#include "bmpio/colour_load.h"
#include "bmpio/dispatch.h"

namespace bmpio {

const char* describe(ImageStatus status) {
  switch (status) {
    case ImageStatus::ok: return "no error";
    case ImageStatus::cannot_open: return "the file cannot be opened";
    case ImageStatus::refused: return "the header is not an accepted BMP layout";
    case ImageStatus::load_failed: return "the pixels could not be loaded";
    case ImageStatus::bad_size: return "the width or height is zero or negative";
    case ImageStatus::too_large: return "the picture is too large or memory ran out";
  }
  return "unknown status";
}

int failure_status(ImageStatus status) {
  switch (status) {
    case ImageStatus::ok: return 0;
    case ImageStatus::cannot_open:
    case ImageStatus::refused:
    case ImageStatus::load_failed: return 2;
    case ImageStatus::bad_size:
    case ImageStatus::too_large: return 3;
  }
  return 2;
}

namespace {

ImageResult failed(ImageStatus status) {
  ImageResult r;
  r.status = status;
  return r;
}

}  // namespace

ImageStatus probe_image_file(const char* path, BmpHeaderInfo* info) {
  // The probe zeroes a refused header's fields and leaves them alone when
  // the file cannot be opened at all.
  BmpHeaderInfo probed;
  probed.bit_count = UINT32_MAX;
  const bool accepted = static_cast<bool>(open_probed(path, &probed));
  if (probed.bit_count != UINT32_MAX) *info = probed;
  if (accepted) return ImageStatus::ok;
  return probed.bit_count == 0 ? ImageStatus::refused : ImageStatus::cannot_open;
}

ImageResult read_image(const char* path, LoadAs how) {
  BmpHeaderInfo info;
  const ImageStatus probed = probe_image_file(path, &info);
  if (probed != ImageStatus::ok) return failed(probed);
  if (info.width <= 0 || info.height <= 0) return failed(ImageStatus::bad_size);
  const auto w = static_cast<std::uint32_t>(info.width);
  const auto h = static_cast<std::uint32_t>(info.height);
  const std::uint64_t pixels = std::uint64_t{w} * h;

  ImageResult r;
  r.image.width = w;
  r.image.height = h;
  if (how == LoadAs::colour) {
    r.image.storage = request_block<std::uint8_t>(3 * pixels);
    if (!r.image.storage) return failed(ImageStatus::too_large);
    if (!load_rgb_image(r.image.storage.get(), path, info.height, info.width)) {
      return failed(ImageStatus::load_failed);
    }
    r.image.format = PixelFormat::bgr;
    r.image.pixels = r.image.storage.get();
    return r;
  }
  // The dispatcher fills the grey part or the colour part of one buffer; the
  // image points at the part that was filled.
  r.image.storage = request_block<std::uint8_t>(4 * pixels);
  if (!r.image.storage) return failed(ImageStatus::too_large);
  std::uint8_t* grey = r.image.storage.get();
  std::uint8_t* rgb = grey + pixels;
  const int channels = load_image(grey, rgb, path, info.height, info.width, info.bit_count);
  if (channels != 1 && channels != 3) return failed(ImageStatus::load_failed);
  r.image.format = channels == 1 ? PixelFormat::grey : PixelFormat::bgr;
  r.image.pixels = channels == 1 ? grey : rgb;
  return r;
}

}  // namespace bmpio
