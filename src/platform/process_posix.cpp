#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/process.h"

void prepare_process() {
  // A closed standard descriptor would be the next file's: it gets /dev/null
  // opened for reading only, so writes to it still fail (EBADF).
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
      const int taken = open("/dev/null", O_RDONLY);
      if (taken >= 0 && taken != descriptor) close(taken);
    }
  }
  std::signal(SIGXFSZ, SIG_IGN);
  // Each line of standard error goes out whole, in one write (report_line).
  std::setvbuf(stderr, nullptr, _IOFBF, BUFSIZ);
}

int lock_working_directory(DirectoryLock* lock, bool shared) {
  // flock on the directory itself leaves no file behind, and the system
  // releases it when the process ends, however it ends. Nothing else can
  // stand for the directory: a run it cannot lock is not run at all.
  const int descriptor = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  lock->handle = descriptor;
  lock->shared = shared;
  if (descriptor < 0) return errno;
  if (flock(descriptor, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    const int error = errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
    close(descriptor);
    lock->handle = -1;
    return error;
  }
  return 0;
}

FolderHolding hold_map_folder(const char* folder, const DirectoryLock* lock, FolderHold* hold) {
  // flock on the folder itself, as for the working directory; the same
  // folder reached through links is one lock.
  const int descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  hold->handle = descriptor;
  hold->folder = folder;
  hold->sweeping = 0;
  if (descriptor < 0) return FolderHolding::unheld;
  // The working directory itself: a second lock of it would wait on the
  // run's own.
  struct stat here, there;
  if (lock->handle >= 0 && fstat(static_cast<int>(lock->handle), &here) == 0 &&
      fstat(descriptor, &there) == 0 && here.st_dev == there.st_dev &&
      here.st_ino == there.st_ino) {
    close(descriptor);
    hold->handle = -1;
    return lock->shared ? FolderHolding::shared : FolderHolding::alone;
  }
  if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) return FolderHolding::alone;
  // Other runs share it, or one holds it alone while it sweeps; one whose
  // working directory it is holds it for the whole of that run. This run
  // waits for its share: without one, a later run would think itself alone
  // and sweep this one's partial files.
  for (;;) {
    if (flock(descriptor, LOCK_SH) == 0) return FolderHolding::shared;
    if (errno != EINTR) break;
  }
  close(descriptor);
  hold->handle = -1;
  return FolderHolding::unheld;
}

void share_folder(FolderHold* hold) {
  if (hold->handle >= 0) flock(static_cast<int>(hold->handle), LOCK_SH);
}

namespace {

// Ends the process by `signal`'s default action, from a thread or from a
// handler (every call here may be made in one).
[[noreturn]] void end_by_signal(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  // A signal pending on this thread ends the process once unblocked;
  // raised, should none be.
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace

void end_by_closed_output() {
  struct sigaction current;
  if (sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  // The write that failed left the signal pending on this thread.
  end_by_signal(SIGPIPE);
}

namespace {

// Writes out what standard output holds, unless another thread is in the
// middle of printing for longer than a moment: an interrupt must not wait
// on it for ever.
void flush_progress() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (ftrylockfile(stdout) == 0) {
      fflush_unlocked(stdout);
      funlockfile(stdout);
      return;
    }
    usleep(10 * 1000);
  }
}

struct InterruptWatch {
  PartialFiles* partials;
  sigset_t signals;
};

// The signal that ends the run, for the deadline's handler, which has no
// argument to carry it.
volatile sig_atomic_t ending_signal = 0;

// Standard output may be a full pipe that nobody reads, where writing out
// the progress lines would wait for ever: when the deadline passes, the run
// ends by its signal as it would have after the flush.
void on_deadline(int) { end_by_signal(ending_signal); }

void arm_deadline(int signal, unsigned seconds) {
  ending_signal = signal;
  struct sigaction action {};
  action.sa_handler = on_deadline;
  sigfillset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
  alarm(seconds);
}

void* watch_interrupts(void* argument) {
  const InterruptWatch* watch = static_cast<const InterruptWatch*>(argument);
  int signal = 0;
  while (sigwait(&watch->signals, &signal) != 0) {
  }
  watch->partials->guard.lock();  // held until the end: nothing new is created
  remove_partials_for_good(watch->partials, false);
  // The partial files are gone: from here on, nothing may wait long.
  arm_deadline(signal, 2);
  flush_progress();
  end_by_signal(signal);
}

// Where no thread can be had to take the signals, a handler does what may be
// done inside one: remove the partial files of the plain table, then end the
// process by the signal. The handler has no argument for the run's state,
// so the table it needs is set once here.
PlainPartials* plain_partials = nullptr;

void on_signal(int signal) {
  for (int slot = 0; slot < plain_slot_count; ++slot) {
    if (plain_partials->in_use[slot].load(std::memory_order_acquire)) {
      unlink(plain_partials->path[slot]);
    }
  }
  raise(signal);  // the action is the default again, and not held back
}

bool guard_with_a_handler(PartialFiles* partials, const sigset_t* signals) {
  plain_partials = &partials->plain;
  // A handler cannot write out what standard output holds: every progress
  // line goes out as it is printed instead (nothing has been printed yet).
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigfillset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    if (sigismember(signals, signal) == 1 && signal != SIGPIPE) sigaction(signal, &action, nullptr);
  }
  return true;
}

}  // namespace

bool guard_against_interrupts(PartialFiles* partials) {
  // The signals are taken by a thread of their own, synchronously, so the
  // cleanup may lock and may name the run's state. A signal ignored when the
  // run started (nohup) stays ignored.
  InterruptWatch* watch = new InterruptWatch{partials, {}};  // lives as long as the thread
  sigemptyset(&watch->signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction current;
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&watch->signals, signal);
  }
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &watch->signals, &previous);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 64 * 1024);  // it needs next to nothing
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, watch_interrupts, watch) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    // SIGPIPE stays held back, for a closed standard output to show as EPIPE.
    sigset_t unblock = watch->signals;
    sigdelset(&unblock, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    const bool guarded = guard_with_a_handler(partials, &watch->signals);
    delete watch;
    return guarded;
  }
  return started;
}

void hold_interrupts(InterruptHold* hold) {
  static_assert(sizeof(sigset_t) <= sizeof hold->saved, "a signal mask fits");
  sigset_t signals, previous;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
  pthread_sigmask(SIG_BLOCK, &signals, &previous);
  std::memcpy(hold->saved, &previous, sizeof previous);
}

void release_interrupts(const InterruptHold* hold) {
  sigset_t previous;
  std::memcpy(&previous, hold->saved, sizeof previous);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}
