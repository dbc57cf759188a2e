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

// Classical fourth-order Runge-Kutta step; every stage starts from the
// normalised q0 and is renormalised before its derivative is taken, and the
// weighted sum ((k1 + 2 k2) + 2 k3) + k4 is scaled by dt / 6.0. A non-finite
// rate zeroes every derivative and returns q0. dt (s) not finite or <= 0:
// NormalizeOrIdentity(q).
Eigen::Quaterniond IntegrateGyroRK4(const Eigen::Quaterniond& q, const Eigen::Vector3d& omega, double dt);

// True when dt (s) can be stepped with: finite and strictly positive.
bool IsValidTimeStep(double dt);

}  // namespace orvanta
