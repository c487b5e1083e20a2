#include "run/tile_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "bmp_builder.h"

namespace {

TEST(IndexText, OneLeadingZeroBelowTen) {
  const struct {
    std::uint32_t index;
    const char* text;
  } cases[] = {{0, "00"}, {7, "07"}, {9, "09"}, {10, "10"}, {12, "12"}, {123, "123"},
               {2147483647, "2147483647"}};
  for (const auto& c : cases) {
    char text[11];
    index_text(c.index, text);
    EXPECT_STREQ(text, c.text) << c.index;
  }
}

TEST(TileName, JoinsTheTwoIndexTexts) {
  const struct {
    std::uint32_t first, second;
    const char* name;
  } cases[] = {{0, 0, "0000.bmp"},
               {3, 12, "0312.bmp"},
               {12, 5, "1205.bmp"},
               {100, 5, "10005.bmp"},
               {2147483647, 2147483647, "21474836472147483647.bmp"}};
  for (const auto& c : cases) {
    char name[27];
    tile_name(c.first, c.second, name);
    EXPECT_STREQ(name, c.name);
  }
}

Bitmap* decoded(const std::vector<std::uint8_t>& bytes) {
  Bitmap* bitmap = static_cast<Bitmap*>(std::calloc(1, sizeof(Bitmap)));
  bitmap->file_size = static_cast<std::uint32_t>(bytes.size());
  bitmap->file_bytes = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
  std::memcpy(bitmap->file_bytes, bytes.data(), bytes.size());
  EXPECT_EQ(decode_bitmap(bitmap), nullptr);
  return bitmap;
}

TEST(PaintMaps, PaintsEveryPixelByItsOwnClassAndKeepsFourthBytes) {
  auto table = std::make_unique<ClassTable>();
  fill_class_table(table.get(), 9);
  table->cell[1][0][0] = class_b;
  table->cell[0][1][0] = class_s;
  table->cell[0][0][1] = class_w;
  table->cell[1][1][1] = class_f;
  // Three columns, two rows, so a swapped x and y would land elsewhere.
  const std::vector<Rgb> colours = {{8, 0, 0}, {0, 8, 0}, {0, 0, 8},
                                    {8, 8, 8}, {90, 90, 90}, {8, 0, 0}};
  BmpOptions options;
  options.fourth_byte = 100;
  options.fourth_step = 1;
  Bitmap* texture = decoded(make_bmp(3, 2, 32, colours, options));
  Bitmap* b_map = clone_bitmap(texture);
  Bitmap* s_map = clone_bitmap(texture);
  Bitmap* thermal_map = clone_bitmap(texture);
  auto paint_table = std::make_unique<PaintTable>();
  build_paint_table(table.get(), paint_table.get());
  paint_maps(paint_table.get(), texture, b_map, s_map, thermal_map);

  const std::uint8_t expected_b[] = {255, 0, 0, 0, 0, 255};
  const std::uint8_t expected_s[] = {0, 128, 0, 0, 0, 0};
  const std::uint8_t expected_thermal[] = {64, 102, 0, 178, 178, 64};
  for (int i = 0; i < 6; ++i) {
    const std::uint8_t* b = b_map->pixels + 4 * i;
    const std::uint8_t* s = s_map->pixels + 4 * i;
    const std::uint8_t* t = thermal_map->pixels + 4 * i;
    EXPECT_EQ(b[0], 0) << i;
    EXPECT_EQ(b[1], expected_b[i]) << i;
    EXPECT_EQ(b[2], 0) << i;
    EXPECT_EQ(s[0], 0) << i;
    EXPECT_EQ(s[1], expected_s[i]) << i;
    EXPECT_EQ(s[2], 0) << i;
    EXPECT_EQ(t[0], expected_thermal[i]) << i;
    EXPECT_EQ(t[1], expected_thermal[i]) << i;
    EXPECT_EQ(t[2], expected_thermal[i]) << i;
    EXPECT_EQ(b[3], 100 + i) << i;
    EXPECT_EQ(s[3], 100 + i) << i;
    EXPECT_EQ(t[3], 100 + i) << i;
  }
  EXPECT_EQ(texture->pixels[0], 8);  // the texture itself is only read
  free_bitmap(texture);
  free_bitmap(b_map);
  free_bitmap(s_map);
  free_bitmap(thermal_map);
}

}  // namespace
