#include "run/commit.h"

#include <cerrno>
#include <cstdio>

#include "common/messages.h"

Status print_progress(const TileRun* run, std::uint64_t sequence) {
  TileNames names;
  name_tile(sequence, run->last_second, &names);
  errno = 0;
  if (std::printf("Processing %s\n", names.name) >= 0) return success();
  return failure(output_failure(errno), errno);
}

Status commit_tile(TileRun* run, std::uint64_t sequence, TileOutcome* outcome,
                   ViewFiles* view_files, bool remove_old_later, bool* views_failed) {
  *views_failed = false;
  if (outcome->texture_failed) return failure(outcome->message);
  const TileNames& names = outcome->names;
  for (int map = 0; run->write_maps && map < outcome->complete; ++map) {
    if (outcome->slot[map] < 0) continue;  // written in place already
    std::string reason;
    if (!commit_partial(run->partials, outcome->slot[map], &reason, remove_old_later)) {
      return failure(write_failure(names.maps[map], reason.c_str()));
    }
  }
  if (outcome->complete < map_count) return failure(outcome->message);
  const Status status =
      add_tile_views(view_files, run->views, sequence, names.name, &outcome->views);
  *views_failed = status.failed;
  return status;
}
