// swatchgrid's library: the palette of a picture and its chart, in one
// include (link bmpio::palette, or `pkg-config --libs bmpio-palette`).
//
//   palette_of_file(path), palette_of_bytes(bytes)
//                        the palette swatchgrid charts for a file or its bytes
//   palette_of(image), palette_of(view)
//                        the same for a loaded image or the caller's pixels
//   encode_chart(palette, out), chart_file_size(palette)
//                        the chart file swatchgrid writes, byte for byte
//   chart_pixels(palette, bgr)
//                        the chart as the picture its file shows
//   run_swatchgrid(argc, argv)
//                        the program itself, as a function
//
//   const swatchgrid::PaletteResult p = swatchgrid::palette_of_file("photo.bmp");
//   if (p) std::printf("%u colours%s\n", p.palette.count, p.palette.exact() ? "" : " (computed)");
//
// The census, the quantiser and the chart drawing are steps of their own
// (census.h, quantise.h, chart.h). Everything of <bmpio/bmpio.h> comes with
// this header, and its contracts hold here too: nothing throws, nothing is
// kept between calls, any thread may call anything (a palette asks for its
// 2 MiB census per call).
#pragma once

#include "bmpio/bmpio.h"
#include "swatchgrid/chart.h"
#include "swatchgrid/entry.h"
#include "swatchgrid/palette.h"
