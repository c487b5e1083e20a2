/*
 * Tests painting the three maps of a texture: on six pixels worked out by hand, on random pictures
 * against a plain lookup of each pixel's class, and chunk by chunk against maps painted whole and
 * encoded. The class table is filled first and build_paint_table derives the painting table from
 * it; paint_maps is given only the latter, so changes to the classes have to come before the
 * build. Random input starts from fixed states, so a failure repeats. Bitmaps are plain pointers,
 * released with free_bitmap.
 */
#include "run/tile_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "bmp_builder.h"
#include "chunked_maps.h"
#include "decoded.h"

namespace {

TEST(IndexText, OneLeadingZeroBelowTen) {
  const struct {
    std::uint32_t index;
    const char* text;
  } cases[] = {{0, "00"},
               {7, "07"},
               {9, "09"},
               {10, "10"},
               {12, "12"},
               {123, "123"},
               {2147483647, "2147483647"}};
  for (const auto& c : cases) {
    char text[11];
    index_text(c.index, text);
    EXPECT_STREQ(text, c.text) << c.index;
  }
}

TEST(TileName, JoinsTheTwoIndexTexts) {
  const struct {
    std::uint32_t first, second;
    const char* name;
  } cases[] = {{0, 0, "0000.bmp"},
               {3, 12, "0312.bmp"},
               {12, 5, "1205.bmp"},
               {100, 5, "10005.bmp"},
               {2147483647, 2147483647, "21474836472147483647.bmp"}};
  for (const auto& c : cases) {
    // Two texts of ten digits, the extension and the terminator make 25 bytes, so the longest case
    // fits.
    char name[27];
    char first_text[11], second_text[11];
    index_text(c.first, first_text);
    index_text(c.second, second_text);
    tile_name(first_text, second_text, name);
    EXPECT_STREQ(name, c.name);
  }
}

TEST(PaintMaps, PaintsEveryPixelByItsOwnClassAndKeepsFourthBytes) {
  auto table = std::make_unique<ClassTable>();
  // Value 8 lies in level 1 and 0 in level 0, so the colours below made of these reach the four
  // cells set here, while {90, 90, 90} reaches one still holding 9, which is painted like class_f.
  fill_class_table(table.get(), 9);
  table->cell[1][0][0] = class_b;
  table->cell[0][1][0] = class_s;
  table->cell[0][0][1] = class_w;
  table->cell[1][1][1] = class_f;
  // Three columns, two rows, so a swapped x and y would land elsewhere.
  const std::vector<Rgb> colours = {{8, 0, 0}, {0, 8, 0},    {0, 0, 8},
                                    {8, 8, 8}, {90, 90, 90}, {8, 0, 0}};
  BmpOptions options;
  // Pixel i carries 100 + i in its fourth byte, so a byte lost or moved between pixels shows up in
  // the checks.
  options.fourth_byte = 100;
  options.fourth_step = 1;
  Bitmap* texture = decoded(make_bmp(3, 2, 32, colours, options));
  Bitmap* b_map = clone_bitmap(texture);
  Bitmap* s_map = clone_bitmap(texture);
  Bitmap* thermal_map = clone_bitmap(texture);
  auto paint_table = std::make_unique<PaintTable>();
  build_paint_table(table.get(), paint_table.get());
  paint_maps(paint_table.get(), texture, b_map, s_map, thermal_map);

  // Entry i answers to colours[i]: pixel 1 is class_s, so it is 0 in the b map, green 128 in the s
  // map and grey 102 in the thermal map.
  const std::uint8_t expected_b[] = {255, 0, 0, 0, 0, 255};
  const std::uint8_t expected_s[] = {0, 128, 0, 0, 0, 0};
  const std::uint8_t expected_thermal[] = {64, 102, 0, 178, 178, 64};
  for (int i = 0; i < 6; ++i) {
    const std::uint8_t* b = b_map->pixels + 4 * i;
    const std::uint8_t* s = s_map->pixels + 4 * i;
    const std::uint8_t* t = thermal_map->pixels + 4 * i;
    EXPECT_EQ(b[0], 0) << i;
    EXPECT_EQ(b[1], expected_b[i]) << i;
    EXPECT_EQ(b[2], 0) << i;
    EXPECT_EQ(s[0], 0) << i;
    EXPECT_EQ(s[1], expected_s[i]) << i;
    EXPECT_EQ(s[2], 0) << i;
    EXPECT_EQ(t[0], expected_thermal[i]) << i;
    EXPECT_EQ(t[1], expected_thermal[i]) << i;
    EXPECT_EQ(t[2], expected_thermal[i]) << i;
    EXPECT_EQ(b[3], 100 + i) << i;
    EXPECT_EQ(s[3], 100 + i) << i;
    EXPECT_EQ(t[3], 100 + i) << i;
  }
  EXPECT_EQ(texture->pixels[0], 8);  // the texture itself is only read
  free_bitmap(texture);
  free_bitmap(b_map);
  free_bitmap(s_map);
  free_bitmap(thermal_map);
}

}  // namespace

namespace {

// The painting table as a plain function of the class, for comparison.
Rgb expected_colour(std::int32_t colour_class, int map) {
  // Rows are class_b, class_s, class_w and the rest; columns are the b, s and thermal maps. Red
  // equals blue in every entry, so the checks hold for either order of the two in memory.
  static const Rgb rows[4][3] = {{{0, 255, 0}, {0, 0, 0}, {64, 64, 64}},
                                 {{0, 0, 0}, {0, 128, 0}, {102, 102, 102}},
                                 {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                                 {{0, 0, 0}, {0, 0, 0}, {178, 178, 178}}};
  // The last row takes class_f and every value that is none of the other three, so a cell holding
  // no known class is black in the first two maps and 178 in the thermal one.
  const int row = colour_class == class_b   ? 0
                  : colour_class == class_s ? 1
                  : colour_class == class_w ? 2
                                            : 3;
  return rows[row][map];
}

TEST(PaintMaps, AgreesWithTheClassLookupForEveryImageShape) {
  // Random colours over a random table, for pixel counts that leave every
  // kind of remainder after groups of four and of two.
  std::uint32_t state = 1;
  auto next = [&state] {
    // Unsigned arithmetic wraps at 2^32, the modulus here. The low bits of such a generator repeat
    // after a few steps, so the shift drops them before callers take remainders.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  auto table = std::make_unique<ClassTable>();
  const std::int32_t classes[] = {class_b, class_s, class_f, class_w, 0, -7, 5};
  for (auto& plane : table->cell) {
    for (auto& row : plane) {
      for (std::int32_t& cell : row) cell = classes[next() % 7];
    }
  }
  auto paint_table = std::make_unique<PaintTable>();
  build_paint_table(table.get(), paint_table.get());

  for (std::uint32_t width = 1; width <= 11; ++width) {
    for (std::uint32_t height : {1u, 3u}) {
      for (std::uint16_t depth : {24, 32}) {
        std::vector<Rgb> colours(width * height);
        for (Rgb& colour : colours) {
          // A braced list is evaluated left to right, so red, green and blue take their numbers in
          // the same order with every compiler.
          colour = {static_cast<std::uint8_t>(next()), static_cast<std::uint8_t>(next()),
                    static_cast<std::uint8_t>(next())};
        }
        BmpOptions options;
        options.fourth_byte = 9;
        options.fourth_step = 5;
        Bitmap* texture = decoded(make_bmp(width, height, depth, colours, options));
        // Frames hold whatever their buffers held before; painting must set
        // every byte of every pixel.
        const bool frames = (width + height) % 2 == 0;
        Bitmap* maps[3];
        for (Bitmap*& map : maps) {
          map = frames ? clone_bitmap_frame(texture) : clone_bitmap(texture);
          // 0xEE is none of the painted values, and the fourth bytes of a 32-bit texture reach
          // only 9 + 5 * 32 = 169, so a byte left unpainted there cannot pass.
          if (frames) std::memset(map->pixels, 0xEE, std::size_t{width} * height * 4);
        }
        paint_maps(paint_table.get(), texture, maps[0], maps[1], maps[2]);
        for (std::size_t i = 0; i < colours.size(); ++i) {
          const Rgb c = colours[i];
          const std::int32_t colour_class = class_of(table.get(), c.red, c.green, c.blue);
          for (int map = 0; map < 3; ++map) {
            const Rgb want = expected_colour(colour_class, map);
            const std::uint8_t* got = maps[map]->pixels + 4 * i;
            ASSERT_EQ(got[0], want.red) << width << "x" << height << " at " << i << " map " << map;
            ASSERT_EQ(got[1], want.green) << width << "x" << height << " at " << i;
            ASSERT_EQ(got[2], want.blue) << width << "x" << height << " at " << i;
            // A 24-bit file stores no fourth byte, so the expected one is read from the decoded
            // texture and not worked out from the options.
            ASSERT_EQ(got[3], texture->pixels[4 * i + 3]) << width << "x" << height << " at " << i;
          }
        }
        free_bitmap(texture);
        for (Bitmap* map : maps) free_bitmap(map);
      }
    }
  }
}

}  // namespace

namespace {

// The maps made by the record functions, as the reference.
void reference_maps(const PaintTable* paint_table, const std::vector<std::uint8_t>& bytes,
                    std::vector<std::uint8_t> (&maps)[3]) {
  Bitmap* texture = decoded(bytes);
  for (int map = 0; map < 3; ++map) {
    Bitmap* copy = clone_bitmap(texture);
    Bitmap* others[2] = {clone_bitmap(texture), clone_bitmap(texture)};
    Bitmap* order[3];
    // paint_maps fills three targets at once but only one is kept in each round, so copy goes in
    // the wanted place and the spares in the others: for map 1 the order is others[0], copy,
    // others[1].
    for (int i = 0, other = 0; i < 3; ++i) order[i] = i == map ? copy : others[other++];
    paint_maps(paint_table, texture, order[0], order[1], order[2]);
    encode_bitmap(copy);
    maps[map].assign(copy->file_bytes, copy->file_bytes + copy->file_size);
    free_bitmap(copy);
    free_bitmap(others[0]);
    free_bitmap(others[1]);
  }
  free_bitmap(texture);
}

TEST(FileChunks, MapsMadeChunkByChunkEqualThoseOfTheRecordFunctions) {
  // Random colours over a random table; shapes whose rows are shorter and
  // longer than a chunk, with colour tables, trailing bytes and a last row
  // without padding; chunk limits from a single pixel up.
  std::uint32_t state = 5;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  auto table = std::make_unique<ClassTable>();
  const std::int32_t classes[] = {class_b, class_s, class_f, class_w, 0};
  for (auto& plane : table->cell) {
    for (auto& row : plane) {
      for (std::int32_t& cell : row) cell = classes[next() % 5];
    }
  }
  auto paint_table = std::make_unique<PaintTable>();
  build_paint_table(table.get(), paint_table.get());
  // The trailer follows the last row. The two shapes with a zero side have no pixels to paint, yet
  // their remaining bytes must still equal the reference.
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
        colour = {static_cast<std::uint8_t>(next()), static_cast<std::uint8_t>(next()),
                  static_cast<std::uint8_t>(next())};
      }
      BmpOptions options;
      options.padding_byte = 0x3C;
      options.fourth_byte = 1;
      options.fourth_step = 11;
      options.colour_table.assign(shape.colour_table, 0x77);
      options.trailer.assign(shape.trailer, 0x99);
      std::vector<std::uint8_t> bytes =
          make_bmp(shape.width, shape.height, depth, colours, options);
      const std::size_t row_size = (std::size_t{shape.width} * depth / 8 + 3) / 4 * 4;
      // Takes off the last row's padding: 13 pixels are 39 bytes stored as 40, so one byte goes;
      // at width 3 it is three. The bytes come off the end of the file, so a shape with cut set
      // must have no trailer.
      if (shape.cut && depth == 24 && row_size != std::size_t{shape.width} * 3) {
        bytes.resize(bytes.size() - (row_size - shape.width * 3));
      }
      std::vector<std::uint8_t> expected[3];
      reference_maps(paint_table.get(), bytes, expected);
      // A limit of 4 is exactly one 32-bit pixel, the least that can hold one. Rows are multiples
      // of four bytes, so the odd limits do not line up with them, and 4096 exceeds the 984 pixel
      // bytes of the largest picture.
      for (std::uint32_t limit : {4u, 5u, 7u, 12u, 13u, 31u, 64u, 100u, 4096u, 1u << 20}) {
        std::vector<std::uint8_t> maps[3];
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
  // That makes 62 bytes: the header up to 10, rows starting at 10, 26 and 42, and trailing bytes
  // from 58.
  header.file_size = 10 + 3 * 16 + 4;
  // An end is the offset one past the chunk. From 10 with 8 bytes no row fits, so the chunk takes
  // 8 / 3 = 2 whole pixels and ends at 16. From 22 one pixel is left and the chunk stops at 25,
  // although the padding would fit too. Header and trailing bytes may be cut at any byte.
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

}  // namespace
