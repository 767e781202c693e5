// The bmpcheck program as a function, so tests can run it in-process.
#pragma once
#include <cstdio>

namespace bmpcheck {

// Exit statuses of a run.
enum Status : int {
  kStatusAccepted = 0,  // every file is accepted and both programs are predicted
                        // to chart it (swatchgrid 255, specplot 0)
  kStatusRefused = 1,   // a file is refused or cannot be opened, or a program is
                        // predicted to fail on one
  kStatusUsage = 2,     // no file named, or an unknown option
};

// Runs the program: bmpcheck [--json] [--] FILE... (a FILE of "-" is standard
// input, also after "--"); the report goes to out, a usage message to stderr. Returns one of the statuses above.
int run_bmpcheck(int argc, char** argv, std::FILE* out);

}  // namespace bmpcheck
