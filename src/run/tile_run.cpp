#include "run/tile_run.h"

#include <cstdio>

#include "platform/platform.h"

namespace {

struct MapColours {
  std::uint8_t b_map[3];
  std::uint8_t s_map[3];
  std::uint8_t thermal_map[3];
};

// The rows of the painting table, in the order in which classes are tested.
constexpr MapColours paint_b = {{0, 255, 0}, {0, 0, 0}, {64, 64, 64}};
constexpr MapColours paint_s = {{0, 0, 0}, {0, 128, 0}, {102, 102, 102}};
constexpr MapColours paint_w = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
constexpr MapColours paint_other = {{0, 0, 0}, {0, 0, 0}, {178, 178, 178}};

inline const MapColours& colours_of_class(std::int32_t colour_class) {
  if (colour_class == class_b) return paint_b;
  if (colour_class == class_s) return paint_s;
  if (colour_class == class_w) return paint_w;
  return paint_other;  // class f and any default class other than b, s and w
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

void paint_maps(const ClassTable* class_table, const Bitmap* texture, Bitmap* b_map, Bitmap* s_map,
                Bitmap* thermal_map) {
  // Pixels are independent of each other, so rows are walked in memory order.
  const std::int32_t width = static_cast<std::int32_t>(bitmap_width(texture));
  const std::int32_t height = static_cast<std::int32_t>(bitmap_height(texture));
  // A 0-wide image may still claim two billion empty rows.
  if (width == 0 || height == 0) return;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint8_t red, green, blue;
      get_pixel(texture, x, y, &red, &green, &blue);
      const MapColours& paint = colours_of_class(class_of(class_table, red, green, blue));
      set_pixel(b_map, x, y, paint.b_map[0], paint.b_map[1], paint.b_map[2]);
      set_pixel(s_map, x, y, paint.s_map[0], paint.s_map[1], paint.s_map[2]);
      set_pixel(thermal_map, x, y, paint.thermal_map[0], paint.thermal_map[1],
                paint.thermal_map[2]);
    }
  }
}

void run_tiles(const ClassTable* class_table, std::uint32_t last_first, std::uint32_t last_second) {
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
      paint_maps(class_table, texture, b_map, s_map, thermal_map);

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
