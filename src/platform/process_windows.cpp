#include <windows.h>

#include <string>

#include "platform/process.h"

// The console's command line reaches the tool as it was typed: the MinGW
// runtime would otherwise expand wildcards in the arguments.
extern "C" {
int _dowildcard = 0;
}

void prepare_process() {}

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
