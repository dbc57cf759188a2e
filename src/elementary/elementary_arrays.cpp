// The elementary functions over arrays: the branch-free kernels over every
// element, vectorised, then the rare elements repaired in a scalar pass. On
// x86 a second build of each loop for AVX2 (four lanes instead of SSE2's two)
// is chosen at run time when the processor has it; it runs the same operations
// without fused multiply-adds, so both give the bits of the scalar functions.
// asin's array is single calls instead (see AsinSingleCalls).
//
// This file is compiled with -fno-trapping-math and -fno-math-errno (see
// src/CMakeLists.txt) so that the compiler may evaluate both sides of a
// selection and use the sqrt instruction directly; no result changes.
#include "elementary/elementary_arrays.h"

#include "elementary/elementary.h"

namespace orvanta {
namespace {

[[gnu::always_inline]] inline void SinCosLoop(const double* x, double* sin, double* cos, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const SinCosResult v = elementary::SinCosKernel(x[i]);
    sin[i] = v.sin;
    cos[i] = v.cos;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!elementary::InSinCosKernelDomain(x[i])) {
      const SinCosResult v = elementary::SinCosOutOfLine(x[i]);
      sin[i] = v.sin;
      cos[i] = v.cos;
    }
  }
}

[[gnu::always_inline]] inline void Atan2Loop(const double* y, const double* x, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = elementary::Atan2Kernel(y[i], x[i]);
  for (std::size_t i = 0; i < n; ++i) {
    if (!elementary::InAtan2KernelDomain(y[i], x[i])) out[i] = elementary::Atan2OutOfLine(y[i], x[i]);
  }
}

[[gnu::always_inline]] inline void ExpLoop(const double* x, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = elementary::ExpKernel(x[i]);
}

void SinCosBaseline(const double* x, double* sin, double* cos, std::size_t n) { SinCosLoop(x, sin, cos, n); }
// asin's vector kernel evaluates all three of its ranges and gathers the
// table rows lane by lane; a single call evaluates the one range of its
// argument, which over an array takes about 0.8 times the four-lane loop and
// half the two-lane one (the same bits). So the array is single calls.
void AsinSingleCalls(const double* x, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = Asin(x[i]);
}
void Atan2Baseline(const double* y, const double* x, double* out, std::size_t n) { Atan2Loop(y, x, out, n); }
void ExpBaseline(const double* x, double* out, std::size_t n) { ExpLoop(x, out, n); }

#if defined(__x86_64__) || defined(__i386__)
#define ORVANTA_ELEMENTARY_WIDE 1
[[gnu::target("avx2")]] void SinCosWide(const double* x, double* sin, double* cos, std::size_t n) {
  SinCosLoop(x, sin, cos, n);
}
[[gnu::target("avx2")]] void Atan2Wide(const double* y, const double* x, double* out, std::size_t n) {
  Atan2Loop(y, x, out, n);
}
[[gnu::target("avx2")]] void ExpWide(const double* x, double* out, std::size_t n) { ExpLoop(x, out, n); }

bool WideVectors() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
}
#endif

}  // namespace

bool ElementaryArraysUseWideVectors() {
#ifdef ORVANTA_ELEMENTARY_WIDE
  return WideVectors();
#else
  return false;
#endif
}

void SinCosArray(const double* x, double* sin, double* cos, std::size_t n) {
#ifdef ORVANTA_ELEMENTARY_WIDE
  if (WideVectors()) return SinCosWide(x, sin, cos, n);
#endif
  SinCosBaseline(x, sin, cos, n);
}

void AsinArray(const double* x, double* out, std::size_t n) { AsinSingleCalls(x, out, n); }

void Atan2Array(const double* y, const double* x, double* out, std::size_t n) {
#ifdef ORVANTA_ELEMENTARY_WIDE
  if (WideVectors()) return Atan2Wide(y, x, out, n);
#endif
  Atan2Baseline(y, x, out, n);
}

void ExpArray(const double* x, double* out, std::size_t n) {
#ifdef ORVANTA_ELEMENTARY_WIDE
  if (WideVectors()) return ExpWide(x, out, n);
#endif
  ExpBaseline(x, out, n);
}

}  // namespace orvanta
