/*
 * Passes the command line to run_entry and returns its result.
 */
#include "run/entry.h"

int main(int argc, char** argv) { return run_entry(argc, argv); }
