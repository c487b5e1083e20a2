// What went wrong, carried up to the entry, which alone reports it and ends
// the process. Success carries nothing.
#pragma once

#include <string>
#include <utility>

struct Status {
  bool failed = false;
  std::string message;  // the one line the run reports
};

inline Status success() { return Status{}; }
inline Status failure(std::string message) { return Status{true, std::move(message)}; }
