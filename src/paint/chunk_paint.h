// Painting one chunk of a texture's file into the same chunk of its three
// maps' files, carrying every byte that is not a pixel's colour over
// unchanged; and the seam through which the views of a run (the overview,
// the census) observe what painting classified, without a second pass.
#pragma once

#include <cstdint>

#include "bitmap/file_layout.h"
#include "paint/paint_table.h"

// What painting found of `count` neighbouring pixels of stored row `y`, the
// first at column `x`: cells[i] is the class table's cell index of pixel
// x + i, classes[i] its class byte (paint_table.h); and the pixels as the
// texture's file holds them, `bytes_per_pixel` each (blue, green, red and,
// at 32 bits, a fourth byte).
struct PixelRun {
  std::uint32_t y, x, count;
  const std::uint32_t* cells;
  const std::uint8_t* classes;
  const std::uint8_t* pixels;
  std::uint32_t bytes_per_pixel;
};

// Runs are handed on in slices of at most this many pixels, so that a
// view's scratch stays in the first-level cache.
constexpr std::uint32_t cells_per_slice = 4096;

// Where painting hands on what it found: `cells` and `classes` have room
// for cells_per_slice (or are both null: the views need the pixels alone),
// and `take` is called once per slice with the record the run asked for.
struct CellSink {
  std::uint32_t* cells;
  std::uint8_t* classes;
  void* views;
  void (*take)(void* views, const PixelRun* run);
};

// Paints the file bytes [begin, end) of one chunk (bitmap_chunk_end) of a
// texture whose header is `header`. `texture` and each of `maps` point at
// the byte of file offset `begin`. Up to 16 bytes past `end` may be read
// from `texture` and overwritten in `maps`. `sink` may be null: a run
// without views pays nothing for them. `maps` may be null: a preview,
// where nothing is painted or copied and the views see what is classified.
void paint_file_chunk(const PaintTable* paint_table, const BitmapHeader* header,
                      std::uint64_t begin, std::uint64_t end, const std::uint8_t* texture,
                      std::uint8_t* const maps[map_count], const CellSink* sink);
