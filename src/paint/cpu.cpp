#include "paint/simd.h"

KernelSet best_kernel_set() {
#ifdef TILEMAPS_X86_SIMD
  // The checks include the system's saving of the 256-bit registers.
  if (__builtin_cpu_supports("avx2")) return kernels_avx2;
  // Every x86-64 processor of the last fifteen years has it.
  if (__builtin_cpu_supports("ssse3")) return kernels_sse;
#endif
  return kernels_portable;
}
