/*
 * Turns a tile's sequence number into its index texts, name and file paths, and finds where
 * unpadded names would repeat. Numbering runs through every second index before the first index
 * advances, and the collision search relies on that same order. Nothing here keeps state or
 * touches a file.
 */
#include "run/tile_names.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/files.h"

const char* const map_folders[2] = {"ForestMaps", "ThermalMaps"};

bool is_forest_map_name(const std::string& name) {
  return !name.empty() && (name[0] == 'b' || name[0] == 's') && is_tile_name(name.substr(1));
}

// With last_second 99, a row holds 100 tiles, so sequence 250 gives indices 2 and 50.
void name_tile(const TileGrid* grid, std::uint64_t sequence, TileNames* names) {
  const std::uint64_t per_first = std::uint64_t{grid->last_second} + 1;
  const char sep = path_separator;
  index_text(static_cast<std::uint32_t>(sequence / per_first), grid->digits, names->first_text);
  index_text(static_cast<std::uint32_t>(sequence % per_first), grid->digits, names->second_text);
  tile_name(names->first_text, names->second_text, names->name);
  std::snprintf(names->texture, sizeof names->texture, "Textures%c%s", sep, names->name);
  // The order fixes the slots of `maps`: check_outputs_apart's messages take 0 as b, 1 as s and 2
  // as thermal.
  const char* const formats[map_count] = {"ForestMaps%cb%s%s.bmp", "ForestMaps%cs%s%s.bmp",
                                          "ThermalMaps%c%s%s.bmp"};
  for (int map = 0; map < map_count; ++map) {
    std::snprintf(names->maps[map], sizeof names->maps[map], formats[map], sep, names->first_text,
                  names->second_text);
  }
}

bool first_reused_name(const TileGrid* grid, std::uint64_t from, std::uint64_t end,
                       std::uint64_t* reused, std::uint64_t* earlier) {
  // Padded names, or names whose first or second text is always two digits
  // long, are all different: two tiles of one name split it differently.
  if (grid->digits != 0 || grid->last_first < 100 || grid->last_second < 100) return false;
  for (std::uint64_t sequence = from; sequence < end; ++sequence) {
    // Only a first index of three digits or more can take a name that a
    // first index shorter by a digit gave already.
    const std::uint64_t first = sequence / (std::uint64_t{grid->last_second} + 1);
    if (first < 100) {
      // Jumps to the last tile of first index 99; the loop's increment then lands on index 100,
      // column 0.
      sequence = 100 * (std::uint64_t{grid->last_second} + 1) - 1;
      continue;
    }
    TileNames names;
    name_tile(grid, sequence, &names);
    std::uint64_t named = 0;
    // A name may lead back to its own tile, so only a smaller sequence counts as a collision.
    if (tile_of_name(names.name, grid, &named) && named < sequence) {
      *reused = sequence;
      *earlier = named;
      return true;
    }
  }
  return false;
}

unsigned digits_needed(const TileGrid* grid) {
  return static_cast<unsigned>(
      std::to_string(std::max(grid->last_first, grid->last_second)).size());
}

Status check_digits(const TileGrid* grid) {
  const unsigned needed = digits_needed(grid);
  // Zero digits means unpadded names and passes here; run_tiles stops those at the first reused
  // name. Bounds 1200 and 99 need 4, so 3 fails.
  if (grid->digits == 0 || grid->digits >= needed) return success();
  return failure("--digits " + std::to_string(grid->digits) + " is too narrow for index " +
                 std::to_string(std::max(grid->last_first, grid->last_second)) +
                 ": the bounds need --digits " + std::to_string(needed));
}
