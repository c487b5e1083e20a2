#include <pthread.h>
#include <sys/mman.h>

#include <climits>
#include <new>

#include "platform/threads.h"

namespace {

struct Start {
  void (*body)(void*);
  void* argument;
};

void* run_body(void* start) {
  const Start begun = *static_cast<Start*>(start);
  delete static_cast<Start*>(start);
  begun.body(begun.argument);
  return nullptr;
}

}  // namespace

bool start_worker_thread(WorkerThread* thread, void (*body)(void*), void* argument) {
  Start* start = new (std::nothrow) Start{body, argument};
  if (start == nullptr) return false;
  // The stack is the run's own mapping, with a guard page below it: the C
  // library keeps the stacks it made itself for threads to come, and the
  // run's retry after a shortage must find their memory free again.
  const std::size_t guard = 4096;
  std::size_t size = worker_stack_size;
  if (size < static_cast<std::size_t>(PTHREAD_STACK_MIN)) size = PTHREAD_STACK_MIN;
  void* mapped = mmap(nullptr, guard + size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  pthread_attr_t attributes;
  if (mapped == MAP_FAILED || pthread_attr_init(&attributes) != 0) {
    if (mapped != MAP_FAILED) munmap(mapped, guard + size);
    delete start;
    return false;
  }
  mprotect(mapped, guard, PROT_NONE);
  pthread_attr_setstack(&attributes, static_cast<char*>(mapped) + guard, size);
  pthread_t handle;
  const bool started = pthread_create(&handle, &attributes, run_body, start) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    munmap(mapped, guard + size);
    delete start;
    return false;
  }
  thread->handle = static_cast<std::uintptr_t>(handle);
  thread->stack = mapped;
  thread->stack_size = guard + size;
  return true;
}

void join_worker_thread(WorkerThread* thread) {
  pthread_join(static_cast<pthread_t>(thread->handle), nullptr);
  munmap(thread->stack, static_cast<std::size_t>(thread->stack_size));
}
