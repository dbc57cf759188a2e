// Stillness test and initial attitude of accelerometer windows.
#include "statics/stillness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "orientation/rotation.h"
#include "orientation/yaw_pitch_roll.h"
#include "support/test_math.h"

namespace {

using orvanta::SampleSequence;
using Eigen::Vector3d;

// Checks the stillness verdict on accelerometer windows and the attitude derived from a window
// that passes it. A table drives the verdict through its variance limit, norm band and invalid
// thresholds. The attitude tests then compare quaternions with exactly known angles, or rotate the
// mean reading and expect world up. The last tests cover windows that give no attitude and
// readings whose squares exceed the range of a double. The shared windows are constants, so the
// tests can run in any order.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct StillnessCase {
  std::string name;
  SampleSequence acc;
  // Inclusive limit on each axis separately: kFive has 0.25 on y and z, so 0.25 passes and the
  // next double below it fails.
  double maxVariance;
  // The band is inclusive at both ends and applies to the mean of the sample norms, not to the
  // norm of the mean vector.
  double minNorm;
  double maxNorm;
  bool still;
};

const SampleSequence kLevel = {{0, 0, 9.8}, {0, 0, 9.8}};
// Norms exactly 5, per-axis variance (0, 0.25, 0.25), mean (0, 3.5, 3.5).
const SampleSequence kFive = {{0, 3, 4}, {0, 4, 3}};
// The norms average 9.8 while the vectors average to zero. The z variance is 9.8 squared, 96.04,
// so a limit of 100 lets the window pass as still.
const SampleSequence kOpposite = {{0, 0, 9.8}, {0, 0, -9.8}};

// The two-sample minimum counts entries, usable or not, so one good reading beside a NaN one
// passes. Rows with a negative minNorm or an infinite maxNorm or maxVariance would pass plain
// comparisons; they expect false because the thresholds themselves are invalid.
TEST(Stillness, WindowTable) {
  const std::vector<StillnessCase> cases = {
      {"two identical level samples", kLevel, 0.0, 9.0, 10.5, true},
      {"one sample", {{0, 0, 9.8}}, 1.0, 9.0, 10.5, false},
      {"variance at the limit", kFive, 0.25, 4.0, 6.0, true},
      {"variance just above the limit", kFive, std::nextafter(0.25, 0.0), 4.0, 6.0, false},
      {"band collapsed onto the mean norm", kFive, 0.25, 5.0, 5.0, true},
      {"mean norm just below the band", kFive, 0.25, std::nextafter(5.0, 6.0), 6.0, false},
      {"mean norm just above the band", kFive, 0.25, 4.0, std::nextafter(5.0, 0.0), false},
      {"noisy in x only", {{0.5, 0, 9.8}, {-0.5, 0, 9.8}}, 0.2, 9.0, 10.5, false},
      {"noisy in y only", {{0, 0.5, 9.8}, {0, -0.5, 9.8}}, 0.2, 9.0, 10.5, false},
      // Variance (0, 0, 0.25), mean norm 9.8 in the band.
      {"noisy in z only", {{0, 0, 9.3}, {0, 0, 10.3}}, 0.2, 9.0, 10.5, false},
      {"opposite readings, mean norm in band", kOpposite, 100.0, 9.0, 10.5, true},
      {"unusable sample counts toward two", {{0, 0, 9.8}, {kNaN, 0, 0}}, 0.0, 9.0, 10.5, true},
      {"every sample unusable", {{kNaN, 0, 0}, {0, kInf, 0}}, 1.0, 9.0, 10.5, false},
      {"minNorm zero", kLevel, 1.0, 0.0, 10.5, false},
      {"minNorm negative", kLevel, 1.0, -9.0, 10.5, false},
      {"minNorm above maxNorm", kLevel, 1.0, 10.5, 9.0, false},
      {"minNorm NaN", kLevel, 1.0, kNaN, 10.5, false},
      {"minNorm -inf", kLevel, 1.0, -kInf, 10.5, false},
      {"maxNorm +inf", kLevel, 1.0, 9.0, kInf, false},
      {"maxNorm NaN", kLevel, 1.0, 9.0, kNaN, false},
      {"maxVariance negative", kLevel, -1e-300, 9.0, 10.5, false},
      {"maxVariance NaN", kLevel, kNaN, 9.0, 10.5, false},
      {"maxVariance +inf", kLevel, kInf, 9.0, 10.5, false},
  };
  for (const StillnessCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(orvanta::IsStableWindow(c.acc, c.maxVariance, c.minNorm, c.maxNorm), c.still);
  }
}

// Expected angles in radians for a reading along one axis; yaw is left out because the test
// expects it to be zero.
struct AxisCase {
  std::string name;
  Vector3d reading;
  double pitch;
  double roll;
};

// The axis-aligned readings, whose angles are known exactly.
TEST(Stillness, InitialAttitudeOfAxisReadings) {
  const std::vector<AxisCase> cases = {
      {"level", {0, 0, 9.8}, 0.0, 0.0},
      {"y up", {0, 9.8, 0}, 0.0, std::numbers::pi / 2},
      {"x up", {9.8, 0, 0}, std::numbers::pi / 2, 0.0},
      {"upside down", {0, 0, -9.8}, 0.0, std::numbers::pi},
  };
  for (const AxisCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Two identical readings have zero variance, so even a limit of 0.0 accepts them.
    const auto q = orvanta::InitialQuaternionFromAcc({c.reading, c.reading}, 0.0, 9.0, 10.5);
    // Must stay an ASSERT: the lines below dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(q.has_value());
    const Eigen::Quaterniond expected = orvanta::QuaternionFromYawPitchRoll(0.0, c.pitch, c.roll);
    EXPECT_SAME_BITS(q->w(), expected.w());
    EXPECT_SAME_BITS(q->x(), expected.x());
    EXPECT_SAME_BITS(q->y(), expected.y());
    EXPECT_SAME_BITS(q->z(), expected.z());
  }
  const auto level = orvanta::InitialQuaternionFromAcc(kLevel, 0.0, 9.0, 10.5);
  ASSERT_TRUE(level.has_value());
  EXPECT_EQ(level->w(), 1.0);
  EXPECT_EQ(level->vec(), Vector3d::Zero());
}

// Tilted still windows (two samples spread around the reading): the attitude
// turns the mean reading back onto world +z, and has no yaw.
TEST(Stillness, InitialAttitudeTurnsTiltedReadingsOntoWorldUp) {
  const std::vector<Vector3d> readings = {
      {1.2, -0.7, 9.7}, {-3.0, 2.0, 8.9}, {6.5, 6.5, 3.0}, {0.3, -9.6, -1.5}, {-2.0, 1.0, -9.5}, {9.7, 0.1, -1.0},
  };
  for (const Vector3d& reading : readings) {
    SCOPED_TRACE(::testing::PrintToString(reading.transpose()));
    const Vector3d spread(0.01, -0.02, 0.015);
    // Adding and subtracting the same offset keeps the mean at the reading, up to rounding. The
    // per-axis variances are the squared offsets, at most 0.0004, which is under the 1e-3 limit.
    const SampleSequence window = {reading + spread, reading - spread};
    const auto q = orvanta::InitialQuaternionFromAcc(window, 1e-3, 9.0, 10.5);
    ASSERT_TRUE(q.has_value());
    const Vector3d up = orvanta::RotateVector3(*q, reading.normalized());
    EXPECT_NEAR(up.x(), 0.0, 1e-14);
    EXPECT_NEAR(up.y(), 0.0, 1e-14);
    EXPECT_NEAR(up.z(), 1.0, 1e-14);
    // Turning about world z leaves the up vector unchanged, so the checks above cannot detect a
    // stray yaw.
    EXPECT_NEAR(orvanta::YawPitchRollFromQuaternion(*q).yaw, 0.0, 1e-14);
  }
}

// An empty result has two causes here: the window fails the stillness test, or it passes but its
// mean is too short to give a direction.
TEST(Stillness, NoInitialAttitudeWithoutStillnessOrDirection) {
  EXPECT_FALSE(orvanta::InitialQuaternionFromAcc({{0, 0, 9.8}}, 1.0, 9.0, 10.5).has_value());
  EXPECT_FALSE(orvanta::InitialQuaternionFromAcc(kLevel, 1.0, 0.0, 10.5).has_value());
  // Still by the mean norm, but the mean vector is zero.
  EXPECT_FALSE(orvanta::InitialQuaternionFromAcc(kOpposite, 100.0, 9.0, 10.5).has_value());
  // Consistent but tiny readings: the mean is shorter than 1e-12.
  EXPECT_FALSE(orvanta::InitialQuaternionFromAcc({{0, 0, 1e-13}, {0, 0, 1e-13}}, 0.0, 1e-14, 1e-12).has_value());
}

// A still window scaled by a power of two, with its norm band scaled alike, is
// still and gives the same attitude to the bit: huge readings neither
// overflow the mean norm nor tilt the attitude.
TEST(Stillness, HugeReadingsKeepTheirVerdictAndAttitude) {
  // Its norm is about 9.67, inside the band of 9.0 to 10.5.
  const Vector3d reading(6.5, -6.5, 3.0);
  const auto expected = orvanta::InitialQuaternionFromAcc({reading, reading}, 0.0, 9.0, 10.5);
  ASSERT_TRUE(expected.has_value());
  // Squaring a component near 2^600 already overflows, since doubles end just below 2^1024. At
  // 2^1000 the readings and their two-sample sum are still finite.
  for (const double scale : {0x1p600, 0x1p1000}) {
    SCOPED_TRACE(scale);
    const SampleSequence window = {reading * scale, reading * scale};
    // The variance limit needs no scaling because identical samples deviate by zero; a nonzero
    // limit would have to grow with the square of the scale.
    EXPECT_TRUE(orvanta::IsStableWindow(window, 0.0, 9.0 * scale, 10.5 * scale));
    const auto q = orvanta::InitialQuaternionFromAcc(window, 0.0, 9.0 * scale, 10.5 * scale);
    ASSERT_TRUE(q.has_value());
    EXPECT_SAME_BITS(q->w(), expected->w());
    EXPECT_SAME_BITS(q->x(), expected->x());
    EXPECT_SAME_BITS(q->y(), expected->y());
    EXPECT_SAME_BITS(q->z(), expected->z());
  }
}

}  // namespace
