// The views a run writes besides its maps, through the real executable: the
// overview picture, the census and the colours, worked out by hand; their
// atomicity; and a preview that writes no map.
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Tile colours: B, S, F, W are the samples' own; X no sample claims; white
// never has a sample's class.
const Rgb B = {0, 200, 0}, S = {0, 100, 200}, F = {200, 100, 0}, W = {0, 0, 255}, X = {90, 90, 90},
          white = {255, 255, 255};

// A texture given as rows from the top of the picture, as a viewer shows it;
// the file stores them bottom-up.
Bytes texture(std::uint32_t width, std::uint16_t depth, const std::vector<std::vector<Rgb>>& rows,
              std::uint32_t height_if_empty = 0) {
  std::vector<Rgb> stored;
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    stored.insert(stored.end(), row->begin(), row->end());
  }
  BmpOptions options;
  options.fourth_byte = 0x80;
  return make_bmp(width, rows.empty() ? height_if_empty : static_cast<std::uint32_t>(rows.size()),
                  depth, stored, options);
}

// The picture the rule gives, row by row from the top: b, s, f, w, o for
// the classes, P for the padding.
Bytes picture(const std::vector<std::string>& rows) {
  const std::map<char, Rgb> colour = {{'b', {120, 200, 80}},  {'s', {0, 100, 0}},
                                      {'f', {160, 120, 50}},  {'w', {40, 100, 220}},
                                      {'o', {230, 230, 210}}, {'P', {255, 0, 255}}};
  std::vector<std::vector<Rgb>> pixels;
  for (const std::string& row : rows) {
    pixels.emplace_back();
    for (char c : row) pixels.back().push_back(colour.at(c));
  }
  return picture_of(pixels);
}

class ViewsTest : public WorkDirTest {
 protected:
  // A grid of 2 × 3 tiles, default class 9 (no class of its own):
  //   0000: 4 × 3 at 24 bits, its blocks of 2 × 2 tied (b against f, s
  //         against other) and its top and bottom rows different;
  //   0001: 2 × 1 at 32 bits, smaller than 0000;
  //   0002: 6 × 5, larger than 0000, cut at its cell's edge;
  //   0100: 0 × 3, no pixels;  0101: 1 × 1;  0102: 3 × 3 of X and a white.
  // The b sample also holds W's colour, which the later w sample takes.
  void write_grid() {
    write("b.bmp", make_bmp(2, 1, 24, {B, W}));
    write("s.bmp", make_solid_bmp(1, 1, 24, S));
    write("f.bmp", make_solid_bmp(1, 1, 24, F));
    write("w.bmp", make_solid_bmp(1, 1, 24, W));
    write("Textures/0000.bmp", texture(4, 24, {{F, B, S, S}, {B, F, X, X}, {W, W, F, F}}));
    write("Textures/0001.bmp", texture(2, 32, {{S, W}}));
    write("Textures/0002.bmp", texture(6, 24,
                                       {{W, W, B, B, S, S},
                                        {W, W, B, B, S, S},
                                        {F, F, S, S, B, B},
                                        {F, F, S, S, B, B},
                                        {X, X, X, X, X, X}}));
    write("Textures/0100.bmp", texture(0, 24, {}, 3));
    write("Textures/0101.bmp", texture(1, 32, {{W}}));
    write("Textures/0102.bmp", texture(3, 24, {{X, X, X}, {X, white, X}, {X, X, X}}));
  }

  std::string progress() const {
    std::string out;
    for (const char* tile : {"0000", "0001", "0002", "0100", "0101", "0102"}) {
      out += line(std::string("Processing ") + tile + ".bmp");
    }
    return out;
  }
};

const std::string census_expected =
    "tile,width,height,b,s,f,w,other,unclaimed,contested\n"
    "0000.bmp,4,3,2,2,4,2,2,2,2\n"
    "0001.bmp,2,1,0,1,0,1,0,0,1\n"
    "0002.bmp,6,5,8,8,4,4,6,6,4\n"
    "0100.bmp,0,3,0,0,0,0,0,0,0\n"
    "0101.bmp,1,1,0,0,0,1,0,0,1\n"
    "0102.bmp,3,3,0,0,0,0,9,9,0\n"
    "total,,,10,11,8,8,17,17,8\n";

// Most pixels first; W and F tie at 8, and W's levels come first. F's
// pixels lie 4 in tile 0000 and 4 in 0002: the earlier tile is named.
const std::string colours_expected =
    "red_level,green_level,blue_level,red,green,blue,sample,class,pixels,tile,samples\n"
    "11,11,11,87,87,87,none,9,16,0102.bmp,\n"
    "0,12,25,0,95,199,s,2,11,0002.bmp,s:1\n"
    "0,25,0,0,199,0,b,1,10,0002.bmp,b:1\n"
    "0,0,32,0,0,255,w,4,8,0002.bmp,b:1 w:1\n"
    "25,12,0,199,95,0,f,3,8,0000.bmp,f:1\n"
    "32,32,32,255,255,255,none,9,1,0102.bmp,\n";

TEST_F(ViewsTest, OverviewCensusAndColoursOfAGridWorkedOutByHand) {
  write_grid();
  const RunResult plain = run({"1", "2", "9"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::map<std::string, Bytes> plain_maps = maps();
  for (const char* file : {"ForestMaps/b0000.bmp", "ThermalMaps/0102.bmp"}) {
    std::filesystem::remove(path(file));
  }
  // The overview's largest side is 6: a factor of 2, cells of 2 × 2.
  const RunResult result = run({"--overview", "grid.bmp", "--overview-size", "6", "--census",
                                "census.csv", "--colours=colours.csv", "1", "2", "9"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, progress());
  EXPECT_EQ(result.err, "");
  // Cells: 0000 | 0001 | 0002 over 0100 | 0101 | 0102.
  EXPECT_EQ(read("grid.bmp"), picture({"bssPwb", "wfPPfs", "PPwPoo", "PPPPoo"}));
  EXPECT_EQ(text_of(read("census.csv")), census_expected);
  EXPECT_EQ(text_of(read("colours.csv")), colours_expected);
  // The maps are those of the same run without the views.
  EXPECT_EQ(maps(), plain_maps);
}

TEST_F(ViewsTest, WhereNoFactorFitsEveryCellIsOnePixel) {
  // A side of 1 holds no grid of 2 × 3: the factor is 4, the larger side of
  // tile 0000, and each reduced pixel covers up to 4 × 4 pixels of a tile.
  write_grid();
  const RunResult result = run({"--overview=grid.bmp", "--overview-size=1", "1", "2", "9"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read("grid.bmp"), picture({"fsb", "Pwo"}));
}

TEST_F(ViewsTest, WhereTheGridFitsEveryPixelIsItsOwn) {
  // The default largest side, 2048, holds the grid at a factor of 1: cells
  // of tile 0000's 4 × 3, tile 0002 cut to them.
  write_grid();
  const RunResult result = run({"--overview", "grid.bmp", "1", "2", "9"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read("grid.bmp"), picture({"fbssswPPwwbb", "bfooPPPPwwbb", "wwffPPPPffss",
                                       "PPPPwPPPoooP", "PPPPPPPPoooP", "PPPPPPPPoooP"}));
}

TEST_F(ViewsTest, DefaultClassCountsAsItsClassAndUnclaimedStillShows) {
  write_grid();
  const RunResult result = run({"--census", "census.csv", "--no-maps", "1", "2", "2"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(text_of(read("census.csv")),
            "tile,width,height,b,s,f,w,other,unclaimed,contested\n"
            "0000.bmp,4,3,2,4,4,2,0,2,2\n"
            "0001.bmp,2,1,0,1,0,1,0,0,1\n"
            "0002.bmp,6,5,8,14,4,4,0,6,4\n"
            "0100.bmp,0,3,0,0,0,0,0,0,0\n"
            "0101.bmp,1,1,0,0,0,1,0,0,1\n"
            "0102.bmp,3,3,0,9,0,0,0,9,0\n"
            "total,,,10,28,8,8,0,17,8\n");
}

TEST_F(ViewsTest, PreviewWritesNoMapAndNeedsNoMapFolders) {
  write_grid();
  // Old maps of some tiles stay byte for byte; without the folders, too.
  write("ForestMaps/b0000.bmp", Bytes(7, 0x11));
  write("ThermalMaps/0102.bmp", Bytes(9, 0x22));
  write("ThermalMaps/0101.bmp.partial", Bytes(3, 0x33));
  const std::map<std::string, Bytes> old_maps = maps();
  for (const std::vector<std::string>& views :
       {std::vector<std::string>{"--overview", "grid.bmp", "--overview-size", "6"},
        std::vector<std::string>{"--census", "census.csv"},
        std::vector<std::string>{"--colours", "colours.csv"}}) {
    std::vector<std::string> arguments = views;
    for (const char* word : {"--no-maps", "1", "2", "9"}) arguments.push_back(word);
    const RunResult result = run(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, progress());
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(maps(), old_maps) << views[0];
  }
  EXPECT_EQ(read("grid.bmp"), picture({"bssPwb", "wfPPfs", "PPwPoo", "PPPPoo"}));
  EXPECT_EQ(text_of(read("census.csv")), census_expected);
  EXPECT_EQ(text_of(read("colours.csv")), colours_expected);

  std::filesystem::remove_all(path("ForestMaps"));
  std::filesystem::remove_all(path("ThermalMaps"));
  const RunResult result = run({"--no-maps", "--census", "census.csv", "1", "2", "9"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(text_of(read("census.csv")), census_expected);
}

TEST_F(ViewsTest, FailingRunLeavesOldViewsAsTheyWereAndSaysWhatTheRunWithoutThemSays) {
  // A bad texture in the middle of the grid, and a preview that fails the
  // same way: old views stay, no partial file remains, and stdout, stderr,
  // status and maps are those of the run without views.
  write_grid();
  write("Textures/0100.bmp", Bytes{'B', 'M', 1, 2, 3});
  const RunResult plain = run({"1", "2", "9"});
  const std::map<std::string, Bytes> plain_maps = maps();
  for (const char* file : {"grid.bmp", "census.csv", "colours.csv"}) write(file, Bytes(5, 0x44));
  for (const bool no_maps : {false, true}) {
    std::vector<std::string> arguments = {"--overview", "grid.bmp",  "--census",
                                          "census.csv", "--colours", "colours.csv",
                                          "1",          "2",         "9"};
    if (no_maps) arguments.push_back("--no-maps");
    const RunResult result = run(arguments);
    EXPECT_EQ(result.status, plain.status);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, plain.out);
    EXPECT_EQ(result.err, plain.err);
    EXPECT_EQ(maps(), plain_maps);
    for (const char* file : {"grid.bmp", "census.csv", "colours.csv"}) {
      EXPECT_EQ(read(file), Bytes(5, 0x44)) << file;
    }
  }
  for (const std::string& file : files()) {
    EXPECT_EQ(file.find(".partial"), std::string::npos) << file;
  }
}

TEST_F(ViewsTest, FactorsOfThirtyTwoAndMoreBlackPixelsAndTotalsThatAllDiffer) {
  // Tile 0000 is 32 × 1: no factor fits a side of 1, so the factor is 32,
  // each cell one pixel: 20 b against 12 black, which no sample claims.
  // Tile 0001 is 50 × 50, cut at its cell: of the top left 32 × 32, 20
  // columns s and 12 f; the rest, more pixels than those, w.
  write_samples();
  const Rgb B = {0, 200, 0}, S = {0, 100, 200}, F = {200, 100, 0}, W = {0, 0, 255},
            black = {0, 0, 0};
  std::vector<Rgb> first(20, B);
  first.insert(first.end(), 12, black);
  std::vector<std::vector<Rgb>> second(50, std::vector<Rgb>(50, W));
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) second[y][x] = x < 20 ? S : F;
  }
  write("Textures/0000.bmp", texture(32, 24, {first}));
  write("Textures/0001.bmp", texture(50, 32, second));
  for (const std::string& count : {std::to_string(jobs()), std::string("1")}) {
    const RunResult result =
        run_exactly({"--jobs", count, "--overview", "grid.bmp", "--overview-size", "1", "--census",
                     "census.csv", "--colours", "colours.csv", "0", "1", "9"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read("grid.bmp"), picture({"bs"}));
    EXPECT_EQ(text_of(read("census.csv")),
              "tile,width,height,b,s,f,w,other,unclaimed,contested\n"
              "0000.bmp,32,1,20,0,0,0,12,12,0\n"
              "0001.bmp,50,50,0,640,384,1476,0,0,0\n"
              "total,,,20,640,384,1476,12,12,0\n");
    EXPECT_EQ(text_of(read("colours.csv")),
              "red_level,green_level,blue_level,red,green,blue,sample,class,pixels,tile,samples\n"
              "0,0,32,0,0,255,w,4,1476,0001.bmp,w:1\n"
              "0,12,25,0,95,199,s,2,640,0001.bmp,s:1\n"
              "25,12,0,199,95,0,f,3,384,0001.bmp,f:1\n"
              "0,25,0,0,199,0,b,1,20,0000.bmp,b:1\n"
              "0,0,0,0,0,0,none,9,12,0000.bmp,\n");
  }
}

TEST_F(ViewsTest, MosaicOfAGridWorkedOutByHandLiesOnTheOverview) {
  // The overview's layout, factor 2 and cells of 2 × 2: each reduced pixel
  // the mean of what it covers, halves up. 0000 (bottom-up, its top rows
  // unlike its bottom one): F B / B F gives (100, 150, 0), S S / X X
  // (45, 95, 145), then W W and F F below. 0001 at 32 bits: S W, blue
  // (200 + 255) / 2 = 227.5, rounded up. 0002, larger, cut: W, B over F,
  // S. 0100 has no pixels; 0101 is one W; 0102 X X / X white is 131.25.
  write_grid();
  const Rgb P = {255, 0, 255};
  const Bytes expected = picture_of({
      {{100, 150, 0}, {45, 95, 145}, {0, 50, 228}, P, W, B},
      {W, F, P, P, F, S},
      {P, P, W, P, {131, 131, 131}, X},
      {P, P, P, P, X, X},
  });
  for (const bool with_overview : {false, true}) {
    std::vector<std::string> arguments = {"--mosaic", "m.bmp", "--overview-size", "6"};
    if (with_overview) arguments.insert(arguments.end(), {"--overview", "grid.bmp"});
    for (const char* word : {"1", "2", "9"}) arguments.push_back(word);
    const RunResult result = run(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, progress());
    EXPECT_EQ(read("m.bmp"), expected) << with_overview;
  }
  EXPECT_EQ(read("grid.bmp"), picture({"bssPwb", "wfPPfs", "PPwPoo", "PPPPoo"}));
  // A preview makes the same mosaic, and a factor of 1 is the tiles as they
  // are, cut and padded.
  const RunResult preview =
      run({"--no-maps", "--mosaic=m2.bmp", "--overview-size=6", "1", "2", "9"});
  ASSERT_EQ(preview.status, 0) << preview.err;
  EXPECT_EQ(read("m2.bmp"), expected);
  const RunResult full = run({"--mosaic", "m3.bmp", "0", "0", "9"});
  ASSERT_EQ(full.status, 0) << full.err;
  EXPECT_EQ(read("m3.bmp"), picture_of({{F, B, S, S}, {B, F, X, X}, {W, W, F, F}}));
}

TEST_F(ViewsTest, TallGridsPicturesComeOutWholeFromTheBandsInFlight) {
  // Twelve grid rows of two tiles, each 2 × 2 of one colour (tile 0501 has
  // no pixels): more rows than the bands that the tiles in flight reach,
  // so every band's slot is drawn again and written again. A picture that
  // goes out in place at the end is held whole; both must be the same.
  write_samples();
  const Rgb colours[] = {B, S, F, W, X};
  const char letters[] = "bsfwo";
  std::vector<std::string> rows;
  std::vector<std::vector<Rgb>> means;
  for (int first = 0; first < 12; ++first) {
    std::string row;
    std::vector<Rgb> mean;
    for (int second = 0; second < 2; ++second) {
      const std::string name = "Textures/" + tile_text(first, second) + ".bmp";
      const int which = (first * 2 + second) % 5;
      if (first == 5 && second == 1) {
        write(name, texture(0, 24, {}, 2));
        row += "PP";
        mean.insert(mean.end(), 2, Rgb{255, 0, 255});
        continue;
      }
      const Rgb c = colours[which];
      write(name, texture(2, 24, {{c, c}, {c, c}}));
      row += std::string(2, letters[which]);
      mean.insert(mean.end(), 2, c);
    }
    rows.insert(rows.end(), 2, row);
    means.insert(means.end(), 2, mean);
  }
  const RunResult result =
      run({"--overview", "o.bmp", "--mosaic", "m.bmp", "--overview-size", "24", "11", "1", "0"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read("o.bmp"), picture(rows));
  EXPECT_EQ(read("m.bmp"), picture_of(means));
  if (on_windows()) return;
  // The same pictures written in place, through FIFOs read as the run goes.
  ASSERT_EQ(mkfifo(path("o.fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(path("m.fifo").c_str(), 0600), 0);
  // The readers' bytes are all in once they have ended.
  const RunResult fifo =
      run_script("cat o.fifo > o2.bmp & cat m.fifo > m2.bmp & timeout -k 5 60 " +
                 command_line({"--jobs", std::to_string(jobs()), "--overview", "o.fifo", "--mosaic",
                               "m.fifo", "--overview-size", "24", "11", "1", "0"}) +
                 "; status=$?; wait; exit $status");
  ASSERT_EQ(fifo.status, 0) << fifo.err;
  EXPECT_EQ(read("o2.bmp"), picture(rows));
  EXPECT_EQ(read("m2.bmp"), picture_of(means));
}

TEST_F(ViewsTest, MosaicAtFactorsOfThreeAndBeyondAFewHundredRoundsAsWorkedOut) {
  // One row of 151 pixels A then 149 B. At a factor of 3 (a side of 100)
  // the reduced pixel 50 covers one A and two B: (10 + 2 × 11) / 3 rounds
  // to 11. At 300 (a side of 1), one pixel: 3149 / 300 = 10.497 rounds to
  // 10, and likewise 20 and 30.
  write_samples();
  const Rgb A = {10, 20, 30}, B = {11, 21, 31};
  std::vector<Rgb> row(151, A);
  row.insert(row.end(), 149, B);
  write("Textures/0000.bmp", texture(300, 24, {row}));
  const RunResult three =
      run({"--no-maps", "--mosaic", "m.bmp", "--overview-size", "100", "0", "0", "0"});
  ASSERT_EQ(three.status, 0) << three.err;
  std::vector<Rgb> reduced(50, A);
  reduced.insert(reduced.end(), 50, B);
  EXPECT_EQ(read("m.bmp"), picture_of({reduced}));
  const RunResult many =
      run({"--no-maps", "--mosaic", "m.bmp", "--overview-size", "1", "0", "0", "0"});
  ASSERT_EQ(many.status, 0) << many.err;
  EXPECT_EQ(read("m.bmp"), picture_of({{A}}));
}

TEST_F(ViewsTest, MosaicSumsBeyondAFewHundredStartEveryBlockRowFromNothing) {
  // 600 × 600 at a side of 2: a factor of 300, past the column sums. The
  // top-left block holds 44,999 pixels of red 1 in 90,000: a mean of
  // 0.49999, just under a half, so 0. Its band is summed after the bottom
  // one (the file stores rows bottom-up): a sum left over by that band
  // would tip it to 1.
  write_samples();
  std::vector<std::vector<Rgb>> rows(600, std::vector<Rgb>(600, Rgb{0, 0, 0}));
  int red = 44999;
  for (int y = 0; y < 300 && red > 0; ++y) {
    for (int x = 0; x < 300 && red > 0; ++x, --red) rows[y][x] = Rgb{1, 0, 0};
  }
  write("Textures/0000.bmp", texture(600, 24, rows));
  const RunResult result =
      run({"--no-maps", "--mosaic", "m.bmp", "--overview-size", "2", "0", "0", "0"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read("m.bmp"), picture_of({{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}}));
}

TEST_F(ViewsTest, NearnessFillsUnclaimedColoursAndTheViewsFollowIt) {
  // X (90, 90, 90) is cell (11, 11, 11): √318 from s (0, 12, 25) and from f
  // (25, 12, 0), farther from b and w. Within 18 levels it takes f, the
  // sample read later; within 17 it stays the default class. White is never
  // filled; unclaimed still counts every pixel no sample claims.
  write_grid();
  const RunResult near = run({"--nearest", "18", "--census", "c.csv", "--colours", "k.csv",
                              "--overview", "o.bmp", "--overview-size", "6", "1", "2", "9"});
  ASSERT_EQ(near.status, 0) << near.err;
  EXPECT_EQ(text_of(read("c.csv")),
            "tile,width,height,b,s,f,w,other,unclaimed,contested\n"
            "0000.bmp,4,3,2,2,6,2,0,2,2\n"
            "0001.bmp,2,1,0,1,0,1,0,0,1\n"
            "0002.bmp,6,5,8,8,10,4,0,6,4\n"
            "0100.bmp,0,3,0,0,0,0,0,0,0\n"
            "0101.bmp,1,1,0,0,0,1,0,0,1\n"
            "0102.bmp,3,3,0,0,8,0,1,9,0\n"
            "total,,,10,11,24,8,1,17,8\n");
  std::string colours = colours_expected;
  colours.replace(colours.find("none,9,16"), 9, "none,3,16");
  EXPECT_EQ(text_of(read("k.csv")), colours);
  EXPECT_EQ(read("o.bmp"), picture({"bssPwb", "wfPPfs", "PPwPff", "PPPPff"}));
  // The thermal map paints the filled colour as f: grey 178.
  EXPECT_EQ(read("ThermalMaps/0102.bmp"),
            texture(3, 24,
                    {{{178, 178, 178}, {178, 178, 178}, {178, 178, 178}},
                     {{178, 178, 178}, {178, 178, 178}, {178, 178, 178}},
                     {{178, 178, 178}, {178, 178, 178}, {178, 178, 178}}}));
  const RunResult far = run({"--nearest", "17", "--census", "c.csv", "1", "2", "9"});
  ASSERT_EQ(far.status, 0) << far.err;
  EXPECT_EQ(text_of(read("c.csv")), census_expected);
  const RunResult wrong = run({"--nearest", "65", "1", "2", "9"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.err, line("tilemaps: --nearest needs a number from 1 to 64, not '65'") +
                           line("Usage: tilemaps [OPTION]... LAST_FIRST_INDEX LAST_SECOND_INDEX "
                                "DEFAULT_CLASS") +
                           line("Try 'tilemaps --help' for more information."));
}

TEST_F(ViewsTest, ViewPathThatCannotBeCreatedFailsBeforeAnythingIsRead) {
  // No sample exists: reading one would say so instead.
  std::filesystem::create_directories(path("taken.csv"));
  const struct {
    std::vector<std::string> arguments;
    std::string path, reason;
  } cases[] = {
      {{"--overview", "missing/grid.bmp"}, "missing/grid.bmp", "No such file or directory"},
      {{"--census", "taken.csv"}, "taken.csv", "Is a directory"},
      {{"--census", "c.csv", "--colours", "missing/k.csv"},
       "missing/k.csv",
       "No such file or directory"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    for (const char* word : {"0", "0", "0"}) arguments.push_back(word);
    const RunResult result = run(arguments);
    EXPECT_EQ(result.status, 1) << c.path;
    EXPECT_EQ(result.out, "") << c.path;
    EXPECT_EQ(result.err, line("Error writing file " + c.path + ": " + c.reason)) << c.path;
  }
  EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(ViewsTest, TheReportsBytesDoNotDependOnTheThreadsThatPackIt) {
  // 600 rows of picture: pieces of a fixed number of rows, however many
  // threads pack them; a mosaic of some 500 KB, whose base64 is written in
  // pieces side by side too.
  write_samples();
  std::vector<Rgb> pixels;
  Rng rng{3};
  for (int i = 0; i < 300 * 600; ++i) {
    const std::uint32_t r = next_random(&rng);
    pixels.push_back({static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r >> 8),
                      static_cast<std::uint8_t>(r >> 16)});
  }
  write("Textures/0000.bmp", make_bmp(300, 600, 24, pixels));
  const RunResult one = run({"--no-maps", "--jobs", "1", "--report", "r.html", "0", "0", "9"});
  ASSERT_EQ(one.status, 0) << one.err;
  const Bytes expected = read("r.html");
  for (const char* jobs : {"2", "3", "8"}) {
    const RunResult some = run({"--no-maps", "--jobs", jobs, "--report", "r.html", "0", "0", "9"});
    ASSERT_EQ(some.status, 0) << some.err;
    EXPECT_EQ(read("r.html"), expected) << jobs;
  }
}

TEST_F(ViewsTest, TheReportIsOnePageWithEverythingInsideAndAViewLikeTheOthers) {
  write_grid();
  const RunResult result =
      run({"--no-maps", "--report", "r.html", "--census", "c.csv", "1", "2", "9"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string page = text_of(read("r.html"));
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  // Nothing outside the file: no address, no file of its own beside it.
  for (const char* outside : {"http:", "https:", "src=\"", "href=\"", "@import", "url("}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  // The run's data: the contested cell (0, 0, 32), b's and w's, and a tile.
  EXPECT_NE(page.find("[32,1,0,0,1]"), std::string::npos);
  EXPECT_NE(page.find("\"name\":\"0102.bmp\""), std::string::npos);
  EXPECT_EQ(text_of(read("c.csv")), census_expected);
  const RunResult same = run({"--report", "c.csv", "--census", "c.csv", "1", "2", "9"});
  EXPECT_EQ(same.status, 1);
  EXPECT_EQ(same.err, line("--census c.csv and --report c.csv name one file"));
}

}  // namespace
