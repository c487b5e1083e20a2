// A part's file: what merging needs of the rows one run of a grid in parts
// made (their census lines and totals, their colour counts, their bands of
// the overview and the mosaic, their skipped tiles), so that the views of
// the whole grid can be had without reading a texture again.
//
// The format, version 1 (2 where claims are scoped, 3 with an areas file), every number
// little-endian:
//   "TILEPART" (8 bytes), the version (4), the fingerprint of everything
//   that decides the views (8); the grid: its last first and second index
//   and its digits (4 each); the part's rows, first and end (4 each); the
//   largest side of the pictures (4); the size of the tile that fixes their
//   layout, width and height (4 each); the tiles skipped (8); the census
//   totals b, s, f, w, other, unclaimed, contested (8 each); the census
//   lines' length (8) and bytes; the number of colour cells (4) and each
//   one's index, pixels, best tile and that tile's pixels (4, 8, 8, 4); in
//   version 2, a run with scoped claims: the number of scoped claims (4) and
//   each one's pixels where it decides its cell, best tile and that tile's
//   pixels (8, 8, 4), in their order among the scoped claims (what the
//   fingerprint holds of them; claims for the whole grid may stand anywhere
//   between them); in version 3, a run given an areas file: that section
//   (its count 0 where no claim is scoped), then the number of areas (4) and
//   each one's check counts: whether its tile is of the part's rows and was
//   made (1), its pixels by the kind the maps give them, b, s, f, w, other
//   (8 each); the overview's bands of the rows, then the mosaic's, each as
//   its file holds it; "TILEEND." (8 bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classify/areas.h"
#include "common/status.h"
#include "common/tile_name.h"
#include "views/view_state.h"

constexpr std::uint32_t part_file_version = 1;
constexpr std::uint32_t scoped_part_file_version = 2;
constexpr std::uint32_t areas_part_file_version = 3;

// What a part's file gathers as the run goes: each finished grid row's
// band of the overview and of the mosaic, in row order, the tiles skipped,
// and what it says of the run it is of.
struct PartGathered {
  std::vector<std::uint8_t> bands[2];
  std::uint64_t skipped;
  std::uint64_t fingerprint;
  std::uint32_t overview_size;
};

// What a part's file is made of, once every tile of its rows is in.
struct PartContents {
  const PartGathered* gathered;
  const TileGrid* grid;
  const RunViews* views;  // its rows and the size of the tile that fixes the layout
  const std::string* census_lines;
  const TileCensus* census_total;
  const ColourCounts* colours;
  const ColourCounts* scoped;              // null where no claim is scoped
  const std::vector<CheckCounts>* checks;  // null where the run has no areas file
};

struct PartColour {
  std::uint32_t cell;
  std::uint64_t pixels, best_tile;
  std::uint32_t best_pixels;
};

struct PartData {
  std::uint32_t version;
  std::uint64_t fingerprint;
  TileGrid grid;
  std::uint32_t first_row, end_row, overview_size, first_width, first_height;
  std::uint64_t skipped;
  TileCensus total;
  std::string census_lines;
  std::vector<PartColour> colours;
  std::vector<PartColour> claims;      // version 2: per scoped claim, `cell` unused
  std::vector<CheckCounts> checks;     // version 3: per area of the areas file
  std::vector<std::uint8_t> bands[2];  // the overview's, the mosaic's
};

// The bytes of the part file of a run whose tiles are all in.
std::vector<std::uint8_t> part_file_bytes(const PartContents* contents);

// Reads a part file's bytes; fails with "NAME: what is wrong".
Status parse_part_file(const std::string& name, const std::vector<std::uint8_t>& bytes,
                       PartData* part);
