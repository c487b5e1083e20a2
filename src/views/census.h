// The texts of the census and of the colours: comma-separated lines, a
// header first, "\n" line ends.
#pragma once

#include <cstdint>
#include <string>

#include "classify/class_table.h"
#include "common/tile_name.h"
#include "views/view_state.h"

extern const char* const census_header;
extern const char* const colours_header;

// The census line of one tile, named as its progress line names it.
void append_census_line(std::string* text, const char* tile, const TileCensus* census);

// Adds a tile's counts to the grid's.
void add_census(TileCensus* total, const TileCensus* census);

// The line of a tile that was skipped: its name and empty fields.
void append_census_skipped(std::string* text, const char* tile);

// The last line: "total,,," and the sums of the class columns, of the
// unclaimed and of the contested pixels.
void append_census_total(std::string* text, const TileCensus* total);

// One line per cell that at least one pixel fell in, most pixels first,
// ties by the levels (red, then green, then blue) ascending, each ending
// with the tile that holds most of its pixels and the samples' own pixels
// in it. `pixels` and `best_tile`
// (the tile's place in run order) hold cell_count entries, indexed as the
// cube is laid out; `grid` names the tiles.
std::string colours_text(const ClassTable* class_table, const std::uint64_t* pixels,
                         const std::uint64_t* best_tile, const TileGrid* grid);
