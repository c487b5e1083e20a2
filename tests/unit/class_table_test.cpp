#include "classify/class_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "bmp_builder.h"
#include "decoded.h"

namespace {

TEST(Quantise, LevelsAtTheirBorders) {
  const struct {
    int value, level;
  } cases[] = {{0, 0},    {6, 0},    {7, 1},    {14, 1},   {15, 2},   {127, 16}, {128, 16},
               {134, 16}, {135, 17}, {246, 30}, {247, 31}, {254, 31}, {255, 32}};
  for (const auto& c : cases) {
    EXPECT_EQ(quantise(static_cast<std::uint8_t>(c.value)), c.level) << c.value;
  }
}

Bitmap* sample_of(const std::vector<Rgb>& colours) {
  return decoded(make_bmp(static_cast<std::uint32_t>(colours.size()), 1, 24, colours));
}

TEST(ClassTable, SampleClaimsTheCellsOfItsColoursOnly) {
  auto table = std::make_unique<ClassTable>();
  fill_class_table(table.get(), -5);
  Bitmap* sample = sample_of({{7, 7, 7}, {0, 200, 255}});
  claim_sample_colours(table.get(), sample, class_s);
  free_bitmap(sample);

  EXPECT_EQ(class_of(table.get(), 14, 8, 13), class_s);
  EXPECT_EQ(table->cell[1][1][1], class_s);
  EXPECT_EQ(table->cell[0][25][32], class_s);
  int claimed = 0;
  for (auto& plane : table->cell) {
    for (auto& row : plane) {
      for (std::int32_t cell : row) claimed += cell != -5;
    }
  }
  EXPECT_EQ(claimed, 2);
}

TEST(ClassTable, RecordsWhichSampleClaimedEachCell) {
  auto table = std::make_unique<ClassTable>();
  fill_class_table(table.get(), 7);
  Bitmap* b = sample_of({{7, 7, 7}, {40, 40, 40}});
  Bitmap* w = sample_of({{40, 40, 40}});
  claim_sample_colours(table.get(), b, class_b);
  claim_sample_colours(table.get(), w, class_w);
  free_bitmap(b);
  free_bitmap(w);
  EXPECT_EQ(table->claimed_by[1][1][1], class_b);
  EXPECT_EQ(table->claimed_by[5][5][5], class_w);  // the later sample wins
  EXPECT_EQ(table->cell[5][5][5], class_w);
  EXPECT_EQ(table->claimed_by[2][2][2], 0);
  EXPECT_EQ(table->cell[2][2][2], 7);
}

}  // namespace
