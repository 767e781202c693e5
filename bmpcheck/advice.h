// The conversions that turn a file both programs refuse into one they read.
#pragma once
#include <string>
#include <vector>

#include "bmpcheck/examine.h"

namespace bmpcheck {

// One conversion: a complete shell command line in which the words IN and
// OUT stand for the input path and the path the command writes.
struct Advice {
  const char* tool;  // "imagemagick" or "pillow"
  std::string command;
};

// The conversions for a file: for a refused header (except one cut short,
// which no conversion can mend) and for a top-down file, which both
// programs refuse at run time; none for a file the programs chart, one they
// refuse for its size, or one that cannot be opened.
std::vector<Advice> advice_for(const FileReport& report);

}  // namespace bmpcheck
