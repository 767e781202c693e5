// The bmpio Python module's native part, bmpio._core: the library's loads,
// palettes, charts, spectra and checks on numpy arrays.
//
// Arrays cross in the form Python users expect (row 0 the top row, channels
// red, green, blue); the library works in file order (row 0 the bottom row of
// a bottom-up file) and blue, green, red. An array going in is passed as a
// view of its own memory, last row first (bmpio::PixelView), and the library
// applies its size rules to it; an image coming out is converted here. Both
// happen with the interpreter lock released, as does every call into the
// library. The palette and spectrum calls take a thread count (the
// workers= of bmpio/__init__.py, made positive there), served by the
// module's pool (core.h). A failure leaves as the private exception _core.Failure carrying
// the library's outcome (its status, the probe's reason code, the errno of a
// failed open), its sentence and the program's exit status for it (core.h);
// bmpio/__init__.py turns it into the public exception.
//
// The module's sources (this file, core.cpp, files.cpp) are the project's
// only ones compiled with exceptions: pybind11 reports Python errors through
// them. The libraries they call are built without.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bmpcheck/check.h"
#include "bmpio/bmpio.h"
#include "specplot/specplot.h"
#include "swatchgrid/swatchgrid.h"
#include "core.h"
#include "files.h"

namespace py = pybind11;

namespace {

using bmpio::ImageStatus;
using bmpio_python::ExitStatus;
using bmpio_python::HeldBytes;
using bmpio_python::ReleasedGil;
using bmpio_python::on_threads;
using bmpio_python::as_pixel_array;
using bmpio_python::fail;
using bmpio_python::view_of;

// The program whose load a read follows: swatchgrid's colour load, or
// specplot's grey-or-colour one.
ExitStatus program_of(bool judged) {
  return judged ? specplot::exit_status : swatchgrid::exit_status;
}

using u8 = std::uint8_t;
using Array = py::array_t<u8, py::array::c_style>;

// ---------------------------------------------------------------------------
// Library images to arrays.

// Writes an image in file order into out (top row first, red, green, blue).
void copy_from_image(const bmpio::Image& image, u8* out) {
  const std::size_t row_bytes = image.row_bytes();
  for (std::size_t r = 0; r < image.height; ++r) {
    const u8* src = image.pixels + (image.height - 1 - r) * row_bytes;
    u8* dst = out + r * row_bytes;
    if (image.format == bmpio::PixelFormat::grey) {
      std::memcpy(dst, src, row_bytes);
      continue;
    }
    for (std::size_t c = 0; c < row_bytes; c += 3) {
      dst[c] = src[c + 2];
      dst[c + 1] = src[c + 1];
      dst[c + 2] = src[c];
    }
  }
}

// The same conversion on the image's own pixels: rows swapped pairwise from
// the outside in, each pixel's blue and red swapped.
void convert_in_place(bmpio::Image& image) {
  const std::size_t row_bytes = image.row_bytes();
  auto swap_red_blue = [row_bytes](u8* row) {
    for (std::size_t c = 0; c < row_bytes; c += 3) std::swap(row[c], row[c + 2]);
  };
  std::size_t top = 0;
  std::size_t bottom = image.height;
  while (bottom - top >= 2) {
    --bottom;
    u8* a = image.pixels + top * row_bytes;
    u8* b = image.pixels + bottom * row_bytes;
    for (std::size_t c = 0; c < row_bytes; c += 3) {
      const u8 a0 = a[c], a1 = a[c + 1], a2 = a[c + 2];
      a[c] = b[c + 2];
      a[c + 1] = b[c + 1];
      a[c + 2] = b[c];
      b[c] = a2;
      b[c + 1] = a1;
      b[c + 2] = a0;
    }
    ++top;
  }
  if (bottom - top == 1) swap_red_blue(image.pixels + top * row_bytes);
}

std::vector<py::ssize_t> shape_of(const bmpio::Image& image) {
  if (image.format == bmpio::PixelFormat::grey) {
    return {static_cast<py::ssize_t>(image.height), static_cast<py::ssize_t>(image.width)};
  }
  return {static_cast<py::ssize_t>(image.height), static_cast<py::ssize_t>(image.width), 3};
}

// A fresh array holding the image, converted without the interpreter lock.
Array array_copy_of(const bmpio::Image& image) {
  Array out(shape_of(image));
  u8* dst = out.mutable_data();
  {
    ReleasedGil released;
    copy_from_image(image, dst);
  }
  return out;
}

// The image itself as an array, when its storage holds nothing but its
// pixels: converted in place, then owned by the array.
Array array_taking(bmpio::Image&& image) {
  if (image.held_bytes() != image.byte_count()) {
    return array_copy_of(image);
  }
  {
    ReleasedGil released;
    convert_in_place(image);
  }
  auto* owned = new bmpio::Image(std::move(image));
  py::capsule owner(owned, [](void* p) { delete static_cast<bmpio::Image*>(p); });
  return Array(shape_of(*owned), owned->pixels, owner);
}

// ---------------------------------------------------------------------------
// The module's functions.

Array read_path(const std::string& path, bool judged) {
  const bmpio::LoadAs how = judged ? bmpio::LoadAs::as_judged : bmpio::LoadAs::colour;
  bmpio::ImageResult r;
  {
    ReleasedGil released;
    r = bmpio::read_image(path.c_str(), how);
  }
  if (!r) fail(r, program_of(judged));
  return array_taking(std::move(r.image));
}

Array read_bytes(const py::object& buffer, bool judged) {
  const HeldBytes held(buffer);
  bmpio::ImageResult r;
  {
    ReleasedGil released;
    r = bmpio::read_image(held.bytes(),
                          judged ? bmpio::LoadAs::as_judged : bmpio::LoadAs::colour);
  }
  if (!r) fail(r, program_of(judged));
  return array_taking(std::move(r.image));
}

// The palette swatchgrid charts for the pixels of image.
swatchgrid::ImagePalette palette_of_array(const py::object& image, unsigned threads) {
  const py::array a = as_pixel_array(image);
  const bmpio::PixelView v = view_of(a);
  swatchgrid::PaletteResult r = on_threads(threads, [&](const bmpio::Threads& t) {
    return swatchgrid::palette_of(v, t);
  });
  if (!r) fail(r, swatchgrid::exit_status);
  return r.palette;
}

py::tuple palette(const py::object& image, unsigned threads) {
  const swatchgrid::ImagePalette p = palette_of_array(image, threads);
  Array colours({static_cast<py::ssize_t>(p.count), py::ssize_t{3}});
  u8* out = colours.mutable_data();
  for (std::uint32_t i = 0; i < p.count; ++i) {
    out[3 * i] = p.entries[4 * i + 2];
    out[3 * i + 1] = p.entries[4 * i + 1];
    out[3 * i + 2] = p.entries[4 * i];
  }
  return py::make_tuple(colours, p.exact(), swatchgrid::chart_depth(p.palette_class));
}

Array chart(const py::object& image, unsigned threads) {
  const swatchgrid::ImagePalette p = palette_of_array(image, threads);
  // The chart as swatchgrid gives its picture, held here for the conversion.
  std::vector<u8> pixels(3 * std::size_t{swatchgrid::kChartBytes});
  bmpio::Image picture;
  picture.width = picture.height = swatchgrid::kChartSide;
  picture.format = bmpio::PixelFormat::bgr;
  picture.pixels = pixels.data();
  int drawn = 0;
  {
    ReleasedGil released;
    drawn = swatchgrid::chart_pixels(p, picture.pixels);
  }
  if (!drawn) fail(ImageStatus::out_of_memory, swatchgrid::exit_status);
  return array_copy_of(picture);
}

Array spectrum(const py::object& image, unsigned threads) {
  const py::array a = as_pixel_array(image);
  const bmpio::PixelView v = view_of(a);
  bmpio::ImageResult r = on_threads(threads, [&](const bmpio::Threads& t) {
    return specplot::spectrum_of(v, t);
  });
  if (!r) fail(r, specplot::exit_status);
  return array_copy_of(r.image);
}

// The JSON text as bytes: a path that is not UTF-8 is in it as it was given.
py::bytes check_path(const std::string& path) {
  std::string json;
  {
    ReleasedGil released;
    json = bmpio::check(path.c_str());
  }
  return py::bytes(json);
}

py::bytes check_bytes(const py::object& buffer) {
  const HeldBytes held(buffer);
  std::string json;
  {
    ReleasedGil released;
    json = bmpio::check(held.bytes());
  }
  return py::bytes(json);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The native part of bmpio; use the functions of the bmpio package.";
  m.attr("__version__") = BMPIO_VERSION_STRING;

  bmpio_python::add_failure(m);

  m.def("read_path", &read_path, py::arg("path"), py::arg("judged"),
        "Loads the file at path (bytes, as the file system takes it).");
  m.def("read_bytes", &read_bytes, py::arg("data"), py::arg("judged"),
        "Loads a file's bytes from a contiguous buffer.");
  m.def("palette", &palette, py::arg("image"), py::arg("threads"),
        "(colours, exact, depth) of a uint8 array of shape (H, W) or (H, W, 3).");
  m.def("chart", &chart, py::arg("image"), py::arg("threads"), "The palette chart of an array, (256, 256, 3).");
  m.def("spectrum", &spectrum, py::arg("image"), py::arg("threads"), "The display spectrum of an array.");
  m.def("check_path", &check_path, py::arg("path"), "bmpcheck's JSON object for a path.");
  m.def("check_bytes", &check_bytes, py::arg("data"), "bmpcheck's JSON object for bytes.");
  bmpio_python::add_file_functions(m);
  bmpio_python::add_thread_functions(m);

  // The statuses Failure carries, by name.
  py::dict statuses;
  statuses["cannot_open"] = static_cast<int>(ImageStatus::cannot_open);
  statuses["refused"] = static_cast<int>(ImageStatus::refused);
  statuses["zero_side"] = static_cast<int>(ImageStatus::zero_side);
  statuses["top_down"] = static_cast<int>(ImageStatus::top_down);
  statuses["side_too_long"] = static_cast<int>(ImageStatus::side_too_long);
  statuses["too_large"] = static_cast<int>(ImageStatus::too_large);
  statuses["out_of_memory"] = static_cast<int>(ImageStatus::out_of_memory);
  m.attr("STATUS") = statuses;
}
