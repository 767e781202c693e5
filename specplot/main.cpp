#include "specplot/entry.h"

int main(int argc, char** argv) { return specplot::run_specplot(argc, argv); }
