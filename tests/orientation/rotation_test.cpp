// Vector rotation and the direction of gravity in the body.
#include "orientation/rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "orientation/yaw_pitch_roll.h"
#include "support/test_math.h"

namespace orvanta {
namespace {

// Checks RotateVector3 and GravityBody for direction, exact operation order and degenerate input.
// A zero or near-zero quaternion acts as the identity, while a non-finite input gives the zero
// vector, so callers can tell the two apart. The yaw and pitch tests build their attitudes with
// QuaternionFromYawPitchRoll and therefore depend on its angle order and signs as well.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = std::numbers::pi;

void ExpectSameBits(const Eigen::Vector3d& actual, const Eigen::Vector3d& expected) {
  EXPECT_SAME_BITS(actual.x(), expected.x());
  EXPECT_SAME_BITS(actual.y(), expected.y());
  EXPECT_SAME_BITS(actual.z(), expected.z());
}

TEST(RotateVector3, QuarterTurnAboutZTakesXToY) {
  // With s = sin(pi / 4), t is (0, 2s, 0), so x becomes 1 - 2s * s = 0 and y becomes 2ws = 1, both
  // up to rounding. The z terms are products with zero, so z is exact.
  const Eigen::Quaterniond q(std::cos(kPi / 4), 0, 0, std::sin(kPi / 4));
  const Eigen::Vector3d v = RotateVector3(q, Eigen::Vector3d(1, 0, 0));
  EXPECT_NEAR(v.x(), 0.0, 4e-16);
  EXPECT_NEAR(v.y(), 1.0, 4e-16);
  EXPECT_EQ(v.z(), 0.0);
}

// t = 2 (u x v), v' = v + w t + u x t, each sum left to right.
TEST(RotateVector3, UsesTheDocumentedOperationOrder) {
  const Eigen::Quaterniond q(0.6, -0.48, 0.0, 0.64);  // unit: normalising leaves it as is
  const Eigen::Vector3d v(0.3, -1.7, 2.9);
  const double w = q.w(), ux = q.x(), uy = q.y(), uz = q.z();
  // Here t is about (2.176, 3.168, 1.632), and the rotated vector is about (-0.422, 2.377, 2.359).
  const double tx = 2 * (uy * v.z() - uz * v.y()), ty = 2 * (uz * v.x() - ux * v.z()),
               tz = 2 * (ux * v.y() - uy * v.x());
  // The cross product u x t is formed in its own parentheses and added last; regrouping it can
  // change the last bit.
  const Eigen::Vector3d expected(v.x() + w * tx + (uy * tz - uz * ty), v.y() + w * ty + (uz * tx - ux * tz),
                                 v.z() + w * tz + (ux * ty - uy * tx));
  ExpectSameBits(RotateVector3(q, v), expected);
}

TEST(RotateVector3, NearZeroQuaternionLeavesTheVectorUnchanged) {
  const Eigen::Vector3d v(0.3, -1.7, 2.9);
  ExpectSameBits(RotateVector3(Eigen::Quaterniond(0, 0, 0, 0), v), v);
  // The length 1e-13 is too small to normalise; dividing by it would give a half turn about x.
  ExpectSameBits(RotateVector3(Eigen::Quaterniond(0, 1e-13, 0, 0), v), v);
}

TEST(RotateVector3, AnyNonFiniteInputGivesTheZeroVector) {
  const Eigen::Quaterniond q(0.6, -0.48, 0.0, 0.64);
  for (double bad : {kNaN, kInf, -kInf}) {
    SCOPED_TRACE(bad);
    for (int i = 0; i < 4; ++i) {
      Eigen::Quaterniond b = q;
      // coeffs() is ordered x, y, z, w, so index 3 is the scalar part.
      b.coeffs()[i] = bad;
      // NormalizeOrIdentity alone would turn this quaternion into the identity and return (1, 2,
      // 3), so non-finite input must be caught separately.
      ExpectSameBits(RotateVector3(b, Eigen::Vector3d(1, 2, 3)), Eigen::Vector3d::Zero());
    }
    for (int i = 0; i < 3; ++i) {
      Eigen::Vector3d v(1, 2, 3);
      v[i] = bad;
      ExpectSameBits(RotateVector3(q, v), Eigen::Vector3d::Zero());
      // Even when the quaternion is degenerate.
      ExpectSameBits(RotateVector3(Eigen::Quaterniond(0, 0, 0, 0), v), Eigen::Vector3d::Zero());
    }
  }
}

TEST(GravityBody, IsUpForTheIdentityAtAnyLengthAndZeroWhenNonFinite) {
  ExpectSameBits(GravityBody(Eigen::Quaterniond(2, 0, 0, 0)), Eigen::Vector3d(0, 0, 1));
  ExpectSameBits(GravityBody(Eigen::Quaterniond(0, 0, 0, 0)), Eigen::Vector3d(0, 0, 1));
  ExpectSameBits(GravityBody(Eigen::Quaterniond(1, 0, kInf, 0)), Eigen::Vector3d::Zero());
  ExpectSameBits(GravityBody(Eigen::Quaterniond(kNaN, 0, 0, 0)), Eigen::Vector3d::Zero());
}

TEST(GravityBody, DoesNotDependOnYaw) {
  // A turn about the vertical leaves the up axis alone, so only pitch 0.2 and roll 0.1 enter:
  // about (0.199, 0.098, 0.975).
  const Eigen::Vector3d expected(std::sin(0.2), std::cos(0.2) * std::sin(0.1), std::cos(0.2) * std::cos(0.1));
  for (double yaw : {-3.0, -1.0, 0.0, 0.5, 2.0, kPi}) {
    SCOPED_TRACE(yaw);
    const Eigen::Vector3d g = GravityBody(QuaternionFromYawPitchRoll(yaw, 0.2, 0.1));
    EXPECT_NEAR(g.x(), expected.x(), 1e-15);
    EXPECT_NEAR(g.y(), expected.y(), 1e-15);
    EXPECT_NEAR(g.z(), expected.z(), 1e-15);
  }
}

// A positive pitch lifts the body x axis towards world +z: the body's
// nose-up attitude sees gravity's up axis on its +x side.
TEST(GravityBody, PositivePitchLiftsTheBodyXAxis) {
  const Eigen::Quaterniond q = QuaternionFromYawPitchRoll(0.0, 0.3, 0.0);
  // Both checks read the same rotation matrix element, the world z of the body x axis, which is
  // sin(0.3), about 0.296. Checking it through both functions catches one of them using the
  // inverse rotation.
  EXPECT_GT(RotateVector3(q, Eigen::Vector3d(1, 0, 0)).z(), 0.0);
  EXPECT_GT(GravityBody(q).x(), 0.0);
}

}  // namespace
}  // namespace orvanta
