// Where an output path leads, every link followed, and what the run does
// with it: replace a file, write through a device or FIFO, or refuse it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_identity.h"

// Where `path` is, with every link followed: false if it is nowhere.
bool real_path(const char* path, std::string* resolved);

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

// A path as paths are compared on this system (case folded on Windows).
std::string comparable_path(const std::string& path);

// Adds to `targets` where each symbolic link in `folder` whose name `ours`
// accepts finally leads, every link followed (a link to a file not there yet:
// where that file would be).
void add_link_targets(const char* folder, bool (*ours)(const std::string& name),
                      std::vector<std::string>* targets);
