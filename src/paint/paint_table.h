// The painting table: the colour each map gives a pixel of each class, and
// everything the kernels derive from it once per run, so that painting a
// pixel takes one cell computation, one table read and no branch.
#pragma once

#include <cstdint>

#include "classify/class_table.h"
#include "paint/simd.h"

constexpr int map_count = 3;

// The colours of the painting table's rows, red, green, blue, for the b
// forest map, the s forest map and the thermal map; rows in the order in
// which classes are tested: b, s, w, everything else.
extern const std::uint8_t painted_colour[map_count][4][3];

// The row of the painting table for a class: class f and any default class
// other than b, s and w take the last one.
inline std::uint8_t paint_row(std::int32_t colour_class) {
  if (colour_class == class_b) return 0;
  if (colour_class == class_s) return 1;
  if (colour_class == class_w) return 2;
  return 3;
}

// What one read of the table tells of a cell's colours, packed in a byte so
// that the maps and the views are served by the same read: bits 0-1 the row
// of the painting table, bits 2-4 the kind of class (0 to 3 for b, s, f, w,
// 4 for any other class), bit 5 set where no sample claimed the cell.
constexpr int kind_count = 5;
constexpr int kind_other = 4;
inline unsigned paint_row_of(std::uint8_t cell_class) { return cell_class & 3u; }
// The kind with the unclaimed bit above it: 0 to 15.
inline unsigned view_kind_of(std::uint8_t cell_class) { return cell_class >> 2; }

// The class byte for every cell, indexed as the cube is laid out; each
// channel value's share of the cell index; and the bytes, as a file stores
// them, that four neighbouring pixels of each row combination get in each
// map; and the kernels that paint with it (best_kernel_set, unless a test
// asks for others).
struct PaintTable {
  // Three bytes of zeros past the last cell: the AVX2 kernels read four
  // bytes at a cell.
  std::uint8_t cell_class[cell_count + 3];
  KernelSet kernels;
  std::uint16_t red_part[256], green_part[256], blue_part[256];
  // [map][rows of pixels 0..3, two bits each, pixel 0 lowest][byte]
  alignas(16) std::uint8_t quad_24[map_count][256][16];
  alignas(16) std::uint8_t quad_32[map_count][256][16];
};

void build_paint_table(const ClassTable* class_table, PaintTable* paint_table);

// The same from a table's classes and claims alone, laid out as the cube.
void build_paint_table_of(const std::int32_t* cells, const std::uint8_t* claims,
                          PaintTable* paint_table);

// The cell index of the pixel whose blue, green and red are p[0..2].
inline unsigned cell_of_file_pixel(const PaintTable* paint_table, const std::uint8_t* p) {
  return paint_table->blue_part[p[0]] + paint_table->green_part[p[1]] + paint_table->red_part[p[2]];
}
