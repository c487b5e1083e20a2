// Loaded into the tool for a test: a system where a new file is named
// through /proc alone, as Linux before 6.10 for a caller that may not read
// every folder (linkat with AT_EMPTY_PATH fails with ENOENT); with
// NO_UNNAMED_FILES, a file system that has no unnamed files at all, as NFS
// (open with O_TMPFILE fails with EOPNOTSUPP).
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  if (flags & AT_EMPTY_PATH) {
    errno = ENOENT;
    return -1;
  }
  using Linkat = int (*)(int, const char*, int, const char*, int);
  static const Linkat real = reinterpret_cast<Linkat>(dlsym(RTLD_NEXT, "linkat"));
  return real(from_dir, from, to_dir, to, flags);
}

#ifdef NO_UNNAMED_FILES
namespace {

using Open = int (*)(const char*, int, ...);

int open_through(const char* name, const char* path, int flags, va_list arguments) {
  const mode_t mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
                          ? static_cast<mode_t>(va_arg(arguments, int))
                          : 0;
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, name));
  return real(path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int descriptor = open_through("open", path, flags, arguments);
  va_end(arguments);
  return descriptor;
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int descriptor = open_through("open64", path, flags, arguments);
  va_end(arguments);
  return descriptor;
}
#endif
