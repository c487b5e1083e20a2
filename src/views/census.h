// The texts of the census and of the colours: comma-separated lines, a
// header first, "\n" line ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classify/claims.h"
#include "classify/class_table.h"
#include "classify/scoped_tables.h"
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

// One line per cell that at least one pixel fell in or that a claim for
// the whole grid of `claims` (null: none) names, most pixels first, ties by
// the levels (red, then green, then blue) ascending, each ending with the
// tile that holds most of its pixels (empty for none) and the samples' own
// pixels in it: so read back as a claims file it makes the same table.
// `pixels` and `best_tile` (the tile's place in run order) hold cell_count
// entries, indexed as the cube is laid out; `grid` names the tiles.
std::string colours_text(const ClassTable* class_table, const std::uint64_t* pixels,
                         const std::uint64_t* best_tile, const TileGrid* grid,
                         const std::vector<Claim>* claims);

// What the colours say of scoped claims: each claim's pixels where it
// decides its cell (in the tiles it holds for, no later scoped claim of that
// cell holding there too), and the tile, in run order, that holds the most
// of them.
struct ScopedColours {
  const std::vector<Claim>* claims;
  const ScopedTables* scopes;
  const std::uint64_t* pixels;     // [rank among the scoped claims]
  const std::uint64_t* best_tile;  // [rank]
};

// The colours where claims are scoped: a last column `tiles`, empty on the
// lines above, which follow table 0 (the tiles no scoped claim holds for);
// then a line per scoped claim in file order, with its tiles, its sample,
// the class its cell has where it decides it (empty if that differs from
// table to table, as nearness may make it, or it decides nowhere), its
// pixels there and their best tile. Read back as a claims file, it makes
// the same tables.
std::string scoped_colours_text(const ClassTable* class_table, const std::uint64_t* pixels,
                                const std::uint64_t* best_tile, const TileGrid* grid,
                                const ScopedColours* scoped);
