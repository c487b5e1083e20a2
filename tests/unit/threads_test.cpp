#include "platform/threads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// What a worker finds of its own stack in the system's list of mappings:
// whether the page below the mapping that holds its stack takes no access,
// so that a stack overflow faults instead of writing over what lies below.
struct StackCheck {
  bool found = false;
  bool guarded = false;
};

void look_at_own_stack(void* argument) {
  StackCheck* check = static_cast<StackCheck*>(argument);
  int local = 0;
  const std::uintptr_t here = reinterpret_cast<std::uintptr_t>(&local);
  std::ifstream maps("/proc/self/maps");
  std::uintptr_t previous_end = 0;
  std::string previous_perms;
  for (std::string line; std::getline(maps, line);) {
    unsigned long long from = 0, to = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%llx-%llx %4s", &from, &to, perms) != 3) continue;
    if (here >= from && here < to) {
      check->found = true;
      check->guarded = previous_end == from && previous_perms == "---p";
      return;
    }
    previous_end = static_cast<std::uintptr_t>(to);
    previous_perms = perms;
  }
}

TEST(WorkerThreads, AWorkersStackHasAGuardPageBelowIt) {
#ifndef __linux__
  GTEST_SKIP() << "the list of mappings is Linux's";
#else
  StackCheck check;
  WorkerThread thread{};
  ASSERT_TRUE(start_worker_thread(&thread, look_at_own_stack, &check));
  join_worker_thread(&thread);
  EXPECT_TRUE(check.found);
  EXPECT_TRUE(check.guarded);
#endif
}

}  // namespace
