// The in-memory bitmap record: a BMP file kept twice over, as its exact bytes
// and as a buffer of four bytes per pixel (red, green, blue, the file's fourth
// byte). Edits go to the pixel buffer and are encoded back into the kept file
// bytes on writing, so a written file keeps every byte of its source except
// the colour bytes of its pixels.
#pragma once

#include <cstddef>
#include <cstdint>

struct Bitmap {
  std::uint32_t file_size;
  std::uint8_t* file_bytes;
  std::uint32_t pixel_offset;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t bits_per_pixel;
  std::uint8_t* pixels;
};

// Flushes standard output, writes the message and a newline on standard
// error and ends the process with status 1.
[[noreturn]] void fatal_error(const char* message);

// Reads, checks and decodes the file at `path`. Returns only on success;
// every failure ends the process with its message.
Bitmap* load_bitmap(const char* path);

// The header values that loading reads, with the file's length.
struct BitmapHeader {
  std::uint32_t file_size;
  std::uint32_t pixel_offset;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t bits_per_pixel;
};

// The checks of loading that need only the header: `bytes` holds the file's
// first min(file_size, 30) bytes at least. Returns nullptr and fills `header`
// if the file can be decoded, otherwise the message that loading reports.
const char* check_bitmap_header(const std::uint8_t* bytes, std::uint32_t file_size,
                                BitmapHeader* header);

// The byte-level part of loading: checks the header of the record's
// `file_bytes` (`file_size` of them), fills the four header values and
// decodes the pixels. Returns nullptr on success, otherwise the message that
// loading reports, leaving `pixels` null.
const char* decode_bitmap(Bitmap* bitmap);

std::uint32_t read_le(int count, std::uint32_t offset, const std::uint8_t* bytes);

// Releases the pixel buffer, then the file bytes, then the record.
void free_bitmap(Bitmap* bitmap);

// A deep copy: shares nothing with its source.
Bitmap* clone_bitmap(const Bitmap* source);

// A copy of everything but the pixels, for a caller that sets all four bytes
// of every pixel and then encodes before anything reads the copy: the pixel
// buffer and the pixel bytes of `file_bytes` are left as they come (those
// two steps overwrite them in full), so making a map costs no copy of them.
// The header, colour table, padding and trailing bytes are copied.
Bitmap* clone_bitmap_frame(const Bitmap* source);

// Encodes the pixel buffer into the record's own `file_bytes`.
void encode_bitmap(Bitmap* bitmap);

// Encodes, then writes all `file_size` bytes to `path`, replacing any file
// there. The bytes go to a temporary file beside `path` that is moved over it
// only once complete, so `path` never holds a partial map. A failure ends the
// process with a message naming `path`.
void write_bitmap(Bitmap* bitmap, const char* path);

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

// Byte 3 of the pixel stays as it is. No range check, as for get_pixel.
inline void set_pixel(Bitmap* bitmap, std::int32_t x, std::int32_t y, std::uint8_t red,
                      std::uint8_t green, std::uint8_t blue) {
  std::uint8_t* pixel = bitmap->pixels + 4 * (static_cast<std::size_t>(y) * bitmap->width +
                                              static_cast<std::size_t>(x));
  pixel[0] = red;
  pixel[1] = green;
  pixel[2] = blue;
}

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
// run of pixel bytes to `step.pixels(offset, count)` (`count` pixels of
// bits_per_pixel / 8 bytes that begin at file offset `offset`) and every
// byte between them (header, padding, trailing bytes) to
// `step.frame(offset, length)`.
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
      step.pixels(from, static_cast<std::uint32_t>((to - from) / bytes_per_pixel));
      cursor = to;
    }
  }
  if (end > cursor) step.frame(cursor, end - cursor);
}

// Bytes of one stored row, padding included. Only meaningful for a record
// whose header passed the checks of loading.
inline std::uint32_t bitmap_row_size(const Bitmap* bitmap) {
  return static_cast<std::uint32_t>(row_size_of(bitmap->bits_per_pixel, bitmap->width));
}

// The shared pixel traversal, used by decoding and encoding. It visits the
// stored rows in file order and hands each to `Step::row`: the row's first
// byte in `file_bytes` (at pixel_offset + y * row size), its first pixel in
// the pixel buffer (index y * width) and the number of pixels. The step
// converts the row's pixels of BytesPerPixel file bytes each and never
// touches the padding. The step and the bytes per pixel are compile-time
// constants, so each row is converted by one tight loop instead of a call per
// byte.
template <typename Step, std::uint32_t BytesPerPixel>
inline void for_each_channel_at(Bitmap* bitmap) {
  const std::uint32_t width = bitmap->width;
  const std::uint32_t height = bitmap->height;
  if (width == 0 || height == 0) return;  // also spares a 0-wide image its empty rows
  const std::uint32_t row_size = bitmap_row_size(bitmap);
  std::uint32_t pixel_index = 0;
  std::uint32_t byte_offset = bitmap->pixel_offset;
  for (std::uint32_t y = 0; y < height; ++y) {
    Step::template row<BytesPerPixel>(bitmap->file_bytes + byte_offset,
                                      bitmap->pixels + 4 * static_cast<std::size_t>(pixel_index),
                                      width);
    pixel_index += width;
    byte_offset += row_size;
  }
}

template <typename Step>
inline void for_each_channel(Bitmap* bitmap) {
  if (bitmap->bits_per_pixel == 32) {
    for_each_channel_at<Step, 4>(bitmap);
  } else {
    for_each_channel_at<Step, 3>(bitmap);
  }
}
