// The partial files of a run that are in flight: created and not yet moved
// into place or removed. A file is written to `PATH.partial` beside its path
// and moved over it only once complete; this registry alone forms those
// names, and an interrupt removes every file still registered before the
// process ends.
#pragma once

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

// File operations on registered files hold `guard` shared; the interrupt
// holds it exclusively, so it never races a creation or a move.
struct PartialFile {
  std::string path;
  std::string target;  // what it replaces once complete
  bool in_use;
  bool doomed;  // holds a replaced file, to be removed
};
// The first few partial files in flight are also kept where a signal
// handler may read them without a lock, for an interrupt that finds no
// thread of its own to take it (process_posix.cpp).
constexpr int plain_slot_count = 32;
constexpr int plain_path_size = 512;
struct PlainPartials {
  std::atomic<bool> in_use[plain_slot_count];
  char path[plain_slot_count][plain_path_size];
};

struct PartialFiles {
  std::shared_mutex guard;
  std::mutex list_lock;
  std::vector<PartialFile> files;
  PlainPartials plain;
};

// Creates the partial file of `target` exclusively (a file left there by a
// killed run is removed first, and a link planted there is never followed),
// registered in `partials`. A target that is a symbolic link is replaced
// where the link leads, the link left as it is; a new file gets the
// permission bits of the file it replaces. Returns the descriptor and sets
// `slot`, or -1 with `reason` set to what is wrong; with errno ENOMEM and no
// reason when memory is exhausted.
int create_partial(PartialFiles* partials, const char* target, int* slot, std::string* reason);

// Moves the partial file of `slot` over its target, atomically: at every
// moment the target holds either its old file or the new one. On failure
// the partial is removed and `reason` set to the system's text. Where the
// old file ends up under the partial's name, it is removed at once, or,
// with `remove_old_later`, left registered for remove_replaced_file.
bool commit_partial(PartialFiles* partials, int slot, std::string* reason, bool remove_old_later);

// Removes every partial file in `directory` that a killed run of this kind
// left: a regular file whose name, without its ".partial", `ours` accepts.
// Only safe under the working directory's lock.
void remove_leftovers(const char* directory, bool (*ours)(const std::string& target_name));

// Removes one replaced file that a commit left; false if there was none.
// Freeing a file's blocks can cost more than writing it, so this work is
// spread over the threads that have time for it.
bool remove_replaced_file(PartialFiles* partials);

// Removes the partial file of `slot`.
void discard_partial(PartialFiles* partials, int slot);

// Removes every partial file still registered.
void discard_all_partials(PartialFiles* partials);

// For the interrupt, with `guard` held exclusively and kept until the process
// ends: removes every registered file.
void remove_partials_for_good(PartialFiles* partials);
