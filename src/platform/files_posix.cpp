#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/output_places.h"
#include "platform/pages.h"
#include "platform/sanitizers.h"
#include "platform/system_calls.h"
#include "platform/unnamed_files.h"

long long system_read(int d, std::uint8_t* b, std::size_t n) { return read(d, b, n); }
long long system_write(int d, const std::uint8_t* b, std::size_t n) { return write(d, b, n); }
long long system_write_at(int d, const std::uint8_t* b, std::size_t n, std::uint64_t at) {
  return pwrite(d, b, n, static_cast<off_t>(at));
}
int system_close(int descriptor) { return close(descriptor); }
int system_unlink(const char* path) { return unlink(path); }

int open_regular_file(const char* path, const char** reason) {
  // Non-blocking, so that a FIFO without a writer cannot stall the open.
  const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    *reason = std::strerror(errno);
    return -1;
  }
  struct stat info;
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    const bool directory = S_ISDIR(info.st_mode);
    close(descriptor);
    *reason = directory ? std::strerror(EISDIR) : not_a_regular_file;
    return -1;
  }
  return descriptor;
}

bool descriptor_size(int descriptor, std::uint64_t* size) {
  struct stat info;
  if (fstat(descriptor, &info) != 0 || info.st_size < 0) return false;
  *size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

namespace {

// The full path of what `path` names, every link followed; false where it
// does not exist.
bool existing_real_path(const std::string& path, std::string* resolved) {
  char* full = realpath(path.c_str(), nullptr);
  if (full == nullptr) return false;
  *resolved = full;
  std::free(full);
  return true;
}

}  // namespace

bool real_path(const char* path, std::string* resolved) {
  if (existing_real_path(path, resolved)) return true;
  // A link to a file not there yet: followed link by link to where the file
  // would be, in a folder that is.
  std::string at = path;
  for (int links = 0; links < 40; ++links) {
    struct stat info;
    if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
    const ssize_t length = readlink(at.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return false;
    target.resize(static_cast<std::size_t>(length));
    const std::size_t slash = at.rfind('/');
    at = target[0] == '/' || slash == std::string::npos ? target : at.substr(0, slash + 1) + target;
  }
  struct stat last;
  if (lstat(at.c_str(), &last) == 0 && S_ISLNK(last.st_mode)) return false;  // a loop
  const std::size_t slash = at.rfind('/');
  std::string folder;
  if (!existing_real_path(slash == std::string::npos ? "." : at.substr(0, slash + 1), &folder)) {
    return false;
  }
  *resolved = folder + "/" + (slash == std::string::npos ? at : at.substr(slash + 1));
  return true;
}

void identify_standard_streams(StandardStreams* streams) {
  for (int descriptor = 0; descriptor < 3; ++descriptor) {
    struct stat info;
    const bool regular = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    streams->regular[descriptor] = regular;
    streams->device[descriptor] = regular ? static_cast<std::uint64_t>(info.st_dev) : 0;
    streams->inode[descriptor] = regular ? static_cast<std::uint64_t>(info.st_ino) : 0;
  }
  struct stat null;
  streams->null_known = stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode);
  streams->null_device = streams->null_known ? static_cast<std::uint64_t>(null.st_rdev) : 0;
}

void locate_output(const char* path, const StandardStreams* streams, OutputPlace* place) {
  *place = OutputPlace{OutputKind::replaced, path, std::string(), false, 0, 0, 0, false};
  struct stat info;
  // Nothing there, or a folder on the way that cannot be searched: creating
  // the file says which.
  if (lstat(path, &info) != 0) return;
  const bool link = S_ISLNK(info.st_mode);
  if (link && stat(path, &info) != 0) {
    const int error = errno;
    // A link to a file not there yet makes that file, where its folder is;
    // a loop, or a link into a folder that is not there, leads nowhere.
    if (error == ENOENT && real_path(path, &place->where)) return;
    place->kind = OutputKind::refused;
    place->reason = std::strerror(error);
    return;
  }
  place->exists = true;
  place->device = static_cast<std::uint64_t>(info.st_dev);
  place->inode = static_cast<std::uint64_t>(info.st_ino);
  if (S_ISREG(info.st_mode)) {
    // A link keeps being one: the file it leads to is replaced.
    if (link && !real_path(path, &place->where)) place->where = path;
    for (int descriptor = 1; descriptor <= 2; ++descriptor) {
      if (streams->regular[descriptor] && streams->device[descriptor] == place->device &&
          streams->inode[descriptor] == place->inode) {
        place->standard = descriptor;
      }
    }
    return;
  }
  if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
    place->kind = OutputKind::through;
    place->sink = S_ISCHR(info.st_mode) && streams->null_known &&
                  static_cast<std::uint64_t>(info.st_rdev) == streams->null_device;
    return;
  }
  place->kind = OutputKind::refused;
  place->reason = S_ISDIR(info.st_mode)    ? std::strerror(EISDIR)
                  : S_ISBLK(info.st_mode)  ? "A block device is not written by this tool"
                  : S_ISSOCK(info.st_mode) ? "A socket is not written by this tool"
                                           : not_a_regular_file;
}

int open_through(const char* path) {
  // Without O_TRUNC or O_CREAT: a device or a FIFO is written as it is, and
  // nothing is made where it has gone.
  const int descriptor = open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return -1;
  struct stat info;
  if (fstat(descriptor, &info) != 0 || !(S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
    close(descriptor);
    errno = EINVAL;
    return -1;
  }
  return descriptor;
}

bool descriptor_identity(int descriptor, std::uint64_t* device, std::uint64_t* inode) {
  struct stat info;
  if (fstat(descriptor, &info) != 0) return false;
  *device = static_cast<std::uint64_t>(info.st_dev);
  *inode = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

bool path_identity(const char* path, std::uint64_t* device, std::uint64_t* inode) {
  struct stat info;
  if (lstat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *device = static_cast<std::uint64_t>(info.st_dev);
  *inode = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

std::string comparable_path(const std::string& path) { return path; }

void copy_permissions(const char* path, int descriptor) {
  struct stat info;
  if (stat(path, &info) == 0 && S_ISREG(info.st_mode)) fchmod(descriptor, info.st_mode & 07777);
}

int create_exclusively(const char* path) {
  return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

bool hold_partial(int descriptor) { return flock(descriptor, LOCK_EX | LOCK_NB) == 0; }

int open_existing_partial(const char* path) {
  return open(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
}

bool truncate_descriptor(int descriptor) { return ftruncate(descriptor, 0) == 0; }

std::uint32_t unnamed_file_budget() {
  // A file is named through its descriptor's entry in /proc, which a
  // container or chroot may lack.
  if (access("/proc/self/fd", X_OK) != 0) return 0;
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  // Each is held open until its tile is committed: a quarter of the
  // descriptors, so that the rest of the run never runs short of them.
  const rlim_t share = limit.rlim_cur == RLIM_INFINITY ? 256 : limit.rlim_cur / 4;
  return static_cast<std::uint32_t>(share < 256 ? share : 256);
}

int create_unnamed(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

bool name_unnamed(int descriptor, const char* path) {
  // By the descriptor itself, which Linux allows the file's opener since
  // 6.10; before, only a process that may read any folder (ENOENT
  // otherwise), and then through the descriptor's entry in /proc, whose
  // lookup costs more than the link.
  if (linkat(descriptor, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return true;
  if (errno != ENOENT && errno != EPERM && errno != EINVAL) return false;
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0;
}

namespace {

// A copy of the regular file `from` made at `to`, which must be free, with
// its permission bits: the old file kept where no link can be made.
bool copy_aside(const char* from, const char* to) {
  const int source = open(from, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (source < 0) return false;
  const int copy = create_exclusively(to);
  bool copied = copy >= 0;
  struct stat status;
  if (copied && fstat(source, &status) == 0) fchmod(copy, status.st_mode & 07777);
  std::uint8_t buffer[65536];
  while (copied) {
    const ssize_t got = read(source, buffer, sizeof buffer);
    if (got == 0) break;
    copied = got > 0 && write_exactly(copy, buffer, static_cast<std::size_t>(got));
  }
  const int error = errno;
  close(source);
  if (copy >= 0 && close(copy) != 0) copied = false;
  if (!copied && copy >= 0) unlink(to);
  errno = error;
  return copied;
}

}  // namespace

bool replace_file(const char* from, const char* to, const char* aside, std::string* reason,
                  bool* exchanged) {
  // rename over an existing file makes ext4 write the new file out at once
  // (auto_da_alloc); exchanging the two names does not, and the old file,
  // now under `from`, is then removed by the caller. Where the exchange is
  // not supported, rename is the portable atomic replacement.
  *exchanged = false;
  // Over no file at all (fresh output), one call does it.
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  struct stat target;
  const bool old = lstat(to, &target) == 0 && S_ISREG(target.st_mode);
  if (old) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
      *exchanged = true;
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOENT) {
      *reason = std::strerror(errno);
      return false;
    }
  }
  // The old file linked aside and moved to `from` once that name is free:
  // the exchange, in three steps. Without links (exFAT, FAT, many FUSE
  // systems) a copy of it stands aside instead; a set is never left with
  // neither its old files nor its new ones.
  const bool kept = aside != nullptr && old && (link(to, aside) == 0 || copy_aside(to, aside));
  if (aside != nullptr && old && !kept) {
    *reason = std::string("its old file cannot be kept aside: ") + std::strerror(errno);
    return false;
  }
  if (rename(from, to) != 0) {
    *reason = std::strerror(errno);
    if (kept) unlink(aside);
    return false;
  }
  if (kept) *exchanged = rename(aside, from) == 0;
  if (kept && !*exchanged) unlink(aside);
  return true;
}

void prefer_large_pages(void* bytes, std::size_t count) {
  // Only whole large pages inside the buffer can be; an advice refused
  // changes nothing.
  const std::uintptr_t large = 2 * 1024 * 1024;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(bytes);
  const std::uintptr_t from = (start + large - 1) / large * large;
  const std::uintptr_t to = (start + count) / large * large;
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

#ifdef TILEMAPS_ADDRESS_SANITIZER
// The allocator's, for the sanitizer to see every byte past a buffer's end.
std::uint8_t* allocate_pages(std::size_t count) {
  void* bytes = nullptr;
  if (posix_memalign(&bytes, 4096, count == 0 ? 1 : count) != 0) return nullptr;
  return static_cast<std::uint8_t*>(bytes);
}

void free_pages(std::uint8_t* bytes) { std::free(bytes); }
#else
// Mapped pages of their own, not the allocator's: given back whole when
// freed, so that memory a worker held is the system's again once it has
// ended. The mapping's size sits in the page before the buffer.
std::uint8_t* allocate_pages(std::size_t count) {
  const std::size_t page = 4096;
  const std::size_t size = page + (count + page - 1) / page * page;
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  std::memcpy(mapped, &size, sizeof size);
  return static_cast<std::uint8_t*>(mapped) + page;
}

void free_pages(std::uint8_t* bytes) {
  if (bytes == nullptr) return;
  std::uint8_t* mapped = bytes - 4096;
  std::size_t size = 0;
  std::memcpy(&size, mapped, sizeof size);
  munmap(mapped, size);
}
#endif
