// The bmpfix program: one BMP file of the wider family rewritten in the
// canonical layout that swatchgrid and specplot read.
#pragma once
#include <cstdio>

namespace bmpfix {

// The suffix of the default output name: "photo.bmp" -> "photo Fixed.bmp".
inline constexpr char kFixedSuffix[16] = " Fixed.bmp";

// Exit statuses.
inline constexpr int kStatusWritten = 0;       // the output was written
inline constexpr int kStatusUsage = 1;         // bad arguments, or no output name can be formed
inline constexpr int kStatusNotRepaired = 2;   // unreadable, or nothing can be repaired
inline constexpr int kStatusMemory = 3;        // memory for the file ran out
inline constexpr int kStatusOutput = 4;        // the output could not be written

// Runs `bmpfix ARGS`: reports on out (errors on stderr) and returns the exit
// status.
int run_bmpfix(int argc, char** argv, std::FILE* out);

}  // namespace bmpfix
