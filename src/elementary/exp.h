// exp: the kernel ExpKernel, which a vector loop runs on every element, and
// the single call Exp; both give the same bits.
//
// Exp tests the shifted quotient x 64/ln2 + 1.5 * 2^52 in integer arithmetic:
// its encoding is C + k with C that of 1.5 * 2^52, so one unsigned comparison
// tells |k| <= kExpMaxQuotient, which excludes NaN, infinities and every
// |x| >= 708 (their encodings lie outside [C - kExpMaxQuotient,
// C + kExpMaxQuotient]). For those k:
// - 2^m (|m| <= 1021) and the result are normal, so 2^m is one exact factor
//   with the bits of the kernel's two (the kernel's clamp does not apply);
// - the row of k mod 128 of kExpTableByResidue holds the kernel's 2^(j/64) and
//   the scale: C has no bit below bit 51, so (shifted's encoding << 46) =
//   (k << 46) modulo 2^64;
// - the reduction is the kernel's (ReduceExp's operations on the same k).
// Every other argument runs the kernel.
#pragma once

#include <bit>
#include <cstdint>

#include "elementary/constants.h"
#include "elementary/exact_arithmetic.h"
#include "elementary/polynomial.h"

namespace orvanta {
namespace elementary {

// exp x = 2^m p for |x| <= kExpClampLimit or NaN: x = (64 m + j) ln2/64 + r with
// |j| <= 32 and |r| <= ln2/128, p = 2^(j/64) (1 + (exp r - 1)) with 2^(j/64)
// from a double-double table and exp r - 1 a short polynomial. ln2/64 is two
// pieces, the first of 36 bits, so that x - k piece1 is exact for |k| < 2^17;
// r is then x - k ln2/64 with one rounding, an error of at most 2^-61 next to
// |r| < 2^-7, which changes exp r by a relative 2^-61: no compensated
// reduction is needed for an error within an ulp.
struct ScaledExp {
  double p;
  double m;
};

// x = k ln2/64 + r with the integer k; shifted holds k in the low bits of its
// encoding.
struct ExpReduction {
  double shifted;
  double k;
  double r;
};

inline ExpReduction ReduceExp(double x) {
  const double shifted = x * kSixtyFourOverLn2 + kRoundingShift;
  const double k = shifted - kRoundingShift;  // |k| < 2^17
  const double t = x - k * kLn2Over64Part1;   // exact
  return {shifted, k, t - k * kLn2Over64Part2};
}

// 2^(j/64) exp(r) for 2^(j/64) = table_hi + table_lo.
inline double ExpOfReduced(double table_hi, double table_lo, double r) {
  const double exp_r_minus_1 = r + r * r * Polynomial(kExpKernel, r);
  return table_hi + (table_lo + table_hi * exp_r_minus_1);
}

inline ScaledExp ExpScaled(double x) {
  const ExpReduction r = ReduceExp(x);
  const double m = (r.k * 0x1p-6 + kRoundingShift) - kRoundingShift;
  const double j = r.k - 64.0 * m;  // in [-32, 32]
  const std::uint64_t index = Bits(j + (32.0 + kRoundingShift)) & 127u;
  return {ExpOfReduced(kExpTable[index][0], kExpTable[index][1], r.r), m};
}

// 2^n for an integer-valued double n in [-1022, 1023].
inline double PowerOfTwo(double n) { return FromBits(Bits(n + (1023.0 + kRoundingShift)) << 52); }

// exp x for every x, branch-free. 2^m is applied as two factors in the normal
// range, so that overflow and the gradual underflow into subnormals round once.
inline double ExpKernel(double x) {
  // |x| > kExpClampLimit gives the same overflow or underflow as the limit.
  // (The clamp keeps the sign of x rather than a constant: a constant path
  // would be folded into a branch of its own, and the table loads behind a
  // branch stop the loop from vectorising.) NaN stays NaN.
  const ScaledExp e = ExpScaled(Select(Abs(x) > kExpClampLimit, WithSignOf(kExpClampLimit, x), x));
  const double m1 = (0.5 * e.m + kRoundingShift) - kRoundingShift;
  return (e.p * PowerOfTwo(m1)) * PowerOfTwo(e.m - m1);
}

// kExpTable's rows by k mod 128, for a single exp call: m = round(k/64) with
// ties to even (the kernel's rounding shift) and j = k - 64 m depend on k mod
// 128 alone (k = 64 q + 32 rounds to the even one of q and q + 1, so j = +32
// for even q, -32 for odd q). scale[i] = (1023 << 52) - (j << 46) modulo 2^64,
// so that (k << 46) + scale[i] = (m + 1023) << 52, the encoding of 2^m.
struct ExpTableByResidue {
  double hi[128];
  double lo[128];
  std::uint64_t scale[128];
};

constexpr ExpTableByResidue MakeExpTableByResidue() {
  ExpTableByResidue t{};
  for (int i = 0; i < 128; ++i) {
    int j = i % 64;
    if (j > 32) j -= 64;
    if (j == 32 && i >= 64) j = -32;
    t.hi[i] = kExpTable[j + 32][0];
    t.lo[i] = kExpTable[j + 32][1];
    t.scale[i] = 0x3FF0000000000000ull - (static_cast<std::uint64_t>(static_cast<std::int64_t>(j)) << 46);
  }
  return t;
}

inline constexpr ExpTableByResidue kExpTableByResidue = MakeExpTableByResidue();

}  // namespace elementary

inline double Exp(double x) {
  using namespace elementary;
  constexpr std::uint64_t kShiftedBits = std::bit_cast<std::uint64_t>(kRoundingShift);
  const double shifted = x * kSixtyFourOverLn2 + kRoundingShift;
  const std::uint64_t u = Bits(shifted);
  if (u - kShiftedBits + kExpMaxQuotient <= 2 * kExpMaxQuotient) [[likely]] {
    const double k = shifted - kRoundingShift;
    const double t = x - k * kLn2Over64Part1;  // exact
    const std::uint64_t i = u & 127u;
    return ExpOfReduced(kExpTableByResidue.hi[i], kExpTableByResidue.lo[i], t - k * kLn2Over64Part2) *
           FromBits((u << 46) + kExpTableByResidue.scale[i]);
  }
  return ExpKernel(x);
}

}  // namespace orvanta
