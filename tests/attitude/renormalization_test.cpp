// The renormalisation shortcut: the same bits as NormalizeOrIdentity, once and
// twice, on attitudes a filter meets and on inputs that are not unit at all.
#include "attitude/renormalization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "support/test_math.h"

namespace orvanta {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

void ExpectSameBits(const QuaternionValues& actual, const QuaternionValues& expected) {
  EXPECT_SAME_BITS(actual.w, expected.w);
  EXPECT_SAME_BITS(actual.x, expected.x);
  EXPECT_SAME_BITS(actual.y, expected.y);
  EXPECT_SAME_BITS(actual.z, expected.z);
}

// The fixed points are exactly the sums whose correctly rounded root is 1.
TEST(Renormalization, FixedSumsAreThoseWithARootOfOne) {
  const double one = 1.0;
  const double above = std::nextafter(one, 2.0), twoAbove = std::nextafter(above, 2.0);
  const double below = std::nextafter(one, 0.0);
  EXPECT_EQ(std::sqrt(above), 1.0);
  EXPECT_NE(std::sqrt(twoAbove), 1.0);
  EXPECT_NE(std::sqrt(below), 1.0);
  EXPECT_TRUE(HasUnitNorm({1.0, 0.0, 0.0, 0.0}));
  EXPECT_TRUE(HasUnitNorm({std::sqrt(above), 0.0, 0.0, 0.0}));
  for (double w : {std::sqrt(twoAbove), std::sqrt(below), 0.0, 2.0, kNaN, kInf}) {
    EXPECT_FALSE(HasUnitNorm({w, 0.0, 0.0, 0.0})) << w;
  }
}

// Attitudes as a filter leaves them (normalised results, some of them fixed
// points and some not), components that are powers of two or zeros of
// either sign, and inputs far from unit: every one normalised as
// NormalizeOrIdentity does, once and twice.
TEST(Renormalization, SameBitsAsNormalizeOrIdentity) {
  std::mt19937_64 random(20261231);
  std::uniform_real_distribution<double> component(-1.0, 1.0);
  std::vector<QuaternionValues> inputs = {
      {1.0, 0.0, 0.0, 0.0},   {-1.0, -0.0, 0.0, -0.0}, {0.5, 0.5, 0.5, -0.5}, {0.0, -0.0, 1.0, 0.0},
      {0.0, 0.0, 0.0, 0.0},   {1e-13, 0.0, 0.0, 0.0},  {2.0, 0.0, 0.0, 0.0},  {kNaN, 0.0, 0.0, 0.0},
      {1e300, 1e300, 0, 0},   {kInf, 0.0, 0.0, 0.0},   {1.0, 1e-300, -4.9e-324, 0.0}};
  for (int i = 0; i < 200000; ++i) {
    QuaternionValues q{component(random), component(random), component(random), component(random)};
    if (i % 5 == 0) q.y = 0.25;
    if (i % 7 == 0) q.z = -0.0;
    inputs.push_back(NormalizeValuesOrIdentity(q));
  }
  int fixed = 0;
  for (const QuaternionValues& q : inputs) {
    const QuaternionValues once = NormalizeValuesOrIdentity(q);
    ExpectSameBits(RenormalizeOrIdentity(q), once);
    ExpectSameBits(RenormalizeTwiceOrIdentity(q), NormalizeValuesOrIdentity(once));
    fixed += HasUnitNorm(q) ? 1 : 0;
    if (testing::Test::HasFailure()) break;
  }
  // Both paths of the shortcut were taken.
  EXPECT_GT(fixed, 10000);
  EXPECT_LT(fixed, static_cast<int>(inputs.size()) - 10000);
}

}  // namespace
}  // namespace orvanta
