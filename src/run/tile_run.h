// The tile phase: for every tile of the index range, read its texture and
// write its b forest map, s forest map and thermal map, and let the views
// the run asked for observe it.
#pragma once

#include <cstdint>

#include "classify/class_table.h"
#include "classify/scoped_tables.h"
#include "common/status.h"
#include "common/tile_name.h"
#include "outputs/view_files.h"
#include "platform/files.h"
#include "platform/partials.h"
#include "run/coverage.h"

// What the tile phase is asked to do: the grid and the tiles of it, how,
// and with what. The state it keeps while it runs is its own
// (TileRunState, make_tile.h).
struct TileRequest {
  TileGrid grid;    // bounds at most INT32_MAX
  TileRange range;  // the rows and tiles the run covers (coverage.h)
  unsigned jobs;    // 1: all on the calling thread
  bool write_maps;
  std::uint32_t overview_size;
  const StandardStreams* streams;        // what the standard streams are, for the outputs
  bool keep_going;                       // skip a tile that fails on its own
  const ScopedTables* scopes = nullptr;  // null: no claim is scoped
};

// Every run, whatever `jobs`, prints, writes and reports exactly the same.
// Fails with the message of the first tile, in tile order, whose texture
// cannot be read or whose map cannot be written, or of standard output;
// the partial files are then still registered in `partials`, for the
// caller to remove. `view_files` holds the views' created files.
// With `keep_going`, a tile's own failure skips it: `skipped` tells how
// many were.
Status run_tiles(const ClassTable* class_table, const TileRequest* request, PartialFiles* partials,
                 ViewFiles* view_files, std::uint64_t* skipped);
