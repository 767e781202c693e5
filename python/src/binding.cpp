// The bmpio Python module's native part, bmpio._core: the library's loads,
// palettes, charts, spectra and checks on numpy arrays.
//
// Arrays cross in the form Python users expect (row 0 the top row, channels
// red, green, blue); the library works in file order (row 0 the bottom row of
// a bottom-up file) and blue, green, red. Every conversion between the two
// happens here, with the interpreter lock released, as does every call into
// the library. A failure leaves as the private exception _core.Failure
// carrying the library's status and errno; bmpio/__init__.py turns it into
// the public exception.
//
// This is the one translation unit of the project compiled with exceptions:
// pybind11 reports Python errors through them. The libraries it calls are
// built without.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>


#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bmpcheck/check.h"
#include "bmpio/image.h"
#include "bmpio/memory.h"
#include "bmpio/version.h"
#include "specplot/pipeline.h"
#include "specplot/sizing.h"
#include "swatchgrid/chart.h"
#include "swatchgrid/palette.h"
#include "files.h"

namespace py = pybind11;

namespace {

using bmpio::ImageStatus;

// A call that ended without a result: the library's status, and for
// cannot_open the errno of the failed open.
struct Failure {
  ImageStatus status;
  int error;
};

[[noreturn]] void fail(ImageStatus status, int error = 0) { throw Failure{status, error}; }

using u8 = std::uint8_t;
using Array = py::array_t<u8, py::array::c_style>;

// ---------------------------------------------------------------------------
// Arrays to library images.

// A uint8 array of shape (H, W) or (H, W, 3), any strides: the view the
// copies below read, element (r, c, k) at data + r*row + c*col + k*chan.
struct PixelView {
  const u8* data = nullptr;
  py::ssize_t height = 0;
  py::ssize_t width = 0;
  py::ssize_t row = 0;
  py::ssize_t col = 0;
  py::ssize_t chan = 0;
  int channels = 1;
};

std::string shape_text(const py::array& a) {
  std::string text = "(";
  for (py::ssize_t i = 0; i < a.ndim(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(a.shape(i));
  }
  if (a.ndim() == 1) text += ",";
  return text + ")";
}

// Any array-like becomes an array (as numpy.asarray does); its dtype and
// shape are checked before anything is read.
py::array as_pixel_array(const py::object& image) {
  py::array a = py::array::ensure(image);
  if (!a) throw py::error_already_set();
  if (!a.dtype().is(py::dtype::of<u8>())) {
    throw py::type_error("expected an array of uint8, got dtype " +
                         std::string(py::str(a.dtype())));
  }
  const bool grey = a.ndim() == 2;
  const bool colour = a.ndim() == 3 && a.shape(2) == 3;
  if (!grey && !colour) {
    throw py::value_error("expected an array of shape (H, W) or (H, W, 3), got shape " +
                          shape_text(a));
  }
  return a;
}

PixelView view_of(const py::array& a) {
  PixelView v;
  v.data = static_cast<const u8*>(a.data());
  v.height = a.shape(0);
  v.width = a.shape(1);
  v.row = a.strides(0);
  v.col = a.strides(1);
  if (a.ndim() == 3) {
    v.chan = a.strides(2);
    v.channels = 3;
  }
  return v;
}

// The sides as the library's unsigned 32-bit sides; a side that does not
// fit is reported as the size failure the library gives for far smaller ones.
void check_sides(const PixelView& v, ImageStatus too_long) {
  if (v.height == 0 || v.width == 0) fail(ImageStatus::zero_side);
  if (v.height > INT32_MAX || v.width > INT32_MAX) fail(too_long);
}

// An image in the library's form holding the view's pixels: rows in file
// order (the view's last row first), blue, green, red for a colour view, and
// with channels 3 a grey view's values repeated as (v, v, v).
bmpio::Image copy_to_image(const PixelView& v, int channels) {
  bmpio::Image image;
  image.width = static_cast<std::uint32_t>(v.width);
  image.height = static_cast<std::uint32_t>(v.height);
  image.format = channels == 1 ? bmpio::PixelFormat::grey : bmpio::PixelFormat::bgr;
  image.storage = bmpio::request_block<u8>(image.byte_count());
  // The callers have applied the size rules: what fails here is memory.
  if (!image.storage) fail(ImageStatus::out_of_memory);
  image.pixels = image.storage.get();
  const std::size_t w = image.width;
  for (py::ssize_t r = 0; r < v.height; ++r) {
    const u8* src = v.data + (v.height - 1 - r) * v.row;
    u8* dst = image.pixels + static_cast<std::size_t>(r) * image.row_bytes();
    if (v.channels == 1 && channels == 1) {
      if (v.col == 1) {
        std::memcpy(dst, src, w);
      } else {
        for (std::size_t c = 0; c < w; ++c) dst[c] = src[static_cast<py::ssize_t>(c) * v.col];
      }
    } else if (v.channels == 1) {
      for (std::size_t c = 0; c < w; ++c) {
        const u8 g = src[static_cast<py::ssize_t>(c) * v.col];
        dst[3 * c] = dst[3 * c + 1] = dst[3 * c + 2] = g;
      }
    } else if (v.col == 3 && v.chan == 1) {
      for (std::size_t c = 0; c < w; ++c) {
        dst[3 * c] = src[3 * c + 2];
        dst[3 * c + 1] = src[3 * c + 1];
        dst[3 * c + 2] = src[3 * c];
      }
    } else {
      for (std::size_t c = 0; c < w; ++c) {
        const u8* p = src + static_cast<py::ssize_t>(c) * v.col;
        dst[3 * c] = p[2 * v.chan];
        dst[3 * c + 1] = p[v.chan];
        dst[3 * c + 2] = p[0];
      }
    }
  }
  return image;
}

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
    py::gil_scoped_release released;
    copy_from_image(image, dst);
  }
  return out;
}

// The image itself as an array, when its storage holds nothing but its
// pixels: converted in place, then owned by the array.
Array array_taking(bmpio::Image&& image) {
  if (image.storage.get() != image.pixels ||
      image.storage.get_deleter().bytes != image.byte_count()) {
    return array_copy_of(image);
  }
  {
    py::gil_scoped_release released;
    convert_in_place(image);
  }
  auto* owned = new bmpio::Image(std::move(image));
  py::capsule owner(owned, [](void* p) { delete static_cast<bmpio::Image*>(p); });
  return Array(shape_of(*owned), owned->pixels, owner);
}

// ---------------------------------------------------------------------------
// Sources.

// The bytes of a buffer, held for the duration of a call (a bytearray cannot
// be resized while it is held). The buffer must be contiguous.
class HeldBytes {
 public:
  explicit HeldBytes(const py::object& buffer) {
    if (PyObject_GetBuffer(buffer.ptr(), &view_, PyBUF_SIMPLE) != 0) {
      throw py::error_already_set();
    }
  }
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  ~HeldBytes() { PyBuffer_Release(&view_); }

  std::span<const u8> bytes() const {
    return {static_cast<const u8*>(view_.buf), static_cast<std::size_t>(view_.len)};
  }

 private:
  Py_buffer view_{};
};

// ---------------------------------------------------------------------------
// The module's functions.

Array read_path(const std::string& path, bool judged) {
  const bmpio::LoadAs how = judged ? bmpio::LoadAs::as_judged : bmpio::LoadAs::colour;
  bmpio::ImageResult r;
  int error = 0;
  {
    py::gil_scoped_release released;
    errno = 0;
    r = bmpio::read_image(path.c_str(), how);
    error = errno;  // why the file could not be opened, when it could not
  }
  if (!r) fail(r.status, error);
  return array_taking(std::move(r.image));
}

Array read_bytes(const py::object& buffer, bool judged) {
  const HeldBytes held(buffer);
  bmpio::ImageResult r;
  {
    py::gil_scoped_release released;
    r = bmpio::read_image(held.bytes(),
                          judged ? bmpio::LoadAs::as_judged : bmpio::LoadAs::colour);
  }
  if (!r) fail(r.status);
  return array_taking(std::move(r.image));
}

// The palette swatchgrid charts for the pixels of image.
swatchgrid::ImagePalette palette_of_array(const py::object& image) {
  const py::array a = as_pixel_array(image);
  const PixelView v = view_of(a);
  check_sides(v, ImageStatus::too_large);
  // swatchgrid's size rule for its pixel buffer, before the copy is made.
  const ImageStatus sized = bmpio::image_size_status(
      static_cast<std::int32_t>(v.height), static_cast<std::int32_t>(v.width), 3);
  if (sized != ImageStatus::ok) fail(sized);
  swatchgrid::PaletteResult r;
  {
    py::gil_scoped_release released;
    const bmpio::Image copy = copy_to_image(v, 3);
    r = swatchgrid::palette_of(copy);
  }
  if (!r) fail(r.status);
  return r.palette;
}

py::tuple palette(const py::object& image) {
  const swatchgrid::ImagePalette p = palette_of_array(image);
  Array colours({static_cast<py::ssize_t>(p.count), py::ssize_t{3}});
  u8* out = colours.mutable_data();
  for (std::uint32_t i = 0; i < p.count; ++i) {
    out[3 * i] = p.entries[4 * i + 2];
    out[3 * i + 1] = p.entries[4 * i + 1];
    out[3 * i + 2] = p.entries[4 * i];
  }
  return py::make_tuple(colours, p.exact(), swatchgrid::chart_depth(p.palette_class));
}

Array chart(const py::object& image) {
  const swatchgrid::ImagePalette p = palette_of_array(image);
  constexpr std::size_t side = swatchgrid::kChartSide;
  Array out({static_cast<py::ssize_t>(side), static_cast<py::ssize_t>(side), py::ssize_t{3}});
  u8* dst = out.mutable_data();
  {
    py::gil_scoped_release released;
    std::vector<u8> bytes(swatchgrid::kChartBytes);
    const std::uint32_t depth = swatchgrid::render_chart(p.palette_class, bytes.data());
    for (std::size_t r = 0; r < side; ++r) {
      // Chart row 0 is the bottom row.
      const u8* src = bytes.data() + (side - 1 - r) * side;
      for (std::size_t c = 0; c < side; ++c) {
        // The chart's bytes are stored as write_bmp takes them for its depth.
        std::size_t index = src[c];
        if (depth == 1) index &= 1;
        if (depth == 4) index /= 17;
        const u8* e = p.entries + 4 * index;
        u8* px = dst + 3 * (r * side + c);
        px[0] = e[2];
        px[1] = e[1];
        px[2] = e[0];
      }
    }
  }
  return out;
}

Array spectrum(const py::object& image) {
  const py::array a = as_pixel_array(image);
  const PixelView v = view_of(a);
  check_sides(v, ImageStatus::side_too_long);
  bmpio::ImageResult r;
  {
    py::gil_scoped_release released;
    // The run's size rule first, so that a picture that gets no spectrum is
    // not copied.
    specplot::SpectrumSizes sizes;
    r.status = specplot::spectrum_sizes(static_cast<std::uint32_t>(v.height),
                                        static_cast<std::uint32_t>(v.width), &sizes);
    if (r.status == ImageStatus::ok) {
      const bmpio::Image copy = copy_to_image(v, v.channels);
      r = specplot::spectrum_of(copy);
    }
  }
  if (!r) fail(r.status);
  return array_copy_of(r.image);
}

// The JSON text as bytes: a path that is not UTF-8 is in it as it was given.
py::bytes check_path(const std::string& path) {
  std::string json;
  {
    py::gil_scoped_release released;
    json = bmpio::check(path.c_str());
  }
  return py::bytes(json);
}

py::bytes check_bytes(const py::object& buffer) {
  const HeldBytes held(buffer);
  std::string json;
  {
    py::gil_scoped_release released;
    json = bmpio::check(held.bytes());
  }
  return py::bytes(json);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The native part of bmpio; use the functions of the bmpio package.";
  m.attr("__version__") = BMPIO_VERSION_STRING;

  // The exception type lives as long as the process: it is never freed, so
  // nothing touches it after the interpreter has finalised.
  static PyObject* failure = PyErr_NewException("bmpio._core.Failure", nullptr, nullptr);
  if (failure == nullptr) throw py::error_already_set();
  m.attr("Failure") = py::handle(failure);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const Failure& f) {
      // (status, exit status, errno, description)
      const py::tuple args = py::make_tuple(static_cast<int>(f.status),
                                            bmpio::failure_status(f.status), f.error,
                                            bmpio::describe(f.status));
      PyErr_SetObject(failure, args.ptr());
    }
  });

  m.def("read_path", &read_path, py::arg("path"), py::arg("judged"),
        "Loads the file at path (bytes, as the file system takes it).");
  m.def("read_bytes", &read_bytes, py::arg("data"), py::arg("judged"),
        "Loads a file's bytes from a contiguous buffer.");
  m.def("palette", &palette, py::arg("image"),
        "(colours, exact, depth) of a uint8 array of shape (H, W) or (H, W, 3).");
  m.def("chart", &chart, py::arg("image"), "The palette chart of an array, (256, 256, 3).");
  m.def("spectrum", &spectrum, py::arg("image"), "The display spectrum of an array.");
  m.def("check_path", &check_path, py::arg("path"), "bmpcheck's JSON object for a path.");
  m.def("check_bytes", &check_bytes, py::arg("data"), "bmpcheck's JSON object for bytes.");
  bmpio_python::add_file_functions(m, &fail);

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
