/*
 * Turns counts into the comma-separated lines of the census and the colours, appended to strings.
 * Census lines come one at a time, while add_census keeps the sums that the closing line prints.
 * Both colours texts go through cell_lines, which picks the cells, sorts them and writes their
 * lines; the scoped text widens these by a column and then appends a line per scoped claim. Cells
 * are flat indexes into the cube, and best tiles are places in run order, named through the grid.
 */
#include "views/census.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "common/tile_name.h"

const char* const census_header = "tile,width,height,b,s,f,w,other,unclaimed,contested\n";
const char* const colours_header =
    "red_level,green_level,blue_level,red,green,blue,sample,class,pixels,tile,samples\n";

void append_census_line(std::string* text, const char* tile, const TileCensus* census) {
  char line[256];
  const std::uint64_t* k = census->kinds;
  // Numbers, commas and line end take at most 170 characters, which leaves 85 for the tile's name;
  // a longer name would make snprintf cut the line's end, newline included.
  std::snprintf(line, sizeof line,
                "%s,%" PRIu32 ",%" PRIu32 ",%" PRIu64 ",%" PRIu64 ",%" PRIu64 ",%" PRIu64
                ",%" PRIu64 ",%" PRIu64 ",%" PRIu64 "\n",
                tile, census->width, census->height, k[0], k[1], k[2], k[3], k[4],
                census->unclaimed, census->contested);
  *text += line;
}

// Nine commas after the name make the same ten fields as a full census line, so a new census
// column needs a comma here too.
void append_census_skipped(std::string* text, const char* tile) {
  *text += tile;
  *text += ",,,,,,,,,\n";
}

// Width and height are not summed; the closing line leaves those two fields empty.
void add_census(TileCensus* total, const TileCensus* census) {
  for (int kind = 0; kind < kind_count; ++kind) total->kinds[kind] += census->kinds[kind];
  total->unclaimed += census->unclaimed;
  total->contested += census->contested;
}

void append_census_total(std::string* text, const TileCensus* total) {
  char line[256];
  const std::uint64_t* k = total->kinds;
  std::snprintf(line, sizeof line,
                "total,,,%" PRIu64 ",%" PRIu64 ",%" PRIu64 ",%" PRIu64 ",%" PRIu64 ",%" PRIu64
                ",%" PRIu64 "\n",
                k[0], k[1], k[2], k[3], k[4], total->unclaimed, total->contested);
  *text += line;
}

namespace {

// The levels and values of a cell, its sample and class (empty: none
// shown), as a colours line begins.
void append_cell_fields(std::string* text, int cell, std::uint8_t sample, const char* class_text) {
  // A cell index is red * n * n + green * n + blue, where n is level_count; the divisions and
  // remainders take the three levels apart again.
  const int levels[3] = {cell / (level_count * level_count), cell / level_count % level_count,
                         cell % level_count};
  int values[3];
  // Level 0 is value 0 and a higher level the last value of its step of eight: level 1 gives 7,
  // level 2 gives 15, level 32 gives 255.
  for (int c = 0; c < 3; ++c) values[c] = levels[c] == 0 ? 0 : 8 * levels[c] - 1;
  char line[96];
  std::snprintf(line, sizeof line, "%d,%d,%d,%d,%d,%d,%s,%s,", levels[0], levels[1], levels[2],
                values[0], values[1], values[2], sample_names[sample <= 4 ? sample : 0],
                class_text);
  *text += line;
}

// The samples' own pixels in the cell, "b:120 s:3", whoever won it.
void append_samples(std::string* text, const ClassTable* class_table, int cell) {
  const char* gap = "";
  char line[48];
  for (int sample = 0; sample < sample_count; ++sample) {
    const std::uint64_t held = class_table->sample_pixels[sample][cell];
    if (held == 0) continue;
    // Entry 0 of sample_names belongs to no sample here, so sample 0 is named by entry 1.
    std::snprintf(line, sizeof line, "%s%s:%" PRIu64, gap, sample_names[sample + 1], held);
    *text += line;
    // Set only once a sample is written, so samples without pixels leave no stray space at the
    // front or between two others.
    gap = " ";
  }
}

std::string cell_lines(const ClassTable* class_table, const std::uint64_t* pixels,
                       const std::uint64_t* best_tile, const TileGrid* grid,
                       const std::vector<Claim>* claims, const char* header, const char* line_end) {
  // A claim for the whole grid of a colour no tile has still shapes the
  // table (nearness reaches out from it), so the file fed back needs it.
  std::vector<bool> listed(cell_count, false);
  for (int cell = 0; cell < cell_count; ++cell) listed[cell] = pixels[cell] != 0;
  if (claims != nullptr) {
    for (const Claim& claim : *claims) {
      // Scoped claims are passed over because scoped_colours_text gives each a line of its own,
      // with its tiles.
      if (!claim.scoped) listed[claim.cell] = true;
    }
  }
  // The cube's own order is the levels' order, so a stable sort by count
  // alone breaks ties as wanted.
  std::vector<int> cells;
  for (int cell = 0; cell < cell_count; ++cell) {
    if (listed[cell]) cells.push_back(cell);
  }
  std::stable_sort(cells.begin(), cells.end(),
                   [pixels](int a, int b) { return pixels[a] > pixels[b]; });
  std::string text = header;
  // The cubes are read as flat arrays from their first element, so one cell index serves classes,
  // claims and pixel counts alike.
  const std::int32_t* classes = &class_table->cell[0][0][0];
  const std::uint8_t* claimed_by = &class_table->claimed_by[0][0][0];
  for (const int cell : cells) {
    append_cell_fields(&text, cell, claimed_by[cell], std::to_string(classes[cell]).c_str());
    // Stays empty for a cell listed only because a claim names it: without pixels it has no best
    // tile.
    char tile[27] = "";
    if (pixels[cell] != 0) tile_name_of(grid, best_tile[cell], tile);
    text += std::to_string(pixels[cell]) + "," + tile + ",";
    append_samples(&text, class_table, cell);
    text += line_end;
  }
  return text;
}

}  // namespace

std::string colours_text(const ClassTable* class_table, const std::uint64_t* pixels,
                         const std::uint64_t* best_tile, const TileGrid* grid,
                         const std::vector<Claim>* claims) {
  return cell_lines(class_table, pixels, best_tile, grid, claims, colours_header, "\n");
}

std::string scoped_colours_text(const ClassTable* class_table, const std::uint64_t* pixels,
                                const std::uint64_t* best_tile, const TileGrid* grid,
                                const ScopedColours* scoped) {
  std::string header = colours_header;
  // Inserted before the last character, so the header must end in its newline.
  header.insert(header.size() - 1, ",tiles");
  // The comma in this line end opens the tiles column and leaves it empty on the lines for
  // whole-grid cells.
  std::string text =
      cell_lines(class_table, pixels, best_tile, grid, scoped->claims, header.c_str(), ",\n");
  const std::vector<Claim>& claims = *scoped->claims;
  // The class each claim's cell has where it decides it, if one.
  struct Decided {
    bool seen = false, mixed = false;
    std::int32_t cls = 0;
  };
  const std::vector<std::uint32_t>& ranked = scoped->scopes->ranked;
  std::vector<Decided> decided(ranked.size());
  for (const TileClasses& table : scoped->scopes->tables) {
    for (const auto& [cell, rank] : table.deciding) {
      Decided& known = decided[rank];
      // Mixed is never cleared: classes 2, 5, 5 set it at the second table, and it holds although
      // the last two agree.
      if (known.seen && known.cls != table.cell[cell]) known.mixed = true;
      known.seen = true;
      known.cls = table.cell[cell];
    }
  }
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    // ranked leads from a rank to the claim's place in the full list; decided, pixels and
    // best_tile are indexed by the rank itself.
    const Claim& claim = claims[ranked[i]];
    const std::string class_text =
        decided[i].seen && !decided[i].mixed ? std::to_string(decided[i].cls) : std::string();
    // The sample shown is the claim's own, not claimed_by of the class table, which may credit the
    // cell to another claim.
    append_cell_fields(&text, static_cast<int>(claim.cell), claim.claimed_class, class_text.c_str());
    text += std::to_string(scoped->pixels[i]) + ",";
    if (scoped->pixels[i] != 0) {
      char tile[27];
      tile_name_of(grid, scoped->best_tile[i], tile);
      text += tile;
    }
    text += ",";
    append_samples(&text, class_table, static_cast<int>(claim.cell));
    text += "," + tile_scope_text(&claim.tiles) + "\n";
  }
  return text;
}
