#include "classify/class_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bmp_builder.h"
#include "classify/nearest.h"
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

TEST(ClassTable, AContestedCellGoesByTheRuleAndWhiteIsNeverAnyones) {
  // Cells A, B, C and white. b: A 1, B 1, white 6 (a share of A 1/2);
  // s: A 3, B 2, C 5 (A 3/10, B 2/10); f: B 1, white 9 (B 1/1): B's shares
  // are 1/2, 2/10, 1: f; A: b by share, s by the last. w holds white alone
  // and so claims nothing. A tie of shares, b and s at 1/2 in D, goes to s.
  const int A = 100, B = 200, C = 300, D = 400;
  auto table = std::make_unique<ClassTable>();
  fill_class_table(table.get(), 7);
  auto put = [&table](int sample, int cell, std::uint64_t pixels) {
    table->sample_pixels[sample][cell] = pixels;
  };
  put(0, A, 1), put(0, B, 1), put(0, white_cell, 6);
  put(1, A, 3), put(1, B, 2), put(1, C, 5);
  put(2, B, 1), put(2, white_cell, 9);
  put(3, white_cell, 4);
  const struct {
    ContestedRule rule;
    int a, b, c;
  } cases[] = {{ContestedRule::last, class_s, class_f, class_s},
               {ContestedRule::share, class_b, class_f, class_s}};
  for (const auto& c : cases) {
    decide_cells(table.get(), 7, c.rule);
    const std::int32_t* cells = &table->cell[0][0][0];
    const std::uint8_t* claims = &table->claimed_by[0][0][0];
    EXPECT_EQ(cells[A], c.a);
    EXPECT_EQ(cells[B], c.b);
    EXPECT_EQ(cells[C], c.c);
    EXPECT_EQ(claims[A], c.a);
    EXPECT_EQ(cells[white_cell], 7);
    EXPECT_EQ(claims[white_cell], 0);
    EXPECT_EQ(cells[D], 7);
    EXPECT_EQ(claims[D], 0);
  }
  EXPECT_TRUE(cell_contested(table.get(), A));
  EXPECT_TRUE(cell_contested(table.get(), B));
  EXPECT_FALSE(cell_contested(table.get(), C));
  EXPECT_FALSE(cell_contested(table.get(), white_cell));  // held by three
  // Equal shares: b 1 of 2 (A and D), s 1 of 2 (D and C): D goes to s.
  auto tie = std::make_unique<ClassTable>();
  fill_class_table(tie.get(), 7);
  tie->sample_pixels[0][A] = tie->sample_pixels[0][D] = 1;
  tie->sample_pixels[1][D] = tie->sample_pixels[1][C] = 1;
  decide_cells(tie.get(), 7, ContestedRule::share);
  EXPECT_EQ((&tie->cell[0][0][0])[D], class_s);
  EXPECT_EQ((&tie->cell[0][0][0])[A], class_b);
}

// A table of default class 9 in which (r, g, b) levels are claimed by the
// given classes, as the samples would leave it.
std::unique_ptr<ClassTable> claimed_table(
    std::int32_t default_class, const std::vector<std::pair<std::array<int, 3>, int>>& claims) {
  auto table = std::make_unique<ClassTable>();
  fill_class_table(table.get(), default_class);
  for (const auto& [cell, sample_class] : claims) {
    table->cell[cell[0]][cell[1]][cell[2]] = sample_class;
    table->claimed_by[cell[0]][cell[1]][cell[2]] = static_cast<std::uint8_t>(sample_class);
  }
  return table;
}

TEST(Nearness, TheNearestClaimedCellWithinTheDistanceGivesItsClass) {
  // b at (10, 10, 10) and s at (10, 10, 16): (10, 10, 13) lies 3 from both,
  // s read later wins; f at (20, 0, 0).
  auto table =
      claimed_table(9, {{{10, 10, 10}, class_b}, {{10, 10, 16}, class_s}, {{20, 0, 0}, class_f}});
  fill_by_nearness(table.get(), 3);
  const struct {
    int r, g, b;
    std::int32_t expected;
  } cells[] = {
      {10, 10, 13, class_s},  // a tie at 3: the later sample
      {10, 10, 12, class_b},  // 2 from b, 4 from s
      {10, 12, 11, class_b},  // √5 from b
      {12, 12, 11, class_b},  // √(4 + 4 + 1) = 3: within
      {13, 10, 10, class_b},  // exactly 3
      {14, 10, 10, 9},        // 4: beyond
      {12, 12, 12, 9},        // √12 ≈ 3.46: beyond
      {20, 2, 2, class_f},    // √8
      {10, 10, 10, class_b},  // claimed cells keep their class
  };
  for (const auto& c : cells) {
    EXPECT_EQ(table->cell[c.r][c.g][c.b], c.expected) << c.r << "," << c.g << "," << c.b;
    // Which sample claimed a cell does not change.
    EXPECT_EQ(table->claimed_by[c.r][c.g][c.b], c.r == 10 && c.g == 10 && c.b == 10 ? class_b : 0);
  }
}

TEST(Nearness, WhiteIsNeverFilledNorASourceAndNoClaimChangesNothing) {
  // White is claimed by nobody once the table is built; a w sample next to it
  // does not reach it, and nothing reaches from it.
  auto table = claimed_table(2, {{{31, 32, 32}, class_w}});
  fill_by_nearness(table.get(), 64);
  EXPECT_EQ(table->cell[32][32][32], 2);
  EXPECT_EQ(table->cell[0][0][0], class_w);  // within 64 of everything
  auto empty = claimed_table(2, {});
  fill_by_nearness(empty.get(), 64);
  for (int cell = 0; cell < cell_count; ++cell) {
    EXPECT_EQ((&empty->cell[0][0][0])[cell], 2) << cell;
  }
  // Where no claimed cell is near, the default class stays: DEFAULT_CLASS 2.
  auto far = claimed_table(2, {{{0, 0, 0}, class_f}});
  fill_by_nearness(far.get(), 1);
  EXPECT_EQ(far->cell[0][0][1], class_f);
  EXPECT_EQ(far->cell[0][1][1], 2);  // √2 > 1
}

TEST(Nearness, EveryCellMatchesASearchOfAllClaimedCells) {
  // Scattered claims of every class; each cell checked against the plain
  // search it stands for, at a few distances.
  std::vector<std::pair<std::array<int, 3>, int>> claims;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 60; ++i) {
    seed = seed * 1103515245u + 12345u;
    claims.push_back({{static_cast<int>(seed >> 8) % 33, static_cast<int>(seed >> 14) % 33,
                       static_cast<int>(seed >> 20) % 33},
                      1 + static_cast<int>(seed >> 28) % 4});
  }
  // And a whole line of claimed cells, so that a line of the transform has
  // a parabola at every level on its envelope, the most it can hold.
  for (int g = 0; g < level_count; ++g) claims.push_back({{5, g, 27}, 2});
  for (const int within : {1, 2, 5, 64}) {
    auto table = claimed_table(0, claims);
    table->cell[32][32][32] = 0;
    table->claimed_by[32][32][32] = 0;
    auto plain = claimed_table(0, claims);
    plain->cell[32][32][32] = 0;
    plain->claimed_by[32][32][32] = 0;
    fill_by_nearness(table.get(), within);
    for (int r = 0; r < level_count; ++r) {
      for (int g = 0; g < level_count; ++g) {
        for (int b = 0; b < level_count; ++b) {
          if (plain->claimed_by[r][g][b] != 0 || (r == 32 && g == 32 && b == 32)) continue;
          int best = within * within, best_class = 0;
          for (const auto& [cell, ignored] : claims) {
            const int c = plain->claimed_by[cell[0]][cell[1]][cell[2]];
            const int d = (r - cell[0]) * (r - cell[0]) + (g - cell[1]) * (g - cell[1]) +
                          (b - cell[2]) * (b - cell[2]);
            // Starting from the distance itself, a cell exactly at it counts.
            if (c != 0 && (d < best || (d == best && c > best_class))) {
              best = d;
              best_class = c;
            }
          }
          ASSERT_EQ(table->cell[r][g][b], best_class)
              << within << ": " << r << "," << g << "," << b;
        }
      }
    }
  }
}

}  // namespace
