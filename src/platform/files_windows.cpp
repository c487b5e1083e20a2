#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/output_places.h"
#include "platform/pages.h"
#include "platform/system_calls.h"
#include "platform/unnamed_files.h"

namespace {

// msvcrt counts bytes in 32 bits.
unsigned piece_of(std::size_t count) {
  return count > (1u << 30) ? (1u << 30) : static_cast<unsigned>(count);
}

}  // namespace

long long system_read(int d, std::uint8_t* b, std::size_t n) { return _read(d, b, piece_of(n)); }
long long system_write(int d, const std::uint8_t* b, std::size_t n) {
  return _write(d, b, piece_of(n));
}
// msvcrt has no positioned write: the position is moved to the offset first.
long long system_write_at(int d, const std::uint8_t* b, std::size_t n, std::uint64_t at) {
  if (_lseeki64(d, static_cast<long long>(at), SEEK_SET) < 0) return -1;
  return _write(d, b, piece_of(n));
}
int system_close(int descriptor) { return _close(descriptor); }
int system_unlink(const char* path) { return _unlink(path); }

int open_regular_file(const char* path, const char** reason) {
  // The C library refuses a directory itself ("Permission denied").
  const int descriptor = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (descriptor < 0) {
    *reason = std::strerror(errno);
    return -1;
  }
  struct _stat64 info;
  if (_fstat64(descriptor, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    _close(descriptor);
    *reason = not_a_regular_file;
    return -1;
  }
  return descriptor;
}

bool descriptor_size(int descriptor, std::uint64_t* size) {
  struct _stat64 info;
  if (_fstat64(descriptor, &info) != 0 || info.st_size < 0) return false;
  *size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool real_path(const char* path, std::string* resolved) {
  char* full = _fullpath(nullptr, path, 0);
  if (full == nullptr) return false;
  *resolved = full;
  std::free(full);
  return true;
}

void identify_standard_streams(StandardStreams* streams) { *streams = StandardStreams{}; }

void locate_output(const char* path, const StandardStreams*, OutputPlace* place) {
  *place = OutputPlace{OutputKind::replaced, path, std::string(), false, 0, 0, 0, false};
  struct _stat64 info;
  if (_stat64(path, &info) != 0) return;
  place->exists = true;
  if ((info.st_mode & _S_IFMT) == _S_IFDIR) {
    place->kind = OutputKind::refused;
    place->reason = std::strerror(EISDIR);
  } else if ((info.st_mode & _S_IFMT) == _S_IFCHR) {
    // NUL, CON and the like are written as they are.
    place->kind = OutputKind::through;
    place->sink = _stricmp(path, "NUL") == 0;
  }
}

int open_through(const char* path) { return _open(path, _O_WRONLY | _O_BINARY | _O_NOINHERIT); }

// The C library gives no inode: two names of one file are not told apart.
bool descriptor_identity(int, std::uint64_t*, std::uint64_t*) { return false; }
bool path_identity(const char*, std::uint64_t*, std::uint64_t*) { return false; }

std::string comparable_path(const std::string& path) {
  std::string folded = path;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '/') c = '\\';
  }
  return folded;
}

// A new file's permissions are all Windows keeps of them.
void copy_permissions(const char*, int) {}

int create_exclusively(const char* path) {
  return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
}

// Every new file is written under a partial name.
// A file open in another process cannot be removed or opened again here
// (no sharing is asked for): a live run's partial file is never taken.
bool hold_partial(int) { return true; }
int open_existing_partial(const char*) { return -1; }
bool truncate_descriptor(int descriptor) { return _chsize_s(descriptor, 0) == 0; }

std::uint32_t unnamed_file_budget() { return 0; }
int create_unnamed(const std::string&) {
  errno = ENOSYS;
  return -1;
}
bool name_unnamed(int, const char*) {
  errno = ENOSYS;
  return false;
}

bool replace_file(const char* from, const char* to, const char* aside, std::string* reason,
                  bool* exchanged) {
  *exchanged = false;
  // The old file linked aside, to be moved to `from` once that name is free;
  // copied there where the file system has no links (FAT, exFAT). An old
  // file that cannot be kept aside is not replaced.
  const DWORD attributes = GetFileAttributesA(to);
  const bool old =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  const bool kept = aside != nullptr && old &&
                    (CreateHardLinkA(aside, to, nullptr) != 0 || CopyFileA(to, aside, TRUE) != 0);
  if (aside != nullptr && old && !kept) {
    *reason = "its old file cannot be kept aside: " +
              std::system_category().message(static_cast<int>(GetLastError()));
    return false;
  }
  // MoveFileEx with MOVEFILE_REPLACE_EXISTING underneath.
  std::error_code error;
  std::filesystem::rename(from, to, error);
  if (error) {
    *reason = error.message();
    if (kept) DeleteFileA(aside);
    return false;
  }
  if (kept) *exchanged = MoveFileA(aside, from) != 0;
  if (kept && !*exchanged) DeleteFileA(aside);
  return true;
}

std::uint8_t* allocate_pages(std::size_t count) {
  return static_cast<std::uint8_t*>(_aligned_malloc(count == 0 ? 1 : count, 4096));
}

void free_pages(std::uint8_t* bytes) { _aligned_free(bytes); }

// Large pages need a privilege that a console user seldom has.
void prefer_large_pages(void*, std::size_t) {}
