// Whole-row conversions between the pixels of a file row (blue, green, red
// and, at 32 bits, a fourth byte) and those of the pixel buffer (red, green,
// blue, fourth). Each converts `count` pixels and touches no byte beyond the
// row's pixel bytes; at 24 bits decoding sets the buffer's fourth bytes to 0.
#pragma once

#include <cstdint>

// The SSE paths: x86-64 with GCC or clang, unless the build asks for the
// portable code alone (TILEMAPS_PORTABLE), which then runs everywhere.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(TILEMAPS_PORTABLE)
#define TILEMAPS_X86_SIMD 1
#endif

void decode_row_24(const std::uint8_t* file, std::uint8_t* pixels, std::uint32_t count);
void encode_row_24(std::uint8_t* file, const std::uint8_t* pixels, std::uint32_t count);
// At 32 bits decoding and encoding are the same exchange of bytes 0 and 2.
void swap_row_32(const std::uint8_t* from, std::uint8_t* to, std::uint32_t count);

// Whether the processor has SSSE3's byte shuffle (asked at run time: the
// x86-64 baseline lacks it). Always false in a portable build.
bool cpu_has_ssse3();
