// The file-shaped part of bmpio._core: BMP files encoded and written from
// arrays, the exact files the programs write, and the power spectrum.
#pragma once
#include <pybind11/pybind11.h>

#include "bmpio/image.h"

namespace bmpio_python {

// The program whose rules a call follows gives the exit status of a failure:
// swatchgrid::exit_status or specplot::exit_status.
using ExitStatus = int (*)(const bmpio::Outcome&);

// How a call that ends without a result leaves: raises the module's failure
// for the library's outcome and the program's status for it. It does not
// return.
using FailFunction = void (*)(const bmpio::Outcome& outcome, ExitStatus program);

// Adds the functions of files.cpp to the module.
void add_file_functions(pybind11::module_& m, FailFunction fail);

}  // namespace bmpio_python
