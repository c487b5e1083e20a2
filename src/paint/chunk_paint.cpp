/*
 * Walks one chunk of a texture's file with for_each_pixel_run, using a small painter as its
 * visitor. Pixel runs go to the kernels, which write the three maps and note cells and classes if
 * asked; other bytes are copied to each map. With a sink, runs are cut into slices, and each slice
 * is handed to the views right after it is painted.
 */
#include "paint/chunk_paint.h"

#include <cstring>

#include "paint/kernels.h"

namespace {

// The traversal's step for a chunk: pixel runs painted, everything else
// copied. Offsets are the file's; `begin` is the chunk's first.
struct ChunkPainter {
  const PaintTable* paint_table;
  const std::uint8_t* texture;
  std::uint8_t* const* maps;
  std::uint64_t begin;
  std::uint32_t bytes_per_pixel;
  const CellSink* sink;

  void frame(std::uint64_t offset, std::uint64_t length) {
    if (maps == nullptr) return;  // a preview: no map is made
    const std::size_t at = static_cast<std::size_t>(offset - begin);
    for (int map = 0; map < map_count; ++map) {
      std::memcpy(maps[map] + at, texture + at, static_cast<std::size_t>(length));
    }
  }

  void paint(std::size_t at, std::uint32_t count, std::uint32_t* cells, std::uint8_t* classes) {
    if (maps == nullptr) {
      // In a preview without room for cells there is nothing to work out: the views read the
      // pixels straight from the texture.
      if (cells != nullptr)
        classify_pixels(paint_table, texture + at, count, bytes_per_pixel, cells, classes);
      return;
    }
    std::uint8_t* const at_maps[map_count] = {maps[0] + at, maps[1] + at, maps[2] + at};
    if (bytes_per_pixel == 4) {
      paint_pixels_32(paint_table, texture + at, count, at_maps, cells, classes);
    } else {
      paint_pixels_24(paint_table, texture + at, count, at_maps, cells, classes);
    }
  }

  void pixels(std::uint64_t offset, std::uint32_t count, std::uint32_t y, std::uint32_t x) {
    const std::size_t at = static_cast<std::size_t>(offset - begin);
    if (sink == nullptr) {
      paint(at, count, nullptr, nullptr);
      return;
    }
    // A run of 10000 pixels goes out as slices of 4096, 4096 and 1808.
    for (std::uint32_t done = 0; done < count;) {
      const std::uint32_t slice = count - done < cells_per_slice ? count - done : cells_per_slice;
      // Each slice overwrites the same `cells` and `classes`, so `take` must be done with them,
      // and with the record on this stack, when it returns.
      paint(at + std::size_t{done} * bytes_per_pixel, slice, sink->cells, sink->classes);
      const PixelRun run{y,
                         x + done,
                         slice,
                         sink->cells,
                         sink->classes,
                         texture + at + std::size_t{done} * bytes_per_pixel,
                         bytes_per_pixel};
      sink->take(sink->views, &run);
      done += slice;
    }
  }
};

}  // namespace

void paint_file_chunk(const PaintTable* paint_table, const BitmapHeader* header,
                      std::uint64_t begin, std::uint64_t end, const std::uint8_t* texture,
                      std::uint8_t* const maps[map_count], const CellSink* sink) {
  // Bits become the byte step between pixels: 24 gives 3, 32 gives 4.
  ChunkPainter painter{paint_table, texture, maps, begin, header->bits_per_pixel / 8, sink};
  for_each_pixel_run(header, begin, end, painter);
}
