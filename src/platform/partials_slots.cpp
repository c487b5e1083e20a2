#include "platform/partials_slots.h"

#include <cstring>
#include <new>

#include "platform/file_identity.h"
#include "platform/files.h"

// Whether a file of this run's in flight is the file `device`, `inode`.
bool in_flight(PartialFiles* partials, std::uint64_t device, std::uint64_t inode) {
  std::lock_guard<std::mutex> hold(partials->list_lock);
  for (const PartialFile& file : partials->files) {
    if (file.in_use && file.identified && file.device == device && file.inode == inode) {
      return true;
    }
  }
  return false;
}

// Where a signal handler finds the slot's name; the caller holds the list
// lock. A name too long for the plain table is left to the locked list.
void set_plain_path(PartialFiles* partials, int slot, const std::string& path) {
  if (slot >= plain_slot_count) return;
  partials->plain.in_use[slot].store(false, std::memory_order_release);
  if (path.size() >= plain_path_size) return;
  std::memcpy(partials->plain.path[slot], path.c_str(), path.size() + 1);
  partials->plain.in_use[slot].store(true, std::memory_order_release);
}

int take_slot(PartialFiles* partials, const std::string& target) {
  std::lock_guard<std::mutex> hold(partials->list_lock);
  std::string path = target + partial_suffix;
  std::size_t slot = 0;
  while (slot < partials->files.size() && partials->files[slot].in_use) ++slot;
  if (slot == partials->files.size()) {
    try {
      partials->files.push_back(PartialFile{});
    } catch (const std::bad_alloc&) {
      return -1;
    }
  }
  PartialFile& file = partials->files[slot];
  set_plain_path(partials, static_cast<int>(slot), path);
  file.path = std::move(path);
  file.target = target;
  file.in_use = true;
  file.unnamed = false;
  file.doomed = false;
  file.identified = false;
  file.descriptor = -1;
  return static_cast<int>(slot);
}

// The list may grow under another thread, so a slot is read under its lock.
PartialFile slot_file(PartialFiles* partials, int slot) {
  std::lock_guard<std::mutex> hold(partials->list_lock);
  return partials->files[static_cast<std::size_t>(slot)];
}

std::string slot_path(PartialFiles* partials, int slot) { return slot_file(partials, slot).path; }

// Gives `slot` the name `path` instead, before a file of that name is made.
void rename_slot(PartialFiles* partials, int slot, const std::string& path) {
  std::lock_guard<std::mutex> hold(partials->list_lock);
  set_plain_path(partials, slot, path);
  partials->files[static_cast<std::size_t>(slot)].path = path;
}

// What is now under the slot's name: the caller holds the list lock.
void set_identity(PartialFile* file, bool known, std::uint64_t device, std::uint64_t inode) {
  file->identified = known;
  file->device = device;
  file->inode = inode;
}

void identify_slot(PartialFiles* partials, int slot, int descriptor) {
  std::uint64_t device = 0, inode = 0;
  const bool known = descriptor_identity(descriptor, &device, &inode);
  std::lock_guard<std::mutex> hold(partials->list_lock);
  PartialFile& file = partials->files[static_cast<std::size_t>(slot)];
  set_identity(&file, known, device, inode);
  file.descriptor = descriptor;
}

// The caller holds the list lock.
void release_slot(PartialFiles* partials, std::size_t slot) {
  PartialFile& file = partials->files[slot];
  if (file.unnamed) --partials->unnamed_open;
  file.unnamed = false;
  file.in_use = false;
  if (slot < plain_slot_count) partials->plain.in_use[slot].store(false, std::memory_order_release);
}

// Drops the file of a slot in use: an unnamed one is closed, and gone.
// The caller holds the list lock.
void drop_file(PartialFile* file) {
  if (file->unnamed) {
    close_descriptor(file->descriptor);
    file->descriptor = -1;
  } else {
    discard_file(file->path.c_str());
  }
}

void free_slot(PartialFiles* partials, int slot) {
  std::lock_guard<std::mutex> hold(partials->list_lock);
  release_slot(partials, static_cast<std::size_t>(slot));
}

bool close_output(PartialFiles* partials, int slot, int descriptor) {
  if (slot >= 0) {
    // Under the guard: an interrupt that closes open partial files finds
    // this one either open and registered, or gone from the list.
    std::shared_lock<std::shared_mutex> hold(partials->guard);
    std::lock_guard<std::mutex> list(partials->list_lock);
    PartialFile& file = partials->files[static_cast<std::size_t>(slot)];
    if (file.unnamed) return true;
    file.descriptor = -1;
  }
  return close_descriptor(descriptor);
}

void discard_partial(PartialFiles* partials, int slot) {
  std::shared_lock<std::shared_mutex> hold(partials->guard);
  {
    std::lock_guard<std::mutex> list(partials->list_lock);
    drop_file(&partials->files[static_cast<std::size_t>(slot)]);
  }
  free_slot(partials, slot);
}

bool remove_replaced_file(PartialFiles* partials) {
  std::shared_lock<std::shared_mutex> hold(partials->guard);
  std::string path;
  int slot = -1;
  {
    std::lock_guard<std::mutex> list(partials->list_lock);
    for (std::size_t i = 0; i < partials->files.size() && slot < 0; ++i) {
      PartialFile& file = partials->files[i];
      if (!file.in_use || !file.doomed) continue;
      // Still registered until it is gone, so an interrupt removes it too.
      path = file.path;
      file.doomed = false;
      slot = static_cast<int>(i);
    }
  }
  if (slot < 0) return false;
  discard_file(path.c_str());
  free_slot(partials, slot);
  return true;
}

void discard_all_partials(PartialFiles* partials) {
  std::shared_lock<std::shared_mutex> hold(partials->guard);
  std::lock_guard<std::mutex> list(partials->list_lock);
  for (std::size_t slot = 0; slot < partials->files.size(); ++slot) {
    if (!partials->files[slot].in_use) continue;
    drop_file(&partials->files[slot]);
    release_slot(partials, slot);
  }
}

void remove_partials_for_good(PartialFiles* partials, bool close_open) {
  std::lock_guard<std::mutex> hold(partials->list_lock);
  for (PartialFile& file : partials->files) {
    // An unnamed file goes with the process.
    if (!file.in_use || file.unnamed) continue;
    if (close_open && file.descriptor >= 0) close_descriptor(file.descriptor);
    file.descriptor = -1;
    discard_file(file.path.c_str());
  }
}
