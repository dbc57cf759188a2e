// The gyro series: the attitude carried from sample to sample, the per-sample
// fallbacks of each integrator, and the conversion to angles.
#include "attitude/gyro_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orientation/quaternion.h"
#include "orientation/yaw_pitch_roll.h"
#include "support/test_math.h"

namespace orvanta {
namespace {

// Runs short hand-built rate sequences with a 0.1 s step through the first-order and the RK4
// series and checks the returned attitudes entry by entry. Entry i is the attitude after sample i,
// so the start attitude is not part of the result. The cases cover a steady yaw rate, a NaN sample
// in the middle and unusable time steps. The conversion to angles is held against the
// single-quaternion conversion, with yaw in the x component.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void ExpectQuaternionNear(const Eigen::Quaterniond& actual, double w, double x, double y, double z) {
  EXPECT_NEAR(actual.w(), w, 1e-12);
  EXPECT_NEAR(actual.x(), x, 1e-12);
  EXPECT_NEAR(actual.y(), y, 1e-12);
  EXPECT_NEAR(actual.z(), z, 1e-12);
}

TEST(GyroSeries, TenStepsOfYawRate) {
  const SampleSequence samples(10, Eigen::Vector3d(0, 0, 1));
  const QuaternionSequence euler = IntegrateGyroSeriesEuler(IdentityQuaternionValue(), samples, 0.1);
  const QuaternionSequence rk4 = IntegrateGyroSeriesRK4(IdentityQuaternionValue(), samples, 0.1);
  ASSERT_EQ(euler.size(), 10u);
  ASSERT_EQ(rk4.size(), 10u);
  const SampleSequence eulerAngles = YawPitchRollSeriesFromQuaternions(euler);
  const SampleSequence rk4Angles = YawPitchRollSeriesFromQuaternions(rk4);
  ASSERT_EQ(eulerAngles.size(), 10u);
  // Each first-order step turns by 2 atan(0.05).
  for (std::size_t i = 0; i < 10; ++i) {
    // Entry i has seen i + 1 samples. After ten steps the yaw is 20 atan(0.05) = 0.999168, a
    // little short of the true 1 rad.
    EXPECT_NEAR(eulerAngles[i].x(), 2.0 * (i + 1) * std::atan(0.05), 1e-12);
    EXPECT_EQ(eulerAngles[i].y(), 0.0);
    EXPECT_EQ(eulerAngles[i].z(), 0.0);
    EXPECT_EQ(rk4Angles[i].y(), 0.0);
    EXPECT_EQ(rk4Angles[i].z(), 0.0);
  }
  EXPECT_NEAR(eulerAngles[9].x(), 0.999167914439, 1e-12);
  // The looser limit allows for an expected value written to 11 decimals.
  EXPECT_NEAR(rk4Angles[9].x(), 0.99999998048, 1e-11);
}

TEST(GyroSeries, NonFiniteSampleResetsFirstOrderAndHoldsRK4) {
  // The NaN sample separates the two fallbacks. The first-order series restarts at the identity,
  // so its third entry equals its first; RK4 keeps its attitude and ends after two good steps at a
  // half-angle of 0.1, w = cos(0.1) = 0.995004.
  const SampleSequence samples = {{0, 0, 1}, {kNaN, 0, 0}, {0, 0, 1}};
  const QuaternionSequence euler = IntegrateGyroSeriesEuler(IdentityQuaternionValue(), samples, 0.1);
  ASSERT_EQ(euler.size(), 3u);
  ExpectQuaternionNear(euler[0], 0.998752338878, 0, 0, 0.0499376169439);
  ExpectQuaternionNear(euler[1], 1, 0, 0, 0);
  ExpectQuaternionNear(euler[2], 0.998752338878, 0, 0, 0.0499376169439);

  const QuaternionSequence rk4 = IntegrateGyroSeriesRK4(IdentityQuaternionValue(), samples, 0.1);
  ASSERT_EQ(rk4.size(), 3u);
  ExpectQuaternionNear(rk4[0], 0.998750260444, 0, 0, 0.0499791682961);
  ExpectQuaternionNear(rk4[1], 0.998750260444, 0, 0, 0.0499791682961);
  ExpectQuaternionNear(rk4[2], 0.995004165473, 0, 0, 0.0998334147051);
}

TEST(GyroSeries, InvalidTimeStepGivesNoEntries) {
  const SampleSequence samples(3, Eigen::Vector3d(0, 0, 1));
  for (double dt : {0.0, -0.01, kNaN, std::numeric_limits<double>::infinity()}) {
    EXPECT_TRUE(IntegrateGyroSeriesEuler(IdentityQuaternionValue(), samples, dt).empty());
    EXPECT_TRUE(IntegrateGyroSeriesRK4(IdentityQuaternionValue(), samples, dt).empty());
  }
}

TEST(GyroSeries, AnglesAreConvertedEntryByEntry) {
  const QuaternionSequence attitudes = {QuaternionFromYawPitchRoll(0.3, -0.2, 0.1), Eigen::Quaterniond(kNaN, 0, 0, 0),
                                        QuaternionFromYawPitchRoll(-2.0, 1.0, 3.0)};
  const SampleSequence angles = YawPitchRollSeriesFromQuaternions(attitudes);
  ASSERT_EQ(angles.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const Eigen::Vector3d expected = ToVector3(YawPitchRollFromQuaternion(attitudes[i]));
    // Exact equality fails on NaN, so the NaN attitude in the middle must convert to finite
    // angles.
    EXPECT_TRUE(angles[i] == expected) << "entry " << i;
  }
}

}  // namespace
}  // namespace orvanta
