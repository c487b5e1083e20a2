#include <windows.h>

#include <new>

#include "platform/threads.h"

namespace {

struct Start {
  void (*body)(void*);
  void* argument;
};

DWORD WINAPI run_body(LPVOID start) {
  const Start begun = *static_cast<Start*>(start);
  delete static_cast<Start*>(start);
  begun.body(begun.argument);
  return 0;
}

}  // namespace

bool start_worker_thread(WorkerThread* thread, void (*body)(void*), void* argument) {
  Start* start = new (std::nothrow) Start{body, argument};
  if (start == nullptr) return false;
  // The size is what is reserved; pages are committed as the stack grows.
  HANDLE handle = CreateThread(nullptr, worker_stack_size, run_body, start,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == nullptr) {
    delete start;
    return false;
  }
  thread->handle = reinterpret_cast<std::uintptr_t>(handle);
  thread->stack = nullptr;  // the system's, given back when the thread ends
  thread->stack_size = worker_stack_size;
  return true;
}

void join_worker_thread(WorkerThread* thread) {
  HANDLE handle = reinterpret_cast<HANDLE>(thread->handle);
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
}
