// Which tiles a claim holds for: a rectangle of the grid, its first indices
// (rows) and second indices (columns) each a range, written "0-5/0-2",
// "3/*" (row 3, every column) or "*/7". A claim without one holds for the
// whole grid.
#pragma once

#include <cstdint>
#include <string>

#include "common/tile_name.h"

// Both ends inclusive; "*" is 0 to any_index.
struct TileScope {
  std::uint32_t first_begin, first_end, second_begin, second_end;
};

constexpr std::uint32_t any_index = 0xFFFFFFFFu;

// Reads "A/B", each side "*", "N" or "N-M" (spaces around the parts
// allowed). False, with `*what` saying why, for anything else and for a
// range that runs backwards, which names no tile.
bool parse_tile_scope(const std::string& text, TileScope* scope, std::string* what);

// The scope as it is read back: "0-5/0-2", "3/*"; one tile "3-3/4-4", which
// a spreadsheet does not take for a date.
std::string tile_scope_text(const TileScope* scope);

inline bool scope_holds(const TileScope* scope, std::uint32_t first, std::uint32_t second) {
  return first >= scope->first_begin && first <= scope->first_end &&
         second >= scope->second_begin && second <= scope->second_end;
}

// Empty where the scope lies in `grid`; else why not ("its first indices
// reach 9, past the grid's last, 5").
std::string scope_outside(const TileScope* scope, const TileGrid* grid);
