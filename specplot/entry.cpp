#include "specplot/entry.h"

namespace specplot {

int run_specplot(int argc, char** argv) {
  (void)argv;
  return argc != 2 ? kStatusUsage : kStatusInput;
}

}  // namespace specplot
