// What the views of a run hold: the overview's geometry, what all threads
// share, what one tile adds up to, and each worker's counters. The views'
// functions are in views.h (the seam), overview.h, census.h and
// view_files.h.
#pragma once

#include <cstdint>
#include <vector>

#include "classify/class_table.h"
#include "classify/scoped_tables.h"
#include "common/tile_name.h"
#include "paint/chunk_paint.h"

// The five kinds of class a view tells apart (paint_table.h): b, s, f, w,
// and any other class (a default class outside 1 to 4), in the order ties
// go.

// The overview's geometry: every cell of the grid is `cell_width` ×
// `cell_height` pixels, a tile's pixels reduced by `factor` in both
// directions; the picture is a bottom-up 24-bit BMP file. A grid row's
// cells make one band of whole rows of it; the pictures hold `band_slots`
// bands at once, grid row r's in slot r % band_slots, each written out as
// its row is done (all of them, where a picture is written in place, at
// the end).
struct OverviewLayout {
  std::uint32_t factor, cell_width, cell_height, columns, rows;
  std::uint64_t width, height, row_size, file_size;
  std::uint32_t band_slots;
  std::uint64_t band_size;
};

// Counting a pixel must not be a store that the next pixel's count waits
// for (neighbouring pixels mostly share a kind): up to packed_most pixels
// are counted in one word of six ten-bit fields, one per kind and one for
// the unclaimed, with one add each, then added to the counters.
constexpr int packed_bits = 10;
constexpr std::uint32_t packed_most = (1u << packed_bits) - 1;

inline std::uint32_t packed_field(std::uint64_t packed, int field) {
  return static_cast<std::uint32_t>(packed >> (packed_bits * field)) & packed_most;
}

// What all threads share: read-only during the tile phase, except the
// pictures (the overview's and the mosaic's bands in flight), in which each
// tile writes its own cell alone.
struct RunViews {
  bool overview, census, colours, mosaic;
  // Per cell: the kind of its class (bits 0-2) and whether no sample
  // claimed it (bit 3), as view_kind_of gives them, and whether several
  // samples hold pixels in it (bit 4).
  std::uint8_t kind[cell_count];
  // Where claims are scoped (null without): which table each tile has, and
  // the kinds of every table past 0, [(t - 1) * cell_count + cell].
  const ScopedTables* scopes;
  std::vector<std::uint8_t> scoped_kind;
  // Per value of view_kind_of: one pixel of it, packed.
  std::uint64_t packed_one[16];
  // Per class byte (paint_table.h: below 64): one pixel of its kind,
  // packed, the unclaimed left out, as the overview counts it.
  std::uint64_t packed_of_class[64];
  KernelSet kernels;  // the painting table's, for the views' own loops
  TileGrid grid;
  std::uint32_t first_row, end_row;  // the grid rows the run covers
  // The size of the tile that fixed the layout.
  std::uint32_t first_width, first_height;
  OverviewLayout layout;
  std::uint8_t* picture;         // the overview's bands in their slots
  std::uint8_t* mosaic_picture;  // the mosaic's, of the same layout
};

// What one tile's pixels add up to.
struct TileCensus {
  std::uint32_t width, height;
  std::uint64_t kinds[kind_count];
  std::uint64_t unclaimed;
  std::uint64_t contested;
};

// How many pixels of one tile fall in one cell of the class table.
struct CellCount {
  std::uint32_t cell;
  std::uint32_t pixels;
};

// Counts of the grid's colours (by cell) or of its scoped claims (by their
// rank): the pixels of the tiles in, and the tile that holds the most of
// them, its place in run order, with that tile's pixels.
struct ColourCounts {
  std::vector<std::uint64_t> pixels, best_tile;
  std::vector<std::uint32_t> best_pixels;
};

// A count `at` of tile `tile` added: the best tile is the one of most
// pixels, the earlier in run order of two that hold as many. Tiles come in
// run order, and parts in row order, so a later one must hold more.
inline void keep_best_tile(ColourCounts* counts, std::size_t at, std::uint32_t pixels,
                           std::uint64_t tile) {
  if (pixels > counts->best_pixels[at]) {
    counts->best_pixels[at] = pixels;
    counts->best_tile[at] = tile;
  }
}

// What a tile's views hand to the committer: its census, and its colour
// counts for the cells it has pixels in (kept in a tile's outcome, so that
// a tile made ahead and never committed counts for nothing).
struct TileViews {
  TileCensus census;
  std::vector<CellCount> colours;
};

// A worker's views: the cells that painting hands on, the counters of the
// overview's band of reduced pixels being summed, the census and the colour
// counts of the tile being made.
struct WorkerViews {
  const RunViews* run;
  std::uint32_t cells[cells_per_slice];
  std::uint8_t classes[cells_per_slice];
  // The tile being made, and the kinds of its table's cells.
  std::uint32_t tile_row, tile_column, tile_width, tile_height;
  const std::uint8_t* kind;
  // Counts per reduced pixel of the band of block row `band_block`, per
  // kind: band[u * kind_count + kind].
  std::vector<std::uint32_t> band;
  // The same packed, one word per reduced pixel, where a block's pixels fit.
  std::vector<std::uint64_t> packed_band;
  // One row of the tile's cell, drawn before it goes to the picture.
  std::vector<std::uint8_t> picture_row;
  std::int64_t band_block;  // -1 when nothing is summed yet
  // The mosaic's band of block row `mosaic_block`: per reduced pixel the
  // sums of blue, green and red, [3 u + channel]; or, where a block's rows
  // fit 16 bits (factors up to 257), per byte of a row the sum of its rows,
  // [x * mosaic_step + byte], added a row at a time.
  std::vector<std::uint64_t> mosaic_sums;
  std::vector<std::uint16_t> mosaic_columns;
  std::uint32_t mosaic_step;
  std::int64_t mosaic_block;
  TileCensus census;
  // The tile being made's pixels per cell, in two halves that take
  // alternate pixels: [cell] and [cell_count + cell].
  std::vector<std::uint32_t> colour_pixels;
  // A tile's views were begun and not ended: the tile was given up part-way
  // and its counts are still in the counters above.
  bool begun;
};
