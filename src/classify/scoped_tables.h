// The class tables of a grid whose claims are scoped to some of its tiles:
// every tile's table is the run's (the samples by the rule, the claims for
// the whole grid) with the scoped claims that hold for the tile applied
// after them in file order, then nearness. Tiles that the same scopes hold
// share one table, so there are as many as sets of scopes that tiles
// share: a few for strips of a grid. The painting picks one per tile.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "classify/claims.h"
#include "classify/class_table.h"
#include "common/status.h"
#include "common/tile_name.h"

// Bounds that keep the tables' making quick and their memory small: each
// table past the run's own holds about 180 KB here and some 100 KB more for
// painting and the views; at most 256 tables that tiles have, the run's own
// among them where some tile has it.
constexpr std::size_t most_scopes = 4096;
constexpr std::size_t most_scope_pieces = std::size_t{1} << 20;
constexpr std::size_t most_scoped_tables = 256;

// One table of some tiles: its classes and claims, laid out as the cube
// (ClassTable), and for each cell a scoped claim sets, the last such claim
// (cell, its rank among the scoped claims), by cell.
struct TileClasses {
  std::vector<std::int32_t> cell;
  std::vector<std::uint8_t> claimed_by;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> deciding;
};

// Table 0 is the run's ClassTable, of the tiles no scoped claim holds for;
// `tables[t - 1]` is table t. The grid is cut at every scope's edges into
// rectangles of bands that each scope holds whole or not at all; each
// rectangle has its table.
struct ScopedTables {
  std::vector<std::uint32_t> row_starts, column_starts;  // each band's first index; the first 0
  std::vector<std::uint16_t> piece_table;                // [row band * column bands + column band]
  std::vector<std::vector<std::uint32_t>> claims_of;     // [t]: indices of its scoped claims
  // The scoped claims in file order, as indices into the claims: what a
  // scoped claim is counted by is its rank here, which the tables depend
  // on, not its place among claims for the whole grid, which they do not.
  std::vector<std::uint32_t> ranked;
  std::vector<TileClasses> tables;
};

// Cuts `grid` by the scopes of `claims` and finds its tables (none but
// table 0 without a scoped claim); fails, naming the file `name`, past the
// bounds above.
Status plan_scoped_tables(const std::string& name, const std::vector<Claim>& claims,
                          const TileGrid* grid, ScopedTables* scoped);

// Makes the classes of every table past 0 from `before_nearness`, the
// run's table with its claims for the whole grid and no nearness yet.
// False when memory is exhausted.
bool build_scoped_tables(const ClassTable* before_nearness, std::int32_t default_class,
                         unsigned nearest, const std::vector<Claim>& claims, ScopedTables* scoped);

inline std::size_t table_count(const ScopedTables* scoped) { return scoped->claims_of.size(); }

// The table of tile `sequence` of `grid` in run order; 0 without scopes
// (`scoped` null).
std::uint32_t table_of_sequence(const ScopedTables* scoped, const TileGrid* grid,
                                std::uint64_t sequence);
