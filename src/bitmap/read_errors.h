// The texts a run reports for a file it cannot read, whichever way it reads
// it (a sample whole, a texture in chunks).
#pragma once

// Followed by the system's text for the failed open.
constexpr const char* error_opening_file = "Error opening file: ";
constexpr const char* error_reading_file = "There was a problem reading the file";
constexpr const char* error_file_length = "The length of the file could not be measured";
constexpr const char* error_file_too_large =
    "The file is too large: bitmaps of 4 GiB or more are not supported";
constexpr const char* error_out_of_memory = "Out of memory";
