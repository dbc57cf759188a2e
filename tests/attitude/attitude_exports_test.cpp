// The attitude propagation exports through the public C header: layouts,
// worked values, the filter over whole recordings, series against single
// steps, failures and aliasing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "orvanta.h"
#include "support/data_files.h"
#include "support/test_math.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Exactly representable and far from any quaternion element, angle or gain expected here, so
// finding it unchanged shows that a slot was not written.
constexpr double kSentinel = -12345.5;

// The default adaptive window: kpMax, kpMin, innerHigh, outerHigh, innerLow,
// outerLow (m/s^2), and gravity.
constexpr double kKpMax = 2.0, kKpMin = 0.05;
constexpr double kInnerHigh = 1.05 * 9.80665, kOuterHigh = 1.5 * 9.80665;
constexpr double kInnerLow = 0.95 * 9.80665, kOuterLow = 0.5 * 9.80665;
constexpr double kGravity = 9.80665;

// A tolerance of 0.0 demands equal values but still accepts -0.0 for 0.0. The pointer must have
// four readable doubles, so callers can pass an offset into a series such as out + 4.
void ExpectNear4(const double* actual, std::array<double, 4> expected, double tolerance = 1e-12) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

// The wiring of the single-step exports: every argument reaches its place.
// The core tests hold the worked values; these relate the exports to one
// another and to the signs a correct wiring gives, so that two swapped
// arguments, a dropped one or a scalar-last layout fail.
TEST(AttitudeExports, GyroStepWiring) {
  const double identity[4] = {1, 0, 0, 0};
  // The two exports share one signature, so both integrators run through the same checks.
  for (auto step : {UpdateQuaternionByGyro, UpdateQuaternionByGyroRK4}) {
    for (int axis = 0; axis < 3; ++axis) {
      double rate[3] = {0, 0, 0};
      rate[axis] = 1.0;
      double out[4];
      ASSERT_EQ(step(identity, rate[0], rate[1], rate[2], 0.125, out), 1);
      // w first, then the rotated axis alone, turned the positive way.
      EXPECT_GT(out[0], 0.99);
      for (int k = 0; k < 3; ++k) {
        if (k == axis) {
          // A rate of 1 over 0.125 s is a half angle of 0.0625, whose sine is about 0.0625 and
          // cosine about 0.998. The bounds leave room for the different rounding and truncation of
          // the two methods but not for a missing factor or the opposite sign.
          EXPECT_GT(out[1 + k], 0.06) << "axis " << axis;
        } else {
          EXPECT_EQ(out[1 + k], 0.0) << "axis " << axis;
        }
      }
      // dt is the step: twice the rate over half the time is the same step.
      double halfTime[4];
      // Doubling and halving are exact in binary floating point, so the product of rate and dt is
      // unchanged and the results can be compared bit for bit.
      ASSERT_EQ(step(identity, 2 * rate[0], 2 * rate[1], 2 * rate[2], 0.0625, halfTime), 1);
      for (int k = 0; k < 4; ++k) EXPECT_SAME_BITS(halfTime[k], out[k]);
    }
  }
}

// Runs one step from the identity with zero rates, so what turns the attitude is the accelerometer
// correction alone. It returns the x element and copies the whole quaternion when out4 is given.
// The check is an EXPECT because ASSERT macros return void and cannot be used in a function that
// returns a value.
double MahonyX(double kp, double ax, double ay, double az, double* out4 = nullptr) {
  const double identity[4] = {1, 0, 0, 0};
  double out[4];
  EXPECT_EQ(UpdateQuaternionByMahony(identity, 0, 0, 0, ax, ay, az, 0.01, kp, kGravity, out), 1);
  if (out4 != nullptr) std::copy(out, out + 4, out4);
  return out[1];
}

TEST(AttitudeExports, MahonyStepWiring) {
  const double identity[4] = {1, 0, 0, 0};
  double out[4];
  // A reading tilted towards +y turns the estimate about +x, one towards +x
  // about -y: e = measured x estimated.
  MahonyX(2.0, 0, 0.5, 9.8, out);
  // From the identity the estimated direction is (0, 0, 1). The cross product of (0, 0.5, 9.8)
  // with it is (0.5, 0, 0) before scaling, so y and z have to stay exactly zero.
  EXPECT_GT(out[1], 0.0);
  EXPECT_EQ(out[2], 0.0);
  EXPECT_EQ(out[3], 0.0);
  // Here the cross product is (0, -0.5, 0), which moves the y element down and leaves x alone. A
  // swapped ax and ay or a reversed product order would fail one of these checks.
  MahonyX(2.0, 0.5, 0, 9.8, out);
  EXPECT_EQ(out[1], 0.0);
  EXPECT_LT(out[2], 0.0);
  // kp is the gain: twice the gain, about twice the correction; no gain, no
  // correction.
  EXPECT_NEAR(MahonyX(4.0, 0, 0.5, 9.8) / MahonyX(2.0, 0, 0.5, 9.8), 2.0, 1e-6);
  EXPECT_EQ(MahonyX(0.0, 0, 0.5, 9.8), 0.0);
  // The fixed-gain law does not read gravity.
  double otherGravity[4];
  MahonyX(2.0, 0, 0.5, 9.8, out);
  ASSERT_EQ(UpdateQuaternionByMahony(identity, 0, 0, 0, 0, 0.5, 9.8, 0.01, 2.0, kNaN, otherGravity), 1);
  for (int i = 0; i < 4; ++i) EXPECT_SAME_BITS(otherGravity[i], out[i]);

  // A zero reading: the gyroscope alone, with the rate in its place.
  double gyroOnly[4];
  ASSERT_EQ(UpdateQuaternionByGyro(identity, 0.3, 0.1, -0.2, 0.01, gyroOnly), 1);
  ASSERT_EQ(UpdateQuaternionByMahony(identity, 0.3, 0.1, -0.2, 0, 0, 0, 0.01, 2.0, kGravity, out), 1);
  for (int i = 0; i < 4; ++i) EXPECT_SAME_BITS(out[i], gyroOnly[i]);
  // A non-finite rate: the normalised input attitude.
  const double unnormalised[4] = {0, 0, 3, 0};
  ASSERT_EQ(UpdateQuaternionByMahony(unnormalised, kNaN, 0, 0, 0, 0.5, 9.8, 0.01, 2.0, kGravity, out), 1);
  ExpectNear4(out, {0, 0, 1, 0}, 0.0);
}

// The adaptive step's own arguments: beyond the outer edges it is the fixed
// step with kpMin; ki acts within the one step, with its sign (the integral
// test is on |ki|).
TEST(AttitudeExports, AdaptiveStepWiring) {
  const double identity[4] = {1, 0, 0, 0};
  // Rates and ax are fixed at zero, so the returned x element depends on the reading's tilt, its
  // norm and ki. That matches what MahonyX measures, and the two can be compared exactly.
  auto adaptive = [&](double ay, double az, double ki) {
    double out[4];
    EXPECT_EQ(UpdateQuaternionByMahonyAdaptive(identity, 0, 0, 0, 0, ay, az, 0.01, kKpMax, kKpMin, kInnerHigh,
                                               kOuterHigh, kInnerLow, kOuterLow, ki, kGravity, out),
              1);
    return out[1];
  };
  // The norms are about 19.61, 3.04 and 9.81, against outer edges near 14.71 and 4.90 and an inner
  // band of about 9.32 to 10.30. With ki at zero nothing but the selected gain separates the two
  // exports.
  EXPECT_EQ(adaptive(0.5, 19.6, 0.0), MahonyX(kKpMin, 0, 0.5, 19.6));  // above outerHigh
  EXPECT_EQ(adaptive(0.5, 3.0, 0.0), MahonyX(kKpMin, 0, 0.5, 3.0));    // below outerLow
  EXPECT_EQ(adaptive(0.5, 9.8, 0.0), MahonyX(kKpMax, 0, 0.5, 9.8));    // inside the inner band
  const double none = adaptive(0.5, 9.8, 0.0);
  // The effect is small but visible: the error is about 0.05095, so ki = 0.5 over 0.01 s adds
  // about 0.000255 to a proportional rate of about 0.1019. A strict comparison is enough, and the
  // negative case shows that the sign is kept.
  EXPECT_GT(adaptive(0.5, 9.8, 0.5), none);
  EXPECT_LT(adaptive(0.5, 9.8, -0.5), none);
}

// ComputeAdaptiveKp's thresholds each in their place: distinct edges, and a
// mid-band norm on each side that gives the same curve position t = 0.5.
TEST(AttitudeExports, ComputeAdaptiveKpWiring) {
  const double kpMax = 3.0, kpMin = 0.5, innerHigh = 10.0, outerHigh = 15.0, innerLow = 9.0, outerLow = 5.0;
  auto gain = [&](double norm, double gravity = kGravity) {
    // If the export returned 1 without storing a gain, the sentinel would come back and fail the
    // comparisons below.
    double kp = kSentinel;
    EXPECT_EQ(ComputeAdaptiveKp(norm, kpMax, kpMin, innerHigh, outerHigh, innerLow, outerLow, gravity, &kp), 1);
    return kp;
  };
  EXPECT_EQ(gain(9.0), kpMax);
  EXPECT_EQ(gain(10.0), kpMax);
  EXPECT_EQ(gain(15.0), kpMin);
  EXPECT_EQ(gain(5.0), kpMin);
  // (12.5 - 10) / (15 - 10) and (9 - 7) / (9 - 5) are both exactly 0.5, so the gains must be equal
  // although the bands differ in width. Half way from 3.0 to 0.5 is about 1.75; swapped thresholds
  // would move the two positions apart.
  EXPECT_EQ(gain(12.5), gain(7.0));
  EXPECT_GT(gain(12.5), kpMin);
  EXPECT_LT(gain(12.5), kpMax);
  EXPECT_GT(gain(11.0), gain(14.0));  // falling towards the outer edge
  // The norm 9.5 lies in the inner band and would give kpMax with a usable gravity, so kpMin here
  // can come from nothing but the gravity argument.
  for (double gravity : {0.0, -1.0, kNaN}) EXPECT_EQ(gain(9.5, gravity), kpMin);
  EXPECT_EQ(gain(kNaN), kpMin);
  EXPECT_EQ(ComputeAdaptiveKp(9.8, kKpMax, kKpMin, kInnerHigh, kOuterHigh, kInnerLow, kOuterLow, kGravity, nullptr),
            0);
}

TEST(AttitudeExports, GyroStepFallbacks) {
  const double q[4] = {0.5, 0.5, 0.5, 0.5};
  double out[4];
  // The two integrators treat an unusable rate differently: the plain step falls back to the
  // identity, while the RK4 step keeps the current attitude. The series test below relies on the
  // same difference.
  ASSERT_EQ(UpdateQuaternionByGyro(q, kNaN, 0, 0, 0.1, out), 1);
  ExpectNear4(out, {1, 0, 0, 0}, 0.0);
  ASSERT_EQ(UpdateQuaternionByGyroRK4(q, 0, kNaN, 0, 0.1, out), 1);
  ExpectNear4(out, {0.5, 0.5, 0.5, 0.5}, 0.0);

  double fromIdentity[4];
  const double identity[4] = {1, 0, 0, 0};
  ASSERT_EQ(UpdateQuaternionByGyro(identity, 0.2, -0.4, 0.9, 0.05, fromIdentity), 1);
  // One start is merely unnormalised, one has zero length and one is not finite. Each must behave
  // as the identity, down to the last bit of the result.
  const double degenerate[][4] = {{2, 0, 0, 0}, {0, 0, 0, 0}, {1, kInf, 0, 0}};
  for (const auto& start : degenerate) {
    ASSERT_EQ(UpdateQuaternionByGyro(start, 0.2, -0.4, 0.9, 0.05, out), 1);
    for (int i = 0; i < 4; ++i) EXPECT_SAME_BITS(out[i], fromIdentity[i]);
  }
}

TEST(AttitudeExports, GyroSeriesWithAnUnusableSample) {
  const double identity[4] = {1, 0, 0, 0};
  const double gyro[9] = {0, 0, 1, kNaN, 0, 0, 0, 0, 1};
  double out[12];
  ASSERT_EQ(UpdateQuaternionSeriesByGyro(identity, gyro, 3, 0.1, out), 1);
  // The first result is (1, 0, 0, 0.05) divided by sqrt(1.0025). The NaN sample resets the
  // attitude to the identity, so the third sample starts afresh and repeats the first result.
  ExpectNear4(out, {0.998752338878, 0, 0, 0.0499376169439});
  ExpectNear4(out + 4, {1, 0, 0, 0});
  ExpectNear4(out + 8, {0.998752338878, 0, 0, 0.0499376169439});
  ASSERT_EQ(UpdateQuaternionSeriesByGyroRK4(identity, gyro, 3, 0.1, out), 1);
  // The RK4 series holds its attitude through the NaN sample instead, so the second result repeats
  // the first. The third then adds another 0.1 rad, for a total of 0.2, and its elements are about
  // cos(0.1) and sin(0.1).
  ExpectNear4(out, {0.998750260444, 0, 0, 0.0499791682961});
  ExpectNear4(out + 4, {0.998750260444, 0, 0, 0.0499791682961});
  ExpectNear4(out + 8, {0.995004165473, 0, 0, 0.0998334147051});

  double angles[9];
  ASSERT_EQ(UpdateYawPitchRollSeriesByGyro(identity, gyro, 3, 0.1, angles), 1);
  // Yaw comes first in each angle triplet. The half angle after one plain step has tangent 0.05,
  // which gives 2 * atan(0.05) where exact integration would give 0.1.
  EXPECT_NEAR(angles[0], 2.0 * std::atan(0.05), 1e-12);
  EXPECT_EQ(angles[3], 0.0);
  EXPECT_NEAR(angles[6], 2.0 * std::atan(0.05), 1e-12);
}

TEST(AttitudeExports, TenStepsOfYawRate) {
  const double identity[4] = {1, 0, 0, 0};
  std::vector<double> gyro;
  for (int i = 0; i < 10; ++i) gyro.insert(gyro.end(), {0.0, 0.0, 1.0});
  double angles[30];
  ASSERT_EQ(UpdateYawPitchRollSeriesByGyro(identity, gyro.data(), 10, 0.1, angles), 1);
  // Each first-order step turns by 2 atan(0.05).
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(angles[3 * i], 2.0 * (i + 1) * std::atan(0.05), 1e-12) << i;
  EXPECT_NEAR(angles[27], 0.999167914439, 1e-12);
  ASSERT_EQ(UpdateYawPitchRollSeriesByGyroRK4(identity, gyro.data(), 10, 0.1, angles), 1);
  EXPECT_NEAR(angles[27], 0.99999998048, 1e-11);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(angles[3 * i + 1], 0.0);
    EXPECT_EQ(angles[3 * i + 2], 0.0);
  }
}

TEST(AttitudeExports, AdaptiveInsideTheInnerBandMatchesFixedGain) {
  const double q[4] = {0.9, 0.1, -0.2, 0.3};
  double fixed[4], adaptive[4];
  // |a| = 9.9 lies in [innerLow, innerHigh].
  ASSERT_EQ(UpdateQuaternionByMahony(q, 0.1, 0.2, 0.3, 0.0, 5.94, 7.92, 0.01, 1.5, 123.0, fixed), 1);
  // The setup makes the two laws coincide: kpMax equals the fixed gain of 1.5 and ki is zero,
  // because the fixed step takes no such argument. The gravity of 123.0 given to the fixed exports
  // must have no influence.
  ASSERT_EQ(UpdateQuaternionByMahonyAdaptive(q, 0.1, 0.2, 0.3, 0.0, 5.94, 7.92, 0.01, 1.5, 0.05, kInnerHigh,
                                             kOuterHigh, kInnerLow, kOuterLow, 0.0, kGravity, adaptive),
            1);
  for (int i = 0; i < 4; ++i) EXPECT_SAME_BITS(adaptive[i], fixed[i]);

  double fixedAngles[3], adaptiveAngles[3], converted[3];
  ASSERT_EQ(UpdateYawPitchRollByMahony(q, 0.1, 0.2, 0.3, 0.0, 5.94, 7.92, 0.01, 1.5, 123.0, fixedAngles), 1);
  ASSERT_EQ(UpdateYawPitchRollByMahonyAdaptive(q, 0.1, 0.2, 0.3, 0.0, 5.94, 7.92, 0.01, 1.5, 0.05, kInnerHigh,
                                               kOuterHigh, kInnerLow, kOuterLow, 0.0, kGravity, adaptiveAngles),
            1);
  // Converting the fixed quaternion must reproduce both angle results bit for bit, so the angle
  // exports have to use the same step and the same conversion as the public functions.
  ASSERT_EQ(GetYawPitchRoll(fixed, converted), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_SAME_BITS(fixedAngles[i], converted[i]);
    EXPECT_SAME_BITS(adaptiveAngles[i], converted[i]);
  }
}

// ---- The Mahony series: the state carried from pair to pair ----

// The fixed-gain series over flat arrays: quaternions w, x, y, z per pair.
std::vector<double> FilterSeries(const double* start, const std::vector<double>& gyro, const std::vector<double>& acc,
                                 double dt, double kp, double ki) {
  const auto count = static_cast<int32_t>(gyro.size() / 3);
  std::vector<double> out(4 * gyro.size() / 3);
  EXPECT_EQ(UpdateQuaternionSeriesByMahony(start, gyro.data(), acc.data(), count, dt, kp, ki, kGravity, out.data()), 1);
  return out;
}

// The adaptive series with the default window and kpMax 2.
std::vector<double> AdaptiveSeries(const double* start, const std::vector<double>& gyro,
                                   const std::vector<double>& acc, double dt, double ki) {
  const auto count = static_cast<int32_t>(gyro.size() / 3);
  std::vector<double> out(4 * gyro.size() / 3);
  EXPECT_EQ(UpdateQuaternionSeriesByMahonyAdaptive(start, gyro.data(), acc.data(), count, dt, kKpMax, kKpMin, kInnerHigh,
                                                   kOuterHigh, kInnerLow, kOuterLow, ki, kGravity, out.data()),
            1);
  return out;
}

std::vector<double> Repeated(std::array<double, 3> sample, std::size_t count) {
  std::vector<double> values;
  for (std::size_t i = 0; i < count; ++i) values.insert(values.end(), sample.begin(), sample.end());
  return values;
}

// World +z seen in the body of the attitude at q (w, x, y, z).
std::array<double, 3> Up(const double* q) {
  std::array<double, 3> v{};
  EXPECT_EQ(GetGravityBody(q, v.data()), 1);
  return v;
}

// Angle (rad) between the verticals of two attitudes: their tilt difference,
// blind to heading.
double TiltDifference(const double* a, const double* b) {
  const std::array<double, 3> u = Up(a), v = Up(b);
  const double cx = u[1] * v[2] - u[2] * v[1], cy = u[2] * v[0] - u[0] * v[2], cz = u[0] * v[1] - u[1] * v[0];
  return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), u[0] * v[0] + u[1] * v[1] + u[2] * v[2]);
}

TEST(MahonySeriesExports, WorkedRunWithAnUnusableReading) {
  const double identity[4] = {1, 0, 0, 0};
  const std::vector<double> gyro(12, 0.0);
  const std::vector<double> acc = {0, 0.5, 9.8, 0, 0.5, 9.8, kNaN, 0, 0, 0, 0.5, 9.8};
  // The integral (0.000254770661860, then 0.000504439675842 about x) acts from
  // the first pair on; the unusable third reading propagates the zero rate
  // alone and leaves it for the fourth.
  const double x[4] = {0.000510815110384, 0.00101267514372, 0.00101267514372, 0.00150573328454};
  const std::vector<double> out = FilterSeries(identity, gyro, acc, 0.01, 2.0, 0.5);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(out[4 * i + 1], x[i], 1e-14) << "pair " << i;
    EXPECT_EQ(out[4 * i + 2], 0.0);
    EXPECT_EQ(out[4 * i + 3], 0.0);
  }
  EXPECT_NEAR(out[8], out[4], 2e-16);
  // Inside the inner band the adaptive series is the fixed one at kpMax.
  const std::vector<double> adaptive = AdaptiveSeries(identity, gyro, acc, 0.01, 0.5);
  for (int i = 0; i < 16; ++i) EXPECT_SAME_BITS(adaptive[i], out[i]);
  // Proportional only.
  EXPECT_NEAR(FilterSeries(identity, gyro, acc, 0.01, 2.0, 0.0)[5], 0.00100890454019, 1e-14);
}

TEST(MahonySeriesExports, NonFiniteRateRepeatsThePreviousAttitude) {
  const std::vector<double> gyro = {kNaN, 0, 0, 0.1, 0.2, 0.0, 0, 0, kNaN, 0.0, 0.0, 0.3};
  const std::vector<double> acc = Repeated({0.3, 0.5, 9.7}, 4);
  const double start[4] = {2.0, 0.0, 0.2, 0.0};
  const std::vector<double> out = FilterSeries(start, gyro, acc, 0.01, 2.0, 0.5);
  // Entry 0 is the start as the filter holds it, never an extra entry before
  // it: normalised by the export, by the run and by the step.
  double normalised[4];
  ASSERT_EQ(NormalizeQuaternion(start, normalised), 1);
  for (int pass = 0; pass < 2; ++pass) ASSERT_EQ(NormalizeQuaternion(normalised, normalised), 1);
  for (int k = 0; k < 4; ++k) EXPECT_SAME_BITS(out[k], normalised[k]);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[8 + k], out[4 + k], 1e-15);
  EXPECT_GT(TiltDifference(&out[12], &out[8]), 1e-9);
}

TEST(MahonySeriesExports, SettlesOnTheTiltOfAStillSensor) {
  double truth[4], wrong[4];
  ASSERT_EQ(GetQuaternionFromYawPitchRoll(0.0, -0.35, 0.6, truth), 1);
  ASSERT_EQ(GetQuaternionFromYawPitchRoll(1.0, 0.4, -0.3, wrong), 1);
  const std::size_t count = 2000;  // 20 s at 100 Hz
  const std::vector<double> gyro(3 * count, 0.0);
  auto still = [&](double norm) {  // the reading of gravity of this norm along world +z
    const std::array<double, 3> up = Up(truth);
    return Repeated({norm * up[0], norm * up[1], norm * up[2]}, count);
  };
  const std::vector<double> fixed = FilterSeries(wrong, gyro, still(kGravity), 0.01, 2.0, 0.0);
  EXPECT_GT(TiltDifference(&fixed[0], truth), 0.5);
  EXPECT_LT(TiltDifference(&fixed[4 * (count - 1)], truth), 1e-9);
  double settled[3];
  ASSERT_EQ(GetYawPitchRoll(&fixed[4 * (count - 1)], settled), 1);
  EXPECT_NEAR(settled[1], -0.35, 1e-9);
  EXPECT_NEAR(settled[2], 0.6, 1e-9);

  // 12 m/s^2 lies in the upper transition band: a smaller gain, the same
  // tilt, reached more slowly.
  const std::vector<double> adaptive = AdaptiveSeries(wrong, gyro, still(12.0), 0.01, 0.0);
  EXPECT_LT(TiltDifference(&adaptive[4 * (count - 1)], truth), 1e-9);
  EXPECT_GT(TiltDifference(&adaptive[4 * 200], truth), TiltDifference(&fixed[4 * 200], truth));
}

TEST(MahonySeriesExports, IntegralCancelsAConstantGyroscopeBias) {
  // Level and still; the gyroscope reads a constant bias about body x.
  const std::size_t count = 6000;  // 60 s at 100 Hz
  const double bias = 0.01;        // rad/s
  const double identity[4] = {1, 0, 0, 0};
  const std::vector<double> gyro = Repeated({bias, 0, 0}, count);
  const std::vector<double> acc = Repeated({0, 0, kGravity}, count);
  // Proportional only: the tilt settles where kp e balances the bias.
  const std::vector<double> proportional = FilterSeries(identity, gyro, acc, 0.01, 2.0, 0.0);
  EXPECT_NEAR(TiltDifference(&proportional[4 * (count - 1)], identity), std::asin(bias / 2.0), 1e-9);
  // The integral, carried across the run, takes the bias over: level again.
  const std::vector<double> integral = FilterSeries(identity, gyro, acc, 0.01, 2.0, 1.0);
  EXPECT_LT(TiltDifference(&integral[4 * (count - 1)], identity), 1e-8);
}

// motion-slow-rotation-groundtruth.csv: t, gyro (rad/s), acc (m/s^2),
// optical attitude w, x, y, z (NaN in dropouts), movement flag.
struct Recording {
  std::vector<double> gyro, acc, truth;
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
    recording.gyro.insert(recording.gyro.end(), {v[1], v[2], v[3]});
    recording.acc.insert(recording.acc.end(), {v[4], v[5], v[6]});
    recording.truth.insert(recording.truth.end(), {v[7], v[8], v[9], v[10]});
  }
  return !recording.gyro.empty();
}

// Root-mean-square tilt error (rad) against the optical attitude, over the
// samples where it was tracked.
double RmsTiltError(const std::vector<double>& attitudes, const std::vector<double>& truth) {
  double sum = 0.0;
  std::size_t tracked = 0;
  for (std::size_t i = 0; 4 * i < attitudes.size(); ++i) {
    if (!std::isfinite(truth[4 * i])) continue;
    const double error = TiltDifference(&attitudes[4 * i], &truth[4 * i]);
    sum += error * error;
    ++tracked;
  }
  return std::sqrt(sum / static_cast<double>(tracked));
}

TEST(MahonySeriesExports, FollowsTheTiltOfARealRecording) {
  Recording recording;
  const std::string path = std::string(ORVANTA_DATA_DIR) + "/motion-slow-rotation-groundtruth.csv";
  ORVANTA_REQUIRE_DATA(LoadRecording(path, recording), "recording not available: " << path);
  const double dt = 0.0035;  // s, 285.714 Hz
  ASSERT_TRUE(std::isfinite(recording.truth.front()));

  // From the identity, not the true start: the filter must find the tilt
  // and then hold it through 30 s of slow rotation.
  const double identity[4] = {1, 0, 0, 0};
  const std::vector<double> adaptive = AdaptiveSeries(identity, recording.gyro, recording.acc, dt, 0.05);
  const std::vector<double> fixed = FilterSeries(identity, recording.gyro, recording.acc, dt, 2.0, 0.05);
  // Dead reckoning from the true start drifts with the gyroscope's bias.
  std::vector<double> reckoned(recording.truth.size());
  ASSERT_EQ(UpdateQuaternionSeriesByGyroRK4(recording.truth.data(), recording.gyro.data(),
                                            static_cast<int32_t>(recording.gyro.size() / 3), dt, reckoned.data()),
            1);

  const double adaptiveError = RmsTiltError(adaptive, recording.truth);
  const double fixedError = RmsTiltError(fixed, recording.truth);
  const double reckonedError = RmsTiltError(reckoned, recording.truth);
  RecordProperty("rms_tilt_error_adaptive_rad", std::to_string(adaptiveError));
  RecordProperty("rms_tilt_error_fixed_rad", std::to_string(fixedError));
  RecordProperty("rms_tilt_error_gyro_only_rad", std::to_string(reckonedError));
  EXPECT_LT(adaptiveError, 0.015);
  EXPECT_LT(fixedError, 0.015);
  EXPECT_LT(adaptiveError, 0.25 * reckonedError);
}

// Every export under one signature, for the tables below. The single-step
// exports take their rate and reading from the first samples and ignore
// count; samples arrays are interleaved triplets.
struct AttitudeExport {
  const char* name;
  int stride;     // doubles written per sample
  bool series;    // takes count and sample arrays
  bool usesAcc;   // takes accelerometer samples
  std::function<int32_t(const double* q, const double* gyro, const double* acc, int32_t count, double dt,
                        double* out)>
      call;
};

// Built once on first use and returned by reference. Tests keep references and pointers to its
// elements, which stay valid because the vector is const and lives until the program ends.
const std::vector<AttitudeExport>& AllExports() {
  static const std::vector<AttitudeExport> exports = {
      {"UpdateQuaternionByGyro", 4, false, false,
       [](const double* q, const double* g, const double*, int32_t, double dt, double* out) {
         return UpdateQuaternionByGyro(q, g[0], g[1], g[2], dt, out);
       }},
      {"UpdateQuaternionByGyroRK4", 4, false, false,
       [](const double* q, const double* g, const double*, int32_t, double dt, double* out) {
         return UpdateQuaternionByGyroRK4(q, g[0], g[1], g[2], dt, out);
       }},
      {"UpdateQuaternionSeriesByGyro", 4, true, false,
       [](const double* q, const double* g, const double*, int32_t n, double dt, double* out) {
         return UpdateQuaternionSeriesByGyro(q, g, n, dt, out);
       }},
      {"UpdateQuaternionSeriesByGyroRK4", 4, true, false,
       [](const double* q, const double* g, const double*, int32_t n, double dt, double* out) {
         return UpdateQuaternionSeriesByGyroRK4(q, g, n, dt, out);
       }},
      {"UpdateYawPitchRollSeriesByGyro", 3, true, false,
       [](const double* q, const double* g, const double*, int32_t n, double dt, double* out) {
         return UpdateYawPitchRollSeriesByGyro(q, g, n, dt, out);
       }},
      {"UpdateYawPitchRollSeriesByGyroRK4", 3, true, false,
       [](const double* q, const double* g, const double*, int32_t n, double dt, double* out) {
         return UpdateYawPitchRollSeriesByGyroRK4(q, g, n, dt, out);
       }},
      {"UpdateQuaternionByMahony", 4, false, true,
       [](const double* q, const double* g, const double* a, int32_t, double dt, double* out) {
         // This export has no ki argument, whereas the fixed-gain series below are called with
         // 0.5. The two table entries therefore do not agree even for one sample, and the test for
         // a series of one compares them by direct calls.
         return UpdateQuaternionByMahony(q, g[0], g[1], g[2], a[0], a[1], a[2], dt, 2.0, kGravity, out);
       }},
      {"UpdateYawPitchRollByMahony", 3, false, true,
       [](const double* q, const double* g, const double* a, int32_t, double dt, double* out) {
         return UpdateYawPitchRollByMahony(q, g[0], g[1], g[2], a[0], a[1], a[2], dt, 2.0, kGravity, out);
       }},
      {"UpdateQuaternionByMahonyAdaptive", 4, false, true,
       [](const double* q, const double* g, const double* a, int32_t, double dt, double* out) {
         return UpdateQuaternionByMahonyAdaptive(q, g[0], g[1], g[2], a[0], a[1], a[2], dt, kKpMax, kKpMin,
                                                 kInnerHigh, kOuterHigh, kInnerLow, kOuterLow, 0.5, kGravity, out);
       }},
      {"UpdateYawPitchRollByMahonyAdaptive", 3, false, true,
       [](const double* q, const double* g, const double* a, int32_t, double dt, double* out) {
         return UpdateYawPitchRollByMahonyAdaptive(q, g[0], g[1], g[2], a[0], a[1], a[2], dt, kKpMax, kKpMin,
                                                   kInnerHigh, kOuterHigh, kInnerLow, kOuterLow, 0.5, kGravity, out);
       }},
      {"UpdateQuaternionSeriesByMahony", 4, true, true,
       [](const double* q, const double* g, const double* a, int32_t n, double dt, double* out) {
         return UpdateQuaternionSeriesByMahony(q, g, a, n, dt, 2.0, 0.5, kGravity, out);
       }},
      {"UpdateYawPitchRollSeriesByMahony", 3, true, true,
       [](const double* q, const double* g, const double* a, int32_t n, double dt, double* out) {
         return UpdateYawPitchRollSeriesByMahony(q, g, a, n, dt, 2.0, 0.5, kGravity, out);
       }},
      {"UpdateQuaternionSeriesByMahonyAdaptive", 4, true, true,
       [](const double* q, const double* g, const double* a, int32_t n, double dt, double* out) {
         return UpdateQuaternionSeriesByMahonyAdaptive(q, g, a, n, dt, kKpMax, kKpMin, kInnerHigh, kOuterHigh,
                                                       kInnerLow, kOuterLow, 0.5, kGravity, out);
       }},
      {"UpdateYawPitchRollSeriesByMahonyAdaptive", 3, true, true,
       [](const double* q, const double* g, const double* a, int32_t n, double dt, double* out) {
         return UpdateYawPitchRollSeriesByMahonyAdaptive(q, g, a, n, dt, kKpMax, kKpMin, kInnerHigh, kOuterHigh,
                                                         kInnerLow, kOuterLow, 0.5, kGravity, out);
       }},
  };
  return exports;
}

// Three samples of a tilted, turning sensor.
const double kStart[4] = {0.9, 0.1, -0.2, 0.3};
const double kGyro[9] = {0.1, -0.2, 0.3, 0.5, 0.0, -0.1, -0.2, 0.4, 0.1};
// The first two norms are about 9.68 and 9.77, in the inner band, and the last is about 10.91. The
// adaptive series therefore changes its gain within the run and is not just the fixed law under
// another name.
const double kAcc[9] = {0.4, 1.2, 9.6, 0.6, 1.0, 9.7, 0.2, 1.5, 10.8};  // the last norm in the upper band

TEST(AttitudeExports, SeriesOfOneIsTheSingleStep) {
  const std::vector<AttitudeExport>& all = AllExports();
  auto find = [&](const char* name) -> const AttitudeExport& {
    for (const AttitudeExport& e : all)
      if (std::string(e.name) == name) return e;
    // A name missing from the table ends the test with an exception that carries the name, so no
    // reference to a missing entry is ever returned.
    throw std::invalid_argument(name);
  };
  auto angles = [](const double* q) {
    std::vector<double> a(3);
    EXPECT_EQ(GetYawPitchRoll(q, a.data()), 1);
    return a;
  };
  const double* g = kGyro + 6;  // the sample with an accelerometer norm in the upper band
  const double* a = kAcc + 6;
  for (auto [series, single] : {std::pair{"UpdateQuaternionSeriesByGyro", "UpdateQuaternionByGyro"},
                                {"UpdateQuaternionSeriesByGyroRK4", "UpdateQuaternionByGyroRK4"},
                                {"UpdateQuaternionSeriesByMahonyAdaptive", "UpdateQuaternionByMahonyAdaptive"}}) {
    SCOPED_TRACE(series);
    double fromSeries[4], fromSingle[4];
    // Both adaptive entries use the same gains and the same ki of 0.5, and a first sample starts
    // from an empty integral, so the single step and the series must agree bit for bit.
    ASSERT_EQ(find(series).call(kStart, g, a, 1, 0.02, fromSeries), 1);
    ASSERT_EQ(find(single).call(kStart, g, a, 1, 0.02, fromSingle), 1);
    for (int i = 0; i < 4; ++i) EXPECT_SAME_BITS(fromSeries[i], fromSingle[i]);
  }
  // The fixed-gain single step has no integral: compare with ki = 0.
  double fromSeries[4], fromSingle[4];
  ASSERT_EQ(UpdateQuaternionSeriesByMahony(kStart, g, a, 1, 0.02, 1.2, 0.0, kGravity, fromSeries), 1);
  ASSERT_EQ(UpdateQuaternionByMahony(kStart, g[0], g[1], g[2], a[0], a[1], a[2], 0.02, 1.2, kGravity, fromSingle), 1);
  for (int i = 0; i < 4; ++i) EXPECT_SAME_BITS(fromSeries[i], fromSingle[i]);

  // Angles: converted from the single step's quaternion.
  for (auto [series, single] :
       {std::pair{"UpdateYawPitchRollSeriesByGyro", "UpdateQuaternionByGyro"},
        {"UpdateYawPitchRollSeriesByGyroRK4", "UpdateQuaternionByGyroRK4"},
        {"UpdateYawPitchRollSeriesByMahonyAdaptive", "UpdateQuaternionByMahonyAdaptive"},
        {"UpdateYawPitchRollByMahony", "UpdateQuaternionByMahony"},
        {"UpdateYawPitchRollByMahonyAdaptive", "UpdateQuaternionByMahonyAdaptive"}}) {
    // The last two pairs compare single-step exports, which ignore the count of 1. The fixed-gain
    // angle series is left out because its table entry uses ki = 0.5, which the fixed single step
    // cannot take; the next test covers it.
    SCOPED_TRACE(series);
    double fromSeriesAngles[3], quaternion[4];
    ASSERT_EQ(find(series).call(kStart, g, a, 1, 0.02, fromSeriesAngles), 1);
    ASSERT_EQ(find(single).call(kStart, g, a, 1, 0.02, quaternion), 1);
    const std::vector<double> expected = angles(quaternion);
    for (int i = 0; i < 3; ++i) EXPECT_SAME_BITS(fromSeriesAngles[i], expected[i]);
  }
}

// The angle series convert their attitudes in groups from inside the
// propagation loop, a group behind it, through a ring of one conversion block:
// lengths around the group and the ring's size, streamed and in place (the
// angles written over the gyroscope samples, one block of the whole series),
// must all give the quaternion series converted.
TEST(AttitudeExports, AngleSeriesAreTheQuaternionSeriesConverted) {
  const struct {
    const char* quaternions;
    const char* angles;
  } pairs[] = {{"UpdateQuaternionSeriesByGyro", "UpdateYawPitchRollSeriesByGyro"},
               {"UpdateQuaternionSeriesByGyroRK4", "UpdateYawPitchRollSeriesByGyroRK4"},
               {"UpdateQuaternionSeriesByMahony", "UpdateYawPitchRollSeriesByMahony"},
               {"UpdateQuaternionSeriesByMahonyAdaptive", "UpdateYawPitchRollSeriesByMahonyAdaptive"}};
  for (const auto& pair : pairs) {
    const AttitudeExport* quaternionExport = nullptr;
    const AttitudeExport* anglesExport = nullptr;
    for (const AttitudeExport& e : AllExports()) {
      if (std::string(e.name) == pair.quaternions) quaternionExport = &e;
      if (std::string(e.name) == pair.angles) anglesExport = &e;
    }
    ASSERT_TRUE(quaternionExport && anglesExport);
    for (const int32_t n : {1, 3, 8, 15, 16, 17, 255, 256, 257, 600}) {
      for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(std::string(pair.angles) + " n = " + std::to_string(n) + (inPlace ? " in place" : ""));
        // Turns about changing axes and readings that cross the adaptive
        // gain's bands, with a missing reading now and then.
        std::vector<double> gyro(3 * n), acc(3 * n);
        for (int32_t i = 0; i < n; ++i) {
          gyro[3 * i] = 1.5 * std::sin(0.05 * i);
          gyro[3 * i + 1] = 0.8 * std::cos(0.031 * i);
          gyro[3 * i + 2] = 2.0 * std::sin(0.017 * i + 1.0);
          acc[3 * i] = 3.0 * std::sin(0.11 * i);
          acc[3 * i + 1] = 2.0 * std::cos(0.07 * i);
          acc[3 * i + 2] = 9.8 + 6.0 * std::sin(0.13 * i);
          if (i % 97 == 50) acc[3 * i + 2] = kNaN;
        }
        std::vector<double> quaternions(4 * n), converted(3 * n), separate(3 * n);
        ASSERT_EQ(quaternionExport->call(kStart, gyro.data(), acc.data(), n, 0.01, quaternions.data()), 1);
        ASSERT_EQ(GetYawPitchRollSeries(quaternions.data(), n, converted.data()), 1);
        double* angles = inPlace ? gyro.data() : separate.data();
        ASSERT_EQ(anglesExport->call(kStart, gyro.data(), acc.data(), n, 0.01, angles), 1);
        for (int32_t i = 0; i < 3 * n; ++i) EXPECT_SAME_BITS(angles[i], converted[i]) << "element " << i;
      }
    }
  }
}

}  // namespace
