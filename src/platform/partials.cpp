#include "platform/partials.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

#include "platform/files.h"
#include "platform/system_calls.h"

namespace {

// Slots are found and freed under the list lock; the caller holds `guard`.
// -1 when memory is exhausted.
int take_slot(PartialFiles* partials, std::string path, std::string target) {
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
  if (slot < plain_slot_count && path.size() < plain_path_size) {
    std::memcpy(partials->plain.path[slot], path.c_str(), path.size() + 1);
    partials->plain.in_use[slot].store(true, std::memory_order_release);
  }
  file.path = std::move(path);
  file.target = std::move(target);
  file.in_use = true;
  file.doomed = false;
  return static_cast<int>(slot);
}

constexpr const char* partial_suffix = ".partial";

// The list may grow under another thread, so a slot is read under its lock.
PartialFile slot_file(PartialFiles* partials, int slot) {
  std::lock_guard<std::mutex> hold(partials->list_lock);
  return partials->files[static_cast<std::size_t>(slot)];
}

std::string slot_path(PartialFiles* partials, int slot) { return slot_file(partials, slot).path; }

void free_slot(PartialFiles* partials, int slot) {
  std::lock_guard<std::mutex> hold(partials->list_lock);
  partials->files[static_cast<std::size_t>(slot)].in_use = false;
  if (slot < plain_slot_count) partials->plain.in_use[slot].store(false, std::memory_order_release);
}

int create_partial_file(PartialFiles* partials, const char* target, int* slot, std::string* reason);

}  // namespace

int create_partial(PartialFiles* partials, const char* target, int* slot, std::string* reason) {
  try {
    return create_partial_file(partials, target, slot, reason);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;  // no text either: the caller reports it as it reports memory
    return -1;
  }
}

namespace {

int create_partial_file(PartialFiles* partials, const char* target, int* slot,
                        std::string* reason) {
  std::shared_lock<std::shared_mutex> hold(partials->guard);
  std::string replaced = target;
  resolve_link(target, &replaced);
  const std::string path = replaced + partial_suffix;
  const char* const name = path.c_str();
  // Registered before it exists, so that no interrupt can come between the
  // file's creation and its registration.
  *slot = take_slot(partials, path, replaced);
  if (*slot < 0) {
    errno = ENOMEM;
    return -1;
  }
  int descriptor = create_exclusively(name);
  if (descriptor < 0 && errno == EEXIST) {
    // Under the directory's lock a file at this path is a killed run's;
    // anything else there is in the way of the map.
    if (system_unlink(name) != 0 && errno != ENOENT) {
      const int error = errno;
      free_slot(partials, *slot);
      *reason = path + " is in the way: " + std::strerror(error);
      return -1;
    }
    descriptor = create_exclusively(name);
  }
  if (descriptor < 0) {
    const int error = errno;
    free_slot(partials, *slot);
    *reason = std::strerror(error);
    errno = error;
    return -1;
  }
  copy_permissions(replaced.c_str(), descriptor);
  return descriptor;
}

}  // namespace

bool commit_partial(PartialFiles* partials, int slot, std::string* reason, bool remove_old_later) {
  std::shared_lock<std::shared_mutex> hold(partials->guard);
  const PartialFile file = slot_file(partials, slot);
  bool exchanged = false;
  const bool moved = replace_file(file.path.c_str(), file.target.c_str(), reason, &exchanged);
  if (exchanged && remove_old_later) {
    std::lock_guard<std::mutex> list(partials->list_lock);
    partials->files[static_cast<std::size_t>(slot)].doomed = true;
    return true;
  }
  if (!moved || exchanged) discard_file(file.path.c_str());
  free_slot(partials, slot);
  return moved;
}

void remove_leftovers(const char* directory, bool (*ours)(const std::string& target_name)) {
  namespace fs = std::filesystem;
  const std::size_t length = std::strlen(partial_suffix);
  std::error_code error;
  for (fs::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.size() <= length || name.compare(name.size() - length, length, partial_suffix) != 0 ||
        !ours(name.substr(0, name.size() - length))) {
      continue;
    }
    std::error_code kind;
    if (entry->symlink_status(kind).type() == fs::file_type::regular) {
      discard_file(entry->path().string().c_str());
    }
  }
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
  for (std::size_t slot = 0; slot < partials->files.size(); ++slot) {
    PartialFile& file = partials->files[slot];
    if (file.in_use) discard_file(file.path.c_str());
    file.in_use = false;
    if (slot < plain_slot_count) partials->plain.in_use[slot].store(false);
  }
}

void remove_partials_for_good(PartialFiles* partials) {
  std::lock_guard<std::mutex> hold(partials->list_lock);
  for (PartialFile& file : partials->files) {
    if (file.in_use) discard_file(file.path.c_str());
  }
}
