// The records of the Mahony filter: what it carries from one step to the
// next, and its gains with the adaptive-gain window.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "orvanta_defaults.h"

namespace orvanta {

// Standard gravity (m/s^2): the default gravity and the base of the default
// accelerometer-norm window.
inline constexpr double kStandardGravity = ORVANTA_STANDARD_GRAVITY;

// What the filter carries from one step to the next.
struct MahonyState {
  // Body to world; unit length after every step.
  Eigen::Quaterniond attitude = Eigen::Quaterniond(1.0, 0.0, 0.0, 0.0);
  // Accumulated integral correction (rad/s, body axes); never clamped,
  // decayed or reset by the step.
  Eigen::Vector3d integralError = Eigen::Vector3d::Zero();
};

// Gains and the adaptive-gain window. The window thresholds are absolute
// accelerometer norms (m/s^2); the defaults are the products of the public
// fractions and standard gravity in double precision (0.95 x 9.80665 =
// 9.316317499999998). No ordering of the thresholds or of the two gains is
// assumed.
struct MahonyParameters {
  double kp = 2.0;                            // proportional gain (rad/s per unit error), adaptive false
  double ki = 0.0;                            // integral gain (1/s per unit error per second)
  double gravity = kStandardGravity;          // m/s^2; the adaptive law needs it finite and > 0
  bool adaptive = false;                      // selects ComputeProportionalGain's adaptive law
  double kpMax = 2.0;                         // gain inside [innerLow, innerHigh]
  double kpMin = 0.05;                        // gain at or beyond the outer edges
  double innerHigh = ORVANTA_INNER_HIGH_FRACTION * kStandardGravity;  // m/s^2, upper edge of the full-gain band
  double outerHigh = ORVANTA_OUTER_HIGH_FRACTION * kStandardGravity;  // m/s^2, upper outer edge
  double innerLow = ORVANTA_INNER_LOW_FRACTION * kStandardGravity;    // m/s^2, lower edge of the full-gain band
  double outerLow = ORVANTA_OUTER_LOW_FRACTION * kStandardGravity;    // m/s^2, lower outer edge
};

}  // namespace orvanta
