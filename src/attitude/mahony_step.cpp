/*
 * Combines one gyroscope and one accelerometer reading into the next filter state. The step
 * normalises the attitude, stops there if dt or the rate is unusable, and integrates the gyroscope
 * alone if the accelerometer gives no direction. Otherwise the error between measured and
 * estimated direction becomes a correction to the rate, which a first-order step then applies. The
 * work is done on a copy of the state.
 */
#include "attitude/mahony_step.h"

#include <cmath>

#include "attitude/adaptive_gain.h"
#include "attitude/gyro_step.h"
#include "interface/finite.h"
#include "orientation/quaternion.h"
#include "orientation/rotation.h"

namespace orvanta {
namespace {

// sqrt(az^2 + (ax^2 + ay^2)): the accelerometer norm in its fixed order.
double AccelerometerNorm(const Eigen::Vector3d& a) {
  return std::sqrt(a.z() * a.z() + (a.x() * a.x() + a.y() * a.y()));
}

// measured x estimated, written out in its fixed order.
Eigen::Vector3d DirectionError(const Eigen::Vector3d& measured, const Eigen::Vector3d& estimated) {
  // For unit vectors the length is the sine of the angle between them. Measured (0, 0.1, 0.995)
  // against estimated (0, 0, 1) gives (0.1, 0, 0), a positive turn about x that brings the
  // estimate towards the measurement.
  return Eigen::Vector3d(measured.y() * estimated.z() - measured.z() * estimated.y(),
                         measured.z() * estimated.x() - measured.x() * estimated.z(),
                         measured.x() * estimated.y() - measured.y() * estimated.x());
}

bool IntegratesError(double ki) { return IsFinite(ki) && std::fabs(ki) > kMinimumNorm; }

}  // namespace

MahonyState MahonyStep(const MahonyState& state, const Eigen::Vector3d& omega, const Eigen::Vector3d& a, double dt,
                       const MahonyParameters& params) {
  MahonyState next = state;
  next.attitude = NormalizeOrIdentity(state.attitude);
  const Eigen::Quaterniond q = next.attitude;
  if (!IsValidTimeStep(dt) || !IsFiniteVector3Values(omega.x(), omega.y(), omega.z())) return next;

  const double n = AccelerometerNorm(a);
  // This must precede the division by n: an all-zero reading would give 0 / 0 and spread NaN into
  // the attitude.
  if (!IsFiniteVector3Values(a.x(), a.y(), a.z()) || !(n > kMinimumNorm)) {
    next.attitude = IntegrateGyroEuler(q, omega, dt);
    return next;
  }

  const Eigen::Vector3d measured(a.x() / n, a.y() / n, a.z() / n);
  const Eigen::Vector3d estimated = GravityBody(q);  // RotateVector3(q*, (0, 0, 1))
  const Eigen::Vector3d e = DirectionError(measured, estimated);
  // The adaptive law needs the norm n, since measured has unit length and no longer shows how
  // strong the reading was.
  const double g = params.adaptive ? ComputeProportionalGain(n, params) : params.kp;

  // Skipping this block only freezes the integral; a nonzero value already in the state is still
  // added to the rate below.
  if (IntegratesError(params.ki)) {
    // With ki = 0.1, dt = 0.01 and e.x = 0.1, s is 0.001 and the x integral grows by 0.0001 rad/s.
    const double s = params.ki * dt;
    next.integralError = Eigen::Vector3d(next.integralError.x() + e.x() * s, next.integralError.y() + e.y() * s,
                                         next.integralError.z() + e.z() * s);
  }
  // The integral enters after its update of this step.
  const Eigen::Vector3d corrected(omega.x() + g * e.x() + next.integralError.x(),
                                  omega.y() + g * e.y() + next.integralError.y(),
                                  omega.z() + g * e.z() + next.integralError.z());
  next.attitude = IntegrateGyroEuler(q, corrected, dt);
  return next;
}

}  // namespace orvanta
