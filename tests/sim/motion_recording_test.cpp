// The simulated motion recording: its readings follow the documented sensor
// model, and its truth is what the library's integrators reach from the true
// rates, entry i being the attitude after sample i.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <vector>

#include "motion_recording.h"
#include "orvanta.h"

namespace {

using orvanta_sim::GenerateMotionRecording;
using orvanta_sim::MotionOptions;
using orvanta_sim::MotionRecording;

// The angle in radians of the rotation between the two. A quaternion and its negative are the same
// attitude and give zero, so callers need not align signs.
double AngleBetween(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b) {
  return a.angularDistance(b);
}

// Eigen's four-argument constructor takes w first, the order of the library's arrays. Mapping the
// array onto Eigen's own storage would be wrong, since that keeps w last.
Eigen::Quaterniond FromArray(const double* q) { return Eigen::Quaterniond(q[0], q[1], q[2], q[3]); }

TEST(MotionRecording, DefaultMotionStartsStillAtYawZeroAndTurnsAboutEveryAxis) {
  const MotionRecording motion = GenerateMotionRecording(MotionOptions{});
  ASSERT_EQ(motion.size(), 6400u);
  EXPECT_GE(static_cast<double>(motion.size()) * motion.samples.samplePeriod, 60.0);
  EXPECT_EQ(motion.samples.acc.size(), motion.size());
  EXPECT_EQ(motion.stillSampleCount, 400u);

  const Eigen::Quaterniond& start = motion.initialAttitude;
  const double yaw = std::atan2(2.0 * (start.w() * start.z() + start.x() * start.y()),
                                1.0 - 2.0 * (start.y() * start.y() + start.z() * start.z()));
  EXPECT_NEAR(yaw, 0.0, 1e-15);
  for (std::size_t i = 0; i < motion.stillSampleCount; ++i) {
    ASSERT_EQ(motion.trueRate[i], Eigen::Vector3d::Zero()) << "sample " << i;
    ASSERT_LT(AngleBetween(motion.truth[i], start), 1e-12) << "sample " << i;
  }
  Eigen::Vector3d fastest = Eigen::Vector3d::Zero();
  // Keeps the largest absolute rate of each axis; the smallest of the three is then tested, so the
  // least turned axis decides. Peaks of 0.5, 0.4 and 0.2 would fail on the 0.2.
  for (const Eigen::Vector3d& rate : motion.trueRate) fastest = fastest.cwiseMax(rate.cwiseAbs());
  EXPECT_GT(fastest.minCoeff(), 0.3) << "fastest body rate per axis " << fastest.transpose();
}

TEST(MotionRecording, TruthEntryIsTheAttitudeAfterIntegratingThatSample) {
  // The default options read without sensor errors or noise: the library's
  // RK4 series from the true start must follow the truth closely. An entry
  // shifted by one sample would be off by the turn of one period (up to
  // about 0.01 rad here).
  const MotionRecording motion = GenerateMotionRecording(MotionOptions{});
  const std::vector<double> gyro = motion.samples.GyroArray();
  const Eigen::Quaterniond& q0 = motion.initialAttitude;
  const double start[4] = {q0.w(), q0.x(), q0.y(), q0.z()};
  const auto count = static_cast<int32_t>(motion.size());
  std::vector<double> tracked(4 * motion.size());
  ASSERT_EQ(UpdateQuaternionSeriesByGyroRK4(start, gyro.data(), count, motion.samples.samplePeriod, tracked.data()), 1);
  double worst = 0.0;
  for (std::size_t i = 0; i < motion.size(); ++i) {
    worst = std::fmax(worst, AngleBetween(FromArray(&tracked[4 * i]), motion.truth[i]));
  }
  // About fifty times below the 0.01 rad that a shift by one sample could cause, so integration
  // error passes and a shift does not.
  EXPECT_LT(worst, 2e-4);
}

TEST(MotionRecording, ReadingsFollowTheSensorModel) {
  MotionOptions options;
  options.errors.accBias = Eigen::Vector3d(0.1, -0.2, 0.3);
  options.errors.accScale = Eigen::Vector3d(1.02, 0.98, 1.01);
  options.errors.gyroBias = Eigen::Vector3d(0.01, -0.02, 0.03);
  const MotionRecording motion = GenerateMotionRecording(options);
  for (std::size_t i = 0; i < motion.size(); ++i) {
    const double t = static_cast<double>(i) * options.samplePeriod;
    // Reading i is taken at the start of its period, while truth[i] is the attitude at the end.
    // The matching attitude is therefore the previous entry, or the initial attitude for sample 0.
    const Eigen::Quaterniond& attitude = i == 0 ? motion.initialAttitude : motion.truth[i - 1];
    // Undoes the sensor errors in model order: the bias is subtracted from the raw reading, then
    // the scale multiplies. On x, a reading of 1.1 gives (1.1 - 0.1) * 1.02 = 1.02.
    const Eigen::Vector3d force = (motion.samples.acc[i] - options.errors.accBias).cwiseProduct(options.errors.accScale);
    // In world axes an accelerometer at rest reads plus gravity along z, to which the shake at
    // time t is added.
    const Eigen::Vector3d expected =
        orvanta_sim::ShakeAcceleration(options.shakes, t) + Eigen::Vector3d(0.0, 0.0, options.gravity);
    ASSERT_LT((attitude * force - expected).norm(), 1e-12) << "accelerometer sample " << i;
    ASSERT_LT((motion.samples.gyro[i] - options.errors.gyroBias - motion.trueRate[i]).norm(), 1e-14)
        << "gyroscope sample " << i;
  }
}

TEST(MotionRecording, NoiseComesFromTheSeed) {
  MotionOptions options;
  options.errors.accNoise = 0.02;
  options.errors.gyroNoise = 0.002;
  const MotionRecording first = GenerateMotionRecording(options);
  EXPECT_EQ(GenerateMotionRecording(options).samples.gyro, first.samples.gyro);
  options.seed += 1;
  EXPECT_NE(GenerateMotionRecording(options).samples.gyro, first.samples.gyro);

  double squares = 0.0;
  // No bias is set here, so the difference from the true rate is noise alone. All three axes are
  // pooled, hence the division by three times the sample count.
  for (std::size_t i = 0; i < first.size(); ++i) squares += (first.samples.gyro[i] - first.trueRate[i]).squaredNorm();
  const double deviation = std::sqrt(squares / (3.0 * static_cast<double>(first.size())));
  EXPECT_NEAR(deviation, 0.002, 0.0001);
}

TEST(MotionRecording, InvalidOptionsGiveAnEmptyRecording) {
  // Each case starts from fresh defaults and changes one thing, so an empty recording can be put
  // down to that change.
  const auto emptyWith = [](auto change) {
    MotionOptions options;
    change(options);
    return GenerateMotionRecording(options).size() == 0;
  };
  EXPECT_TRUE(emptyWith([](MotionOptions& o) { o.samplePeriod = 0.0; }));
  EXPECT_TRUE(emptyWith([](MotionOptions& o) { o.samplePeriod = NAN; }));
  // A duration of just one sample period is already too short.
  EXPECT_TRUE(emptyWith([](MotionOptions& o) { o.duration = o.samplePeriod; }));
  EXPECT_TRUE(emptyWith([](MotionOptions& o) { o.substeps = 0; }));
  // One bad entry among the turns rejects the whole recording; it is not skipped.
  EXPECT_TRUE(emptyWith([](MotionOptions& o) { o.turns.push_back({1.0, 0.0, Eigen::Vector3d::UnitX(), 1.0}); }));
}

}  // namespace
