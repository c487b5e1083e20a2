// The BMP file layout the tool reads: the header fields and their checks,
// where each stored row lies, and how a file is cut into chunks and walked
// pixel run by pixel run, so that a tile can be made without ever holding
// it whole.
#pragma once

#include <cstdint>

#include "common/status.h"

// The `count` bytes at `offset` of `bytes`, little-endian and unsigned
// (`count` is 1, 2 or 4).
std::uint32_t read_le(int count, std::uint32_t offset, const std::uint8_t* bytes);

// The header values that loading reads, with the file's length.
struct BitmapHeader {
  std::uint32_t file_size;
  std::uint32_t pixel_offset;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t bits_per_pixel;
};

// The checks of loading that need only the header: `bytes` holds the file's
// first min(file_size, 30) bytes at least. Fills `header` if the file can be
// decoded, otherwise fails with the message that loading reports.
Status check_bitmap_header(const std::uint8_t* bytes, std::uint32_t file_size,
                           BitmapHeader* header);

// Bytes of one stored row, padding included, for a header that passed the
// checks.
inline std::uint64_t row_size_of(std::uint32_t bits_per_pixel, std::uint32_t width) {
  return ((std::uint64_t{bits_per_pixel} * width + 31) / 32) * 4;
}

inline std::uint64_t header_row_size(const BitmapHeader* header) {
  return row_size_of(header->bits_per_pixel, header->width);
}

// A file is made in chunks of at most `limit` bytes (at least 4): this is the
// end of the chunk that begins at `begin`. A chunk holds whole rows, with the
// header before the first and the trailing bytes after the last where they
// fit; a row longer than `limit` is cut between pixels. So no pixel
// straddles two chunks, and a file no longer than `limit` is one chunk.
std::uint64_t bitmap_chunk_end(const BitmapHeader* header, std::uint64_t begin,
                               std::uint32_t limit);

// Walks the file bytes [begin, end) of one chunk in file order, handing each
// run of pixel bytes to `step.pixels(offset, count, y, x)` (`count` pixels of
// bits_per_pixel / 8 bytes that begin at file offset `offset`, the first of
// them at column `x` of stored row `y`) and every byte between them (header,
// padding, trailing bytes) to `step.frame(offset, length)`.
template <typename Step>
inline void for_each_pixel_run(const BitmapHeader* header, std::uint64_t begin, std::uint64_t end,
                               Step& step) {
  std::uint64_t cursor = begin;
  if (header->width != 0 && header->height != 0) {
    const std::uint64_t row_size = header_row_size(header);
    const std::uint64_t bytes_per_pixel = header->bits_per_pixel / 8;
    const std::uint64_t pixel_bytes = header->width * bytes_per_pixel;
    std::uint64_t y = begin <= header->pixel_offset ? 0 : (begin - header->pixel_offset) / row_size;
    for (; y < header->height; ++y) {
      const std::uint64_t row = header->pixel_offset + y * row_size;
      if (row >= end) break;
      const std::uint64_t from = row > begin ? row : begin;
      const std::uint64_t to = row + pixel_bytes < end ? row + pixel_bytes : end;
      if (from >= to) continue;
      if (from > cursor) step.frame(cursor, from - cursor);
      step.pixels(from, static_cast<std::uint32_t>((to - from) / bytes_per_pixel),
                  static_cast<std::uint32_t>(y),
                  static_cast<std::uint32_t>((from - row) / bytes_per_pixel));
      cursor = to;
    }
  }
  if (end > cursor) step.frame(cursor, end - cursor);
}
