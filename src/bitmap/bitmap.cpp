#include "bitmap/bitmap.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bitmap/rows.h"
#include "platform/platform.h"

namespace {

// The steps of the traversal: whole rows at a time.
struct decode_channel {
  template <std::uint32_t BytesPerPixel>
  static void row(const std::uint8_t* file, std::uint8_t* pixels, std::uint32_t count) {
    if (BytesPerPixel == 4) {
      swap_row_32(file, pixels, count);
    } else {
      decode_row_24(file, pixels, count);
    }
  }
};

struct encode_channel {
  template <std::uint32_t BytesPerPixel>
  static void row(std::uint8_t* file, const std::uint8_t* pixels, std::uint32_t count) {
    if (BytesPerPixel == 4) {
      swap_row_32(pixels, file, count);
    } else {
      encode_row_24(file, pixels, count);
    }
  }
};

// malloc(0) may return null; an empty buffer is not a failed allocation.
std::uint8_t* allocate_bytes(std::size_t count) {
  return static_cast<std::uint8_t*>(std::malloc(count == 0 ? 1 : count));
}

[[noreturn]] void fail_loading(Bitmap* bitmap, const char* message) {
  free_bitmap(bitmap);
  fatal_error(message);
}

// The length of the open file; the file is closed and the process ended on a
// length that cannot be measured or that `file_size` cannot hold.
std::uint32_t file_length(std::FILE* file, Bitmap* bitmap) {
  std::uint64_t length = 0;
  if (!measure_file_length(file, &length)) {
    std::fclose(file);
    fail_loading(bitmap, "The length of the file could not be measured");
  }
  if (length > UINT32_MAX) {
    std::fclose(file);
    fail_loading(bitmap, "The file is too large: bitmaps of 4 GiB or more are not supported");
  }
  return static_cast<std::uint32_t>(length);
}

std::uint8_t* read_whole_file(std::FILE* file, std::uint32_t size, Bitmap* bitmap) {
  std::uint8_t* bytes = allocate_bytes(size);
  if (bytes == nullptr) {
    std::fclose(file);
    fail_loading(bitmap, "Out of memory");
  }
  bitmap->file_bytes = bytes;
  if (std::fread(bytes, 1, size, file) != size) {
    std::fclose(file);
    fail_loading(bitmap, "There was a problem reading the file");
  }
  return bytes;
}

}  // namespace

void fatal_error(const char* message) {
  std::fflush(stdout);
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
  std::exit(1);
}

std::uint32_t read_le(int count, std::uint32_t offset, const std::uint8_t* bytes) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = value * 256 + bytes[static_cast<std::size_t>(offset) + i];
  }
  return value;
}

const char* check_bitmap_header(const std::uint8_t* bytes, std::uint32_t size,
                                BitmapHeader* header) {
  if (size < 2 || bytes[0] != 'B' || bytes[1] != 'M') return "Invalid file type";
  // The last header field read ends at byte 30.
  if (size < 30) return "The file is too short to hold a bitmap header";
  header->file_size = size;
  header->pixel_offset = read_le(4, 10, bytes);
  header->width = read_le(4, 18, bytes);
  header->height = read_le(4, 22, bytes);
  header->bits_per_pixel = read_le(2, 28, bytes);
  if (header->bits_per_pixel != 24 && header->bits_per_pixel != 32) return "Invalid file depth";

  const std::uint64_t width = header->width;
  const std::uint64_t height = header->height;
  if (width > INT32_MAX || height > INT32_MAX) {
    return "Negative width or height: top-down bitmaps are not supported";
  }
  if (width * height * 4 > UINT32_MAX || header->bits_per_pixel * width > UINT32_MAX) {
    return "The image is too large: its pixel buffer would exceed 4 GiB";
  }
  if (width != 0 && height != 0) {
    // Decoding reads up to the last pixel byte of the last row; that row's
    // padding may be missing.
    const std::uint64_t bytes_per_pixel = header->bits_per_pixel / 8;
    const std::uint64_t end =
        header->pixel_offset + (height - 1) * header_row_size(header) + width * bytes_per_pixel;
    if (end > size) return "The file is truncated: its pixels run past the end of the file";
  }
  return nullptr;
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

const char* decode_bitmap(Bitmap* bitmap) {
  bitmap->pixels = nullptr;
  BitmapHeader header;
  if (const char* problem = check_bitmap_header(bitmap->file_bytes, bitmap->file_size, &header)) {
    return problem;
  }
  bitmap->pixel_offset = header.pixel_offset;
  bitmap->width = header.width;
  bitmap->height = header.height;
  bitmap->bits_per_pixel = header.bits_per_pixel;
  bitmap->pixels = allocate_bytes(std::size_t{header.width} * header.height * 4);
  if (bitmap->pixels == nullptr) return "Out of memory";
  for_each_channel<decode_channel>(bitmap);
  return nullptr;
}

Bitmap* load_bitmap(const char* path) {
  const char* reason = nullptr;
  std::FILE* file = open_for_reading(path, &reason);
  if (file == nullptr) {
    const std::string message = std::string("Error opening file: ") + reason;
    fatal_error(message.c_str());
  }
  Bitmap* bitmap = static_cast<Bitmap*>(std::calloc(1, sizeof(Bitmap)));
  if (bitmap == nullptr) {
    std::fclose(file);
    fatal_error("Out of memory");
  }
  bitmap->file_size = file_length(file, bitmap);
  read_whole_file(file, bitmap->file_size, bitmap);
  std::fclose(file);
  if (const char* problem = decode_bitmap(bitmap)) fail_loading(bitmap, problem);
  return bitmap;
}

void free_bitmap(Bitmap* bitmap) {
  if (bitmap == nullptr) return;
  std::free(bitmap->pixels);
  std::free(bitmap->file_bytes);
  std::free(bitmap);
}

namespace {

// A record with the header values of `source` and buffers of its sizes,
// their contents not yet set.
Bitmap* allocate_like(const Bitmap* source) {
  Bitmap* copy = static_cast<Bitmap*>(std::calloc(1, sizeof(Bitmap)));
  if (copy == nullptr) fatal_error("Out of memory");
  copy->file_size = source->file_size;
  copy->pixel_offset = source->pixel_offset;
  copy->width = source->width;
  copy->height = source->height;
  copy->bits_per_pixel = source->bits_per_pixel;
  copy->file_bytes = allocate_bytes(source->file_size);
  copy->pixels = allocate_bytes(std::size_t{source->width} * source->height * 4);
  if (copy->file_bytes == nullptr || copy->pixels == nullptr) {
    free_bitmap(copy);
    fatal_error("Out of memory");
  }
  return copy;
}

}  // namespace

Bitmap* clone_bitmap(const Bitmap* source) {
  Bitmap* copy = allocate_like(source);
  std::memcpy(copy->file_bytes, source->file_bytes, source->file_size);
  std::memcpy(copy->pixels, source->pixels, std::size_t{source->width} * source->height * 4);
  return copy;
}

Bitmap* clone_bitmap_frame(const Bitmap* source) {
  Bitmap* copy = allocate_like(source);
  // The gaps between the pixel bytes of consecutive rows: the header before
  // the first, each row's padding, and what follows the last.
  std::size_t gap_start = 0;
  if (source->width != 0 && source->height != 0) {
    const std::size_t pixel_bytes = std::size_t{source->width} * (source->bits_per_pixel / 8);
    const std::size_t row_size = bitmap_row_size(source);
    std::size_t row = source->pixel_offset;
    for (std::uint32_t y = 0; y < source->height; ++y, row += row_size) {
      std::memcpy(copy->file_bytes + gap_start, source->file_bytes + gap_start, row - gap_start);
      gap_start = row + pixel_bytes;
    }
  }
  std::memcpy(copy->file_bytes + gap_start, source->file_bytes + gap_start,
              source->file_size - gap_start);
  return copy;
}

void encode_bitmap(Bitmap* bitmap) { for_each_channel<encode_channel>(bitmap); }

namespace {

[[noreturn]] void fail_writing(const char* path, const char* reason) {
  const std::string message = std::string("Error writing file ") + path + ": " + reason;
  fatal_error(message.c_str());
}

}  // namespace

void write_bitmap(Bitmap* bitmap, const char* path) {
  encode_bitmap(bitmap);
  PartialFiles partials;
  const std::string partial = std::string(path) + ".partial";
  int slot = 0;
  const int file = create_partial(&partials, partial.c_str(), &slot);
  if (file < 0) fail_writing(path, std::strerror(errno));
  const bool written = write_exactly(file, bitmap->file_bytes, bitmap->file_size);
  const int error = errno;
  if (!close_descriptor(file) || !written) {
    discard_partial(&partials, slot);
    fail_writing(path, std::strerror(written ? errno : error));
  }
  std::string reason;
  if (!commit_partial(&partials, slot, path, &reason, false)) fail_writing(path, reason.c_str());
}
