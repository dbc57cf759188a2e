// A simulated IMU moving through known attitudes, for the demo, tests and
// benchmarks: the recording and the true attitude after every sample.
//
// Like the six-position generator (recording_generator.h) this is a tool
// beside the library and shares no code with it.
//
// Motion. The body turns about its own centre: there is no lever arm, so the
// accelerometer feels gravity plus the linear accelerations of the "shakes"
// below and nothing else. The true body rate is the sum of the turns active at
// time t; each turn rotates the body by `angle` about a fixed body axis, its
// rate following a raised-cosine profile that starts and ends at rest:
//
//   omega(t) = axis * angle * pi * sin(pi tau) / (2 duration),
//   tau = (t - start) / duration in [0, 1].
//
// A shake is a burst of linear acceleration in world axes under a Hann
// envelope, a(t) = amplitude * sin^2(pi tau) * sin(2 pi frequency (t - start)).
//
// Attitudes carry body coordinates into world coordinates (world z up), the
// library's convention: dq/dt = 1/2 q (x) (0, omega). The true attitude starts
// at yaw 0 with the given pitch and roll (yaw about +z, then pitch about -y,
// then roll about +x) and is integrated with `substeps` classical Runge-Kutta
// steps per sample period on the continuous rate, far finer than any tracker
// that sees one reading per period.
//
// Time and indices. Sample i is taken at t_i = i x samplePeriod and covers
// the period [t_i, t_i + samplePeriod]:
//
//   raw gyroscope[i]     = gyroBias + mean of omega over sample i's period + gyroNoise
//   raw accelerometer[i] = accBias + (f(t_i) + accNoise) / accScale   (per axis)
//   f(t)                 = q(t)* (x) (a(t) + (0, 0, gravity)) (x) q(t),
//
// f being the true specific force in body axes. The gyroscope reports the
// mean rate of its period, as the averaging output filters of real ones do;
// a tracker that holds it over the period then follows the truth to second
// order instead of lagging half a period behind. truth[i] is the attitude at
// t_i + samplePeriod, the end of sample i's period: the attitude that the
// library's series exports report as entry i after integrating sample i from
// the attitude at t_i. The attitude at time 0 is `initialAttitude`; the first
// `stillSampleCount` samples are taken at rest (no turn or shake active).
//
// Units: m/s^2, rad/s, seconds, radians. Noise is white and Gaussian from a
// generator seeded with `seed` (acc x, y, z then gyro x, y, z per sample), so
// a given set of options always yields the same recording on one platform.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recording_generator.h"

namespace orvanta_sim {

// A rotation of the body about one fixed body axis.
struct Turn {
  double start = 0.0;                    // s
  double duration = 1.0;                 // s, > 0
  Eigen::Vector3d axis{0.0, 0.0, 1.0};   // body axes, any length (a zero axis makes no turn)
  double angle = 0.0;                    // rad, right-handed about axis
};

// A burst of linear acceleration in world axes.
struct Shake {
  double start = 0.0;                         // s
  double duration = 1.0;                      // s, > 0
  Eigen::Vector3d amplitude{0.0, 0.0, 0.0};   // m/s^2, world axes
  double frequency = 1.0;                     // Hz
};

// The turns of the default motion: four seconds at rest, then turns about the
// body z, y and x axes alone and about skewed axes, a stretch of roll swings
// over a slow heading change, a shake while tilted, and a rest at the end.
// The true pitch stays within about +-50 degrees, so yaw stays well defined.
std::vector<Turn> DefaultTurns();
std::vector<Shake> DefaultShakes();

struct MotionOptions {
  double samplePeriod = 0.01;  // s
  double duration = 64.0;      // s; the recording holds duration / samplePeriod samples, rounded down
  double stillDuration = 4.0;  // s at rest at the start; reported as stillSampleCount
  double initialPitch = 0.06;  // rad
  double initialRoll = -0.09;  // rad
  double gravity = kStandardGravity;  // m/s^2
  SensorErrors errors;
  std::vector<Turn> turns = DefaultTurns();
  std::vector<Shake> shakes = DefaultShakes();
  std::size_t substeps = 16;  // Runge-Kutta steps of the truth per sample period, >= 1
  std::uint64_t seed = 2;     // seed of the noise generator
};

struct MotionRecording {
  Recording samples;  // raw readings; stillPhases is empty
  std::vector<Eigen::Quaterniond> truth;      // truth[i]: true attitude at (i + 1) x samplePeriod
  std::vector<Eigen::Vector3d> trueRate;      // mean omega over sample i's period, rad/s, body axes
  Eigen::Quaterniond initialAttitude = Eigen::Quaterniond::Identity();  // true attitude at time 0
  std::size_t stillSampleCount = 0;  // samples 0 .. stillSampleCount - 1 lie at rest

  std::size_t size() const { return truth.size(); }

  // The truth in the library's quaternion layout: w, x, y, z per sample
  // (4 x size() doubles).
  std::vector<double> TruthArray() const;
};

// The body rate of the turns at time t (rad/s, body axes) and the linear
// acceleration of the shakes at time t (m/s^2, world axes).
Eigen::Vector3d TurnRate(const std::vector<Turn>& turns, double t);
Eigen::Vector3d ShakeAcceleration(const std::vector<Shake>& shakes, double t);

// The attitude of yaw, pitch, roll in the library's convention.
Eigen::Quaterniond AttitudeFromYawPitchRoll(double yaw, double pitch, double roll);

// The recording described above. Invalid options (a sample period or
// duration that is not finite and positive, fewer than two samples, no
// substeps, a turn or shake whose duration is not positive) give an empty
// recording.
MotionRecording GenerateMotionRecording(const MotionOptions& options);

}  // namespace orvanta_sim
