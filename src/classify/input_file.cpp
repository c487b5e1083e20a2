/*
 * Measures an opened file, sizes the string to fit and fills it in one read, closing the
 * descriptor after a failed measurement or read as well.
 */
#include "classify/input_file.h"

#include <cstdint>

#include "bitmap/read_errors.h"
#include "platform/files.h"

Status read_input_file(const char* path, std::string* bytes) {
  const char* reason = nullptr;
  const int file = open_regular_file(path, &reason);
  if (file < 0) return failure(std::string(path) + ": " + error_opening_file + reason);
  std::uint64_t size = 0;
  Status status;
  if (!descriptor_size(file, &size)) {
    status = failure(std::string(path) + ": " + error_file_length);
  } else {
    bytes->resize(static_cast<std::size_t>(size));
    // An empty file needs no read and leaves `bytes` empty.
    if (size > 0 && !read_exactly(file, reinterpret_cast<std::uint8_t*>(&(*bytes)[0]), size)) {
      status = failure(std::string(path) + ": " + error_reading_file);
    }
  }
  close_descriptor(file);
  return status;
}
