// Moving partial files over their targets, alone or as a set that is
// undone when one of it cannot be moved.
#include <vector>

#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/partials.h"
#include "platform/partials_slots.h"
#include "platform/partials_unnamed.h"

namespace {

// What a move of a set did, so that it can be undone until the whole set
// is in place.
struct Moved {
  int slot;
  bool kept_old;  // the old file is at the slot's partial name
  bool fresh;     // nothing was at the target: undone by removing it
};

// The caller holds `guard`. The move is one of a set: the slot stays
// registered, and the old file is kept under the partial's name (where the
// system cannot exchange names, by way of a link or a copy), for
// settle_moved or undo_moved. A move that fails removes its file and frees
// its slot.
bool move_partial(PartialFiles* partials, int slot, std::string* reason, Moved* moved) {
  PartialFile file = slot_file(partials, slot);
  *moved = Moved{slot, false, false};
  {
    // A creation never sees the name between the move and the new identity
    // of what it now holds (the replaced file, still in flight) or its
    // removal.
    std::lock_guard<std::mutex> creating(partials->creation_lock);
    if (file.unnamed) {
      bool named = false;
      if (!name_unnamed_slot(partials, slot, file, reason, &named)) {
        // Named but not closed: what the system holds of it may not be whole.
        const std::string path = named ? file.target : slot_path(partials, slot);
        if (!path.empty()) discard_file(path.c_str());
        free_slot(partials, slot);
        return false;
      }
      if (named) {
        moved->fresh = true;
        return true;
      }
      file = slot_file(partials, slot);
    }
    // The aside name is one of the registry's, numbered 0: no file in
    // flight has it.
    const std::string aside = file.target + ".0" + partial_suffix;
    bool exchanged = false;
    if (replace_file(file.path.c_str(), file.target.c_str(), aside.c_str(), reason, &exchanged)) {
      moved->kept_old = exchanged;
      moved->fresh = !exchanged;
      return true;
    }
    discard_file(file.path.c_str());
  }
  free_slot(partials, slot);
  return false;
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

bool commit_partial_set(PartialFiles* partials, const int* slots, int count, std::string* reason,
                        int* failed, bool remove_old_later) {
  std::shared_lock<std::shared_mutex> hold(partials->guard);
  std::vector<Moved> moved(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (move_partial(partials, slots[i], reason, &moved[static_cast<std::size_t>(i)])) {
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
