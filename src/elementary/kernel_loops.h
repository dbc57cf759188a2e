// The elementary functions over arrays, as the library's vector loops run
// them: the branch-free kernels over every element, vectorised by the compiler
// at the caller's width (the callers compile these always-inline loops in
// functions built for SSE2 or AVX2, with -fno-trapping-math and
// -fno-math-errno; see elementary.h), then the rare elements repaired by a
// scalar pass, which runs only when the vector pass marked one. Each element
// goes through the operations of its single call, so the results are the
// single calls' bits. The inputs must not overlap the outputs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "elementary/elementary.h"

namespace orvanta::elementary {

// The elements of one block of SinCosOfEach: its buffers live on the stack.
inline constexpr std::size_t kSinCosBlock = 256;

// sin and cos of x[0..n) into s and c. The kernel runs in three passes over
// each block: the reductions, then the two polynomials, then the quadrants
// (with the repair marks). The operations of SinCosKernel on each element, so
// its bits; split, each pass's chain of dependent operations per element is
// short enough for the processor to overlap many elements, where one loop over
// the whole kernel keeps far fewer in flight (it took about 1.4 times as long).
[[gnu::always_inline]] inline void SinCosOfEach(const double* x, double* s, double* c, std::size_t n) {
  std::uint64_t outside = 0;  // nonzero when the vector passes met an element the scalar pass repairs
  for (std::size_t start = 0; start < n; start += kSinCosBlock) {
    const std::size_t count = n - start < kSinCosBlock ? n - start : kSinCosBlock;
    const double* xb = x + start;
    double hi[kSinCosBlock], lo[kSinCosBlock], sin_r[kSinCosBlock], cos_r[kSinCosBlock];
    std::uint64_t quadrant[kSinCosBlock];
    for (std::size_t i = 0; i < count; ++i) {
      const ReducedAngle r = ReduceModerate(xb[i]);
      hi[i] = r.hi;
      lo[i] = r.lo;
      quadrant[i] = r.quadrant;
    }
    for (std::size_t i = 0; i < count; ++i) {
      sin_r[i] = SinOfReduced(hi[i], lo[i]);
      cos_r[i] = CosOfReduced(hi[i], lo[i]);
    }
    for (std::size_t i = 0; i < count; ++i) {
      const SinCosResult v = SinCosOfQuadrant(xb[i], {sin_r[i], cos_r[i]}, quadrant[i]);
      s[start + i] = v.sin;
      c[start + i] = v.cos;
      outside |= Bits(OutsideSinCosKernelDomain(xb[i]));
    }
  }
  if (outside == 0) return;
  for (std::size_t i = 0; i < n; ++i) {
    if (!InSinCosKernelDomain(x[i])) {
      const SinCosResult v = SinCosOutOfLine(x[i]);
      s[i] = v.sin;
      c[i] = v.cos;
    }
  }
}

// asin of x[0..n) into out: the kernel handles every argument.
[[gnu::always_inline]] inline void AsinOfEach(const double* x, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = AsinKernel(x[i]);
}

// atan2(y[i], x[i]) into out.
[[gnu::always_inline]] inline void Atan2OfEach(const double* y, const double* x, double* out, std::size_t n) {
  std::uint64_t outside = 0;
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = Atan2Kernel(y[i], x[i]);
    outside |= Bits(OutsideAtan2KernelDomain(y[i], x[i]));
  }
  if (outside == 0) return;
  for (std::size_t i = 0; i < n; ++i) {
    if (!InAtan2KernelDomain(y[i], x[i])) out[i] = Atan2OutOfLine(y[i], x[i]);
  }
}

// exp of x[0..n) into out: the kernel handles every argument.
[[gnu::always_inline]] inline void ExpOfEach(const double* x, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = ExpKernel(x[i]);
}

}  // namespace orvanta::elementary
