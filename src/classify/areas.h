// The areas file: rectangles of tiles' pixels that the user says are of one
// class. A training area teaches as sample pixels do: its pixels count for
// its class, after the samples' and before the claims file, and the
// contested rule decides between them and the samples as between samples.
// A check area never changes the table; it is what a run's maps are scored
// against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classify/class_table.h"
#include "common/status.h"
#include "common/tile_name.h"

struct Area {
  std::uint64_t tile;  // its place in run order
  // As the picture is seen: left and top from its top-left corner.
  std::uint32_t left, top, width, height;
  std::uint8_t area_class;  // 1 to 4: b, s, f, w
  bool train;               // else a check area
  std::uint32_t line;       // where the file has it
};

// Reads the areas of a file's bytes, in the forms spreadsheets write (the
// reader of common/spreadsheet.h): columns `tile` (a tile's name of `grid`,
// "0312.bmp"), `left`, `top`, `width`, `height` (whole numbers, the
// rectangle at least one pixel each way), `class` (b, s, f, w) and `use`
// (train or check), found by name. Fails with "NAME, line N: what is wrong".
Status parse_areas(const std::string& name, const std::string& bytes, const TileGrid* grid,
                   std::vector<Area>* areas);

// Reads and parses the areas file at `path`.
Status load_areas(const char* path, const TileGrid* grid, std::vector<Area>* areas);

// Fails, naming the file and the line, for an area that reaches past its
// tile, whose header gives its size; a tile that cannot be read fails as a
// sample would, with its path.
Status check_area_bounds(const std::string& name, const std::vector<Area>& areas,
                         const TileGrid* grid);

// Counts every training area's pixels for its class, as a sample's pixels
// are counted (pure white's too, which no class takes): the caller decides
// the cells again. Reads each tile that a training area lies in once.
Status count_training_areas(const std::string& name, const std::vector<Area>& areas,
                            const TileGrid* grid, ClassTable* class_table);
