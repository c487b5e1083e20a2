// What the tool says about its own use: the usage line of a wrong command
// line, the text of --help and the version.
#pragma once

#include <string>

extern const char* const usage_line;

// Said after the usage line of a wrong command line.
extern const char* const help_pointer;

// The text of --help, with this system's directory separator in its paths.
std::string help_text();

extern const char* const version_text;
