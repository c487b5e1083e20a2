#pragma once

// The whole run: command line, table phase, tile phase. Returns the exit
// status of a run that reaches its end; this alone reports a failure and
// ends the process.
int run_entry(int argc, char** argv);
