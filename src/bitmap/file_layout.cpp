#include "bitmap/file_layout.h"

std::uint32_t read_le(int count, std::uint32_t offset, const std::uint8_t* bytes) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = value * 256 + bytes[static_cast<std::size_t>(offset) + i];
  }
  return value;
}

Status check_bitmap_header(const std::uint8_t* bytes, std::uint32_t size, BitmapHeader* header) {
  if (size < 2 || bytes[0] != 'B' || bytes[1] != 'M') return failure("Invalid file type");
  // The last header field read ends at byte 30.
  if (size < 30) return failure("The file is too short to hold a bitmap header");
  header->file_size = size;
  header->pixel_offset = read_le(4, 10, bytes);
  header->width = read_le(4, 18, bytes);
  header->height = read_le(4, 22, bytes);
  header->bits_per_pixel = read_le(2, 28, bytes);
  if (header->bits_per_pixel != 24 && header->bits_per_pixel != 32) {
    return failure("Invalid file depth");
  }
  const std::uint64_t width = header->width;
  const std::uint64_t height = header->height;
  if (width > INT32_MAX || height > INT32_MAX) {
    return failure("Negative width or height: top-down bitmaps are not supported");
  }
  if (width * height * 4 > UINT32_MAX || header->bits_per_pixel * width > UINT32_MAX) {
    return failure("The image is too large: its pixel buffer would exceed 4 GiB");
  }
  // A 0-wide or 0-high image has no pixels, wherever its offset points.
  if (width != 0 && height != 0) {
    // Decoding reads up to the last pixel byte of the last row; that row's
    // padding may be missing.
    const std::uint64_t bytes_per_pixel = header->bits_per_pixel / 8;
    const std::uint64_t end =
        header->pixel_offset + (height - 1) * header_row_size(header) + width * bytes_per_pixel;
    if (end > size)
      return failure("The file is truncated: its pixels run past the end of the file");
  }
  return success();
}

std::uint64_t bitmap_chunk_end(const BitmapHeader* header, std::uint64_t begin,
                               std::uint32_t limit) {
  const std::uint64_t size = header->file_size;
  auto capped = [size](std::uint64_t end) { return end < size ? end : size; };
  if (header->width == 0 || header->height == 0) return capped(begin + limit);
  const std::uint64_t offset = header->pixel_offset;
  const std::uint64_t row_size = header_row_size(header);
  const std::uint64_t pixel_end = offset + header->height * row_size;
  if (begin >= pixel_end) return capped(begin + limit);
  // Whole rows where they fit, with the header before them and the trailing
  // bytes after them, so that a small file is a single chunk.
  std::uint64_t y = 0, rows_start = offset, room = limit;
  if (begin < offset) {
    if (offset - begin >= limit) return begin + limit;
    room -= offset - begin;
  } else {
    y = (begin - offset) / row_size;
    rows_start = offset + y * row_size;
    const std::uint64_t within = begin - rows_start;
    if (within != 0 || row_size > limit) {
      // A row longer than a chunk is cut between pixels.
      const std::uint64_t bytes_per_pixel = header->bits_per_pixel / 8;
      const std::uint64_t pixel_bytes = header->width * bytes_per_pixel;
      if (within < pixel_bytes) {
        const std::uint64_t most = limit / bytes_per_pixel * bytes_per_pixel;
        return begin + (pixel_bytes - within < most ? pixel_bytes - within : most);
      }
      return capped(rows_start + row_size);  // the rest of a long row's padding
    }
  }
  const std::uint64_t rows_left = header->height - y;
  const std::uint64_t rows = room / row_size < rows_left ? room / row_size : rows_left;
  std::uint64_t end = rows_start + rows * row_size;
  if (rows == rows_left) end += room - rows * row_size;
  return capped(end);
}
