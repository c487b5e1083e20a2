#include "run/class_table.h"

void fill_class_table(ClassTable* class_table, std::int32_t default_class) {
  for (auto& plane : class_table->cell) {
    for (auto& row : plane) {
      for (std::int32_t& cell : row) cell = default_class;
    }
  }
}

void claim_sample_colours(ClassTable* class_table, const Bitmap* sample,
                          std::int32_t sample_class) {
  // Every pixel of one sample gives the same class, so the order in which
  // they are visited does not matter: rows are walked in memory order.
  const std::int32_t width = static_cast<std::int32_t>(bitmap_width(sample));
  const std::int32_t height = static_cast<std::int32_t>(bitmap_height(sample));
  // A 0-wide image may still claim two billion empty rows.
  if (width == 0 || height == 0) return;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint8_t red, green, blue;
      get_pixel(sample, x, y, &red, &green, &blue);
      class_table->cell[quantise(red)][quantise(green)][quantise(blue)] = sample_class;
    }
  }
}

void build_class_table(ClassTable* class_table, std::int32_t default_class) {
  struct Sample {
    const char* file;
    std::int32_t sample_class;
  };
  // Later samples win a cell that several claim: w over f over s over b.
  static const Sample samples[] = {
      {"b.bmp", class_b}, {"s.bmp", class_s}, {"f.bmp", class_f}, {"w.bmp", class_w}};

  fill_class_table(class_table, default_class);
  for (const Sample& sample : samples) {
    Bitmap* bitmap = load_bitmap(sample.file);
    claim_sample_colours(class_table, bitmap, sample.sample_class);
    free_bitmap(bitmap);
  }
  // Pure white is the only colour of its cell and always has the default class.
  class_table->cell[level_count - 1][level_count - 1][level_count - 1] = default_class;
}
