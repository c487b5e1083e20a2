/*
 * Builds bitmap files in memory and moves byte vectors to and from disk. make_bmp lays out
 * headers, colour table, padded rows and trailer in one zero-filled vector, with put_le writing
 * the numeric fields, so header bytes it does not set stay 0. make_solid_bmp goes through
 * make_bmp, and with_field patches a finished file. Nothing here checks its arguments: offsets and
 * the number of pixels must fit.
 */
#include "bmp_builder.h"

#include <algorithm>
#include <cstdio>

void put_le(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value, int count) {
  // Lowest byte first: 0x1234 with count 2 is stored as 0x34, 0x12. The vector is not grown, and
  // count may be at most 4, the bytes in value.
  for (int i = 0; i < count; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::vector<std::uint8_t> with_field(std::vector<std::uint8_t> bytes, std::size_t offset,
                                     std::uint32_t value, int count) {
  put_le(bytes, offset, value, count);
  return bytes;
}

std::vector<std::uint8_t> make_bmp(std::uint32_t width, std::uint32_t height,
                                   std::uint16_t bits_per_pixel, const std::vector<Rgb>& pixels,
                                   const BmpOptions& options) {
  const std::size_t bytes_per_pixel = bits_per_pixel / 8;
  // Rows are rounded up to 4 bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so
  // 12 bytes with 3 of padding.
  const std::size_t row_size = ((std::size_t{bits_per_pixel} * width + 31) / 32) * 4;
  const std::size_t pixel_offset = 54 + options.colour_table.size();
  const std::size_t image_size = row_size * height;
  std::vector<std::uint8_t> bytes(pixel_offset + image_size, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  // The trailer is appended last but already counted here.
  put_le(bytes, 2, static_cast<std::uint32_t>(bytes.size() + options.trailer.size()), 4);
  put_le(bytes, 10, static_cast<std::uint32_t>(pixel_offset), 4);
  put_le(bytes, 14, 40, 4);
  put_le(bytes, 18, width, 4);
  put_le(bytes, 22, height, 4);
  put_le(bytes, 26, 1, 2);
  put_le(bytes, 28, bits_per_pixel, 2);
  put_le(bytes, 30, options.compression, 4);
  put_le(bytes, 34, static_cast<std::uint32_t>(image_size), 4);
  put_le(bytes, 38, 2835, 4);
  put_le(bytes, 42, 2835, 4);
  std::copy(options.colour_table.begin(), options.colour_table.end(), bytes.begin() + 54);
  // At width 0 the rows are empty, so a large height costs no iterations.
  for (std::size_t y = 0; y < height && row_size != 0; ++y) {
    std::uint8_t* row = bytes.data() + pixel_offset + y * row_size;
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t index = y * width + x;
      const Rgb& colour = pixels[index];
      std::uint8_t* pixel = row + x * bytes_per_pixel;
      pixel[0] = colour.blue;
      pixel[1] = colour.green;
      pixel[2] = colour.red;
      if (bytes_per_pixel == 4) {
        pixel[3] = static_cast<std::uint8_t>(options.fourth_byte + index * options.fourth_step);
      }
    }
    for (std::size_t i = width * bytes_per_pixel; i < row_size; ++i) row[i] = options.padding_byte;
  }
  bytes.insert(bytes.end(), options.trailer.begin(), options.trailer.end());
  return bytes;
}

std::vector<std::uint8_t> make_solid_bmp(std::uint32_t width, std::uint32_t height,
                                         std::uint16_t bits_per_pixel, Rgb colour) {
  return make_bmp(width, height, bits_per_pixel,
                  std::vector<Rgb>(std::size_t{width} * height, colour));
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first so that the file is closed even after a short write; it also reports data
  // that fails to flush.
  return std::fclose(file) == 0 && written;
}

bool read_file(const std::string& path, std::vector<std::uint8_t>* bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes->clear();
  std::uint8_t buffer[65536];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes->insert(bytes->end(), buffer, buffer + count);
  }
  // fread returns 0 at the end and on an error alike. After an error the bytes read so far stay in
  // the vector.
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}
