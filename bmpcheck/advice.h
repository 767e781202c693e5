// The conversions that turn a file both programs refuse into one they read.
#pragma once
#include <string>
#include <vector>

#include "bmpcheck/examine.h"

namespace bmpcheck {

// The tools a conversion may use, in the order they are advised: bmpfix
// first, as the one that reads every repairable layout right.
enum class Tool { bmpfix, imagemagick, pillow };

// The tool's name in JSON ("bmpfix", "imagemagick", "pillow"), its name for
// people, and the Debian package that provides it.
const char* tool_code(Tool tool);
const char* tool_name(Tool tool);
const char* tool_package(Tool tool);

// One conversion of the file at its real path into the path bmpfix writes by
// default: the arguments to run without a shell, and the same as one shell
// command line, each argument in POSIX single quotes.
struct Advice {
  Tool tool;
  std::vector<std::string> argv;
  std::string command;
  std::string note;  // when the conversion drops an alpha channel; else empty
};

// A tool left out for the file's layout or name, and why.
struct Unadvised {
  Tool tool;
  const char* reason;
};

struct AdviceSet {
  std::vector<Advice> advice;
  std::vector<Unadvised> unadvised;
  // The file needs a conversion but its path gives no command line: standard
  // input, or a path too long for the output name.
  bool no_path = false;
};

// The conversions for the file at path: for a refused header (except one cut
// short, which no conversion can mend) and for a top-down file, which both
// programs refuse at run time; none for a file the programs chart, one they
// refuse for its size, or one that cannot be opened. A file the repair reads
// gets bmpfix first; ImageMagick and Pillow are advised only for layouts and
// names they read right.
AdviceSet advice_for(const char* path, const FileReport& report);

// s in POSIX single quotes, each ' inside written '\''.
std::string shell_quoted(const std::string& s);

}  // namespace bmpcheck
