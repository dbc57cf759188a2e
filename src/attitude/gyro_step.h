// One step of attitude propagation from a body-frame angular rate.
//
// The attitude q carries body coordinates into world coordinates; the rate
// omega (rad/s, about the body axes) is held constant over the step of dt
// seconds and enters on the right, dq/dt = 1/2 q (x) (0, omega). Both
// integrators normalise q on entry and renormalise their result with
// NormalizeOrIdentity, so they always return a unit quaternion or the
// identity. Nothing here allocates.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "interface/finite.h"
#include "orientation/quaternion.h"

namespace orvanta {

// 1/2 q (x) (0, omega), not normalised (units of q per second):
//   dw = 0.5 (-x wx - y wy - z wz)
//   dx = 0.5 (w wx + y wz - z wy)
//   dy = 0.5 (w wy - x wz + z wx)
//   dz = 0.5 (w wz + x wy - y wx)
// Any non-finite component of q or omega gives the zero quaternion, so a
// non-finite rate never propagates through the RK4 stages.
Eigen::Quaterniond QuaternionDerivative(const Eigen::Quaterniond& q, const Eigen::Vector3d& omega);

// First-order step: q (x) (1, h) renormalised, with the half-angle increments
// h = (omega * 0.5) * dt. A non-finite rate makes the product non-finite and
// gives the identity. dt (s) not finite or <= 0: NormalizeOrIdentity(q).
Eigen::Quaterniond IntegrateGyroEuler(const Eigen::Quaterniond& q, const Eigen::Vector3d& omega, double dt);

// The first-order step once its checks and its normalisation of q are done:
// u, a NormalizeOrIdentity result, stepped by omega over a valid dt. Inline
// for the filter, which holds u already; IntegrateGyroEuler(q, omega, dt) is
// EulerStepFromUnit(NormalizeOrIdentity(q), omega, dt) for every valid dt.
inline QuaternionValues EulerStepFromUnit(const QuaternionValues& u, const Eigen::Vector3d& omega, double dt) {
  const double hx = (omega.x() * 0.5) * dt;
  const double hy = (omega.y() * 0.5) * dt;
  const double hz = (omega.z() * 0.5) * dt;
  // u (x) (1, hx, hy, hz), written out without the finiteness gate of the
  // derivative: a non-finite rate must reach the final normalisation.
  const double w = u.w, x = u.x, y = u.y, z = u.z;
  return NormalizeValuesOrIdentity({w - x * hx - y * hy - z * hz, x + w * hx + y * hz - z * hy,
                                    y + w * hy - x * hz + z * hx, z + w * hz + x * hy - y * hx});
}

// Classical fourth-order Runge-Kutta step; every stage starts from the
// normalised q0 and is renormalised before its derivative is taken, and the
// weighted sum ((k1 + 2 k2) + 2 k3) + k4 is scaled by dt / 6.0. A non-finite
// rate zeroes every derivative and returns q0. dt (s) not finite or <= 0:
// NormalizeOrIdentity(q).
Eigen::Quaterniond IntegrateGyroRK4(const Eigen::Quaterniond& q, const Eigen::Vector3d& omega, double dt);

// True when dt (s) can be stepped with: finite and strictly positive.
inline bool IsValidTimeStep(double dt) { return IsFinitePositive(dt); }

}  // namespace orvanta
