// What bmpcheck says about a file, as a library call: its JSON object, for
// programs in any language that can call C++ or parse JSON.
//
//   const std::string verdict = bmpio::check("photo.bmp");
//   // {"path": "photo.bmp", "accepted": true, "reason": null, ...}
//
// Each call opens the file once (bytes in memory are not copied), writes
// nothing, keeps its working storage to itself and may run on any thread.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "bmpio/export.h"

namespace bmpio {

// The object `bmpcheck --json path` prints for the file at path, without the
// newline. A file that cannot be opened gives the "unreadable" object.
BMPIO_API std::string check(const char* path);

// The same for bytes in memory, reported with the path "-" and judged as a
// file holding them.
BMPIO_API std::string check(std::span<const std::uint8_t> bytes);

// The same for bytes in memory judged as the file at path (which names the
// outputs in the predictions and the notes), as `bmpcheck --json path` would
// report a file holding them; nothing is opened, only the outputs' folder is
// asked whether this user may write it (status 4 when not).
BMPIO_API std::string check(std::span<const std::uint8_t> bytes, const char* path);

}  // namespace bmpio
