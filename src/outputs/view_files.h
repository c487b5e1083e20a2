// The files of the views: each is written to its partial file and moved
// into place by the same atomic write path as the maps, only when the run
// reaches its end, so a failing or interrupted run leaves an old one as it
// was. Each is created before any tile is read, so a path that cannot be
// created fails the run at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classify/areas.h"
#include "classify/claims.h"
#include "classify/class_table.h"
#include "classify/scoped_tables.h"
#include "common/status.h"
#include "page/report.h"
#include "parts/part_file.h"
#include "platform/partials.h"
#include "views/views.h"

struct ViewFile {
  const char* path = nullptr;  // null: not asked for
  int descriptor = -1;         // its partial file's, the device's or FIFO's, or 1 or 2
  int slot = -1;               // -1: written in place at the end, after the progress lines
};

// Which views a run counts: those asked for, and all four for a part's
// file or a report page, which carry every view. Decided once, where the
// views' files are made.
struct CountedViews {
  bool overview, mosaic, census, colours;
};

struct ViewFiles {
  ViewFile overview, mosaic, census, colours;
  // --checks: the check areas' scores, counted once every tile is in.
  ViewFile checks;
  const std::vector<Area>* areas = nullptr;
  std::string areas_name;  // the areas file's, for a refusal; empty: none given
  // A merge's check counts, added from the parts: no tile is read for them.
  std::vector<CheckCounts> merged_checks;
  bool checks_merged = false;
  std::vector<std::uint64_t> skipped_tiles;  // in run order
  std::uint64_t first_tile = 0, end_tile = 0;
  // --part-views: what merging needs of the run's rows, instead of the
  // views; all four are then counted. What is counted, for either.
  ViewFile part;
  // --report: one page of the run, which counts every view too, and what
  // it gathers of each tile.
  ViewFile report;
  ReportGathered page;
  CountedViews counted;
  PartGathered part_rows;
  std::string census_text;  // lines not yet written out
  TileCensus census_total;
  ColourCounts colour_counts;  // [cell], of the tiles committed
  // The run's claims; where some are scoped (else null) its tables, and
  // the counts of the scoped claims by their rank among them, each one's
  // pixels where it decides its cell (census.h).
  const std::vector<Claim>* claims = nullptr;
  const ScopedTables* scopes = nullptr;
  ColourCounts scoped_counts;
  TileGrid grid;                 // of the run, to name a tile
  std::uint64_t census_written;  // bytes of the census's partial file out
  std::int64_t band_due;         // the grid row whose band of the overview is yet to go out, or -1
};

// A view asked for: its path (null: none) and where it leads, as
// locate_output found it once.
struct ViewRequest {
  const char* path;
  OutputPlace place;
};
struct ViewRequests {
  ViewRequest overview, mosaic, census, colours, part, report, checks;
};

// Creates the partial file of every view asked for, for a run of `tiles`
// tiles (a report shares its colour counts among them). A view that leads to a
// character device or a FIFO is opened to be written in place, and one that
// is the very file standard output or error writes goes to that stream,
// after the progress lines; anything else that is not a regular file is
// refused.
Status create_view_files(PartialFiles* partials, const ViewRequests* requests, const TileGrid* grid,
                         std::uint64_t tiles, ViewFiles* files);

// Adds tile `sequence`, the next in run order: its census line and its
// colours; and, when it is the last of its grid row, that row's band of the
// overview, which is then final. Then writes out what is due, as
// write_due_views.
Status add_tile_views(ViewFiles* files, const RunViews* run, std::uint64_t sequence,
                      const char* tile, const TileViews* views);

// Adds tile `sequence`, skipped: its census line of empty fields, nothing
// to the totals and the colours, its cells padding. Then writes out what is
// due, as write_due_views.
Status add_skipped_tile(ViewFiles* files, const RunViews* run, std::uint64_t sequence,
                        const char* tile);

// Writes out what is due of the views in the tile phase: the band of a
// finished grid row, a piece of census lines. A failure, with the system's
// error number, leaves it due: called again, it writes the same bytes to
// the same places.
Status write_due_views(ViewFiles* files, const RunViews* run);

// Closes what is still open, for a run that fails: on Windows an open file
// cannot be removed.
void abandon_view_files(PartialFiles* partials, ViewFiles* files);

// Writes what is left of each view and closes it; writes standard output
// out; writes the views that go in place; then moves the others into place
// as one set, with interrupts held off, so that a run ends with every old
// view or every new one.
Status finish_view_files(PartialFiles* partials, ViewFiles* files, const RunViews* views,
                         const ClassTable* class_table);
