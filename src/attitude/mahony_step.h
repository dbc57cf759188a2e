// One update of the Mahony complementary filter, with its state and
// parameter records.
//
// The accelerometer, read as the direction of the gravity reaction, corrects
// the tilt: the error between the measured direction and the estimated
// direction of world +z in the body frame is fed back, proportionally and
// through an integral, into the gyroscope rate before a first-order step.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace orvanta {

// Standard gravity (m/s^2): the default gravity and the base of the default
// accelerometer-norm window.
inline constexpr double kStandardGravity = 9.80665;

// What the filter carries from one step to the next.
struct MahonyState {
  // Body to world; unit length after every step.
  Eigen::Quaterniond attitude = Eigen::Quaterniond(1.0, 0.0, 0.0, 0.0);
  // Accumulated integral correction (rad/s, body axes); never clamped,
  // decayed or reset by the step.
  Eigen::Vector3d integralError = Eigen::Vector3d::Zero();
};

// Gains and the adaptive-gain window. The window thresholds are absolute
// accelerometer norms (m/s^2); the defaults are the products of the factors
// and 9.80665 in double precision (0.95 x 9.80665 = 9.316317499999998). No
// ordering of the thresholds or of the two gains is assumed.
struct MahonyParameters {
  double kp = 2.0;                            // proportional gain (rad/s per unit error), adaptive false
  double ki = 0.0;                            // integral gain (1/s per unit error per second)
  double gravity = kStandardGravity;          // m/s^2; the adaptive law needs it finite and > 0
  bool adaptive = false;                      // selects ComputeProportionalGain's adaptive law
  double kpMax = 2.0;                         // gain inside [innerLow, innerHigh]
  double kpMin = 0.05;                        // gain at or beyond the outer edges
  double innerHigh = 1.05 * kStandardGravity;  // m/s^2, upper edge of the full-gain band
  double outerHigh = 1.5 * kStandardGravity;   // m/s^2, upper outer edge
  double innerLow = 0.95 * kStandardGravity;   // m/s^2, lower edge of the full-gain band
  double outerLow = 0.5 * kStandardGravity;    // m/s^2, lower outer edge
};

// The next state after the rate omega (rad/s) and the accelerometer reading a
// (m/s^2, body axes) over dt seconds; state itself is not changed.
// - dt not finite or <= 0, or a non-finite rate: the attitude normalised, the
//   integral error unchanged, no propagation.
// - a non-finite a, or a norm sqrt(az^2 + (ax^2 + ay^2)) of 1e-12 or less:
//   first-order step with the raw rate; the integral error is neither updated
//   nor applied.
// - otherwise e = a/|a| x v, v the world +z in the body; when ki is finite and
//   |ki| > 1e-12 the integral error grows by e (ki dt); the corrected rate
//   (omega + g e) + integralError (g = kp, or the adaptive gain of |a|) drives
//   a first-order step.
MahonyState MahonyStep(const MahonyState& state, const Eigen::Vector3d& omega, const Eigen::Vector3d& a, double dt,
                       const MahonyParameters& params);

}  // namespace orvanta
