/*
 * Hands the command line to run_bmpcheck, with standard output for its reports.
 */
#include <cstdio>

#include "bmpcheck/entry.h"

int main(int argc, char** argv) { return bmpcheck::run_bmpcheck(argc, argv, stdout); }
