#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/process.h"

// The console's command line reaches the tool as it was typed: the MinGW
// runtime would otherwise expand wildcards in the arguments.
extern "C" {
int _dowildcard = 0;
}

void prepare_process() {
  // The C library may hold standard error back when it is a file, and an
  // unbuffered one writes a line in pieces: each line is written whole and
  // out at once instead (report_line).
  std::setvbuf(stderr, nullptr, _IOFBF, BUFSIZ);
}

namespace {

// A run of some rows holds one of these slots for its life, beside other
// such runs; a run of a whole grid refuses to start while any is held.
constexpr int shared_slots = 256;

HANDLE slot_mutex(const std::string& name, int slot) {
  return CreateMutexA(nullptr, FALSE, (name + ":" + std::to_string(slot)).c_str());
}

// Whether this process can take the mutex at once (then it has it).
bool take_now(HANDLE mutex) {
  const DWORD waited = WaitForSingleObject(mutex, 0);
  return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

}  // namespace

int lock_working_directory(DirectoryLock* lock, bool shared) {
  // Named mutexes, which the system gives up when the process ends, stand
  // for the directory: their names hold the directory's full path.
  std::string full(32768, '\0');
  const DWORD length = GetFullPathNameA(".", static_cast<DWORD>(full.size()), full.data(), nullptr);
  lock->handle = 0;
  lock->shared = shared;
  if (length == 0 || length >= full.size()) return ENAMETOOLONG;
  std::string name = "Local\\tilemaps:";
  for (DWORD i = 0; i < length; ++i) {
    const char c = full[i];
    name += c == '\\' ? '/' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return ENOMEM;
  // The directory's own mutex is a run of a whole grid's for its life, and
  // a run of some rows' for the moment it takes a slot: such a run waits
  // out another's moment.
  const DWORD waited = WaitForSingleObject(mutex, shared ? 2000 : 0);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return EWOULDBLOCK;
  }
  int error = 0;
  if (shared) {
    HANDLE held = nullptr;
    for (int slot = 0; slot < shared_slots && held == nullptr; ++slot) {
      HANDLE candidate = slot_mutex(name, slot);
      if (candidate == nullptr) break;
      if (take_now(candidate)) {
        held = candidate;
      } else {
        CloseHandle(candidate);
      }
    }
    if (held == nullptr) error = EWOULDBLOCK;
    lock->handle = reinterpret_cast<std::intptr_t>(held);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return error;
  }
  // A run of the whole grid: no run of some rows may hold a slot.
  for (int slot = 0; slot < shared_slots && error == 0; ++slot) {
    HANDLE candidate = slot_mutex(name, slot);
    if (candidate == nullptr) {
      error = ENOMEM;
      break;
    }
    if (take_now(candidate)) {
      ReleaseMutex(candidate);
    } else {
      error = EWOULDBLOCK;
    }
    CloseHandle(candidate);
  }
  if (error != 0) {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return error;
  }
  lock->handle = reinterpret_cast<std::intptr_t>(mutex);
  return 0;
}

namespace {

// A folder's name for the system's named objects: its full path, every
// link followed where the system tells it, in one letter case.
std::string folder_name(const char* folder) {
  std::string full(32768, '\0');
  DWORD length = 0;
  HANDLE handle = CreateFileA(folder, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    length = GetFinalPathNameByHandleA(handle, full.data(), static_cast<DWORD>(full.size()), 0);
    CloseHandle(handle);
  }
  if (length == 0 || length >= full.size()) {
    length = GetFullPathNameA(folder, static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (length == 0 || length >= full.size()) return std::string();
  std::string name;
  for (DWORD i = 0; i < length; ++i) {
    const char c = full[i];
    name += c == '\\' ? '/' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return name;
}

}  // namespace

FolderHolding hold_map_folder(const char* folder, const DirectoryLock*, FolderHold* hold) {
  // Each run that writes to the folder holds a named event of it, which
  // the system gives up with the run's end; a run that makes it is alone.
  // The check, and the sweep of a run alone, happen under a named mutex of
  // the folder, so that no other run starts writing there meanwhile.
  hold->folder = folder;
  hold->handle = 0;
  hold->sweeping = 0;
  const std::string name = folder_name(folder);
  if (name.empty()) return FolderHolding::unheld;
  HANDLE sweeping = CreateMutexA(nullptr, FALSE, ("Local\\tilemaps-sweep:" + name).c_str());
  if (sweeping == nullptr) return FolderHolding::unheld;
  const DWORD waited = WaitForSingleObject(sweeping, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(sweeping);
    return FolderHolding::unheld;
  }
  hold->sweeping = reinterpret_cast<std::intptr_t>(sweeping);
  HANDLE held = CreateEventA(nullptr, TRUE, FALSE, ("Local\\tilemaps-folder:" + name).c_str());
  const bool alone = held != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
  hold->handle = reinterpret_cast<std::intptr_t>(held);
  if (!alone) share_folder(hold);
  if (held == nullptr) return FolderHolding::unheld;
  return alone ? FolderHolding::alone : FolderHolding::shared;
}

void share_folder(FolderHold* hold) {
  if (hold->sweeping == 0) return;
  HANDLE sweeping = reinterpret_cast<HANDLE>(hold->sweeping);
  ReleaseMutex(sweeping);
  CloseHandle(sweeping);
  hold->sweeping = 0;
}

void end_by_closed_output() {}

namespace {

// The console's handler is called on a thread of its own with no argument to
// carry the run's state, so the state it needs is set once here.
PartialFiles* interrupted_partials = nullptr;

BOOL WINAPI on_console_event(DWORD) {
  interrupted_partials->guard.lock();
  // Windows removes no file that is open: the partial files still being
  // written are closed first.
  remove_partials_for_good(interrupted_partials, true);
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

bool guard_against_interrupts(PartialFiles* partials) {
  interrupted_partials = partials;
  return SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
}

// The console's handler waits for the partial files' guard, which the moves
// hold: nothing more is needed.
void hold_interrupts(InterruptHold*) {}
void release_interrupts(const InterruptHold*) {}
