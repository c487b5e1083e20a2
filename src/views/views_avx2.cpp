/*
 * Counts class kinds into packed words, turns those words into picture colours, and sums bytes per
 * column, with AVX2. The packed band links the first two: count_pairs_avx2 adds to its words, and
 * draw_packed_avx2 reads them and sets them back to zero. Each loop takes whole groups only and
 * returns where it stopped, so the caller must finish the remainder itself. The target attribute
 * compiles these functions for AVX2 whatever the build's baseline, so they may run only on a
 * processor that has it.
 */
#include "paint/simd.h"

#ifdef TILEMAPS_X86_SIMD

#include <immintrin.h>

#include "views/view_state.h"
#include "views/views_x86.h"

__attribute__((target("avx2"))) std::uint32_t draw_packed_avx2(std::uint64_t* packed,
                                                               std::uint32_t count,
                                                               const std::uint32_t* stored_colour,
                                                               std::uint8_t* row) {
  const __m256i field = _mm256_set1_epi64x(packed_most);
  // Kinds past the fifth never win: their keys are never the largest.
  const __m256i colours =
      _mm256_setr_epi32(static_cast<int>(stored_colour[0]), static_cast<int>(stored_colour[1]),
                        static_cast<int>(stored_colour[2]), static_cast<int>(stored_colour[3]),
                        static_cast<int>(stored_colour[4]), 0, 0, 0);
  const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0);
  const __m128i squeeze = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  std::uint32_t u = 0;
  for (; u + 4 <= count; u += 4) {
    __m256i* at = reinterpret_cast<__m256i*>(packed + u);
    const __m256i counts = _mm256_loadu_si256(at);
    // Each count with the kind's rank below it, as the plain loop keys
    // them; below 2^13, so 32-bit lanes compare them (the upper lane of
    // each pixel stays 0).
    __m256i best = _mm256_setzero_si256();
    for (int k = 0; k < kind_count; ++k) {
      const __m256i one =
          _mm256_and_si256(_mm256_srl_epi64(counts, _mm_cvtsi32_si128(packed_bits * k)), field);
      // Counts of 5 for kinds 1 and 3 give keys 46 and 44, so the earlier kind wins. With no
      // counts at all the keys are just the ranks, and kind 0 wins.
      const __m256i key = _mm256_or_si256(_mm256_slli_epi64(one, 3), _mm256_set1_epi64x(7 - k));
      best = _mm256_max_epu32(best, key);
    }
    // Undoes the rank: key 46 has low bits 6, and 7 - 6 is kind 1. The zero upper lanes come out
    // as 7, a zero entry of the colour table.
    const __m256i kind =
        _mm256_sub_epi32(_mm256_set1_epi32(7), _mm256_and_si256(best, _mm256_set1_epi32(7)));
    // The inner permute looks up a colour per 32-bit lane; the outer one gathers the four real
    // ones, in the even lanes, into the low half.
    const __m256i four =
        _mm256_permutevar8x32_epi32(_mm256_permutevar8x32_epi32(colours, kind), evens);
    // The last four bytes stored are zeros, which the next group overwrites; after the final group
    // they need room in the row.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 3 * std::size_t{u}),
                     _mm_shuffle_epi8(_mm256_castsi256_si128(four), squeeze));
    _mm256_storeu_si256(at, _mm256_setzero_si256());
  }
  return u;
}

__attribute__((target("avx2"))) std::uint32_t count_pairs_avx2(const std::uint8_t* classes,
                                                               std::uint32_t x, std::uint32_t end,
                                                               std::uint64_t* packed) {
  // A pixel's kind gives the place of its field; kinds past the fifth
  // (which do not occur) shift it out altogether.
  const __m128i field_of_kind = _mm_setr_epi8(0, packed_bits, 2 * packed_bits, 3 * packed_bits,
                                              4 * packed_bits, 64, 64, 64, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i evens_then_odds =
      _mm_setr_epi8(0, 2, 4, 6, 1, 3, 5, 7, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i one = _mm256_set1_epi64x(1);
  for (; x + 8 <= end; x += 8) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(classes + x));
    // The 16-bit shift drags bits of the neighbouring byte into the top of the lower one; the mask
    // drops them.
    const __m128i kinds = _mm_and_si128(_mm_srli_epi16(bytes, 2), _mm_set1_epi8(7));
    const __m128i shifts =
        _mm_shuffle_epi8(_mm_shuffle_epi8(field_of_kind, kinds), evens_then_odds);
    // Adding keeps both pixels when they share a kind: two of kind 1 give 2 << 10.
    const __m256i pairs =
        _mm256_add_epi64(_mm256_sllv_epi64(one, _mm256_cvtepu8_epi64(shifts)),
                         _mm256_sllv_epi64(one, _mm256_cvtepu8_epi64(_mm_srli_si128(shifts, 4))));
    __m256i* at = reinterpret_cast<__m256i*>(packed + x / 2);
    _mm256_storeu_si256(at, _mm256_add_epi64(_mm256_loadu_si256(at), pairs));
  }
  return x;
}

__attribute__((target("avx2"))) std::size_t add_columns_avx2(std::uint16_t* columns,
                                                             const std::uint8_t* bytes,
                                                             std::size_t count) {
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
    __m256i* low = reinterpret_cast<__m256i*>(columns + i);
    __m256i* high = reinterpret_cast<__m256i*>(columns + i + 16);
    // The sums wrap silently at 16 bits: 257 rows of 255 make 65535, the most that fits.
    _mm256_storeu_si256(low, _mm256_add_epi16(_mm256_loadu_si256(low),
                                              _mm256_cvtepu8_epi16(_mm256_castsi256_si128(in))));
    _mm256_storeu_si256(high,
                        _mm256_add_epi16(_mm256_loadu_si256(high),
                                         _mm256_cvtepu8_epi16(_mm256_extracti128_si256(in, 1))));
  }
  return i;
}

#endif
