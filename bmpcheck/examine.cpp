#include "bmpcheck/examine.h"

#include <sys/stat.h>

#include <cerrno>

#include "bmpio/dispatch.h"
#include "bmpio/colour_load.h"
#include "bmpio/detail/read.h"
#include "bmpio/io.h"
#include "bmpio/memory.h"
#include "bmpio/naming.h"
#include "swatchgrid/census.h"
#include "swatchgrid/sizing.h"

namespace bmpcheck {
namespace {

// The length of an open regular file; false for pipes and the like.
bool file_length(std::FILE* file, std::uint64_t* length) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *length = static_cast<std::uint64_t>(st.st_size);
  return true;
}

// Where the pixel data of an accepted uncompressed file of positive size
// ends: its rows counted exactly, without the probe's 32-bit wrapping.
std::uint64_t uncompressed_end(const bmpio::ProbeFindings& f) {
  const std::uint64_t w = static_cast<std::uint32_t>(f.width);
  const std::uint64_t h = static_cast<std::uint32_t>(f.height);
  const std::uint64_t stride = (w * f.bit_count + 31) / 32 * 4;
  return f.offset + stride * h;
}

// Loads the picture as both programs do, into one buffer laid out as
// specplot's (a GreyImage, then an RgbImage), and records what each found.
void decode(const char* path, FileReport* r) {
  const auto h = static_cast<std::uint32_t>(r->findings.height);
  const auto w = static_cast<std::uint32_t>(r->findings.width);
  const std::uint64_t pixels = std::uint64_t{w} * h;
  const bmpio::Block<std::uint8_t> buffer = bmpio::request_block<std::uint8_t>(4 * pixels);
  if (!buffer) return;
  std::uint8_t* grey = buffer.get();
  std::uint8_t* rgb = buffer.get() + pixels;
  r->decoded = true;
  if (r->swatchgrid_bytes != 0) {
    if (bmpio::load_rgb_image(rgb, path, r->findings.height, r->findings.width)) {
      r->colours = swatchgrid::take_colour_census(rgb, h, w);
      r->palette_class = swatchgrid::classify_palette(rgb, h, w);
    } else if (r->swatchgrid_status == 255) {
      r->swatchgrid_status = 2;
    }
  }
  if (r->specplot_sized) {
    const int channels = bmpio::load_image(grey, rgb, path, r->findings.height,
                                           r->findings.width, r->findings.bit_count);
    if (channels == 1 || channels == 3) {
      r->grey = channels == 1 ? 1 : 0;
    } else if (r->specplot_status == 0) {
      r->specplot_status = 2;
    }
  }
}

}  // namespace

void examine_file(const char* path, FileReport* report) {
  FileReport& r = *report;
  r = FileReport{};
  errno = 0;
  bmpio::FileHandle file = bmpio::open_for_reading(path);
  if (!file) {
    r.open_error = errno;
    return;
  }
  // A folder opens for reading on some systems but holds no bytes to read.
  struct stat st;
  if (fstat(fileno(file.get()), &st) == 0 && S_ISDIR(st.st_mode)) {
    r.open_error = EISDIR;
    return;
  }
  r.opened = true;
  std::uint8_t scratch[16];
  if (bmpio::judge_bmp_header(file.get(), scratch, &r.findings) != bmpio::ProbeReason::kNone) {
    return;
  }
  const bmpio::ProbeFindings& f = r.findings;
  const bool positive = f.width > 0 && f.height > 0;

  // The pixel data: its end for the uncompressed layouts, how the stream
  // ends for the run-length ones (read as the decoders read it).
  r.length_known = file_length(file.get(), &r.file_length);
  if (positive && f.compression == 0) r.data_end = uncompressed_end(f);
  if (positive && f.compression != 0) {
    r.rle = true;
    std::uint8_t table[1024];  // read past, as the loaders read it
    bmpio::read_bytes(file.get(), table, 4 * f.table_colours);
    r.rle_outcome = bmpio::scan_rle_stream(file.get(), f.compression,
                                           static_cast<std::uint32_t>(f.height),
                                           static_cast<std::uint32_t>(f.width));
  }
  file.reset();

  // Each program's statuses in the order its run meets them: the output
  // name, the size rules, then the load.
  r.swatchgrid_name_fits = bmpio::make_output_name(path, bmpio::kPaletteSuffix) != 0;
  r.specplot_name_fits = bmpio::make_output_name(path, bmpio::kFrequencySuffix) != 0;
  r.swatchgrid_bytes = swatchgrid::pixel_buffer_bytes(f.height, f.width);
  r.specplot_sized = specplot::spectrum_sizes(static_cast<std::uint32_t>(f.height),
                                              static_cast<std::uint32_t>(f.width), &r.sizes) != 0;
  r.swatchgrid_status = !r.swatchgrid_name_fits ? 1 : r.swatchgrid_bytes == 0 ? 3 : 255;
  r.specplot_status = !r.specplot_name_fits ? 1 : !r.specplot_sized ? 3 : 0;

  if (positive && (r.swatchgrid_bytes != 0 || r.specplot_sized) &&
      std::uint64_t{static_cast<std::uint32_t>(f.width)} * static_cast<std::uint32_t>(f.height) <=
          kDecodeLimit / 4) {
    decode(path, &r);
  }
}

}  // namespace bmpcheck
