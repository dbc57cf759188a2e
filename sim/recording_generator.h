// Synthetic IMU recordings for tests, demos and benchmarks.
//
// This is a tool beside the Orvanta library, not part of it: it shares no code
// with the library, so that what it generates is an independent reference.
//
// A six-position recording is a sequence of still phases, each with one sensor
// axis pointing up or down, joined by smooth turns. Poses use the library's
// pose order:
//
//   0 = +X up, 1 = -X up, 2 = +Y up, 3 = -Y up, 4 = +Z up, 5 = -Z up.
//
// In pose k a perfect accelerometer reads gravity times the unit vector of that
// axis and sign (+X up reads (+gravity, 0, 0)); a perfect gyroscope reads zero.
//
// Time: sample i is taken at i x samplePeriod seconds. The recording is laid
// out as
//
//   still(poses[0]), turn, still(poses[1]), turn, ..., still(poses.back())
//
// with stillSampleCount samples per still phase and turnSampleCount samples
// per turn (no turn after the last phase).
//
// Sensor model, per axis, the inverse of the library's calibration
// calibrated = (raw - bias) x scale:
//
//   raw accelerometer = accBias + trueSpecificForce / accScale + noise
//   raw gyroscope     = gyroBias + trueRate + noise
//
// Units: accelerations in the unit of `gravity` (m/s^2 by default), angular
// rates in rad/s, time in seconds. Noise is white and Gaussian, drawn from a
// generator seeded with `seed`, so a given set of options always yields the
// same recording on one platform.
#pragma once

#include <Eigen/Core>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvanta_sim {

inline constexpr double kStandardGravity = 9.80665;  // m/s^2

// Errors of the simulated sensors. The defaults are a perfect IMU.
struct SensorErrors {
  Eigen::Vector3d accBias{0.0, 0.0, 0.0};   // unit of gravity
  Eigen::Vector3d accScale{1.0, 1.0, 1.0};  // dimensionless, the factor that calibration multiplies by
  Eigen::Vector3d gyroBias{0.0, 0.0, 0.0};  // rad/s
  double accNoise = 0.0;                    // standard deviation per axis, unit of gravity
  double gyroNoise = 0.0;                   // standard deviation per axis, rad/s
};

struct SixPoseOptions {
  // The still phases in recording order: pose indices 0 to 5, in any order,
  // repeats and omissions allowed. Two equal neighbours are joined by a
  // "turn" that does not move.
  std::vector<int> poses{0, 1, 2, 3, 4, 5};
  double samplePeriod = 0.01;         // s
  std::size_t stillSampleCount = 300;  // samples per still phase
  std::size_t turnSampleCount = 100;   // samples per turn between two phases
  double gravity = kStandardGravity;  // magnitude of gravity, unit of the accelerometer
  SensorErrors errors;
  std::uint64_t seed = 1;  // seed of the noise generator
};

// Where one still phase lies in the recording.
struct StillPhase {
  int pose = 0;           // pose index 0 to 5
  std::size_t start = 0;  // index of the first sample
  std::size_t count = 0;  // number of samples
};

// Samples of both sensors; entry i of both was taken at i x samplePeriod.
struct Recording {
  double samplePeriod = 0.0;          // s
  std::vector<Eigen::Vector3d> acc;   // raw accelerometer, unit of gravity
  std::vector<Eigen::Vector3d> gyro;  // raw gyroscope, rad/s
  std::vector<StillPhase> stillPhases;  // in recording order

  std::size_t size() const { return acc.size(); }

  // Caller-array layouts of the library's exports: interleaved x0, y0, z0,
  // x1, ... (3 x size() doubles) and six-column rows acc x, y, z, gyro x, y, z
  // (6 x size() doubles).
  std::vector<double> AccArray() const;
  std::vector<double> GyroArray() const;
  std::vector<double> Rows() const;
};

// The unit vector of a pose's up axis in body coordinates ((1, 0, 0) for +X,
// (0, 0, -1) for -Z). Pose indices outside 0 to 5 give (0, 0, 0).
Eigen::Vector3d PoseAxis(int pose);

// A six-position recording as described above. Invalid options (a pose index
// outside 0 to 5, a sample period that is not finite and positive, an empty
// pose list) give an empty recording.
//
// A turn from pose a to pose b rotates the body about one fixed body axis w,
// the gravity direction seen in the body following u(theta) = Rot(w, theta) u_a
// with theta rising from 0 to the angle between the two axes along a raised
// cosine. w = u_a x u_b for perpendicular axes; for opposite axes (a half
// turn) w is the next body axis after u_a's (x -> y -> z -> x). The gyroscope
// reads the matching body rate -theta'(t) w, so the two sensors agree.
Recording GenerateSixPoseRecording(const SixPoseOptions& options);

}  // namespace orvanta_sim
