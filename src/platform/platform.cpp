#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <sys/stat.h>
#include <windows.h>
// The console's command line reaches the tool as it was typed: the MinGW
// runtime would otherwise expand wildcards in the arguments.
extern "C" {
int _dowildcard = 0;
}
#else
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The few calls whose names or types differ; everything else is written once
// over them.
#ifdef _WIN32
// msvcrt counts bytes in 32 bits.
unsigned piece_of(std::size_t count) {
  return count > (1u << 30) ? (1u << 30) : static_cast<unsigned>(count);
}
long long system_read(int d, std::uint8_t* b, std::size_t n) { return _read(d, b, piece_of(n)); }
long long system_write(int d, const std::uint8_t* b, std::size_t n) {
  return _write(d, b, piece_of(n));
}
int system_close(int descriptor) { return _close(descriptor); }
int system_unlink(const char* path) { return _unlink(path); }
std::FILE* system_fdopen(int descriptor) { return _fdopen(descriptor, "rb"); }
// `long` is 32 bits here, so fseek and ftell fail on files of 2 GiB or more.
int system_seek(std::FILE* file, long long offset, int whence) {
  return _fseeki64(file, offset, whence);
}
long long system_tell(std::FILE* file) { return _ftelli64(file); }
int open_exclusively(const char* path) {
  return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
}
#else
long long system_read(int d, std::uint8_t* b, std::size_t n) { return read(d, b, n); }
long long system_write(int d, const std::uint8_t* b, std::size_t n) { return write(d, b, n); }
int system_close(int descriptor) { return close(descriptor); }
int system_unlink(const char* path) { return unlink(path); }
std::FILE* system_fdopen(int descriptor) { return fdopen(descriptor, "rb"); }
int system_seek(std::FILE* file, long long offset, int whence) {
  return fseeko(file, offset, whence);
}
long long system_tell(std::FILE* file) { return ftello(file); }
int open_exclusively(const char* path) {
  return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
#endif

const char* const not_regular = "Not a regular file";

// Slots are found and freed under the list lock; the caller holds `guard`.
int take_slot(PartialFiles* partials, const char* path) {
  std::lock_guard<std::mutex> hold(partials->list_lock);
  std::size_t slot = 0;
  while (slot < partials->files.size() && partials->files[slot].in_use) ++slot;
  if (slot == partials->files.size()) partials->files.push_back(PartialFile{});
  PartialFile& file = partials->files[slot];
  std::snprintf(file.path, sizeof file.path, "%s", path);
  file.in_use = true;
  file.doomed = false;
  return static_cast<int>(slot);
}

// The list may grow under another thread, so a slot's path is read under
// its lock.
void slot_path(PartialFiles* partials, int slot, char (&path)[sizeof(PartialFile::path)]) {
  std::lock_guard<std::mutex> hold(partials->list_lock);
  std::memcpy(path, partials->files[static_cast<std::size_t>(slot)].path, sizeof path);
}

void free_slot(PartialFiles* partials, int slot) {
  std::lock_guard<std::mutex> hold(partials->list_lock);
  partials->files[static_cast<std::size_t>(slot)].in_use = false;
}

// Called with `guard` held exclusively, just before the process ends.
void remove_partials_for_good(PartialFiles* partials) {
  std::lock_guard<std::mutex> hold(partials->list_lock);
  for (PartialFile& file : partials->files) {
    if (file.in_use) discard_file(file.path);
  }
}

#ifndef _WIN32
// rename over an existing file makes ext4 write the new file out at once
// (auto_da_alloc); exchanging the two names does not, and the old map, now
// under the partial's name, is then removed. Where the exchange is not
// supported, rename is the portable atomic replacement.
// Sets `exchanged` when the old file is now at `from`.
bool replace_atomically(const char* from, const char* to, std::string* reason, bool* exchanged) {
  *exchanged = false;
  // Over no file at all (fresh output), one call does it.
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  struct stat target;
  if (lstat(to, &target) == 0 && S_ISREG(target.st_mode)) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
      *exchanged = true;
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOENT) {
      *reason = std::strerror(errno);
      return false;
    }
  }
  if (rename(from, to) != 0) {
    *reason = std::strerror(errno);
    return false;
  }
  return true;
}
#endif

}  // namespace

#ifdef _WIN32

void prepare_process() {}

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
    *reason = not_regular;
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

std::uint8_t* allocate_pages(std::size_t count) {
  return static_cast<std::uint8_t*>(_aligned_malloc(count == 0 ? 1 : count, 4096));
}

void free_pages(std::uint8_t* bytes) { _aligned_free(bytes); }

bool lock_working_directory(DirectoryLock* lock) {
  // A named mutex, which the system gives up when the process ends, stands
  // for the directory: its name is the directory's full path.
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(".", MAX_PATH, full, nullptr);
  lock->handle = 0;
  if (length == 0 || length >= MAX_PATH) return true;
  std::string name = "Local\\tilemaps:";
  for (DWORD i = 0; i < length; ++i) {
    const char c = full[i];
    name += c == '\\' ? '/' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return true;
  const DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return false;
  }
  lock->handle = reinterpret_cast<std::intptr_t>(mutex);
  return true;
}

bool commit_partial(PartialFiles* partials, int slot, const char* target, std::string* reason,
                    bool) {
  std::shared_lock<std::shared_mutex> hold(partials->guard);
  char from[sizeof(PartialFile::path)];
  slot_path(partials, slot, from);
  // MoveFileEx with MOVEFILE_REPLACE_EXISTING underneath.
  std::error_code error;
  std::filesystem::rename(from, target, error);
  if (error) {
    *reason = error.message();
    _unlink(from);
  }
  free_slot(partials, slot);
  return !error;
}

namespace {

// The console's handler is called on a thread of its own with no argument to
// carry the run's state, so the state it needs is set once here.
PartialFiles* interrupted_partials = nullptr;

BOOL WINAPI on_console_event(DWORD) {
  interrupted_partials->guard.lock();
  remove_partials_for_good(interrupted_partials);
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

bool guard_against_interrupts(PartialFiles* partials) {
  interrupted_partials = partials;
  return SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
}

#else

void prepare_process() {
  // A closed standard descriptor would be the next file's: it gets /dev/null
  // opened for reading only, so writes to it still fail (EBADF).
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
      const int taken = open("/dev/null", O_RDONLY);
      if (taken >= 0 && taken != descriptor) close(taken);
    }
  }
  std::signal(SIGXFSZ, SIG_IGN);
}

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
    *reason = directory ? std::strerror(EISDIR) : not_regular;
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

std::uint8_t* allocate_pages(std::size_t count) {
  void* bytes = nullptr;
  if (posix_memalign(&bytes, 4096, count == 0 ? 1 : count) != 0) return nullptr;
  return static_cast<std::uint8_t*>(bytes);
}

void free_pages(std::uint8_t* bytes) { std::free(bytes); }

bool lock_working_directory(DirectoryLock* lock) {
  // flock on the directory itself leaves no file behind, and the system
  // releases it when the process ends, however it ends. A directory that
  // cannot be opened for reading is run unlocked.
  const int descriptor = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  lock->handle = descriptor;
  if (descriptor < 0) return true;
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    close(descriptor);
    lock->handle = -1;
    return false;
  }
  return true;
}

bool commit_partial(PartialFiles* partials, int slot, const char* target, std::string* reason,
                    bool remove_old_later) {
  std::shared_lock<std::shared_mutex> hold(partials->guard);
  char from[sizeof(PartialFile::path)];
  slot_path(partials, slot, from);
  bool exchanged = false;
  const bool moved = replace_atomically(from, target, reason, &exchanged);
  if (exchanged && remove_old_later) {
    std::lock_guard<std::mutex> list(partials->list_lock);
    partials->files[static_cast<std::size_t>(slot)].doomed = true;
    return true;
  }
  if (!moved || exchanged) unlink(from);
  free_slot(partials, slot);
  return moved;
}

namespace {

struct InterruptWatch {
  PartialFiles* partials;
  sigset_t signals;
};

void* watch_interrupts(void* argument) {
  const InterruptWatch* watch = static_cast<const InterruptWatch*>(argument);
  int signal = 0;
  while (sigwait(&watch->signals, &signal) != 0) {
  }
  watch->partials->guard.lock();  // held until the end: nothing new is created
  remove_partials_for_good(watch->partials);
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace

bool guard_against_interrupts(PartialFiles* partials) {
  // The signals are taken by a thread of their own, synchronously, so the
  // cleanup may lock and may name the run's state. A signal ignored when the
  // run started (nohup) stays ignored.
  InterruptWatch* watch = new InterruptWatch{partials, {}};  // lives as long as the thread
  sigemptyset(&watch->signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current;
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&watch->signals, signal);
  }
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &watch->signals, &previous);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 64 * 1024);  // it needs next to nothing
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, watch_interrupts, watch) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    delete watch;
  }
  return started;
}

#endif

std::FILE* open_for_reading(const char* path, const char** reason) {
  const int descriptor = open_regular_file(path, reason);
  if (descriptor < 0) return nullptr;
  std::FILE* file = system_fdopen(descriptor);
  if (file == nullptr) {
    *reason = std::strerror(errno);
    system_close(descriptor);
  }
  return file;
}

bool measure_file_length(std::FILE* file, std::uint64_t* length) {
  if (system_seek(file, 0, SEEK_END) != 0) return false;
  const long long position = system_tell(file);
  if (position < 0 || system_seek(file, 0, SEEK_SET) != 0) return false;
  std::clearerr(file);
  *length = static_cast<std::uint64_t>(position);
  return true;
}

bool read_exactly(int descriptor, std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const long long got = system_read(descriptor, bytes, count);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_exactly(int descriptor, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const long long put = system_write(descriptor, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

bool close_descriptor(int descriptor) { return system_close(descriptor) == 0; }

// unlink, unlike remove, leaves a directory in place.
void discard_file(const char* path) { system_unlink(path); }

int create_partial(PartialFiles* partials, const char* path, int* slot) {
  std::shared_lock<std::shared_mutex> hold(partials->guard);
  *slot = take_slot(partials, path);
  int descriptor = open_exclusively(path);
  if (descriptor < 0 && errno == EEXIST) {
    // Under the directory's lock a file at this path is a killed run's.
    system_unlink(path);
    descriptor = open_exclusively(path);
  }
  if (descriptor < 0) {
    const int error = errno;
    free_slot(partials, *slot);
    errno = error;
  }
  return descriptor;
}

void discard_partial(PartialFiles* partials, int slot) {
  std::shared_lock<std::shared_mutex> hold(partials->guard);
  char path[sizeof(PartialFile::path)];
  slot_path(partials, slot, path);
  discard_file(path);
  free_slot(partials, slot);
}

bool remove_replaced_file(PartialFiles* partials) {
  std::shared_lock<std::shared_mutex> hold(partials->guard);
  char path[sizeof(PartialFile::path)];
  int slot = -1;
  {
    std::lock_guard<std::mutex> list(partials->list_lock);
    for (std::size_t i = 0; i < partials->files.size() && slot < 0; ++i) {
      PartialFile& file = partials->files[i];
      if (!file.in_use || !file.doomed) continue;
      // Still registered until it is gone, so an interrupt removes it too.
      file.doomed = false;
      std::memcpy(path, file.path, sizeof path);
      slot = static_cast<int>(i);
    }
  }
  if (slot < 0) return false;
  discard_file(path);
  free_slot(partials, slot);
  return true;
}

void discard_all_partials(PartialFiles* partials) {
  std::shared_lock<std::shared_mutex> hold(partials->guard);
  std::lock_guard<std::mutex> list(partials->list_lock);
  for (PartialFile& file : partials->files) {
    if (file.in_use) discard_file(file.path);
    file.in_use = false;
  }
}
