// Loaded into the tool for a test: a folder that refuses to have some of
// its files replaced, as a sticky folder (mode 1777) refuses a file of
// another user. Every move or link onto a path whose last part is one of
// the names in TILEMAPS_REFUSED (separated by colons) fails with EPERM.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool refused(const char* to) {
  const char* names = std::getenv("TILEMAPS_REFUSED");
  if (names == nullptr) return false;
  const char* slash = std::strrchr(to, '/');
  const char* name = slash == nullptr ? to : slash + 1;
  const std::size_t length = std::strlen(name);
  for (const char* at = names; *at != '\0';) {
    const char* end = std::strchr(at, ':');
    const std::size_t size = end == nullptr ? std::strlen(at) : static_cast<std::size_t>(end - at);
    if (size == length && std::strncmp(at, name, size) == 0) return true;
    if (end == nullptr) break;
    at = end + 1;
  }
  return false;
}

template <typename Call>
Call real(const char* name) {
  return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned int flags) {
  if (refused(to)) {
    errno = EPERM;
    return -1;
  }
  using Call = int (*)(int, const char*, int, const char*, unsigned int);
  static const Call call = real<Call>("renameat2");
  return call(from_dir, from, to_dir, to, flags);
}

extern "C" int rename(const char* from, const char* to) {
  if (refused(to)) {
    errno = EPERM;
    return -1;
  }
  using Call = int (*)(const char*, const char*);
  static const Call call = real<Call>("rename");
  return call(from, to);
}

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  if (refused(to)) {
    errno = EPERM;
    return -1;
  }
  using Call = int (*)(int, const char*, int, const char*, int);
  static const Call call = real<Call>("linkat");
  return call(from_dir, from, to_dir, to, flags);
}
