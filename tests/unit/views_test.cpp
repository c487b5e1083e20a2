#include "views/views.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codec/base64.h"
#include "outputs/view_files.h"
#include "page/report.h"
#include "paint/paint_table.h"
#include "parts/part_file.h"
#include "rng.h"
#include "views/census.h"
#include "views/mosaic.h"
#include "views/overview.h"

namespace {

TEST(OverviewLayout, TheSmallestFactorThatFitsOrOnePixelACell) {
  const struct {
    std::uint32_t width, height;
    std::uint64_t rows, columns;
    std::uint32_t size;
    std::uint32_t factor, cell_width, cell_height;
  } cases[] = {
      {100, 50, 1, 1, 4096, 1, 100, 50},  // fits as it is
      {100, 50, 1, 1, 100, 1, 100, 50},   // exactly
      {100, 50, 1, 1, 99, 2, 50, 25},     // one pixel too wide
      {100, 50, 3, 4, 100, 4, 25, 13},    // 4 × 25 across; 3 × 13 down
      {7, 7, 1, 2, 7, 3, 3, 3},           // a factor that does not divide
      {10, 1000, 5, 1, 1000, 5, 2, 200},  // the height decides
      {10, 10, 20, 1, 10, 10, 1, 1},      // no factor fits: a pixel a cell
      {1, 1, 1, 1, 1, 1, 1, 1},
  };
  for (const auto& c : cases) {
    OverviewLayout layout;
    const Status status = plan_overview(c.width, c.height, c.rows, c.columns, c.size, &layout);
    ASSERT_FALSE(status.failed) << status.message;
    EXPECT_EQ(layout.factor, c.factor) << c.width << "x" << c.height << " in " << c.size;
    EXPECT_EQ(layout.cell_width, c.cell_width) << c.width << "x" << c.height;
    EXPECT_EQ(layout.cell_height, c.cell_height) << c.width << "x" << c.height;
    EXPECT_EQ(layout.width, c.columns * c.cell_width);
    EXPECT_EQ(layout.height, c.rows * c.cell_height);
  }
}

TEST(OverviewLayout, APictureOfFourGibibytesIsRefused) {
  OverviewLayout layout;
  const Status status = plan_overview(1, 1, 2147483648u, 2147483648u, 4096, &layout);
  EXPECT_TRUE(status.failed);
  EXPECT_EQ(status.message,
            "The overview would take 4 GiB or more: give a smaller --overview-size");
  EXPECT_TRUE(plan_overview(65535, 65535, 1, 1, 65535, &layout).failed);   // 12 GiB
  EXPECT_FALSE(plan_overview(30000, 30000, 1, 1, 65535, &layout).failed);  // 2.5 GiB
}

// One reduced pixel of a 24000² tile covers 576,000,000 pixels: 24,000,000
// of class s against 552,000,000 of another class, whose count needs more
// than 29 bits.
TEST(OverviewMajority, CountsAboveTwoToTheTwentyNinthStillWin) {
  auto views = std::make_unique<RunViews>();
  views->overview = true;
  views->census = views->colours = views->mosaic = false;
  views->grid = TileGrid{0, 0, 0};
  for (int value = 0; value < 16; ++value) views->packed_one[value] = 0;
  const std::uint32_t side = 24000;
  ASSERT_FALSE(plan_overview(side, side, 1, 1, 1, &views->layout).failed);
  ASSERT_EQ(views->layout.factor, side);
  views->picture = make_overview_picture(&views->layout);
  ASSERT_NE(views->picture, nullptr);
  auto worker = std::make_unique<WorkerViews>();
  ASSERT_TRUE(prepare_worker_views(views.get(), worker.get()));
  begin_tile_views(worker.get(), 0, side, side);
  // Class bytes: the kind in bits 2-4.
  std::vector<std::uint8_t> classes(side, static_cast<std::uint8_t>(kind_other << 2));
  for (std::uint32_t x = 0; x < 1000; ++x) classes[x] = static_cast<std::uint8_t>(1 << 2);
  std::vector<std::uint32_t> cells(side, 0);
  for (std::uint32_t y = 0; y < side; ++y) {
    const PixelRun run{y, 0, side, cells.data(), classes.data(), nullptr, 3};
    count_overview_run(worker.get(), &run);
  }
  draw_overview_band(worker.get());
  const std::uint8_t* pixel = views->picture;
  EXPECT_EQ(pixel[2], overview_colour[kind_other][0]);
  EXPECT_EQ(pixel[1], overview_colour[kind_other][1]);
  EXPECT_EQ(pixel[0], overview_colour[kind_other][2]);
  std::free(views->picture);
}

// One tile of `width` × `height` as its run's only tile, with the overview
// or the mosaic asked for at `size`, held whole, and the views' loops of
// kernel set `set`; the tile is begun.
struct OneTile {
  std::unique_ptr<RunViews> views = std::make_unique<RunViews>();
  std::unique_ptr<WorkerViews> worker = std::make_unique<WorkerViews>();
  std::uint32_t width, height;

  OneTile(std::uint32_t tile_width, std::uint32_t tile_height, std::uint32_t size, int set,
          bool mosaic)
      : width(tile_width), height(tile_height) {
    views->overview = !mosaic;
    views->mosaic = mosaic;
    auto paint_table = std::make_unique<PaintTable>();
    auto class_table = std::make_unique<ClassTable>();
    build_view_kinds(paint_table.get(), class_table.get(), views.get());
    views->kernels = static_cast<KernelSet>(set);
    EXPECT_FALSE(plan_overview(width, height, 1, 1, size, &views->layout).failed);
    (mosaic ? views->mosaic_picture : views->picture) = make_overview_picture(&views->layout);
    EXPECT_TRUE(prepare_worker_views(views.get(), worker.get()));
    begin_tile_views(worker.get(), 0, width, height);
  }
  ~OneTile() {
    std::free(views->picture);
    std::free(views->mosaic_picture);
  }

  // Hands on every stored row as painting does, in two runs split at a
  // place of its own, `run_of(y, from, to)` making each record, then ends
  // the tile.
  template <typename RunOf, typename Take>
  void hand_on_rows(Rng* rng, RunOf run_of, Take take) {
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint32_t split = next_random(rng) % (width + 1);
      for (const auto& [from, to] : {std::pair{0u, split}, std::pair{split, width}}) {
        const PixelRun run = run_of(y, from, to);
        take(worker.get(), &run);
      }
    }
    TileViews done;
    end_tile_views(worker.get(), &done);
  }

  // Reduced pixel (u, v), from the top, of a picture held whole.
  const std::uint8_t* pixel(const std::uint8_t* picture, std::uint32_t u, std::uint32_t v) const {
    return picture + (views->layout.height - 1 - v) * views->layout.row_size + 3 * u;
  }
};

// Random classes over tiles of ragged sizes, counted run by run as
// painting hands them on and drawn with every set of kernels here, against
// each reduced pixel's majority counted plainly.
TEST(OverviewMajority, EveryReducedPixelTakesItsMostCommonKindWithEveryKernelSet) {
  Rng rng{12345};
  const struct {
    std::uint32_t width, height, size;
  } tiles[] = {{37, 23, 19}, {64, 64, 32}, {53, 41, 18}, {90, 33, 18},
               {61, 70, 12}, {99, 99, 3},  {40, 40, 10}, {20, 10, 20}};
  for (const auto& tile : tiles) {
    for (int set = kernels_portable; set <= best_kernel_set(); ++set) {
      OneTile one(tile.width, tile.height, tile.size, set, false);
      const std::uint32_t f = one.views->layout.factor;
      // Mostly two kinds, so that ties come often; any kind now and then.
      std::vector<std::uint8_t> classes(std::size_t{tile.width} * tile.height);
      for (std::uint8_t& byte : classes) {
        const std::uint32_t roll = next_random(&rng) % 8;
        const std::uint32_t kind = roll < 3 ? 0 : roll < 6 ? 2 : next_random(&rng) % kind_count;
        byte = static_cast<std::uint8_t>(kind << 2 | (next_random(&rng) % 2) << 5 |
                                         (next_random(&rng) % 4));
      }
      std::vector<std::uint32_t> cells(tile.width, 0);
      one.hand_on_rows(
          &rng,
          [&](std::uint32_t y, std::uint32_t from, std::uint32_t to) {
            return PixelRun{y,
                            from,
                            to - from,
                            cells.data(),
                            classes.data() + std::size_t{y} * tile.width + from,
                            nullptr,
                            3};
          },
          count_overview_run);
      for (std::uint32_t v = 0; v < one.views->layout.cell_height; ++v) {
        for (std::uint32_t u = 0; u < one.views->layout.cell_width; ++u) {
          std::uint64_t counts[kind_count] = {};
          for (std::uint32_t y = v * f; y < (v + 1) * f && y < tile.height; ++y) {
            for (std::uint32_t x = u * f; x < (u + 1) * f && x < tile.width; ++x) {
              // Stored rows run bottom-up: row y of the file is row
              // height - 1 - y from the top.
              ++counts[view_kind_of(classes[std::size_t{tile.height - 1 - y} * tile.width + x]) &
                       7];
            }
          }
          int most = 0;
          for (int k = 1; k < kind_count; ++k) most = counts[k] > counts[most] ? k : most;
          const std::uint8_t* pixel = one.pixel(one.views->picture, u, v);
          ASSERT_EQ(pixel[2], overview_colour[most][0])
              << tile.width << "x" << tile.height << " f " << f << " set " << set << " at " << u
              << "," << v;
          ASSERT_EQ(pixel[1], overview_colour[most][1]);
          ASSERT_EQ(pixel[0], overview_colour[most][2]);
        }
      }
    }
  }
}

// Random pixels at 24 and 32 bits, summed run by run and drawn with every
// set of kernels here, against each reduced pixel's rounded mean worked out
// plainly.
TEST(MosaicMeans, EveryReducedPixelIsTheRoundedMeanOfItsBlockWithEveryKernelSet) {
  Rng rng{777};
  const struct {
    std::uint32_t width, height, size, depth;
  } tiles[] = {{37, 23, 19, 3},
               {64, 64, 32, 4},
               {53, 41, 18, 3},
               {90, 33, 18, 4},
               {99, 99, 3, 3},
               // Factors past 257, summed pixel by pixel, each block's sums
               // past 2^24 (300 × 300 pixels of up to 255).
               {600, 300, 2, 4},
               {700, 310, 2, 3}};
  for (const auto& tile : tiles) {
    for (int set = kernels_portable; set <= best_kernel_set(); ++set) {
      OneTile one(tile.width, tile.height, tile.size, set, true);
      const std::uint32_t f = one.views->layout.factor;
      std::vector<std::uint8_t> pixels(std::size_t{tile.width} * tile.height * tile.depth);
      for (std::uint8_t& byte : pixels) byte = random_byte(&rng);
      one.hand_on_rows(
          &rng,
          [&](std::uint32_t y, std::uint32_t from, std::uint32_t to) {
            return PixelRun{
                y,         from,
                to - from, nullptr,
                nullptr,   pixels.data() + (std::size_t{y} * tile.width + from) * tile.depth,
                tile.depth};
          },
          sum_mosaic_run);
      for (std::uint32_t v = 0; v < one.views->layout.cell_height; ++v) {
        for (std::uint32_t u = 0; u < one.views->layout.cell_width; ++u) {
          std::uint64_t sums[3] = {}, count = 0;
          for (std::uint32_t y = v * f; y < (v + 1) * f && y < tile.height; ++y) {
            for (std::uint32_t x = u * f; x < (u + 1) * f && x < tile.width; ++x) {
              // Stored rows run bottom-up.
              const std::uint8_t* p =
                  pixels.data() + (std::size_t{tile.height - 1 - y} * tile.width + x) * tile.depth;
              for (int c = 0; c < 3; ++c) sums[c] += p[c];
              ++count;
            }
          }
          const std::uint8_t* pixel = one.pixel(one.views->mosaic_picture, u, v);
          for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(pixel[c], (sums[c] + count / 2) / count)
                << tile.width << "x" << tile.height << " f " << f << " set " << set << " at " << u
                << "," << v << " channel " << c;
          }
        }
      }
    }
  }
}

// The page's pictures in base64, whatever their length's remainder by 3.
TEST(Base64, BytesOfEveryLengthAreWhole) {
  const struct {
    std::vector<std::uint8_t> bytes;
    const char* text;
  } cases[] = {{{}, ""},
               {{1, 2, 3}, "AQID"},
               {{1, 2, 3, 4}, "AQIDBA=="},
               {{1, 2, 3, 4, 5}, "AQIDBAU="},
               {{255, 254, 253, 252, 251, 250}, "//79/Pv6"}};
  for (const auto& c : cases) {
    std::string text = "x";
    append_base64(c.bytes, &text);
    EXPECT_EQ(text, std::string("x") + c.text);
  }
}

TEST(Colours, MostPixelsFirstThenTheLevelsAscending) {
  auto table = std::make_unique<ClassTable>();
  fill_class_table(table.get(), 7);
  table->cell[0][0][1] = class_s;
  table->claimed_by[0][0][1] = class_s;
  std::vector<std::uint64_t> pixels(cell_count, 0);
  auto at = [](int r, int g, int b) { return (r * level_count + g) * level_count + b; };
  pixels[at(32, 32, 32)] = 5;
  pixels[at(0, 0, 1)] = 9;
  pixels[at(1, 0, 0)] = 5;
  pixels[at(0, 2, 0)] = 5;
  std::vector<std::uint64_t> tiles(cell_count, 0);
  tiles[at(0, 0, 1)] = 12;  // tile 0102 of a run whose second index runs to 9
  // The samples' own counts, in the order b, s, f, w, whoever won the cell.
  table->sample_pixels[1][at(0, 0, 1)] = 3;
  table->sample_pixels[0][at(0, 0, 1)] = 120;
  table->sample_pixels[3][at(0, 0, 1)] = 1;
  table->sample_pixels[2][at(0, 2, 0)] = 4;
  table->sample_pixels[3][at(32, 32, 32)] = 2;
  const TileGrid grid{9, 9, 0};
  EXPECT_EQ(colours_text(table.get(), pixels.data(), tiles.data(), &grid, nullptr),
            "red_level,green_level,blue_level,red,green,blue,sample,class,pixels,tile,samples\n"
            "0,0,1,0,0,7,s,2,9,0102.bmp,b:120 s:3 w:1\n"
            "0,2,0,0,15,0,none,7,5,0000.bmp,f:4\n"
            "1,0,0,7,0,0,none,7,5,0000.bmp,\n"
            "32,32,32,255,255,255,none,7,5,0000.bmp,w:2\n");
}

}  // namespace

namespace {

// The part format's versions are stated once in the docs, in the page on
// grids in parts: as the code has them.
TEST(PartFileVersion, TheDocsStateTheVersionsTheCodeWrites) {
  std::ifstream file(std::string(TILEMAPS_SOURCE_DIR) + "/docs/parts.md");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string stated = "(version " + std::to_string(part_file_version) + ", " +
                             std::to_string(scoped_part_file_version) +
                             " where claims are scoped, or " +
                             std::to_string(areas_part_file_version) + " with an areas file)";
  EXPECT_NE(text.find(stated), std::string::npos) << stated;
}

}  // namespace
