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

int lock_working_directory(DirectoryLock* lock) {
  // A named mutex, which the system gives up when the process ends, stands
  // for the directory: its name is the directory's full path.
  std::string full(32768, '\0');
  const DWORD length = GetFullPathNameA(".", static_cast<DWORD>(full.size()), full.data(), nullptr);
  lock->handle = 0;
  if (length == 0 || length >= full.size()) return ENAMETOOLONG;
  std::string name = "Local\\tilemaps:";
  for (DWORD i = 0; i < length; ++i) {
    const char c = full[i];
    name += c == '\\' ? '/' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return ENOMEM;
  const DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return EWOULDBLOCK;
  }
  lock->handle = reinterpret_cast<std::intptr_t>(mutex);
  return 0;
}

namespace {

// A handle of the folder itself, that other handles of it may share or not.
HANDLE open_folder(const char* folder, DWORD share) {
  return CreateFileA(folder, FILE_LIST_DIRECTORY, share, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

bool hold_folder_alone(const char* folder, FolderHold* hold) {
  // A handle that shares nothing can only be had while no other handle of
  // the folder is open: no other run's, nor any program's that shows it.
  hold->folder = folder;
  HANDLE alone = open_folder(folder, 0);
  hold->handle = alone == INVALID_HANDLE_VALUE ? 0 : reinterpret_cast<std::intptr_t>(alone);
  if (hold->handle != 0) return true;
  share_folder(hold);
  return false;
}

void share_folder(FolderHold* hold) {
  if (hold->handle != 0) CloseHandle(reinterpret_cast<HANDLE>(hold->handle));
  hold->handle = 0;
  // Another run that holds it alone for its sweep lets go in a moment.
  for (int tries = 0; tries < 200 && hold->handle == 0; ++tries) {
    HANDLE shared = open_folder(hold->folder, share_all);
    if (shared != INVALID_HANDLE_VALUE) {
      hold->handle = reinterpret_cast<std::intptr_t>(shared);
    } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
      Sleep(10);
    } else {
      break;
    }
  }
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
