/*
 * Writes the check areas' scores as text: a line per counted area, then a row per class and a
 * closing total. One pass over the areas both writes their lines and gathers the sums for the rows
 * below. Areas and counts run in parallel, so entry a of one belongs to entry a of the other.
 */
#include "views/checks.h"

#include <cinttypes>
#include <cstdio>

const char* const checks_header =
    "area,tile,left,top,width,height,class,pixels,agree,b,s,f,w,other\n";

namespace {

const char* const class_names[4] = {"b", "s", "f", "w"};

// area_class counts from 1, kinds from 0: class 2 with kinds 3, 10, 0, 0, 1 gives 14 pixels, 10
// agreeing. Class 0 agrees with nothing.
void append_counts(std::string* text, const std::uint64_t (&kinds)[5], int area_class) {
  std::uint64_t pixels = 0;
  for (const std::uint64_t count : kinds) pixels += count;
  char line[160];
  std::snprintf(line, sizeof line,
                "%" PRIu64 ",%" PRIu64 ",%" PRIu64 ",%" PRIu64 ",%" PRIu64 ",%" PRIu64 ",%" PRIu64
                "\n",
                pixels, area_class > 0 ? kinds[area_class - 1] : 0, kinds[0], kinds[1], kinds[2],
                kinds[3], kinds[4]);
  *text += line;
}

}  // namespace

std::string checks_text(const std::vector<Area>& areas, const std::vector<CheckCounts>& counts,
                        const TileGrid* grid) {
  std::string text = checks_header;
  std::uint64_t by_class[4][5] = {}, all[5] = {}, agree = 0;
  for (std::size_t a = 0; a < areas.size(); ++a) {
    const Area& area = areas[a];
    if (area.train || !counts[a].counted) continue;
    char tile[27];
    tile_name_of(grid, area.tile, tile);
    text += std::to_string(area.line) + "," + tile + "," + std::to_string(area.left) + "," +
            std::to_string(area.top) + "," + std::to_string(area.width) + "," +
            std::to_string(area.height) + "," + class_names[area.area_class - 1] + ",";
    append_counts(&text, counts[a].kinds, area.area_class);
    for (int k = 0; k < 5; ++k) {
      by_class[area.area_class - 1][k] += counts[a].kinds[k];
      all[k] += counts[a].kinds[k];
    }
    // Summed here because `all` no longer tells which class an area had.
    agree += counts[a].kinds[area.area_class - 1];
  }
  for (int c = 0; c < 4; ++c) {
    // Six commas leave tile to height empty, so the class lands in its own column.
    text += std::string("total ") + class_names[c] + ",,,,,," + class_names[c] + ",";
    append_counts(&text, by_class[c], c + 1);
  }
  std::uint64_t pixels = 0;
  for (const std::uint64_t count : all) pixels += count;
  char line[160];
  // At full 20-digit counts this line takes 159 characters and the terminator, exactly the buffer:
  // another field needs more room.
  std::snprintf(line, sizeof line,
                "total,,,,,,,%" PRIu64 ",%" PRIu64 ",%" PRIu64 ",%" PRIu64 ",%" PRIu64 ",%" PRIu64
                ",%" PRIu64 "\n",
                pixels, agree, all[0], all[1], all[2], all[3], all[4]);
  text += line;
  return text;
}
