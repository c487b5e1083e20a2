// The file calls the tool needs, the same on every system: opening only
// regular files, whole-buffer reads and writes, exclusive creation, atomic
// replacement and page-aligned buffers. Each system's version lives in its
// own file (files_posix.cpp, files_windows.cpp), chosen by the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// Where `path` is, with every link followed: false if it is nowhere.
bool real_path(const char* path, std::string* resolved);

// What the standard streams are, found once at the start, so that an output
// path can be told apart when it leads to one of them.
struct StandardStreams {
  bool regular[3];  // descriptor 0, 1, 2 is a regular file
  std::uint64_t device[3], inode[3];
  bool null_known;
  std::uint64_t null_device;  // the null device's device number
};
void identify_standard_streams(StandardStreams* streams);

// Where an output path leads, found before anything is written to it.
enum class OutputKind {
  replaced,  // a regular file, or nothing yet: written beside `where`, moved over it
  through,   // a character device or a FIFO: opened and written in place
  refused,   // anything else, or a link that leads nowhere: `reason` says why
};
struct OutputPlace {
  OutputKind kind;
  std::string where;   // replaced: the file, every link followed; through: the path
  std::string reason;  // refused: the text to report after the path
  bool exists;         // something is there now, identified by these two
  std::uint64_t device, inode;
  int standard;  // 1 or 2: the very file that standard output or error writes
  bool sink;     // through the null device, where the order of writes cannot show
};
void locate_output(const char* path, const StandardStreams* streams, OutputPlace* place);

// Opens a character device or FIFO found by locate_output for writing, as a
// shell's redirection does (a FIFO waits for its reader). -1 with errno set;
// EINVAL if the path no longer leads to one.
int open_through(const char* path);

// The device and inode of an open file, or of the regular file at `path`
// (not following a link); false where the system gives none.
bool descriptor_identity(int descriptor, std::uint64_t* device, std::uint64_t* inode);
bool path_identity(const char* path, std::uint64_t* device, std::uint64_t* inode);

// A path as paths are compared on this system (case folded on Windows).
std::string comparable_path(const std::string& path);

// Adds to `targets` where each symbolic link in `folder` whose name `ours`
// accepts finally leads, every link followed (a link to a file not there yet:
// where that file would be).
void add_link_targets(const char* folder, bool (*ours)(const std::string& name),
                      std::vector<std::string>* targets);

// Gives the open file `descriptor` the permission bits of the file at
// `path`, if there is one.
void copy_permissions(const char* path, int descriptor);

// Creates `path` for writing, failing if anything is there (EEXIST), so a
// link planted there is never followed. -1 with errno set on failure.
int create_exclusively(const char* path);

// Where the system has them (Linux), a new file can be made without a name
// in its folder and named once whole: nothing is ever left to remove, as
// the file is gone with its last descriptor if it was not named.
// How many such files may be open at once (a share of the descriptors the
// process may have), 0 where there are none.
std::uint32_t unnamed_file_budget();
// Creates an unnamed file in the folder of `path`, for writing, with the
// permissions a new file gets. -1 with errno set where it cannot be had.
int create_unnamed(const std::string& path);
// Names the unnamed file `descriptor` `path`; fails with EEXIST if
// anything is there, never following a link there.
bool name_unnamed(int descriptor, const char* path);

// Moves the file `from` over `to` in one step: at every moment `to` holds
// its old file or the new one. Sets `exchanged` when the old file is now at
// `from`, for the caller to remove (or to move back). With `aside` (else
// null), the old file is kept there even where the system cannot exchange
// two names: it is linked at `aside` first and moved to `from` after, so
// that the move can be undone; only where the file system has no links (or
// `aside` is taken) is it lost. On failure returns false with `reason` set
// to the system's text; `from` is then still there.
bool replace_file(const char* from, const char* to, const char* aside, std::string* reason,
                  bool* exchanged);

// Buffers whose first byte starts a page, so that the system's copies to and
// from the page cache run at full speed. Null when memory is exhausted.
std::uint8_t* allocate_pages(std::size_t count);
void free_pages(std::uint8_t* bytes);

// Asks the system to back a large buffer with large pages where it can:
// one fault for each instead of one per page while it is first written.
void prefer_large_pages(void* bytes, std::size_t count);
