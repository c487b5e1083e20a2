// The run's worker threads, with the small stacks they need rather than the
// system's default (8 MiB on Linux), which under an address-space limit is
// what runs out first. Each system's version lives in its own file
// (threads_posix.cpp, threads_windows.cpp).
#pragma once

#include <cstdint>

#include "platform/sanitizers.h"

// Enough for the deepest call a worker makes (reading, painting, counting
// and writing one chunk); sanitizers make every frame larger.
#if defined(TILEMAPS_ADDRESS_SANITIZER) || defined(TILEMAPS_THREAD_SANITIZER)
constexpr std::uint32_t worker_stack_size = 4 * 1024 * 1024;
#else
constexpr std::uint32_t worker_stack_size = 256 * 1024;
#endif

struct WorkerThread {
  std::uintptr_t handle;
  void* stack;  // where the system lets the thread's own stack be given
  std::uint64_t stack_size;
};

// Starts `body(argument)` on a thread of its own; false if none can be had.
bool start_worker_thread(WorkerThread* thread, void (*body)(void*), void* argument);

// Waits for the thread to end; its stack is given back.
void join_worker_thread(WorkerThread* thread);
