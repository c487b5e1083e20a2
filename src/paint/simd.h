// Whether the SSE kernels are built: x86-64 with GCC or clang, unless the
// build asks for the portable code alone (TILEMAPS_PORTABLE), which then
// runs everywhere.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(TILEMAPS_PORTABLE)
#define TILEMAPS_X86_SIMD 1
#endif

// The kernels the processor runs best, asked at run time (the x86-64
// baseline has SSE2 alone): the portable loops, the SSE kernels (SSSE3's
// byte shuffle at 24 bits, SSE2 at 32), or the AVX2 ones. Always the
// portable loops in a portable build.
enum KernelSet : unsigned char { kernels_portable, kernels_sse, kernels_avx2 };
KernelSet best_kernel_set();
