/*
 * Classifies runs of pixels and paints them into the three maps, using vector kernels where the
 * paint table selects them. Such a kernel returns how many pixels it finished, and the portable
 * loops carry on from there, or from 0 where none ran. Painting packs the rows of four pixels into
 * one number and copies their ready-made colours from a table per map; up to three leftover pixels
 * go singly. The cell and class of each pixel are stored on the way if the caller gave room for
 * them.
 */
#include "paint/kernels.h"

#include <cstring>

#include "paint/kernels_x86.h"
#include "paint/simd.h"

namespace {

// Where the views asked for them, what painting found of each pixel.
struct Observed {
  std::uint32_t* cells;
  std::uint8_t* classes;
};

inline Observed observed_at(std::uint32_t* cells, std::uint8_t* classes, std::uint32_t x) {
  // `cells` alone decides for both pointers, so they must be given or left out together.
  return cells != nullptr ? Observed{cells + x, classes + x} : Observed{nullptr, nullptr};
}

inline unsigned row_of_file_pixel(const PaintTable* paint_table, const std::uint8_t* p,
                                  Observed observed, int i) {
  const unsigned cell = cell_of_file_pixel(paint_table, p);
  const std::uint8_t byte = paint_table->cell_class[cell];
  if (observed.cells != nullptr) {
    observed.cells[i] = cell;
    observed.classes[i] = byte;
  }
  return paint_row_of(byte);
}

}  // namespace

// Unlike the painting functions, this one stores without a null check, so both outputs must have
// room for `count` entries.
void classify_pixels(const PaintTable* paint_table, const std::uint8_t* texture,
                     std::uint32_t count, std::uint32_t step, std::uint32_t* cells,
                     std::uint8_t* classes) {
  std::uint32_t i = 0;
#ifdef TILEMAPS_X86_SIMD
  if (paint_table->kernels == kernels_avx2) {
    i = classify_avx2(paint_table, texture, count, step, cells, classes);
    // `i` already counts the finished pixels, but the loop below reads through `texture`, which
    // has to be moved on to match.
    texture += std::size_t{i} * step;
  }
#endif
  for (; i < count; ++i, texture += step) {
    const unsigned cell = cell_of_file_pixel(paint_table, texture);
    cells[i] = cell;
    classes[i] = paint_table->cell_class[cell];
  }
}

namespace {

// The painting rows of four pixels `step` bytes apart, two bits each, pixel
// 0 lowest.
inline unsigned quad_of_file_pixels(const PaintTable* paint_table, const std::uint8_t* p,
                                    std::size_t step, Observed observed) {
  unsigned quad = 0;
  for (int i = 0; i < 4; ++i) {
    // Rows 1, 0, 2, 3 give 1 + 0 + 32 + 192 = 225. A row above 3 would spill into its neighbour's
    // bits.
    quad |= row_of_file_pixel(paint_table, p + i * step, observed, i) << (2 * i);
  }
  return quad;
}

}  // namespace

void paint_pixels_24(const PaintTable* paint_table, const std::uint8_t* texture,
                     std::uint32_t count, std::uint8_t* const maps[map_count], std::uint32_t* cells,
                     std::uint8_t* classes) {
  std::uint32_t x = 0;
#ifdef TILEMAPS_X86_SIMD
  if (paint_table->kernels == kernels_avx2) {
    x = paint_24_avx2(paint_table, texture, count, maps, cells, classes);
  } else if (paint_table->kernels == kernels_sse) {
    x = paint_24_ssse3(paint_table, texture, count, maps, cells, classes);
  }
#endif
  for (; x + 4 <= count; x += 4) {
    // Widened before multiplying, since three times a 32-bit pixel index can exceed 32 bits.
    const std::size_t at = 3 * std::size_t{x};
    const unsigned quad =
        quad_of_file_pixels(paint_table, texture + at, 3, observed_at(cells, classes, x));
    for (int map = 0; map < map_count; ++map) {
      // Exactly four pixels of 3 bytes, so this loop writes nothing past the run.
      std::memcpy(maps[map] + at, paint_table->quad_24[map][quad], 12);
    }
  }
  for (; x < count; ++x) {
    const std::size_t at = 3 * std::size_t{x};
    const unsigned row =
        row_of_file_pixel(paint_table, texture + at, observed_at(cells, classes, x), 0);
    for (int map = 0; map < map_count; ++map) {
      // A single row serves as a quad whose other three pixels have row 0; its pixel is the
      // lowest, so its colour is the entry's first 3 bytes.
      std::memcpy(maps[map] + at, paint_table->quad_24[map][row], 3);
    }
  }
}

void paint_pixels_32(const PaintTable* paint_table, const std::uint8_t* texture,
                     std::uint32_t count, std::uint8_t* const maps[map_count], std::uint32_t* cells,
                     std::uint8_t* classes) {
  std::uint32_t x = 0;
#ifdef TILEMAPS_X86_SIMD
  if (paint_table->kernels == kernels_avx2) {
    x = paint_32_avx2(paint_table, texture, count, maps, cells, classes);
  } else if (paint_table->kernels == kernels_sse) {
    x = paint_32_sse2(paint_table, texture, count, maps, cells, classes);
  }
#endif
  // Laid out as bytes and then copied into an integer, so that the mask picks each pixel's fourth
  // byte in either byte order.
  const std::uint8_t keep_bytes[8] = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
  std::uint64_t keep_mask;
  std::memcpy(&keep_mask, keep_bytes, 8);
  for (; x + 4 <= count; x += 4) {
    const std::size_t at = 4 * std::size_t{x};
    const unsigned quad =
        quad_of_file_pixels(paint_table, texture + at, 4, observed_at(cells, classes, x));
    std::uint64_t pixels[2];
    std::memcpy(pixels, texture + at, 16);
    for (int map = 0; map < map_count; ++map) {
      std::uint64_t colours[2];
      std::memcpy(colours, paint_table->quad_32[map][quad], 16);
      // The fourth bytes are merged in by OR, which keeps the texture's value only as long as the
      // table's own fourth bytes are 0.
      colours[0] |= pixels[0] & keep_mask;
      colours[1] |= pixels[1] & keep_mask;
      std::memcpy(maps[map] + at, colours, 16);
    }
  }
  for (; x < count; ++x) {
    const std::size_t at = 4 * std::size_t{x};
    const unsigned row =
        row_of_file_pixel(paint_table, texture + at, observed_at(cells, classes, x), 0);
    for (int map = 0; map < map_count; ++map) {
      // Only the 3 colour bytes come from the table; the fourth is taken from the texture, as in
      // the loop above.
      std::memcpy(maps[map] + at, paint_table->quad_32[map][row], 3);
      maps[map][at + 3] = texture[at + 3];
    }
  }
}
