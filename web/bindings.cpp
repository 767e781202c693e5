// The page's way into the library: one function for each program and one for
// the picture, each taking a file's bytes (and the file's name, where a
// program names its output after it), for the page's Web Worker.
//
//   check(bytes, name)    bmpcheck --json's object for a file of that name
//                         holding the bytes, as a string
//   palette(bytes, name)  {status, name, bytes, reason, colours}: swatchgrid's
//                         exit status, the name of the chart it writes, the
//                         chart's bytes (empty unless status is 255), why it
//                         wrote none (empty when it did) and how many of the
//                         chart's colour-table entries are the palette
//   spectrum(bytes, name) {status, name, bytes, reason, peaks} the same for
//                         specplot (bytes only for status 0), with the ten
//                         brightest points as spectrum-peaks lists them,
//                         [{dx, dy, value}, ...]
//   picture(bytes)        {width, height, rgba}: the picture itself as the
//                         palette chart reads it, top row first, four bytes
//                         (red, green, blue, 255) a pixel, for a canvas; or
//                         {reason} when there is none to show
//   repair(bytes, name)   {status, name, bytes, changes, alpha_pixels,
//                         undefined_index_pixels, reason, detail}: what
//                         bmpfix makes of the file. status is "repaired",
//                         "unchanged" (both programs read it already),
//                         "refused" or "out-of-memory"; name the output
//                         name bmpfix gives it (empty when none fits);
//                         bytes the file bmpfix writes (empty unless
//                         repaired or unchanged); changes its lines,
//                         [{code, text}, ...]; reason and detail why
//                         nothing can be repaired (empty otherwise)
//
// Each program's function works on the bytes in memory, in the programs' own order of work: the
// output name from the file's name first (status 1 when none fits), then the
// header, the sizes and the load (2 or 3), then the output's bytes, encoded
// exactly as the program writes them. No file is ever made.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bmpcheck/check.h"
#include "bmpfix/entry.h"
#include "bmpio/image.h"
#include "bmpio/naming.h"
#include "bmpio/repair.h"
#include "specplot/entry.h"
#include "specplot/peaks.h"
#include "specplot/pipeline.h"
#include "swatchgrid/entry.h"
#include "swatchgrid/palette.h"

namespace {

using emscripten::val;

// A JavaScript Uint8Array copied into the module's memory.
std::vector<std::uint8_t> bytes_of(const val& array) {
  std::vector<std::uint8_t> bytes(array["length"].as<std::size_t>());
  val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<void>("set", array);
  return bytes;
}

// A copy of bytes as a new Uint8Array, which the worker hands on to the page.
val array_of(std::span<const std::uint8_t> bytes) {
  val array = val::global("Uint8Array").new_(bytes.size());
  array.call<void>("set", val(emscripten::typed_memory_view(bytes.size(), bytes.data())));
  return array;
}

val result(int status, const std::string& name, const std::vector<std::uint8_t>& bytes,
           const char* reason) {
  val r = val::object();
  r.set("status", status);
  r.set("name", name);
  r.set("bytes", array_of(bytes));
  r.set("reason", std::string(reason));
  return r;
}

// A program's exit status for an outcome (swatchgrid::exit_status or
// specplot::exit_status).
using ExitStatus = int (*)(const bmpio::Outcome&);

// What a program that stops at outcome reports: its exit status and the
// library's sentence for it.
val stopped(ExitStatus exit_status, const bmpio::Outcome& outcome) {
  return result(exit_status(outcome), "", {}, bmpio::describe(outcome).c_str());
}

// One program's run on the bytes: name the output after the file, make the
// result, encode it. make(bytes) gives the library's result; size(result)
// and encode(result, out) its file; more(result, r) adds what the page shows
// beside the file to the object r.
template <typename Make, typename Size, typename Encode, typename More>
val run_program(const val& array, const std::string& name, const char (&suffix)[16],
                int usage_status, ExitStatus exit_status, Make make, Size size, Encode encode,
                More more) {
  char output[bmpio::kOutputNameSize];
  if (!bmpio::make_output_name(name.c_str(), suffix, output)) {
    return result(usage_status, "", {}, bmpio::kNameTooLongSentence);
  }
  const std::vector<std::uint8_t> bytes = bytes_of(array);
  const auto made = make(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
  if (!made) return stopped(exit_status, made);
  std::vector<std::uint8_t> file(static_cast<std::size_t>(size(made)));
  if (encode(made, std::span<std::uint8_t>(file.data(), file.size())) != file.size()) {
    return stopped(exit_status, bmpio::outcome_of(bmpio::ImageStatus::out_of_memory));
  }
  val r = result(exit_status(made), output, file, "");
  more(made, r);
  return r;
}

std::string check(const val& array, const std::string& name) {
  const std::vector<std::uint8_t> bytes = bytes_of(array);
  return bmpio::check(std::span<const std::uint8_t>(bytes.data(), bytes.size()), name.c_str());
}

val palette(const val& array, const std::string& name) {
  return run_program(
      array, name, bmpio::kPaletteSuffix, swatchgrid::kStatusUsage, swatchgrid::exit_status,
      [](std::span<const std::uint8_t> b) { return swatchgrid::palette_of_bytes(b); },
      [](const swatchgrid::PaletteResult& r) { return swatchgrid::chart_file_size(r.palette); },
      [](const swatchgrid::PaletteResult& r, std::span<std::uint8_t> out) {
        return swatchgrid::encode_chart(r.palette, out);
      },
      [](const swatchgrid::PaletteResult& r, val& out) { out.set("colours", r.palette.count); });
}

val spectrum(const val& array, const std::string& name) {
  return run_program(
      array, name, bmpio::kFrequencySuffix, specplot::kStatusUsage, specplot::exit_status,
      [](std::span<const std::uint8_t> b) { return specplot::spectrum_of_bytes(b); },
      [](const bmpio::ImageResult& r) { return specplot::spectrum_file_size(r.image); },
      [](const bmpio::ImageResult& r, std::span<std::uint8_t> out) {
        return specplot::encode_spectrum(r.image, out);
      },
      [](const bmpio::ImageResult& r, val& out) {
        val peaks = val::array();
        for (const specplot::SpectrumPeak& p : specplot::brightest_points(r.image, 10)) {
          val peak = val::object();
          peak.set("dx", static_cast<double>(p.dx));
          peak.set("dy", static_cast<double>(p.dy));
          peak.set("value", p.value);
          peaks.call<void>("push", peak);
        }
        out.set("peaks", peaks);
      });
}

// The largest picture the page shows: a canvas of at most 16384 pixels a side
// and 2^25 pixels in all (128 MiB of RGBA), well inside what a browser draws.
constexpr std::uint32_t kPictureSide = 16384;
constexpr std::uint64_t kPicturePixels = std::uint64_t{1} << 25;

val no_picture(const char* reason) {
  val r = val::object();
  r.set("reason", std::string(reason));
  return r;
}

val picture(const val& array) {
  const std::vector<std::uint8_t> bytes = bytes_of(array);
  const std::span<const std::uint8_t> span(bytes.data(), bytes.size());
  bmpio::BmpHeaderInfo info;
  const bmpio::Outcome probed = bmpio::probe_image(span, &info);
  if (!probed) return no_picture(bmpio::describe(probed).c_str());
  // Positive sides only pass; read_image says why the others do not.
  const std::uint32_t width = info.width > 0 ? static_cast<std::uint32_t>(info.width) : 0;
  const std::uint32_t height = info.height > 0 ? static_cast<std::uint32_t>(info.height) : 0;
  if (width > kPictureSide || height > kPictureSide ||
      std::uint64_t{width} * height > kPicturePixels) {
    return no_picture("it is larger than this page shows");
  }
  const bmpio::ImageResult loaded = bmpio::read_image(span, bmpio::LoadAs::colour);
  if (!loaded) return no_picture(bmpio::describe(loaded).c_str());
  const bmpio::Image& image = loaded.image;
  const std::uint64_t count = std::uint64_t{4} * image.width * image.height;
  const bmpio::Block<std::uint8_t> rgba = bmpio::request_block<std::uint8_t>(count);
  if (!rgba) return no_picture(bmpio::describe(bmpio::ImageStatus::out_of_memory));
  // The file's rows come bottom row first; a canvas wants the top row first.
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* in = image.pixels + image.row_bytes() * (image.height - 1 - y);
    std::uint8_t* out = rgba.get() + std::size_t{4} * image.width * y;
    for (std::uint32_t x = 0; x < image.width; ++x, in += 3, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = 0xFF;
    }
  }
  val r = val::object();
  r.set("width", image.width);
  r.set("height", image.height);
  val pixels = val::global("Uint8Array").new_(static_cast<double>(count));
  pixels.call<void>("set", val(emscripten::typed_memory_view(count, rgba.get())));
  r.set("rgba", pixels);
  return r;
}

const char* repair_status_name(bmpio::RepairStatus status) {
  switch (status) {
    case bmpio::RepairStatus::repaired: return "repaired";
    case bmpio::RepairStatus::unchanged: return "unchanged";
    case bmpio::RepairStatus::refused: return "refused";
    case bmpio::RepairStatus::out_of_memory: return "out-of-memory";
  }
  return "";
}

val repair(const val& array, const std::string& name) {
  char output[bmpio::kOutputNameSize];
  const bool named = bmpio::make_output_name(name.c_str(), bmpfix::kFixedSuffix, output);
  const std::vector<std::uint8_t> bytes = bytes_of(array);
  const bmpio::RepairResult repaired =
      bmpio::repair(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
  val changes = val::array();
  for (const bmpio::RepairChange& c : repaired.changes) {
    val change = val::object();
    change.set("code", std::string(bmpio::repair_code_name(c.code)));
    change.set("text", c.text);
    changes.call<void>("push", change);
  }
  val r = val::object();
  r.set("status", std::string(repair_status_name(repaired.status)));
  r.set("name", std::string(named ? output : ""));
  r.set("bytes", array_of(repaired.bytes()));
  r.set("changes", changes);
  r.set("alpha_pixels", static_cast<double>(repaired.alpha_pixels));
  r.set("undefined_index_pixels", static_cast<double>(repaired.undefined_index_pixels));
  r.set("reason", std::string(repaired.reason));
  r.set("detail", repaired.detail);
  return r;
}

}  // namespace

EMSCRIPTEN_BINDINGS(bmpio_web) {
  emscripten::function("check", &check);
  emscripten::function("palette", &palette);
  emscripten::function("spectrum", &spectrum);
  emscripten::function("picture", &picture);
  emscripten::function("repair", &repair);
}
