/*
 * Deals out indices from one shared atomic counter, so a thread that finishes early takes more and
 * no index runs twice.
 */
#include "platform/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/threads.h"

namespace {

struct SideBySide {
  void (*body)(void*, std::size_t);
  void* context;
  std::size_t count;
  std::atomic<std::size_t> next;
};

void take_tasks(void* argument) {
  SideBySide* work = static_cast<SideBySide*>(argument);
  // Every thread draws one index too many before it stops: 3 pieces on 2 threads leave `next` at
  // 5.
  for (std::size_t i; (i = work->next.fetch_add(1)) < work->count;) work->body(work->context, i);
}

}  // namespace

void side_by_side(void (*body)(void*, std::size_t), void* context, std::size_t count,
                  unsigned threads) {
  SideBySide work{body, context, count, {0}};
  // The calling thread is one of them, so a count of none or one starts none.
  const std::size_t helpers =
      count == 0 ? 0 : std::min<std::size_t>(std::max(threads, 1u), count) - 1;
  std::vector<WorkerThread> workers(helpers);
  std::vector<bool> started(helpers, false);
  for (std::size_t t = 0; t < helpers; ++t) {
    // A worker that cannot start loses no piece, as the other threads draw them all.
    started[t] = start_worker_thread(&workers[t], take_tasks, &work);
  }
  take_tasks(&work);
  // The workers use `work` on this stack frame, so they must end before it does.
  for (std::size_t t = 0; t < helpers; ++t) {
    if (started[t]) join_worker_thread(&workers[t]);
  }
}
