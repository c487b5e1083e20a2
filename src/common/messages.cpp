/*
 * Composes the run's failure texts as strings and puts finished lines on standard error. The
 * composing functions only return text; output happens in report_line, through which fatal_error
 * also goes before it exits.
 */
#include "common/messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string write_failure(const char* path, const char* reason) {
  if (reason == nullptr || *reason == '\0') reason = "the data could not be written";
  return std::string("Error writing file ") + path + ": " + reason;
}

std::string write_failure(const char* path, int error) {
  // An error number of 0 has no useful system text, so null is passed on and the other overload
  // puts in its general reason.
  return write_failure(path, error != 0 ? std::strerror(error) : nullptr);
}

std::string skipped_tile(const char* tile, const std::string& message) {
  return std::string("Skipped ") + tile + ": " + message;
}

std::string tiles_skipped(std::uint64_t skipped, std::uint64_t total) {
  return "tilemaps: " + std::to_string(skipped) + " of " + std::to_string(total) + " tiles skipped";
}

std::string output_failure(int error) {
  return std::string("Error writing standard output: ") +
         (error != 0 ? std::strerror(error) : "the output could not be written");
}

void report_line(const char* message) {
  // Standard error is buffered (prepare_process): the line goes out whole
  // here.
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void fatal_error(const char* message) {
  // Flushed first, so that progress lines still in the buffer come out ahead of the message.
  std::fflush(stdout);
  report_line(message);
  std::exit(1);
}
