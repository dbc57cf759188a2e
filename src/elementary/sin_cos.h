// sin and cos: the kernel SinCosKernel, which a vector loop runs on every
// element, and the single calls Sin and Cos, which branch around the work their
// argument does not need; both give the same bits.
//
// The kernel: x = k pi/2 + r by a Cody-Waite reduction in four pieces of pi/2
// with compensated subtractions (ReduceModerate), for |x| < kSinCosKernelLimit;
// then sin r and cos r by SinOfReduced and CosOfReduced, swapped and signed by
// the quadrant k mod 4 with bit operations (ApplyQuadrant). Larger arguments,
// infinities and NaN take SinCosOutOfLine (sin_cos.cpp), which reduces with the
// bits of 2/pi.
//
// Why the single calls give the kernel's bits, step by step:
// - |x| < kSinCosUnreducedLimit: the quotient rounds to k = 0, so the kernel's
//   reduction leaves hi = x, lo a zero and the quadrant 0. SinOfUnreduced and
//   CosOfUnreduced are SinOfReduced(x, 0) and CosOfReduced(x, 0) without the
//   products with lo (see there; the sign of that zero does not matter), and
//   below kSinIsArgumentLimit the sine is x in both (zeros included; the
//   cosine of a zero is 1 either way).
// - kSinCosUnreducedLimit <= |x| < kSinCosKernelLimit: the kernel's
//   reduction, and the quadrant picks the one polynomial and the sign that
//   ApplyQuadrant would select (a product with +-1 flips the sign bit alone).
// - Beyond, and for infinities and NaN: SinCosOutOfLine, as the kernel's loop
//   repairs those elements.
#pragma once

#include <cstdint>

#include "elementary/constants.h"
#include "elementary/exact_arithmetic.h"
#include "elementary/polynomial.h"

namespace orvanta {

struct SinCosResult {
  double sin;
  double cos;
};

namespace elementary {

// x = quadrant * pi/2 + (hi + lo), |hi + lo| <= pi/4 (1 + 2^-20).
struct ReducedAngle {
  double hi;
  double lo;
  std::uint64_t quadrant;  // only the two low bits matter
};

// The arguments the branch-free reduction handles. Excludes infinities and NaN.
inline bool InSinCosKernelDomain(double x) { return Abs(x) < kSinCosKernelLimit; }

// 0 inside InSinCosKernelDomain, 1 outside: a loop OR-ing the marks' bits
// tells whether any element needs SinCosOutOfLine, and stays vectorised at
// SSE2's width (an OR or count of the comparisons themselves does not).
inline double OutsideSinCosKernelDomain(double x) { return Select(InSinCosKernelDomain(x), 0.0, 1.0); }

// Cody-Waite reduction by pi/2 in four pieces (the first three exact in
// products with k), the subtractions compensated so that the remainder keeps
// its relative accuracy even next to a multiple of pi/2, for
// |x| < kSinCosKernelLimit (|k| <= kSinCosMaxQuotient + 1).
//
// The compensated sums are FastTwoSum, which gives the exact hi and lo of
// TwoSum here. FastTwoSum(a, b) is exact when |a| >= |b|, and also when a is a
// multiple of ulp(b): then s = a + b rounded, s - a (|s - a| <= |b| + ulp(b)
// <= 2^53 ulp(b)) and b - (s - a) are multiples of ulp(b) and exact. For
// k != 0 (|x| > 1/2), in the three sums:
// - t is a multiple of 2^-53 (k piece1 one of 2^-30), and ulp(k piece2) <=
//   2^-67 (|k piece2| < 2^-14.5);
// - a.hi, the rounded sum of two multiples of ulp(k piece2), is one too, and
//   ulp(k piece2) is a multiple of ulp(k piece3) (piece2 > 2^34 piece3);
// - |(a.lo + b.lo) - k piece4| <= 2^-52 |b.hi| + 2^-83 < |b.hi|: b.hi is the
//   remainder x - k pi/2 to within 2^-52 of it and 2^-83, and no double
//   1/2 <= |x| < 2^20 comes within 2^-60.5 of a nonzero multiple of pi/2 (in
//   each binade 2^e the convergents of the continued fraction of
//   (pi/2) 2^(52-e) bound |x - k pi/2| from below).
// For k = 0, t = x and the products are zeros, which any sum adds exactly.
// (Where an exact lo is a zero, TwoSum's sign of it may differ; SinOfReduced
// and CosOfReduced add its products to nonzero terms, which it leaves
// unchanged.)
//
// The subtrahends are the products with the negated pieces: the same bits as
// the negated products, without the sign flips.
inline ReducedAngle ReduceModerate(double x) {
  const double shifted = x * kTwoOverPi + kRoundingShift;
  const double k = shifted - kRoundingShift;
  const double t = x - k * kPio2Part1;  // exact
  const DoubleDouble a = FastTwoSum(t, k * -kPio2Part2);
  const DoubleDouble b = FastTwoSum(a.hi, k * -kPio2Part3);
  const DoubleDouble r = FastTwoSum(b.hi, (a.lo + b.lo) - k * kPio2Part4);
  return {r.hi, r.lo, Bits(shifted)};
}

// sin and cos of hi + lo, |hi + lo| <= pi/4 (1 + 2^-20), |lo| <= 2^-52 |hi|.
// sin(hi + lo) = sin hi + lo cos hi, with the leading hi added last.
inline double SinOfReduced(double hi, double lo) {
  const double z = hi * hi;
  return hi + (hi * z * Polynomial(kSinKernel, z) + lo * (1.0 - 0.5 * z));
}

// cos(hi + lo) = 1 - hi^2/2 + hi^4 C(hi^2) - lo hi, with hi^2 exact and the
// rounding error of 1 - hi^2/2 carried to the small terms.
inline double CosOfReduced(double hi, double lo) {
  const DoubleDouble square = TwoProduct(hi, hi);
  const double half = 0.5 * square.hi;
  const double t = 1.0 - half;
  const double small =
      (((1.0 - t) - half) - 0.5 * square.lo) + (square.hi * square.hi * Polynomial(kCosKernel, square.hi) - hi * lo);
  return t + small;
}

inline SinCosResult SinCosOfReduced(double hi, double lo) { return {SinOfReduced(hi, lo), CosOfReduced(hi, lo)}; }

// SinOfReduced(x, 0) for |x| >= kSinIsArgumentLimit and CosOfReduced(x, 0)
// for any x without the products with lo: those are zeros, and a zero added to
// a nonzero partial sum leaves it unchanged (a zero partial sum, which only the sign of the zero
// tells apart, is then added to x, or to 1 - x^2/2, which are nonzero).
inline double SinOfUnreduced(double x) {
  const double z = x * x;
  return x + x * z * Polynomial(kSinKernel, z);
}

inline double CosOfUnreduced(double x) {
  const DoubleDouble square = TwoProduct(x, x);
  const double half = 0.5 * square.hi;
  const double t = 1.0 - half;
  const double small =
      (((1.0 - t) - half) - 0.5 * square.lo) + square.hi * square.hi * Polynomial(kCosKernel, square.hi);
  return t + small;
}

// sin and cos of quadrant * pi/2 + r from sin r and cos r, by swapping and
// sign bits only.
inline SinCosResult ApplyQuadrant(SinCosResult v, std::uint64_t quadrant) {
  const std::uint64_t swap = 0 - (quadrant & 1);
  const std::uint64_t s = Bits(v.sin);
  const std::uint64_t c = Bits(v.cos);
  const std::uint64_t sin_bits = ((s & ~swap) | (c & swap)) ^ ((quadrant & 2) << 62);
  const std::uint64_t cos_bits = ((c & ~swap) | (s & swap)) ^ (((quadrant + 1) & 2) << 62);
  return {FromBits(sin_bits), FromBits(cos_bits)};
}

// sin x and cos x from the sine and cosine of x's reduced angle and its
// quadrant; sin keeps x below kSinIsArgumentLimit, where it is the correctly
// rounded value (and keeps the sign of a zero).
inline SinCosResult SinCosOfQuadrant(double x, SinCosResult reduced, std::uint64_t quadrant) {
  SinCosResult v = ApplyQuadrant(reduced, quadrant);
  v.sin = Select(Abs(x) < kSinIsArgumentLimit, x, v.sin);
  return v;
}

// sin x and cos x for InSinCosKernelDomain(x).
inline SinCosResult SinCosKernel(double x) {
  const ReducedAngle r = ReduceModerate(x);
  return SinCosOfQuadrant(x, SinCosOfReduced(r.hi, r.lo), r.quadrant);
}

// sin x and cos x for the arguments outside InSinCosKernelDomain: the reduction
// of huge arguments with the bits of 2/pi, and NaN for infinities and NaN.
SinCosResult SinCosOutOfLine(double x);

// x = quadrant * pi/2 + (hi + lo) for finite |x| >= kSinCosKernelLimit.
ReducedAngle ReduceHuge(double x);

// +1 or -1 as bit 1 of quadrant is clear or set: a product with it flips the
// sign of a finite result exactly, with the factor ready long before the
// product.
inline double QuadrantSign(std::uint64_t quadrant) {
  return FromBits(0x3FF0000000000000ull | ((quadrant & 2) << 62));
}

}  // namespace elementary

// A single sin or cos evaluates only the one of the kernel's two polynomials
// that its quadrant selects.
inline double Sin(double x) {
  using namespace elementary;
  if (x < kSinCosUnreducedLimit && x > -kSinCosUnreducedLimit) {
    return Abs(x) < kSinIsArgumentLimit ? x : SinOfUnreduced(x);
  }
  if (!(x < kSinCosKernelLimit && x > -kSinCosKernelLimit)) [[unlikely]] return SinCosOutOfLine(x).sin;
  const ReducedAngle r = ReduceModerate(x);
  const double sign = QuadrantSign(r.quadrant);
  return ((r.quadrant & 1) != 0 ? CosOfReduced(r.hi, r.lo) : SinOfReduced(r.hi, r.lo)) * sign;
}

inline double Cos(double x) {
  using namespace elementary;
  if (x < kSinCosUnreducedLimit && x > -kSinCosUnreducedLimit) return CosOfUnreduced(x);
  if (!(x < kSinCosKernelLimit && x > -kSinCosKernelLimit)) [[unlikely]] return SinCosOutOfLine(x).cos;
  const ReducedAngle r = ReduceModerate(x);
  const double sign = QuadrantSign(r.quadrant + 1);
  return ((r.quadrant & 1) != 0 ? SinOfReduced(r.hi, r.lo) : CosOfReduced(r.hi, r.lo)) * sign;
}

}  // namespace orvanta
