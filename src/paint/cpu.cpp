#include "paint/simd.h"

bool cpu_has_ssse3() {
#ifdef TILEMAPS_X86_SIMD
  // Every x86-64 processor of the last fifteen years has it.
  return __builtin_cpu_supports("ssse3");
#else
  return false;
#endif
}
