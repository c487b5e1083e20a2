// Which tiles of the grid a run covers: every row of first indices, or those
// that --rows or --part name. Decided here once; the rest of the run asks.
#pragma once

#include <cstdint>

#include "common/status.h"
#include "common/tile_name.h"

// Rows [first_row, end_row) of first indices, and their tiles [first, end)
// in run order (contiguous: a row's tiles follow one another).
struct TileRange {
  std::uint32_t first_row, end_row;
  std::uint64_t first, end;
  bool some_rows;  // --rows or --part: rows other runs may cover beside this one
};

// The tiles of rows A to B (`rows`, "A-B", both inclusive, within the grid),
// or of part K of N (`part`, "K/N", K from 0): N contiguous ranges of rows
// whose sizes differ by at most one, a part of no row covering nothing; the
// whole grid where both are null. Fails with the line that says what is
// wrong with the value.
Status cover_tiles(const char* rows, const char* part, const TileGrid* grid, TileRange* range);

// The range of the whole grid.
TileRange whole_grid(const TileGrid* grid);
