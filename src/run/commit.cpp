#include "run/commit.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/messages.h"

Status print_progress(const TileRunState* run, std::uint64_t sequence) {
  TileNames names;
  name_tile(&run->grid, sequence, &names);
  errno = 0;
  if (std::printf("Processing %s\n", names.name) >= 0) return success();
  return failure(output_failure(errno), errno);
}

namespace {

// The maps of a tile that failed are not put in place: its old maps stand.
void discard_made_maps(TileRunState* run, TileOutcome* outcome) {
  for (int map = 0; run->write_maps && !outcome->texture_failed && map < outcome->complete; ++map) {
    if (outcome->slot[map] >= 0) discard_partial(run->partials, outcome->slot[map]);
    outcome->slot[map] = -1;
  }
  outcome->complete = 0;
}

// A tile's own failure under --keep-going: none of its maps is put in
// place, its line goes to standard error after the progress lines, and the
// views show it as skipped.
Status skip_tile(TileRunState* run, std::uint64_t sequence, TileOutcome* outcome,
                 ViewFiles* view_files, bool* views_failed) {
  discard_made_maps(run, outcome);
  errno = 0;
  if (std::fflush(stdout) != 0) return failure(output_failure(errno), errno);
  report_line(skipped_tile(outcome->names.name, outcome->message).c_str());
  ++run->skipped;
  const Status status = add_skipped_tile(view_files, run->views, sequence, outcome->names.name);
  *views_failed = status.failed;
  return status;
}

}  // namespace

Status commit_tile(TileRunState* run, std::uint64_t sequence, TileOutcome* outcome,
                   ViewFiles* view_files, bool remove_old_later, bool* views_failed) {
  *views_failed = false;
  if (run->keep_going && (outcome->texture_failed || outcome->complete < map_count)) {
    return skip_tile(run, sequence, outcome, view_files, views_failed);
  }
  if (outcome->texture_failed) return failure(outcome->message);
  // A tile is one set in every failure: where a later map could not be
  // made, the earlier ones are not put in place either.
  if (run->write_maps && outcome->complete < map_count) {
    discard_made_maps(run, outcome);
    return failure(outcome->message);
  }
  const TileNames& names = outcome->names;
  // The tile's maps go in as a set: where one cannot be moved into place,
  // the ones before it are put back, and the tile's old maps stand.
  int slots[map_count], maps[map_count], count = 0;
  for (int map = 0; run->write_maps && map < outcome->complete; ++map) {
    if (outcome->slot[map] < 0) continue;  // written in place already
    slots[count] = outcome->slot[map];
    maps[count++] = map;
  }
  std::string reason;
  int failed = 0;
  if (count > 0 &&
      !commit_partial_set(run->partials, slots, count, &reason, &failed, remove_old_later)) {
    for (int map = 0; map < map_count; ++map) outcome->slot[map] = -1;
    outcome->message = write_failure(names.maps[maps[failed]], reason.c_str());
    if (run->keep_going) {
      outcome->complete = 0;  // nothing of it is left to discard
      return skip_tile(run, sequence, outcome, view_files, views_failed);
    }
    return failure(outcome->message);
  }
  const Status status =
      add_tile_views(view_files, run->views, sequence, names.name, &outcome->views);
  *views_failed = status.failed;
  return status;
}
