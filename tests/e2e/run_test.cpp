// The whole run through the real executable: arguments, the table phase, the
// tile order, the maps' exact bytes and what ends a run early.
#include <filesystem>

#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The head is taken by value, so the caller's vector is left as it was. WorkedExampleByteForByte
// depends on this, since it appends a different tail to the same header three times.
Bytes concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The painted colours of a map, as stored (blue, green, red), of a 24-bit
// texture whose rows need no padding.
struct MapPixels {
  Rgb b_map, s_map, thermal_map;
};

// The fixture adds one shortcut, paint, for tests that care only about which colour a pixel gets.
// Tests of headers, padding, tile order or failures call run themselves and compare whole files or
// messages.
class RunTest : public WorkDirTest {
 protected:
  // Writes a texture of the given colours as tile 0000, runs bounds 0 0 with
  // `default_class`, and returns the painted colour of each pixel in each map.
  std::vector<MapPixels> paint(const std::vector<Rgb>& colours, const std::string& default_class) {
    // The image is one row with one pixel per colour. At 32 bits each pixel fills four bytes, so
    // the row has no padding and pixel i starts at 54 + 4 * i: pixel 2 is at byte 62.
    const auto width = static_cast<std::uint32_t>(colours.size());
    write("Textures/0000.bmp", make_bmp(width, 1, 32, colours));
    // Every call writes the same tile and replaces the maps of the call before, so a test may call
    // paint repeatedly with other classes. A failed run is only recorded here and does not stop
    // the test, which is why the lookup below must cope with short maps.
    const RunResult result = run({"0", "0", default_class});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::vector<MapPixels> painted(colours.size());
    const Bytes b = read("ForestMaps/b0000.bmp"), s = read("ForestMaps/s0000.bmp"),
                thermal = read("ThermalMaps/0000.bmp");
    // A map that is too short for pixel i yields (1,2,3), which is none of the painted colours, so
    // the comparison fails instead of reading past the end. Pixel 0 needs bytes 54 to 56, that is
    // a map of at least 57 bytes.
    auto at = [](const Bytes& map, std::size_t i) {
      const std::size_t o = 54 + 4 * i;
      // The file stores blue first, so the bytes are taken in reverse to fill red, green and blue.
      return o + 2 < map.size() ? Rgb{map[o + 2], map[o + 1], map[o]} : Rgb{1, 2, 3};
    };
    for (std::size_t i = 0; i < colours.size(); ++i) {
      painted[i] = {at(b, i), at(s, i), at(thermal, i)};
    }
    return painted;
  }
};

bool operator==(const Rgb& a, const Rgb& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The three maps are checked apart and without ending the test, so one wrong pixel reports every
// map it is wrong in. The text in `what` tells apart pixels that are checked in a loop.
void expect_paint(const MapPixels& actual, const MapPixels& expected, const std::string& what) {
  auto show = [](const Rgb& c) {
    return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
  };
  EXPECT_TRUE(actual.b_map == expected.b_map) << what << ": b map " << show(actual.b_map);
  EXPECT_TRUE(actual.s_map == expected.s_map) << what << ": s map " << show(actual.s_map);
  EXPECT_TRUE(actual.thermal_map == expected.thermal_map)
      << what << ": thermal map " << show(actual.thermal_map);
}

// In this free function b_map, s_map and thermal_map select a map for painted_colour_of; they are
// not the MapPixels members of the same names. The braces fill the members in declaration order,
// so that order must stay b, s, thermal.
MapPixels paints_of(std::int32_t colour_class) {
  return {painted_colour_of(colour_class, b_map), painted_colour_of(colour_class, s_map),
          painted_colour_of(colour_class, thermal_map)};
}
// Class numbers follow the order in which the samples are read: b is 1, s is 2, f is 3 and w is 4.
// These constants are not declared in that order, so take the number from the argument.
const MapPixels paints_b = paints_of(1);
const MapPixels paints_s = paints_of(2);
const MapPixels paints_w = paints_of(4);
const MapPixels paints_f = paints_of(3);

// Two 24-bit pixels take 6 bytes and the row is padded to 8, giving 54 + 8 = 62 bytes. The first
// pixel has the b sample's colour; the second is white and takes the default class, which for 0 is
// painted as f: black in both forest maps and 0xB2 in the thermal map.
TEST_F(RunTest, WorkedExampleByteForByte) {
  write("b.bmp", make_solid_bmp(1, 1, 24, {0, 200, 0}));
  write("s.bmp", make_solid_bmp(1, 1, 24, {100, 100, 100}));
  write("f.bmp", make_solid_bmp(1, 1, 24, {200, 0, 0}));
  write("w.bmp", make_solid_bmp(1, 1, 24, {0, 0, 200}));
  BmpOptions options;
  options.padding_byte = 0x41;
  Bytes texture = make_bmp(2, 1, 24, {{0, 200, 0}, {255, 255, 255}}, options);
  // The last padding byte is made different from the one before it, so a map that fills padding
  // with one repeated value, or swaps the two, does not match.
  texture[61] = 0x42;
  ASSERT_EQ(texture.size(), 62u);
  write("Textures/0000.bmp", texture);

  const RunResult result = run({"0", "0", "0"});

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, line("Processing 0000.bmp"));
  EXPECT_EQ(result.err, "");
  const Bytes header(texture.begin(), texture.begin() + 54);
  EXPECT_EQ(read("ForestMaps/b0000.bmp"),
            concat(header, {0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x41, 0x42}));
  EXPECT_EQ(read("ForestMaps/s0000.bmp"),
            concat(header, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x42}));
  EXPECT_EQ(read("ThermalMaps/0000.bmp"),
            concat(header, {0x40, 0x40, 0x40, 0xB2, 0xB2, 0xB2, 0x41, 0x42}));
  EXPECT_EQ(read("Textures/0000.bmp"), texture);
  // The full listing also proves that nothing else stays behind, such as a .partial file. The
  // names are in byte order, with capitals before small letters.
  EXPECT_EQ(files(), (std::vector<std::string>{"ForestMaps/b0000.bmp", "ForestMaps/s0000.bmp",
                                               "Textures/0000.bmp", "ThermalMaps/0000.bmp", "b.bmp",
                                               "f.bmp", "s.bmp", "w.bmp"}));
}

// The first four pixels have exactly the sample colours and the fifth lies in no sample's cell.
// With default class 0 that one must look like class f.
TEST_F(RunTest, EveryClassPaintsItsRowOfThePaintingTable) {
  write_samples();
  const std::vector<MapPixels> painted =
      paint({{0, 200, 0}, {0, 100, 200}, {200, 100, 0}, {0, 0, 255}, {50, 50, 50}}, "0");
  expect_paint(painted[0], paints_b, "b sample colour");
  expect_paint(painted[1], paints_s, "s sample colour");
  expect_paint(painted[2], paints_f, "f sample colour");
  expect_paint(painted[3], paints_w, "w sample colour");
  expect_paint(painted[4], paints_f, "unclaimed colour, default class 0");
}

// The argument is read as a number from its leading part: "2abc" counts as 2 and "+4" as 4.
// Whatever does not come to 1 to 4, such as "7", " -1", "abc" or a number too large for 32 bits,
// paints as class f.
TEST_F(RunTest, DefaultClassPaintsUnclaimedColoursAndWhite) {
  // White in a sample leaves no trace: it always takes the default class.
  write("b.bmp", make_bmp(2, 1, 24, {{0, 200, 0}, {255, 255, 255}}));
  write("s.bmp", make_solid_bmp(1, 1, 24, {255, 255, 255}));
  write("f.bmp", make_solid_bmp(1, 1, 24, {200, 100, 0}));
  // White stands in the b, s and w samples but not in f. If samples could claim it, white would
  // keep one class in every case below instead of following the argument.
  write("w.bmp", make_bmp(2, 1, 24, {{0, 0, 255}, {255, 255, 255}}));
  const struct {
    const char* argument;
    MapPixels expected;
  } cases[] = {{"1", paints_b},    {"2", paints_s},  {"3", paints_f},          {"4", paints_w},
               {"0", paints_f},    {"7", paints_f},  {" -1", paints_f},        {"abc", paints_f},
               {"2abc", paints_s}, {"+4", paints_w}, {"99999999999", paints_f}};
  for (const auto& c : cases) {
    const std::vector<MapPixels> painted = paint({{255, 255, 255}, {10, 20, 30}}, c.argument);
    expect_paint(painted[0], c.expected, std::string("white, default class ") + c.argument);
    expect_paint(painted[1], c.expected, std::string("unclaimed, default class ") + c.argument);
  }
}

// The expected results fit a level of (v + 1) / 8 for each channel, rounded down: 7 and 14 both
// give 1, while 6 gives 0 and 15 gives 2. Likewise 247 and 254 both give 31. A sample pixel claims
// all colours whose three levels equal its own.
TEST_F(RunTest, SampleColoursClaimWholeQuantisationCells) {
  write("b.bmp", make_bmp(2, 1, 24, {{7, 7, 7}, {254, 254, 254}}));
  write("s.bmp", make_bmp(2, 1, 24, {{0, 100, 200}, {60, 60, 60}}));
  write("f.bmp", make_solid_bmp(1, 1, 24, {200, 100, 0}));
  // A colour both b and w hold goes to w, the later sample.
  write("w.bmp", make_bmp(2, 1, 24, {{60, 60, 60}, {0, 0, 255}}));
  // With default class 3 the f colours below mean that no sample claimed the pixel. The last
  // pixel, (62,57,59), has level 7 in each channel, as has (60,60,60), which both s and w hold.
  const std::vector<MapPixels> painted =
      paint({{14, 14, 14}, {7, 7, 7}, {15, 15, 15}, {6, 6, 6}, {247, 247, 247}, {62, 57, 59}}, "3");
  expect_paint(painted[0], paints_b, "(14,14,14) in the cell of (7,7,7)");
  expect_paint(painted[1], paints_b, "(7,7,7)");
  expect_paint(painted[2], paints_f, "(15,15,15) one level up");
  expect_paint(painted[3], paints_f, "(6,6,6) one level down");
  expect_paint(painted[4], paints_b, "(247,247,247) in the cell of (254,254,254)");
  expect_paint(painted[5], paints_w, "cell held by s and w");
}

// Bounds 2 and 3 cover first indices 0 to 2 and second indices 0 to 3, so 3 * 4 = 12 tiles. The
// nested loops collect the names with the second index running fastest, and this is also the order
// in which the progress lines must come.
TEST_F(RunTest, TilesRunInOrderWithBothBoundsInclusive) {
  write_samples();
  std::vector<std::string> tiles;
  for (int first = 0; first <= 2; ++first) {
    for (int second = 0; second <= 3; ++second) {
      const std::string tile = tile_text(first, second);
      tiles.push_back(tile);
      write("Textures/" + tile + ".bmp", make_solid_bmp(3, 2, 24, {0, 200, 0}));
    }
  }
  const RunResult result = run({"2", "3", "0"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, processing(tiles));
  EXPECT_EQ(result.err, "");
  // All textures are identical, so one map serves as the pattern for the rest. Its own content is
  // not checked here.
  const Bytes painted = read("ForestMaps/b0000.bmp");
  for (const std::string& tile : tiles) {
    EXPECT_EQ(read("ForestMaps/b" + tile + ".bmp"), painted) << tile;
    EXPECT_TRUE(exists("ForestMaps/s" + tile + ".bmp")) << tile;
    EXPECT_TRUE(exists("ThermalMaps/" + tile + ".bmp")) << tile;
  }
  // Four samples, and for each of the 12 tiles one texture and three maps: 4 + 48 = 52 files.
  EXPECT_EQ(files().size(), 4 + 12 * 4u);
}

// "x1" has no digits at its start and counts as 0, and the arguments after the third change
// nothing. Texture 0001 exists so that a second bound wrongly taken above 0 would leave a map
// behind.
TEST_F(RunTest, BoundsWithoutDigitsTakeOnlyIndexZeroAndExtraArgumentsAreIgnored) {
  write_samples();
  write("Textures/0000.bmp", make_solid_bmp(1, 1, 24, {0, 200, 0}));
  write("Textures/0001.bmp", make_solid_bmp(1, 1, 24, {0, 200, 0}));
  const RunResult result = run({"x1", " 0", "0", "extra", "5"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, processing({"0000"}));
  EXPECT_FALSE(exists("ForestMaps/b0001.bmp"));
}

// The run reaches 0102 as its seventh tile. Its progress line comes out before the texture is
// opened, so the name is printed although the tile fails.
TEST_F(RunTest, MissingTextureEndsTheRunAfterItsProgressLine) {
  write_samples();
  const std::vector<std::string> before = {"0000", "0001", "0002", "0003", "0100", "0101"};
  for (const std::string& tile : before) {
    write("Textures/" + tile + ".bmp", make_solid_bmp(2, 2, 24, {0, 100, 200}));
  }
  // These tiles come after the missing one and have good textures. Without them, their missing
  // maps would not show that the run stopped rather than skipped a tile.
  for (const char* tile : {"0103", "0200"}) {
    write("Textures/" + std::string(tile) + ".bmp", make_solid_bmp(2, 2, 24, {0, 100, 200}));
  }
  const RunResult result = run({"2", "3", "0"});
  EXPECT_EQ(result.status, 1);
  std::vector<std::string> printed = before;
  printed.push_back("0102");
  EXPECT_EQ(result.out, processing(printed));
  EXPECT_EQ(result.err, line("Error opening file: No such file or directory"));
  const Bytes complete = read("ForestMaps/s0000.bmp");
  for (const std::string& tile : before) {
    EXPECT_EQ(read("ForestMaps/s" + tile + ".bmp"), complete) << tile;
    EXPECT_TRUE(exists("ForestMaps/b" + tile + ".bmp")) << tile;
    EXPECT_TRUE(exists("ThermalMaps/" + tile + ".bmp")) << tile;
  }
  for (const char* tile : {"0102", "0103", "0200"}) {
    EXPECT_FALSE(exists("ForestMaps/b" + std::string(tile) + ".bmp")) << tile;
    EXPECT_FALSE(exists("ThermalMaps/" + std::string(tile) + ".bmp")) << tile;
  }
}

// Only s.bmp is missing, and the texture is good. The empty output shows that the samples are read
// before the first progress line.
TEST_F(RunTest, MissingSampleEndsTheRunBeforeAnyTile) {
  write("b.bmp", make_solid_bmp(1, 1, 24, {0, 200, 0}));
  write("f.bmp", make_solid_bmp(1, 1, 24, {0, 200, 0}));
  write("w.bmp", make_solid_bmp(1, 1, 24, {0, 200, 0}));
  write("Textures/0000.bmp", make_solid_bmp(1, 1, 24, {0, 200, 0}));
  const RunResult result = run({"0", "0", "0"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, line("Error opening file: No such file or directory"));
  EXPECT_FALSE(exists("ForestMaps/b0000.bmp"));
}

// Each step repairs the sample that failed last, so the next message belongs to the next sample in
// order. Both s and f start out two bytes long, yet s is reported for its type and f for its
// length: the signature is judged before the size.
TEST_F(RunTest, SamplesAreReadInOrderBThenSThenFThenW) {
  // Each run fails on the first bad sample of b, s, f, w: a bad later sample
  // must not be read before an earlier missing one.
  write("s.bmp", Bytes{'X', 'M'});
  write("f.bmp", Bytes{'B', 'M'});
  EXPECT_EQ(run({"0", "0", "0"}).err, line("Error opening file: No such file or directory"));
  write("b.bmp", make_solid_bmp(1, 1, 24, {0, 200, 0}));
  EXPECT_EQ(run({"0", "0", "0"}).err, line("Invalid file type"));
  write("s.bmp", make_solid_bmp(1, 1, 24, {0, 200, 0}));
  EXPECT_EQ(run({"0", "0", "0"}).err, line("The file is too short to hold a bitmap header"));
  write("f.bmp", make_solid_bmp(1, 1, 24, {0, 200, 0}));
  EXPECT_EQ(run({"0", "0", "0"}).err, line("Error opening file: No such file or directory"));
}

// Only the three colour bytes of a pixel may change. The header, the colour table, each pixel's
// fourth byte and the trailer must reach the map as they were, so the expected map is built as a
// copy of the texture with those bytes overwritten.
TEST_F(RunTest, ThirtyTwoBitFourthBytesColourTableAndTrailingBytesCarryOver) {
  write_samples();
  BmpOptions options;
  options.fourth_byte = 7;
  options.fourth_step = 13;
  options.compression = 3;  // announces bit fields; the pixels are read as plain rows
  options.colour_table = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  options.trailer = {0xDE, 0xAD, 0xBE, 0xEF, 0x00};
  // An odd number of pixels, so that the last one is painted on its own.
  const std::vector<Rgb> colours = {{0, 200, 0},   {0, 100, 200}, {255, 255, 255},
                                    {0, 0, 255},   {200, 100, 0}, {9, 9, 9},
                                    {0, 100, 200}, {0, 0, 255},   {0, 200, 0}};
  const Bytes texture = make_bmp(3, 3, 32, colours, options);
  write("Textures/0000.bmp", texture);
  const RunResult result = run({"0", "0", "5"});
  ASSERT_EQ(result.status, 0) << result.err;

  // One entry for each pixel, in the order of `colours`: 64 is class b, 102 is s, 178 is f and 0
  // is w. White and (9,9,9) take default class 5, which is out of range and so painted as f.
  const Rgb thermal[] = {{64, 64, 64},    {102, 102, 102}, {178, 178, 178},
                         {0, 0, 0},       {178, 178, 178}, {178, 178, 178},
                         {102, 102, 102}, {0, 0, 0},       {64, 64, 64}};
  Bytes expected = texture;
  // The pixels start after the colour table, at 54 + 12 = 66, so a run that assumed 54 would paint
  // over the table. The fourth byte, at offset 3 of each pixel, is left out of the loop on
  // purpose.
  const std::size_t pixels = 54 + options.colour_table.size();
  for (std::size_t i = 0; i < colours.size(); ++i) {
    expected[pixels + 4 * i] = thermal[i].blue;
    expected[pixels + 4 * i + 1] = thermal[i].green;
    expected[pixels + 4 * i + 2] = thermal[i].red;
  }
  EXPECT_EQ(read("ThermalMaps/0000.bmp"), expected);
}

TEST_F(RunTest, WideTexturesMatchAMapWorkedOutPixelByPixel) {
  // Widths that leave every remainder after the groups of pixels converted
  // and painted together, at both depths, against maps computed here from
  // the definitions: cells of 33 levels, later samples winning, white and
  // unclaimed colours taking the default class (2 here).
  write_samples();
  // The near misses probe the cell edges. (6,205,3) shares the cell of (0,200,0), but (0,201,7)
  // does not, because 7 is one level above 0; (254,255,255) is neither white nor in a sample's
  // cell.
  const Rgb palette[] = {{0, 200, 0}, {6, 205, 3},     {0, 100, 200},   {200, 100, 0}, {0, 0, 255},
                         {1, 2, 255}, {255, 255, 255}, {254, 255, 255}, {90, 90, 90},  {0, 201, 7}};
  // Entry i is the class of palette[i]. Both arrays must keep the same length, which is also the
  // 10 that pick_pixels divides by.
  const int expected_class[] = {1, 1, 2, 3, 4, 4, 2, 2, 2, 2};
  // The seed is fixed, so each run of the test sees the same pixels and a failure can be repeated.
  Rng rng{7};
  // Pixels of the palette at random, with the class each must get.
  auto pick_pixels = [&](std::uint32_t count, std::vector<Rgb>* colours,
                         std::vector<int>* classes) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t pick = (next_random(&rng) >> 8) % 10;
      colours->push_back(palette[pick]);
      classes->push_back(expected_class[pick]);
    }
  };
  std::vector<std::string> tiles;
  // Indexed first by map (0 is b, 1 is s, 2 is thermal) and then by position in `tiles`. Both
  // lists must grow together, or the last loop compares a map with another tile's.
  std::vector<Bytes> expected[3];
  for (std::uint32_t width = 5; width <= 13; ++width) {
    // Odd widths use 24 bits and even widths 32. At width 5 a row has 15 bytes and one of padding;
    // at width 6 it has 24 and none.
    const std::uint16_t depth = width % 2 == 0 ? 32 : 24;
    const std::uint32_t height = 3;
    std::vector<Rgb> colours;
    std::vector<int> classes;
    pick_pixels(width * height, &colours, &classes);
    BmpOptions options;
    options.padding_byte = 0xC3;
    options.fourth_byte = 1;
    options.fourth_step = 3;
    options.trailer = {0x11, 0x22};
    const Bytes texture = make_bmp(width, height, depth, colours, options);
    // Widths 5 to 13 become tiles 0000 to 0008. The "000" prefix suits one digit only, and 0009 is
    // taken by the large tile below, so more widths would need other names.
    const std::string tile = "000" + std::to_string(width - 5);
    tiles.push_back(tile);
    write("Textures/" + tile + ".bmp", texture);
    for (int map = 0; map < 3; ++map) {
      expected[map].push_back(painted_map(texture, width, depth, 54, classes, map));
    }
  }
  {
    // A tile of three chunks: the run carries the rest of a chunk it read
    // ahead into the next, twice.
    const std::uint32_t width = 601, height = 700;
    std::vector<Rgb> colours;
    std::vector<int> classes;
    pick_pixels(width * height, &colours, &classes);
    const Bytes texture = make_bmp(width, height, 24, colours);
    tiles.push_back("0009");
    write("Textures/0009.bmp", texture);
    for (int map = 0; map < 3; ++map) {
      expected[map].push_back(painted_map(texture, width, 24, 54, classes, map));
    }
  }
  // Ten tiles give a second bound of 9. The run covers 0000 to 0009 without a gap, as a missing
  // number would end it early.
  const RunResult result = run({"0", std::to_string(tiles.size() - 1), "2"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, processing(tiles));
  for (std::size_t t = 0; t < tiles.size(); ++t) {
    EXPECT_EQ(read("ForestMaps/b" + tiles[t] + ".bmp"), expected[0][t]) << tiles[t];
    EXPECT_EQ(read("ForestMaps/s" + tiles[t] + ".bmp"), expected[1][t]) << tiles[t];
    EXPECT_EQ(read("ThermalMaps/" + tiles[t] + ".bmp"), expected[2][t]) << tiles[t];
  }
}

TEST_F(RunTest, TwentyFourBitPaddingSurvivesAndALastRowWithoutPaddingLoads) {
  write_samples();
  BmpOptions options;
  options.padding_byte = 0x5A;
  // A row holds 9 colour bytes and 3 of padding, so the full texture has 54 + 36 = 90 bytes.
  // Cutting 3 leaves 87, which ends exactly with the last pixel.
  Bytes texture = make_bmp(3, 3, 24, std::vector<Rgb>(9, {0, 100, 200}), options);
  texture.resize(texture.size() - 3);  // the last row's padding only
  write("Textures/0000.bmp", texture);
  const RunResult result = run({"0", "0", "0"});
  ASSERT_EQ(result.status, 0) << result.err;
  Bytes expected = texture;
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t x = 0; x < 3; ++x) {
      // The last pixel starts at 54 + 24 + 6 = 84, so its three bytes just fit the shortened file.
      // The padding of the first two rows is never written and must stay 0x5A, and the map must be
      // as short as the texture.
      const std::size_t o = 54 + row * 12 + x * 3;
      expected[o] = 0, expected[o + 1] = 128, expected[o + 2] = 0;
    }
  }
  EXPECT_EQ(read("ForestMaps/s0000.bmp"), expected);
}

TEST_F(RunTest, ImagesWithoutPixelsGiveMapsEqualToTheTexture) {
  write_samples();
  // The tallest 0-wide image still has no pixels: its rows must cost nothing.
  for (const auto& [width, height] :
       {std::pair{0u, 5u}, std::pair{4u, 0u}, std::pair{0u, 0x7FFFFFFFu}}) {
    // With no pixels the trailer follows the header directly, and there is nothing to paint. The
    // three headers differ in size fields, so a map left over from the round before would not
    // match.
    BmpOptions options;
    options.trailer = {1, 2, 3};
    const Bytes texture = make_bmp(width, height, 24, {}, options);
    write("Textures/0000.bmp", texture);
    const RunResult result = run({"0", "0", "1"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read("ForestMaps/b0000.bmp"), texture) << width << "x" << height;
    EXPECT_EQ(read("ForestMaps/s0000.bmp"), texture) << width << "x" << height;
    EXPECT_EQ(read("ThermalMaps/0000.bmp"), texture) << width << "x" << height;
  }
}

TEST_F(RunTest, ExistingMapsAreReplacedWhole) {
  write_samples();
  write("Textures/0000.bmp", make_solid_bmp(1, 1, 24, {0, 200, 0}));
  // The old map is far longer than the new one, which has 54 + 4 = 58 bytes. Writing over it in
  // place without cutting it would leave old bytes at the end and fail the comparison.
  write("ForestMaps/b0000.bmp", Bytes(5000, 0x77));
  const RunResult result = run({"0", "0", "0"});
  ASSERT_EQ(result.status, 0) << result.err;
  const Bytes texture = read("Textures/0000.bmp");
  EXPECT_EQ(read("ForestMaps/b0000.bmp"),
            concat(Bytes(texture.begin(), texture.begin() + 54), {0, 255, 0, 0}));
}

const char* const usage =
    "Usage: tilemaps [OPTION]... LAST_FIRST_INDEX LAST_SECOND_INDEX DEFAULT_CLASS";

// What a wrong command line gets: what is wrong, the usage line and where to
// read more.
std::string usage_error(const std::string& wrong) {
  // Three lines in a fixed order. The tests compare the whole error text, so any change of wording
  // in the tool has to be made here too.
  return line("tilemaps: " + wrong) + line(usage) +
         line("Try 'tilemaps --help' for more information.");
}

// A minus before digits makes a negative number and before a letter an option, so "-1" and "-x"
// get different messages. An option that needs a value takes the next argument whatever it is: in
// "--jobs 2 0 0" only two numbers are left, and in "--jobs -1" the -1 is the value.
TEST_F(RunTest, ArgumentProblemsEndTheRunBeforeAnyFileIsRead) {
  const std::string negative = line("The tile index bounds must not be negative");
  const std::string numbers = usage_error("three numbers are needed");
  // Without a value, as with a final "--jobs" or with "--jobs=", the message leaves out the ", not
  // ..." part. The range includes both ends, so 257 is the first number refused.
  auto jobs_error = [](const std::string& given) {
    return usage_error("--jobs needs a number from 0 to 256" +
                       (given.empty() ? "" : ", not '" + given + "'"));
  };
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{}, numbers},
      {{"0", "0"}, numbers},
      {{"-1", "0", "0"}, negative},
      {{"0", " -3", "0"}, negative},
      {{"0", "-99999999999", "0"}, negative},
      {{"--fast", "0", "0", "0"}, usage_error("unknown option '--fast'")},
      {{"0", "0", "0", "-x"}, usage_error("unknown option '-x'")},
      {{"0", "0", "0", "-z"}, usage_error("unknown option '-z'")},
      {{"0", "0", "0", "--jobs"}, jobs_error("")},
      {{"--jobs", "abc", "0", "0", "0"}, jobs_error("abc")},
      {{"--jobs", "-1", "0", "0", "0"}, jobs_error("-1")},
      {{"--jobs=", "0", "0", "0"}, jobs_error("")},
      {{"-j", "4x", "0", "0", "0"}, jobs_error("4x")},
      {{"--jobs", "257", "0", "0", "0"}, jobs_error("257")},
      {{"-j300", "0", "0", "0"}, jobs_error("300")},
      {{"--jobs", "2", "0", "0"}, numbers},
      {{"--overview", "o.bmp", "--overview-size", "0", "0", "0", "0"},
       usage_error("--overview-size needs a number from 1 to 65535, not '0'")},
      {{"--no-maps", "0", "0", "0"},
       usage_error("--no-maps needs --overview, --mosaic, --census, --colours or --part-views")},
      // A view that took a number for its file, with too few numbers left
      // and with enough.
      {{"--overview", "3", "4", "0"},
       usage_error("three numbers are needed; --overview took '3' as its file name (write ./3 "
                   "to name such a file)")},
      {{"--census", "3", "4", "0", "1"},
       usage_error("--census took '3' as its file name (write ./3 to name such a file)")},
  };
  // No sample exists: reading one would report a failed open instead.
  for (const auto& c : cases) {
    const RunResult result = run_exactly(c.arguments);
    EXPECT_EQ(result.status, 1) << command_line(c.arguments);
    EXPECT_EQ(result.out, "") << command_line(c.arguments);
    EXPECT_EQ(result.err, c.message) << command_line(c.arguments);
  }
}

// Help also wins over an argument that would be an error by itself: "--jobs x" alone is refused,
// but with --help after it the run succeeds.
TEST_F(RunTest, HelpAndVersionAnswerBeforeAnythingIsRead) {
  // No sample exists, and the numbers would be a run's: both are answered
  // without reading a file, wherever they stand.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"0", "0", "0", "--help"}, {"--jobs", "x", "--help"}}) {
    const RunResult result = run_exactly(arguments);
    EXPECT_EQ(result.status, 0) << command_line(arguments);
    EXPECT_EQ(result.err, "") << command_line(arguments);
    // Searching backwards from position 0 can match only at the start, so this demands that the
    // help begins with the usage line.
    EXPECT_EQ(result.out.rfind(line(usage), 0), 0u) << command_line(arguments) << result.out;
    for (const char* part : {"--jobs N", "Textures", "ForestMaps", "ThermalMaps", "Exit status",
                             "Example: tilemaps"}) {
      EXPECT_NE(result.out.find(part), std::string::npos) << part;
    }
    // Every line ends as the platform's text streams end them.
    EXPECT_EQ(result.out.find(on_windows() ? "\n\n" : "\r"), std::string::npos);
  }
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--version"}, {"1", "--version", "2"}}) {
    const RunResult result = run_exactly(arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, line(std::string("tilemaps ") + TILEMAPS_VERSION));
    EXPECT_EQ(result.err, "");
  }
  // "/?" as Windows users type it; elsewhere it is a path, read as a number.
  const RunResult slash = run_exactly({"/?"});
  if (on_windows()) {
    EXPECT_EQ(slash.status, 0) << slash.err;
    EXPECT_EQ(slash.out.rfind(line(usage), 0), 0u) << slash.out;
  } else {
    EXPECT_EQ(slash.status, 1);
    EXPECT_EQ(slash.err, line("tilemaps: three numbers are needed") + line(usage) +
                             line("Try 'tilemaps --help' for more information."));
  }
  EXPECT_EQ(files(), std::vector<std::string>{});
}

// The same two tiles are asked for each time, with the job count attached, separate or after "=".
// The progress lines must keep the tile order however many jobs there are, and a number after "--"
// still counts as one of the three.
TEST_F(RunTest, OptionsMayStandBeforeBetweenOrAfterTheNumbers) {
  write_samples();
  write("Textures/0000.bmp", make_solid_bmp(1, 1, 24, {0, 200, 0}));
  write("Textures/0001.bmp", make_solid_bmp(1, 1, 24, {0, 200, 0}));
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--jobs", "3", "0", "1", "0"},
                                             {"0", "-j", "2", "1", "0"},
                                             {"0", "1", "0", "--jobs=0"},
                                             {"-j3", "0", "1", "--", "0"}}) {
    const RunResult result = run_exactly(arguments);
    EXPECT_EQ(result.status, 0) << command_line(arguments) << result.err;
    EXPECT_EQ(result.out, processing({"0000", "0001"})) << command_line(arguments);
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(RunTest, WildcardsInArgumentsAreNotExpanded) {
  // Were "*" expanded to the files here, the tool would see three arguments.
  write_samples();
  const RunResult result = run({"0", "*"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, usage_error("three numbers are needed"));
}

TEST_F(RunTest, MapThatCannotBeCreatedEndsTheRunNamingTheFile) {
  write_samples();
  write("Textures/0000.bmp", make_solid_bmp(1, 1, 24, {0, 200, 0}));
  write("Textures/0001.bmp", make_solid_bmp(1, 1, 24, {0, 200, 0}));
  // The thermal map is the only one that cannot be made, since the tool does not create the
  // missing folder. The second texture is good, so the single progress line shows that the run
  // ends with the failed tile.
  std::filesystem::remove_all(path("ThermalMaps"));
  const RunResult result = run({"0", "1", "0"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, processing({"0000"}));
  EXPECT_EQ(result.err, line("Error writing file " + tool_path("ThermalMaps", "0000.bmp") +
                             ": No such file or directory"));
  // The tile is one set: its forest maps, made, are not put in place alone.
  EXPECT_EQ(files(), (std::vector<std::string>{"Textures/0000.bmp", "Textures/0001.bmp", "b.bmp",
                                               "f.bmp", "s.bmp", "w.bmp"}));
}

TEST_F(RunTest, MapPathHeldByADirectoryIsLeftAloneAndNoPartialFileRemains) {
  write_samples();
  write("Textures/0000.bmp", make_solid_bmp(1, 1, 24, {0, 200, 0}));
  // A directory takes the place of the second map. The b map could be made, but the listing at the
  // end must not contain it, because a tile's maps appear together or not at all. That listing
  // holds files only, so the directory is checked separately.
  std::filesystem::create_directory(path("ForestMaps/s0000.bmp"));
  const RunResult result = run({"0", "0", "0"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, processing({"0000"}));
  EXPECT_EQ(result.err, line("Error writing file " + tool_path("ForestMaps", "s0000.bmp") +
                             ": Is a directory"));
  EXPECT_TRUE(std::filesystem::is_directory(path("ForestMaps/s0000.bmp")));
  EXPECT_EQ(files(),
            (std::vector<std::string>{"Textures/0000.bmp", "b.bmp", "f.bmp", "s.bmp", "w.bmp"}));
}

TEST_F(RunTest, MapCutShortByTheFileSizeLimitLeavesNoFile) {
  if (on_windows()) GTEST_SKIP() << "the file size limit is a POSIX shell's";
  write_samples();
  // A row is 120 bytes and needs no padding, so each map would have 54 + 4800 = 4854 bytes, above
  // the limit of 8 * 512 = 4096. The texture is just as large, but the test writes it itself,
  // outside the shell that sets the limit.
  write("Textures/0000.bmp", make_solid_bmp(40, 40, 24, {0, 200, 0}));
  // 512-byte blocks.
  // The limit's signal would kill; the tool lets the write fail instead.
  const RunResult result = run({"0", "0", "0"}, "ulimit -f 8; ");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, processing({"0000"}));
  EXPECT_EQ(result.err, line("Error writing file " + tool_path("ForestMaps", "b0000.bmp") +
                             ": File too large"));
  EXPECT_EQ(files(),
            (std::vector<std::string>{"Textures/0000.bmp", "b.bmp", "f.bmp", "s.bmp", "w.bmp"}));
}

TEST_F(RunTest, LeftoverPartialFileOfAKilledRunIsReplaced) {
  write_samples();
  write("Textures/0000.bmp", make_solid_bmp(1, 1, 24, {0, 200, 0}));
  // The leftover stands under the name of the b map plus ".partial". It must neither stop the run
  // nor end up in the map, and it must be gone afterwards.
  write("ForestMaps/b0000.bmp.partial", Bytes(10, 1));
  const RunResult result = run({"0", "0", "0"});
  EXPECT_EQ(result.status, 0) << result.err;
  const Bytes texture = read("Textures/0000.bmp");
  EXPECT_EQ(read("ForestMaps/b0000.bmp"),
            concat(Bytes(texture.begin(), texture.begin() + 54), {0, 255, 0, 0}));
  EXPECT_FALSE(exists("ForestMaps/b0000.bmp.partial"));
}

TEST_F(RunTest, LinkPlantedAtAPartialFileIsNotFollowed) {
  if (on_windows()) GTEST_SKIP() << "symbolic links are a POSIX matter here";
  write_samples();
  write("Textures/0000.bmp", make_solid_bmp(1, 1, 24, {0, 200, 0}));
  write("victim", Bytes(3, 7));
  const Bytes texture = read("Textures/0000.bmp");
  // The texture's pixel is of class b, which the s map paints black, so the four bytes after the
  // header are three zeros of colour and one of padding.
  const Bytes map = concat(Bytes(texture.begin(), texture.begin() + 54), {0, 0, 0, 0});
  // Planted before a fresh map is made (which may need no partial name at
  // all), then before that map is replaced.
  for (int round = 0; round < 2; ++round) {
    // Removing acts on the link itself and not on its target, and does nothing if the name is
    // free. It must come first, because creating a link fails when the name is taken.
    std::filesystem::remove(path("ForestMaps/s0000.bmp.partial"));
    std::filesystem::create_symlink(path("victim"), path("ForestMaps/s0000.bmp.partial"));
    const RunResult result = run({"0", "0", "0"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The linked file must keep its three bytes: writing through the link would have replaced them
    // with map data. The map itself must still come out right, so refusing to run is no answer
    // either.
    EXPECT_EQ(read("victim"), Bytes(3, 7));
    EXPECT_EQ(read("ForestMaps/s0000.bmp"), map);
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"ForestMaps/b0000.bmp", "ForestMaps/s0000.bmp",
                                               "Textures/0000.bmp", "ThermalMaps/0000.bmp", "b.bmp",
                                               "f.bmp", "s.bmp", "victim", "w.bmp"}));
}

}  // namespace
