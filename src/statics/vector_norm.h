// The Euclidean length of a three-axis sample, without overflow or underflow
// in its squares.
#pragma once

#include <cmath>

namespace orvanta {

namespace detail {

// Squares of components above about 2^511 overflow and those below about
// 2^-511 lose bits or vanish. Scaling by 2^-600 or 2^600 brings every finite
// component of such a sample into range; a power of two with an even exponent
// scales the squares by an exact power of four and the square root back by
// the same power of two, so the rescaled length has the bits the plain
// formula would have with an unbounded exponent.
constexpr double kNormDownScale = 0x1p-600;
constexpr double kNormUpScale = 0x1p600;
constexpr double kSmallestNormalSquare = 0x1p-1022;
constexpr double kLargestSquare = 0x1.fffffffffffffp1023;

// Whether a plain sum of squares lies in the normal range, where its square
// root has the bits of the exact length rounded; written without a branch
// for loops that only note it.
inline bool IsNormalSumOfSquares(double sumOfSquares) {
  return (sumOfSquares >= kSmallestNormalSquare) & (sumOfSquares <= kLargestSquare);
}

// Only reached when the plain sum of squares overflowed or fell below the
// normal range. Overflow means some component exceeds 2^511, so scaled down
// by 2^-600 every square stays below 2^848 and a component small enough to
// lose bits in the scaling (below 2^-422) is beneath the rounding of the
// length. Otherwise every component is below 2^-511 and scaled up by 2^600
// (exactly) lies between 2^-474 and 2^89, whose squares are normal.
inline double RescaledLength(double x, double y, double z) {
  const bool overflowed = (x * x + y * y) + z * z > kLargestSquare;
  const double scale = overflowed ? kNormDownScale : kNormUpScale;
  const double sx = x * scale;
  const double sy = y * scale;
  const double sz = z * scale;
  const double scaledLength = std::sqrt((sx * sx + sy * sy) + sz * sz);
  return scaledLength * (overflowed ? kNormUpScale : kNormDownScale);
}

}  // namespace detail

// sqrt((x*x + y*y) + z*z) of finite components, evaluated as written while
// the sum of squares lies in the normal range, so that ordinary samples get
// exactly its bits; otherwise through a power-of-two rescaling. +inf only when
// the exact length exceeds the largest double (above about 1.8e308).
inline double Vector3Length(double x, double y, double z) {
  const double sumOfSquares = (x * x + y * y) + z * z;
  if (detail::IsNormalSumOfSquares(sumOfSquares)) return std::sqrt(sumOfSquares);
  return detail::RescaledLength(x, y, z);
}

}  // namespace orvanta
