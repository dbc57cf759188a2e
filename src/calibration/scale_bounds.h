// The bounds test of the accelerometer scale factors of a parameter vector.
#pragma once

#include <Eigen/Core>

namespace orvanta {

// Calibration parameter vector: exactly 6 entries, bias x, y, z (unit of the
// samples) then scale x, y, z (dimensionless).
inline constexpr Eigen::Index kCalibrationParameterCount = 6;

// True when `parameters` has exactly 6 entries, minScale and maxScale are
// finite with maxScale >= minScale, and each scale is finite and within
// [minScale, maxScale] (inclusive). Tested in the order x (with the bounds
// themselves), y, z; the biases are not tested.
bool ScalesWithinBounds(const Eigen::VectorXd& parameters, double minScale, double maxScale);

}  // namespace orvanta
