/*
 * Turns pixel counts into the text of two CSV tables. The census text grows by one row for each
 * call, a skipped tile giving a row of blanks, while add_census sums tiles into the record that
 * the total row prints. The colours table is built in one call from per-cell arrays that share one
 * flat cell index. Nothing here opens or writes a file.
 */
#include "views/census.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "common/tile_name.h"

// The append functions do not add this header, whereas colours_text puts its own first.
const char* const census_header = "tile,width,height,b,s,f,w,other,unclaimed,contested\n";
const char* const colours_header =
    "red_level,green_level,blue_level,red,green,blue,sample,class,pixels,tile,samples\n";

void append_census_line(std::string* text, const char* tile, const TileCensus* census) {
  // A tile name of 26 characters, two 10-digit sizes, seven 20-digit counts and ten separators
  // make 196 characters, so the row fits.
  char line[256];
  const std::uint64_t* k = census->kinds;
  std::snprintf(line, sizeof line,
                "%s,%" PRIu32 ",%" PRIu32 ",%" PRIu64 ",%" PRIu64 ",%" PRIu64 ",%" PRIu64
                ",%" PRIu64 ",%" PRIu64 ",%" PRIu64 "\n",
                tile, census->width, census->height, k[0], k[1], k[2], k[3], k[4],
                census->unclaimed, census->contested);
  *text += line;
}

// Nine commas keep the ten columns, so a skipped tile reads as blank, not as zero pixels.
void append_census_skipped(std::string* text, const char* tile) {
  *text += tile;
  *text += ",,,,,,,,,\n";
}

// Width and height are not summed; the total row leaves both blank.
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

std::string colours_text(const ClassTable* class_table, const std::uint64_t* pixels,
                         const std::uint64_t* best_tile, const TileGrid* grid) {
  // The cube's own order is the levels' order, so a stable sort by count
  // alone breaks ties as wanted.
  std::vector<int> cells;
  // Cells without pixels get no row, so their best_tile entry is never read.
  for (int cell = 0; cell < cell_count; ++cell) {
    if (pixels[cell] != 0) cells.push_back(cell);
  }
  std::stable_sort(cells.begin(), cells.end(),
                   [pixels](int a, int b) { return pixels[a] > pixels[b]; });
  const char* const sample_names[5] = {"none", "b", "s", "f", "w"};
  std::string text = colours_header;
  const std::int32_t* classes = &class_table->cell[0][0][0];
  const std::uint8_t* claims = &class_table->claimed_by[0][0][0];
  for (const int cell : cells) {
    // Undoes the flat index red * level_count² + green * level_count + blue.
    const int levels[3] = {cell / (level_count * level_count), cell / level_count % level_count,
                           cell % level_count};
    int values[3];
    // Level 0 gives 0, level 1 gives 7, level 2 gives 15.
    for (int c = 0; c < 3; ++c) values[c] = levels[c] == 0 ? 0 : 8 * levels[c] - 1;
    char tile[27];
    tile_name_of(grid, best_tile[cell], tile);
    char line[192];
    std::snprintf(line, sizeof line, "%d,%d,%d,%d,%d,%d,%s,%" PRId32 ",%" PRIu64 ",%s,", levels[0],
                  levels[1], levels[2], values[0], values[1], values[2],
                  sample_names[claims[cell] <= 4 ? claims[cell] : 0], classes[cell], pixels[cell],
                  tile);
    text += line;
    // The samples' own pixels in the cell, "b:120 s:3", whoever won it.
    const char* gap = "";
    // With no sample pixels in the cell, the last field stays empty.
    for (int sample = 0; sample < sample_count; ++sample) {
      const std::uint64_t held = class_table->sample_pixels[sample][cell];
      if (held == 0) continue;
      std::snprintf(line, sizeof line, "%s%s:%" PRIu64, gap, sample_names[sample + 1], held);
      text += line;
      gap = " ";
    }
    text += '\n';
  }
  return text;
}
