// --keep-going through the real executable: a tile's own failure skips the
// tile, leaving its maps as they were and naming it; failures that are not
// a tile's own still end the run; the views show what was skipped.
#include <filesystem>
#include <map>

#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class KeepGoingTest : public WorkDirTest {
 protected:
  // A grid of 2 × 3 tiles of 2 × 2 pixels, each of one sample's colour.
  void write_grid() {
    write_samples();
    const Rgb colours[] = {{0, 200, 0}, {0, 100, 200}, {200, 100, 0}};
    for (int first = 0; first < 2; ++first) {
      for (int second = 0; second < 3; ++second) {
        write("Textures/" + tile_text(first, second) + ".bmp",
              make_solid_bmp(2, 2, 24, colours[second]));
      }
    }
  }

  std::string progress() const {
    std::string out;
    for (const char* tile : {"0000", "0001", "0002", "0100", "0101", "0102"}) {
      out += line(std::string("Processing ") + tile + ".bmp");
    }
    return out;
  }

  std::map<std::string, Bytes> maps() const {
    std::map<std::string, Bytes> all;
    for (const std::string& file : files()) {
      if (file.rfind("ForestMaps/", 0) == 0 || file.rfind("ThermalMaps/", 0) == 0) {
        all[file] = read(file);
      }
    }
    return all;
  }
};

TEST_F(KeepGoingTest, TilesThatFailAreSkippedNamedAndTheirMapsLeftAsTheyWere) {
  write_grid();
  // Old maps everywhere, from a run with another default class.
  ASSERT_EQ(run({"1", "2", "9"}).status, 0);
  const std::map<std::string, Bytes> old_maps = maps();
  ASSERT_EQ(run({"1", "2", "0"}).status, 0);
  const std::map<std::string, Bytes> new_maps = maps();
  // Tile 0001 is missing, tile 0100 is no bitmap, and tile 0102's s map is
  // held by a folder: its b map, whole, must not be put in place either.
  std::filesystem::remove(path("Textures/0001.bmp"));
  write("Textures/0100.bmp", Bytes{'B', 'X', 0, 0});
  for (const bool fresh : {false, true}) {
    std::filesystem::remove_all(path("ForestMaps/s0102.bmp"));
    for (const auto& [file, bytes] : old_maps) write(file, bytes);
    if (fresh) {
      for (const auto& [file, bytes] : old_maps) std::filesystem::remove(path(file));
    }
    std::filesystem::remove(path("ForestMaps/s0102.bmp"));
    std::filesystem::create_directory(path("ForestMaps/s0102.bmp"));
    const std::map<std::string, Bytes> before = maps();
    for (const char* option : {"--keep-going", "-k"}) {
      const RunResult result = run({option, "--census", "c.csv", "1", "2", "0"});
      const std::string what = std::string(option) + (fresh ? ", fresh" : ", over old maps");
      EXPECT_EQ(result.status, 1) << what;
      EXPECT_EQ(result.out, progress()) << what;
      EXPECT_EQ(result.err,
                line("Skipped 0001.bmp: Error opening file: No such file or directory") +
                    line("Skipped 0100.bmp: Invalid file type") +
                    line("Skipped 0102.bmp: Error writing file " +
                         tool_path("ForestMaps", "s0102.bmp") + ": Is a directory") +
                    line("tilemaps: 3 of 6 tiles skipped"))
          << what;
      const std::map<std::string, Bytes> after = maps();
      for (const auto& [file, bytes] : new_maps) {
        const bool skipped = file.find("0001") != std::string::npos ||
                             file.find("0100") != std::string::npos ||
                             file.find("0102") != std::string::npos;
        if (skipped) {
          EXPECT_EQ(after.count(file), before.count(file)) << what << ": " << file;
          if (before.count(file) != 0) {
            EXPECT_EQ(after.at(file), before.at(file)) << what << ": " << file;
          }
        } else {
          EXPECT_EQ(after.at(file), bytes) << what << ": " << file;
        }
      }
      EXPECT_EQ(text_of(read("c.csv")),
                "tile,width,height,b,s,f,w,other,unclaimed,contested\n"
                "0000.bmp,2,2,4,0,0,0,0,0,0\n"
                "0001.bmp,,,,,,,,,\n"
                "0002.bmp,2,2,0,0,4,0,0,0,0\n"
                "0100.bmp,,,,,,,,,\n"
                "0101.bmp,2,2,0,4,0,0,0,0,0\n"
                "0102.bmp,,,,,,,,,\n"
                "total,,,4,4,4,0,0,0,0\n")
          << what;
      for (const std::string& file : files()) {
        EXPECT_EQ(file.find(".partial"), std::string::npos) << what << ": " << file;
      }
    }
  }
  // Without it, the run ends at the first failure, as ever.
  const RunResult stopped = run({"1", "2", "0"});
  EXPECT_EQ(stopped.status, 1);
  EXPECT_EQ(stopped.out, line("Processing 0000.bmp") + line("Processing 0001.bmp"));
  EXPECT_EQ(stopped.err, line("Error opening file: No such file or directory"));
}

TEST_F(KeepGoingTest, TheViewsLayOutFromTheFirstReadableTileAndPadWhatWasSkipped) {
  write_grid();
  std::filesystem::remove(path("Textures/0000.bmp"));
  write("Textures/0101.bmp", Bytes(10, 'B'));
  const RunResult result = run({"-k", "--no-maps", "--overview", "o.bmp", "--mosaic", "m.bmp",
                                "--colours", "k.csv", "1", "2", "0"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, line("Skipped 0000.bmp: Error opening file: No such file or directory") +
                            line("Skipped 0101.bmp: Invalid file type") +
                            line("tilemaps: 2 of 6 tiles skipped"));
  // Tile 0001 fixes cells of 2 × 2 at a factor of 1; skipped cells are
  // magenta in both pictures.
  const Rgb P = {255, 0, 255}, s = {0, 100, 0}, f = {160, 120, 50}, b = {120, 200, 80};
  const Rgb S = {0, 100, 200}, F = {200, 100, 0}, B = {0, 200, 0};
  auto picture = [](const std::vector<std::vector<Rgb>>& rows) {
    std::vector<Rgb> stored;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
      stored.insert(stored.end(), row->begin(), row->end());
    }
    return make_bmp(static_cast<std::uint32_t>(rows[0].size()),
                    static_cast<std::uint32_t>(rows.size()), 24, stored);
  };
  EXPECT_EQ(
      read("o.bmp"),
      picture({{P, P, s, s, f, f}, {P, P, s, s, f, f}, {b, b, P, P, f, f}, {b, b, P, P, f, f}}));
  EXPECT_EQ(
      read("m.bmp"),
      picture({{P, P, S, S, F, F}, {P, P, S, S, F, F}, {B, B, P, P, F, F}, {B, B, P, P, F, F}}));
  // The colours count nothing of a skipped tile.
  EXPECT_EQ(text_of(read("k.csv")),
            "red_level,green_level,blue_level,red,green,blue,sample,class,pixels,tile,samples\n"
            "25,12,0,199,95,0,f,3,8,0002.bmp,f:1\n"
            "0,12,25,0,95,199,s,2,4,0001.bmp,s:1\n"
            "0,25,0,0,199,0,b,1,4,0100.bmp,b:1\n");
}

TEST_F(KeepGoingTest, WhatIsNotATilesOwnFailureStillEndsTheRunAtOnce) {
  write_grid();
  std::filesystem::remove(path("f.bmp"));
  const RunResult sample = run({"-k", "1", "2", "0"});
  EXPECT_EQ(sample.status, 1);
  EXPECT_EQ(sample.out, "");
  EXPECT_EQ(sample.err, line("Error opening file: No such file or directory"));
  write_samples();
  if (on_windows()) return;
  std::filesystem::remove(path("Textures/0001.bmp"));
  const RunResult output = run_script(
      command_line({"--jobs", std::to_string(jobs()), "-k", "1", "2", "0"}) + " >/dev/full");
  EXPECT_EQ(output.status, 1);
  // The skipped line waits for the progress lines before it, which fail.
  EXPECT_EQ(output.err, line("Error writing standard output: No space left on device"));
}

TEST_F(KeepGoingTest, ATileWhoseReadFailsPartWayAddsNothingToAnyView) {
  if (on_windows() || sanitized()) GTEST_SKIP() << "strace drives a native, uninstrumented tool";
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
  // Two tiles of 512 × 512, three reads each (the header, two chunks), in
  // stripes of the samples' colours and one no sample claims.
  write_samples();
  const Rgb colours[] = {{0, 200, 0}, {0, 100, 200}, {200, 100, 0}, {0, 0, 255}, {90, 90, 90}};
  for (int tile = 0; tile < 2; ++tile) {
    std::vector<Rgb> pixels;
    for (int y = 0; y < 512; ++y) {
      for (int x = 0; x < 512; ++x) pixels.push_back(colours[(x / 7 + y / 5 + tile) % 5]);
    }
    write("Textures/000" + std::to_string(tile) + ".bmp", make_bmp(512, 512, 24, pixels));
  }
  const std::vector<std::string> views = {"o.bmp", "m.bmp", "c.csv", "k.csv"};
  const std::string options =
      "--overview o.bmp --mosaic m.bmp --census c.csv --colours k.csv "
      "--overview-size 64 -k 0 1 0";
  for (const char* count : {"1", "8"}) {
    // The reference: tile 0000 skipped before any of it is read.
    const Bytes texture = read("Textures/0000.bmp");
    std::filesystem::remove(path("Textures/0000.bmp"));
    const RunResult missing =
        run_script(command_line({"--jobs", count}) + " " + options + " 2>/dev/null");
    EXPECT_EQ(missing.status, 1);
    std::map<std::string, Bytes> expected;
    for (const std::string& view : views) expected[view] = read(view);
    write("Textures/0000.bmp", texture);
    // The last read of the tile fails, after its first chunk was counted.
    // strace counts each thread's calls: with workers, one of them reads the
    // chunks, after the main thread read the header for the layout.
    const std::string when = std::string(count) == "1" ? "3" : "2";
    const RunResult failed = run_script(
        "strace -f -qq -o /dev/null -P \"$PWD/Textures/0000.bmp\" -e trace=read "
        "-e inject=read:error=EIO:when=" +
        when + " " + command_line({"--jobs", count}) + " " + options);
    EXPECT_EQ(failed.status, 1) << count;
    EXPECT_EQ(failed.err, line("Skipped 0000.bmp: There was a problem reading the file") +
                              line("tilemaps: 1 of 2 tiles skipped"))
        << count;
    for (const std::string& view : views) {
      EXPECT_EQ(read(view), expected[view]) << count << ": " << view;
    }
  }
}

TEST_F(KeepGoingTest, InALogOfBothStreamsEachSkippedLineFollowsItsOwnTilesProgressLine) {
  write_grid();
  std::filesystem::remove(path("Textures/0001.bmp"));
  write("Textures/0100.bmp", Bytes{'B', 'X', 0, 0});
  const RunResult result = run_script(command_line({"-k", "1", "2", "0"}) + " > log.txt 2>&1");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(text_of(read("log.txt")),
            line("Processing 0000.bmp") + line("Processing 0001.bmp") +
                line("Skipped 0001.bmp: Error opening file: No such file or directory") +
                line("Processing 0002.bmp") + line("Processing 0100.bmp") +
                line("Skipped 0100.bmp: Invalid file type") + line("Processing 0101.bmp") +
                line("Processing 0102.bmp") + line("tilemaps: 2 of 6 tiles skipped"));
}

}  // namespace
