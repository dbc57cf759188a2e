// Comparisons shared by the test suites.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace orvanta_test {

// Distance in units in the last place between two finite doubles of any sign.
inline std::uint64_t UlpDistance(double a, double b) {
  auto ordered = [](double v) {
    const auto bits = std::bit_cast<std::int64_t>(v);
    return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
  };
  const std::int64_t ia = ordered(a), ib = ordered(b);
  return ia > ib ? static_cast<std::uint64_t>(ia) - static_cast<std::uint64_t>(ib)
                 : static_cast<std::uint64_t>(ib) - static_cast<std::uint64_t>(ia);
}

// sin(pi/4) and cos(pi/4) of the double nearest pi/4, correctly rounded: the
// library's own sin and cos give these bits on every platform.
inline constexpr double kSinQuarterPi = 0.7071067811865475;
inline constexpr double kCosQuarterPi = 0.7071067811865476;

inline ::testing::AssertionResult WithinUlps(double actual, double expected, std::uint64_t ulps) {
  if (std::isnan(actual) && std::isnan(expected)) return ::testing::AssertionSuccess();
  if (actual == expected) return ::testing::AssertionSuccess();
  const std::uint64_t distance = UlpDistance(actual, expected);
  if (distance <= ulps) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << ::testing::PrintToString(actual) << " differs from "
                                       << ::testing::PrintToString(expected) << " by " << distance
                                       << " ulps (allowed " << ulps << ")";
}

}  // namespace orvanta_test

// Bit-for-bit equality (distinguishes -0.0 from 0.0 and NaN payloads).
#define EXPECT_SAME_BITS(actual, expected) \
  EXPECT_EQ(std::bit_cast<std::uint64_t>(static_cast<double>(actual)), std::bit_cast<std::uint64_t>(static_cast<double>(expected)))
