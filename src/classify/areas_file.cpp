// The areas file's and the areas' tiles' access to the file system, apart
// from the parser.
#include <algorithm>
#include <string>

#include "bitmap/bitmap.h"
#include "bitmap/read_errors.h"
#include "classify/areas.h"
#include "classify/input_file.h"
#include "platform/files.h"

namespace {

// The path is relative, so it resolves against the working directory. The bare name goes out
// through `name`, because the out-of-bounds message quotes the tile without its directory.
std::string texture_path(const TileGrid* grid, std::uint64_t tile, std::string* name) {
  char text[27];
  tile_name_of(grid, tile, text);
  *name = text;
  return std::string("Textures") + path_separator + text;
}

Status outside(const std::string& file, const Area& area, const std::string& tile,
               std::uint32_t width, std::uint32_t height) {
  return failure(file + ", line " + std::to_string(area.line) + ": the area " +
                 std::to_string(area.left) + "," + std::to_string(area.top) + " of " +
                 std::to_string(area.width) + " × " + std::to_string(area.height) +
                 " reaches past its tile " + tile + ", " + std::to_string(width) + " × " +
                 std::to_string(height));
}

// The sums are widened to 64 bits so that a large left plus width cannot wrap and seem to fit.
// Touching the edge is allowed: on a tile 8 wide, left 6 with width 2 passes and left 7 with width
// 2 does not.
bool inside(const Area& area, std::uint32_t width, std::uint32_t height) {
  return std::uint64_t{area.left} + area.width <= width &&
         std::uint64_t{area.top} + area.height <= height;
}

// The area's tile, read whole, the area within it. Fails as a sample would
// for a tile that cannot be read, and naming the areas file's line for an
// area past the tile's edge.
Status load_area_tile(const std::string& name, const Area& area, const TileGrid* grid,
                      Bitmap** bitmap) {
  std::string tile;
  const std::string path = texture_path(grid, area.tile, &tile);
  const Status loaded = load_bitmap(path.c_str(), bitmap);
  if (loaded.failed) return failure(path + ": " + loaded.message);
  if (!inside(area, (*bitmap)->width, (*bitmap)->height)) {
    // The message is built before the release because it reads the size from the record. The
    // pointer is then nulled, so after a failure the caller has nothing to free; after success the
    // caller owns the bitmap.
    const Status refused = outside(name, area, tile, (*bitmap)->width, (*bitmap)->height);
    free_bitmap(*bitmap);
    *bitmap = nullptr;
    return refused;
  }
  return success();
}

// The colour cells of the area's pixels, row by row as the picture is
// seen: the file stores its rows bottom-up.
std::vector<std::uint32_t> area_cells(const Bitmap* bitmap, const Area& area) {
  std::vector<std::uint32_t> cells;
  cells.reserve(std::size_t{area.width} * area.height);
  for (std::uint32_t y = area.top; y < area.top + area.height; ++y) {
    // Needs an area that passed inside(), since a y beyond the height would wrap here. In a tile 4
    // high, the top row y = 0 is stored row 3 and y = 3 is stored row 0.
    const std::int32_t stored = static_cast<std::int32_t>(bitmap->height - 1 - y);
    for (std::uint32_t x = area.left; x < area.left + area.width; ++x) {
      std::uint8_t red = 0, green = 0, blue = 0;
      get_pixel(bitmap, static_cast<std::int32_t>(x), stored, &red, &green, &blue);
      // One flat index per colour, red most significant and blue least. The counting functions
      // below use it directly as an offset into sample_pixels and the class tables, so its order
      // must match theirs.
      cells.push_back(static_cast<std::uint32_t>(
          (quantise(red) * level_count + quantise(green)) * level_count + quantise(blue)));
    }
  }
  return cells;
}

}  // namespace

Status load_areas(const char* path, const TileGrid* grid, std::vector<Area>* areas) {
  std::string bytes;
  const Status status = read_input_file(path, &bytes);
  if (status.failed) return status;
  // The path doubles as the sheet's name, so parse errors begin with it. If reading failed above,
  // `areas` has not been touched.
  return parse_areas(path, bytes, grid, areas);
}

Status check_area_bounds(const std::string& name, const std::vector<Area>& areas,
                         const TileGrid* grid) {
  // Training and check areas are both tested, and the first failure ends the loop. Each bitmap is
  // freed before the next is loaded, so only one is held at a time.
  for (const Area& area : areas) {
    Bitmap* bitmap = nullptr;
    const Status loaded = load_area_tile(name, area, grid, &bitmap);
    if (loaded.failed) return loaded;
    free_bitmap(bitmap);
  }
  return success();
}

Status count_training_areas(const std::string& name, const std::vector<Area>& areas,
                            const TileGrid* grid, ClassTable* class_table) {
  for (const Area& area : areas) {
    if (!area.train) continue;
    Bitmap* bitmap = nullptr;
    const Status loaded = load_area_tile(name, area, grid, &bitmap);
    // Counts added for earlier areas remain in class_table when a later one fails.
    if (loaded.failed) return loaded;
    // Classes 1 to 4 select rows 0 to 3, so area_class must not be 0; row_area refuses such a row.
    // Pixels where two training areas overlap are counted once for each.
    std::uint64_t* counts = class_table->sample_pixels[area.area_class - 1];
    for (const std::uint32_t cell : area_cells(bitmap, area)) ++counts[cell];
    free_bitmap(bitmap);
  }
  return success();
}

Status count_check_areas(const std::string& name, const std::vector<Area>& areas,
                         const TileGrid* grid, const ClassTable* run_table,
                         const ScopedTables* scoped, std::uint64_t first, std::uint64_t end,
                         const std::vector<std::uint64_t>& skipped,
                         std::vector<CheckCounts>* counts) {
  // The result runs parallel to `areas`: an entry passed over below keeps its place, with zero
  // counts and `counted` false.
  counts->assign(areas.size(), CheckCounts{{0, 0, 0, 0, 0}, false});
  for (std::size_t a = 0; a < areas.size(); ++a) {
    const Area& area = areas[a];
    // The range is half open, so a tile equal to `end` is left out. The binary search relies on
    // `skipped` being in ascending order.
    if (area.train || area.tile < first || area.tile >= end ||
        std::binary_search(skipped.begin(), skipped.end(), area.tile)) {
      continue;
    }
    Bitmap* bitmap = nullptr;
    const Status loaded = load_area_tile(name, area, grid, &bitmap);
    if (loaded.failed) return loaded;
    // Table 0 stands for the run's own table and n for scoped->tables[n - 1], so `scoped` is
    // dereferenced only when the number is not 0.
    const std::uint32_t table = table_of_sequence(scoped, grid, area.tile);
    const std::int32_t* classes =
        table == 0 ? &run_table->cell[0][0][0] : scoped->tables[table - 1].cell.data();
    CheckCounts& count = (*counts)[a];
    count.counted = true;
    for (const std::uint32_t cell : area_cells(bitmap, area)) {
      const std::int32_t cls = classes[cell];
      // Classes 1 to 4 go to slots 0 to 3 and any other value to slot 4: class 3 raises kinds[2],
      // class 0 raises kinds[4].
      ++count.kinds[cls >= 1 && cls <= 4 ? cls - 1 : 4];
    }
    free_bitmap(bitmap);
  }
  return success();
}

Status area_cell_counts(const std::string& name, const std::vector<Area>& areas,
                        const TileGrid* grid,
                        std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>>* cells) {
  // Training areas get their cells here too, so index a means the same area in both vectors.
  cells->assign(areas.size(), {});
  for (std::size_t a = 0; a < areas.size(); ++a) {
    Bitmap* bitmap = nullptr;
    const Status loaded = load_area_tile(name, areas[a], grid, &bitmap);
    if (loaded.failed) return loaded;
    std::vector<std::uint32_t> own = area_cells(bitmap, areas[a]);
    free_bitmap(bitmap);
    // Sorting brings equal cells together, so that each run becomes one pair: cells 9, 5, 5 turn
    // into 5, 5, 9 and give (5, 2) and (9, 1). The pairs therefore come out in ascending cell
    // order, with no cell twice.
    std::sort(own.begin(), own.end());
    for (std::size_t i = 0; i < own.size();) {
      std::size_t j = i;
      while (j < own.size() && own[j] == own[i]) ++j;
      (*cells)[a].emplace_back(own[i], static_cast<std::uint32_t>(j - i));
      // Moves on to the first different cell; j is at least i + 1, so the loop always advances.
      i = j;
    }
  }
  return success();
}
