// The claims file's access to the file system, apart from its parser.
#include "bitmap/read_errors.h"
#include "classify/claims.h"
#include "platform/files.h"

Status load_claims(const char* path, std::vector<Claim>* claims) {
  const char* reason = nullptr;
  const int file = open_regular_file(path, &reason);
  if (file < 0) return failure(std::string(path) + ": " + error_opening_file + reason);
  std::uint64_t size = 0;
  Status status;
  std::string bytes;
  if (!descriptor_size(file, &size)) {
    status = failure(std::string(path) + ": " + error_file_length);
  } else {
    bytes.resize(static_cast<std::size_t>(size));
    if (size > 0 && !read_exactly(file, reinterpret_cast<std::uint8_t*>(&bytes[0]), bytes.size())) {
      status = failure(std::string(path) + ": " + error_reading_file);
    }
  }
  close_descriptor(file);
  if (status.failed) return status;
  return parse_claims(path, bytes, claims);
}
