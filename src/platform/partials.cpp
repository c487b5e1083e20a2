#include "platform/partials.h"

#include <cerrno>
#include <new>

#include "platform/files.h"

namespace {

// Slots are found and freed under the list lock; the caller holds `guard`.
// -1 when memory is exhausted.
int take_slot(PartialFiles* partials, std::string path) {
  std::lock_guard<std::mutex> hold(partials->list_lock);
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
  file.path = std::move(path);
  file.in_use = true;
  file.doomed = false;
  return static_cast<int>(slot);
}

// The list may grow under another thread, so a slot's path is read under
// its lock.
std::string slot_path(PartialFiles* partials, int slot) {
  std::lock_guard<std::mutex> hold(partials->list_lock);
  return partials->files[static_cast<std::size_t>(slot)].path;
}

void free_slot(PartialFiles* partials, int slot) {
  std::lock_guard<std::mutex> hold(partials->list_lock);
  partials->files[static_cast<std::size_t>(slot)].in_use = false;
}

}  // namespace

int create_partial(PartialFiles* partials, const char* target, int* slot) {
  std::shared_lock<std::shared_mutex> hold(partials->guard);
  std::string path = std::string(target) + ".partial";
  const char* const name = path.c_str();
  int descriptor = create_exclusively(name);
  if (descriptor < 0 && errno == EEXIST) {
    // Under the directory's lock a file at this path is a killed run's.
    discard_file(name);
    descriptor = create_exclusively(name);
  }
  if (descriptor >= 0) {
    *slot = take_slot(partials, path);
    if (*slot < 0) {
      close_descriptor(descriptor);
      discard_file(name);
      errno = ENOMEM;
      return -1;
    }
  }
  return descriptor;
}

bool commit_partial(PartialFiles* partials, int slot, const char* target, std::string* reason,
                    bool remove_old_later) {
  std::shared_lock<std::shared_mutex> hold(partials->guard);
  const std::string from = slot_path(partials, slot);
  bool exchanged = false;
  const bool moved = replace_file(from.c_str(), target, reason, &exchanged);
  if (exchanged && remove_old_later) {
    std::lock_guard<std::mutex> list(partials->list_lock);
    partials->files[static_cast<std::size_t>(slot)].doomed = true;
    return true;
  }
  if (!moved || exchanged) discard_file(from.c_str());
  free_slot(partials, slot);
  return moved;
}

void discard_partial(PartialFiles* partials, int slot) {
  std::shared_lock<std::shared_mutex> hold(partials->guard);
  discard_file(slot_path(partials, slot).c_str());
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
      file.doomed = false;
      path = file.path;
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
  for (PartialFile& file : partials->files) {
    if (file.in_use) discard_file(file.path.c_str());
    file.in_use = false;
  }
}

void remove_partials_for_good(PartialFiles* partials) {
  std::lock_guard<std::mutex> hold(partials->list_lock);
  for (PartialFile& file : partials->files) {
    if (file.in_use) discard_file(file.path.c_str());
  }
}
