// Making a partial file, or opening an output written in place.
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/output_places.h"
#include "platform/partials.h"
#include "platform/partials_slots.h"
#include "platform/partials_unnamed.h"
#include "platform/system_calls.h"
#include "platform/unnamed_files.h"

namespace {

// A view's partial file that another live run holds: this run gives up the
// name, and says whose it is.
int refuse_held(PartialFiles* partials, int slot, int descriptor, const std::string& path,
                std::string* reason) {
  close_descriptor(descriptor);
  free_slot(partials, slot);
  *reason = path + " is being written by another run";
  errno = EBUSY;
  return -1;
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
    // A view's partial file is held by the run that writes it: one that no
    // live run holds is a killed run's, and is written again here.
    if (regular) {
      const int found = open_existing_partial(path.c_str());
      if (found >= 0) {
        std::uint64_t found_device = 0, found_inode = 0;
        if (!hold_partial(found)) return refuse_held(partials, *slot, found, path, reason);
        if (descriptor_identity(found, &found_device, &found_inode) && found_device == device &&
            found_inode == inode && truncate_descriptor(found)) {
          descriptor = found;
          break;
        }
        close_descriptor(found);
      }
    }
    // No run makes anything but regular files there: anything else is in
    // the way.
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
  // Another run that found the name taken a moment ago may hold it first.
  if (!map && !hold_partial(descriptor)) {
    return refuse_held(partials, *slot, descriptor, path, reason);
  }
  identify_slot(partials, *slot, descriptor);
  copy_permissions(target.c_str(), descriptor);
  return descriptor;
}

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
