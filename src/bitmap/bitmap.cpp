/*
 * Loads a BMP file into a record in two stages: the whole file is read into memory, then
 * decode_bitmap checks the header and expands the pixels from those bytes. The second stage needs
 * only `file_bytes` and `file_size`, so it also serves callers that already hold the bytes. A
 * status carries the first failure past the remaining steps to a single cleanup.
 */
#include "bitmap/bitmap.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "bitmap/read_errors.h"
#include "platform/files.h"

namespace {

// malloc(0) may return null; an empty buffer is not a failed allocation.
std::uint8_t* allocate_bytes(std::size_t count) {
  return static_cast<std::uint8_t*>(std::malloc(count == 0 ? 1 : count));
}

// At 24 bits the buffer's fourth byte of a pixel carries no value; it is
// set to 0 so that a record never holds bytes nobody wrote.
void decode_channel(Bitmap* bitmap, std::uint32_t pixel_index, std::uint32_t byte_offset,
                    std::uint32_t channel) {
  std::uint8_t* pixel = bitmap->pixels + 4 * std::size_t{pixel_index};
  pixel[buffer_byte_of_channel[channel]] = bitmap->file_bytes[byte_offset + channel];
  if (channel == 2 && bitmap->bits_per_pixel == 24) pixel[3] = 0;
}

// The length of the open file, which `file_size` must be able to hold.
Status file_length(int file, std::uint32_t* size) {
  std::uint64_t length = 0;
  if (!descriptor_size(file, &length)) return failure(error_file_length);
  // Checked before narrowing: a file of 4 GiB and 10 bytes would otherwise be taken for one of 10
  // bytes.
  if (length > UINT32_MAX) return failure(error_file_too_large);
  *size = static_cast<std::uint32_t>(length);
  return success();
}

Status read_whole_file(int file, Bitmap* bitmap) {
  bitmap->file_bytes = allocate_bytes(bitmap->file_size);
  if (bitmap->file_bytes == nullptr) return failure(error_out_of_memory);
  if (!read_exactly(file, bitmap->file_bytes, bitmap->file_size)) {
    return failure(error_reading_file);
  }
  return success();
}

}  // namespace

Status decode_bitmap(Bitmap* bitmap) {
  // Cleared before the checks so that an early return leaves no stale pointer; a buffer already
  // held here is not freed.
  bitmap->pixels = nullptr;
  BitmapHeader header;
  // The traversal below has no bounds checks: it relies on this call having proved that the last
  // pixel byte lies within the file.
  Status status = check_bitmap_header(bitmap->file_bytes, bitmap->file_size, &header);
  if (status.failed) return status;
  bitmap->pixel_offset = header.pixel_offset;
  bitmap->width = header.width;
  bitmap->height = header.height;
  bitmap->bits_per_pixel = header.bits_per_pixel;
  bitmap->pixels = allocate_bytes(std::size_t{header.width} * header.height * 4);
  if (bitmap->pixels == nullptr) return failure(error_out_of_memory);
  for_each_channel(bitmap, decode_channel);
  return success();
}

Status load_bitmap(const char* path, Bitmap** loaded) {
  *loaded = nullptr;
  const char* reason = nullptr;
  const int file = open_regular_file(path, &reason);
  if (file < 0) return failure(std::string(error_opening_file) + reason);
  // Zeroed memory makes both buffer pointers null, so free_bitmap works whichever later step
  // fails.
  Bitmap* bitmap = static_cast<Bitmap*>(std::calloc(1, sizeof(Bitmap)));
  Status status = bitmap == nullptr ? failure(error_out_of_memory) : success();
  if (!status.failed) status = file_length(file, &bitmap->file_size);
  if (!status.failed) status = read_whole_file(file, bitmap);
  close_descriptor(file);
  if (!status.failed) status = decode_bitmap(bitmap);
  if (status.failed) {
    free_bitmap(bitmap);
    return status;
  }
  *loaded = bitmap;
  return success();
}

void free_bitmap(Bitmap* bitmap) {
  // load_bitmap passes null when the record itself could not be allocated.
  if (bitmap == nullptr) return;
  std::free(bitmap->pixels);
  std::free(bitmap->file_bytes);
  std::free(bitmap);
}
