// What only the thread that owns the output does with a made tile, in tile
// order: print its progress line, move its maps into place and add it to the
// views' files.
#pragma once

#include <cstdint>

#include "common/status.h"
#include "outputs/view_files.h"
#include "run/make_tile.h"

// The progress line of tile `sequence`; fails if standard output does.
Status print_progress(const TileRunState* run, std::uint64_t sequence);

// Moves tile `sequence`'s maps into place as one set, then adds it to the
// views; where a move fails, the set is undone and, under --keep-going, the
// tile skipped with that failure. Fails, with the message the run
// reports, if the tile failed, or with the system's error number if writing
// out the views did (`views_failed` set; what was due stays due, see
// write_due_views). Replaced old maps are removed at once or, with
// `remove_old_later`, left for the workers.
Status commit_tile(TileRunState* run, std::uint64_t sequence, TileOutcome* outcome,
                   ViewFiles* view_files, bool remove_old_later, bool* views_failed);
