// The library's own elementary functions: sin, cos, a joint sin/cos, asin,
// atan2 and exp in IEEE double arithmetic, each within one ulp of the correctly
// rounded value and giving the same bits on every platform and compiler that
// keeps IEEE semantics (no fused multiply-add contraction, round to nearest).
// They depend on no math library: only +, -, *, / and sqrt, which IEEE 754
// rounds correctly everywhere.
//
// Each function is a branch-free kernel for the common arguments and an
// out-of-line path for the rare ones (sin/cos of |x| >= 2^20, infinities, NaN,
// atan2 of zeros and infinities). A loop over an array vectorises when it calls
// the kernel for every element and then repairs the rare elements in a second
// scalar pass, e.g.
//
//   for (i...) s[i] = elementary::SinCosKernel(x[i]).sin;
//   for (i...) if (!elementary::InSinCosKernelDomain(x[i])) s[i] = Sin(x[i]);
//
// compiled with -fno-trapping-math and -fno-math-errno (GCC keeps a selection
// whose sides may raise exception flags, or a sqrt that may set errno, as a
// branch otherwise). elementary_arrays.h has such loops for whole arrays.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "elementary/constants.h"

namespace orvanta {

struct SinCosResult {
  double sin;
  double cos;
};

namespace elementary {

// An unevaluated sum hi + lo with |lo| <= ulp(hi)/2 (or close to it).
struct DoubleDouble {
  double hi;
  double lo;
};

// a + b exactly as hi + lo, for any a and b.
inline DoubleDouble TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly as hi + lo when |a| >= |b|.
inline DoubleDouble FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a * b exactly as hi + lo (Dekker's product with Veltkamp's split), when no
// partial product overflows or underflows.
inline DoubleDouble TwoProduct(double a, double b) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double ca = kSplitter * a;
  const double ah = ca - (ca - a);
  const double al = a - ah;
  const double cb = kSplitter * b;
  const double bh = cb - (cb - b);
  const double bl = b - bh;
  const double p = a * b;
  return {p, (((ah * bh - p) + ah * bl) + al * bh) + al * bl};
}

inline std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }
inline double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }
// condition ? a : b with both operands computed. Loops vectorise when the
// compiler may evaluate both sides (-fno-trapping-math; the values are the same
// either way, only the floating-point exception flags could differ).
inline double Select(bool condition, double a, double b) { return condition ? a : b; }
inline double Abs(double x) { return FromBits(Bits(x) & 0x7FFFFFFFFFFFFFFFull); }
// |magnitude| with the sign of sign.
inline double WithSignOf(double magnitude, double sign) {
  return FromBits((Bits(magnitude) & 0x7FFFFFFFFFFFFFFFull) | (Bits(sign) & 0x8000000000000000ull));
}

// Adding and subtracting 1.5 * 2^52 rounds a double of magnitude below 2^51 to
// the nearest integer; the low bits of the sum's encoding hold that integer in
// two's complement.
inline constexpr double kRoundingShift = 0x1.8p52;

// c[0] + c[1] z + c[2] z^2 + ... as c[0] + z R(z), R by Estrin's scheme,
// unrolled at compile time: R splits into halves joined by powers z^(2^k), so
// the chain of dependent operations grows with log2 of the degree rather than
// the degree, while the leading term, which carries most of the value, is
// added last as in Horner's scheme.
constexpr std::size_t HalfPower(std::size_t count) {
  std::size_t half = 1;
  while (2 * half < count) half *= 2;
  return half;
}

template <std::size_t Start, std::size_t Count, std::size_t N>
inline double EstrinRange(const double (&c)[N], const double (&powers)[4]) {
  if constexpr (Count == 1) {
    return c[Start];
  } else {
    constexpr std::size_t half = HalfPower(Count);
    constexpr std::size_t level = std::bit_width(half) - 1;  // powers[level] = z^half
    return EstrinRange<Start, half, N>(c, powers) +
           powers[level] * EstrinRange<Start + half, Count - half, N>(c, powers);
  }
}

template <std::size_t N>
inline double Polynomial(const double (&c)[N], double z) {
  static_assert(N >= 2 && N <= 17, "powers up to z^8");
  const double z2 = z * z;
  const double z4 = z2 * z2;
  const double powers[4] = {z, z2, z4, z4 * z4};
  return c[0] + z * EstrinRange<1, N - 1, N>(c, powers);
}

// x = quadrant * pi/2 + (hi + lo), |hi + lo| <= pi/4 (1 + 2^-20).
struct ReducedAngle {
  double hi;
  double lo;
  std::uint64_t quadrant;  // only the two low bits matter
};

// The arguments the branch-free reduction handles: |x| < 2^20 (then k * piece
// is exact for the 33-bit pieces of pi/2). Excludes infinities and NaN.
inline bool InSinCosKernelDomain(double x) { return Abs(x) < 0x1p20; }

// Cody-Waite reduction by pi/2 in four pieces (the first three exact in
// products with k), the subtractions compensated so that the remainder keeps
// its relative accuracy even next to a multiple of pi/2.
inline ReducedAngle ReduceModerate(double x) {
  const double shifted = x * kTwoOverPi + kRoundingShift;
  const double k = shifted - kRoundingShift;
  const double t = x - k * kPio2Part1;  // exact
  const DoubleDouble a = TwoSum(t, -(k * kPio2Part2));
  const DoubleDouble b = TwoSum(a.hi, -(k * kPio2Part3));
  const DoubleDouble r = TwoSum(b.hi, (a.lo + b.lo) - k * kPio2Part4);
  return {r.hi, r.lo, Bits(shifted)};
}

// sin and cos of hi + lo, |hi + lo| <= pi/4 (1 + 2^-20), |lo| <= 2^-52 |hi|.
inline SinCosResult SinCosOfReduced(double hi, double lo) {
  const double z = hi * hi;
  // sin(hi + lo) = sin hi + lo cos hi, with the leading hi added last.
  const double s = hi + (hi * z * Polynomial(kSinKernel, z) + lo * (1.0 - 0.5 * z));
  // cos(hi + lo) = 1 - hi^2/2 + hi^4 C(hi^2) - lo hi, with hi^2 exact and the
  // rounding error of 1 - hi^2/2 carried to the small terms.
  const DoubleDouble square = TwoProduct(hi, hi);
  const double half = 0.5 * square.hi;
  const double t = 1.0 - half;
  const double small =
      (((1.0 - t) - half) - 0.5 * square.lo) + (square.hi * square.hi * Polynomial(kCosKernel, square.hi) - hi * lo);
  return {s, t + small};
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

// sin x and cos x for InSinCosKernelDomain(x); sin keeps x below 2^-26, where
// it is the correctly rounded value (and keeps the sign of a zero).
inline SinCosResult SinCosKernel(double x) {
  const ReducedAngle r = ReduceModerate(x);
  SinCosResult v = ApplyQuadrant(SinCosOfReduced(r.hi, r.lo), r.quadrant);
  v.sin = Select(Abs(x) < 0x1p-26, x, v.sin);
  return v;
}

// sin x and cos x for the arguments outside InSinCosKernelDomain: the reduction
// of huge arguments with the bits of 2/pi, and NaN for infinities and NaN.
SinCosResult SinCosOutOfLine(double x);

// x = quadrant * pi/2 + (hi + lo) for finite |x| >= 2^20.
ReducedAngle ReduceHuge(double x);

// asin x for every x: NaN outside [-1, 1]. Below 1/2 the odd polynomial
// directly; above, asin x = pi/2 - 2 asin s with s = sqrt((1 - |x|)/2), s
// corrected by the exact residual of its square.
inline double AsinKernel(double x) {
  const double a = Abs(x);
  const bool reflect = a > 0.5;
  const double half_rest = 0.5 * (1.0 - a);  // exact for a >= 1/2
  const double s = Select(reflect, std::sqrt(Select(half_rest >= 0.0, half_rest, 0.0)), a);
  const double z = Select(reflect, half_rest, a * a);
  const double p = s * z * Polynomial(kAsinKernel, z);  // asin s - s
  const DoubleDouble square = TwoProduct(s, s);
  const double correction = ((half_rest - square.hi) - square.lo) / Select(s > 0.0, s + s, 1.0);
  const DoubleDouble head = TwoSum(kPio2Hi, -2.0 * s);
  const double reflected = head.hi + ((head.lo + kPio2Lo) - 2.0 * (correction + p));
  const double direct = a + p;
  const double magnitude = Select(reflect, reflected, direct);
  // |x| > 1: NaN; the sign of x otherwise (also for zeros).
  return Select(a > 1.0, (x - x) / (x - x), WithSignOf(magnitude, x));
}

// The arguments the branch-free atan2 handles: both finite, not both zero.
inline bool InAtan2KernelDomain(double y, double x) {
  return Abs(x) <= 0x1.fffffffffffffp1023 && Abs(y) <= 0x1.fffffffffffffp1023 && (x != 0.0 || y != 0.0);
}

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
  // Scaling keeps the split products of the compensated quotient in range; the
  // quotient itself divides the unscaled values when c = 0.
  const double scale = Select(b > 0x1p600, 0x1p-700, Select(b < 0x1p-600, 0x1p700, 1.0));
  const double as = a * scale;
  const double bs = b * scale;
  const bool upper = a > 0x1.a827999fcef32p-2 * b;  // tan(pi/8)
  const double c = Select(upper, 1.0, 0.0);
  const DoubleDouble numerator = TwoSum(as, -(c * bs));
  const DoubleDouble denominator = TwoSum(bs, c * as);
  const double uh = Select(upper, numerator.hi, a) / Select(upper, denominator.hi, b);
  const DoubleDouble product = TwoProduct(uh, denominator.hi);
  const double residual = (((numerator.hi - product.hi) - product.lo) + numerator.lo) - uh * denominator.lo;
  const double ul = Select(Abs(uh) < 0x1p-60, 0.0, residual / denominator.hi);
  const double z = uh * uh;
  const double tail = ul + uh * z * Polynomial(kAtanKernel, z);  // atan u - uh
  // not swapped: m = c (x >= 0), 4 - c (x < 0); swapped: m = 2 - c, 2 + c.
  const bool negative_sigma = swap != negative_x;
  const double sigma = Select(negative_sigma, -1.0, 1.0);
  const double base = Select(swap, 2.0, Select(negative_x, 4.0, 0.0));
  const double m = base + sigma * c;
  const DoubleDouble sum = TwoSum(m * kPio4Head, sigma * uh);
  const double result = sum.hi + (sum.lo + (m * kPio4Tail + sigma * tail));
  return WithSignOf(result, y);
}

// atan2 for the arguments outside InAtan2KernelDomain, as C99 Annex F defines.
double Atan2OutOfLine(double y, double x);

// exp x = 2^m p for |x| <= 800 or NaN: x = (64 m + j) ln2/64 + r with
// |j| <= 32 and |r| <= ln2/128, ln2/64 in three pieces (exact products with the
// multiple), p = 2^(j/64) (1 + (exp r - 1)) with 2^(j/64) from a double-double
// table and exp r - 1 a short polynomial.
struct ScaledExp {
  double p;
  double m;
};

inline ScaledExp ExpScaled(double x) {
  const double shifted = x * kSixtyFourOverLn2 + kRoundingShift;
  const double k = shifted - kRoundingShift;  // |k| < 2^17
  const double t = x - k * kLn2Over64Part1;   // exact
  const DoubleDouble r = TwoSum(t, -(k * kLn2Over64Part2));
  const double rh = r.hi;
  const double rl = r.lo - k * kLn2Over64Part3;
  const double m = (k * 0x1p-6 + kRoundingShift) - kRoundingShift;
  const double j = k - 64.0 * m;  // in [-32, 32]
  const std::uint64_t index = Bits(j + (32.0 + kRoundingShift)) & 127u;
  const double table_hi = kExpTable[index][0];
  const double table_lo = kExpTable[index][1];
  const double exp_r_minus_1 = rh + (rl + rh * rh * Polynomial(kExpKernel, rh));
  return {table_hi + (table_lo + table_hi * exp_r_minus_1), m};
}

// 2^n for an integer-valued double n in [-1022, 1023].
inline double PowerOfTwo(double n) { return FromBits(Bits(n + (1023.0 + kRoundingShift)) << 52); }

// exp x for every x, branch-free. 2^m is applied as two factors in the normal
// range, so that overflow and the gradual underflow into subnormals round once.
inline double ExpKernel(double x) {
  // |x| > 800 gives the same overflow or underflow as +-800. (The clamp keeps
  // the sign of x rather than a constant: a constant path would be folded into
  // a branch of its own, and the table loads behind a branch stop the loop from
  // vectorising.) NaN stays NaN.
  const ScaledExp e = ExpScaled(Select(Abs(x) > 800.0, WithSignOf(800.0, x), x));
  const double m1 = (0.5 * e.m + kRoundingShift) - kRoundingShift;
  return (e.p * PowerOfTwo(m1)) * PowerOfTwo(e.m - m1);
}

}  // namespace elementary

// Below 0.78 the kernel's quotient by pi/2 is 0 and its reduction leaves x
// exactly: a single call skips it, with the same bits.
inline SinCosResult SinCos(double x) {
  const double a = elementary::Abs(x);
  if (a < 0.78) {
    SinCosResult v = elementary::SinCosOfReduced(x, 0.0);
    v.sin = a < 0x1p-26 ? x : v.sin;
    return v;
  }
  if (elementary::InSinCosKernelDomain(x)) [[likely]] return elementary::SinCosKernel(x);
  return elementary::SinCosOutOfLine(x);
}
inline double Sin(double x) { return SinCos(x).sin; }
inline double Cos(double x) { return SinCos(x).cos; }
// The same operations as AsinKernel for |x| <= 1/2, without the reflected
// path's square root and division that a single call would otherwise pay for.
inline double Asin(double x) {
  const double a = elementary::Abs(x);
  if (a <= 0.5) {
    const double z = a * a;
    return elementary::WithSignOf(a + a * z * elementary::Polynomial(elementary::kAsinKernel, z), x);
  }
  return elementary::AsinKernel(x);
}
inline double Atan2(double y, double x) {
  if (elementary::InAtan2KernelDomain(y, x)) [[likely]] return elementary::Atan2Kernel(y, x);
  return elementary::Atan2OutOfLine(y, x);
}
// For |x| < 708 the result is normal and 2^m one exact factor: the same bits
// as ExpKernel's two factors, with less work for a single call.
inline double Exp(double x) {
  if (elementary::Abs(x) < 708.0) [[likely]] {
    const elementary::ScaledExp e = elementary::ExpScaled(x);
    return e.p * elementary::PowerOfTwo(e.m);
  }
  return elementary::ExpKernel(x);
}

}  // namespace orvanta
