// The areas file: rectangles of tiles' pixels that the user says are of one
// class. A training area teaches as sample pixels do: its pixels count for
// its class, after the samples' and before the claims file, and the
// contested rule decides between them and the samples as between samples.
// A check area never changes the table; it is what a run's maps are scored
// against.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "classify/class_table.h"
#include "classify/scoped_tables.h"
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

// What a check area's pixels are painted as: per kind (b, s, f, w, other),
// by the table of its tile; `counted` false for an area whose tile the
// run did not make.
struct CheckCounts {
  std::uint64_t kinds[5];
  bool counted;
};

// Counts every check area of a tile from `first` to `end` in run order
// (those of `skipped` tiles aside, sorted) by its tile's table: the run's,
// or the scoped table `scoped` gives it (null: none). Fails as a sample
// would for a tile that cannot be read, and naming the areas file `name`'s
// line for an area past its tile's edge (the tile changed during the run).
Status count_check_areas(const std::string& name, const std::vector<Area>& areas,
                         const TileGrid* grid, const ClassTable* run_table,
                         const ScopedTables* scoped, std::uint64_t first, std::uint64_t end,
                         const std::vector<std::uint64_t>& skipped,
                         std::vector<CheckCounts>* counts);

// Each area's colour cells and their pixels, by cell, for the report page
// to score the check areas under its own claims: [area] -> (cell, pixels).
// Fails as count_check_areas does.
Status area_cell_counts(const std::string& name, const std::vector<Area>& areas,
                        const TileGrid* grid,
                        std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>>* cells);
