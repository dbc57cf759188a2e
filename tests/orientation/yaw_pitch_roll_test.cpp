// Conversions between quaternions and yaw, pitch, roll (the rotation
// properties over many attitudes are in edge_rotations_test.cpp).
#include "orientation/yaw_pitch_roll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "support/test_math.h"

namespace orvanta {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = std::numbers::pi;

TEST(QuaternionFromYawPitchRoll, KnownAttitude) {
  const Eigen::Quaterniond q = QuaternionFromYawPitchRoll(0.3, 0.2, 0.1);
  EXPECT_NEAR(q.w(), 0.981856, 1e-6);
  EXPECT_NEAR(q.x(), 0.064071, 1e-6);
  EXPECT_NEAR(q.y(), -0.091158, 1e-6);  // negative for a positive pitch
  EXPECT_NEAR(q.z(), 0.153439, 1e-6);
}

// The product of the three elementary quaternions, sign included (a rotation
// matrix cannot show the sign): w = cy cp cr - sy sp sr, x = cy cp sr + sy sp
// cr, y = sy cp sr - cy sp cr, z = sy cp cr + cy sp sr, with half angles.
TEST(QuaternionFromYawPitchRoll, MatchesTheClosedFormWithItsSign) {
  const double angles[][3] = {{0.3, 0.2, 0.1}, {4.0, 0.2, 0.1}, {-2.5, -1.2, -0.7}, {0.5, 3.0, -3.5}, {7.0, -8.0, 9.0}};
  for (const auto& a : angles) {
    SCOPED_TRACE(::testing::Message() << a[0] << ", " << a[1] << ", " << a[2]);
    const double cy = std::cos(a[0] / 2), sy = std::sin(a[0] / 2);
    const double cp = std::cos(a[1] / 2), sp = std::sin(a[1] / 2);
    const double cr = std::cos(a[2] / 2), sr = std::sin(a[2] / 2);
    const Eigen::Quaterniond q = QuaternionFromYawPitchRoll(a[0], a[1], a[2]);
    EXPECT_NEAR(q.w(), cy * cp * cr - sy * sp * sr, 1e-15);
    EXPECT_NEAR(q.x(), cy * cp * sr + sy * sp * cr, 1e-15);
    EXPECT_NEAR(q.y(), sy * cp * sr - cy * sp * cr, 1e-15);
    EXPECT_NEAR(q.z(), sy * cp * cr + cy * sp * sr, 1e-15);
  }
}

TEST(QuaternionFromYawPitchRoll, AnyNonFiniteAngleGivesTheIdentity) {
  for (double bad : {kNaN, kInf, -kInf}) {
    SCOPED_TRACE(bad);
    for (const Eigen::Quaterniond& q : {QuaternionFromYawPitchRoll(bad, 0.2, 0.1),
                                        QuaternionFromYawPitchRoll(0.3, bad, 0.1),
                                        QuaternionFromYawPitchRoll(0.3, 0.2, bad)}) {
      EXPECT_SAME_BITS(q.w(), 1.0);
      EXPECT_SAME_BITS(q.x(), 0.0);
      EXPECT_SAME_BITS(q.y(), 0.0);
      EXPECT_SAME_BITS(q.z(), 0.0);
    }
  }
}

TEST(YawPitchRollFromQuaternion, QuarterTurnsAboutYAreVerticalPitches) {
  const double c = orvanta_test::kCosQuarterPi, s = orvanta_test::kSinQuarterPi;
  const YawPitchRoll up = YawPitchRollFromQuaternion(Eigen::Quaterniond(c, 0, -s, 0));
  EXPECT_SAME_BITS(up.pitch, kPi / 2);
  EXPECT_EQ(up.roll, 0.0);
  EXPECT_EQ(up.yaw, 0.0);
  const YawPitchRoll down = YawPitchRollFromQuaternion(Eigen::Quaterniond(c, 0, s, 0));
  EXPECT_SAME_BITS(down.pitch, -kPi / 2);
  EXPECT_EQ(down.roll, 0.0);
  EXPECT_EQ(down.yaw, 0.0);
}

// At the lock the turn about the vertical is reported whole in yaw:
// yaw + roll at +pi/2, yaw - roll at -pi/2.
TEST(YawPitchRollFromQuaternion, GimbalLockReportsTheVerticalTurnAsYaw) {
  const YawPitchRoll up = YawPitchRollFromQuaternion(QuaternionFromYawPitchRoll(0.3, kPi / 2, 0.1));
  EXPECT_NEAR(up.yaw, 0.4, 1e-15);
  EXPECT_SAME_BITS(up.pitch, kPi / 2);
  EXPECT_EQ(up.roll, 0.0);
  const YawPitchRoll down = YawPitchRollFromQuaternion(QuaternionFromYawPitchRoll(0.3, -kPi / 2, 0.1));
  EXPECT_NEAR(down.yaw, 0.2, 1e-15);
  EXPECT_SAME_BITS(down.pitch, -kPi / 2);
  EXPECT_EQ(down.roll, 0.0);
}

TEST(YawPitchRollFromQuaternion, DegenerateQuaternionsGiveZeroAngles) {
  const Eigen::Quaterniond cases[] = {
      {0, 0, 0, 0}, {1e-13, 0, 0, 1e-13}, {kNaN, 0, 0, 0}, {1, 0, kInf, 0}, {0.5, 0.5, 0.5, -kNaN},
  };
  for (const Eigen::Quaterniond& q : cases) {
    const YawPitchRoll a = YawPitchRollFromQuaternion(q);
    EXPECT_EQ(a.yaw, 0.0);
    EXPECT_EQ(a.pitch, 0.0);
    EXPECT_EQ(a.roll, 0.0);
  }
  // (-1, 0, 0, 0) is the identity rotation.
  const YawPitchRoll minusOne = YawPitchRollFromQuaternion(Eigen::Quaterniond(-1, 0, 0, 0));
  EXPECT_EQ(minusOne.yaw, 0.0);
  EXPECT_EQ(minusOne.pitch, 0.0);
  EXPECT_EQ(minusOne.roll, 0.0);
}

// Any norm: the quaternion is normalised before the angles are taken.
TEST(YawPitchRollFromQuaternion, DoesNotDependOnTheLength) {
  const Eigen::Quaterniond q = QuaternionFromYawPitchRoll(0.3, 0.2, 0.1);
  const YawPitchRoll a = YawPitchRollFromQuaternion(q);
  for (double scale : {1e-6, 4.0, 1e200}) {
    SCOPED_TRACE(scale);
    const YawPitchRoll b = YawPitchRollFromQuaternion(
        Eigen::Quaterniond(scale * q.w(), scale * q.x(), scale * q.y(), scale * q.z()));
    EXPECT_NEAR(b.yaw, a.yaw, 1e-15);
    EXPECT_NEAR(b.pitch, a.pitch, 1e-15);
    EXPECT_NEAR(b.roll, a.roll, 1e-15);
  }
}

}  // namespace
}  // namespace orvanta
