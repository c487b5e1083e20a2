#include "run/tile_names.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"

namespace {

TEST(IndexText, OneLeadingZeroBelowTen) {
  const struct {
    std::uint32_t index;
    const char* text;
  } cases[] = {{0, "00"},
               {7, "07"},
               {9, "09"},
               {10, "10"},
               {12, "12"},
               {123, "123"},
               {2147483647, "2147483647"}};
  for (const auto& c : cases) {
    char text[11];
    index_text(c.index, text);
    EXPECT_STREQ(text, c.text) << c.index;
  }
}

TEST(NameTile, NamesFollowTheRunOrder) {
  const std::string sep(1, path_separator);
  const struct {
    std::uint64_t sequence;
    std::uint32_t last_second;
    const char* name;
  } cases[] = {
      {0, 0, "0000"},
      {15, 3, "0303"},
      {3 * 13 + 12, 12, "0312"},
      {12 * 6 + 5, 5, "1205"},
      {100 * 6 + 5, 5, "10005"},
      {std::uint64_t{2147483647} * 2147483648u + 2147483647, 2147483647, "21474836472147483647"}};
  for (const auto& c : cases) {
    TileNames names;
    name_tile(c.sequence, c.last_second, &names);
    const std::string name = c.name;
    EXPECT_EQ(names.name, name + ".bmp");
    EXPECT_EQ(names.texture, "Textures" + sep + name + ".bmp");
    EXPECT_EQ(names.maps[0], "ForestMaps" + sep + "b" + name + ".bmp");
    EXPECT_EQ(names.maps[1], "ForestMaps" + sep + "s" + name + ".bmp");
    EXPECT_EQ(names.maps[2], "ThermalMaps" + sep + name + ".bmp");
  }
}

}  // namespace
