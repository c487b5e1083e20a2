// A small input file read whole (the claims file, the areas file), its
// failures said as a sample's are: "PATH: Error opening file: ...", the
// length that cannot be measured, the read that falls short.
#pragma once

#include <string>

#include "common/status.h"

Status read_input_file(const char* path, std::string* bytes);
