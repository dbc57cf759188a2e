// Exact sums and products of doubles, and the bit operations the kernels are
// built from (absolute value, sign transfer, selection) in forms a vectorising
// compiler turns into vector instructions.
#pragma once

#include <bit>
#include <cstdint>

namespace orvanta::elementary {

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

}  // namespace orvanta::elementary
