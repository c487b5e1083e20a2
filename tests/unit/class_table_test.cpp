#include "run/class_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "bmp_builder.h"
#include "decoded.h"
#include "run/entry.h"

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

TEST(ParseArgument, ReadsASaturatedSignedDecimal) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"12abc", 12},
      {"abc", 0},
      {" -1", -1},
      {" \t\n\v\f\r42", 42},
      {"+7", 7},
      {"-0", 0},
      {"007", 7},
      {"", 0},
      {"+", 0},
      {"-", 0},
      {"- 5", 0},
      {"+-3", 0},
      {"0x10", 0},
      {"1 2", 1},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"99999999999999999999999999", 2147483647},
      {"-99999999999999999999999999", INT32_MIN},
      {"00000000000000000000042", 42},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_argument(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
