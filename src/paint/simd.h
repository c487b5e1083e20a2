// Whether the SSE kernels are built: x86-64 with GCC or clang, unless the
// build asks for the portable code alone (TILEMAPS_PORTABLE), which then
// runs everywhere.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(TILEMAPS_PORTABLE)
#define TILEMAPS_X86_SIMD 1
#endif

// Whether the processor has SSSE3's byte shuffle (asked at run time: the
// x86-64 baseline lacks it). Always false in a portable build.
bool cpu_has_ssse3();
