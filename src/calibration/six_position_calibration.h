// Six-position calibration of an IMU from one recording: accelerometer bias
// and scale fitted by least squares, gyroscope bias averaged.
#pragma once

#include <Eigen/Core>

#include "interface/sequences.h"
#include "solver/levenberg_marquardt.h"

namespace orvanta {

// The solver settings of every calibration: up to 100 steps, Jacobian step
// 1e-6, damping 1e-3 raised x10 after a rejected step and x0.3 after an
// accepted one, step tolerance 1e-12, cost tolerance 1e-18.
SolverOptions CalibrationSolverOptions();

// Calibrates from accelerometer and gyroscope samples paired by index
// (accelerometer in any acceleration unit, gyroscope in any rate unit):
//  1. validates the thresholds; N and S as in FindStaticPoses;
//  2. FindStaticPoses on the accelerometer must find all six poses;
//  3. averages both sensors over each chosen window (ComputeRangeMeanVector3;
//     every average must be finite);
//  4. InitialCalibrationGuess, then SolveLeastSquares on CalibrationResidual
//     with CalibrationSolverOptions (a run ended by the iteration limit
//     counts as success), then ScalesWithinBounds on the result;
//  5. the gyroscope bias is per axis the six window averages summed in pose
//     order from 0.0, divided by 6.0 (no stillness test of the gyroscope, no
//     gyroscope scale).
// The time parameters are in any one unit, maxTiltAngle in radians,
// maxVariance in the square of the acceleration unit, gravity in the
// acceleration unit, the scale bounds dimensionless and inclusive.
//
// Sets outAccBias = (0, 0, 0), outAccScale = (1, 1, 1), outGyroBias =
// (0, 0, 0) first; fills them and returns true on success. Returns false on
// any failure: an empty sequence or sequences of different lengths;
// samplePeriod, windowDuration, maxTiltAngle, maxVariance, gravity, minScale
// or maxScale not finite; samplePeriod, windowDuration, stepDuration,
// maxTiltAngle, gravity or minScale <= 0; maxVariance < 0;
// minScale > maxScale; N < 2, S < 1 or fewer than N samples; any failure of
// the steps above.
bool CalibrateSixPosition(const SampleSequence& accSequence, const SampleSequence& gyroSequence,
                          double samplePeriod, double windowDuration, double stepDuration, double maxTiltAngle,
                          double maxVariance, double gravity, double minScale, double maxScale,
                          Eigen::Vector3d& outAccBias, Eigen::Vector3d& outAccScale, Eigen::Vector3d& outGyroBias);

}  // namespace orvanta
