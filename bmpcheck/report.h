// bmpcheck's two ways of telling what it found: lines for people, and one
// JSON object per file for scripts.
#pragma once
#include <string>
#include <vector>

#include "bmpcheck/examine.h"

namespace bmpcheck {

// The one sentence that says why a file is refused, with the values involved,
// or for an accepted file its layout ("24 bits, uncompressed, 97 x 61,
// bottom-up").
std::string detail_sentence(const FileReport& report);

// The lines for people: "PATH: accepted|refused ...", then indented lines for
// each program's exit status, the notes and the conversions that would mend
// the file, with its path and output path in them. An accepted file
// that neither program draws is "readable, but neither program draws it: ...".
// Names are printed byte for byte as given, but for control characters: a
// newline as \n, the others as \xHH; a name holding one gets no command lines
// (the JSON object has them). Ends with a newline.
std::string human_report(const char* path, const FileReport& report);

// One JSON object on one line, ending with a newline.
std::string json_report(const char* path, const FileReport& report);

// s as a JSON string literal with its quotes. Valid UTF-8 passes unchanged;
// '"', '\\' and the control characters are escaped; each byte that is not
// part of valid UTF-8 becomes U+FFFD. Sets *replaced when one did.
std::string json_string(const char* s, bool* replaced);

}  // namespace bmpcheck
