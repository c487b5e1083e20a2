#include "paint/simd.h"

#ifdef TILEMAPS_X86_SIMD

#include <immintrin.h>

#include "paint/kernels_x86.h"

// Eight pixels at a time in 256-bit lanes: their cells in one register, the
// class bytes of all eight in one gather (four bytes read at each cell, of
// which the first is its class byte: the table is padded for it), and each
// map's colours picked by a byte shuffle from its four painted colours, held
// in both 128-bit halves, so that no per-map table is read.
#define TILEMAPS_AVX2 __attribute__((target("avx2")))

namespace {

// The cell indices of eight pixels whose blue, green and red are bytes 0 to
// 2 of each 32-bit lane, as in the SSE kernels: the levels in 16-bit lanes,
// then level × (1, 33, 1089) summed per pixel.
TILEMAPS_AVX2 inline __m256i cells_of_lanes(__m256i pixels) {
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i weights = _mm256_setr_epi16(
      1, level_count, level_count * level_count, 0, 1, level_count, level_count * level_count, 0, 1,
      level_count, level_count * level_count, 0, 1, level_count, level_count * level_count, 0);
  const __m256i low = _mm256_unpacklo_epi8(pixels, _mm256_setzero_si256());
  const __m256i high = _mm256_unpackhi_epi8(pixels, _mm256_setzero_si256());
  const __m256 a = _mm256_castsi256_ps(
      _mm256_madd_epi16(_mm256_srli_epi16(_mm256_add_epi16(low, one), 3), weights));
  const __m256 b = _mm256_castsi256_ps(
      _mm256_madd_epi16(_mm256_srli_epi16(_mm256_add_epi16(high, one), 3), weights));
  return _mm256_add_epi32(_mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                          _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Eight pixels of a 24-bit run, each spread into its own 32-bit lane. Reads
// 32 bytes: 8 past the group's 24.
TILEMAPS_AVX2 inline __m256i spread_24(const std::uint8_t* texture) {
  const __m256i halves = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                          1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texture));
  return _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(bytes, halves), spread);
}

// The class bytes of eight cells, each in the low byte of its lane (the
// three above it belong to the neighbouring cells).
TILEMAPS_AVX2 inline __m256i classes_of(const std::uint8_t* cell_class, __m256i cells) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(cell_class), cells, 1);
}

// The low bytes of eight lanes, as eight bytes in both halves.
TILEMAPS_AVX2 inline __m256i low_bytes(__m256i lanes) {
  const __m256i pack =
      _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12, -1,
                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(lanes, pack),
                                     _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4));
}

TILEMAPS_AVX2 inline void observe(std::uint32_t* cells, std::uint8_t* classes, __m256i cell_lanes,
                                  __m256i class_lanes) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(cells), cell_lanes);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(classes),
                   _mm256_castsi256_si128(low_bytes(class_lanes)));
}

// Each map's four painted colours as a file stores them, four bytes each
// (blue, green, red, 0), in both halves: the table of a byte shuffle whose
// index is row × 4 + byte.
struct MapColours {
  __m256i map[map_count];
};

TILEMAPS_AVX2 inline MapColours colours_of(const PaintTable* paint_table) {
  MapColours colours;
  for (int m = 0; m < map_count; ++m) {
    // quad_32 of rows 0, 1, 2, 3 for pixels 0 to 3: 3 << 6 | 2 << 4 | 1 << 2.
    colours.map[m] = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(paint_table->quad_32[m][0xE4])));
  }
  return colours;
}

}  // namespace

TILEMAPS_AVX2 std::uint32_t paint_24_avx2(const PaintTable* paint_table,
                                          const std::uint8_t* texture, std::uint32_t count,
                                          std::uint8_t* const maps[map_count], std::uint32_t* cells,
                                          std::uint8_t* classes) {
  const MapColours colours = colours_of(paint_table);
  // Output byte j of a group is byte j % 3 of pixel j / 3; the first half
  // takes pixels 0 to 5, the second 5 to 7 (and 8 bytes that the next
  // group overwrites).
  const __m256i pixel_of_byte = _mm256_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5,
                                                 5, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7);
  const __m256i byte_of_colour = _mm256_setr_epi8(0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1,
                                                  2, 0, 1, 2, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i rows = _mm256_set1_epi8(3);
  std::uint32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    const std::size_t at = 3 * std::size_t{x};
    const __m256i cell_lanes = cells_of_lanes(spread_24(texture + at));
    const __m256i class_lanes = classes_of(paint_table->cell_class, cell_lanes);
    if (cells != nullptr) observe(cells + x, classes + x, cell_lanes, class_lanes);
    const __m256i row_bytes =
        _mm256_and_si256(_mm256_shuffle_epi8(low_bytes(class_lanes), pixel_of_byte), rows);
    const __m256i index = _mm256_or_si256(_mm256_slli_epi32(row_bytes, 2), byte_of_colour);
    for (int m = 0; m < map_count; ++m) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(maps[m] + at),
                          _mm256_shuffle_epi8(colours.map[m], index));
    }
  }
  return x;
}

TILEMAPS_AVX2 std::uint32_t paint_32_avx2(const PaintTable* paint_table,
                                          const std::uint8_t* texture, std::uint32_t count,
                                          std::uint8_t* const maps[map_count], std::uint32_t* cells,
                                          std::uint8_t* classes) {
  const MapColours colours = colours_of(paint_table);
  // Byte j of a lane takes byte j of its row's colour, and the fourth byte
  // comes from the texture.
  const __m256i byte_of_colour = _mm256_set1_epi32(0x03020100);
  const __m256i kept = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i low_byte_everywhere =
      _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4, 4, 4,
                       8, 8, 8, 8, 12, 12, 12, 12);
  std::uint32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    const std::size_t at = 4 * std::size_t{x};
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texture + at));
    const __m256i cell_lanes = cells_of_lanes(pixels);
    const __m256i class_lanes = classes_of(paint_table->cell_class, cell_lanes);
    if (cells != nullptr) observe(cells + x, classes + x, cell_lanes, class_lanes);
    // The row, times four, in every byte of its lane.
    const __m256i row = _mm256_slli_epi32(_mm256_and_si256(class_lanes, _mm256_set1_epi32(3)), 2);
    const __m256i index =
        _mm256_or_si256(_mm256_shuffle_epi8(row, low_byte_everywhere), byte_of_colour);
    const __m256i alpha = _mm256_and_si256(pixels, kept);
    for (int m = 0; m < map_count; ++m) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(maps[m] + at),
                          _mm256_or_si256(_mm256_shuffle_epi8(colours.map[m], index), alpha));
    }
  }
  return x;
}

TILEMAPS_AVX2 std::uint32_t classify_avx2(const PaintTable* paint_table,
                                          const std::uint8_t* texture, std::uint32_t count,
                                          std::uint32_t step, std::uint32_t* cells,
                                          std::uint8_t* classes) {
  std::uint32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    const std::uint8_t* p = texture + std::size_t{x} * step;
    const __m256i pixels =
        step == 3 ? spread_24(p) : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i cell_lanes = cells_of_lanes(pixels);
    observe(cells + x, classes + x, cell_lanes, classes_of(paint_table->cell_class, cell_lanes));
  }
  return x;
}

#endif
