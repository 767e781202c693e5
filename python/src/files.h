// The file-shaped part of bmpio._core: BMP files encoded and written from
// arrays, the exact files the programs write, and the power spectrum.
#pragma once
#include <pybind11/pybind11.h>

#include "bmpio/image.h"

namespace bmpio_python {

// How a call that ends without a result leaves: raises the module's failure
// for the library's status (and errno for cannot_open). It does not return.
using FailFunction = void (*)(bmpio::ImageStatus status, int error);

// Adds the functions of files.cpp to the module.
void add_file_functions(pybind11::module_& m, FailFunction fail);

}  // namespace bmpio_python
