// The names of a tile: its index texts, its name, its texture's path and
// its three maps' paths.
#pragma once

#include <cstdint>
#include <string>

#include "common/status.h"
#include "common/tile_name.h"
#include "paint/paint_table.h"

struct TileNames {
  char first_text[11], second_text[11], name[27];
  char texture[48];
  char maps[map_count][48];  // b forest map, s forest map, thermal map
};

// The map folders, and whether a file name is that of a map of theirs:
// "b" or "s" and a tile's name in ForestMaps; a tile's name
// (is_tile_name) in ThermalMaps.
extern const char* const map_folders[2];
bool is_forest_map_name(const std::string& name);

// Tiles are numbered in run order: tile `sequence` of `grid`.
void name_tile(const TileGrid* grid, std::uint64_t sequence, TileNames* names);

// Where the usual names collide (past index 99), the first tile of `grid`
// from `from` on whose name an earlier tile has: set `earlier` to that
// tile; false if none has.
bool first_reused_name(const TileGrid* grid, std::uint64_t from, std::uint64_t end,
                       std::uint64_t* reused, std::uint64_t* earlier);

// How many digits the widest index of `grid` has: the narrowest --digits
// that names every tile apart.
unsigned digits_needed(const TileGrid* grid);

// Fails, saying what --digits the bounds need, where `grid`'s --digits is
// narrower than its widest index: two tiles would share a name.
Status check_digits(const TileGrid* grid);
