#include "bitmap/rows.h"

#ifdef TILEMAPS_X86_SIMD
#include <immintrin.h>
#endif

namespace {

// Where each byte of a stored pixel (blue, green, red, fourth) goes in the
// pixel buffer (red, green, blue, fourth).
constexpr int buffer_byte_of_channel[4] = {2, 1, 0, 3};

void decode_bytes(const std::uint8_t* file, std::uint8_t* pixels, std::uint32_t from,
                  std::uint32_t count, std::uint32_t bytes_per_pixel) {
  for (std::uint32_t x = from; x < count; ++x) {
    for (std::uint32_t channel = 0; channel < bytes_per_pixel; ++channel) {
      pixels[4 * x + buffer_byte_of_channel[channel]] = file[bytes_per_pixel * x + channel];
    }
    if (bytes_per_pixel == 3) pixels[4 * x + 3] = 0;
  }
}

void encode_bytes(std::uint8_t* file, const std::uint8_t* pixels, std::uint32_t from,
                  std::uint32_t count, std::uint32_t bytes_per_pixel) {
  for (std::uint32_t x = from; x < count; ++x) {
    for (std::uint32_t channel = 0; channel < bytes_per_pixel; ++channel) {
      file[bytes_per_pixel * x + channel] = pixels[4 * x + buffer_byte_of_channel[channel]];
    }
  }
}

#ifdef TILEMAPS_X86_SIMD

// Both loops stop while at least six pixels remain: a 16-byte load or store
// at a file row covers five and a third pixels.
__attribute__((target("ssse3"))) std::uint32_t decode_24_ssse3(const std::uint8_t* file,
                                                               std::uint8_t* pixels,
                                                               std::uint32_t count) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  std::uint32_t x = 0;
  for (; x + 6 <= count; x += 4) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(file + 3 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 4 * x), _mm_shuffle_epi8(in, order));
  }
  return x;
}

// Each store spills four bytes into the next pixels, which the next store
// or the byte-wise tail overwrites.
__attribute__((target("ssse3"))) std::uint32_t encode_24_ssse3(std::uint8_t* file,
                                                               const std::uint8_t* pixels,
                                                               std::uint32_t count) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  std::uint32_t x = 0;
  for (; x + 6 <= count; x += 4) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(file + 3 * x), _mm_shuffle_epi8(in, order));
  }
  return x;
}

#endif

}  // namespace

bool cpu_has_ssse3() {
#ifdef TILEMAPS_X86_SIMD
  // Every x86-64 processor of the last fifteen years has it.
  static const bool present = __builtin_cpu_supports("ssse3");
  return present;
#else
  return false;
#endif
}

void decode_row_24(const std::uint8_t* file, std::uint8_t* pixels, std::uint32_t count) {
  std::uint32_t x = 0;
#ifdef TILEMAPS_X86_SIMD
  if (cpu_has_ssse3()) x = decode_24_ssse3(file, pixels, count);
#endif
  decode_bytes(file, pixels, x, count, 3);
}

void encode_row_24(std::uint8_t* file, const std::uint8_t* pixels, std::uint32_t count) {
  std::uint32_t x = 0;
#ifdef TILEMAPS_X86_SIMD
  if (cpu_has_ssse3()) x = encode_24_ssse3(file, pixels, count);
#endif
  encode_bytes(file, pixels, x, count, 3);
}

void swap_row_32(const std::uint8_t* from, std::uint8_t* to, std::uint32_t count) {
  std::uint32_t x = 0;
#ifdef TILEMAPS_X86_SIMD
  // SSE2 is part of x86-64 itself.
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
  const __m128i low = _mm_set1_epi32(0xFF);
  for (; x + 4 <= count; x += 4) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * x));
    const __m128i out = _mm_or_si128(_mm_and_si128(in, keep),
                                     _mm_or_si128(_mm_and_si128(_mm_srli_epi32(in, 16), low),
                                                  _mm_slli_epi32(_mm_and_si128(in, low), 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * x), out);
  }
#endif
  decode_bytes(from, to, x, count, 4);  // at 4 bytes decoding is this same exchange
}
