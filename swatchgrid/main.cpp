/*
 * Hands the command line to run_swatchgrid, whose return value becomes the exit status.
 */
#include "swatchgrid/entry.h"

int main(int argc, char** argv) { return swatchgrid::run_swatchgrid(argc, argv); }
