#include "platform/files.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::atomic<int> signals_taken{0};

void on_signal(int) { signals_taken.fetch_add(1); }

struct Reader {
  int descriptor;
  std::atomic<pid_t> thread{0};
  std::atomic<int> result{-1};  // -1 running, 0 false, 1 true
};

void* read_three(void* argument) {
  Reader* reader = static_cast<Reader*>(argument);
  reader->thread = static_cast<pid_t>(syscall(SYS_gettid));
  std::uint8_t bytes[3];
  reader->result = read_exactly(reader->descriptor, bytes, sizeof bytes) ? 1 : 0;
  return nullptr;
}

// Waits until the thread is in the read system call, as the system tells:
// an event, however long the machine takes to get there.
void wait_until_reading(const Reader* reader) {
  while (reader->thread == 0) std::this_thread::yield();
  const std::string where = "/proc/self/task/" + std::to_string(reader->thread.load()) + "/syscall";
  for (;;) {
    std::ifstream file(where);
    long number = -1;
    if (file >> number && number == SYS_read) return;
    std::this_thread::yield();
  }
}

// A read interrupted by a signal is tried again; when the next one finds
// the end of the file, errno still says EINTR from the interrupted one,
// and the end must be taken as the end: not as a reason to try again for
// ever, nor as success.
TEST(ReadExactly, AnEndOfFileRightAfterAnInterruptedReadIsAFailure) {
  struct sigaction action {};
  action.sa_handler = on_signal;  // no SA_RESTART: the read returns EINTR
  struct sigaction previous;
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  Reader reader;
  reader.descriptor = ends[0];
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, nullptr, read_three, &reader), 0);
  wait_until_reading(&reader);
  pthread_kill(thread, SIGUSR1);
  while (signals_taken == 0) std::this_thread::yield();
  // The interrupted read is tried again: the end comes to that one.
  wait_until_reading(&reader);
  close(ends[1]);
  for (int wait = 0; wait < 500 && reader.result == -1; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(reader.result, 0);
  if (reader.result == -1) {
    pthread_detach(thread);  // it never ends: the process does
  } else {
    pthread_join(thread, nullptr);
  }
  close(ends[0]);
  sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
