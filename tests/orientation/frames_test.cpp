// Attitudes relative to a reference, in the reference body's axes and in the
// world axes.
#include "orientation/frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "orientation/quaternion.h"
#include "orientation/yaw_pitch_roll.h"
#include "support/test_math.h"

namespace orvanta {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;
constexpr double kTenDegrees = 10 * kPi / 180;

Eigen::Quaterniond Scaled(const Eigen::Quaterniond& q, double s) {
  return Eigen::Quaterniond(s * q.w(), s * q.x(), s * q.y(), s * q.z());
}

void ExpectNear(const Eigen::Quaterniond& actual, const Eigen::Quaterniond& expected, double tolerance) {
  EXPECT_NEAR(actual.w(), expected.w(), tolerance);
  EXPECT_NEAR(actual.x(), expected.x(), tolerance);
  EXPECT_NEAR(actual.y(), expected.y(), tolerance);
  EXPECT_NEAR(actual.z(), expected.z(), tolerance);
}

void ExpectIdentity(const Eigen::Quaterniond& q) {
  EXPECT_SAME_BITS(q.w(), 1.0);
  EXPECT_SAME_BITS(q.x(), 0.0);
  EXPECT_SAME_BITS(q.y(), 0.0);
  EXPECT_SAME_BITS(q.z(), 0.0);
}

void ExpectAngles(const YawPitchRoll& a, double yaw, double pitch, double roll) {
  EXPECT_NEAR(a.yaw, yaw, 1e-15);
  EXPECT_NEAR(a.pitch, pitch, 1e-15);
  EXPECT_NEAR(a.roll, roll, 1e-15);
}

// A reference facing world +y (yaw pi/2), then 10 degrees about the body's
// own x axis: in the reference body's axes a roll; in the world axes a turn
// about world +y, which the angle convention reports as a negative pitch.
TEST(RelativeQuaternion, BodyAndWorldFormsSeeTheSameTurnInTheirOwnAxes) {
  const Eigen::Quaterniond r = QuaternionFromYawPitchRoll(kPi / 2, 0, 0);
  const Eigen::Quaterniond q = Multiply(r, QuaternionFromYawPitchRoll(0, 0, kTenDegrees));
  ExpectAngles(YawPitchRollFromQuaternion(BodyRelativeQuaternion(q, r)), 0, 0, kTenDegrees);
  ExpectAngles(YawPitchRollFromQuaternion(WorldRelativeQuaternion(q, r)), 0, -kTenDegrees, 0);
}

TEST(RelativeQuaternion, DoesNotDependOnTheInputLengths) {
  const Eigen::Quaterniond r = QuaternionFromYawPitchRoll(1.0, -0.3, 0.4);
  const Eigen::Quaterniond q = QuaternionFromYawPitchRoll(-2.0, 0.5, 2.5);
  ExpectNear(BodyRelativeQuaternion(Scaled(q, 10), Scaled(r, 3)), BodyRelativeQuaternion(q, r), 1e-15);
  ExpectNear(WorldRelativeQuaternion(Scaled(q, 10), Scaled(r, 3)), WorldRelativeQuaternion(q, r), 1e-15);
  ExpectNear(BodyRelativeQuaternion(q, q), Eigen::Quaterniond(1, 0, 0, 0), 2e-16);
}

// The body form multiplies the inputs as given, so any bad input spoils the
// product; the world form replaces a bad input by the identity first.
TEST(RelativeQuaternion, NonFiniteInputsGiveTheDocumentedFallbacks) {
  const Eigen::Quaterniond bad(kNaN, 0, 0, 0);
  const Eigen::Quaterniond r = Scaled(QuaternionFromYawPitchRoll(kPi / 2, 0, 0), 2);
  const Eigen::Quaterniond q = Scaled(QuaternionFromYawPitchRoll(0.3, 0.2, 0.1), 5);
  ExpectIdentity(BodyRelativeQuaternion(bad, r));
  ExpectIdentity(BodyRelativeQuaternion(q, bad));
  const Eigen::Quaterniond conjugate = Conjugate(NormalizeOrIdentity(r));
  ExpectNear(WorldRelativeQuaternion(bad, r), conjugate, 2e-16);
  ExpectAngles(YawPitchRollFromQuaternion(WorldRelativeQuaternion(bad, r)), -kPi / 2, 0, 0);
  ExpectNear(WorldRelativeQuaternion(q, bad), NormalizeOrIdentity(q), 2e-16);
}

// Lengths whose product is below 1e-12: the body form gives up, the world
// form normalises each input on its own.
TEST(RelativeQuaternion, TinyInputsSeparateTheTwoForms) {
  const Eigen::Quaterniond tiny(1e-7, 0, 0, 0);
  ExpectIdentity(BodyRelativeQuaternion(tiny, tiny));
  ExpectIdentity(WorldRelativeQuaternion(tiny, tiny));
  const Eigen::Quaterniond q(0.6e-7, 0.8e-7, 0, 0);
  ExpectIdentity(BodyRelativeQuaternion(q, tiny));
  ExpectNear(WorldRelativeQuaternion(q, tiny), Eigen::Quaterniond(0.6, 0.8, 0, 0), 1e-16);
  // Each below 1e-12 on its own: the world form sees two identities.
  ExpectIdentity(WorldRelativeQuaternion(Eigen::Quaterniond(0, 1e-13, 0, 0), Eigen::Quaterniond(0, 0, 1e-13, 0)));
}

}  // namespace
}  // namespace orvanta
