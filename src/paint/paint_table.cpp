/*
 * Turns the class of every cell into the lookup tables that painting reads. One pass packs a
 * cell's class and claim into a byte, the next splits the cell index into a share per channel
 * value, and the last lays out the file bytes of four neighbouring pixels for the 256 combinations
 * of their rows. The kernel set is chosen here too, so it stays with the table.
 */
#include "paint/paint_table.h"

#include <cstring>

const std::uint8_t painted_colour[map_count][4][3] = {
    {{0, 255, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {{0, 0, 0}, {0, 128, 0}, {0, 0, 0}, {0, 0, 0}},
    {{64, 64, 64}, {102, 102, 102}, {0, 0, 0}, {178, 178, 178}}};

void build_paint_table(const ClassTable* class_table, PaintTable* paint_table) {
  build_paint_table_of(&class_table->cell[0][0][0], &class_table->claimed_by[0][0][0], paint_table);
}

void build_paint_table_of(const std::int32_t* cells, const std::uint8_t* claims,
                          PaintTable* paint_table) {
  for (int i = 0; i < cell_count; ++i) {
    const std::int32_t colour_class = cells[i];
    // Subtracting 1 relies on b, s, f and w being numbered in a row from 1.
    const int kind =
        colour_class >= class_b && colour_class <= class_w ? colour_class - 1 : kind_other;
    // An unclaimed cell of class w packs to 2 | 3 << 2 | 1 << 5 = 46; shifted right by two, that
    // gives view kind 11.
    paint_table->cell_class[i] =
        static_cast<std::uint8_t>(paint_row(colour_class) | kind << 2 | (claims[i] == 0) << 5);
  }
  for (int i = cell_count; i < cell_count + 3; ++i) paint_table->cell_class[i] = 0;
  paint_table->kernels = best_kernel_set();
  for (int value = 0; value < 256; ++value) {
    const int level = quantise(static_cast<std::uint8_t>(value));
    paint_table->red_part[value] = static_cast<std::uint16_t>(level * level_count * level_count);
    paint_table->green_part[value] = static_cast<std::uint16_t>(level * level_count);
    paint_table->blue_part[value] = static_cast<std::uint16_t>(level);
  }
  for (int map = 0; map < map_count; ++map) {
    for (int quad = 0; quad < 256; ++quad) {
      // Bytes no pixel sets must be zero: the 32-bit kernels or the texture's fourth byte into
      // them.
      std::memset(paint_table->quad_24[map][quad], 0, 16);
      std::memset(paint_table->quad_32[map][quad], 0, 16);
      // Quad 228 is 11 10 01 00 in binary, so pixels 0 to 3 take rows 0, 1, 2 and 3.
      for (int pixel = 0; pixel < 4; ++pixel) {
        // A file stores blue, green, red.
        const std::uint8_t* colour = painted_colour[map][(quad >> (2 * pixel)) & 3];
        for (int channel = 0; channel < 3; ++channel) {
          paint_table->quad_24[map][quad][3 * pixel + channel] = colour[2 - channel];
          paint_table->quad_32[map][quad][4 * pixel + channel] = colour[2 - channel];
        }
      }
    }
  }
}
