// One update of the Mahony complementary filter.
//
// The accelerometer, read as the direction of the gravity reaction, corrects
// the tilt: the error between the measured direction and the estimated
// direction of world +z in the body frame is fed back, proportionally and
// through an integral, into the gyroscope rate before a first-order step.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <cmath>

#include "attitude/adaptive_gain.h"
#include "attitude/gyro_step.h"
#include "attitude/mahony_parameters.h"
#include "attitude/renormalization.h"
#include "interface/finite.h"
#include "orientation/quaternion.h"
#include "orientation/rotation.h"

namespace orvanta {

namespace mahony_detail {

// sqrt(az^2 + (ax^2 + ay^2)): the accelerometer norm in its fixed order.
inline double AccelerometerNorm(const Eigen::Vector3d& a) {
  return std::sqrt(a.z() * a.z() + (a.x() * a.x() + a.y() * a.y()));
}

// measured x estimated, written out in its fixed order.
inline Eigen::Vector3d DirectionError(const Eigen::Vector3d& measured, const Eigen::Vector3d& estimated) {
  return Eigen::Vector3d(measured.y() * estimated.z() - measured.z() * estimated.y(),
                         measured.z() * estimated.x() - measured.x() * estimated.z(),
                         measured.x() * estimated.y() - measured.y() * estimated.x());
}

}  // namespace mahony_detail

// Integral gains of magnitude 1e-12 or less switch the integral off: the
// integral error is neither updated nor needed. This is a convention of the
// filter, the 1e-12 of its other near-zero tests, so that a gain meant as zero
// but left over from arithmetic (a spreadsheet's 1e-17) starts no integrator.
// It is no bound below which the integral would vanish in rounding: at
// ki = 1e-12 and dt = 0.01 s a step adds up to 1e-14 rad/s per unit of error,
// far above half an ulp of a 1 rad/s rate (1.1e-16), and the sum grows
// without limit, so gains just above the limit do change the attitudes.
inline constexpr double kMinimumIntegralGain = 1e-12;

// Whether the step updates the integral error: ki finite and |ki| > 1e-12.
// The test is on the magnitude: a negative ki integrates too.
inline bool IntegratesError(double ki) { return IsFinite(ki) && std::fabs(ki) > kMinimumIntegralGain; }

// MahonyState in plain doubles (see QuaternionValues): the form in which a
// series carries the state through its loop.
struct MahonyStateValues {
  QuaternionValues attitude;
  double integralX, integralY, integralZ;  // rad/s
};

inline MahonyStateValues ValuesOf(const MahonyState& state) {
  return {ValuesOf(state.attitude), state.integralError.x(), state.integralError.y(), state.integralError.z()};
}
inline MahonyState StateOf(const MahonyStateValues& state) {
  return MahonyState{QuaternionOf(state.attitude),
                     Eigen::Vector3d(state.integralX, state.integralY, state.integralZ)};
}

// MahonyStep (below) on the state in plain doubles, for a valid dt (finite and
// > 0, IsValidTimeStep), with the integral test fixed at compile time
// (integrates must equal IntegratesError(params.ki)) and the proportional gain
// of the accelerometer norm n given by gainOf(n). A series carries the state
// through its loop in this form and makes these choices once, the export
// having checked dt: the step then holds no branch on the parameters, and the
// state stays in registers from one sample to the next as long as nothing in
// the loop is a call (every vector register is the caller's to save). Inline
// for that reason, and forced so: called out of line the step passes the
// state through memory, a store and a load on the dependency chain of every
// sample.
template <bool integrates, class GainOf>
[[gnu::always_inline]] inline MahonyStateValues MahonyStepWithGain(const MahonyStateValues& state,
                                                                   const Eigen::Vector3d& omega,
                                                                   const Eigen::Vector3d& a, double dt,
                                                                   const MahonyParameters& params, GainOf gainOf) {
  if (!IsFiniteVector3Values(omega.x(), omega.y(), omega.z())) [[unlikely]] {
    return {NormalizeValuesOrIdentity(state.attitude), state.integralX, state.integralY, state.integralZ};
  }

  // The rotation below (RotateVector3(q*, (0, 0, 1))) and the first-order
  // step (IntegrateGyroEuler(q, ., dt)) each begin by normalising the
  // normalised attitude q again; normalising q* is normalising q with the
  // signs of x, y, z flipped. Both use u = NormalizeOrIdentity(q), computed
  // once, and without its square root or divisions when the attitude is a
  // fixed point of the normalisation (attitude/renormalization.h), as it
  // mostly is.
  const QuaternionValues u = RenormalizeTwiceOrIdentity(state.attitude);
  const Eigen::Vector3d estimated = RotateByUnit(ConjugateValues(u), Eigen::Vector3d(0.0, 0.0, 1.0));
  const double n = mahony_detail::AccelerometerNorm(a);
  if (!IsFiniteVector3Values(a.x(), a.y(), a.z()) || !(n > kMinimumNorm)) [[unlikely]] {
    return {EulerStepFromUnit(u, omega, dt), state.integralX, state.integralY, state.integralZ};
  }

  const Eigen::Vector3d measured(a.x() / n, a.y() / n, a.z() / n);
  const Eigen::Vector3d e = mahony_detail::DirectionError(measured, estimated);
  const double g = gainOf(n);

  double ix = state.integralX, iy = state.integralY, iz = state.integralZ;
  if constexpr (integrates) {
    const double s = params.ki * dt;
    ix = ix + e.x() * s;
    iy = iy + e.y() * s;
    iz = iz + e.z() * s;
  }
  // The integral enters after its update of this step.
  const Eigen::Vector3d corrected(omega.x() + g * e.x() + ix, omega.y() + g * e.y() + iy,
                                  omega.z() + g * e.z() + iz);
  return {EulerStepFromUnit(u, corrected, dt), ix, iy, iz};
}

// MahonyStepWithGain with the gain law fixed at compile time: adaptive must
// equal params.adaptive.
template <bool adaptive, bool integrates>
[[gnu::always_inline]] inline MahonyStateValues MahonyStepOfValidTimeStep(const MahonyStateValues& state,
                                                                          const Eigen::Vector3d& omega,
                                                                          const Eigen::Vector3d& a, double dt,
                                                                          const MahonyParameters& params) {
  return MahonyStepWithGain<integrates>(state, omega, a, dt, params, [&](double n) {
    return adaptive ? AdaptiveProportionalGain(n, params) : params.kp;
  });
}

// MahonyStepOfValidTimeStep for any dt: an invalid one normalises the
// attitude and keeps the integral error.
template <bool adaptive, bool integrates>
[[gnu::always_inline]] inline MahonyStateValues MahonyStepValues(const MahonyStateValues& state,
                                                                 const Eigen::Vector3d& omega,
                                                                 const Eigen::Vector3d& a, double dt,
                                                                 const MahonyParameters& params) {
  if (!IsValidTimeStep(dt)) [[unlikely]] {
    return {NormalizeValuesOrIdentity(state.attitude), state.integralX, state.integralY, state.integralZ};
  }
  return MahonyStepOfValidTimeStep<adaptive, integrates>(state, omega, a, dt, params);
}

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
// The gain law and the integral test are chosen here, per call; a series
// chooses them once and calls MahonyStepOfValidTimeStep or MahonyStepWithGain.
inline MahonyState MahonyStep(const MahonyState& state, const Eigen::Vector3d& omega, const Eigen::Vector3d& a,
                              double dt, const MahonyParameters& params) {
  const MahonyStateValues values = ValuesOf(state);
  const bool integrates = IntegratesError(params.ki);
  if (params.adaptive) {
    return StateOf(integrates ? MahonyStepValues<true, true>(values, omega, a, dt, params)
                              : MahonyStepValues<true, false>(values, omega, a, dt, params));
  }
  return StateOf(integrates ? MahonyStepValues<false, true>(values, omega, a, dt, params)
                            : MahonyStepValues<false, false>(values, omega, a, dt, params));
}

}  // namespace orvanta
