#include "platform/files.h"

#include <cerrno>

#include "platform/system_calls.h"

const char* const not_a_regular_file = "Not a regular file";

bool read_exactly(int descriptor, std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const long long got = system_read(descriptor, bytes, count);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_exactly(int descriptor, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const long long put = system_write(descriptor, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

bool close_descriptor(int descriptor) { return system_close(descriptor) == 0; }

// unlink, unlike remove, leaves a directory in place.
void discard_file(const char* path) { system_unlink(path); }
