// White Gaussian noise for the simulated sensors (internal to sim/).
#pragma once

#include <Eigen/Core>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

#include "elementary/elementary.h"

namespace orvanta_sim {

// The natural logarithm of u in (0, 1] in plain double arithmetic, so that the
// noise is the same bits on every platform: u = m 2^e with m in [1/sqrt 2,
// sqrt 2) (frexp is exact), log m = 2 atanh f with f = (m - 1)/(m + 1),
// |f| < 0.172, by its odd series to f^23 (truncation below 1e-19).
inline double LogOfUniform(double u) {
  int e = 0;
  double m = std::frexp(u, &e);  // m in [1/2, 1)
  if (m < std::numbers::sqrt2 / 2.0) {
    m *= 2.0;
    e -= 1;
  }
  const double f = (m - 1.0) / (m + 1.0);
  const double f2 = f * f;
  double series = 1.0 / 23.0;
  for (int k = 21; k >= 1; k -= 2) series = 1.0 / k + f2 * series;
  return static_cast<double>(e) * std::numbers::ln2 + 2.0 * f * series;
}

// Standard normal deviates by the Box-Muller transform on the raw output of
// std::mt19937_64 (whose sequence the standard fixes), so the noise does not
// depend on a standard library's distribution classes.
class NormalNoise {
 public:
  explicit NormalNoise(std::uint64_t seed) : engine_(seed) {}

  double Next() {
    const double u1 = Uniform();
    const double u2 = Uniform();
    return std::sqrt(-2.0 * LogOfUniform(u1)) * orvanta::Cos(2.0 * std::numbers::pi * u2);
  }

  // Three deviates drawn x, y, z in that order, times standardDeviation.
  Eigen::Vector3d NextVector(double standardDeviation) {
    const double x = Next();
    const double y = Next();
    const double z = Next();
    return Eigen::Vector3d(x, y, z) * standardDeviation;
  }

 private:
  // Uniform in (0, 1]: never 0, so the logarithm stays finite.
  double Uniform() { return static_cast<double>((engine_() >> 11) + 1) * 0x1p-53; }

  std::mt19937_64 engine_;
};

}  // namespace orvanta_sim
