#include <csignal>

#include "specplot/entry.h"

int main(int argc, char** argv) {
  // A file-size limit or a vanished reader makes a write fail (status 4, the
  // temporary file removed) instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  return specplot::run_specplot(argc, argv);
}
