/*
 * Keeps a slot's output nameless until it is committed, changing the slot and the `unnamed_open`
 * count under the list lock but making the system calls outside it.
 */
#include "platform/partials_unnamed.h"

#include <cerrno>
#include <cstring>

#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/partials_slots.h"
#include "platform/unnamed_files.h"

int create_unnamed_file(PartialFiles* partials, int slot, const std::string& target) {
  {
    std::lock_guard<std::mutex> list(partials->list_lock);
    if (partials->unnamed_open >= partials->unnamed_most) return -1;
    // Counted before the file is made, so two threads cannot both take the last place.
    ++partials->unnamed_open;
  }
  const int descriptor = create_unnamed(target);
  std::lock_guard<std::mutex> list(partials->list_lock);
  if (descriptor < 0) {
    --partials->unnamed_open;
    // The slot keeps its partial path, so the caller can still make a named file in it.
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

bool name_unnamed_slot(PartialFiles* partials, int slot, const PartialFile& file,
                       std::string* reason, bool* named) {
  *named = name_unnamed(file.descriptor, file.target.c_str());
  bool ok = *named;
  if (!ok && errno == EEXIST) {
    // A file at a partial name may be another live run's, or a leftover
    // that only a run alone in the folder may remove: a free name is taken.
    std::string path = file.target + partial_suffix;
    // For target `a`: `a.partial`, then `a.1.partial`, `a.2.partial`; an error other than EEXIST
    // ends the search.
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
      // release_slot counts off only slots still marked unnamed, so this one is counted off here.
      --partials->unnamed_open;
      set_identity(&renamed, known, device, inode);
    }
  }
  if (!ok) *reason = std::strerror(errno);
  {
    std::lock_guard<std::mutex> list(partials->list_lock);
    partials->files[static_cast<std::size_t>(slot)].descriptor = -1;
  }
  // `file` must be a copy, as slot_file gives: the list's own descriptor is already -1.
  if (!close_descriptor(file.descriptor) && ok) {
    // `named` can stay true here, with the file at its target.
    ok = false;
    *reason = std::strerror(errno);
  }
  return ok;
}
