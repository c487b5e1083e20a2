/*
 * Tests the bitmap record along its whole path: file bytes are decoded into a pixel buffer, read,
 * changed or cloned there, and encoded back into the record's file bytes. Most inputs come from
 * make_bmp, so the expected file is known byte for byte and whole files can be compared. Padding,
 * fourth bytes and trailers get values other than zero where a test must show that they survive.
 * The tests own the records they decode or clone and release them with free_bitmap.
 */
#include "bitmap/bitmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "bmp_builder.h"
#include "decoded.h"
#include "reference/reference.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the bytes out, so the result stays usable after the record is changed or freed.
Bytes file_bytes_of(const Bitmap* bitmap) {
  return Bytes(bitmap->file_bytes, bitmap->file_bytes + bitmap->file_size);
}

Rgb pixel_at(const Bitmap* bitmap, int x, int y) {
  Rgb colour;
  get_pixel(bitmap, x, y, &colour.red, &colour.green, &colour.blue);
  return colour;
}

// Pixel i gets 3i, 3i + 1 and 3i + 2, so a swapped channel or a misplaced pixel shows up as a
// wrong number. Values would wrap past 255 from pixel 85 on; the largest image here has 14 * 3 =
// 42 pixels.
std::vector<Rgb> numbered_colours(std::size_t count) {
  std::vector<Rgb> colours;
  for (std::size_t i = 0; i < count; ++i) {
    const auto v = static_cast<std::uint8_t>(3 * i);
    colours.push_back({v, static_cast<std::uint8_t>(v + 1), static_cast<std::uint8_t>(v + 2)});
  }
  return colours;
}

TEST(ReadLe, ReadsLittleEndianUnsignedValues) {
  const std::uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(read_le(1, 0, bytes), 0x11u);
  // The arguments are byte count, offset and data: two bytes from offset 1 are 0x22 and 0x33,
  // which read as 0x3322.
  EXPECT_EQ(read_le(2, 1, bytes), 0x3322u);
  EXPECT_EQ(read_le(4, 0, bytes), 0x44332211u);
  // All bits set must come back as the largest unsigned value, not as -1.
  EXPECT_EQ(read_le(4, 4, bytes), 0xFFFFFFFFu);
  EXPECT_EQ(read_le(2, 3, bytes), 0xFF44u);
}

TEST(Decode, ReadsTheHeaderFields) {
  BmpOptions options;
  options.colour_table = Bytes(8, 0xAA);
  Bitmap* bitmap = decoded(make_bmp(5, 3, 32, numbered_colours(15), options));
  EXPECT_EQ(bitmap_width(bitmap), 5u);
  EXPECT_EQ(bitmap_height(bitmap), 3u);
  EXPECT_EQ(bitmap_depth(bitmap), 32u);
  // The 8-byte colour table pushes the pixels from 54 to 62.
  EXPECT_EQ(bitmap->pixel_offset, 62u);
  free_bitmap(bitmap);
}

TEST(Decode, RowsKeepTheirStoredOrderAndSkipPadding) {
  // Widths 1 to 5 at 24 bits have 1, 2, 3, 0 and 1 padding bytes per row;
  // the wider ones are converted several pixels at a time, with a remainder
  // of every size.
  for (std::uint32_t width = 1; width <= 14; ++width) {
    BmpOptions options;
    // Padding differs from zero, and from the colours used here, so a padding byte taken for a
    // colour is noticed.
    options.padding_byte = 0xEE;
    const std::vector<Rgb> colours = numbered_colours(width * 3);
    Bitmap* bitmap = decoded(make_bmp(width, 3, 24, colours, options));
    for (std::uint32_t y = 0; y < 3; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const Rgb expected = colours[y * width + x], actual = pixel_at(bitmap, x, y);
        EXPECT_EQ(actual.red, expected.red) << width << " wide, " << x << "," << y;
        EXPECT_EQ(actual.green, expected.green) << width << " wide, " << x << "," << y;
        EXPECT_EQ(actual.blue, expected.blue) << width << " wide, " << x << "," << y;
      }
    }
    free_bitmap(bitmap);
  }
}

TEST(Decode, ThirtyTwoBitPixelKeepsItsFourthByte) {
  Bytes bytes = make_solid_bmp(1, 1, 32, {0, 0, 0});
  // The file stores blue, green, red, fourth byte; the buffer holds red, green, blue, fourth byte.
  // So 10, 20, 30, 40 must become 30, 20, 10, 40.
  bytes[54] = 10, bytes[55] = 20, bytes[56] = 30, bytes[57] = 40;
  put_le(bytes, 30, 3, 4);  // a compression method is announced but not read
  Bitmap* bitmap = decoded(bytes);
  EXPECT_EQ(Bytes(bitmap->pixels, bitmap->pixels + 4), (Bytes{30, 20, 10, 40}));
  free_bitmap(bitmap);
}

TEST(GetPixel, ColumnComesBeforeRow) {
  const std::vector<Rgb> colours = numbered_colours(10);
  Bitmap* bitmap = decoded(make_bmp(5, 2, 24, colours));
  const Rgb pixel = pixel_at(bitmap, 2, 1);
  // Column 2 of row 1 in a 5-wide image is pixel 1 * 5 + 2 = 7.
  EXPECT_EQ(pixel.red, colours[7].red);
  EXPECT_EQ(pixel.blue, colours[7].blue);
  free_bitmap(bitmap);
}

TEST(Encode, UneditedRecordReproducesItsFile) {
  BmpOptions options;
  options.padding_byte = 0x99;
  options.fourth_byte = 1;
  // Gives neighbouring pixels different fourth bytes, so one that moves to another pixel is
  // caught. The sum wraps at 256: pixel 15 gets 1 + 15 * 17 = 256, stored as 0.
  options.fourth_step = 17;
  options.colour_table = {9, 8, 7, 6};
  options.trailer = {1, 2, 3, 4, 5};
  for (std::uint16_t depth : {24, 32}) {
    const Bytes source = make_bmp(7, 3, depth, numbered_colours(21), options);
    Bitmap* bitmap = decoded(source);
    encode_bitmap(bitmap);
    EXPECT_EQ(file_bytes_of(bitmap), source) << depth << " bits";
    free_bitmap(bitmap);
  }
}

TEST(Encode, RewritesEveryPixelByteFromTheBufferAndNothingElse) {
  BmpOptions options;
  options.padding_byte = 0x99;
  options.trailer = {1, 2, 3};
  for (std::uint32_t width = 1; width <= 14; ++width) {
    for (std::uint16_t depth : {24, 32}) {
      const Bytes source = make_bmp(width, 3, depth, numbered_colours(width * 3), options);
      Bitmap* bitmap = decoded(source);
      // Every byte after the header scrambled: encoding must bring back the
      // pixel bytes and leave the padding and trailing bytes scrambled.
      const std::size_t pixel_bytes = width * depth / 8, row_size = (pixel_bytes + 3) / 4 * 4;
      // Flipping all bits changes every byte, so a pixel byte that encoding skips cannot match the
      // source by chance.
      for (std::size_t i = 54; i < source.size(); ++i) bitmap->file_bytes[i] ^= 0xFF;
      encode_bitmap(bitmap);
      Bytes expected = source;
      for (std::size_t i = 54; i < source.size(); ++i) {
        // A pixel byte lies within the three rows and before its row's padding. At 5 wide and 24
        // bits a row has 15 pixel bytes in 16: offsets 54 to 68 are pixels, 69 is padding, and the
        // trailer starts at 54 + 48 = 102.
        const bool pixel_byte = i < 54 + 3 * row_size && (i - 54) % row_size < pixel_bytes;
        if (!pixel_byte) expected[i] ^= 0xFF;
      }
      EXPECT_EQ(file_bytes_of(bitmap), expected) << width << " wide, " << depth << " bits";
      free_bitmap(bitmap);
    }
  }
}

TEST(SetPixel, ChangesOnlyTheThreeColourBytesOfItsPixel) {
  BmpOptions options;
  options.fourth_byte = 200;
  options.fourth_step = 1;
  for (std::uint16_t depth : {24, 32}) {
    const Bytes source = make_bmp(3, 2, depth, numbered_colours(6), options);
    Bitmap* copy = decoded(source);
    set_pixel(copy, 1, 1, 10, 20, 30);
    encode_bitmap(copy);
    // Three pixels take 9 bytes, padded to 12, at 24 bits and exactly 12 at 32 bits, so the row
    // size is the same for both depths.
    const std::size_t bytes_per_pixel = depth / 8, row_size = depth == 24 ? 12 : 12;
    // Pixel (1, 1) starts one row and one pixel after the header: at 69 for 24 bits, at 70 for 32.
    const std::size_t at = 54 + row_size + bytes_per_pixel;
    Bytes expected = source;
    expected[at] = 30, expected[at + 1] = 20, expected[at + 2] = 10;
    EXPECT_EQ(file_bytes_of(copy), expected) << depth << " bits";
    if (depth == 32) {
      // Pixel (1, 1) is number 4 in stored order, so its fourth byte is still 200 + 4 = 204.
      EXPECT_EQ(copy->pixels[4 * 4 + 3], 204);
    }
    free_bitmap(copy);
  }
}

TEST(Clone, SharesNothingWithItsSource) {
  BmpOptions options;
  options.fourth_byte = 5;
  options.fourth_step = 3;
  const Bytes source_file = make_bmp(2, 2, 32, numbered_colours(4), options);
  Bitmap* source = decoded(source_file);
  Bitmap* copy = clone_bitmap(source);
  EXPECT_EQ(copy->file_size, source->file_size);
  EXPECT_EQ(copy->pixel_offset, source->pixel_offset);
  EXPECT_EQ(copy->width, source->width);
  EXPECT_EQ(copy->height, source->height);
  EXPECT_EQ(copy->bits_per_pixel, source->bits_per_pixel);
  EXPECT_EQ(Bytes(copy->pixels, copy->pixels + 16), Bytes(source->pixels, source->pixels + 16));

  // The first pixel's red is 0 in the source, so a shared buffer would show the 1 written here.
  set_pixel(copy, 0, 0, 1, 1, 1);
  encode_bitmap(copy);
  EXPECT_EQ(file_bytes_of(source), source_file);
  EXPECT_EQ(pixel_at(source, 0, 0).red, 0);

  const Bytes copy_file = file_bytes_of(copy);
  // Freeing the source first proves that the copy does not lean on its memory. The last pixel is
  // number 3, so its red is 9.
  free_bitmap(source);
  EXPECT_EQ(file_bytes_of(copy), copy_file);
  EXPECT_EQ(pixel_at(copy, 1, 1).red, 9);
  free_bitmap(copy);
}

TEST(Clone, UneditedCopyEncodesBackToItsFileForEveryLayout) {
  // Padding, colour tables, trailers, a last row without its padding, rows
  // that start inside the header, and images without pixels whose offset
  // lies anywhere, past the end of the file included.
  BmpOptions options;
  options.padding_byte = 0x66;
  options.colour_table = {1, 2, 3, 4};
  options.trailer = {9, 8, 7};
  std::vector<Bytes> sources;
  for (std::uint32_t width : {0u, 1u, 2u, 5u, 8u}) {
    for (std::uint16_t depth : {24, 32}) {
      sources.push_back(make_bmp(width, 3, depth, numbered_colours(width * 3), options));
    }
  }
  Bytes no_last_padding = make_bmp(5, 2, 24, numbered_colours(10), options);
  // The file ends with one padding byte and three trailer bytes. This removes the padding byte and
  // the resize drops three more, so the file stops right after its last pixel.
  no_last_padding.erase(no_last_padding.end() - 4, no_last_padding.end() - 3);
  no_last_padding.resize(no_last_padding.size() - 3);  // trailer and the last padding byte gone
  sources.push_back(no_last_padding);
  Bytes pixels_in_header = make_bmp(2, 1, 24, numbered_colours(2));
  // The two pixels then occupy bytes 4 to 9, just short of the offset field at 10, so header bytes
  // are decoded as colours and must be written back unchanged.
  put_le(pixels_in_header, 10, 4, 4);  // rows start inside the header
  sources.push_back(pixels_in_header);
  sources.push_back(with_field(make_bmp(0, 2, 24, {}), 10, 1u << 30, 4));
  // With no rows the offset is never needed to find a pixel. This one is so close to 2^32 that
  // adding 16 to it in 32 bits would give 0.
  sources.push_back(with_field(make_bmp(3, 0, 32, {}), 10, 0xFFFFFFF0u, 4));

  for (const Bytes& source_file : sources) {
    Bitmap* source = decoded(source_file);
    // decoded only records a failure and still returns null, so the test has to stop here before
    // using the record.
    ASSERT_NE(source, nullptr);
    Bitmap* copy = clone_bitmap(source);
    encode_bitmap(copy);
    EXPECT_EQ(file_bytes_of(copy), source_file)
        << source->width << " wide, " << source->bits_per_pixel << " bits, " << source_file.size()
        << " bytes";
    free_bitmap(copy);
    free_bitmap(source);
  }
}

TEST(Decode, TwentyFourBitPixelsGetAFourthByteOfZero) {
  // The buffer's fourth bytes never hold what an earlier record left there.
  for (int round = 0; round < 3; ++round) {
    Bitmap* bitmap = decoded(make_bmp(3, 2, 24, numbered_colours(6)));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bitmap->pixels[4 * i + 3], 0) << i;
    // Fills all 6 * 4 buffer bytes before the release, so memory handed out again in the next
    // round would carry 0xAB into any fourth byte that decoding leaves unset.
    std::memset(bitmap->pixels, 0xAB, 24);
    free_bitmap(bitmap);
  }
}

TEST(Clone, ImageWithoutPixelsCopiesItsFile) {
  BmpOptions options;
  options.trailer = {7, 7};
  // Four rows of width 0 take no bytes, so the file is the 54 header bytes and the trailer.
  const Bytes source_file = make_bmp(0, 4, 24, {}, options);
  Bitmap* source = decoded(source_file);
  Bitmap* copy = clone_bitmap(source);
  encode_bitmap(copy);
  EXPECT_EQ(file_bytes_of(copy), source_file);
  free_bitmap(source);
  free_bitmap(copy);
}

}  // namespace
