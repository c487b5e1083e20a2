// The fast path against the plain reference: the kernels pixel by pixel,
// and whole files made chunk by chunk.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bitmap/file_layout.h"
#include "bmp_builder.h"
#include "chunked_maps.h"
#include "decoded.h"
#include "paint/kernels.h"
#include "painted.h"
#include "reference/reference.h"
#include "rng.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A table of random classes, default classes outside 1 to 4 among them.
std::unique_ptr<ClassTable> random_table(Rng* rng) {
  auto table = std::make_unique<ClassTable>();
  const std::int32_t classes[] = {class_b, class_s, class_f, class_w, 0, -7, 5};
  fill_class_table(table.get(), 0);
  for (auto& plane : table->cell) {
    for (auto& row : plane) {
      for (std::int32_t& cell : row) cell = classes[next_random(rng) % 7];
    }
  }
  return table;
}

unsigned cell_of(const Rgb& c) {
  return (quantise(c.red) * level_count + quantise(c.green)) * level_count + quantise(c.blue);
}

// Every set of kernels this processor runs, the portable loops first.
std::vector<KernelSet> kernel_sets_here() {
  std::vector<KernelSet> sets;
  for (int set = kernels_portable; set <= best_kernel_set(); ++set) {
    sets.push_back(static_cast<KernelSet>(set));
  }
  return sets;
}

class Kernels : public testing::TestWithParam<KernelSet> {};

TEST_P(Kernels, PaintEveryPixelByItsClassAndHandOnItsCell) {
  // Pixel counts that leave every remainder after groups of eight and four;
  // bytes past the run that painting may overwrite are not checked.
  Rng rng{1};
  auto table = random_table(&rng);
  auto paint_table = std::make_unique<PaintTable>();
  build_paint_table(table.get(), paint_table.get());
  paint_table->kernels = GetParam();
  for (std::uint32_t count = 0; count <= 35; ++count) {
    for (std::uint32_t bytes_per_pixel : {3u, 4u}) {
      std::vector<Rgb> colours(count);
      Bytes texture(count * bytes_per_pixel + 16);
      for (std::uint32_t i = 0; i < count; ++i) {
        colours[i] = {random_byte(&rng), random_byte(&rng), random_byte(&rng)};
        // The ends of the channels and the edges of the levels, in every
        // lane.
        const std::uint8_t edges[] = {0, 255, 6, 7, 8, 247, 248, 254};
        if (i % 3 == 1) colours[i] = {edges[i % 8], edges[(i + 3) % 8], edges[(i + 5) % 8]};
        std::uint8_t* p = texture.data() + i * bytes_per_pixel;
        p[0] = colours[i].blue;
        p[1] = colours[i].green;
        p[2] = colours[i].red;
        if (bytes_per_pixel == 4) p[3] = random_byte(&rng);
      }
      Bytes maps[3];
      for (Bytes& map : maps) map.assign(texture.size(), 0xEE);
      std::uint8_t* const out[3] = {maps[0].data(), maps[1].data(), maps[2].data()};
      for (const bool with_cells : {false, true}) {
        std::vector<std::uint32_t> cells(count + 1, 99999);
        std::vector<std::uint8_t> classes(count + 1, 0xFF);
        std::uint32_t* cells_out = with_cells ? cells.data() : nullptr;
        std::uint8_t* classes_out = with_cells ? classes.data() : nullptr;
        if (bytes_per_pixel == 3) {
          paint_pixels_24(paint_table.get(), texture.data(), count, out, cells_out, classes_out);
        } else {
          paint_pixels_32(paint_table.get(), texture.data(), count, out, cells_out, classes_out);
        }
        // A preview classifies the same pixels without painting them.
        std::vector<std::uint32_t> classified_cells(count + 1, 99999);
        std::vector<std::uint8_t> classified(count + 1, 0xFF);
        classify_pixels(paint_table.get(), texture.data(), count, bytes_per_pixel,
                        classified_cells.data(), classified.data());
        for (std::uint32_t i = 0; i < count; ++i) {
          const std::int32_t colour_class =
              class_of(table.get(), colours[i].red, colours[i].green, colours[i].blue);
          for (int map = 0; map < 3; ++map) {
            const Rgb want = painted_colour_of(colour_class, map);
            const std::uint8_t* got = maps[map].data() + i * bytes_per_pixel;
            ASSERT_EQ(got[0], want.blue) << count << " pixels, pixel " << i << ", map " << map;
            ASSERT_EQ(got[1], want.green) << count << " pixels, pixel " << i;
            ASSERT_EQ(got[2], want.red) << count << " pixels, pixel " << i;
            if (bytes_per_pixel == 4) {
              ASSERT_EQ(got[3], texture[4 * i + 3]);
            }
          }
          if (with_cells) {
            ASSERT_EQ(cells[i], cell_of(colours[i])) << count << " at " << i;
            // No sample claimed any cell of this table.
            const unsigned kind = colour_class >= 1 && colour_class <= 4 ? colour_class - 1 : 4;
            ASSERT_EQ(view_kind_of(classes[i]), kind | 8u) << count << " at " << i;
          }
        }
        if (with_cells) {
          EXPECT_EQ(cells, classified_cells) << count << " pixels, classified";
          EXPECT_EQ(classes, classified) << count << " pixels, classified";
          EXPECT_EQ(cells[count], 99999u) << "written past the run";
          EXPECT_EQ(classes[count], 0xFF) << "written past the run";
        }
      }
    }
  }
}

std::string kernel_set_name(const testing::TestParamInfo<KernelSet>& info) {
  const char* const names[] = {"portable", "sse", "avx2"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(EveryKernelSetHere, Kernels, testing::ValuesIn(kernel_sets_here()),
                         kernel_set_name);

TEST(ReferencePaint, PaintsEveryPixelByItsOwnClassAndKeepsFourthBytes) {
  auto table = std::make_unique<ClassTable>();
  fill_class_table(table.get(), 9);
  table->cell[1][0][0] = class_b;
  table->cell[0][1][0] = class_s;
  table->cell[0][0][1] = class_w;
  table->cell[1][1][1] = class_f;
  // Three columns, two rows, so a swapped x and y would land elsewhere.
  const std::vector<Rgb> colours = {{8, 0, 0}, {0, 8, 0},    {0, 0, 8},
                                    {8, 8, 8}, {90, 90, 90}, {8, 0, 0}};
  BmpOptions options;
  options.fourth_byte = 100;
  options.fourth_step = 1;
  Bitmap* texture = decoded(make_bmp(3, 2, 32, colours, options));
  Bitmap* maps[3] = {clone_bitmap(texture), clone_bitmap(texture), clone_bitmap(texture)};
  paint_maps(table.get(), texture, maps[0], maps[1], maps[2]);
  const std::int32_t classes[] = {class_b, class_s, class_w, class_f, 9, class_b};
  for (int i = 0; i < 6; ++i) {
    for (int map = 0; map < 3; ++map) {
      const std::uint8_t* p = maps[map]->pixels + 4 * i;
      const Rgb want = painted_colour_of(classes[i], map);
      EXPECT_EQ(p[0], want.red) << i << " map " << map;
      EXPECT_EQ(p[1], want.green) << i << " map " << map;
      EXPECT_EQ(p[2], want.blue) << i << " map " << map;
      EXPECT_EQ(p[3], 100 + i) << i;
    }
  }
  EXPECT_EQ(texture->pixels[0], 8);  // the texture itself is only read
  free_bitmap(texture);
  for (Bitmap* map : maps) free_bitmap(map);
}

TEST(FileChunks, MapsMadeChunkByChunkEqualThoseOfTheReference) {
  // Shapes whose rows are shorter and longer than a chunk, with colour
  // tables, trailing bytes and a last row without padding; chunk limits from
  // a single pixel up.
  Rng rng{5};
  auto table = random_table(&rng);
  auto paint_table = std::make_unique<PaintTable>();
  build_paint_table(table.get(), paint_table.get());
  const struct {
    std::uint32_t width, height;
    std::size_t colour_table, trailer;
    bool cut;
  } shapes[] = {{1, 1, 0, 0, false}, {3, 2, 0, 0, true},   {7, 5, 13, 3, false},
                {13, 3, 1, 0, true}, {16, 4, 0, 9, false}, {0, 4, 0, 5, false},
                {5, 0, 2, 0, false}, {41, 6, 0, 0, true}};
  for (const auto& shape : shapes) {
    for (std::uint16_t depth : {24, 32}) {
      std::vector<Rgb> colours(std::size_t{shape.width} * shape.height);
      for (Rgb& colour : colours) {
        colour = {random_byte(&rng), random_byte(&rng), random_byte(&rng)};
      }
      BmpOptions options;
      options.padding_byte = 0x3C;
      options.fourth_byte = 1;
      options.fourth_step = 11;
      options.colour_table.assign(shape.colour_table, 0x77);
      options.trailer.assign(shape.trailer, 0x99);
      Bytes bytes = make_bmp(shape.width, shape.height, depth, colours, options);
      const std::size_t row_size = (std::size_t{shape.width} * depth / 8 + 3) / 4 * 4;
      if (shape.cut && depth == 24 && row_size != std::size_t{shape.width} * 3) {
        bytes.resize(bytes.size() - (row_size - shape.width * 3));
      }
      Bytes expected[3];
      ASSERT_TRUE(reference_maps(table.get(), bytes, expected));
      for (std::uint32_t limit : {4u, 5u, 7u, 12u, 13u, 31u, 64u, 100u, 4096u, 1u << 20}) {
        Bytes maps[3];
        bool chunks_ok = false;
        ASSERT_TRUE(chunked_maps(paint_table.get(), bytes.data(),
                                 static_cast<std::uint32_t>(bytes.size()), limit, maps,
                                 &chunks_ok));
        ASSERT_TRUE(chunks_ok) << shape.width << "x" << shape.height << " limit " << limit;
        for (int map = 0; map < 3; ++map) {
          ASSERT_EQ(maps[map], expected[map])
              << shape.width << "x" << shape.height << " at " << depth << " bits, limit " << limit
              << ", map " << map;
        }
      }
    }
  }
}

TEST(FileChunks, ChunksEndAtRowsOrPixelsAndNeverSplitAPixel) {
  BitmapHeader header = {0, 0, 0, 0, 24};
  header.pixel_offset = 10;
  header.width = 5;  // rows of 15 pixel bytes and 1 of padding
  header.height = 3;
  header.file_size = 10 + 3 * 16 + 4;
  const struct {
    std::uint64_t begin;
    std::uint32_t limit;
    std::uint64_t end;
  } cases[] = {
      {0, 100, 62},   // the whole file
      {0, 20, 10},    // the header alone: no row fits beside it
      {0, 30, 26},    // the header and one row
      {0, 4, 4},      // part of the header
      {10, 32, 42},   // two whole rows
      {10, 100, 62},  // every row and the trailing bytes
      {10, 8, 16},    // two pixels of a row longer than the chunk
      {16, 8, 22},    //
      {22, 8, 25},    // the row's last pixel
      {25, 8, 26},    // its padding
      {58, 100, 62},  // the trailing bytes
      {42, 16, 58},   // the last row
      {42, 18, 60},   // the last row and some trailing bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bitmap_chunk_end(&header, c.begin, c.limit), c.end)
        << "from " << c.begin << " limit " << c.limit;
  }
}

// Collects what the seam hands on.
struct SeenRuns {
  std::vector<PixelRun> runs;
  std::vector<std::uint32_t> cells;
};

void see_run(void* views, const PixelRun* run) {
  SeenRuns* seen = static_cast<SeenRuns*>(views);
  seen->runs.push_back(*run);
  seen->cells.insert(seen->cells.end(), run->cells, run->cells + run->count);
}

TEST(FileChunks, TheSeamHandsOnEveryPixelOnceWithItsPlace) {
  // Rows longer than a chunk and longer than a slice of cells: every pixel's
  // cell arrives once, in file order, at its own row and column.
  Rng rng{3};
  auto table = random_table(&rng);
  auto paint_table = std::make_unique<PaintTable>();
  build_paint_table(table.get(), paint_table.get());
  const std::uint32_t width = cells_per_slice + 37, height = 3;
  std::vector<Rgb> colours(std::size_t{width} * height);
  for (Rgb& colour : colours) colour = {random_byte(&rng), random_byte(&rng), random_byte(&rng)};
  const Bytes bytes = make_bmp(width, height, 24, colours);
  for (std::uint32_t limit : {4000u, 1u << 20}) {
    SeenRuns seen;
    std::vector<std::uint32_t> scratch(cells_per_slice);
    std::vector<std::uint8_t> classes(cells_per_slice);
    const CellSink sink{scratch.data(), classes.data(), &seen, see_run};
    Bytes maps[3];
    bool chunks_ok = false;
    ASSERT_TRUE(chunked_maps(paint_table.get(), bytes.data(),
                             static_cast<std::uint32_t>(bytes.size()), limit, maps, &chunks_ok,
                             &sink));
    ASSERT_EQ(seen.cells.size(), colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
      ASSERT_EQ(seen.cells[i], cell_of(colours[i])) << "pixel " << i << ", limit " << limit;
    }
    std::uint64_t next = 0;
    for (const PixelRun& run : seen.runs) {
      EXPECT_LE(run.count, cells_per_slice);
      EXPECT_EQ(std::uint64_t{run.y} * width + run.x, next) << "limit " << limit;
      next += run.count;
    }
  }
}

}  // namespace
