#include "platform/platform.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
// The console's command line reaches the tool as it was typed: the MinGW
// runtime would otherwise expand wildcards in the arguments.
extern "C" {
int _dowildcard = 0;
}
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

std::FILE* open_for_reading(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
#ifndef _WIN32
  // glibc opens a directory for reading; its "length" would then be
  // whatever the file system reports for a directory.
  struct stat info;
  if (file != nullptr && fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(file);
    errno = EISDIR;
    return nullptr;
  }
#endif
  return file;
}

bool measure_file_length(std::FILE* file, std::uint64_t* length) {
#ifdef _WIN32
  // `long` is 32 bits here, so ftell fails on files of 2 GiB or more.
  if (_fseeki64(file, 0, SEEK_END) != 0) return false;
  const long long position = _ftelli64(file);
#else
  if (fseeko(file, 0, SEEK_END) != 0) return false;
  const long long position = ftello(file);
#endif
  if (position < 0) return false;
#ifdef _WIN32
  if (_fseeki64(file, 0, SEEK_SET) != 0) return false;
#else
  if (fseeko(file, 0, SEEK_SET) != 0) return false;
#endif
  std::clearerr(file);
  *length = static_cast<std::uint64_t>(position);
  return true;
}

std::FILE* create_new_file(const char* path) {
  discard_file(path);
#ifdef _WIN32
  return std::fopen(path, "wb");
#else
  const int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) return nullptr;
  std::FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    const int error = errno;
    close(descriptor);
    unlink(path);
    errno = error;
  }
  return file;
#endif
}

void discard_file(const char* path) {
  // unlink, unlike remove, leaves a directory in place: it must stay to
  // fail the move that follows.
#ifdef _WIN32
  _unlink(path);
#else
  unlink(path);
#endif
}

bool replace_file(const char* from, const char* to, std::string* reason) {
  // std::filesystem::rename replaces an existing target on Windows too,
  // where std::rename refuses to.
  std::error_code error;
  std::filesystem::rename(from, to, error);
  if (error) {
    *reason = error.message();
    return false;
  }
  return true;
}
