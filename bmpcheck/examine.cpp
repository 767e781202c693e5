#include "bmpcheck/examine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bmpio/io.h"
#include "bmpio/layouts.h"
#include "bmpio/memory.h"
#include "bmpio/naming.h"
#include "bmpio/repair.h"
#include "swatchgrid/census.h"

namespace bmpcheck {
namespace {

// The examined input, read from its start as often as the examination needs:
// an open regular file (seeked back, never opened again) or bytes in memory.
struct Rereadable {
  std::FILE* file = nullptr;
  std::span<const std::uint8_t> bytes;
};

bmpio::Source from_start(const Rereadable& in) {
  if (in.file == nullptr) return bmpio::source_of_bytes(in.bytes);
  std::clearerr(in.file);
  std::fseek(in.file, 0, SEEK_SET);
  return bmpio::source_of_file(in.file);
}

// The input standing right after its accepted header, as the loaders take it.
bool reopened_input(const Rereadable& in, bmpio::Input* input) {
  *input = bmpio::Input{};
  input->source = from_start(in);
  return bmpio::probe_bmp_header(input->source, &input->info) != 0;
}

// Where the pixel data of an accepted uncompressed file of positive size
// ends: its rows counted exactly, without the probe's 32-bit wrapping.
std::uint64_t uncompressed_end(const bmpio::ProbeFindings& f) {
  const std::uint64_t stride =
      bmpio::row_stride<std::uint64_t>(f.bit_count, static_cast<std::uint32_t>(f.width));
  return f.offset + stride * static_cast<std::uint32_t>(f.height);
}

// Loads the picture as both programs do, into one buffer laid out as
// specplot's (a GreyImage, then an RgbImage), and records what each found.
// specplot's load comes first: it leaves swatchgrid's colours in the RgbImage
// too, except for a paletted file with a grey table, which is loaded again as
// colour.
void decode(const Rereadable& in, FileReport* r) {
  const auto h = static_cast<std::uint32_t>(r->findings.height);
  const auto w = static_cast<std::uint32_t>(r->findings.width);
  const std::uint64_t pixels = std::uint64_t{w} * h;
  const bmpio::Block<std::uint8_t> buffer = bmpio::request_block<std::uint8_t>(4 * pixels);
  auto census = bmpio::request_block<swatchgrid::ColourCensus>(1);
  if (!buffer || !census) return;
  std::uint8_t* grey = buffer.get();
  std::uint8_t* rgb = buffer.get() + pixels;
  bmpio::Input input;
  int channels = 0;
  if (r->specplot_sized && reopened_input(in, &input)) {
    channels = bmpio::load_input_pixels(input, bmpio::LoadAs::as_judged, grey, rgb);
    if (channels != 0) r->grey = channels == 1 ? 1 : 0;
    r->decoded = channels != 0;
  }
  const bool colours_loaded = channels == 3 || (channels == 1 && r->findings.table_colours == 0);
  if (r->swatchgrid_bytes != 0 &&
      (colours_loaded ||
       (reopened_input(in, &input) &&
        bmpio::load_input_pixels(input, bmpio::LoadAs::colour, nullptr, rgb) != 0))) {
    std::uint8_t palette[bmpio::kMaxTableBytes];
    r->palette_class = swatchgrid::classify_palette(census[0], rgb, h, w, palette, &r->colours);
    r->decoded = true;
  }
}

// Both programs' exit statuses for what their runs meet after forming the
// output name: the usage status when the name could not be formed.
void predict_statuses(const bmpio::Outcome& swatchgrid_run, const bmpio::Outcome& specplot_run,
                      FileReport* r) {
  r->swatchgrid_status = r->swatchgrid_name_fits ? swatchgrid::exit_status(swatchgrid_run)
                                                 : swatchgrid::kStatusUsage;
  r->specplot_status =
      r->specplot_name_fits ? specplot::exit_status(specplot_run) : specplot::kStatusUsage;
  // A run that gets as far as writing fails there when its folder is closed.
  if (!r->output_folder_writable) {
    if (r->swatchgrid_status == swatchgrid::kExitCharted) {
      r->swatchgrid_status = swatchgrid::kStatusOutput;
    }
    if (r->specplot_status == specplot::kStatusDone) r->specplot_status = specplot::kStatusOutput;
  }
}

int read_stream(std::FILE* stream, std::uint64_t limit, bmpio::Block<std::uint8_t>* bytes,
                std::uint64_t* size, int* error);

std::uint32_t field(std::span<const std::uint8_t> b, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) {
    v = (v << 8) | (at + i < b.size() ? b[at + i] : 0u);
  }
  return v;
}

// The stored header fields the advice looks at, as far as the bytes hold them.
void read_header_fields(std::span<const std::uint8_t> b, FileReport* r) {
  if (b.size() < 18) return;
  r->header_read = true;
  r->info_size = field(b, 14, 4);
  if (r->info_size == 12) {
    r->stored_bit_count = field(b, 24, 2);
    return;
  }
  r->stored_bit_count = field(b, 28, 2);
  r->stored_compression = field(b, 30, 4);
  if (r->info_size >= 36) r->colours_used = field(b, 46, 4);
  // Masks inside a header of 52 bytes or more, else after a 40-byte one.
  const bool bit_fields = r->stored_compression == 3 || r->stored_compression == 6;
  int stored = 0;
  if (r->info_size >= 52) {
    stored = r->info_size >= 56 ? 4 : 3;
  } else if (r->info_size == 40 && bit_fields) {
    stored = r->stored_compression == 6 ? 4 : 3;
  }
  for (int i = 0; i < stored; ++i) r->masks[i] = field(b, 54 + 4 * static_cast<std::size_t>(i), 4);
}

// What the repair makes of the bytes.
void assess_bytes(std::span<const std::uint8_t> bytes, FileReport* r) {
  read_header_fields(bytes, r);
  const bmpio::RepairResult repaired = bmpio::repair(bytes);
  r->repairable = repaired.status == bmpio::RepairStatus::repaired;
  for (const bmpio::RepairChange& c : repaired.changes) {
    if (c.code == bmpio::RepairCode::alpha) r->alpha_dropped = c.text;
  }
}

// The same for the examined input: bytes in memory as they are, an open file
// read whole from its start (up to kReadLimit bytes; a longer one is left
// without the repair's view).
void assess_repair(const Rereadable& in, FileReport* r) {
  if (in.file == nullptr) {
    assess_bytes(in.bytes, r);
    return;
  }
  std::clearerr(in.file);
  std::fseek(in.file, 0, SEEK_SET);
  bmpio::Block<std::uint8_t> bytes;
  std::uint64_t size = 0;
  int error = 0;
  if (read_stream(in.file, kReadLimit, &bytes, &size, &error)) {
    assess_bytes(std::span<const std::uint8_t>(bytes.get(), static_cast<std::size_t>(size)), r);
  }
}

void examine(const Rereadable& in, FileReport* report) {
  FileReport& r = *report;
  r.opened = true;
  bmpio::Source source = from_start(in);
  const bmpio::ProbeReason reason = bmpio::judge_bmp_header(source, &r.findings);
  // A conversion mends a refused header, but for one cut short, and rows
  // stored top down.
  const bool mendable = reason != bmpio::ProbeReason::kNone
                            ? reason != bmpio::ProbeReason::kTruncatedHeader
                            : r.findings.height < 0 && r.findings.width > 0;
  if (reason != bmpio::ProbeReason::kNone) {
    if (mendable) assess_repair(in, &r);
    return;
  }
  const bmpio::ProbeFindings& f = r.findings;
  const bmpio::Layout& layout = bmpio::kLayouts[*bmpio::find_layout(f.bit_count, f.compression)];
  const bool positive = f.width > 0 && f.height > 0;

  // The pixel data: its end for the uncompressed layouts, how the stream
  // ends for the run-length ones (read as the decoders read it).
  if (positive && !bmpio::is_run_length(layout)) r.data_end = uncompressed_end(f);
  if (positive && bmpio::is_run_length(layout)) {
    r.rle = true;
    // Read past the extra header bytes and the table, as the loaders read them.
    std::uint8_t skipped[bmpio::kMaxExtraHeaderBytes + bmpio::kMaxTableBytes];
    bmpio::read_source(source, skipped, layout.offset - bmpio::kHeaderBytes);
    r.rle_outcome = bmpio::scan_rle_stream(source, f.compression,
                                           static_cast<std::uint32_t>(f.height),
                                           static_cast<std::uint32_t>(f.width));
  }

  // Each program's statuses in the order its run meets them: the output
  // name (already formed), the size rules, then the load.
  r.swatchgrid_reason = bmpio::image_size_status(f.height, f.width, 3);
  if (r.swatchgrid_reason == bmpio::ImageStatus::ok) {
    r.swatchgrid_bytes = 3 * std::uint64_t{static_cast<std::uint32_t>(f.width)} *
                         static_cast<std::uint32_t>(f.height);
  }
  bmpio::BmpHeaderInfo info;
  info.height = f.height;
  info.width = f.width;
  info.bit_count = f.bit_count;
  info.compression = f.compression;
  r.specplot_reason = specplot::spectrum_sizes_of(info, &r.sizes);
  r.specplot_sized = r.specplot_reason == bmpio::ImageStatus::ok;
  predict_statuses(bmpio::outcome_of(r.swatchgrid_reason), bmpio::outcome_of(r.specplot_reason),
                   &r);

  if (positive && (r.swatchgrid_bytes != 0 || r.specplot_sized) &&
      std::uint64_t{static_cast<std::uint32_t>(f.width)} * static_cast<std::uint32_t>(f.height) <=
          kDecodeLimit / 4) {
    decode(in, &r);
  }
  if (mendable) assess_repair(in, &r);
}

// Both output names, formed as the programs form them before anything else,
// and the statuses a run that stops at the input gives.
void name_outputs(const char* path, FileReport* r) {
  char palette[bmpio::kOutputNameSize];
  char frequency[bmpio::kOutputNameSize];
  r->swatchgrid_name_fits = bmpio::make_output_name(path, bmpio::kPaletteSuffix, palette) != 0;
  r->specplot_name_fits = bmpio::make_output_name(path, bmpio::kFrequencySuffix, frequency) != 0;
  if (std::strcmp(path, "-") != 0 && (r->swatchgrid_name_fits || r->specplot_name_fits)) {
    // Both names share their folder: the part before the last '/'.
    const char* name = r->swatchgrid_name_fits ? palette : frequency;
    const char* slash = std::strrchr(name, '/');
    r->output_folder = slash == nullptr ? "." : slash == name ? "/" : std::string(name, slash);
    r->output_folder_writable = access(r->output_folder.c_str(), W_OK) == 0;
  }
  const bmpio::Outcome refused = bmpio::outcome_of(bmpio::ImageStatus::refused);
  predict_statuses(refused, refused, r);
  if (!r->swatchgrid_name_fits || std::strcmp(path, "-") == 0) return;
  r->palette_name = palette;
  r->frequency_name = frequency;
  // The name is the path's base, then the suffix.
  const std::size_t base = r->palette_name.size() - std::strlen(bmpio::kPaletteSuffix);
  if (base == 0) {
    r->name_note = 1;
  } else if (std::strchr(path + base, '/') != nullptr) {
    r->name_note = 2;
  }
}

// Reads the rest of stream into memory, at most limit bytes. Returns 0 and
// sets *error when the stream holds more, a read fails or memory runs out.
int read_stream(std::FILE* stream, std::uint64_t limit, bmpio::Block<std::uint8_t>* bytes,
                std::uint64_t* size, int* error) {
  std::uint64_t capacity = 0;
  *size = 0;
  for (;;) {
    if (*size == capacity) {
      // Room for one byte past the limit, so that a longer stream shows.
      const std::uint64_t grown = capacity == 0 ? 65536 : capacity * 2;
      const std::uint64_t next = grown > limit + 1 ? limit + 1 : grown;
      bmpio::Block<std::uint8_t> larger = bmpio::request_block<std::uint8_t>(next);
      if (!larger) {
        *error = ENOMEM;
        return 0;
      }
      if (*size != 0) std::memcpy(larger.get(), bytes->get(), *size);
      *bytes = std::move(larger);
      capacity = next;
    }
    const std::size_t got = std::fread(bytes->get() + *size, 1, capacity - *size, stream);
    *size += got;
    if (*size > limit) {
      *error = EFBIG;
      return 0;
    }
    if (got == 0) {
      if (std::ferror(stream)) {
        *error = EIO;
        return 0;
      }
      return 1;
    }
  }
}

}  // namespace

void examine_file(const char* path, FileReport* report) {
  FileReport& r = *report;
  r = FileReport{};
  name_outputs(path, &r);
  errno = 0;
  bmpio::FileHandle file = bmpio::open_for_reading(path);
  if (!file) {
    r.open_error = errno;
    return;
  }
  struct stat st;
  if (fstat(fileno(file.get()), &st) == 0 && S_ISREG(st.st_mode)) {
    r.length_known = true;
    r.file_length = static_cast<std::uint64_t>(st.st_size);
    examine(Rereadable{file.get(), {}}, &r);
    return;
  }
  // A pipe or a device: read once, into memory.
  examine_stream(file.get(), path, &r);
}

void examine_stream(std::FILE* stream, const char* path, FileReport* report) {
  bmpio::Block<std::uint8_t> bytes;
  std::uint64_t size = 0;
  int error = 0;
  if (!read_stream(stream, kReadLimit, &bytes, &size, &error)) {
    FileReport& r = *report;
    r = FileReport{};
    name_outputs(path, &r);
    r.open_error = error;
    return;
  }
  examine_bytes(std::span<const std::uint8_t>(bytes.get(), static_cast<std::size_t>(size)), path,
                report);
}

void examine_bytes(std::span<const std::uint8_t> bytes, const char* path, FileReport* report) {
  FileReport& r = *report;
  r = FileReport{};
  name_outputs(path, &r);
  r.length_known = true;
  r.file_length = bytes.size();
  examine(Rereadable{nullptr, bytes}, &r);
}

}  // namespace bmpcheck
