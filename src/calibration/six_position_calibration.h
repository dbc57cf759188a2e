// Six-position calibration of an IMU from one recording: accelerometer bias
// and scale fitted by least squares, gyroscope bias averaged.
#pragma once

#include <Eigen/Core>
#include <cstddef>

#include "calibration/pose_segmentation.h"
#include "interface/sequences.h"
#include "solver/levenberg_marquardt.h"

namespace orvanta {

// The solver settings of every calibration: up to 100 steps, Jacobian step
// 1e-6, damping 1e-3 raised x10 after a rejected step and x0.3 after an
// accepted one, step tolerance 1e-12, cost tolerance 1e-18.
SolverOptions CalibrationSolverOptions();

// One recording of both sensors where the caller keeps it: `count` samples
// of each, paired by index (sample i of both taken at the same instant), the
// accelerometer's at accelerometer + stride i and the gyroscope's at
// gyroscope + stride i (stride 3 for two interleaved arrays, 6 for the two
// halves of six-column rows). One count for both, so the sensors cannot
// differ in length.
struct SensorRecording {
  const double* accelerometer;
  const double* gyroscope;
  std::size_t count;
  std::size_t stride;
  SampleArray Accelerometer() const { return {accelerometer, count, stride}; }
  SampleArray Gyroscope() const { return {gyroscope, count, stride}; }
};

// Calibrates from `recording` (accelerometer in any acceleration unit,
// gyroscope in any rate unit), read in place: no copy of the recording is
// made, only of one window at a time; count <= INT32_MAX. The
// accelerometer's bias and scale are fitted by least squares so that the six
// pose means (FindStaticPoses, all six required) land on the sphere of radius
// gravity, starting from InitialCalibrationGuess; a fit ended by the
// iteration limit still counts, as long as its scales lie within
// [minScale, maxScale]. The gyroscope has no reference rate, so it gets a
// bias only: the mean of its six window averages, which the sensor was still
// for.
//
// The time parameters are in any one unit, maxTiltAngle in radians,
// maxVariance in the square of the acceleration unit, gravity in the
// acceleration unit, the scale bounds dimensionless and inclusive. The
// outputs are set to the identity calibration first and filled on success;
// false on any failure: invalid thresholds (ArePoseSearchThresholdsValid,
// AreFitThresholdsValid), too few samples for one window (ScanCountsFit, so
// an empty recording too), a missing or noisy pose, a non-finite average, a
// failed fit. The fit fails also for a sensor whose scale lies within the
// Jacobian step, 1e-6, of minScale or maxScale: the central differences
// probe 1e-6 on either side of every scale the fit passes through, and the
// residual refuses scales outside the bounds. Bounds a little wider than the
// scales to be accepted avoid it (minScale = maxScale never fits).
bool CalibrateSixPosition(const SensorRecording& recording, double samplePeriod, double windowDuration,
                          double stepDuration, double maxTiltAngle, double maxVariance, double gravity,
                          double minScale, double maxScale, Eigen::Vector3d& outAccBias,
                          Eigen::Vector3d& outAccScale, Eigen::Vector3d& outGyroBias);

}  // namespace orvanta
