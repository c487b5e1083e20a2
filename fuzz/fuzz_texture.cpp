// Feeds arbitrary bytes through everything a texture tile goes through: the
// checks and decoding of loading, classification, cloning, painting and
// encoding, and the tool's own path, which makes the maps chunk by chunk
// straight from the file bytes. Besides surviving every input, an unedited
// copy must encode back to exactly the input bytes, and the chunked maps
// must equal, byte for byte, the maps that the record functions make.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bitmap/bitmap.h"
#include "chunked_maps.h"
#include "run/class_table.h"
#include "run/tile_run.h"

namespace {

const PaintTable* fuzz_paint_table() {
  static PaintTable* table = [] {
    ClassTable* built = new ClassTable;
    fill_class_table(built, 7);
    // A few cells of each class, so that every row of painting is taken.
    for (int level = 0; level < level_count; ++level) {
      built->cell[level][0][0] = class_b;
      built->cell[0][level][0] = class_s;
      built->cell[0][0][level] = class_w;
      built->cell[level][level][level] = class_f;
    }
    auto* paint_table = new PaintTable;
    build_paint_table(built, paint_table);
    delete built;
    return paint_table;
  }();
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > UINT32_MAX) return 0;
  Bitmap* texture = static_cast<Bitmap*>(std::calloc(1, sizeof(Bitmap)));
  texture->file_size = static_cast<std::uint32_t>(size);
  texture->file_bytes = static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
  if (size != 0) std::memcpy(texture->file_bytes, data, size);
  if (decode_bitmap(texture) != nullptr) {
    free_bitmap(texture);
    return 0;
  }

  Bitmap* unedited = clone_bitmap(texture);
  encode_bitmap(unedited);
  if (std::memcmp(unedited->file_bytes, data, size) != 0) std::abort();
  free_bitmap(unedited);

  // Maps made as the tile run makes them must come out exactly as maps made
  // from full copies.
  Bitmap* b_map = clone_bitmap_frame(texture);
  Bitmap* s_map = clone_bitmap_frame(texture);
  Bitmap* thermal_map = clone_bitmap_frame(texture);
  paint_maps(fuzz_paint_table(), texture, b_map, s_map, thermal_map);
  encode_bitmap(b_map);
  encode_bitmap(s_map);
  encode_bitmap(thermal_map);
  Bitmap* full[3] = {clone_bitmap(texture), clone_bitmap(texture), clone_bitmap(texture)};
  paint_maps(fuzz_paint_table(), texture, full[0], full[1], full[2]);
  const Bitmap* maps[3] = {b_map, s_map, thermal_map};
  // The chunk size comes from the input too, down to a single pixel.
  const std::uint32_t limit = size == 0 ? 4 : 4 + data[size - 1] % 61;
  std::vector<std::uint8_t> chunked[3];
  bool chunks_ok = false;
  if (!chunked_maps(fuzz_paint_table(), data, static_cast<std::uint32_t>(size), limit, chunked,
                    &chunks_ok) ||
      !chunks_ok) {
    std::abort();
  }
  for (int i = 0; i < 3; ++i) {
    encode_bitmap(full[i]);
    if (std::memcmp(full[i]->file_bytes, maps[i]->file_bytes, size) != 0) std::abort();
    if (chunked[i].size() != size ||
        std::memcmp(chunked[i].data(), maps[i]->file_bytes, size) != 0) {
      std::abort();
    }
    free_bitmap(full[i]);
  }

  ClassTable* claimed = new ClassTable;
  fill_class_table(claimed, 0);
  claim_sample_colours(claimed, texture, class_w);
  delete claimed;

  free_bitmap(texture);
  free_bitmap(b_map);
  free_bitmap(s_map);
  free_bitmap(thermal_map);
  return 0;
}
