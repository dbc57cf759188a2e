// The quaternion core's internal operations: the product, and the test that
// shows a normalisation would return its input (the exported operations are
// tested through the exports, orientation_exports_test.cpp).
#include "orientation/quaternion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "support/test_math.h"

namespace orvanta {
namespace {

// Takes w first, like Eigen's four-scalar constructor; coeffs() instead stores x, y, z, w.
Eigen::Quaterniond Q(double w, double x, double y, double z) { return Eigen::Quaterniond(w, x, y, z); }

// EXPECT_EQ would accept -0.0 for 0.0 and would reject a NaN compared with itself, so components
// are compared by their bits.
void ExpectSameBits(const Eigen::Quaterniond& actual, const Eigen::Quaterniond& expected) {
  EXPECT_SAME_BITS(actual.w(), expected.w());
  EXPECT_SAME_BITS(actual.x(), expected.x());
  EXPECT_SAME_BITS(actual.y(), expected.y());
  EXPECT_SAME_BITS(actual.z(), expected.z());
}


// Both orders of each pair are listed because the product does not commute: for i j the z sum is 1
// * 1 = 1, giving k, while for j i it is -(1 * 1) = -1. Components of 0 and 1 multiply exactly, so
// no tolerance is needed.
TEST(Multiply, FollowsHamiltonRulesOfTheBasis) {
  const Eigen::Quaterniond one = Q(1, 0, 0, 0), i = Q(0, 1, 0, 0), j = Q(0, 0, 1, 0), k = Q(0, 0, 0, 1);
  struct Case {
    const char* name;
    Eigen::Quaterniond p, q, product;
  } const cases[] = {
      {"1 i", one, i, i},        {"i 1", i, one, i},         {"i i", i, i, Q(-1, 0, 0, 0)},
      {"j j", j, j, Q(-1, 0, 0, 0)}, {"k k", k, k, Q(-1, 0, 0, 0)}, {"i j", i, j, k},
      {"j i", j, i, Q(0, 0, 0, -1)}, {"j k", j, k, i},         {"k j", k, j, Q(0, -1, 0, 0)},
      {"k i", k, i, j},          {"i k", i, k, Q(0, 0, -1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Eigen::Quaterniond r = Multiply(c.p, c.q);
    EXPECT_EQ(r.w(), c.product.w());
    EXPECT_EQ(r.x(), c.product.x());
    EXPECT_EQ(r.y(), c.product.y());
    EXPECT_EQ(r.z(), c.product.z());
  }
}

// Values chosen so that another summation order rounds differently: the
// product must be bit-reproducible, summed left to right as documented.
TEST(Multiply, SumsEachComponentLeftToRight) {
  const Eigen::Quaterniond p = Q(2.9, -0.2, 0.9, 0.7), q = Q(3.3, 2.9, 1e-8, 3.3);
  // The expected sums are evaluated here with explicit parentheses. A fused multiply-add on only
  // one side of the comparison could change the last bit.
  const double pw = p.w(), px = p.x(), py = p.y(), pz = p.z();
  const double qw = q.w(), qx = q.x(), qy = q.y(), qz = q.z();
  const Eigen::Quaterniond r = Multiply(p, q);
  EXPECT_SAME_BITS(r.w(), ((pw * qw - px * qx) - py * qy) - pz * qz);
  EXPECT_SAME_BITS(r.x(), ((pw * qx + px * qw) + py * qz) - pz * qy);
  EXPECT_SAME_BITS(r.y(), ((pw * qy - px * qz) + py * qw) + pz * qx);
  EXPECT_SAME_BITS(r.z(), ((pw * qz + px * qy) - py * qx) + pz * qw);
}

// HasUnitNorm claims that normalising returns q itself: exactly the sums of
// squares 1 and 1 + 2^-52, whose roots round to 1, and not their neighbours
// 1 - 2^-53 and 1 + 2^-51, whose roots are not 1.
TEST(NormalizeOrIdentity, HasUnitNormExactlyWhenNormalisingKeepsTheBits) {
  struct Case {
    QuaternionValues q;
    bool unit;
  };
  const Case cases[] = {
      {{1.0 - 0x1p-53, 0x1.00001p-27, 0, 0}, false},  // sum 1 - 2^-53
      {{1.0, 0, 0, 0}, true},                           // sum 1
      {{1.0, 0x1p-26, 0, 0}, true},                     // sum 1 + 2^-52
      {{1.0 + 0x1p-52, 0, 0, 0}, false},                // sum 1 + 2^-51
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.q.w);
    EXPECT_EQ(HasUnitNorm(c.q), c.unit);
    const QuaternionValues n = NormalizeValuesOrIdentity(c.q);
    const bool same = std::bit_cast<std::uint64_t>(n.w) == std::bit_cast<std::uint64_t>(c.q.w) &&
                      std::bit_cast<std::uint64_t>(n.x) == std::bit_cast<std::uint64_t>(c.q.x);
    EXPECT_EQ(same, c.unit);
  }
  // Normalised quaternions mostly pass, and every one that passes keeps its bits.
  int passed = 0;
  for (int i = 0; i < 1000; ++i) {
    const QuaternionValues u = NormalizeValuesOrIdentity({std::cos(i * 0.37), std::sin(i * 1.1), 0.3 * i - 150.0, 0.01});
    if (!HasUnitNorm(u)) continue;
    ++passed;
    ExpectSameBits(QuaternionOf(NormalizeValuesOrIdentity(u)), QuaternionOf(u));
  }
  EXPECT_GT(passed, 500);
}

}  // namespace
}  // namespace orvanta
