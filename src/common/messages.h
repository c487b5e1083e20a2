// The run's own texts for what went wrong, each written once, and the one
// way the process ends on a failure.
#pragma once

#include <cstdint>
#include <string>

constexpr const char* error_another_run = "Another tilemaps run is using this working directory";
// Followed by the system's text for why the directory cannot be opened.
constexpr const char* error_no_lock =
    "The working directory cannot be locked against another run: ";
constexpr const char* error_negative_bounds = "The tile index bounds must not be negative";

// "Error writing file PATH: REASON". An empty reason (a write that failed
// without an error number) still says what went wrong.
std::string write_failure(const char* path, const char* reason);
// The same, with the system's text for `error` (0: no error number).
std::string write_failure(const char* path, int error);

// "Skipped 0312.bmp: MESSAGE", for a tile that --keep-going passes over.
std::string skipped_tile(const char* tile, const std::string& message);
// "tilemaps: 3 of 120 tiles skipped", the last line of such a run.
std::string tiles_skipped(std::uint64_t skipped, std::uint64_t total);

// "Error writing standard output: " and the system's text for `error`.
std::string output_failure(int error);

// Writes `message` and a line end on standard error in one piece and out at
// once, so that in a log that takes both streams it stands after the
// progress lines written before it.
// Allocates nothing: it may report that memory is exhausted.
void report_line(const char* message);

// Flushes standard output, writes the message and a newline on standard
// error and ends the process with status 1. Only the entry calls it.
[[noreturn]] void fatal_error(const char* message);
