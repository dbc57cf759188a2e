#include "calibration/six_position_calibration.h"

#include <gtest/gtest.h>

#include <limits>

#include "recording_generator.h"

namespace orvanta {
namespace {

constexpr double kG = 9.80665;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// 10 ms samples, 3 s still per pose, 1 s turns; windows of 1 s (N = 100)
// stepped by 0.5 s (S = 50).
orvanta_sim::SixPoseOptions Options(const orvanta_sim::SensorErrors& errors) {
  orvanta_sim::SixPoseOptions options;
  options.poses = {4, 1, 2, 5, 0, 3};
  options.errors = errors;
  return options;
}

struct Calibration {
  bool ok = false;
  Eigen::Vector3d accBias{7, 7, 7}, accScale{7, 7, 7}, gyroBias{7, 7, 7};
};

Calibration Calibrate(const orvanta_sim::Recording& recording, double maxTiltAngle = 0.1,
                      double maxVariance = 0.01, double minScale = 0.9, double maxScale = 1.1,
                      double windowDuration = 1.0, double gravity = kG) {
  const SampleSequence acc(recording.acc.begin(), recording.acc.end());
  const SampleSequence gyro(recording.gyro.begin(), recording.gyro.end());
  Calibration c;
  c.ok = CalibrateSixPosition(acc, gyro, recording.samplePeriod, windowDuration, 0.5, maxTiltAngle, maxVariance,
                              gravity, minScale, maxScale, c.accBias, c.accScale, c.gyroBias);
  return c;
}

// The gyroscope bias as documented for six windows of N identical readings b
// (nonFinitePoses of them unusable, averaging to 0): each window mean summed
// left to right and divided by N, then the six summed in pose order from 0.0
// and divided by 6.
double GyroBiasOfConstantReadings(double b, int windowLength, int nonFinitePoses = 0) {
  double sum = 0.0;
  for (int k = 0; k < windowLength; ++k) sum += b;
  const double mean = sum / windowLength;
  double total = 0.0;
  for (int pose = 0; pose < 6; ++pose) total += pose < nonFinitePoses ? 0.0 : mean;
  return total / 6.0;
}

TEST(CalibrateSixPosition, IdealDataGivesZeroBiasUnitScaleAndTheGyroscopeBiasExactly) {
  orvanta_sim::SensorErrors errors;
  errors.gyroBias = Eigen::Vector3d(0.01, -0.02, 0.03);
  orvanta_sim::SixPoseOptions options = Options(errors);
  // With a gravity of few significant bits every window sum is exact, so are
  // the pose means, and the start values already have zero residuals: the
  // first step is zero and the result exact.
  options.gravity = 9.8125;
  const Calibration exact = Calibrate(orvanta_sim::GenerateSixPoseRecording(options), 0.1, 0.01, 0.9, 1.1, 1.0,
                                      options.gravity);
  ASSERT_TRUE(exact.ok);
  EXPECT_EQ(exact.accBias, Eigen::Vector3d(0, 0, 0));
  EXPECT_EQ(exact.accScale, Eigen::Vector3d(1, 1, 1));
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(exact.gyroBias[axis], GyroBiasOfConstantReadings(errors.gyroBias[axis], 100)) << "axis " << axis;
  }
  // Standard gravity: the window sums round, the result is 1 to rounding.
  const Calibration standard = Calibrate(orvanta_sim::GenerateSixPoseRecording(Options(errors)));
  ASSERT_TRUE(standard.ok);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(standard.accBias[axis], 0.0) << "axis " << axis;  // the means of opposite poses cancel exactly
    EXPECT_NEAR(standard.accScale[axis], 1.0, 4e-15) << "axis " << axis;
    EXPECT_EQ(standard.gyroBias[axis], exact.gyroBias[axis]) << "axis " << axis;
  }
}

TEST(CalibrateSixPosition, AnUnusableGyroscopeWindowAveragesToZero) {
  orvanta_sim::SensorErrors errors;
  errors.gyroBias = Eigen::Vector3d(0.01, -0.02, 0.03);
  orvanta_sim::Recording recording = orvanta_sim::GenerateSixPoseRecording(Options(errors));
  // The whole +X still phase of the gyroscope is unusable.
  for (const orvanta_sim::StillPhase& phase : recording.stillPhases) {
    if (phase.pose != 0) continue;
    for (std::size_t i = phase.start; i < phase.start + phase.count; ++i) recording.gyro[i].y() = kNaN;
  }
  const Calibration c = Calibrate(recording);
  ASSERT_TRUE(c.ok);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(c.gyroBias[axis], GyroBiasOfConstantReadings(errors.gyroBias[axis], 100, 1)) << "axis " << axis;
  }
}

TEST(CalibrateSixPosition, NoisyDataRecoversTheTruthWithinTheNoise) {
  orvanta_sim::SensorErrors errors;
  errors.accBias = Eigen::Vector3d(0.1, -0.2, 0.3);
  errors.accScale = Eigen::Vector3d(1.02, 0.98, 1.0);
  errors.gyroBias = Eigen::Vector3d(0.01, -0.02, 0.03);
  errors.accNoise = 0.02;   // mean of a 100-sample window: 0.002
  errors.gyroNoise = 0.005;  // mean over 600 samples: 0.0002
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    orvanta_sim::SixPoseOptions options = Options(errors);
    options.seed = seed;
    const Calibration c = Calibrate(orvanta_sim::GenerateSixPoseRecording(options));
    ASSERT_TRUE(c.ok) << "seed " << seed;
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(c.accBias[axis], errors.accBias[axis], 0.01) << "seed " << seed << ", axis " << axis;
      EXPECT_NEAR(c.accScale[axis], errors.accScale[axis], 1e-3) << "seed " << seed << ", axis " << axis;
      EXPECT_NEAR(c.gyroBias[axis], errors.gyroBias[axis], 1.5e-3) << "seed " << seed << ", axis " << axis;
    }
  }
}

void ExpectFailedWithDefaults(const Calibration& c, const char* what) {
  EXPECT_FALSE(c.ok) << what;
  EXPECT_EQ(c.accBias, Eigen::Vector3d(0, 0, 0)) << what;
  EXPECT_EQ(c.accScale, Eigen::Vector3d(1, 1, 1)) << what;
  EXPECT_EQ(c.gyroBias, Eigen::Vector3d(0, 0, 0)) << what;
}

TEST(CalibrateSixPosition, FailuresOfThePipeline) {
  const orvanta_sim::Recording ideal = orvanta_sim::GenerateSixPoseRecording(Options({}));
  ASSERT_TRUE(Calibrate(ideal).ok);

  orvanta_sim::SixPoseOptions fivePoses = Options({});
  fivePoses.poses = {4, 1, 2, 5, 0};
  ExpectFailedWithDefaults(Calibrate(orvanta_sim::GenerateSixPoseRecording(fivePoses)), "five poses");

  // -Y wobbles by +-0.2 on z in its whole still phase: its quietest window
  // has a z variance of about 0.04.
  orvanta_sim::Recording wobbly = ideal;
  const orvanta_sim::StillPhase& last = wobbly.stillPhases.back();
  ASSERT_EQ(last.pose, 3);
  for (std::size_t i = last.start; i < last.start + last.count; ++i) wobbly.acc[i].z() = i % 2 ? 0.2 : -0.2;
  ExpectFailedWithDefaults(Calibrate(wobbly), "a pose above maxVariance");
  EXPECT_TRUE(Calibrate(wobbly, 0.1, 0.05).ok);

  // The Jacobian's probes at 1 +- 1e-6 leave the bounds [1, 1].
  ExpectFailedWithDefaults(Calibrate(ideal, 0.1, 0.01, 1.0, 1.0), "minScale = maxScale = 1");
  // Bounds that exclude the start scales.
  ExpectFailedWithDefaults(Calibrate(ideal, 0.1, 0.01, 1.01, 1.1), "scales below minScale");

  orvanta_sim::Recording shortRecording = ideal;
  shortRecording.acc.resize(100);
  shortRecording.gyro.resize(100);
  ExpectFailedWithDefaults(Calibrate(shortRecording, 0.1, 0.01, 0.9, 1.1, 2.0), "shorter than a window");

  orvanta_sim::Recording mismatched = ideal;
  mismatched.gyro.pop_back();
  ExpectFailedWithDefaults(Calibrate(mismatched), "sequences of different lengths");
  ExpectFailedWithDefaults(Calibrate(orvanta_sim::Recording{0.01, {}, {}, {}}), "empty sequences");
}

// The Jacobian's probes lie 1e-6 on either side of each scale, and the
// residual refuses scales outside the bounds: a true scale within 1e-6 of a
// bound cannot be fitted, one 2e-6 inside is.
TEST(CalibrateSixPosition, AScaleWithinTheJacobianStepOfABoundFails) {
  const struct {
    int axis;
    double scale;
    bool ok;
  } cases[] = {
      {0, 1.1 - 5e-7, false}, {0, 1.1 - 2e-6, true}, {1, 0.9 + 5e-7, false}, {1, 0.9 + 2e-6, true},
      {2, 1.1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "axis " << c.axis << ", scale " << c.scale);
    orvanta_sim::SensorErrors errors;
    errors.accScale[c.axis] = c.scale;
    const Calibration fit = Calibrate(orvanta_sim::GenerateSixPoseRecording(Options(errors)));
    if (!c.ok) {
      ExpectFailedWithDefaults(fit, "near a bound");
      continue;
    }
    ASSERT_TRUE(fit.ok);
    EXPECT_NEAR(fit.accScale[c.axis], c.scale, 1e-12);
  }
}

}  // namespace
}  // namespace orvanta
