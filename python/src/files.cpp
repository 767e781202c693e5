// bmpio._core's files: encode and write_path (the canonical BMP of an array),
// chart_bmp_* and spectrum_bmp_* (the bytes of the files swatchgrid and
// specplot write, for a path, bytes or an array), repair_bytes (the file
// bmpfix writes for a file's bytes) and power_spectrum (the squared
// magnitudes of specplot's transform, laid out as numpy lays out a shifted
// FFT).
//
// Arrays reach the library as views (core.h), which apply its size rules;
// only the writer, which takes packed rows, gets one copy in file order.
// Every copy and library call runs without the interpreter lock. The palette
// and spectrum calls take a thread count, served by the module's pool
// (core.h).
#include "files.h"

#include <pybind11/numpy.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "bmpfix/entry.h"
#include "bmpio/image.h"
#include "bmpio/memory.h"
#include "bmpio/pixel_view.h"
#include "bmpio/repair.h"
#include "bmpio/tables.h"
#include "bmpio/writer.h"
#include "core.h"
#include "specplot/entry.h"
#include "specplot/pipeline.h"
#include "specplot/power.h"
#include "swatchgrid/entry.h"
#include "swatchgrid/palette.h"

namespace py = pybind11;

namespace bmpio_python {
namespace {

using bmpio::ImageStatus;
using u8 = std::uint8_t;

// A bytes object of `size` bytes filled by fill(out) without the interpreter
// lock; fill returns the bytes it wrote (0: it could not). A size no file can
// have is too large, a fill that fails out of memory, for program's rules.
template <typename Fill>
py::bytes bytes_of_size(std::uint64_t size, ExitStatus program, Fill fill) {
  if (size == 0 || size > UINT32_MAX) fail(ImageStatus::too_large, program);
  PyObject* raw = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
  if (raw == nullptr) throw py::error_already_set();
  py::bytes out = py::reinterpret_steal<py::bytes>(raw);
  const std::span<u8> bytes(reinterpret_cast<u8*>(PyBytes_AS_STRING(raw)),
                            static_cast<std::size_t>(size));
  std::uint64_t written = 0;
  {
    ReleasedGil released;
    written = fill(bytes);
  }
  if (written != size) fail(ImageStatus::out_of_memory, program);
  return out;
}

// ---------------------------------------------------------------------------
// The canonical file of an array: 24 bits for colour, 8 with the grey ramp
// for grey, the files specplot writes, whose rules apply.

std::uint32_t depth_of(const bmpio::PixelView& v) {
  return v.order == bmpio::PixelOrder::grey ? 8 : 24;
}
std::uint32_t depth_of(const bmpio::Image& image) {
  return image.format == bmpio::PixelFormat::grey ? 8 : 24;
}
const u8* table_of(const bmpio::Image& image) {
  return image.format == bmpio::PixelFormat::grey ? bmpio::GreyRamp : nullptr;
}

// The array's pixels as the writer takes them, rows in file order, blue,
// green, red: the one copy of an array the module makes. First the size rule
// of a picture (image_size_status), then that of its file: a BMP file keeps
// its sides in signed 32-bit fields, and its size in 32 bits.
bmpio::Image packed_image_of(const py::object& image) {
  const py::array a = as_pixel_array(image);
  const bmpio::PixelView v = view_of(a);
  auto field = [](std::uint32_t side) {
    return static_cast<std::int32_t>(side > INT32_MAX ? INT32_MAX : side);
  };
  ImageStatus sized = bmpio::image_size_status(field(v.height), field(v.width),
                                               static_cast<std::uint32_t>(v.channels()));
  if (sized == ImageStatus::ok && (v.height > INT32_MAX || v.width > INT32_MAX ||
                                   bmpio::bmp_file_size(v.width, v.height, depth_of(v)) >
                                       UINT32_MAX)) {
    sized = ImageStatus::too_large;
  }
  if (sized != ImageStatus::ok) fail(sized, specplot::exit_status);
  bmpio::Image copy;
  copy.width = v.width;
  copy.height = v.height;
  copy.format = v.order == bmpio::PixelOrder::grey ? bmpio::PixelFormat::grey
                                                   : bmpio::PixelFormat::bgr;
  copy.storage = bmpio::request_block<u8>(copy.byte_count());
  if (!copy.storage) fail(ImageStatus::out_of_memory, specplot::exit_status);
  copy.pixels = copy.storage.get();
  {
    ReleasedGil released;
    bmpio::pack_pixels(v, copy.pixels);
  }
  return copy;
}

py::bytes encode(const py::object& array) {
  const bmpio::Image image = packed_image_of(array);
  const std::uint32_t depth = depth_of(image);
  return bytes_of_size(bmpio::bmp_file_size(image.width, image.height, depth),
                       specplot::exit_status, [&](std::span<u8> out) {
                         return bmpio::encode_bmp(out, image.pixels, image.width, image.height,
                                                  depth, table_of(image));
                       });
}

// 0 when path holds the new file, else the errno of the failure (EIO when the
// library left none).
int write_path(const std::string& path, const py::object& array) {
  const bmpio::Image image = packed_image_of(array);
  int written = 0;
  int error = 0;
  {
    ReleasedGil released;
    errno = 0;
    written = bmpio::write_bmp(path.c_str(), image.pixels, image.width, image.height,
                               depth_of(image), table_of(image));
    error = errno;
  }
  if (written) return 0;
  return error != 0 ? error : EIO;
}

// ---------------------------------------------------------------------------
// The chart file swatchgrid writes.

py::bytes chart_file(const swatchgrid::PaletteResult& r) {
  if (!r) fail(r, swatchgrid::exit_status);
  return bytes_of_size(swatchgrid::chart_file_size(r.palette), swatchgrid::exit_status,
                       [&](std::span<u8> out) { return swatchgrid::encode_chart(r.palette, out); });
}

py::bytes chart_bmp_path(const std::string& path, unsigned threads) {
  swatchgrid::PaletteResult r = on_threads(threads, [&](const bmpio::Threads& t) {
    return swatchgrid::palette_of_file(path.c_str(), t);
  });
  return chart_file(r);
}

py::bytes chart_bmp_bytes(const py::object& buffer, unsigned threads) {
  const HeldBytes held(buffer);
  swatchgrid::PaletteResult r = on_threads(threads, [&](const bmpio::Threads& t) {
    return swatchgrid::palette_of_bytes(held.bytes(), t);
  });
  return chart_file(r);
}

py::bytes chart_bmp_array(const py::object& array, unsigned threads) {
  const py::array a = as_pixel_array(array);
  const bmpio::PixelView v = view_of(a);
  swatchgrid::PaletteResult r = on_threads(threads, [&](const bmpio::Threads& t) {
    return swatchgrid::palette_of(v, t);
  });
  return chart_file(r);
}

// ---------------------------------------------------------------------------
// The spectrum file specplot writes.

py::bytes spectrum_file(const bmpio::ImageResult& r) {
  if (!r) fail(r, specplot::exit_status);
  return bytes_of_size(specplot::spectrum_file_size(r.image), specplot::exit_status,
                       [&](std::span<u8> out) { return specplot::encode_spectrum(r.image, out); });
}

py::bytes spectrum_bmp_path(const std::string& path, unsigned threads) {
  bmpio::ImageResult r = on_threads(threads, [&](const bmpio::Threads& t) {
    return specplot::spectrum_of_file(path.c_str(), t);
  });
  return spectrum_file(r);
}

py::bytes spectrum_bmp_bytes(const py::object& buffer, unsigned threads) {
  const HeldBytes held(buffer);
  bmpio::ImageResult r = on_threads(threads, [&](const bmpio::Threads& t) {
    return specplot::spectrum_of_bytes(held.bytes(), t);
  });
  return spectrum_file(r);
}

py::bytes spectrum_bmp_array(const py::object& array, unsigned threads) {
  const py::array a = as_pixel_array(array);
  const bmpio::PixelView v = view_of(a);
  bmpio::ImageResult r = on_threads(threads, [&](const bmpio::Threads& t) {
    return specplot::spectrum_of(v, t);
  });
  return spectrum_file(r);
}

// ---------------------------------------------------------------------------
// The file bmpfix writes: (bytes, [(code, text), ...]), the changes in the
// order bmpfix prints them. A refusal carries bmpfix's reason code and
// sentence and its exit status.

py::tuple repair_bytes(const py::object& buffer) {
  const HeldBytes held(buffer);
  bmpio::RepairResult r;
  {
    ReleasedGil released;
    r = bmpio::repair(held.bytes());
  }
  if (r.status == bmpio::RepairStatus::refused) {
    throw Failure{ImageStatus::refused, bmpfix::kStatusNotRepaired, 0, r.detail, r.reason};
  }
  if (!r) {
    throw Failure{ImageStatus::out_of_memory, bmpfix::kStatusMemory, 0,
                  bmpio::describe(ImageStatus::out_of_memory), ""};
  }
  py::list changes;
  for (const bmpio::RepairChange& c : r.changes) {
    changes.append(py::make_tuple(py::str(bmpio::repair_code_name(c.code)), py::str(c.text)));
  }
  PyObject* raw = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(r.size));
  if (raw == nullptr) throw py::error_already_set();
  const py::bytes bytes = py::reinterpret_steal<py::bytes>(raw);
  {
    ReleasedGil released;
    std::memcpy(PyBytes_AS_STRING(raw), r.storage.get(), r.size);
  }
  return py::make_tuple(bytes, changes);
}

// ---------------------------------------------------------------------------
// The power spectrum, in numpy's layout: array row m is canvas row
// (PH - m) mod PH, so that the top row comes first and the zero frequency
// (canvas row PH >> 1, column PW >> 1) sits at [PH // 2, PW // 2], as
// numpy.fft.fftshift puts it for the picture's rows top first; channels red,
// green, blue.

py::array_t<float> power_spectrum(const py::object& array, unsigned threads) {
  const py::array a = as_pixel_array(array);
  const bmpio::PixelView v = view_of(a);
  specplot::PowerResult r = on_threads(threads, [&](const bmpio::Threads& t) {
    return specplot::power_spectrum_of(v, t);
  });
  if (!r) fail(r, specplot::exit_status);
  const specplot::PowerSpectrum& p = r.power;
  std::vector<py::ssize_t> shape = {static_cast<py::ssize_t>(p.height),
                                    static_cast<py::ssize_t>(p.width)};
  if (p.channels == 3) shape.push_back(3);
  py::array_t<float> out(shape);
  float* dst = out.mutable_data();
  {
    ReleasedGil released;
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

void add_file_functions(py::module_& m) {
  m.def("encode", &encode, py::arg("image"),
        "The canonical BMP of a uint8 (H, W) or (H, W, 3) array, as bytes.");
  m.def("write_path", &write_path, py::arg("path"), py::arg("image"),
        "Writes encode(image) to path (bytes) through a renamed temporary file; "
        "0, or the errno of the failure.");
  m.def("chart_bmp_path", &chart_bmp_path, py::arg("path"), py::arg("threads"),
        "swatchgrid's chart file for a path.");
  m.def("chart_bmp_bytes", &chart_bmp_bytes, py::arg("data"), py::arg("threads"),
        "swatchgrid's chart file for a file's bytes.");
  m.def("chart_bmp_array", &chart_bmp_array, py::arg("image"), py::arg("threads"),
        "swatchgrid's chart file for an array's pixels.");
  m.def("spectrum_bmp_path", &spectrum_bmp_path, py::arg("path"), py::arg("threads"),
        "specplot's spectrum file for a path.");
  m.def("spectrum_bmp_bytes", &spectrum_bmp_bytes, py::arg("data"), py::arg("threads"),
        "specplot's spectrum file for a file's bytes.");
  m.def("spectrum_bmp_array", &spectrum_bmp_array, py::arg("image"), py::arg("threads"),
        "specplot's spectrum file for an array's pixels.");
  m.def("repair_bytes", &repair_bytes, py::arg("data"),
        "(bytes, [(code, text), ...]) of bmpfix's repair of a file's bytes.");
  m.def("power_spectrum", &power_spectrum, py::arg("image"), py::arg("threads"),
        "The float32 |F|^2 of specplot's transform of an array, zero frequency at "
        "[PH // 2, PW // 2].");
}

}  // namespace bmpio_python
