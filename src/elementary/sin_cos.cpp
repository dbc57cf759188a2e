// The rare path of sin and cos: the reduction of huge arguments with the bits
// of 2/pi, and NaN for infinities and NaN.
#include "elementary/sin_cos.h"

#include <cstdint>

namespace orvanta::elementary {
namespace {

constexpr int kWindowWords = 7;  // 224 bits of 2/pi, starting just before x's units

// Word j of 2/pi, zero before the binary point.
std::uint32_t TwoOverPiWord(int j) { return j < 0 ? 0u : kTwoOverPiBits[j]; }

int FloorDivide(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The 32 bits of a little-endian limb array starting at bit position.
std::uint32_t Read32(const std::uint32_t* limbs, int count, int position) {
  const int index = position / 32;
  const int shift = position % 32;
  const std::uint64_t low = limbs[index];
  const std::uint64_t high = index + 1 < count ? limbs[index + 1] : 0u;
  return static_cast<std::uint32_t>(((high << 32) | low) >> shift);
}

}  // namespace

// x = m 2^e with the 53-bit integer m. Words of 2/pi whose product with x is a
// multiple of 4 are skipped; the next 224 bits give the integer part mod 4 and
// a fraction of 128 bits. The smallest fraction of a double's x * 2/pi is about
// 2^-62, so at least 66 bits of the fraction are significant, and the neglected
// bits of 2/pi are below 2^-138.
ReducedAngle ReduceHuge(double x) {
  const std::uint64_t bits = Bits(x);
  const bool negative = (bits >> 63) != 0;
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1075;
  const std::uint64_t mantissa = (bits & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
  const int first = FloorDivide(exponent - 2, 32);
  const int shift = 32 * (first + kWindowWords) - exponent;  // product = P 2^-shift

  // P = mantissa * window, little-endian 32-bit limbs.
  std::uint32_t window[kWindowWords];
  for (int i = 0; i < kWindowWords; ++i) window[i] = TwoOverPiWord(first + kWindowWords - 1 - i);
  constexpr int kLimbs = kWindowWords + 2;
  std::uint32_t product[kLimbs] = {};
  const std::uint32_t mantissa_limbs[2] = {static_cast<std::uint32_t>(mantissa),
                                           static_cast<std::uint32_t>(mantissa >> 32)};
  for (int m = 0; m < 2; ++m) {
    std::uint64_t carry = 0;
    for (int i = 0; i < kWindowWords; ++i) {
      const std::uint64_t t = static_cast<std::uint64_t>(window[i]) * mantissa_limbs[m] + product[i + m] + carry;
      product[i + m] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    for (int i = kWindowWords + m; i < kLimbs && carry != 0; ++i) {
      const std::uint64_t t = static_cast<std::uint64_t>(product[i]) + carry;
      product[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
  }

  std::uint64_t quadrant = Read32(product, kLimbs, shift) & 3u;
  std::uint32_t fraction[4];  // most significant first
  for (int i = 0; i < 4; ++i) fraction[i] = Read32(product, kLimbs, shift - 32 * (i + 1));
  double sign = 1.0;
  if ((fraction[0] >> 31) != 0) {  // fraction >= 1/2: round the quotient up
    quadrant += 1;
    sign = -1.0;
    std::uint64_t carry = 1;  // 2^128 - fraction = ~fraction + 1
    for (int i = 3; i >= 0; --i) {
      const std::uint64_t t = static_cast<std::uint64_t>(~fraction[i]) + carry;
      fraction[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
  }
  // The fraction as a double-double: each limb times its power of two is exact.
  DoubleDouble y = {static_cast<double>(fraction[3]) * 0x1p-128, 0.0};
  constexpr double kScales[3] = {0x1p-32, 0x1p-64, 0x1p-96};
  for (int i = 2; i >= 0; --i) {
    const DoubleDouble s = TwoSum(static_cast<double>(fraction[i]) * kScales[i], y.hi);
    y = {s.hi, y.lo + s.lo};
  }
  y = FastTwoSum(y.hi, y.lo);
  // r = y pi/2
  const DoubleDouble p = TwoProduct(y.hi, kPio2Hi);
  const DoubleDouble r = FastTwoSum(p.hi, p.lo + (y.hi * kPio2Lo + y.lo * kPio2Hi));
  const double signed_sign = negative ? -sign : sign;
  return {signed_sign * r.hi, signed_sign * r.lo, negative ? 0 - quadrant : quadrant};
}

SinCosResult SinCosOutOfLine(double x) {
  if (!(Abs(x) <= 0x1.fffffffffffffp1023)) return {x - x, x - x};  // NaN, invalid for infinities
  if (InSinCosKernelDomain(x)) return SinCosKernel(x);
  const ReducedAngle r = ReduceHuge(x);
  return ApplyQuadrant(SinCosOfReduced(r.hi, r.lo), r.quadrant);
}

}  // namespace orvanta::elementary
