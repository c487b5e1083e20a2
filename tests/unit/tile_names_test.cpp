/*
 * Checks the conversions between a tile's place in the run and its file names. A sequence is the
 * first index times one more than the last second index, plus the second index. The name is the
 * two index texts run together, so without padding one name can split in two places and belong to
 * two tiles. The tables pin which tile wins then, and which names are refused.
 */
#include "run/tile_names.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"

namespace {

TEST(IndexText, OneLeadingZeroBelowTenOrPaddedToTheDigitsGiven) {
  const struct {
    std::uint32_t index;
    unsigned digits;
    const char* text;
  } cases[] = {{0, 0, "00"},
               {7, 0, "07"},
               {9, 0, "09"},
               {10, 0, "10"},
               {12, 0, "12"},
               {123, 0, "123"},
               {2147483647, 0, "2147483647"},
               {7, 3, "007"},
               {123, 3, "123"},
               {0, 2, "00"},
               {99, 10, "0000000099"},
               {2147483647, 10, "2147483647"}};
  for (const auto& c : cases) {
    // Room for ten digits and the terminating zero, which the rows of ten digits fill exactly.
    char text[11];
    index_text(c.index, c.digits, text);
    EXPECT_STREQ(text, c.text) << c.index << " " << c.digits;
  }
}

TEST(TileOfName, TheEarliestTileOfANameAndTheFirstNameReused) {
  // Last first index, last second index, then digits per index: `usual` has 102 by 101 tiles, both
  // indices counting from 0.
  const TileGrid usual{101, 100, 0}, padded{101, 100, 3}, vast{2000000000, 5, 0}, ten{5, 5, 10};
  const struct {
    const TileGrid* grid;
    const char* name;
    bool found;
    std::uint64_t sequence;
  } cases[] = {
      {&usual, "10100.bmp", true, 10 * 101 + 100},  // not 101 0, which comes later
      {&usual, "0312.bmp", true, 3 * 101 + 12},
      {&usual, "1020.bmp", true, 10 * 101 + 20},
      {&usual, "010100.bmp", false, 0},
      {&padded, "101000.bmp", true, 101 * 101},
      {&padded, "010100.bmp", true, 10 * 101 + 100},
      {&padded, "10100.bmp", false, 0},
      {&padded, "0312.bmp", false, 0},
      // An index text of ten digits, the most a 32-bit index has.
      {&vast, "100000000005.bmp", true, 1000000000ull * 6 + 5},
      // Ten digits reach past a 32-bit index: 2^32 is no index, not 0.
      {&usual, "429496729600.bmp", false, 0},
      {&ten, "42949672960000000000.bmp", false, 0},
      {&ten, "00000000040000000000.bmp", true, 4 * 6},
      {&ten, "00000000004294967296.bmp", false, 0},
  };
  for (const auto& c : cases) {
    std::uint64_t sequence = 0;
    EXPECT_EQ(tile_of_name(c.name, c.grid, &sequence), c.found) << c.name;
    // For a refused name only the return value is pinned, not what is left in `sequence`.
    if (c.found) {
      EXPECT_EQ(sequence, c.sequence) << c.name;
    }
  }
  std::uint64_t reused = 0, earlier = 0;
  // The range takes in the whole grid. Tile 10201 is the first whose name is already taken, by
  // tile 1110.
  ASSERT_TRUE(first_reused_name(&usual, 0, 102 * 101, &reused, &earlier));
  EXPECT_EQ(reused, 101u * 101);  // 101 0, named 10100.bmp
  EXPECT_EQ(earlier, 10u * 101 + 100);
  // With three digits to each index a name splits only after its third digit, so no two tiles
  // share one.
  EXPECT_FALSE(first_reused_name(&padded, 0, 102 * 101, &reused, &earlier));
  const TileGrid narrow{500, 99, 0};  // second texts always two digits
  EXPECT_FALSE(first_reused_name(&narrow, 0, 501 * 100, &reused, &earlier));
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
    // The first index is left all but unbounded, so the sequence and `last_second` alone decide
    // the name: 15 with a last second index of 3 is 15 / 4 = 3 and 15 % 4 = 3, hence 0303.
    const TileGrid grid{UINT32_MAX, c.last_second, 0};
    name_tile(&grid, c.sequence, &names);
    const std::string name = c.name;
    EXPECT_EQ(names.name, name + ".bmp");
    EXPECT_EQ(names.texture, "Textures" + sep + name + ".bmp");
    EXPECT_EQ(names.maps[0], "ForestMaps" + sep + "b" + name + ".bmp");
    EXPECT_EQ(names.maps[1], "ForestMaps" + sep + "s" + name + ".bmp");
    EXPECT_EQ(names.maps[2], "ThermalMaps" + sep + name + ".bmp");
  }
}

TEST(MapNames, EveryDigitAndNothingElse) {
  // The characters '/' and ':' stand just before '0' and just after '9', so a digit range one too
  // wide at either end fails here.
  const struct {
    const char* name;
    bool thermal, forest;
  } cases[] = {{"0919.bmp", true, false},  {"b9999.bmp", false, true},  {"s0000.bmp", false, true},
               {"10100.bmp", true, false}, {"0/19.bmp", false, false},  {"09:9.bmp", false, false},
               {"091.bmp", false, false},  {"x0919.bmp", false, false}, {"0919.png", false, false},
               {"b091.bmp", false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(is_tile_name(c.name), c.thermal) << c.name;
    EXPECT_EQ(is_forest_map_name(c.name), c.forest) << c.name;
  }
}

}  // namespace
