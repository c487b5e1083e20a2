// Loaded into the tool for a test: a system that gives the process no
// thread at all, as at the limit of a user's processes, so that the run
// takes its interrupts with a signal handler.
#include <pthread.h>

#include <cerrno>

extern "C" int pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
  return EAGAIN;
}
