// specplot's library: the centred, log-scaled Fourier spectrum of a picture,
// in one include (link bmpio::spectrum, or `pkg-config --libs bmpio-spectrum`).
//
//   spectrum_of_file(path), spectrum_of_bytes(bytes)
//                        the display spectrum specplot writes, as an Image
//   spectrum_of(image), spectrum_of(view)
//                        the same for a loaded image or the caller's pixels
//   encode_spectrum(display, out), write_spectrum(path, display)
//                        the file specplot writes, in memory or on disk
//   spectrum_sizes(height, width, &sizes)
//                        the canvas and the memory a picture needs
//   brightest_points(display, n)
//                        the brightest pixels away from the centre
//   run_specplot(argc, argv)
//                        the program itself, as a function
//
//   const bmpio::ImageResult s = specplot::spectrum_of_file("photo.bmp");
//   if (s) specplot::write_spectrum("photo Frequency.bmp", s.image);
//
// The plans, the transform and the steps around it are public in their own
// headers (fft_plan.h, fft2d.h, spectrum.h), with SpectrumWork (pipeline.h)
// for a caller that keeps one run's storage. Everything of <bmpio/bmpio.h>
// comes with this header, and its contracts hold here too; one SpectrumWork
// or FftPlan serves one thread at a time.
#pragma once

#include "bmpio/bmpio.h"
#include "specplot/entry.h"
#include "specplot/peaks.h"
#include "specplot/pipeline.h"
#include "specplot/sizing.h"
