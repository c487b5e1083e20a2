#include "run/tile_run.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

// The painting table, one entry per map: the colour of each row, as the
// pixel buffer holds it (red, green, blue, then a fourth byte that painting
// keeps). Rows in the order in which classes are tested: b, s, w, other.
struct PaintRows {
  std::uint8_t colour[4][4];
};
constexpr PaintRows b_map_rows = {{{0, 255, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
constexpr PaintRows s_map_rows = {{{0, 0, 0, 0}, {0, 128, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
constexpr PaintRows thermal_map_rows = {
    {{64, 64, 64, 0}, {102, 102, 102, 0}, {0, 0, 0, 0}, {178, 178, 178, 0}}};

// Class f and any default class other than b, s and w take the last row.
inline std::uint8_t paint_row(std::int32_t colour_class) {
  if (colour_class == class_b) return 0;
  if (colour_class == class_s) return 1;
  if (colour_class == class_w) return 2;
  return 3;
}

// The colours of two neighbouring pixels of one map, as one 8-byte word of
// the pixel buffer, for each pair of rows: painting stores two pixels at a
// time, which halves the stores that bound it.
struct PairColours {
  std::uint64_t pair[16];  // [first row * 4 + second row]
};

PairColours pair_colours(const PaintRows& rows) {
  PairColours colours;
  for (int first = 0; first < 4; ++first) {
    for (int second = 0; second < 4; ++second) {
      std::uint8_t bytes[8];
      std::memcpy(bytes, rows.colour[first], 4);
      std::memcpy(bytes + 4, rows.colour[second], 4);
      std::memcpy(&colours.pair[first * 4 + second], bytes, 8);
    }
  }
  return colours;
}

inline unsigned row_of_pixel(const PaintTable* paint_table, const std::uint8_t* pixel) {
  return paint_table->row[paint_table->red_offset[pixel[0]] + paint_table->green_offset[pixel[1]] +
                          paint_table->blue_offset[pixel[2]]];
}

// Bytes 0 to 2 of both pixels at `pixels` become those of `colours`; the
// fourth bytes stay, as set_pixel leaves them.
inline void paint_pair(std::uint8_t* pixels, std::uint64_t colours, std::uint64_t keep_mask) {
  std::uint64_t word;
  std::memcpy(&word, pixels, 8);
  word = (word & keep_mask) | colours;
  std::memcpy(pixels, &word, 8);
}

}  // namespace

void index_text(std::uint32_t index, char* text) {
  std::snprintf(text, 11, index < 10 ? "0%u" : "%u", index);
}

void tile_name(std::uint32_t first, std::uint32_t second, char* name) {
  char first_text[11], second_text[11];
  index_text(first, first_text);
  index_text(second, second_text);
  std::snprintf(name, 27, "%s%s.bmp", first_text, second_text);
}

void build_paint_table(const ClassTable* class_table, PaintTable* paint_table) {
  for (int value = 0; value < 256; ++value) {
    const auto level = static_cast<std::uint32_t>(quantise(static_cast<std::uint8_t>(value)));
    paint_table->red_offset[value] = level * level_count * level_count;
    paint_table->green_offset[value] = level * level_count;
    paint_table->blue_offset[value] = level;
  }
  const std::int32_t* cells = &class_table->cell[0][0][0];
  for (int i = 0; i < level_count * level_count * level_count; ++i) {
    paint_table->row[i] = paint_row(cells[i]);
  }
}

void paint_maps(const PaintTable* paint_table, const Bitmap* texture, Bitmap* b_map, Bitmap* s_map,
                Bitmap* thermal_map) {
  static const PairColours b_colours = pair_colours(b_map_rows);
  static const PairColours s_colours = pair_colours(s_map_rows);
  static const PairColours thermal_colours = pair_colours(thermal_map_rows);
  const std::uint8_t keep_bytes[8] = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
  std::uint64_t keep_mask;
  std::memcpy(&keep_mask, keep_bytes, 8);

  // Pixels are independent of each other, so the buffers are walked in
  // memory order: the pixel at (x, y) of every record is at the same place.
  const std::size_t count = std::size_t{bitmap_width(texture)} * bitmap_height(texture);
  const std::uint8_t* source = texture->pixels;
  std::uint8_t* b_pixels = b_map->pixels;
  std::uint8_t* s_pixels = s_map->pixels;
  std::uint8_t* thermal_pixels = thermal_map->pixels;
  std::size_t i = 0;
  for (; i + 8 <= 4 * count; i += 8) {
    const unsigned pair =
        row_of_pixel(paint_table, source + i) * 4 + row_of_pixel(paint_table, source + i + 4);
    paint_pair(b_pixels + i, b_colours.pair[pair], keep_mask);
    paint_pair(s_pixels + i, s_colours.pair[pair], keep_mask);
    paint_pair(thermal_pixels + i, thermal_colours.pair[pair], keep_mask);
  }
  if (i < 4 * count) {
    const unsigned row = row_of_pixel(paint_table, source + i);
    const std::uint8_t* b = b_map_rows.colour[row];
    const std::uint8_t* s = s_map_rows.colour[row];
    const std::uint8_t* t = thermal_map_rows.colour[row];
    const auto x = static_cast<std::int32_t>((i / 4) % bitmap_width(texture));
    const auto y = static_cast<std::int32_t>((i / 4) / bitmap_width(texture));
    set_pixel(b_map, x, y, b[0], b[1], b[2]);
    set_pixel(s_map, x, y, s[0], s[1], s[2]);
    set_pixel(thermal_map, x, y, t[0], t[1], t[2]);
  }
}

void run_tiles(const ClassTable* class_table, std::uint32_t last_first, std::uint32_t last_second) {
  static PaintTable paint_table;
  build_paint_table(class_table, &paint_table);
  const char sep = path_separator;
  char first_text[11], second_text[11], name[27];
  char texture_path[64], b_path[64], s_path[64], thermal_path[64];
  for (std::uint32_t first = 0; first <= last_first; ++first) {
    for (std::uint32_t second = 0; second <= last_second; ++second) {
      index_text(first, first_text);
      index_text(second, second_text);
      tile_name(first, second, name);
      std::printf("Processing %s\n", name);

      std::snprintf(texture_path, sizeof texture_path, "Textures%c%s", sep, name);
      Bitmap* texture = load_bitmap(texture_path);
      Bitmap* b_map = clone_bitmap(texture);
      Bitmap* s_map = clone_bitmap(texture);
      Bitmap* thermal_map = clone_bitmap(texture);
      paint_maps(&paint_table, texture, b_map, s_map, thermal_map);

      std::snprintf(b_path, sizeof b_path, "ForestMaps%cb%s%s.bmp", sep, first_text, second_text);
      std::snprintf(s_path, sizeof s_path, "ForestMaps%cs%s%s.bmp", sep, first_text, second_text);
      std::snprintf(thermal_path, sizeof thermal_path, "ThermalMaps%c%s%s.bmp", sep, first_text,
                    second_text);
      write_bitmap(b_map, b_path);
      write_bitmap(s_map, s_path);
      write_bitmap(thermal_map, thermal_path);

      free_bitmap(texture);
      free_bitmap(b_map);
      free_bitmap(s_map);
      free_bitmap(thermal_map);
    }
  }
}
