#include "paint/simd.h"

#ifdef TILEMAPS_X86_SIMD

#include <immintrin.h>

#include <cstring>

#include "paint/kernels_x86.h"

namespace {

// The cell indices of four pixels whose blue, green and red are bytes 0 to 2
// of each 32-bit lane: the levels in 16-bit lanes, then level × (1, 33,
// 1089) summed per pixel. SSE2 is part of x86-64 itself.
inline __m128i cells_of_lanes(__m128i pixels) {
  const __m128i one = _mm_set1_epi16(1);
  const __m128i weights = _mm_setr_epi16(1, level_count, level_count * level_count, 0, 1,
                                         level_count, level_count * level_count, 0);
  const __m128i first = _mm_unpacklo_epi8(pixels, _mm_setzero_si128());
  const __m128i second = _mm_unpackhi_epi8(pixels, _mm_setzero_si128());
  const __m128 a =
      _mm_castsi128_ps(_mm_madd_epi16(_mm_srli_epi16(_mm_add_epi16(first, one), 3), weights));
  const __m128 b =
      _mm_castsi128_ps(_mm_madd_epi16(_mm_srli_epi16(_mm_add_epi16(second, one), 3), weights));
  return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                       _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
}

// The painting rows of eight pixels, two bits each, pixel 0 lowest. Their
// cells land in `cells`, and, where the views asked for them, their class
// bytes in `classes`.
inline unsigned rows_of_eight(const std::uint8_t* cell_class, __m128i first, __m128i second,
                              std::uint32_t* cells, std::uint8_t* classes) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), cells_of_lanes(first));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 4), cells_of_lanes(second));
  unsigned eight = 0;
  std::uint64_t bytes = 0;
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t byte = cell_class[cells[i]];
    eight |= paint_row_of(byte) << (2 * i);
    bytes |= std::uint64_t{byte} << (8 * i);
  }
  if (classes != nullptr) std::memcpy(classes, &bytes, 8);
  return eight;
}

// The three maps and their tables of colours for four pixels at a time.
struct QuadMaps {
  std::uint8_t* map[map_count];
  const __m128i* quads[map_count];
};

inline QuadMaps quad_maps(std::uint8_t* const maps[map_count],
                          const std::uint8_t (*quads)[256][16]) {
  QuadMaps q;
  for (int m = 0; m < map_count; ++m) {
    q.map[m] = maps[m];
    q.quads[m] = reinterpret_cast<const __m128i*>(quads[m]);
  }
  return q;
}

// Stores the colours of eight pixels in every map: four at `at`, four at
// `at + step`, each 16 bytes with the kept bytes of the texture or'ed in.
inline void store_eight(const QuadMaps& q, std::size_t at, std::size_t step, unsigned eight,
                        __m128i kept_first, __m128i kept_second) {
  for (int m = 0; m < map_count; ++m) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q.map[m] + at),
                     _mm_or_si128(kept_first, _mm_load_si128(q.quads[m] + (eight & 0xFF))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q.map[m] + at + step),
                     _mm_or_si128(kept_second, _mm_load_si128(q.quads[m] + (eight >> 8))));
  }
}

}  // namespace

// 16-byte loads spread eight pixels into lanes, and each map gets 16-byte
// stores, of which the last four bytes spill into what the next group (or
// the caller) writes next.
__attribute__((target("ssse3"))) std::uint32_t paint_24_ssse3(
    const PaintTable* paint_table, const std::uint8_t* texture, std::uint32_t count,
    std::uint8_t* const maps[map_count], std::uint32_t* cells, std::uint8_t* classes) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const QuadMaps q = quad_maps(maps, paint_table->quad_24);
  alignas(16) std::uint32_t scratch[8];
  std::uint32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    const std::size_t at = 3 * std::size_t{x};
    const __m128i first =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(texture + at)), spread);
    const __m128i second = _mm_shuffle_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(texture + at + 12)), spread);
    const unsigned eight = rows_of_eight(paint_table->cell_class, first, second,
                                         cells != nullptr ? cells + x : scratch,
                                         classes != nullptr ? classes + x : nullptr);
    store_eight(q, at, 12, eight, _mm_setzero_si128(), _mm_setzero_si128());
  }
  return x;
}

std::uint32_t paint_32_sse2(const PaintTable* paint_table, const std::uint8_t* texture,
                            std::uint32_t count, std::uint8_t* const maps[map_count],
                            std::uint32_t* cells, std::uint8_t* classes) {
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const QuadMaps q = quad_maps(maps, paint_table->quad_32);
  alignas(16) std::uint32_t scratch[8];
  std::uint32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    const std::size_t at = 4 * std::size_t{x};
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texture + at));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texture + at + 16));
    const unsigned eight = rows_of_eight(paint_table->cell_class, first, second,
                                         cells != nullptr ? cells + x : scratch,
                                         classes != nullptr ? classes + x : nullptr);
    store_eight(q, at, 16, eight, _mm_and_si128(first, keep), _mm_and_si128(second, keep));
  }
  return x;
}

#endif
