// The report: one offline HTML page of the run (its pictures, its numbers,
// and the class table's makings, for the page to rebuild the table as a
// claim changes it). The page itself is plain files of its own
// (src/page/report/); this writes the data it is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classify/areas.h"
#include "classify/claims.h"
#include "classify/class_table.h"
#include "views/view_state.h"

// What the page is told of how the table was made.
struct ReportSettings {
  std::int32_t default_class;
  unsigned nearest;
  bool share;  // --contested share
  // The claims file's rows, with their scopes.
  std::vector<Claim> claims;
};

// One tile as the page counts it: its colour counts by cell, its most
// frequent as many as the page carries.
struct ReportTile {
  std::uint64_t sequence;
  std::uint32_t width, height;
  bool skipped;
  std::vector<CellCount> cells;
  std::uint32_t table = 0;  // its class table, where claims are scoped
};

// The page carries at most this many colour counts of all tiles together.
constexpr std::uint64_t report_most_counts = 4000000;

// What the page gathers as the run goes: the settings the table was built
// with, and each tile's colour counts (at most `per_tile` each, the others
// counted in `left_out`).
struct ReportGathered {
  ReportSettings settings;
  unsigned threads = 1;  // the run's, which the page's pictures are packed on
  std::vector<ReportTile> tiles;
  std::uint64_t per_tile, left_out;
  // Where claims are scoped: every colour's pixels in the tiles of each
  // table, [table * cell_count + cell], whole whatever the tiles' counts
  // leave out, so that the page's totals by the run's tables are exact.
  std::vector<std::uint64_t> table_pixels;
  // The areas file's areas, and each one's colour counts by cell.
  const std::vector<Area>* areas = nullptr;
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> area_cells;
};

// The page's data, as JSON: the grid, the pictures (deflated, in base64;
// the run's bands of them all held), the samples' counts, the claims, the
// grid's colours and each tile's.
std::string report_data(const ReportGathered* page, const ColourCounts* colours,
                        const TileGrid* grid, const RunViews* views, const ClassTable* class_table);

// The whole page: its files with the data in its place.
std::string report_page(const std::string& data);
