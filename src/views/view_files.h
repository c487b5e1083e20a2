// The files of the views: each is written to its partial file and moved
// into place by the same atomic write path as the maps, only when the run
// reaches its end, so a failing or interrupted run leaves an old one as it
// was. Each is created before any tile is read, so a path that cannot be
// created fails the run at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classify/class_table.h"
#include "common/status.h"
#include "platform/partials.h"
#include "views/views.h"

struct ViewFile {
  const char* path;  // null: not asked for
  int descriptor;
  int slot;
};

struct ViewFiles {
  ViewFile overview, census, colours;
  std::string census_text;  // lines not yet written out
  TileCensus census_total;
  std::vector<std::uint64_t> colour_pixels;  // [cell], of the tiles committed
};

// Creates the partial file of every view asked for (a null path is none).
Status create_view_files(PartialFiles* partials, const char* overview, const char* census,
                         const char* colours, ViewFiles* files);

// Adds tile `sequence`, the next in run order: its census line and its
// colours; and, when it is the last of its grid row, that row's band of the
// overview, which is then final.
Status add_tile_views(ViewFiles* files, const RunViews* run, std::uint64_t sequence,
                      const char* tile, const TileViews* views);

// Closes what is still open, for a run that fails: on Windows an open file
// cannot be removed.
void abandon_view_files(ViewFiles* files);

// Writes what is left of each view, closes and moves each into place:
// the overview's header, the census's total, the colours of the grid.
Status finish_view_files(PartialFiles* partials, ViewFiles* files, const RunViews* views,
                         const ClassTable* class_table);
