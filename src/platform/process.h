// What the process must hold and handle while it runs: standard streams it
// can rely on, the working directory's lock, and interrupts that clean up
// the partial files before the process ends. Each system's version lives in
// its own file (process_posix.cpp, process_windows.cpp).
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/partials.h"

// How users of the system ask a console program for help besides --help:
// "/?" on Windows; none elsewhere, where "/?" is a path.
#ifdef _WIN32
constexpr const char* system_help_switch = "/?";
#else
constexpr const char* system_help_switch = "";
#endif

// Puts the standard streams in a state the run can rely on: a closed
// descriptor 0, 1 or 2 is taken by a descriptor that refuses every write
// (so no map file is ever opened in its place and writing standard output
// still fails), and a file-size limit makes writes fail with EFBIG instead
// of killing the process.
void prepare_process();

// The working directory's lock, held until the process ends however it ends
// (the system releases it). 0 once held; EWOULDBLOCK if another process holds
// it; another error number if the directory cannot be locked at all (on
// POSIX systems, one that cannot be opened for reading).
// With `shared`, for a run of some rows of a grid (or a merge of parts),
// which other such runs may share but a run of a whole grid may not.
struct DirectoryLock {
  std::intptr_t handle;
  bool shared;
};
int lock_working_directory(DirectoryLock* lock, bool shared);

// A run's hold on a folder that runs in other working directories may write
// to at once (the map folders, shared or reached through links): shared by
// every live run, so that a run alone at its start knows that a partial file
// there is a killed run's. Held until the process ends; nothing is held
// where the system cannot lock the folder.
struct FolderHold {
  std::intptr_t handle;
  const char* folder;
  std::intptr_t sweeping;  // where the system needs it: held while alone
};
// Takes hold of `folder`, waiting while another run holds it alone (for
// its sweep): a run never writes into a map folder without a hold. Alone:
// no other live run holds it, and the hold waits for share_folder (the
// sweep of leftovers comes between). Unheld: the folder cannot be opened
// or locked. The run's own working directory as a map folder is held by
// `lock`, alone or shared as that is.
enum class FolderHolding { alone, shared, unheld };
FolderHolding hold_map_folder(const char* folder, const DirectoryLock* lock, FolderHold* hold);
// Turns the hold into one that other runs share.
void share_folder(FolderHold* hold);

// A folder outside the map folders that a map's link leads to, held as a
// map folder is for the whole run.
struct LinkedFolder {
  std::string path;
  FolderHold hold;
};

// The partial files that a killed run left beside the files that the links
// of map folder `directory` lead to (those whose names `ours` accepts):
// each folder they lead to is held as a map folder is, for as long as
// `linked` lives (a deque, so that each hold keeps its place), and where
// this run holds one alone, those links' partial files there are removed
// (partials_leftovers.cpp).
void remove_linked_leftovers(const char* directory, bool (*ours)(const std::string& name),
                             const DirectoryLock* lock, std::deque<LinkedFolder>* linked);

// For a run whose standard output has lost its reader (EPIPE), once its
// partial files are gone: ends the process by SIGPIPE, as a pipeline
// expects, unless the run started with SIGPIPE ignored; then it returns, for
// the failure to be reported. Returns at once where there is no SIGPIPE.
void end_by_closed_output();

// From here on, an interrupt (SIGINT, SIGTERM, SIGHUP; Ctrl-C, Ctrl-Break or
// a closed console on Windows) removes the registered partial files and then
// ends the process the signal's usual way, the progress lines printed until
// then written out first, as far as standard output takes them within two
// seconds (a full pipe that nobody reads must not hold the run for ever).
// Where no thread can be had to take the signals, every progress line is
// written out as it is printed. SIGPIPE is held back from every thread, so that a
// closed standard output shows as EPIPE for end_by_closed_output. Call
// before starting any thread.
// False if the guard cannot be set up (no memory for its thread).
bool guard_against_interrupts(PartialFiles* partials);

// Holds interrupts off on the calling thread, the only one left, for a few
// moves that must happen all or none; an interrupt that comes meanwhile is
// taken once they are done.
struct InterruptHold {
  alignas(8) unsigned char saved[256];  // the signal mask, where there is one
};
void hold_interrupts(InterruptHold* hold);
void release_interrupts(const InterruptHold* hold);
