// bmpio._core's files: encode and write_path (the canonical BMP of an array),
// chart_bmp_* and spectrum_bmp_* (the bytes of the files swatchgrid and
// specplot write, for a path, bytes or an array) and power_spectrum (the
// squared magnitudes of specplot's transform, laid out as numpy lays out a
// shifted FFT).
//
// Arrays arrive checked by bmpio/__init__.py (uint8, shape (H, W) or
// (H, W, 3), any strides); the checks here only keep the module safe when it
// is called directly. As in binding.cpp, arrays are top row first and red,
// green, blue, the library's images in file order and blue, green, red, and
// every conversion and library call runs without the interpreter lock.
#include "files.h"

#include <pybind11/numpy.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "bmpio/image.h"
#include "bmpio/memory.h"
#include "bmpio/tables.h"
#include "bmpio/writer.h"
#include "specplot/entry.h"
#include "specplot/pipeline.h"
#include "specplot/power.h"
#include "specplot/sizing.h"
#include "swatchgrid/entry.h"
#include "swatchgrid/palette.h"

namespace py = pybind11;

namespace bmpio_python {
namespace {

using bmpio::ImageStatus;
using u8 = std::uint8_t;

FailFunction raise_failure = nullptr;

[[noreturn]] void fail(const bmpio::Outcome& outcome, ExitStatus program) {
  raise_failure(outcome, program);
  std::abort();  // raise_failure throws
}
// A failure of the spectrum's work, or of an array's file: a size or memory
// failure, which both programs end with the same status for.
[[noreturn]] void fail(ImageStatus status) {
  fail(bmpio::outcome_of(status), specplot::exit_status);
}

// The checked array: uint8, (H, W) or (H, W, 3).
py::array pixel_array(const py::object& image) {
  py::array a = py::array::ensure(image);
  if (!a) throw py::error_already_set();
  if (!a.dtype().is(py::dtype::of<u8>())) throw py::type_error("expected an array of uint8");
  if (!(a.ndim() == 2 || (a.ndim() == 3 && a.shape(2) == 3))) {
    throw py::value_error("expected an array of shape (H, W) or (H, W, 3)");
  }
  return a;
}

// The sides of the array as the library's 32-bit sides: a side of 0, or one
// that does not fit, is refused as the library refuses far smaller ones.
void check_size(const py::array& a, ImageStatus too_long) {
  const py::ssize_t h = a.shape(0);
  const py::ssize_t w = a.shape(1);
  if (h == 0 || w == 0) fail(ImageStatus::zero_side);
  if (h > INT32_MAX || w > INT32_MAX) fail(too_long);
}

// A checked array's layout, read while the interpreter lock is held:
// element (r, c, k) at data + r*row + c*col + k*chan.
struct Layout {
  const u8* data = nullptr;
  py::ssize_t height = 0;
  py::ssize_t width = 0;
  py::ssize_t row = 0;
  py::ssize_t col = 0;
  py::ssize_t chan = 0;
  int channels = 1;
};

Layout layout_of(const py::array& a) {
  Layout v;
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

// The pixels as a library image: rows in file order (the array's last row
// first), blue, green, red for a colour array. Without memory for it the
// image has no pixels.
bmpio::Image file_order_image(const Layout& v) {
  bmpio::Image image;
  image.width = static_cast<std::uint32_t>(v.width);
  image.height = static_cast<std::uint32_t>(v.height);
  image.format = v.channels == 1 ? bmpio::PixelFormat::grey : bmpio::PixelFormat::bgr;
  image.storage = bmpio::request_block<u8>(image.byte_count());
  if (!image.storage) return image;
  image.pixels = image.storage.get();
  for (py::ssize_t r = 0; r < v.height; ++r) {
    const u8* src = v.data + (v.height - 1 - r) * v.row;
    u8* dst = image.pixels + static_cast<std::size_t>(r) * image.row_bytes();
    for (py::ssize_t c = 0; c < v.width; ++c) {
      const u8* p = src + c * v.col;
      if (v.channels == 1) {
        dst[c] = p[0];
      } else {
        dst[3 * c] = p[2 * v.chan];
        dst[3 * c + 1] = p[v.chan];
        dst[3 * c + 2] = p[0];
      }
    }
  }
  return image;
}

// The size rule of a file holding the array, then its copy in file order.
bmpio::Image image_of(const py::object& image, ImageStatus too_long) {
  const py::array a = pixel_array(image);
  check_size(a, too_long);
  const Layout v = layout_of(a);
  const ImageStatus sized = bmpio::image_size_status(static_cast<std::int32_t>(v.height),
                                                     static_cast<std::int32_t>(v.width),
                                                     static_cast<std::uint32_t>(v.channels));
  if (sized != ImageStatus::ok) fail(sized);
  bmpio::Image copy;
  {
    py::gil_scoped_release released;
    copy = file_order_image(v);
  }
  if (copy.pixels == nullptr) fail(ImageStatus::out_of_memory);
  return copy;
}

// A bytes object of `size` bytes filled by fill(out) without the interpreter
// lock; fill returns the bytes it wrote (0: it could not).
template <typename Fill>
py::bytes bytes_of_size(std::uint64_t size, Fill fill) {
  if (size == 0 || size > UINT32_MAX) fail(ImageStatus::too_large);
  PyObject* raw = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
  if (raw == nullptr) throw py::error_already_set();
  py::bytes out = py::reinterpret_steal<py::bytes>(raw);
  const std::span<u8> bytes(reinterpret_cast<u8*>(PyBytes_AS_STRING(raw)),
                            static_cast<std::size_t>(size));
  std::uint64_t written = 0;
  {
    py::gil_scoped_release released;
    written = fill(bytes);
  }
  if (written != size) fail(ImageStatus::out_of_memory);
  return out;
}

// The canonical file of an image: 24 bits for colour, 8 with the grey ramp
// for grey.
std::uint32_t depth_of(const bmpio::Image& image) {
  return image.format == bmpio::PixelFormat::grey ? 8 : 24;
}
const u8* table_of(const bmpio::Image& image) {
  return image.format == bmpio::PixelFormat::grey ? bmpio::GreyRamp : nullptr;
}

py::bytes encode(const py::object& array) {
  const bmpio::Image image = image_of(array, ImageStatus::too_large);
  const std::uint64_t size = bmpio::bmp_file_size(image.width, image.height, depth_of(image));
  return bytes_of_size(size, [&](std::span<u8> out) {
    return bmpio::encode_bmp(out, image.pixels, image.width, image.height, depth_of(image),
                             table_of(image));
  });
}

// 0 when path holds the new file, else the errno of the failure (EIO when the
// library left none).
int write_path(const std::string& path, const py::object& array) {
  const bmpio::Image image = image_of(array, ImageStatus::too_large);
  if (bmpio::bmp_file_size(image.width, image.height, depth_of(image)) > UINT32_MAX) {
    fail(ImageStatus::too_large);
  }
  int written = 0;
  int error = 0;
  {
    py::gil_scoped_release released;
    errno = 0;
    written = bmpio::write_bmp(path.c_str(), image.pixels, image.width, image.height,
                               depth_of(image), table_of(image));
    error = errno;
  }
  if (written) return 0;
  return error != 0 ? error : EIO;
}

// The bytes of a buffer, held for the duration of a call.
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
// The chart file swatchgrid writes.

py::bytes chart_file(const swatchgrid::PaletteResult& r) {
  if (!r) fail(r, swatchgrid::exit_status);
  return bytes_of_size(swatchgrid::chart_file_size(r.palette), [&](std::span<u8> out) {
    return swatchgrid::encode_chart(r.palette, out);
  });
}

py::bytes chart_bmp_path(const std::string& path) {
  swatchgrid::PaletteResult r;
  {
    py::gil_scoped_release released;
    r = swatchgrid::palette_of_file(path.c_str());
  }
  return chart_file(r);
}

py::bytes chart_bmp_bytes(const py::object& buffer) {
  const HeldBytes held(buffer);
  swatchgrid::PaletteResult r;
  {
    py::gil_scoped_release released;
    r = swatchgrid::palette_of_bytes(held.bytes());
  }
  return chart_file(r);
}

py::bytes chart_bmp_array(const py::object& array) {
  const bmpio::Image image = image_of(array, ImageStatus::too_large);
  swatchgrid::PaletteResult r;
  {
    py::gil_scoped_release released;
    r = swatchgrid::palette_of(image);
  }
  return chart_file(r);
}

// ---------------------------------------------------------------------------
// The spectrum file specplot writes.

py::bytes spectrum_file(const bmpio::ImageResult& r) {
  if (!r) fail(r, specplot::exit_status);
  return bytes_of_size(specplot::spectrum_file_size(r.image), [&](std::span<u8> out) {
    return specplot::encode_spectrum(r.image, out);
  });
}

py::bytes spectrum_bmp_path(const std::string& path) {
  bmpio::ImageResult r;
  {
    py::gil_scoped_release released;
    r = specplot::spectrum_of_file(path.c_str());
  }
  return spectrum_file(r);
}

py::bytes spectrum_bmp_bytes(const py::object& buffer) {
  const HeldBytes held(buffer);
  bmpio::ImageResult r;
  {
    py::gil_scoped_release released;
    r = specplot::spectrum_of_bytes(held.bytes());
  }
  return spectrum_file(r);
}

// The run's size rule before the copy, as spectrum() applies it.
void check_spectrum_size(const py::object& array) {
  const py::array a = pixel_array(array);
  check_size(a, ImageStatus::side_too_long);
  specplot::SpectrumSizes sizes;
  const ImageStatus sized = specplot::spectrum_sizes(static_cast<std::uint32_t>(a.shape(0)),
                                                     static_cast<std::uint32_t>(a.shape(1)),
                                                     &sizes);
  if (sized != ImageStatus::ok) fail(sized);
}

py::bytes spectrum_bmp_array(const py::object& array) {
  check_spectrum_size(array);
  const bmpio::Image image = image_of(array, ImageStatus::side_too_long);
  bmpio::ImageResult r;
  {
    py::gil_scoped_release released;
    r = specplot::spectrum_of(image);
  }
  return spectrum_file(r);
}

// ---------------------------------------------------------------------------
// The power spectrum, in numpy's layout: array row m is canvas row
// (PH - m) mod PH, so that the top row comes first and the zero frequency
// (canvas row PH >> 1, column PW >> 1) sits at [PH // 2, PW // 2], as
// numpy.fft.fftshift puts it for the picture's rows top first; channels red,
// green, blue.

py::array_t<float> power_spectrum(const py::object& array) {
  check_spectrum_size(array);
  const bmpio::Image image = image_of(array, ImageStatus::side_too_long);
  specplot::PowerResult r;
  {
    py::gil_scoped_release released;
    r = specplot::power_spectrum_of(image);
  }
  if (!r) fail(r.status);
  const specplot::PowerSpectrum& p = r.power;
  std::vector<py::ssize_t> shape = {static_cast<py::ssize_t>(p.height),
                                    static_cast<py::ssize_t>(p.width)};
  if (p.channels == 3) shape.push_back(3);
  py::array_t<float> out(shape);
  float* dst = out.mutable_data();
  {
    py::gil_scoped_release released;
    const std::size_t row_values = std::size_t{p.width} * p.channels;
    for (std::size_t m = 0; m < p.height; ++m) {
      const std::size_t y = (p.height - m) % p.height;
      const float* src = p.values.get() + y * row_values;
      float* row = dst + m * row_values;
      if (p.channels == 1) {
        std::memcpy(row, src, row_values * sizeof(float));
        continue;
      }
      for (std::size_t i = 0; i < row_values; i += 3) {
        row[i] = src[i + 2];
        row[i + 1] = src[i + 1];
        row[i + 2] = src[i];
      }
    }
  }
  return out;
}

}  // namespace

void add_file_functions(py::module_& m, FailFunction fail_function) {
  raise_failure = fail_function;
  m.def("encode", &encode, py::arg("image"),
        "The canonical BMP of a uint8 (H, W) or (H, W, 3) array, as bytes.");
  m.def("write_path", &write_path, py::arg("path"), py::arg("image"),
        "Writes encode(image) to path (bytes) through a renamed temporary file; "
        "0, or the errno of the failure.");
  m.def("chart_bmp_path", &chart_bmp_path, py::arg("path"), "swatchgrid's chart file for a path.");
  m.def("chart_bmp_bytes", &chart_bmp_bytes, py::arg("data"),
        "swatchgrid's chart file for a file's bytes.");
  m.def("chart_bmp_array", &chart_bmp_array, py::arg("image"),
        "swatchgrid's chart file for an array's pixels.");
  m.def("spectrum_bmp_path", &spectrum_bmp_path, py::arg("path"),
        "specplot's spectrum file for a path.");
  m.def("spectrum_bmp_bytes", &spectrum_bmp_bytes, py::arg("data"),
        "specplot's spectrum file for a file's bytes.");
  m.def("spectrum_bmp_array", &spectrum_bmp_array, py::arg("image"),
        "specplot's spectrum file for an array's pixels.");
  m.def("power_spectrum", &power_spectrum, py::arg("image"),
        "The float32 |F|^2 of specplot's transform of an array, zero frequency at "
        "[PH // 2, PW // 2].");
}

}  // namespace bmpio_python
