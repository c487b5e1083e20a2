// The in-memory bitmap record, as the samples are read: a BMP file kept
// twice over, as its exact bytes and as a buffer of four bytes per pixel
// (red, green, blue, the file's fourth byte).
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap/file_layout.h"
#include "common/status.h"

struct Bitmap {
  std::uint32_t file_size;
  std::uint8_t* file_bytes;
  std::uint32_t pixel_offset;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t bits_per_pixel;
  std::uint8_t* pixels;
};

// Reads, checks and decodes the file at `path` into a new record. On
// failure nothing is allocated and the status holds the message to report.
Status load_bitmap(const char* path, Bitmap** bitmap);

// The byte-level part of loading: checks the header of the record's
// `file_bytes` (`file_size` of them), fills the four header values and
// decodes the pixels. On failure `pixels` is left null.
Status decode_bitmap(Bitmap* bitmap);

// Releases the pixel buffer, then the file bytes, then the record.
void free_bitmap(Bitmap* bitmap);

inline std::uint32_t bitmap_width(const Bitmap* bitmap) { return bitmap->width; }
inline std::uint32_t bitmap_height(const Bitmap* bitmap) { return bitmap->height; }
inline std::uint32_t bitmap_depth(const Bitmap* bitmap) { return bitmap->bits_per_pixel; }

// No range check: callers stay within 0 <= x < width and 0 <= y < height.
inline void get_pixel(const Bitmap* bitmap, std::int32_t x, std::int32_t y, std::uint8_t* red,
                      std::uint8_t* green, std::uint8_t* blue) {
  const std::uint8_t* pixel = bitmap->pixels + 4 * (static_cast<std::size_t>(y) * bitmap->width +
                                                    static_cast<std::size_t>(x));
  *red = pixel[0];
  *green = pixel[1];
  *blue = pixel[2];
}

// Where each byte of a stored pixel (blue, green, red, fourth) lies in the
// pixel buffer (red, green, blue, fourth).
constexpr int buffer_byte_of_channel[4] = {2, 1, 0, 3};

// The pixel traversal shared by decoding and encoding: calls
// `step(bitmap, pixel_index, byte_offset, channel)` for every byte of every
// stored pixel, rows in the outer loop, in file order. The step is a
// compile-time function object, so nothing is called indirectly per byte.
template <typename Step>
inline void for_each_channel(Bitmap* bitmap, Step step) {
  const std::uint32_t width = bitmap->width;
  const std::uint32_t height = bitmap->height;
  if (width == 0 || height == 0) return;  // also spares a 0-wide image its empty rows
  const std::uint32_t bytes_per_pixel = bitmap->bits_per_pixel / 8;
  const std::uint32_t row_size =
      static_cast<std::uint32_t>(row_size_of(bitmap->bits_per_pixel, width));
  const std::uint32_t padding = row_size - width * bytes_per_pixel;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t pixel_index = y * width + x;
      const std::uint32_t byte_offset =
          pixel_index * bytes_per_pixel + bitmap->pixel_offset + y * padding;
      for (std::uint32_t channel = 0; channel < bytes_per_pixel; ++channel) {
        step(bitmap, pixel_index, byte_offset, channel);
      }
    }
  }
}
