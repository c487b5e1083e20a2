// Loaded into the tool for a test: a file system that cannot exchange two
// names, as vfat and some network file systems, where the exchange fails
// with EINVAL and a rename must replace the map instead.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned int flags) {
  if (flags & RENAME_EXCHANGE) {
    errno = EINVAL;
    return -1;
  }
  using Renameat2 = int (*)(int, const char*, int, const char*, unsigned int);
  static const Renameat2 real = reinterpret_cast<Renameat2>(dlsym(RTLD_NEXT, "renameat2"));
  return real(from_dir, from, to_dir, to, flags);
}
