/*
 * Makes the three map files of a texture in memory by whole-image passes: the bytes are decoded
 * into a record, the record is cloned once per map, and the clones are painted and encoded back
 * into their own file bytes. Encoding writes stored pixel bytes alone, so a map's header, padding
 * and trailing bytes are those its clone took from the texture. A failed allocation in this code
 * aborts the process, while bytes that cannot be decoded are reported to the caller.
 */
#include "reference/reference.h"

#include <cstdlib>
#include <cstring>

namespace {

// The painting table: b forest map, s forest map, thermal map.
struct Painted {
  std::uint8_t colour[3][3];
};

// A class not tested for here falls through to the last row: black in both forest maps and grey
// 178 in the thermal one.
Painted painted_for(std::int32_t colour_class) {
  if (colour_class == class_b) return {{{0, 255, 0}, {0, 0, 0}, {64, 64, 64}}};
  if (colour_class == class_s) return {{{0, 0, 0}, {0, 128, 0}, {102, 102, 102}}};
  if (colour_class == class_w) return {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
  return {{{0, 0, 0}, {0, 0, 0}, {178, 178, 178}}};
}

void encode_channel(Bitmap* bitmap, std::uint32_t pixel_index, std::uint32_t byte_offset,
                    std::uint32_t channel) {
  // Channel 0, the stored blue byte, is taken from byte 2 of the buffer's pixel.
  bitmap->file_bytes[byte_offset + channel] =
      bitmap->pixels[4 * std::size_t{pixel_index} + buffer_byte_of_channel[channel]];
}

std::uint8_t* copy_of(const std::uint8_t* bytes, std::size_t count) {
  std::uint8_t* copy = static_cast<std::uint8_t*>(std::malloc(count == 0 ? 1 : count));
  if (copy == nullptr) std::abort();
  // An empty vector's data() may be null, which memcpy must not be given even for a count of 0.
  if (count != 0) std::memcpy(copy, bytes, count);
  return copy;
}

}  // namespace

Bitmap* clone_bitmap(const Bitmap* source) {
  Bitmap* copy = static_cast<Bitmap*>(std::calloc(1, sizeof(Bitmap)));
  if (copy == nullptr) std::abort();
  copy->file_size = source->file_size;
  copy->pixel_offset = source->pixel_offset;
  copy->width = source->width;
  copy->height = source->height;
  copy->bits_per_pixel = source->bits_per_pixel;
  copy->file_bytes = copy_of(source->file_bytes, source->file_size);
  // The buffer has four bytes per pixel even where the file stores three.
  copy->pixels = copy_of(source->pixels, std::size_t{source->width} * source->height * 4);
  return copy;
}

void set_pixel(Bitmap* bitmap, std::int32_t x, std::int32_t y, std::uint8_t red, std::uint8_t green,
               std::uint8_t blue) {
  std::uint8_t* pixel = bitmap->pixels + 4 * (static_cast<std::size_t>(y) * bitmap->width +
                                              static_cast<std::size_t>(x));
  pixel[0] = red;
  pixel[1] = green;
  pixel[2] = blue;
}

void encode_bitmap(Bitmap* bitmap) { for_each_channel(bitmap, encode_channel); }

void paint_maps(const ClassTable* class_table, const Bitmap* texture, Bitmap* b_map, Bitmap* s_map,
                Bitmap* thermal_map) {
  Bitmap* const maps[3] = {b_map, s_map, thermal_map};
  const std::int32_t width = static_cast<std::int32_t>(bitmap_width(texture));
  const std::int32_t height = static_cast<std::int32_t>(bitmap_height(texture));
  for (std::int32_t x = 0; x < width; ++x) {
    for (std::int32_t y = 0; y < height; ++y) {
      std::uint8_t red, green, blue;
      get_pixel(texture, x, y, &red, &green, &blue);
      // The class is looked up in the texture, which is not painted, so earlier writes cannot
      // change it.
      const Painted painted = painted_for(class_of(class_table, red, green, blue));
      for (int map = 0; map < 3; ++map) {
        set_pixel(maps[map], x, y, painted.colour[map][0], painted.colour[map][1],
                  painted.colour[map][2]);
      }
    }
  }
}

Bitmap* decode_bytes(const std::vector<std::uint8_t>& bytes) {
  Bitmap* bitmap = static_cast<Bitmap*>(std::calloc(1, sizeof(Bitmap)));
  if (bitmap == nullptr) std::abort();
  bitmap->file_size = static_cast<std::uint32_t>(bytes.size());
  bitmap->file_bytes = copy_of(bytes.data(), bytes.size());
  // A failed decode leaves `pixels` null, so free_bitmap can release the half-built record.
  if (decode_bitmap(bitmap).failed) {
    free_bitmap(bitmap);
    return nullptr;
  }
  return bitmap;
}

bool reference_maps(const ClassTable* class_table, const std::vector<std::uint8_t>& bytes,
                    std::vector<std::uint8_t> (&maps)[3]) {
  Bitmap* texture = decode_bytes(bytes);
  if (texture == nullptr) return false;
  Bitmap* copies[3] = {clone_bitmap(texture), clone_bitmap(texture), clone_bitmap(texture)};
  paint_maps(class_table, texture, copies[0], copies[1], copies[2]);
  for (int map = 0; map < 3; ++map) {
    encode_bitmap(copies[map]);
    maps[map].assign(copies[map]->file_bytes, copies[map]->file_bytes + copies[map]->file_size);
    free_bitmap(copies[map]);
  }
  free_bitmap(texture);
  return true;
}
