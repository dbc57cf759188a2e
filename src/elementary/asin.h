// asin: the kernel AsinKernel, which a vector loop runs on every element, and
// the single call Asin; both give the same bits.
//
// asin x in three ranges of |x|, each with a value that only the last
// addition rounds noticeably:
// - |x| <= 129/256: x + x^3 N(z)/D(z), z = x^2; the rational term is at most 5 %
//   of the value, so its few rounding errors weigh little.
// - 129/256 < |x| < 217/256: the table row around c = k/128, k = round(128 x):
//   head + (tail + d Q(d)) with d = x - c exact; the terms after head are
//   under 2 % of the value. The rows of negative c are the mirror images of the
//   positive ones, so that the value is odd bit for bit.
// - 217/256 <= |x| <= 1: pi/2 - 2 asin s with s = sqrt(h), h = (1 - |x|)/2
//   exact. s < 0.277 is within 2^-55 of the square root and the value is
//   above 1, so the rounded s costs at most a quarter ulp; pi/2 - 2s is kept
//   exact as a double-double.
// Each range's function is odd as evaluated (the rounding is symmetric), so
// that the sign of x, zeros included, carries over.
//
// The kernel evaluates all three ranges and selects the one of |x|; the single
// call branches to that range and runs the same operations on it (the range
// functions below are shared), so its value is the kernel's bit for bit. The
// kernel's clamp of |x| to 1 for the large range changes nothing inside
// [-1, 1], and both return NotANumberOf(x) outside it.
#pragma once

#include <cmath>
#include <limits>

#include "elementary/constants.h"
#include "elementary/exact_arithmetic.h"
#include "elementary/polynomial.h"

namespace orvanta {
namespace elementary {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

inline double AsinOfSmall(double x) {
  const double z = x * x;
  return x + x * z * (Polynomial(kAsinSmallNumerator, z) / Polynomial(kAsinSmallDenominator, z));
}

// Any x gives an index inside the table (the rows outside the range are
// zero), so that a vector loop may evaluate it for every element.
inline double AsinOfMiddle(double x) {
  const double shifted = x * 128.0 + kRoundingShift;
  const double c = (shifted - kRoundingShift) * 0x1p-7;
  const AsinRow& row = kAsinTable[Bits(shifted) & 127];
  const double d = x - c;  // |d| <= 1/256 and c a multiple of ulp(x)
  return row.head + (row.tail + d * Polynomial(row.q, d));
}

// For 0 <= a <= 1.
inline double AsinOfLarge(double a) {
  const double h = 0.5 * (1.0 - a);
  const double s = std::sqrt(h);
  const DoubleDouble head = FastTwoSum(kPio2Hi, -2.0 * s);
  return head.hi + ((head.lo + kPio2Lo) - 2.0 * (s * h * Polynomial(kAsinLarge, h)));
}

// The NaN of asin x for |x| > 1, infinities and NaN: (x - x) inf is the
// invalid operation's default NaN for finite and infinite x, and x itself
// (quieted) for a NaN, as (x - x)/(x - x) is, without a division in every
// lane of a vector loop.
inline double NotANumberOf(double x) { return (x - x) * kInfinity; }

// asin x for every x, branch-free: all three ranges evaluated and the one of
// |x| selected; NaN outside [-1, 1].
inline double AsinKernel(double x) {
  const double a = std::fabs(x);
  const double large = std::copysign(AsinOfLarge(Select(a <= 1.0, a, 1.0)), x);
  const double middle_or_large = Select(a < kAsinLargeStart, AsinOfMiddle(x), large);
  const double value = Select(a <= kAsinSmallLimit, AsinOfSmall(x), middle_or_large);
  return Select(a <= 1.0, value, NotANumberOf(x));
}

}  // namespace elementary

inline double Asin(double x) {
  using namespace elementary;
  const double a = std::fabs(x);
  if (a <= kAsinSmallLimit) return AsinOfSmall(x);
  if (a < kAsinLargeStart) return AsinOfMiddle(x);
  if (a <= 1.0) return std::copysign(AsinOfLarge(a), x);
  return NotANumberOf(x);
}

}  // namespace orvanta
