// The Mahony filter over a recording: the state carried from pair to pair,
// settling on a known tilt, the integral cancelling a gyroscope bias, and a
// real recording against optical ground truth.
#include "attitude/mahony_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "attitude/gyro_series.h"
#include "orientation/quaternion.h"
#include "orientation/rotation.h"
#include "orientation/yaw_pitch_roll.h"
#include "support/data_files.h"
#include "support/test_math.h"

namespace orvanta {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

MahonyParameters Gains(double kp, double ki) {
  MahonyParameters params;
  params.kp = kp;
  params.ki = ki;
  return params;
}

MahonyState Start(const Eigen::Quaterniond& attitude) {
  MahonyState state;
  state.attitude = attitude;
  return state;
}

// Angle (rad) between the vertical seen by two attitudes: their tilt
// difference, blind to heading.
double TiltDifference(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b) {
  const Eigen::Vector3d va = GravityBody(a), vb = GravityBody(b);
  return std::atan2(va.cross(vb).norm(), va.dot(vb));
}

TEST(MahonySeries, WorkedRunWithAnUnusableReading) {
  const SampleSequence gyro(4, Eigen::Vector3d::Zero());
  const SampleSequence acc = {{0, 0.5, 9.8}, {0, 0.5, 9.8}, {kNaN, 0, 0}, {0, 0.5, 9.8}};
  const MahonyStateSequence states = RunMahonySeries(Start(IdentityQuaternionValue()), gyro, acc, 0.01, Gains(2, 0.5));
  ASSERT_EQ(states.size(), 4u);
  const double x[] = {0.000510815110384, 0.00101267514372, 0.00101267514372, 0.00150573328454};
  const double integral[] = {0.000254770661860, 0.000504439675842, 0.000504439675842, 0.000749096223615};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(states[i].attitude.x(), x[i], 1e-14) << "pair " << i;
    EXPECT_EQ(states[i].attitude.y(), 0.0);
    EXPECT_EQ(states[i].attitude.z(), 0.0);
    EXPECT_NEAR(states[i].integralError.x(), integral[i], 1e-15) << "pair " << i;
    EXPECT_EQ(states[i].integralError.y(), 0.0);
    EXPECT_EQ(states[i].integralError.z(), 0.0);
  }
  // The unusable reading propagates a zero rate: held up to renormalisation.
  EXPECT_NEAR(states[2].attitude.w(), states[1].attitude.w(), 2e-16);
  EXPECT_NEAR(states[2].attitude.x(), states[1].attitude.x(), 1e-18);

  const MahonyStateSequence proportional =
      RunMahonySeries(Start(IdentityQuaternionValue()), gyro, acc, 0.01, Gains(2, 0.0));
  ASSERT_EQ(proportional.size(), 4u);
  EXPECT_NEAR(proportional[1].attitude.x(), 0.00100890454019, 1e-14);
  for (const MahonyState& s : proportional) EXPECT_TRUE(s.integralError.isZero(0.0));
}

TEST(MahonySeries, NonFiniteRateRepeatsThePreviousState) {
  const SampleSequence gyro = {{kNaN, 0, 0}, {0.1, 0.2, 0.0}, {0, 0, kNaN}, {0.0, 0.0, 0.3}};
  const SampleSequence acc(4, Eigen::Vector3d(0.3, 0.5, 9.7));
  const Eigen::Quaterniond start(2.0, 0.0, 0.2, 0.0);
  const MahonyStateSequence states = RunMahonySeries(Start(start), gyro, acc, 0.01, Gains(2, 0.5));
  ASSERT_EQ(states.size(), 4u);
  // Entry 0 is the normalised start, never an extra entry before it.
  const Eigen::Quaterniond normalised = NormalizeOrIdentity(NormalizeOrIdentity(start));
  EXPECT_TRUE(states[0].attitude.coeffs() == normalised.coeffs());
  EXPECT_TRUE(states[0].integralError.isZero(0.0));
  EXPECT_TRUE(states[2].attitude.isApprox(states[1].attitude, 1e-15));
  EXPECT_TRUE(states[2].integralError == states[1].integralError);
  EXPECT_FALSE(states[3].attitude.isApprox(states[2].attitude, 1e-9));
}

TEST(MahonySeries, InconsistentInputGivesNoEntries) {
  const SampleSequence three(3, Eigen::Vector3d(0, 0, 9.8)), two(2, Eigen::Vector3d(0, 0, 9.8));
  const MahonyState start = Start(IdentityQuaternionValue());
  EXPECT_TRUE(RunMahonySeries(start, three, two, 0.01, Gains(2, 0)).empty());
  EXPECT_TRUE(RunAdaptiveMahonySeries(IdentityQuaternionValue(), two, three, 0.01, Gains(2, 0)).empty());
  for (double dt : {0.0, -0.01, kNaN, std::numeric_limits<double>::infinity()}) {
    EXPECT_TRUE(RunMahonySeries(start, three, three, dt, Gains(2, 0)).empty());
  }
}

// A still sensor at a known tilt: the accelerometer reads gravity (of the
// given norm) along world +z seen in the body.
SampleSequence StillReadings(const Eigen::Quaterniond& truth, double norm, std::size_t count) {
  return SampleSequence(count, norm * GravityBody(truth));
}

TEST(MahonySeries, SettlesOnTheTiltOfAStillSensor) {
  const Eigen::Quaterniond truth = QuaternionFromYawPitchRoll(0.0, -0.35, 0.6);
  const Eigen::Quaterniond wrong = QuaternionFromYawPitchRoll(1.0, 0.4, -0.3);
  const std::size_t count = 2000;  // 20 s at 100 Hz
  const SampleSequence gyro(count, Eigen::Vector3d::Zero());

  const MahonyStateSequence fixed =
      RunMahonySeries(Start(wrong), gyro, StillReadings(truth, 9.80665, count), 0.01, Gains(2.0, 0.0));
  ASSERT_EQ(fixed.size(), count);
  EXPECT_GT(TiltDifference(fixed.front().attitude, truth), 0.5);
  EXPECT_LT(TiltDifference(fixed.back().attitude, truth), 1e-9);
  const YawPitchRoll settled = YawPitchRollFromQuaternion(fixed.back().attitude);
  EXPECT_NEAR(settled.pitch, -0.35, 1e-9);
  EXPECT_NEAR(settled.roll, 0.6, 1e-9);

  // 12 m/s^2 lies in the upper transition band: a smaller gain, the same tilt.
  MahonyParameters window;
  const QuaternionSequence adaptive =
      RunAdaptiveMahonySeries(wrong, gyro, StillReadings(truth, 12.0, count), 0.01, window);
  ASSERT_EQ(adaptive.size(), count);
  EXPECT_LT(TiltDifference(adaptive.back(), truth), 1e-9);
  // The smaller gain settles more slowly than the fixed full gain.
  EXPECT_GT(TiltDifference(adaptive[200], truth), TiltDifference(fixed[200].attitude, truth));
  // The adaptive law is forced on although the record asks for a fixed gain.
  MahonyParameters forced = window;
  forced.adaptive = true;
  const QuaternionSequence reference =
      AttitudesOf(RunMahonySeries(Start(NormalizeOrIdentity(wrong)), gyro, StillReadings(truth, 12.0, count), 0.01,
                                  forced));
  ASSERT_EQ(reference.size(), count);
  for (std::size_t i : {std::size_t{0}, std::size_t{200}, count - 1}) EXPECT_TRUE(adaptive[i].coeffs() == reference[i].coeffs());
}

TEST(MahonySeries, IntegralCancelsAConstantGyroscopeBias) {
  // Level and still; the gyroscope reads a constant bias about body x.
  const std::size_t count = 6000;  // 60 s at 100 Hz
  const double bias = 0.01;       // rad/s
  const SampleSequence gyro(count, Eigen::Vector3d(bias, 0, 0));
  const SampleSequence acc(count, Eigen::Vector3d(0, 0, 9.80665));
  const MahonyState start = Start(IdentityQuaternionValue());

  // Proportional only: the tilt settles where kp e balances the bias.
  const MahonyStateSequence proportional = RunMahonySeries(start, gyro, acc, 0.01, Gains(2.0, 0.0));
  ASSERT_EQ(proportional.size(), count);
  EXPECT_NEAR(TiltDifference(proportional.back().attitude, IdentityQuaternionValue()), std::asin(bias / 2.0), 1e-9);
  EXPECT_TRUE(proportional.back().integralError.isZero(0.0));

  // With the integral carried across the run it converges on minus the bias.
  const MahonyStateSequence integral = RunMahonySeries(start, gyro, acc, 0.01, Gains(2.0, 1.0));
  ASSERT_EQ(integral.size(), count);
  EXPECT_LT(TiltDifference(integral.back().attitude, IdentityQuaternionValue()), 1e-8);
  EXPECT_NEAR(integral.back().integralError.x(), -bias, 1e-8);
  EXPECT_NEAR(integral.back().integralError.y(), 0.0, 1e-12);
}

TEST(MahonySeries, AdaptiveInsideTheInnerBandMatchesFullFixedGain) {
  const SampleSequence gyro = {{0.1, -0.2, 0.05}, {0.3, 0.0, -0.1}, {0.0, 0.2, 0.2}};
  const SampleSequence acc = {{0.5, -0.3, 9.7}, {1.0, 0.2, 9.5}, {-0.4, 0.8, 9.6}};  // norms in [innerLow, innerHigh]
  const Eigen::Quaterniond start = QuaternionFromYawPitchRoll(0.2, 0.1, -0.1);
  MahonyParameters params = Gains(5.0, 0.3);  // kp is not read by the adaptive run
  params.kpMax = 1.5;
  params.gravity = 1.0;  // any usable gravity: it only gates the law
  const QuaternionSequence adaptive = RunAdaptiveMahonySeries(start, gyro, acc, 0.01, params);
  MahonyState fixedStart = Start(NormalizeOrIdentity(start));
  const MahonyStateSequence fixed = RunMahonySeries(fixedStart, gyro, acc, 0.01, Gains(1.5, 0.3));
  ASSERT_EQ(adaptive.size(), 3u);
  ASSERT_EQ(fixed.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(adaptive[i].coeffs() == fixed[i].attitude.coeffs()) << i;
}

// motion-slow-rotation-groundtruth.csv: t, gyro (rad/s), acc (m/s^2),
// optical attitude w, x, y, z (NaN in dropouts), movement flag.
struct Recording {
  SampleSequence gyro, acc;
  QuaternionSequence truth;
};

bool LoadRecording(const std::string& path, Recording& recording) {
  std::ifstream file(path);
  if (!file) return false;
  std::string line;
  std::getline(file, line);
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    double v[12];
    std::string field;
    for (double& value : v) {
      if (!std::getline(fields, field, ',')) return false;
      value = std::strtod(field.c_str(), nullptr);
    }
    recording.gyro.emplace_back(v[1], v[2], v[3]);
    recording.acc.emplace_back(v[4], v[5], v[6]);
    recording.truth.emplace_back(v[7], v[8], v[9], v[10]);
  }
  return !recording.gyro.empty();
}

// Root-mean-square tilt error (rad) against the optical attitude, over the
// samples where it was tracked.
double RmsTiltError(const QuaternionSequence& attitudes, const QuaternionSequence& truth) {
  double sum = 0.0;
  std::size_t tracked = 0;
  for (std::size_t i = 0; i < attitudes.size(); ++i) {
    if (!std::isfinite(truth[i].w())) continue;
    const double error = TiltDifference(attitudes[i], truth[i]);
    sum += error * error;
    ++tracked;
  }
  return std::sqrt(sum / static_cast<double>(tracked));
}

TEST(MahonySeries, FollowsTheTiltOfARealRecording) {
  Recording recording;
  const std::string path = std::string(ORVANTA_DATA_DIR) + "/motion-slow-rotation-groundtruth.csv";
  ORVANTA_REQUIRE_DATA(LoadRecording(path, recording), "recording not available: " << path);
  const double dt = 0.0035;  // s, 285.714 Hz
  ASSERT_TRUE(std::isfinite(recording.truth.front().w()));

  // From the identity, not the true start: the filter must find the tilt
  // and then hold it through 30 s of slow rotation.
  MahonyParameters params;
  params.ki = 0.05;
  const QuaternionSequence filtered =
      RunAdaptiveMahonySeries(IdentityQuaternionValue(), recording.gyro, recording.acc, dt, params);
  const MahonyStateSequence fixed =
      RunMahonySeries(MahonyState{}, recording.gyro, recording.acc, dt, Gains(2.0, 0.05));
  // Dead reckoning from the true start drifts with the gyroscope's bias.
  const QuaternionSequence reckoned = IntegrateGyroSeriesRK4(recording.truth.front(), recording.gyro, dt);
  ASSERT_EQ(filtered.size(), recording.gyro.size());
  ASSERT_EQ(fixed.size(), recording.gyro.size());

  const double filteredError = RmsTiltError(filtered, recording.truth);
  const double fixedError = RmsTiltError(AttitudesOf(fixed), recording.truth);
  const double reckonedError = RmsTiltError(reckoned, recording.truth);
  RecordProperty("rms_tilt_error_adaptive_rad", std::to_string(filteredError));
  RecordProperty("rms_tilt_error_fixed_rad", std::to_string(fixedError));
  RecordProperty("rms_tilt_error_gyro_only_rad", std::to_string(reckonedError));
  EXPECT_LT(filteredError, 0.015);
  EXPECT_LT(fixedError, 0.015);
  EXPECT_LT(filteredError, 0.25 * reckonedError);
}

}  // namespace
}  // namespace orvanta
