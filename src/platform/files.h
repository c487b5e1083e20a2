// The file calls the tool needs, the same on every system: opening only
// regular files, whole-buffer reads and writes, exclusive creation and
// atomic replacement. Each system's version lives in its own file
// (files_posix.cpp, files_windows.cpp), chosen by the build, with those of
// output_places.h, file_identity.h, unnamed_files.h and pages.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#ifdef _WIN32
constexpr char path_separator = '\\';
#else
constexpr char path_separator = '/';
#endif

// The text reported for a path that names something other than a file.
extern const char* const not_a_regular_file;

// Opens `path` for binary reading. Anything but a regular file (directory,
// FIFO, device, socket) is refused at once, without blocking. Returns -1 and
// sets `reason` to the text to report after "Error opening file: ".
int open_regular_file(const char* path, const char** reason);

// The size of an open regular file; false if it cannot be had.
bool descriptor_size(int descriptor, std::uint64_t* size);

// Reads exactly `count` bytes; false on an error or an early end of file.
bool read_exactly(int descriptor, std::uint8_t* bytes, std::size_t count);

// Writes all `count` bytes; on failure returns false with errno set.
bool write_exactly(int descriptor, const std::uint8_t* bytes, std::size_t count);

// Writes all `count` bytes at file offset `offset`; the file's position is
// unspecified afterwards. On failure returns false with errno set.
bool write_at(int descriptor, const std::uint8_t* bytes, std::size_t count, std::uint64_t offset);

// Closes; on failure returns false with errno set (a full disk may only show
// here).
bool close_descriptor(int descriptor);

// Removes the file at `path` if there is one; never a directory.
void discard_file(const char* path);

// Gives the open file `descriptor` the permission bits of the file at
// `path`, if there is one.
void copy_permissions(const char* path, int descriptor);

// Creates `path` for writing, failing if anything is there (EEXIST), so a
// link planted there is never followed. -1 with errno set on failure.
int create_exclusively(const char* path);

// A view's partial file belongs to the run that holds it: taken without
// waiting, false where another live run holds it. The hold goes with the
// descriptor. Where the system has no such holds, always true.
bool hold_partial(int descriptor);

// Opens the regular file at `path` to be written again, links not
// followed; -1 where there is none, or where it cannot be.
int open_existing_partial(const char* path);

// Empties the open file `descriptor`.
bool truncate_descriptor(int descriptor);

// Moves the file `from` over `to` in one step: at every moment `to` holds
// its old file or the new one. Sets `exchanged` when the old file is now at
// `from`, for the caller to remove (or to move back). With `aside` (else
// null), the old file is kept there even where the system cannot exchange
// two names: it is linked at `aside` first (copied there, where the file
// system has no links) and moved to `from` after, so that the move can be
// undone. An old file that cannot be kept aside is not replaced: the move
// fails. On failure returns false with `reason` set to the system's text;
// `from` is then still there.
bool replace_file(const char* from, const char* to, const char* aside, std::string* reason,
                  bool* exchanged);
