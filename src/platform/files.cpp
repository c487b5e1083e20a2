/*
 * Builds whole-buffer reads and writes on system calls that may move fewer bytes than asked or be
 * interrupted. Both write functions share one loop and differ only in the call they hand it. Apart
 * from these, a folder scan collects where chosen links lead.
 */
#include "platform/files.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/output_places.h"
#include "platform/system_calls.h"

const char* const not_a_regular_file = "Not a regular file";

bool read_exactly(int descriptor, std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const long long got = system_read(descriptor, bytes, count);
    if (got < 0 && errno == EINTR) continue;
    // Zero is the end of the file, which leaves errno as it was.
    if (got <= 0) return false;
    bytes += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

namespace {

// Writes in pieces until all `count` bytes are out: `put(bytes, count,
// done)` writes one piece, `done` bytes after the first.
template <typename Put>
bool write_all(Put put, const std::uint8_t* bytes, std::size_t count) {
  for (std::uint64_t done = 0; count > 0;) {
    const long long wrote = put(bytes, count, done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return false;
    // Without this a call that makes no progress would loop forever; errno is set here because the
    // call reported no error.
    if (wrote == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes += wrote;
    // With 10 bytes for offset 100 and a first piece of 4, write_at puts the other 6 at 104.
    done += static_cast<std::uint64_t>(wrote);
    count -= static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

bool write_exactly(int descriptor, const std::uint8_t* bytes, std::size_t count) {
  // The count of bytes done is ignored, since the descriptor's own position advances with each
  // write.
  return write_all([descriptor](const std::uint8_t* piece, std::size_t size,
                                std::uint64_t) { return system_write(descriptor, piece, size); },
                   bytes, count);
}

bool write_at(int descriptor, const std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
  return write_all(
      [descriptor, offset](const std::uint8_t* piece, std::size_t size, std::uint64_t done) {
        return system_write_at(descriptor, piece, size, offset + done);
      },
      bytes, count);
}

bool close_descriptor(int descriptor) { return system_close(descriptor) == 0; }

// unlink, unlike remove, leaves a directory in place.
void discard_file(const char* path) { system_unlink(path); }

void add_link_targets(const char* folder, bool (*ours)(const std::string& name),
                      std::vector<std::string>* targets) {
  namespace fs = std::filesystem;
  std::error_code error;
  // A folder that cannot be opened adds nothing, and an error midway ends the scan, keeping the
  // targets found so far.
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code kind;
    // Looks at the entry itself, not what it leads to; `ours` is asked about links only.
    if (entry->symlink_status(kind).type() != fs::file_type::symlink ||
        !ours(entry->path().filename().string())) {
      continue;
    }
    std::string target;
    if (real_path(entry->path().string().c_str(), &target)) targets->push_back(target);
  }
}
