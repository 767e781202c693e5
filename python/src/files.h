// The file-shaped part of bmpio._core: BMP files encoded and written from
// arrays, the exact files the programs write, the repair of a file, and the
// power spectrum.
#pragma once
#include <pybind11/pybind11.h>

namespace bmpio_python {

// Adds the functions of files.cpp to the module.
void add_file_functions(pybind11::module_& m);

}  // namespace bmpio_python
