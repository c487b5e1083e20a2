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

// Everything painting needs, derived once from the built class table: the
// row of the painting table (0 for b, 1 for s, 2 for w, 3 for the rest) for
// every cell, indexed as the cube is laid out, so that painting a pixel takes
// no branch on its class; each channel value's share of the cell index; and
// the bytes, as a file stores them, that four neighbouring pixels of each
// row combination get in each map.
struct PaintTable {
  std::uint8_t row[level_count * level_count * level_count];
  std::uint16_t red_part[256], green_part[256], blue_part[256];
  // [map][rows of pixels 0..3, two bits each, pixel 0 lowest][byte]
  alignas(16) std::uint8_t quad_24[3][256][16];
  alignas(16) std::uint8_t quad_32[3][256][16];
};

void build_paint_table(const ClassTable* class_table, PaintTable* paint_table);

// Repaints every pixel of the three maps by the class of the texture pixel's
// colour. The maps are copies of `texture` (clone_bitmap or
// clone_bitmap_frame): all four bytes of every map pixel are set, the fourth
// from the texture, which is what keeping a copy's own fourth byte means.
void paint_maps(const PaintTable* paint_table, const Bitmap* texture, Bitmap* b_map, Bitmap* s_map,
                Bitmap* thermal_map);

// The maps' bytes straight from the texture's file bytes: paints the file
// bytes [begin, end) of one chunk (bitmap_chunk_end) of a texture whose
// header is `header` into the same range of the three maps' files, carrying
// every byte that is not a pixel's colour over unchanged. `texture` and each
// of `maps` point at the byte of file offset `begin`. Up to 16 bytes past
// `end` may be read from `texture` and overwritten in `maps`.
void paint_file_chunk(const PaintTable* paint_table, const BitmapHeader* header,
                      std::uint64_t begin, std::uint64_t end, const std::uint8_t* texture,
                      std::uint8_t* const maps[3]);

// Both bounds inclusive; they are at most INT32_MAX. `jobs` threads make the
// tiles (1: all on the calling thread); every run, whatever `jobs`, prints,
// writes and reports exactly the same. A texture that cannot be read, a map
// that cannot be written or a standard output that fails ends the process.
void run_tiles(const ClassTable* class_table, std::uint32_t last_first, std::uint32_t last_second,
               unsigned jobs);
