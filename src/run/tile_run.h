// The tile phase: for every tile of the index range, read its texture and
// write its b forest map, s forest map and thermal map.
#pragma once

#include <cstdint>

#include "bitmap/bitmap.h"
#include "run/class_table.h"

// An index below 10 has one leading zero: 7 gives "07", 123 gives "123".
// `text` holds at least 11 characters.
void index_text(std::uint32_t index, char* text);

// The two index texts and ".bmp": "03" and "12" give "0312.bmp". `name`
// holds at least 27 characters.
void tile_name(const char* first_text, const char* second_text, char* name);

// The row of the painting table (0 for b, 1 for s, 2 for w, 3 for the rest)
// for every cell of the class table, indexed as the cube is laid out: derived
// once from the built table, so that painting a pixel takes no branch on its
// class.
struct PaintTable {
  std::uint8_t row[level_count * level_count * level_count];
};

void build_paint_table(const ClassTable* class_table, PaintTable* paint_table);

// Repaints every pixel of the three maps by the class of the texture pixel's
// colour. The maps are copies of `texture` (clone_bitmap or
// clone_bitmap_frame): all four bytes of every map pixel are set, the fourth
// from the texture, which is what keeping a copy's own fourth byte means.
void paint_maps(const PaintTable* paint_table, const Bitmap* texture, Bitmap* b_map, Bitmap* s_map,
                Bitmap* thermal_map);

// Both bounds inclusive; they are at most INT32_MAX. A texture that cannot be
// read or a map that cannot be written ends the process.
void run_tiles(const ClassTable* class_table, std::uint32_t last_first, std::uint32_t last_second);
