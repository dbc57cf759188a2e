// The library's one finiteness test.
#pragma once

#include <bit>
#include <cstdint>

namespace orvanta {

// A double is finite when its 11-bit IEEE 754 exponent field (bits 52 to 62)
// is not all ones. Tested on the bits so that no compiler setting can turn it
// into something else: zeros and subnormals are finite, infinities and NaNs of
// either sign are not.
inline bool IsFinite(double value) {
  constexpr std::uint64_t kExponentMask = 0x7ff0000000000000ULL;
  return (std::bit_cast<std::uint64_t>(value) & kExponentMask) != kExponentMask;
}

// Finite and > 0: the check of every time step, duration, angle and magnitude
// that must be positive.
inline bool IsFinitePositive(double value) { return IsFinite(value) && value > 0.0; }

// True when all four values are finite; the order of the values is free.
inline bool IsFiniteQuaternionValues(double a, double b, double c, double d) {
  return IsFinite(a) && IsFinite(b) && IsFinite(c) && IsFinite(d);
}

// True when all three values are finite.
inline bool IsFiniteVector3Values(double x, double y, double z) {
  return IsFinite(x) && IsFinite(y) && IsFinite(z);
}

}  // namespace orvanta
