// The painting table as the tests state it: the colour, red, green, blue,
// that each map gives a pixel of each class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bmp_builder.h"

enum MapIndex { b_map = 0, s_map = 1, thermal_map = 2 };

// Class 1 is b, 2 s, 4 w; every other class paints like f.
inline Rgb painted_colour_of(std::int32_t colour_class, int map) {
  static const Rgb rows[4][3] = {{{0, 255, 0}, {0, 0, 0}, {64, 64, 64}},
                                 {{0, 0, 0}, {0, 128, 0}, {102, 102, 102}},
                                 {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                                 {{0, 0, 0}, {0, 0, 0}, {178, 178, 178}}};
  const int row = colour_class == 1 ? 0 : colour_class == 2 ? 1 : colour_class == 4 ? 2 : 3;
  return rows[row][map];
}

// Map `map` of `texture`, worked out pixel by pixel: the texture's bytes with
// the colour bytes of its pixel i (in stored order, `width` to a row, rows
// from `pixel_offset` on) painted by the class classes[i].
inline std::vector<std::uint8_t> painted_map(const std::vector<std::uint8_t>& texture,
                                             std::uint32_t width, std::uint16_t depth,
                                             std::size_t pixel_offset,
                                             const std::vector<int>& classes, int map) {
  std::vector<std::uint8_t> bytes = texture;
  const std::size_t bytes_per_pixel = depth / 8;
  const std::size_t row_size = (std::size_t{width} * bytes_per_pixel + 3) / 4 * 4;
  for (std::size_t i = 0; i < classes.size(); ++i) {
    const std::size_t at = pixel_offset + (i / width) * row_size + (i % width) * bytes_per_pixel;
    const Rgb colour = painted_colour_of(classes[i], map);
    bytes[at] = colour.blue;
    bytes[at + 1] = colour.green;
    bytes[at + 2] = colour.red;
  }
  return bytes;
}
