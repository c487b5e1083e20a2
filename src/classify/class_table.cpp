#include "classify/class_table.h"

#include <cstring>

const char* const sample_files[4] = {"b.bmp", "s.bmp", "f.bmp", "w.bmp"};

void fill_class_table(ClassTable* class_table, std::int32_t default_class) {
  for (auto& plane : class_table->cell) {
    for (auto& row : plane) {
      for (std::int32_t& cell : row) cell = default_class;
    }
  }
  std::memset(class_table->claimed_by, 0, sizeof class_table->claimed_by);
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
      const int r = quantise(red), g = quantise(green), b = quantise(blue);
      class_table->cell[r][g][b] = sample_class;
      class_table->claimed_by[r][g][b] = static_cast<std::uint8_t>(sample_class);
    }
  }
}

Status build_class_table(ClassTable* class_table, std::int32_t default_class) {
  // Later samples win a cell that several claim: w over f over s over b.
  const std::int32_t classes[4] = {class_b, class_s, class_f, class_w};
  fill_class_table(class_table, default_class);
  for (int sample = 0; sample < 4; ++sample) {
    Bitmap* bitmap = nullptr;
    Status status = load_bitmap(sample_files[sample], &bitmap);
    if (status.failed) return status;
    claim_sample_colours(class_table, bitmap, classes[sample]);
    free_bitmap(bitmap);
  }
  // Pure white is the only colour of its cell and always has the default class.
  const int white = level_count - 1;
  class_table->cell[white][white][white] = default_class;
  class_table->claimed_by[white][white][white] = 0;
  return success();
}
