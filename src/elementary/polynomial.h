// Evaluation of the kernels' polynomials.
#pragma once

#include <bit>
#include <cstddef>

namespace orvanta::elementary {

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

}  // namespace orvanta::elementary
