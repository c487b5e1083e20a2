// The tile phase: for every tile of the index range, read its texture and
// write its b forest map, s forest map and thermal map.
#pragma once

#include <cstdint>

#include "bitmap/bitmap.h"
#include "run/class_table.h"

// An index below 10 has one leading zero: 7 gives "07", 123 gives "123".
// `text` holds at least 11 characters.
void index_text(std::uint32_t index, char* text);

// The two index texts and ".bmp": 3 and 12 give "0312.bmp". `name` holds at
// least 27 characters.
void tile_name(std::uint32_t first, std::uint32_t second, char* name);

// The row of the painting table for every cell of the class table, and the
// cell offset of every channel value: derived once from the built class
// table, so that painting a pixel takes no arithmetic on levels and no
// branch on its class.
struct PaintTable {
  std::uint32_t red_offset[256], green_offset[256], blue_offset[256];
  std::uint8_t row[level_count * level_count * level_count];
};

void build_paint_table(const ClassTable* class_table, PaintTable* paint_table);

// Repaints every pixel of the three maps (copies of `texture`) by the class of
// the texture pixel's colour.
void paint_maps(const PaintTable* paint_table, const Bitmap* texture, Bitmap* b_map, Bitmap* s_map,
                Bitmap* thermal_map);

// Both bounds inclusive; they are at most INT32_MAX. A texture that cannot be
// read or a map that cannot be written ends the process.
void run_tiles(const ClassTable* class_table, std::uint32_t last_first, std::uint32_t last_second);
