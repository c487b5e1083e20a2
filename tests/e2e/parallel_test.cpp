// What workers could break, through the real executable: maps of tiles of
// every size and depth in one grid, a failure in the middle of a grid whose
// later tiles are made ahead, many tiny tiles, and the bounds on memory and
// descriptors over long runs and large tiles.
#include <filesystem>

#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const char* const map_files[] = {"ForestMaps/b", "ForestMaps/s", "ThermalMaps/"};

std::string tile_of(int first, int second) {
  return tile_text(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(second));
}

std::string map_of(const std::string& tile, int which) { return map_files[which] + tile + ".bmp"; }

// The colours of the harness's samples and a few no sample claims, with
// their class when the default class is 2.
const Rgb palette[] = {{0, 200, 0}, {6, 205, 3},     {0, 100, 200}, {200, 100, 0},
                       {0, 0, 255}, {255, 255, 255}, {90, 90, 90},  {0, 201, 7}};
const int palette_class[] = {1, 1, 2, 3, 4, 2, 2, 2};

struct Shape {
  std::uint32_t width, height;
  std::uint16_t depth;
  std::size_t colour_table;  // bytes between the headers and the pixels
  std::size_t trailer;       // bytes after the pixel array
  bool cut_last_padding;     // the last row's padding missing
};

// A texture of `shape` in colours of the palette, and its three maps worked
// out pixel by pixel from the definitions.
struct Tile {
  Bytes texture;
  Bytes maps[3];
};

Tile make_tile(const Shape& shape, std::uint32_t seed) {
  std::vector<Rgb> colours;
  std::vector<int> classes;
  Rng rng{seed};
  const std::size_t pixels = std::size_t{shape.width} * shape.height;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint32_t random = next_random(&rng) << 8;
    // Runs of one colour, as in real tiles, broken up often.
    const std::size_t pick = (random >> 29) < 2 ? (random >> 16) % 8 : (i / 7) % 8;
    colours.push_back(palette[pick]);
    classes.push_back(palette_class[pick]);
  }
  BmpOptions options;
  options.padding_byte = 0xA5;
  options.fourth_byte = 3;
  options.fourth_step = 7;
  for (std::size_t i = 0; i < shape.colour_table; ++i) {
    options.colour_table.push_back(static_cast<std::uint8_t>(i * 5));
  }
  for (std::size_t i = 0; i < shape.trailer; ++i) {
    options.trailer.push_back(static_cast<std::uint8_t>(0xF0 ^ i));
  }
  Tile tile;
  tile.texture = make_bmp(shape.width, shape.height, shape.depth, colours, options);
  const std::size_t bytes_per_pixel = shape.depth / 8;
  const std::size_t row_size = (shape.width * bytes_per_pixel + 3) / 4 * 4;
  const std::size_t offset = 54 + shape.colour_table;
  if (shape.cut_last_padding) {
    tile.texture.resize(offset + (shape.height - 1) * row_size + shape.width * bytes_per_pixel);
  }
  for (int which = 0; which < 3; ++which) {
    tile.maps[which] = painted_map(tile.texture, shape.width, shape.depth, offset, classes, which);
  }
  return tile;
}

class ParallelTest : public WorkDirTest {
 protected:
  // Writes the tiles 0000, 0001, ... of `shapes` and returns them.
  std::vector<Tile> write_tiles(const std::vector<Shape>& shapes) {
    write_samples();
    std::vector<Tile> tiles;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      tiles.push_back(make_tile(shapes[i], static_cast<std::uint32_t>(i * 977 + 1)));
      write("Textures/" + tile_of(0, static_cast<int>(i)) + ".bmp", tiles.back().texture);
    }
    return tiles;
  }

  std::vector<std::string> partial_files() const {
    std::vector<std::string> partials;
    for (const std::string& file : files()) {
      if (file.find(".partial") != std::string::npos) partials.push_back(file);
    }
    return partials;
  }
};

const Shape small_24 = {5, 3, 24, 0, 0, false};

TEST_F(ParallelTest, TilesOfEverySizeAndDepthInOneGridMatchMapsWorkedOutPixelByPixel) {
  // Rows longer than a chunk of the tool's, tiles of many chunks of rows,
  // colour tables, trailing bytes, a last row without its padding, and
  // tiles without pixels, mixed in one grid.
  const std::vector<Shape> shapes = {{1, 1, 24, 0, 0, false},      {2, 1, 32, 0, 0, false},
                                     {100003, 2, 24, 12, 3, true}, {70001, 2, 32, 0, 5, false},
                                     {700, 500, 24, 1, 0, false},  {333, 401, 32, 16, 7, false},
                                     {4, 0, 24, 0, 2, false},      {0, 9, 32, 0, 0, false},
                                     {9, 7, 24, 3, 0, true},       {1027, 300, 24, 0, 0, true}};
  const std::vector<Tile> tiles = write_tiles(shapes);
  const RunResult result = run({"0", std::to_string(shapes.size() - 1), "2"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  std::vector<std::string> names;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    names.push_back(tile_of(0, static_cast<int>(i)));
    for (int which = 0; which < 3; ++which) {
      EXPECT_TRUE(read(map_of(names.back(), which)) == tiles[i].maps[which])
          << map_of(names.back(), which);
    }
  }
  EXPECT_EQ(result.out, processing(names));
  EXPECT_EQ(partial_files(), std::vector<std::string>{});
}

TEST_F(ParallelTest, TilesOfAboutAChunkOrTwoKeepTheirLastByte) {
  // The tool reads and writes a tile in chunks of 512 KiB: tiles one byte
  // short of, exactly at and one byte past one and two chunks, each ending
  // in a byte of its own that every map must carry.
  const std::size_t chunk = 512 * 1024, row_size = 1024 * 3;
  std::vector<Shape> shapes;
  std::vector<std::size_t> sizes;
  for (std::size_t k : {1, 2}) {
    for (std::size_t size : {k * chunk - 1, k * chunk, k * chunk + 1}) {
      const std::uint32_t height = static_cast<std::uint32_t>((size - 54) / row_size);
      shapes.push_back({1024, height, 24, 0, size - 54 - height * row_size, false});
      sizes.push_back(size);
    }
  }
  std::vector<Tile> tiles = write_tiles(shapes);
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    ASSERT_EQ(tiles[i].texture.size(), sizes[i]);
    const std::uint8_t last = static_cast<std::uint8_t>(0xA0 + i);
    tiles[i].texture.back() = last;
    for (Bytes& map : tiles[i].maps) map.back() = last;
    write("Textures/" + tile_of(0, static_cast<int>(i)) + ".bmp", tiles[i].texture);
  }
  const RunResult result = run({"0", std::to_string(tiles.size() - 1), "2"});
  ASSERT_EQ(result.status, 0) << result.err;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    for (int which = 0; which < 3; ++which) {
      const std::string map = map_of(tile_of(0, static_cast<int>(i)), which);
      EXPECT_TRUE(read(map) == tiles[i].maps[which]) << map << ", " << sizes[i] << " bytes";
    }
  }
}

TEST_F(ParallelTest, ManyTinyTilesComeOutInTileOrder) {
  write_samples();
  std::vector<std::string> names;
  std::vector<Tile> tiles;
  for (int first = 0; first < 15; ++first) {
    for (int second = 0; second < 15; ++second) {
      const Shape shape = {static_cast<std::uint32_t>(1 + (first + second) % 3),
                           1,
                           static_cast<std::uint16_t>((first + second) % 2 == 0 ? 24 : 32),
                           0,
                           0,
                           false};
      tiles.push_back(make_tile(shape, static_cast<std::uint32_t>(first * 15 + second)));
      names.push_back(tile_of(first, second));
      write("Textures/" + names.back() + ".bmp", tiles.back().texture);
    }
  }
  const RunResult result = run({"14", "14", "2"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, processing(names));
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (int which = 0; which < 3; ++which) {
      EXPECT_TRUE(read(map_of(names[i], which)) == tiles[i].maps[which]) << map_of(names[i], which);
    }
  }
}

// Old maps of tiles from `from` on, each of its own bytes.
Bytes old_map(std::size_t tile, int which) {
  return Bytes(100 + tile, static_cast<std::uint8_t>(tile * 3 + which));
}

TEST_F(ParallelTest, FailureInTheMiddleLeavesTheOldMapsOfLaterTilesUntouched) {
  const std::vector<Tile> tiles = write_tiles(std::vector<Shape>(12, {300, 200, 24, 0, 0, false}));
  for (std::size_t tile = 0; tile < tiles.size(); ++tile) {
    for (int which = 0; which < 3; ++which) {
      write(map_of(tile_of(0, static_cast<int>(tile)), which), old_map(tile, which));
    }
  }
  write("Textures/0005.bmp", with_field(tiles[5].texture, 28, 16, 2));
  const RunResult result = run({"0", "11", "2"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, processing({"0000", "0001", "0002", "0003", "0004", "0005"}));
  EXPECT_EQ(result.err, line("Invalid file depth"));
  for (std::size_t tile = 0; tile < tiles.size(); ++tile) {
    for (int which = 0; which < 3; ++which) {
      const std::string map = map_of(tile_of(0, static_cast<int>(tile)), which);
      EXPECT_TRUE(read(map) == (tile < 5 ? tiles[tile].maps[which] : old_map(tile, which))) << map;
    }
  }
  EXPECT_EQ(partial_files(), std::vector<std::string>{});
}

TEST_F(ParallelTest, MapThatCannotBeWrittenStopsTheRunWithLaterTilesReadyButUntouched) {
  const std::vector<Tile> tiles = write_tiles(std::vector<Shape>(12, {300, 200, 32, 0, 0, false}));
  for (std::size_t tile = 0; tile < tiles.size(); ++tile) {
    for (int which = 0; which < 3; ++which) {
      write(map_of(tile_of(0, static_cast<int>(tile)), which), old_map(tile, which));
    }
  }
  // The s map of tile 5 cannot be made: the tile is one set, so its b and
  // thermal maps and every later tile's maps keep their old bytes.
  std::filesystem::remove(path("ForestMaps/s0005.bmp"));
  std::filesystem::create_directory(path("ForestMaps/s0005.bmp"));
  const RunResult result = run({"0", "11", "2"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, processing({"0000", "0001", "0002", "0003", "0004", "0005"}));
  EXPECT_EQ(result.err, line("Error writing file " + tool_path("ForestMaps", "s0005.bmp") +
                             ": Is a directory"));
  for (std::size_t tile = 0; tile < tiles.size(); ++tile) {
    for (int which = 0; which < 3; ++which) {
      const std::string map = map_of(tile_of(0, static_cast<int>(tile)), which);
      if (tile == 5 && which == 1) continue;
      const bool written = tile < 5;
      EXPECT_TRUE(read(map) == (written ? tiles[tile].maps[which] : old_map(tile, which))) << map;
    }
  }
  EXPECT_EQ(partial_files(), std::vector<std::string>{});
}

using ResourceTest = ParallelTest;

// Room for the process itself, and for each worker's stack and buffers.
std::string memory_limit_kib(int megabytes_per_worker) {
  return std::to_string((16 + megabytes_per_worker * jobs()) * 1024);
}

TEST_F(ResourceTest, LargeTileIsMadeInMemoryFarSmallerThanItsFile) {
  if (on_windows() || sanitized()) GTEST_SKIP() << "a POSIX shell's memory limit, uninstrumented";
  write_samples();
  // A valid 60 MB texture of black pixels, sparse on disk.
  Bytes header = make_solid_bmp(1, 1, 24, {0, 0, 0});
  put_le(header, 18, 5000, 4);
  put_le(header, 22, 4000, 4);
  write("Textures/0000.bmp", header);
  std::filesystem::resize_file(path("Textures/0000.bmp"), 54 + std::uintmax_t{15000} * 4000);
  const RunResult result = run({"0", "0", "2"}, "ulimit -v " + memory_limit_kib(10) + "; ");
  ASSERT_EQ(result.status, 0) << result.err;
  // No sample holds black: it takes the default class, s.
  Bytes expected = read("Textures/0000.bmp");
  for (std::size_t at = 54; at + 2 < expected.size(); at += 3) expected[at + 1] = 128;
  EXPECT_TRUE(read("ForestMaps/s0000.bmp") == expected);
}

TEST_F(ResourceTest, LongRunFitsInFixedMemoryAndDescriptors) {
  if (on_windows() || sanitized()) GTEST_SKIP() << "a POSIX shell's limits, uninstrumented";
  // A leak of any buffer or descriptor per tile would outgrow the limits
  // long before the last of these tiles.
  const std::vector<Tile> tiles = write_tiles(std::vector<Shape>(40, {512, 512, 24, 0, 0, false}));
  const RunResult result =
      run({"0", "39", "2"}, "ulimit -v " + memory_limit_kib(10) + "; ulimit -n " +
                                std::to_string(12 + 6 * jobs()) + "; ");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(read("ThermalMaps/0039.bmp") == tiles[39].maps[2]);
}

TEST_F(ResourceTest, OutOfMemoryWhileMakingMapsIsReportedCleanly) {
  if (on_windows() || sanitized()) GTEST_SKIP() << "a POSIX shell's memory limit, uninstrumented";
  const std::vector<Tile> tiles = write_tiles({small_24});
  // Ever smaller limits, down to where the process cannot start: every run,
  // with views or without, either succeeds or reports "Out of memory" (never
  // a crash), and some run gets as far as the tile before memory runs out.
  bool ran_out_at_the_tile = false;
  for (const bool views : {false, true}) {
    // Each limit tried is checked in full; where a run begins to fail is
    // found by halving, and only the limits below it are tried one by one.
    auto try_limit = [&](int kib) {
      std::filesystem::remove(path("ThermalMaps/0000.bmp"));
      std::vector<std::string> arguments = {"0", "0", "2"};
      if (views) {
        arguments.insert(arguments.begin(),
                         {"--overview", "o.bmp", "--census", "c.csv", "--colours", "k.csv"});
      }
      const RunResult result = run(arguments, "ulimit -v " + std::to_string(kib) + "; ");
      if (result.status == 127) return 127;  // the program cannot even be loaded
      if (result.status == 0) {
        EXPECT_TRUE(read("ThermalMaps/0000.bmp") == tiles[0].maps[2]) << kib;
        return 0;
      }
      EXPECT_EQ(result.status, 1) << kib << " KiB: " << result.err;
      EXPECT_EQ(result.err, line("Out of memory")) << kib << " KiB";
      if (result.out == processing({"0000"})) ran_out_at_the_tile = true;
      EXPECT_FALSE(exists("ThermalMaps/0000.bmp"));
      for (const std::string& file : files()) {
        EXPECT_EQ(file.find(".partial"), std::string::npos) << kib << " KiB: " << file;
      }
      return result.status;
    };
    int enough = (12 + 10 * jobs()) * 1024, short_of = 2048;
    ASSERT_EQ(try_limit(enough), 0);
    while (enough - short_of > 512) {
      const int middle = (enough + short_of) / 2;
      (try_limit(middle) == 0 ? enough : short_of) = middle;
    }
    for (int kib = enough + 1024; kib > 2048; kib -= 128) {
      if (try_limit(kib) == 127) break;
    }
  }
  EXPECT_TRUE(ran_out_at_the_tile);
}

TEST_F(ResourceTest, AnAddressSpaceLimitFailsAWorkerRunOnlyWhereItFailsOneThread) {
  if (on_windows() || sanitized()) GTEST_SKIP() << "a POSIX shell's memory limit, uninstrumented";
  const std::vector<Tile> tiles = write_tiles(std::vector<Shape>(8, {300, 200, 24, 0, 0, false}));
  // Where one thread has room, sixteen workers that run short give back
  // what they took, their stacks included, and the tile that failed is
  // made again alone.
  int limits_tried = 0;
  for (int kib = 40 * 1024; kib > 4096; kib -= 1024) {
    const std::string limit = "ulimit -v " + std::to_string(kib) + "; ";
    const RunResult one = run_exactly({"--jobs", "1", "0", "7", "2"}, limit);
    if (one.status != 0) break;
    ++limits_tried;
    for (const std::string& count : {std::to_string(jobs()), std::string("16")}) {
      const RunResult many = run_exactly({"--jobs", count, "0", "7", "2"}, limit);
      EXPECT_EQ(many.status, 0) << kib << " KiB, --jobs " << count << ": " << many.err;
      EXPECT_EQ(many.out, one.out) << kib << " KiB, --jobs " << count;
      EXPECT_EQ(read("ThermalMaps/0007.bmp"), tiles[7].maps[2]) << kib << " KiB";
    }
  }
  EXPECT_GT(limits_tried, 0);
}

}  // namespace
