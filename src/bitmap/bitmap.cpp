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

// Buffers that free_bitmap released, kept for the next records. A tile run
// allocates the same large buffers for every tile (its tiles are mostly of
// one size), and fresh pages from the system cost a fault and a clearing
// each; the pool holds at most one tile's worth, so memory does not grow with
// the number of tiles.
struct PooledBuffer {
  std::uint8_t* bytes;
  std::size_t size;
};
constexpr int pool_capacity = 8;
PooledBuffer pool[pool_capacity];
int pool_count = 0;

// malloc(0) may return null; an empty buffer is not a failed allocation.
std::uint8_t* allocate_bytes(std::size_t count) {
  for (int i = 0; i < pool_count; ++i) {
    if (pool[i].size == count) {
      std::uint8_t* bytes = pool[i].bytes;
      pool[i] = pool[--pool_count];
      return bytes;
    }
  }
  return static_cast<std::uint8_t*>(std::malloc(count == 0 ? 1 : count));
}

// `bytes` was allocated with `count` bytes (or is null).
void release_bytes(std::uint8_t* bytes, std::size_t count) {
  if (bytes == nullptr) return;
  if (pool_count == pool_capacity) {
    // The oldest goes: it is the least likely to fit the next tile.
    std::free(pool[0].bytes);
    for (int i = 1; i < pool_count; ++i) pool[i - 1] = pool[i];
    --pool_count;
  }
  pool[pool_count++] = {bytes, count};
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

const char* decode_bitmap(Bitmap* bitmap) {
  const std::uint8_t* bytes = bitmap->file_bytes;
  const std::uint32_t size = bitmap->file_size;
  bitmap->pixels = nullptr;
  if (size < 2 || bytes[0] != 'B' || bytes[1] != 'M') return "Invalid file type";
  // The last header field read ends at byte 30.
  if (size < 30) return "The file is too short to hold a bitmap header";
  bitmap->pixel_offset = read_le(4, 10, bytes);
  bitmap->width = read_le(4, 18, bytes);
  bitmap->height = read_le(4, 22, bytes);
  bitmap->bits_per_pixel = read_le(2, 28, bytes);
  if (bitmap->bits_per_pixel != 24 && bitmap->bits_per_pixel != 32) return "Invalid file depth";

  const std::uint64_t width = bitmap->width;
  const std::uint64_t height = bitmap->height;
  if (width > INT32_MAX || height > INT32_MAX) {
    return "Negative width or height: top-down bitmaps are not supported";
  }
  if (width * height * 4 > UINT32_MAX || bitmap->bits_per_pixel * width > UINT32_MAX) {
    return "The image is too large: its pixel buffer would exceed 4 GiB";
  }
  if (width != 0 && height != 0) {
    // Decoding reads up to the last pixel byte of the last row; that row's
    // padding may be missing.
    const std::uint64_t bytes_per_pixel = bitmap->bits_per_pixel / 8;
    const std::uint64_t end =
        bitmap->pixel_offset + (height - 1) * bitmap_row_size(bitmap) + width * bytes_per_pixel;
    if (end > size) return "The file is truncated: its pixels run past the end of the file";
  }

  bitmap->pixels = allocate_bytes(static_cast<std::size_t>(width * height * 4));
  if (bitmap->pixels == nullptr) return "Out of memory";
  for_each_channel<decode_channel>(bitmap);
  return nullptr;
}

Bitmap* load_bitmap(const char* path) {
  std::FILE* file = open_for_reading(path);
  if (file == nullptr) {
    const std::string message = std::string("Error opening file: ") + std::strerror(errno);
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
  release_bytes(bitmap->pixels, std::size_t{bitmap->width} * bitmap->height * 4);
  release_bytes(bitmap->file_bytes, bitmap->file_size);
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
  static std::string partial;  // reused: no allocation per map
  partial.assign(path).append(".partial");
  std::FILE* file = create_new_file(partial.c_str());
  if (file == nullptr) fail_writing(path, std::strerror(errno));
  errno = 0;
  const bool written =
      std::fwrite(bitmap->file_bytes, 1, bitmap->file_size, file) == bitmap->file_size &&
      std::fflush(file) == 0;
  // A failed write leaves errno to tell why; a full disk may only show at
  // the close, when the last buffer goes out.
  int error = errno;
  const bool closed = std::fclose(file) == 0;
  if (written && !closed) error = errno;
  if (!written || !closed) {
    discard_file(partial.c_str());
    fail_writing(path, error != 0 ? std::strerror(error) : "the data could not be written");
  }
  std::string reason;
  // A rename that replaces a file makes ext4 push the new file's data to
  // disk at once, which costs more than all else a map takes; with the old
  // map gone first the rename replaces nothing. The path never holds a
  // partial map either way.
  discard_file(path);
  if (!replace_file(partial.c_str(), path, &reason)) {
    discard_file(partial.c_str());
    fail_writing(path, reason.c_str());
  }
}
