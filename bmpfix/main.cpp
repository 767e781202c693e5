/*
 * Runs bmpfix on the command line, with reports going to stdout and its status becoming the
 * process's exit status.
 */
#include <cstdio>

#include "bmpfix/entry.h"

int main(int argc, char** argv) { return bmpfix::run_bmpfix(argc, argv, stdout); }
