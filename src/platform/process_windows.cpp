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
