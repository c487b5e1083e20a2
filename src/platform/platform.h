// Everything that differs between the home platform (a Windows console) and
// the others lives here: the directory separator of composed paths, opening
// only regular files, whole-buffer reads and writes, page-aligned buffers,
// replacing a map atomically, the working directory's lock, and what an
// interrupt must clean up before the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#ifdef _WIN32
constexpr char path_separator = '\\';
#else
constexpr char path_separator = '/';
#endif

// Puts the standard streams in a state the run can rely on: a closed
// descriptor 0, 1 or 2 is taken by a descriptor that refuses every write
// (so no map file is ever opened in its place and writing standard output
// still fails), and a file-size limit makes writes fail with EFBIG instead
// of killing the process.
void prepare_process();

// Opens `path` for binary reading. Anything but a regular file (directory,
// FIFO, device, socket) is refused at once, without blocking. Returns -1 and
// sets `reason` to the text to report after "Error opening file: ".
int open_regular_file(const char* path, const char** reason);

// fopen-style wrapper of open_regular_file, for whole-file loading.
std::FILE* open_for_reading(const char* path, const char** reason);

// The length of an open file, measured by seeking to its end; the position is
// back at the start and the stream's state cleared afterwards. False when the
// seek or the position query fails.
bool measure_file_length(std::FILE* file, std::uint64_t* length);

// The size of an open regular file; false if it cannot be had.
bool descriptor_size(int descriptor, std::uint64_t* size);

// Reads exactly `count` bytes; false on an error or an early end of file.
bool read_exactly(int descriptor, std::uint8_t* bytes, std::size_t count);

// Writes all `count` bytes; on failure returns false with errno set.
bool write_exactly(int descriptor, const std::uint8_t* bytes, std::size_t count);

// Closes; on failure returns false with errno set (a full disk may only show
// here).
bool close_descriptor(int descriptor);

// Removes the file at `path` if there is one; never a directory.
void discard_file(const char* path);

// Buffers whose first byte starts a page, so that the system's copies to and
// from the page cache run at full speed. Null when memory is exhausted.
std::uint8_t* allocate_pages(std::size_t count);
void free_pages(std::uint8_t* bytes);

// The working directory's lock, held until the process ends however it ends
// (the system releases it). False if another process holds it.
struct DirectoryLock {
  std::intptr_t handle;
};
bool lock_working_directory(DirectoryLock* lock);

// The partial files of a run that are in flight: created and not yet moved
// into place or removed. An interrupt removes them all before the process
// ends. File operations on them hold `guard` shared; the interrupt holds it
// exclusively, so it never races a creation or a move.
struct PartialFile {
  char path[80];
  bool in_use;
  bool doomed;  // holds a replaced map, to be removed
};
struct PartialFiles {
  std::shared_mutex guard;
  std::mutex list_lock;
  std::vector<PartialFile> files;
};

// Creates `path` exclusively (a file left there by a killed run is removed
// first, and a link planted there is never followed), registered in
// `partials`. Returns the descriptor and sets `slot`, or -1 with errno set.
int create_partial(PartialFiles* partials, const char* path, int* slot);

// Moves the partial file of `slot` to `target`, atomically: at every moment
// `target` holds either its old file or the new one. On failure the partial
// is removed and `reason` set to the system's text. Where the old file ends
// up under the partial's name, it is removed at once, or, with
// `remove_old_later`, left registered for remove_replaced_file.
bool commit_partial(PartialFiles* partials, int slot, const char* target, std::string* reason,
                    bool remove_old_later);

// Removes one replaced file that a commit left; false if there was none.
// Freeing a file's blocks can cost more than writing it, so this work is
// spread over the threads that have time for it.
bool remove_replaced_file(PartialFiles* partials);

// Removes the partial file of `slot`.
void discard_partial(PartialFiles* partials, int slot);

// Removes every partial file still registered.
void discard_all_partials(PartialFiles* partials);

// From here on, an interrupt (SIGINT, SIGTERM, SIGHUP; Ctrl-C, Ctrl-Break or
// a closed console on Windows) removes the registered partial files and then
// ends the process the signal's usual way. Call before starting any thread.
// False if the guard cannot be set up (no memory for its thread).
bool guard_against_interrupts(PartialFiles* partials);
