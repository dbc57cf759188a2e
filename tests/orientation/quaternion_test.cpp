// The quaternion core: product, conjugate, safe normalisation, axis-angle.
#include "orientation/quaternion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cmath>
#include <limits>
#include <numbers>

#include "support/test_math.h"

namespace orvanta {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = std::numbers::pi;

Eigen::Quaterniond Q(double w, double x, double y, double z) { return Eigen::Quaterniond(w, x, y, z); }

void ExpectSameBits(const Eigen::Quaterniond& actual, const Eigen::Quaterniond& expected) {
  EXPECT_SAME_BITS(actual.w(), expected.w());
  EXPECT_SAME_BITS(actual.x(), expected.x());
  EXPECT_SAME_BITS(actual.y(), expected.y());
  EXPECT_SAME_BITS(actual.z(), expected.z());
}

void ExpectIdentity(const Eigen::Quaterniond& q) { ExpectSameBits(q, Q(1.0, 0.0, 0.0, 0.0)); }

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
  const double pw = p.w(), px = p.x(), py = p.y(), pz = p.z();
  const double qw = q.w(), qx = q.x(), qy = q.y(), qz = q.z();
  const Eigen::Quaterniond r = Multiply(p, q);
  EXPECT_SAME_BITS(r.w(), ((pw * qw - px * qx) - py * qy) - pz * qz);
  EXPECT_SAME_BITS(r.x(), ((pw * qx + px * qw) + py * qz) - pz * qy);
  EXPECT_SAME_BITS(r.y(), ((pw * qy - px * qz) + py * qw) + pz * qx);
  EXPECT_SAME_BITS(r.z(), ((pw * qz + px * qy) - py * qx) + pz * qw);
}

TEST(Conjugate, FlipsTheSignBitsOfTheVectorPartOnly) {
  ExpectSameBits(Conjugate(Q(1, 0, 0, 0)), Q(1, -0.0, -0.0, -0.0));
  const Eigen::Quaterniond c = Conjugate(Q(kNaN, 1, -kInf, 3));
  EXPECT_TRUE(std::isnan(c.w()));
  EXPECT_EQ(c.x(), -1.0);
  EXPECT_EQ(c.y(), kInf);
  EXPECT_EQ(c.z(), -3.0);
}

TEST(NormalizeOrIdentity, DividesByTheNormAndKeepsTheSign) {
  ExpectSameBits(NormalizeOrIdentity(Q(2, 0, 0, 0)), Q(1, 0, 0, 0));
  ExpectSameBits(NormalizeOrIdentity(Q(-1, 0, 0, 0)), Q(-1, 0, 0, 0));
  const double n = std::sqrt(30.0);
  ExpectSameBits(NormalizeOrIdentity(Q(1, 2, 3, 4)), Q(1 / n, 2 / n, 3 / n, 4 / n));
  ExpectSameBits(NormalizeOrIdentity(Q(-0.5, 0.5, -0.5, 0.5)), Q(-0.5, 0.5, -0.5, 0.5));
}

TEST(NormalizeOrIdentity, SumsTheSquaresInTheOrderWXYZ) {
  // These four squares sum to different doubles in other orders.
  const double w = 0.1, x = 0.2, y = 2.9, z = 1.1;
  const double n = std::sqrt(((w * w + x * x) + y * y) + z * z);
  ExpectSameBits(NormalizeOrIdentity(Q(w, x, y, z)), Q(w / n, x / n, y / n, z / n));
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

TEST(NormalizeOrIdentity, GivesTheIdentityBelowTheMinimumNorm) {
  ExpectIdentity(NormalizeOrIdentity(Q(0, 0, 0, 0)));
  ExpectIdentity(NormalizeOrIdentity(Q(-0.0, -0.0, -0.0, -0.0)));
  ExpectIdentity(NormalizeOrIdentity(Q(1e-13, 0, 0, 0)));
  ExpectIdentity(NormalizeOrIdentity(Q(0, std::nextafter(1e-12, 0.0), 0, 0)));
  // Squares that underflow: the norm computes as 0.
  ExpectIdentity(NormalizeOrIdentity(Q(0, 1e-170, 1e-170, 0)));
  ExpectIdentity(NormalizeOrIdentity(Q(0, 0, 5e-324, 0)));
  // A norm of exactly 1e-12 is still divided by (sqrt(x * x) == x).
  ExpectSameBits(NormalizeOrIdentity(Q(0, 1e-12, 0, 0)), Q(0, 1, 0, 0));
}

TEST(NormalizeOrIdentity, GivesTheIdentityForAnyNonFiniteComponent) {
  for (double bad : {kNaN, -kNaN, kInf, -kInf}) {
    for (int position = 0; position < 4; ++position) {
      double c[4] = {0.5, 0.5, 0.5, 0.5};
      c[position] = bad;
      SCOPED_TRACE(::testing::Message() << bad << " at " << position);
      ExpectIdentity(NormalizeOrIdentity(Q(c[0], c[1], c[2], c[3])));
    }
  }
}

// Finite components whose sum of squares overflows are rescaled by the
// largest magnitude first, so the result is still a unit quaternion.
TEST(NormalizeOrIdentity, StaysUnitWhenTheSumOfSquaresOverflows) {
  ExpectSameBits(NormalizeOrIdentity(Q(1e200, 0, 0, 0)), Q(1, 0, 0, 0));
  const Eigen::Quaterniond half = NormalizeOrIdentity(Q(1e300, 1e300, 0, 0));
  EXPECT_TRUE(orvanta_test::WithinUlps(half.w(), 0.7071067811865475, 1));
  EXPECT_TRUE(orvanta_test::WithinUlps(half.x(), 0.7071067811865475, 1));
  EXPECT_EQ(half.y(), 0.0);
  EXPECT_EQ(half.z(), 0.0);
  ExpectSameBits(NormalizeOrIdentity(Q(-DBL_MAX, DBL_MAX, DBL_MAX, -DBL_MAX)), Q(-0.5, 0.5, 0.5, -0.5));
  // A component far below the largest survives as its ratio to it.
  ExpectSameBits(NormalizeOrIdentity(Q(0, 0, 1e300, 1.0)), Q(0, 0, 1, 1e-300));
}

TEST(NormalizeOrIdentity, LargeComponentsWithAFiniteSumAreDividedAsUsual) {
  const double w = 1.2e154, x = 0.5e154;  // w^2 + x^2 = 1.69e308 < DBL_MAX
  const double n = std::sqrt(w * w + x * x);
  ASSERT_TRUE(std::isfinite(n));
  ExpectSameBits(NormalizeOrIdentity(Q(w, x, 0, 0)), Q(w / n, x / n, 0, 0));
}

TEST(QuaternionFromAxisAngle, TurnsRightHandedAboutTheNormalisedAxis) {
  const Eigen::Quaterniond q = QuaternionFromAxisAngle(0, 0, 2, kPi / 2);
  EXPECT_SAME_BITS(q.w(), orvanta_test::kCosQuarterPi);
  EXPECT_EQ(q.x(), 0.0);
  EXPECT_EQ(q.y(), 0.0);
  EXPECT_SAME_BITS(q.z(), orvanta_test::kSinQuarterPi);
  // The axis is normalised first, then scaled by the sine.
  const double n = std::sqrt(1.0 + 4.0 + 9.0), s = std::sin(0.35), c = std::cos(0.35);
  const Eigen::Quaterniond r = QuaternionFromAxisAngle(1, -2, 3, 0.7);
  const Eigen::Quaterniond expected = NormalizeOrIdentity(Q(c, 1 / n * s, -2 / n * s, 3 / n * s));
  ExpectSameBits(r, expected);
}

TEST(QuaternionFromAxisAngle, NegatedAngleAndReversedAxisAgree) {
  const Eigen::Quaterniond a = QuaternionFromAxisAngle(0.3, -0.4, 1.2, 1.1);
  const Eigen::Quaterniond b = QuaternionFromAxisAngle(-0.3, 0.4, -1.2, -1.1);
  EXPECT_EQ(a.w(), b.w());
  EXPECT_EQ(a.x(), b.x());
  EXPECT_EQ(a.y(), b.y());
  EXPECT_EQ(a.z(), b.z());
}

// The angle is not reduced: one more full turn flips the quaternion's sign.
TEST(QuaternionFromAxisAngle, DoesNotReduceTheAngle) {
  const Eigen::Quaterniond a = QuaternionFromAxisAngle(0, 1, 0, 0.5);
  const Eigen::Quaterniond b = QuaternionFromAxisAngle(0, 1, 0, 0.5 + 2 * kPi);
  EXPECT_NEAR(b.w(), -a.w(), 1e-15);
  EXPECT_NEAR(b.y(), -a.y(), 1e-15);
  EXPECT_LT(b.w(), 0.0);
}

TEST(QuaternionFromAxisAngle, GivesTheIdentityForDegenerateArguments) {
  ExpectIdentity(QuaternionFromAxisAngle(0, 0, 0, 1.0));
  ExpectIdentity(QuaternionFromAxisAngle(0, 1e-13, 0, 1.0));
  ExpectIdentity(QuaternionFromAxisAngle(1e-170, 1e-170, 1e-170, 1.0));
  for (double bad : {kNaN, kInf, -kInf}) {
    SCOPED_TRACE(bad);
    ExpectIdentity(QuaternionFromAxisAngle(bad, 0, 1, 1.0));
    ExpectIdentity(QuaternionFromAxisAngle(0, bad, 1, 1.0));
    ExpectIdentity(QuaternionFromAxisAngle(0, 0, bad, 1.0));
    ExpectIdentity(QuaternionFromAxisAngle(0, 0, 1, bad));
  }
  // An axis of length exactly 1e-12 is still normalised.
  const Eigen::Quaterniond q = QuaternionFromAxisAngle(0, 0, 1e-12, kPi / 2);
  ExpectSameBits(q, QuaternionFromAxisAngle(0, 0, 1, kPi / 2));
}

// An axis whose squared length overflows is rescaled by its largest
// magnitude first and keeps its direction.
TEST(QuaternionFromAxisAngle, KeepsAnAxisWhoseSquaredLengthOverflows) {
  ExpectSameBits(QuaternionFromAxisAngle(1e300, 0, 0, kPi / 2), QuaternionFromAxisAngle(1, 0, 0, kPi / 2));
  ExpectSameBits(QuaternionFromAxisAngle(-DBL_MAX, DBL_MAX, DBL_MAX, 2.0), QuaternionFromAxisAngle(-1, 1, 1, 2.0));
  const Eigen::Quaterniond q = QuaternionFromAxisAngle(1e300, 0, 0, kPi / 2);
  EXPECT_SAME_BITS(q.w(), orvanta_test::kCosQuarterPi);
  EXPECT_SAME_BITS(q.x(), orvanta_test::kSinQuarterPi);
}

}  // namespace
}  // namespace orvanta
