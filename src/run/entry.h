#pragma once

#include <cstdint>

// A signed 32-bit decimal: leading white space skipped, an optional sign,
// digits up to the first other character; no digits give 0, and a value out
// of range gives the nearer limit.
std::int32_t parse_argument(const char* text);

// The whole run: arguments, table phase, tile phase. Returns the exit status
// of a run that reaches its end; failures end the process inside.
int run_entry(int argc, char** argv);
