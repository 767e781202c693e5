// bmpio: Windows BMP images in and out, in one include.
//
//   #include <bmpio/bmpio.h>     link bmpio::bmpio, or `pkg-config --libs bmpio`
//
// WHAT TO CALL
//
//   read_image(path, how)         a BMP file as an Image: pixels and size
//   read_image(bytes, how)        the same for the bytes of a file in memory
//   probe_image_file(path, &info) the header alone: width, height, depth,
//   probe_image(bytes, &info)     compression, or why it is refused
//   describe(result)              a failure in bmpcheck's words, as a std::string
//   failure_status(status)        the exit status the programs give for it: 2 or 3
//   make_output_name(path, suffix, name)
//                                 "photo.bmp" -> "photo Palette.bmp"
//   write_bmp(path, pixels, ...)  an uncompressed BMP of 1, 4, 8 or 24 bits,
//   encode_bmp(out, pixels, ...)  to a file or into memory, byte for byte alike
//   view_of(image), PixelView     pixels in any row order, spacing and channel
//                                 order, for the palette and spectrum calls
//   Threads{count, pool}          how many threads a palette or spectrum call
//   make_thread_pool(size)        may use, and a pool of them kept across calls
//
// Every accepted BMP is read: uncompressed 1, 2, 4, 8, 16, 24 and 32 bits
// and run-length encoded 8 and 4 bits, in the canonical layout (the header,
// the complete colour table, the pixels, each right after the other). An
// Image keeps the file's row order: for a file stored bottom up, as every
// accepted one is, row 0 is the bottom row; colour pixels are blue, green,
// red. LoadAs::colour always gives colour; LoadAs::as_judged gives grey for a
// grey picture, as the spectrum program decides.
//
// The palette chart and the spectrum start from <swatchgrid/swatchgrid.h>
// and <specplot/specplot.h>, bmpcheck's verdict from <bmpcheck/bmpcheck.h>.
// The steps of a load, the probe's findings, the decoders and the writer's
// parts stay in their own headers (probe.h, colour_load.h, grey_load.h,
// dispatch.h, source.h, writer.h), for callers who need one step alone.
//
// EXAMPLE: a BMP file's bytes in, a 24-bit copy "NAME Copy.bmp" out.
//
//   #include <bmpio/bmpio.h>
//
//   #include <cstdio>
//   #include <fstream>
//   #include <iterator>
//   #include <vector>
//
//   int main(int argc, char** argv) {
//     if (argc != 2) return 1;
//     std::ifstream in(argv[1], std::ios::binary);
//     const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
//     const bmpio::ImageResult r = bmpio::read_image(bytes, bmpio::LoadAs::colour);
//     if (!r) {
//       std::fprintf(stderr, "%s: %s\n", argv[1], bmpio::describe(r).c_str());
//       return bmpio::failure_status(r.status);  // 2 or 3, as the programs
//     }
//     // An output name is the input path up to its last '.' and a suffix of
//     // 16 bytes, NUL-padded: " Palette.bmp" (kPaletteSuffix) or one's own.
//     static constexpr char kCopySuffix[16] = " Copy.bmp";
//     char name[bmpio::kOutputNameSize];
//     if (!bmpio::make_output_name(argv[1], kCopySuffix, name)) return 1;
//     const bmpio::Image& image = r.image;  // rows as the file stores them
//     return bmpio::write_bmp(name, image.pixels, image.width, image.height, 24, nullptr) ? 0 : 4;
//   }
//
// FAILURE
//
// Nothing throws (the library builds without exceptions) and nothing is
// printed. A call that can fail says so in its result: an ImageResult is
// true when it holds an image, and its status says why not (the file cannot
// be opened, its header is refused, a side is 0, the rows are stored top
// down, the picture would need 4 GiB or more, memory ran out). A bad file
// never makes a call read or write outside its buffers, and the work of a
// load is bounded by the bytes of the file: bytes missing from a short file
// read as 0.
//
// MEMORY
//
// Every block the library hands out is owned by the value it is in: an
// Image frees its pixels when it goes, and a failed call leaves nothing
// allocated. A call asks for all the memory it needs before it decodes
// anything, never a block of 2^32 bytes or more, and frees its working
// storage before it returns. Files are opened and closed within one call,
// and an input is opened once per call. write_bmp writes a temporary file
// beside the output and renames it into place, so an output appears whole or
// not at all.
//
// THREADS
//
// The library keeps no state between calls: no static or thread-local
// storage that changes. Any number of threads may call any function at once,
// each on its own files and buffers, and every call also works on a thread
// with a small (64 KiB) stack, its working storage being on the heap. What a
// caller shares between threads (an Image read by several, say) it shares
// read-only.
//
// The palette and spectrum calls take a trailing Threads{count, pool}
// (threads.h): by default one thread, the caller's. Given more, a call runs
// its work on up to count threads, the calling one among them, borrowing them
// from the pool when there is one and otherwise starting and joining them
// itself, and returns only when all are done. The result is bit for bit the
// one-thread result for every count, from an Image or a PixelView alike; a
// thread that cannot be had means fewer threads, never a failure. A pool may
// serve several calls at once and must outlive every call that uses it.
#pragma once

#include "bmpio/image.h"
#include "bmpio/naming.h"
#include "bmpio/pixel_view.h"
#include "bmpio/tables.h"
#include "bmpio/threads.h"
#include "bmpio/version.h"
#include "bmpio/writer.h"
