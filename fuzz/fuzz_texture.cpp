// Feeds arbitrary bytes through everything a texture tile goes through: the
// checks and decoding of loading, classification, and the tool's own path,
// which makes the maps chunk by chunk straight from the file bytes. Besides
// surviving every input, an unedited copy must encode back to exactly the
// input bytes, the chunked maps must equal, byte for byte, the maps that the
// plain reference makes, and the views' seam must see every pixel once.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chunked_maps.h"
#include "reference/reference.h"

namespace {

// A few cells of each class, so that every row of painting is taken.
void fill_fuzz_table(ClassTable* table) {
  fill_class_table(table, 7);
  for (int level = 0; level < level_count; ++level) {
    table->cell[level][0][0] = class_b;
    table->cell[0][level][0] = class_s;
    table->cell[0][0][level] = class_w;
    table->cell[level][level][level] = class_f;
  }
}

struct SeenPixels {
  std::uint64_t count;
};

void count_pixels(void* views, const PixelRun* run) {
  static_cast<SeenPixels*>(views)->count += run->count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > UINT32_MAX) return 0;
  const std::vector<std::uint8_t> bytes(data, data + size);
  Bitmap* texture = decode_bytes(bytes);
  if (texture == nullptr) return 0;

  Bitmap* unedited = clone_bitmap(texture);
  encode_bitmap(unedited);
  if (std::memcmp(unedited->file_bytes, data, size) != 0) std::abort();
  free_bitmap(unedited);

  ClassTable* table = new ClassTable;
  fill_fuzz_table(table);
  PaintTable* paint_table = new PaintTable;
  build_paint_table(table, paint_table);
  std::vector<std::uint8_t> expected[3];
  if (!reference_maps(table, bytes, expected)) std::abort();

  // The chunk size comes from the input too, down to a single pixel.
  const std::uint32_t limit = size == 0 ? 4 : 4 + data[size - 1] % 61;
  std::vector<std::uint8_t> chunked[3];
  bool chunks_ok = false;
  std::vector<std::uint32_t> cells(cells_per_slice);
  SeenPixels seen{0};
  std::vector<std::uint8_t> classes(cells_per_slice);
  const CellSink sink{cells.data(), classes.data(), &seen, count_pixels};
  if (!chunked_maps(paint_table, data, static_cast<std::uint32_t>(size), limit, chunked, &chunks_ok,
                    size % 2 == 0 ? &sink : nullptr) ||
      !chunks_ok) {
    std::abort();
  }
  for (int i = 0; i < 3; ++i) {
    if (chunked[i] != expected[i]) std::abort();
  }
  if (size % 2 == 0 && seen.count != std::uint64_t{texture->width} * texture->height) {
    std::abort();
  }

  fill_class_table(table, 0);
  claim_sample_colours(table, texture, class_w);
  delete table;
  delete paint_table;
  free_bitmap(texture);
  return 0;
}
