// White Gaussian noise for the simulated sensors (internal to sim/).
#pragma once

#include <Eigen/Core>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace orvanta_sim {

// Standard normal deviates by the Box-Muller transform on the raw output of
// std::mt19937_64 (whose sequence the standard fixes), so the noise does not
// depend on a standard library's distribution classes.
class NormalNoise {
 public:
  explicit NormalNoise(std::uint64_t seed) : engine_(seed) {}

  double Next() {
    const double u1 = Uniform();
    const double u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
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
