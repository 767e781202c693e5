// The page's way into the library: three functions, each taking a file's
// bytes and its name, for the page's Web Worker.
//
//   check(bytes, name)    bmpcheck --json's object for a file of that name
//                         holding the bytes, as a string
//   palette(bytes, name)  {status, name, bytes}: swatchgrid's exit status, the
//                         name of the chart it writes and the chart's bytes
//                         (empty unless status is 255)
//   spectrum(bytes, name) the same for specplot (bytes only for status 0)
//
// Each works on the bytes in memory, in the programs' own order of work: the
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
#include "bmpio/naming.h"
#include "specplot/entry.h"
#include "specplot/pipeline.h"
#include "swatchgrid/entry.h"
#include "swatchgrid/palette.h"

namespace {

using emscripten::val;

constexpr int kUsageStatus = 1;
constexpr int kSizeStatus = 3;

// A JavaScript Uint8Array copied into the module's memory.
std::vector<std::uint8_t> bytes_of(const val& array) {
  std::vector<std::uint8_t> bytes(array["length"].as<std::size_t>());
  val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<void>("set", array);
  return bytes;
}

// A copy of bytes as a new Uint8Array, which the worker hands on to the page.
val array_of(const std::vector<std::uint8_t>& bytes) {
  val array = val::global("Uint8Array").new_(bytes.size());
  array.call<void>("set", val(emscripten::typed_memory_view(bytes.size(), bytes.data())));
  return array;
}

val result(int status, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  val r = val::object();
  r.set("status", status);
  r.set("name", name);
  r.set("bytes", array_of(bytes));
  return r;
}

// One program's run on the bytes: name the output after the file, make the
// result, encode it. make(bytes) gives the library's result; size(result)
// and encode(result, out) its file.
template <typename Make, typename Size, typename Encode>
val run_program(const val& array, const std::string& name, const char (&suffix)[16],
                int written, Make make, Size size, Encode encode) {
  char output[bmpio::kOutputNameSize];
  if (!bmpio::make_output_name(name.c_str(), suffix, output)) return result(kUsageStatus, "", {});
  const std::vector<std::uint8_t> bytes = bytes_of(array);
  const auto made = make(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
  if (!made) return result(bmpio::failure_status(made.status), "", {});
  std::vector<std::uint8_t> file(static_cast<std::size_t>(size(made)));
  if (encode(made, std::span<std::uint8_t>(file.data(), file.size())) != file.size()) {
    return result(kSizeStatus, "", {});
  }
  return result(written, output, file);
}

std::string check(const val& array, const std::string& name) {
  const std::vector<std::uint8_t> bytes = bytes_of(array);
  return bmpio::check(std::span<const std::uint8_t>(bytes.data(), bytes.size()), name.c_str());
}

val palette(const val& array, const std::string& name) {
  return run_program(
      array, name, bmpio::kPaletteSuffix, swatchgrid::kStatusCharted & 0xFF,
      [](std::span<const std::uint8_t> b) { return swatchgrid::palette_of_bytes(b); },
      [](const swatchgrid::PaletteResult& r) { return swatchgrid::chart_file_size(r.palette); },
      [](const swatchgrid::PaletteResult& r, std::span<std::uint8_t> out) {
        return swatchgrid::encode_chart(r.palette, out);
      });
}

val spectrum(const val& array, const std::string& name) {
  return run_program(
      array, name, bmpio::kFrequencySuffix, specplot::kStatusDone,
      [](std::span<const std::uint8_t> b) { return specplot::spectrum_of_bytes(b); },
      [](const bmpio::ImageResult& r) { return specplot::spectrum_file_size(r.image); },
      [](const bmpio::ImageResult& r, std::span<std::uint8_t> out) {
        return specplot::encode_spectrum(r.image, out);
      });
}

}  // namespace

EMSCRIPTEN_BINDINGS(bmpio_web) {
  emscripten::function("check", &check);
  emscripten::function("palette", &palette);
  emscripten::function("spectrum", &spectrum);
}
