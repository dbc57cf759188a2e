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

// Values that pass through sin, cos, asin, atan2 or exp: glibc's results are
// the reference, and the Windows runtime may differ in the last bits.
#if defined(_WIN32)
inline constexpr std::uint64_t kTranscendentalUlps = 4;
#else
inline constexpr std::uint64_t kTranscendentalUlps = 0;
#endif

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

// Exact on Linux; within a few ulps on Windows, for values computed through
// the runtime's transcendental functions.
#define EXPECT_MATH_EQ(actual, expected) \
  EXPECT_TRUE(::orvanta_test::WithinUlps((actual), (expected), ::orvanta_test::kTranscendentalUlps))

// Bit-for-bit equality (distinguishes -0.0 from 0.0 and NaN payloads).
#define EXPECT_SAME_BITS(actual, expected) \
  EXPECT_EQ(std::bit_cast<std::uint64_t>(static_cast<double>(actual)), std::bit_cast<std::uint64_t>(static_cast<double>(expected)))
