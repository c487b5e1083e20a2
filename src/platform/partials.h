// The partial files of a run that are in flight: created and not yet moved
// into place or removed. A file is written to `PATH.partial` beside its path
// and moved over it only once complete; this registry alone forms those
// names, and an interrupt removes every file still registered before the
// process ends. A new map may instead be written without a name, where the
// system allows, and named at its path once complete: the process's end
// takes such a file with it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/output_places.h"

// File operations on registered files hold `guard` shared; the interrupt
// holds it exclusively, so it never races a creation or a move.
struct PartialFile {
  std::string path;    // empty while the file is unnamed
  std::string target;  // what it replaces once complete
  bool in_use;
  // A new file made without a name (files.h): it needs no removal, and
  // `descriptor` stays open until it is named at its target or dropped.
  bool unnamed;
  bool doomed;      // holds a replaced file, to be removed
  bool identified;  // the file is known by its device and inode
  std::uint64_t device, inode;
  int descriptor;  // while it is open for writing, else -1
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
  std::mutex creation_lock;
  std::vector<PartialFile> files;
  PlainPartials plain;
  // How many unnamed files may be open at once (unnamed_file_budget), and
  // how many are; under the list lock.
  std::uint32_t unnamed_most, unnamed_open;
};

// Creates the partial file of `target`, a path where links are already
// followed (locate_output), exclusively, registered in `partials`: a file left
// there by a killed run is removed first, and a link planted there is never
// followed. Two files in flight that replace one target (map paths linked to
// one file) get partial names of their own, and are moved over it in the
// order of their commits. A new file gets the permission bits of the file it
// replaces. Returns the descriptor and sets `slot`, or -1 with `reason` set
// to what is wrong; with errno ENOMEM and no reason when memory is exhausted.
// With `unnamed_if_new`, a target that is not there yet gets an unnamed file
// while the budget lasts: close_output leaves it open, and its commit names
// it at the target (if a file has appeared there meanwhile, at a partial
// name first, then moved over it as any other). With `map`, as map folders
// may be shared by runs at once, a regular file found at the partial's name
// is another run's (or left for the next run alone there to remove): this
// one takes a numbered name instead. A view's partial file belongs to the
// run that holds it (hold_partial): one that another live run holds is
// refused, one that none holds is a killed run's, and written again.
int create_partial(PartialFiles* partials, const std::string& target, bool map, bool unnamed_if_new,
                   int* slot, std::string* reason);

// Opens output `path` for writing wherever it leads: a file is written into
// its partial file, as create_partial (with `map`, one not there yet may be
// unnamed); a character device or FIFO is opened
// and written in place, with `slot` -1; anything else is refused, with
// `reason` set. `place` tells what was found.
int open_output(PartialFiles* partials, const char* path, const StandardStreams* streams, bool map,
                int* slot, std::string* reason, OutputPlace* place);

// The same for a path that locate_output has just placed at `place`.
int open_located(PartialFiles* partials, const char* path, const OutputPlace* place, bool map,
                 int* slot, std::string* reason);

// Moves the partial files of `slots` over their targets in turn, as one set:
// `guard` is held through all of them, so no interrupt comes between two,
// and each old file is kept aside until the last is in place. At the first
// that fails, with `reason` set and `failed` its index, the ones already
// moved are undone (each target holds its old file again, or nothing where
// it held nothing) and every file of the set is removed. Once all are in,
// the old files are removed, at once or, with `remove_old_later`, left
// registered for remove_replaced_file.
bool commit_partial_set(PartialFiles* partials, const int* slots, int count, std::string* reason,
                        int* failed, bool remove_old_later);

// Removes every partial file in `directory` that a killed run of this kind
// left: a regular file whose name, without its ".partial" (and the number
// that tells apart two partial files of one target), `ours` accepts.
// Only safe while no other live run writes there (hold_map_folder).
void remove_leftovers(const char* directory, bool (*ours)(const std::string& target_name));

// Removes one replaced file that a commit left; false if there was none.
// Freeing a file's blocks can cost more than writing it, so this work is
// spread over the threads that have time for it.
bool remove_replaced_file(PartialFiles* partials);

// Closes `descriptor`, that open_output or create_partial gave for `slot`
// (-1: an output written in place); false with errno set if the close
// fails, as close_descriptor. An unnamed file stays open for its commit.
bool close_output(PartialFiles* partials, int slot, int descriptor);

// Removes the partial file of `slot`.
void discard_partial(PartialFiles* partials, int slot);

// Removes every partial file still registered.
void discard_all_partials(PartialFiles* partials);

// For the interrupt, with `guard` held exclusively and kept until the process
// ends: removes every registered file. With `close_open`, first closes the
// partial files still open, for a system that cannot remove an open file
// (Windows); a worker's next write to one then fails, as the process ends.
void remove_partials_for_good(PartialFiles* partials, bool close_open);
