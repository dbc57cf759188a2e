// Inputs of the benchmarks, in the caller layouts of the exports.
//
// Series inputs are the samples of the simulator's default motion (a turning,
// shaking sensor) repeated until there are n of them, so that every benchmark
// sees realistic values and the branches they take. Six-pose recordings are
// simulated with noise and sensor errors and cut to n samples. Everything is
// generated once per size and kept for the whole run.
#pragma once

#include <Eigen/Geometry>
#include <cstddef>
#include <vector>

namespace orvanta_bench {

inline constexpr double kSamplePeriod = 0.01;  // s, 100 Hz: the six-pose recordings
inline constexpr double kGravity = 9.80665;    // m/s^2

// The motion series repeat one period of kMotionPeriodSamples samples: the
// simulator's whole default motion (64 s of turns, swings, a shake and rests)
// sampled every kMotionPeriod seconds. Every size, 1e3 included, then holds the
// same mix of samples, so that per-sample times compare across sizes (the
// angle functions of the runtime take data-dependent time).
inline constexpr std::size_t kMotionPeriodSamples = 1000;
inline constexpr double kMotionPeriod = 0.064;  // s; the time step of the propagation benchmarks

// The filter settings of the Mahony benchmarks.
inline constexpr double kKp = 2.0;
inline constexpr double kKi = 0.1;
inline constexpr double kKpMin = 0.05;
inline constexpr double kInnerHigh = 1.05 * kGravity;  // m/s^2
inline constexpr double kOuterHigh = 1.5 * kGravity;
inline constexpr double kInnerLow = 0.95 * kGravity;
inline constexpr double kOuterLow = 0.5 * kGravity;

// n samples of a moving sensor, every array interleaved as the exports take
// it.
struct MotionArrays {
  std::vector<double> gyro;                    // 3 n, rad/s
  std::vector<double> acc;                     // 3 n, m/s^2
  std::vector<double> attitudes;               // 4 n, true attitudes w, x, y, z
  std::vector<double> yawPitchRolls;           // 3 n, rad, the angles of the attitudes
  double start[4] = {1.0, 0.0, 0.0, 0.0};      // starting attitude w, x, y, z
  double reference[4] = {1.0, 0.0, 0.0, 0.0};  // a fixed unit reference attitude
  double vector[3] = {0.3, -0.4, 9.7};         // the vector the rotation benchmarks rotate
};
const MotionArrays& Motion(std::size_t n);

// The same samples as the library's internal sequences.
struct MotionSequences {
  std::vector<Eigen::Vector3d> gyro, acc, yawPitchRolls;
  std::vector<Eigen::Quaterniond> attitudes;
  Eigen::Quaterniond start, reference;
  Eigen::Vector3d vector;
};
const MotionSequences& MotionAsSequences(std::size_t n);

// A noisy six-position recording of n samples (100 Hz, still phases joined
// by one-second turns) with accelerometer bias and scale errors and a
// gyroscope bias.
struct SixPoseArrays {
  std::vector<double> acc, gyro;  // 3 n each
  std::vector<double> rows;       // 6 n, acc x, y, z, gyro x, y, z
};
const SixPoseArrays& SixPose(std::size_t n);

// Calibration records for the apply benchmarks: 6 values (bias, scale) and
// 12 values (accelerometer then gyroscope).
inline constexpr double kCalibration6[6] = {0.05, -0.03, 0.08, 1.01, 0.99, 1.02};
inline constexpr double kCalibration12[12] = {0.05, -0.03, 0.08, 1.01, 0.99, 1.02, 0.002, -0.001, 0.003, 1.0, 1.0, 1.0};

}  // namespace orvanta_bench
