// atan2: the kernel Atan2Kernel, which a vector loop runs on every element,
// and the single call Atan2, which runs the kernel itself for the arguments of
// its domain (both finite, not both zero) and Atan2OutOfLine (atan2.cpp) for
// the others, zeros and infinities as C99 Annex F defines them. A vector loop
// repairs the elements outside the domain with the same Atan2OutOfLine, so
// both give the same bits.
#pragma once

#include "elementary/constants.h"
#include "elementary/exact_arithmetic.h"
#include "elementary/polynomial.h"

namespace orvanta {
namespace elementary {

// 0 for the arguments the branch-free atan2 handles (both finite, not both
// zero), 1 for the others. Written as nested selections of doubles so that a
// loop OR-ing the marks' bits over its elements vectorises, at SSE2's width
// too, where comparisons joined as booleans keep it scalar. |x| + |y| of
// finite arguments is zero only for two zeros (it may overflow, to a nonzero).
inline double OutsideAtan2KernelDomain(double y, double x) {
  constexpr double kLargest = 0x1.fffffffffffffp1023;
  const double ax = Abs(x);
  const double ay = Abs(y);
  return Select(ax <= kLargest, Select(ay <= kLargest, Select(ax + ay != 0.0, 0.0, 1.0), 1.0), 1.0);
}

inline bool InAtan2KernelDomain(double y, double x) { return OutsideAtan2KernelDomain(y, x) == 0.0; }

// atan2(y, x) for InAtan2KernelDomain(y, x). With a = min(|x|,|y|) and
// b = max(|x|,|y|), atan(a/b) = c pi/4 + atan u, u = (a - c b)/(b + c a) with
// c = 1 above tan(pi/8), else 0, so |u| <= tan(pi/8); u is a double-double
// quotient. The octant and the half-plane add m pi/4 (m = 0..4) with the sign
// sigma; both are folded into one compensated sum.
inline double Atan2Kernel(double y, double x) {
  const double ax = Abs(x);
  const double ay = Abs(y);
  const bool swap = ay > ax;
  const bool negative_x = WithSignOf(1.0, x) < 0.0;  // -0 included
  const double a = Select(swap, ax, ay);
  const double b = Select(swap, ay, ax);
  // The quotient itself divides the unscaled values when c = 0.
  const double scale = Select(b > kAtan2LargeScaleLimit, kAtan2LargeScale,
                              Select(b < kAtan2SmallScaleLimit, kAtan2SmallScale, 1.0));
  const double as = a * scale;
  const double bs = b * scale;
  // The octant test on the scaled values: on the unscaled ones the product
  // with a subnormal b would lose its bits and put u outside the kernel's range.
  const bool upper = as > kTanPiOver8 * bs;  // c = 1
  // c bs and c as are selections of bs, as and +0 (as and bs are not
  // negative). The compensated sums are FastTwoSum with the larger term
  // first, exact here (bs >= c as, and below m pi/4 >= pi/4 > |uh| or m = 0),
  // so they give TwoSum's hi and lo; where lo is an exact zero its sign could
  // differ, which the sums it enters and the final sign transfer hide.
  const DoubleDouble numerator = FastTwoSum(-Select(upper, bs, 0.0), as);
  const DoubleDouble denominator = FastTwoSum(bs, Select(upper, as, 0.0));
  const double uh = Select(upper, numerator.hi, a) / Select(upper, denominator.hi, b);
  const DoubleDouble product = TwoProduct(uh, denominator.hi);
  const double residual = (((numerator.hi - product.hi) - product.lo) + numerator.lo) - uh * denominator.lo;
  const double ul = Select(Abs(uh) < kAtan2QuotientWithoutCorrection, 0.0, residual / denominator.hi);
  const double z = uh * uh;
  const double tail = ul + uh * z * Polynomial(kAtanKernel, z);  // atan u - uh
  // not swapped: m = c (x >= 0), 4 - c (x < 0); swapped: m = 2 - c, 2 + c.
  const bool negative_sigma = swap != negative_x;
  const double sigma = Select(negative_sigma, -1.0, 1.0);
  const double base = Select(swap, 2.0, Select(negative_x, 4.0, 0.0));
  const double m = base + Select(upper, sigma, 0.0);  // base + sigma c
  const DoubleDouble sum = FastTwoSum(m * kPio4Head, sigma * uh);
  const double result = sum.hi + (sum.lo + (m * kPio4Tail + sigma * tail));
  return WithSignOf(result, y);
}

// atan2 for the arguments outside InAtan2KernelDomain, as C99 Annex F defines.
double Atan2OutOfLine(double y, double x);

}  // namespace elementary

inline double Atan2(double y, double x) {
  if (elementary::InAtan2KernelDomain(y, x)) [[likely]] return elementary::Atan2Kernel(y, x);
  return elementary::Atan2OutOfLine(y, x);
}

}  // namespace orvanta
