// Loaded into the tool for a test, with the shims that take away the
// exchange of names and unnamed files: a file system without hard links,
// as exFAT, FAT and many FUSE systems, where link fails with EPERM.
#include <cerrno>

extern "C" int link(const char*, const char*) {
  errno = EPERM;
  return -1;
}

extern "C" int linkat(int, const char*, int, const char*, int) {
  errno = EPERM;
  return -1;
}
