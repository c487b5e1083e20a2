// New files without a name in their folder, named once whole.
#pragma once

#include <cstdint>
#include <string>

// Where the system has them (Linux), a new file can be made without a name
// in its folder and named once whole: nothing is ever left to remove, as
// the file is gone with its last descriptor if it was not named.
// How many such files may be open at once (a share of the descriptors the
// process may have), 0 where there are none.
std::uint32_t unnamed_file_budget();
// Creates an unnamed file in the folder of `path`, for writing, with the
// permissions a new file gets. -1 with errno set where it cannot be had.
int create_unnamed(const std::string& path);
// Names the unnamed file `descriptor` `path`; fails with EEXIST if
// anything is there, never following a link there.
bool name_unnamed(int descriptor, const char* path);
