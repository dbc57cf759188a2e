/*
 * Detects AVX2 on first call and caches it; non-x86 builds answer false.
 */
#include "elementary/elementary_arrays.h"

namespace orvanta {

bool ElementaryArraysUseWideVectors() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool available = [] {
    // Needed when a call comes before the runtime's own constructors have filled the CPU data.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
#else
  return false;
#endif
}

}  // namespace orvanta
