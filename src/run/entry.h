#pragma once

#include <cstdint>

// A signed 32-bit decimal: leading white space skipped, an optional sign,
// digits up to the first other character; no digits give 0, and a value out
// of range gives the nearer limit.
std::int32_t parse_argument(const char* text);

// What the command line asks for. Options may stand anywhere; an argument
// is an option if it begins with "--", or with "-" and a letter, so "-1"
// stays a number; "--" ends the options.
struct RunOptions {
  const char* numbers[3];
  int number_count;
  unsigned jobs;  // 0: one per hardware thread
  bool help;
  bool version;
};

// False if the command line is not one the tool takes (an unknown option, a
// missing or bad count of jobs, fewer than three numbers); --help and
// --version need no numbers.
bool parse_command_line(int argc, char** argv, RunOptions* options);

// The whole run: arguments, table phase, tile phase. Returns the exit status
// of a run that reaches its end; failures end the process inside.
int run_entry(int argc, char** argv);
