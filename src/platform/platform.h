// Everything that differs between the home platform (a Windows console) and
// the others lives here: the directory separator of composed paths, opening a
// file so that a directory never passes for one, measuring lengths beyond the
// 32-bit `long`, and replacing an existing file by another.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#ifdef _WIN32
constexpr char path_separator = '\\';
#else
constexpr char path_separator = '/';
#endif

// fopen(path, "rb"), except that a directory fails to open with EISDIR where
// the C library would otherwise open it. On failure errno tells why.
std::FILE* open_for_reading(const char* path);

// The length of an open file, measured by seeking to its end; the position is
// back at the start and the stream's state cleared afterwards. False when the
// seek or the position query fails.
bool measure_file_length(std::FILE* file, std::uint64_t* length);

// Creates `path` afresh for binary writing, first removing a file left
// there (by a run that was killed while writing). Where the system has
// symbolic links, the new file is created exclusively, so a link planted at
// the path is never followed. On failure errno tells why.
std::FILE* create_new_file(const char* path);

// Removes the file at `path` if there is one; never a directory.
void discard_file(const char* path);

// Moves `from` over `to`, replacing `to` if it exists. On failure returns
// false and sets `reason` to the system's text.
bool replace_file(const char* from, const char* to, std::string* reason);
