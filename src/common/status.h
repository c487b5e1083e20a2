// What went wrong, carried up to the entry, which alone reports it and ends
// the process. Success carries nothing.
#pragma once

#include <string>
#include <utility>

struct Status {
  bool failed = false;
  std::string message;  // the one line the run reports
  int error = 0;        // the system's error number behind it, where one is
};

inline Status success() { return Status{}; }
inline Status failure(std::string message, int error = 0) {
  return Status{true, std::move(message), error};
}
