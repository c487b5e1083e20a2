// The names of a tile: its index texts, its name, its texture's path and
// its three maps' paths.
#pragma once

#include <cstdint>
#include <string>

#include "common/tile_name.h"
#include "paint/paint_table.h"

struct TileNames {
  char first_text[11], second_text[11], name[27];
  char texture[48];
  char maps[map_count][48];  // b forest map, s forest map, thermal map
};

// The map folders, and whether a file name is that of a map of theirs:
// "b" or "s" and a tile's name in ForestMaps, a tile's name in ThermalMaps.
extern const char* const map_folders[2];
bool is_forest_map_name(const std::string& name);
bool is_thermal_map_name(const std::string& name);

// Tiles are numbered in run order: tile `sequence` of a run whose second
// index runs to `last_second`.
void name_tile(std::uint64_t sequence, std::uint32_t last_second, TileNames* names);

// The first tile in run order, of first indices 0 to `last_first` and
// second ones 0 to `last_second`, whose name is `name` ("0312.bmp"); false
// if no tile of the run has that name.
bool tile_of_name(const std::string& name, std::uint32_t last_first, std::uint32_t last_second,
                  std::uint64_t* sequence);
