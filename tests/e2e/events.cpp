// Loaded into the tool for a test: tells a watcher of every file the tool
// opens and every name it moves, as it is about to, so that the watcher can
// send a signal at that step of the run, however fast or loaded the machine.
// Each line "open PATH" or "rename PATH" goes to the descriptor that
// TILEMAPS_EVENTS_FD names, in one write, before the call itself is made:
// a call that then blocks (a FIFO nobody opens) has been told of already.
// A step that TILEMAPS_EVENTS_HOLD matches (an extended regular expression
// over the line), the first such, is told of and then held: for good, so that a signal sent
// there finds the run at that very step; or, where TILEMAPS_EVENTS_GO_FD
// names a descriptor, until the watcher writes a byte to it, once it has
// sent its signal.
#include <dlfcn.h>
#include <fcntl.h>
#include <regex.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

void tell(const char* what, const char* path) {
  const char* fd = std::getenv("TILEMAPS_EVENTS_FD");
  if (fd == nullptr || path == nullptr) return;
  char line[4096];
  const std::size_t what_size = std::strlen(what), path_size = std::strlen(path);
  if (what_size + path_size + 2 > sizeof line) return;
  std::memcpy(line, what, what_size);
  line[what_size] = ' ';
  std::memcpy(line + what_size + 1, path, path_size);
  line[what_size + 1 + path_size] = '\n';
  const int saved = errno;
  // A pipe takes a write this short whole, whichever thread makes it.
  (void)!::write(std::atoi(fd), line, what_size + path_size + 2);
  errno = saved;
  struct Hold {
    bool set;
    regex_t pattern;
  };
  static Hold hold = [] {
    Hold made{};
    const char* text = std::getenv("TILEMAPS_EVENTS_HOLD");
    made.set = text != nullptr && regcomp(&made.pattern, text, REG_EXTENDED | REG_NOSUB) == 0;
    return made;
  }();
  line[what_size + 1 + path_size] = '\0';
  static std::atomic<bool> held{false};
  if (hold.set && regexec(&hold.pattern, line, 0, nullptr, 0) == 0 && !held.exchange(true)) {
    const char* go = std::getenv("TILEMAPS_EVENTS_GO_FD");
    char byte;
    while (go != nullptr && ::read(std::atoi(go), &byte, 1) < 0 && errno == EINTR) {
    }
    while (go == nullptr) pause();
    errno = saved;
  }
}

using Open = int (*)(const char*, int, ...);

int open_through(const char* name, const char* path, int flags, va_list arguments) {
  const mode_t mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
                          ? static_cast<mode_t>(va_arg(arguments, int))
                          : 0;
  tell("open", path);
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

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned flags) {
  tell("rename", to);
  using Renameat2 = int (*)(int, const char*, int, const char*, unsigned);
  static const Renameat2 real = reinterpret_cast<Renameat2>(dlsym(RTLD_NEXT, "renameat2"));
  return real(from_dir, from, to_dir, to, flags);
}

extern "C" int rename(const char* from, const char* to) {
  tell("rename", to);
  using Rename = int (*)(const char*, const char*);
  static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  return real(from, to);
}
