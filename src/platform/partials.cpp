#include "platform/partials.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

#include "platform/files.h"
#include "platform/system_calls.h"

namespace {

constexpr const char* partial_suffix = ".partial";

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

// Slots are found and freed under the list lock; the caller holds `guard`.
// -1 when memory is exhausted.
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

int create_partial_file(PartialFiles* partials, const std::string& target, bool map,
                        bool unnamed_if_new, int* slot, std::string* reason);

}  // namespace

int create_partial(PartialFiles* partials, const std::string& target, bool map, bool unnamed_if_new,
                   int* slot, std::string* reason) {
  try {
    return create_partial_file(partials, target, map, unnamed_if_new, slot, reason);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;  // no text either: the caller reports it as it reports memory
    return -1;
  }
}

int open_output(PartialFiles* partials, const char* path, const StandardStreams* streams, bool map,
                int* slot, std::string* reason, OutputPlace* place) {
  *slot = -1;
  try {
    locate_output(path, streams, place);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return -1;
  }
  return open_located(partials, path, place, map, slot, reason);
}

int open_located(PartialFiles* partials, const char* path, const OutputPlace* place, bool map,
                 int* slot, std::string* reason) {
  *slot = -1;
  if (place->kind == OutputKind::refused) {
    *reason = place->reason;
    errno = 0;
    return -1;
  }
  if (place->kind == OutputKind::replaced) {
    return create_partial(partials, place->where, map, map && !place->exists, slot, reason);
  }
  // Outside the guard: a FIFO's open waits for its reader, and an interrupt
  // must not wait for it.
  const int descriptor = open_through(path);
  if (descriptor < 0) {
    const int error = errno;
    *reason = error == EINVAL ? "It changed while it was opened" : std::strerror(error);
    errno = error;
  }
  return descriptor;
}

namespace {

// An unnamed file for `slot`, while the budget lasts; -1 if none is had.
int create_unnamed_file(PartialFiles* partials, int slot, const std::string& target) {
  {
    std::lock_guard<std::mutex> list(partials->list_lock);
    if (partials->unnamed_open >= partials->unnamed_most) return -1;
    ++partials->unnamed_open;
  }
  const int descriptor = create_unnamed(target);
  std::lock_guard<std::mutex> list(partials->list_lock);
  if (descriptor < 0) {
    --partials->unnamed_open;
    return -1;
  }
  PartialFile& file = partials->files[static_cast<std::size_t>(slot)];
  // Nothing for an interrupt to remove.
  if (slot < plain_slot_count) partials->plain.in_use[slot].store(false, std::memory_order_release);
  file.path.clear();
  file.unnamed = true;
  file.descriptor = descriptor;
  return descriptor;
}

int create_partial_file(PartialFiles* partials, const std::string& target, bool map,
                        bool unnamed_if_new, int* slot, std::string* reason) {
  std::shared_lock<std::shared_mutex> hold(partials->guard);
  // Registered before it exists, so that no interrupt can come between the
  // file's creation and its registration.
  *slot = take_slot(partials, target);
  if (*slot < 0) {
    errno = ENOMEM;
    return -1;
  }
  if (unnamed_if_new) {
    // Where the system refuses one, the file gets its partial name.
    const int descriptor = create_unnamed_file(partials, *slot, target);
    if (descriptor >= 0) return descriptor;
  }
  // One creation at a time, so that a file found at a partial's name is
  // either one of this run's, already known by its identity, or not.
  std::lock_guard<std::mutex> creating(partials->creation_lock);
  std::string path = slot_path(partials, *slot);
  int descriptor = -1;
  for (unsigned n = 1;; ++n) {
    descriptor = create_exclusively(path.c_str());
    if (descriptor >= 0 || errno != EEXIST) break;
    std::uint64_t device = 0, inode = 0;
    const bool regular = path_identity(path.c_str(), &device, &inode);
    // Another map of this run that leads to the same file, not yet moved
    // over it, or another run's map in a shared folder: this one is told
    // apart by a number.
    if (regular && (map || in_flight(partials, device, inode))) {
      path = target + "." + std::to_string(n) + partial_suffix;
      rename_slot(partials, *slot, path);
      continue;
    }
    // No run makes anything but regular files there, and a view's partial
    // name is its own: what is there is a killed run's, or in the way.
    if (system_unlink(path.c_str()) != 0 && errno != ENOENT) {
      const int error = errno;
      free_slot(partials, *slot);
      *reason = path + " is in the way: " + std::strerror(error);
      return -1;
    }
    descriptor = create_exclusively(path.c_str());
    break;
  }
  if (descriptor < 0) {
    const int error = errno;
    free_slot(partials, *slot);
    *reason = std::strerror(error);
    errno = error;
    return -1;
  }
  identify_slot(partials, *slot, descriptor);
  copy_permissions(target.c_str(), descriptor);
  return descriptor;
}

}  // namespace

namespace {

// Names the unnamed file of `slot` at its target, sets `named` once it is
// there, and closes it. Where a file appeared at the target after it was
// made (another map of this run that leads there, committed first), it is
// named at a partial name instead and registered under it, for the caller
// to move over the target as any other partial file. False with `reason`
// set if it could not be named or closed. The caller holds `guard` and the
// creation lock.
bool name_unnamed_slot(PartialFiles* partials, int slot, const PartialFile& file,
                       std::string* reason, bool* named) {
  *named = name_unnamed(file.descriptor, file.target.c_str());
  bool ok = *named;
  if (!ok && errno == EEXIST) {
    // Leftovers went at the start: a file at a partial name is in flight.
    std::string path = file.target + partial_suffix;
    for (unsigned n = 1; !(ok = name_unnamed(file.descriptor, path.c_str())) && errno == EEXIST;
         ++n) {
      path = file.target + "." + std::to_string(n) + partial_suffix;
    }
    if (ok) {
      std::uint64_t device = 0, inode = 0;
      const bool known = descriptor_identity(file.descriptor, &device, &inode);
      std::lock_guard<std::mutex> list(partials->list_lock);
      PartialFile& renamed = partials->files[static_cast<std::size_t>(slot)];
      set_plain_path(partials, slot, path);
      renamed.path = path;
      renamed.unnamed = false;
      --partials->unnamed_open;
      set_identity(&renamed, known, device, inode);
    }
  }
  if (!ok) *reason = std::strerror(errno);
  {
    std::lock_guard<std::mutex> list(partials->list_lock);
    partials->files[static_cast<std::size_t>(slot)].descriptor = -1;
  }
  if (!close_descriptor(file.descriptor) && ok) {
    ok = false;
    *reason = std::strerror(errno);
  }
  return ok;
}

// What a move of a set did, so that it can be undone until the whole set
// is in place.
struct Moved {
  int slot;
  bool kept_old;  // the old file is at the slot's partial name
  bool fresh;     // nothing was at the target: undone by removing it
};

// The caller holds `guard`. With `moved`, the move is one of a set: the
// slot stays registered, and the old file is kept under the partial's name
// (where the system cannot exchange names, by way of a link), for
// settle_moved or undo_moved. Else the slot is done with here.
bool move_partial(PartialFiles* partials, int slot, std::string* reason, bool remove_old_later,
                  Moved* moved) {
  PartialFile file = slot_file(partials, slot);
  bool exchanged = false;
  bool ok = false;
  if (moved != nullptr) *moved = Moved{slot, false, false};
  {
    // A creation never sees the name between the move and the new identity
    // of what it now holds (the replaced file, still in flight) or its
    // removal.
    std::lock_guard<std::mutex> creating(partials->creation_lock);
    if (file.unnamed) {
      bool named = false;
      ok = name_unnamed_slot(partials, slot, file, reason, &named);
      if (!ok) {
        // Named but not closed: what the system holds of it may not be whole.
        const std::string path = named ? file.target : slot_path(partials, slot);
        if (!path.empty()) discard_file(path.c_str());
      }
      if (named && ok && moved != nullptr) {
        moved->fresh = true;
        return true;
      }
      if (named || !ok) {
        free_slot(partials, slot);
        return ok;
      }
      file = slot_file(partials, slot);
    }
    // The aside name is one of the registry's, numbered 0: no file in
    // flight has it.
    const std::string aside = file.target + ".0" + partial_suffix;
    ok = replace_file(file.path.c_str(), file.target.c_str(),
                      moved != nullptr ? aside.c_str() : nullptr, reason, &exchanged);
    if (ok && moved != nullptr) {
      moved->kept_old = exchanged;
      moved->fresh = !exchanged;
      return true;
    }
    if (exchanged && remove_old_later) {
      std::uint64_t device = 0, inode = 0;
      const bool known = path_identity(file.path.c_str(), &device, &inode);
      std::lock_guard<std::mutex> list(partials->list_lock);
      PartialFile& replaced = partials->files[static_cast<std::size_t>(slot)];
      replaced.doomed = true;
      set_identity(&replaced, known, device, inode);
      return true;
    }
    if (!ok || exchanged) discard_file(file.path.c_str());
  }
  free_slot(partials, slot);
  return ok;
}

// A set is in place: the old file a move kept goes, at once or later.
void settle_moved(PartialFiles* partials, const Moved& moved, bool remove_old_later) {
  const PartialFile file = slot_file(partials, moved.slot);
  if (moved.kept_old && remove_old_later) {
    std::uint64_t device = 0, inode = 0;
    const bool known = path_identity(file.path.c_str(), &device, &inode);
    std::lock_guard<std::mutex> list(partials->list_lock);
    PartialFile& replaced = partials->files[static_cast<std::size_t>(moved.slot)];
    replaced.doomed = true;
    set_identity(&replaced, known, device, inode);
    return;
  }
  if (moved.kept_old) discard_file(file.path.c_str());
  free_slot(partials, moved.slot);
}

// A later move of the set failed: the target gets back what it held, the
// old file or nothing, and the new one goes.
void undo_moved(PartialFiles* partials, const Moved& moved) {
  const PartialFile file = slot_file(partials, moved.slot);
  if (moved.kept_old) {
    std::string ignored;
    bool exchanged = false;
    if (replace_file(file.path.c_str(), file.target.c_str(), nullptr, &ignored, &exchanged) &&
        exchanged) {
      discard_file(file.path.c_str());
    }
  } else if (moved.fresh) {
    discard_file(file.target.c_str());
  }
  free_slot(partials, moved.slot);
}

}  // namespace

bool commit_partial(PartialFiles* partials, int slot, std::string* reason, bool remove_old_later) {
  std::shared_lock<std::shared_mutex> hold(partials->guard);
  return move_partial(partials, slot, reason, remove_old_later, nullptr);
}

bool commit_partial_set(PartialFiles* partials, const int* slots, int count, std::string* reason,
                        int* failed, bool remove_old_later) {
  std::shared_lock<std::shared_mutex> hold(partials->guard);
  std::vector<Moved> moved(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (move_partial(partials, slots[i], reason, false, &moved[static_cast<std::size_t>(i)])) {
      continue;
    }
    *failed = i;
    // Back in the opposite order: two moves over one file (map paths linked
    // to it) come undone as they were done.
    for (int done = i; done-- > 0;) undo_moved(partials, moved[static_cast<std::size_t>(done)]);
    for (int later = i + 1; later < count; ++later) {
      std::lock_guard<std::mutex> list(partials->list_lock);
      drop_file(&partials->files[static_cast<std::size_t>(slots[later])]);
      release_slot(partials, static_cast<std::size_t>(slots[later]));
    }
    return false;
  }
  for (const Moved& each : moved) settle_moved(partials, each, remove_old_later);
  return true;
}

void remove_leftovers(const char* directory, bool (*ours)(const std::string& target_name)) {
  namespace fs = std::filesystem;
  const std::size_t length = std::strlen(partial_suffix);
  std::error_code error;
  for (fs::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.size() <= length || name.compare(name.size() - length, length, partial_suffix) != 0) {
      continue;
    }
    std::string target = name.substr(0, name.size() - length);
    if (!ours(target)) {
      // "TARGET.N": the second partial file in flight of one target.
      const std::size_t dot = target.rfind('.');
      const bool numbered = dot != std::string::npos && dot + 1 < target.size() &&
                            target.find_first_not_of("0123456789", dot + 1) == std::string::npos;
      if (!numbered || !ours(target.substr(0, dot))) continue;
    }
    std::error_code kind;
    if (entry->symlink_status(kind).type() == fs::file_type::regular) {
      discard_file(entry->path().string().c_str());
    }
  }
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
