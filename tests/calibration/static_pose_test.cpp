#include "calibration/pose_segmentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>


namespace orvanta {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// atan2(1, 1), the tilt of (1, 1, 0), from the runtime that classifies.
const double kQuarterPi = std::atan2(1.0, 1.0);

TEST(ClassifyStaticPose, DominantAxisSignTiesAndTiltLimit) {
  struct Case {
    Eigen::Vector3d sample;
    double maxTilt;
    std::int32_t pose;
  };
  // The limit itself must be positive and finite: (0, 0, 9.8) has tilt 0 and passes with 1e-300,
  // but gets kNoPose with 0, -0.1, NaN or infinity. For (1, -1, -1) the tilt is atan2(sqrt(2), 1),
  // about 0.955, so it passes 1.0.
  const Case cases[] = {
      {{9.8, 0.1, -0.1}, 0.1, kPosePlusX},
      {{-9.8, 0.0, 0.0}, 0.1, kPoseMinusX},
      {{0.2, 9.8, 0.0}, 0.1, kPosePlusY},
      {{0.0, -9.8, 0.3}, 0.1, kPoseMinusY},
      {{0.0, 0.0, 9.8}, 0.1, kPosePlusZ},
      {{0.0, 0.0, -9.8}, 1e-300, kPoseMinusZ},  // tilt exactly 0
      // Ties go to the earlier axis; the tilt is then atan2(1, 1) = pi/4.
      {{1.0, 1.0, 0.0}, kQuarterPi, kPosePlusX},
      {{1.0, 1.0, 0.0}, std::nextafter(kQuarterPi, 0.0), kNoPose},
      {{0.0, -1.0, 1.0}, kQuarterPi, kPoseMinusY},
      {{1.0, -1.0, -1.0}, 1.0, kPosePlusX},
      // A later axis must be strictly larger.
      {{-1.0, 1.0000000000000002, 0.0}, 1.0, kPosePlusY},
      {{0.0, 0.0, 0.0}, 1.0, kNoPose},
      {{-0.0, 0.0, -0.0}, 1.0, kNoPose},
      {{kNaN, 0.0, 9.8}, 1.0, kNoPose},
      {{0.0, kInf, 0.0}, 1.0, kNoPose},
      {{0.0, 0.0, -kInf}, 1.0, kNoPose},
      {{0.0, 0.0, 9.8}, 0.0, kNoPose},
      {{0.0, 0.0, 9.8}, -0.1, kNoPose},
      {{0.0, 0.0, 9.8}, kNaN, kNoPose},
      {{0.0, 0.0, 9.8}, kInf, kNoPose},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyStaticPose(c.sample, c.maxTilt), c.pose)
        << c.sample.transpose() << " with maxTiltAngle " << c.maxTilt;
  }
}

TEST(ClassifyStaticPose, TiltUsesBothOtherComponents) {
  // tilt = atan2(sqrt(3^2 + 4^2), 10) = atan2(5, 10); only the exact limit passes.
  const double tilt = std::atan2(5.0, 10.0);
  EXPECT_EQ(ClassifyStaticPose({3.0, -10.0, 4.0}, tilt), kPoseMinusY);
  EXPECT_EQ(ClassifyStaticPose({3.0, -10.0, 4.0}, std::nextafter(tilt, 0.0)), kNoPose);
  EXPECT_EQ(ClassifyStaticPose({3.0, 4.0, 10.0}, tilt), kPosePlusZ);
}

// The tilt depends only on the ratios of the components, so a sample scaled
// by a power of two keeps its pose and its tilt, up to the rounding of a
// component scaled into the subnormal range, however large or small: squares
// that overflow (from about 1e154) or underflow must not decide it.
TEST(ClassifyStaticPose, TiltOfHugeAndTinySamplesIsThatOfTheirRatios) {
  constexpr double kMax = std::numeric_limits<double>::max();
  const double tilt = std::atan2(5.0, 10.0);
  for (double scale : {0x1p-1060, 0x1p-1000, 0x1p-600, 0x1p-520, 0x1p520, 0x1p600, 0x1p1019}) {
    SCOPED_TRACE(scale);
    EXPECT_EQ(ClassifyStaticPose(Eigen::Vector3d(3.0, -10.0, 4.0) * scale, tilt), kPoseMinusY);
    EXPECT_EQ(ClassifyStaticPose(Eigen::Vector3d(3.0, -10.0, 4.0) * scale, std::nextafter(tilt, 0.0)), kNoPose);
    EXPECT_EQ(ClassifyStaticPose(Eigen::Vector3d(0.05, -0.03, 1.0) * scale, 0.1), kPosePlusZ);
  }
  // Every component near the largest double: sqrt(a^2 + b^2) itself exceeds
  // it. tilt = atan(sqrt(1 + 1/4)) = 0.84107 rad.
  EXPECT_EQ(ClassifyStaticPose({kMax, kMax, 0.5 * kMax}, 0.842), kPosePlusX);
  EXPECT_EQ(ClassifyStaticPose({kMax, kMax, 0.5 * kMax}, 0.841), kNoPose);
  // A tiny off-axis reading against a normal one: the tilt is about 1e-200,
  // not 0.
  EXPECT_EQ(ClassifyStaticPose({1e-200, 0.0, 9.8}, 1e-202), kNoPose);
  EXPECT_EQ(ClassifyStaticPose({1e-200, 0.0, 9.8}, 2e-201), kPosePlusZ);
}

TEST(ScanCounts, RoundsHalfAwayFromZeroAndMapsOutOfRangeToInt32Min) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    double quotient;
    std::int32_t count;
  };
  // 2147483647.4 still rounds down to the int32 maximum, while .5 rounds up to 2^31 and no longer
  // fits. -2147483648.0 gives kMin too, so that value always means out of range.
  const Case cases[] = {
      {1.5, 2},   {2.5, 3},         {2.4999999999999996, 2}, {-1.5, -2}, {0.49, 0},
      {1.0, 1},   {2147483647.0, 2147483647}, {2147483647.4, 2147483647}, {2147483647.5, kMin},
      {-2147483648.0, kMin}, {-2147483648.5, kMin}, {1e300, kMin}, {kInf, kMin}, {-kInf, kMin}, {kNaN, kMin},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundToSampleCount(c.quotient), c.count) << c.quotient;

  // 0.75 / 0.5 = 1.5 rounds up to 2 samples, 1.25 / 0.5 to 3.
  EXPECT_EQ(ComputeScanCounts(0.5, 0.75, 0.5).windowLength, 2);
  EXPECT_EQ(ComputeScanCounts(0.5, 1.25, 0.5).windowLength, 3);
  EXPECT_EQ(ComputeScanCounts(0.5, 1.25, 0.5).step, 1);
  EXPECT_FALSE(ScanCountsFit(ComputeScanCounts(0.5, 0.5, 0.5), 10));  // N = 1
  // 0.2 / 0.5 = 0.4 rounds to a step of 0.
  EXPECT_FALSE(ScanCountsFit(ComputeScanCounts(0.5, 1.0, 0.2), 10));  // S = 0
  EXPECT_FALSE(ScanCountsFit(ComputeScanCounts(0.5, 1.0, kNaN), 10));
  // 1.0 / 1e-300 is about 1e300, so both counts become the negative out-of-range value.
  EXPECT_FALSE(ScanCountsFit(ComputeScanCounts(1e-300, 1.0, 1.0), 10));
  EXPECT_FALSE(ScanCountsFit(ComputeScanCounts(0.5, 1.5, 0.5), 2));  // fewer than N = 3 samples
  EXPECT_TRUE(ScanCountsFit(ComputeScanCounts(0.5, 1.5, 0.5), 3));
}

}  // namespace
}  // namespace orvanta
