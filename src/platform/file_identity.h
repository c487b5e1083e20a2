// What a file is, apart from its names: the device and inode of an open
// file or of a path, and of the standard streams, found once at the start.
#pragma once

#include <cstdint>

// What the standard streams are, found once at the start, so that an output
// path can be told apart when it leads to one of them.
struct StandardStreams {
  bool regular[3];  // descriptor 0, 1, 2 is a regular file
  std::uint64_t device[3], inode[3];
  bool null_known;
  std::uint64_t null_device;  // the null device's device number
};
void identify_standard_streams(StandardStreams* streams);

// The device and inode of an open file, or of the regular file at `path`
// (not following a link); false where the system gives none.
bool descriptor_identity(int descriptor, std::uint64_t* device, std::uint64_t* inode);
bool path_identity(const char* path, std::uint64_t* device, std::uint64_t* inode);
